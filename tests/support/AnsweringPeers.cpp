#include "support/AnsweringPeers.h"

#include "support/TestCertificates.h"

using namespace Qt::StringLiterals;

namespace {

std::function<void(QTcpSocket*)> answerAndEnd(const QByteArray& answer, bool reset)
{
    return [answer, reset](QTcpSocket* client) {
        client->write(answer);
        if (reset)
            HttpScriptServer::resetConnection(client);
        else
            client->disconnectFromHost();
    };
}

} // namespace

AnsweringPeers::AnsweringPeers(const QByteArray& answer, bool reset)
    : m_plain([end = answerAndEnd(answer, reset)](const QByteArray&, QTcpSocket* client) {
          end(client);
      }),
      m_secure(TestCertificates::instance().localhostFile(),
               TlsLoopbackServer::onRequest(
                   [end = answerAndEnd(answer, reset)](QSslSocket* client) { end(client); }))
{
    m_listening = m_plain.port() != 0 && m_secure.start();
}

QString AnsweringPeers::url(bool secure, const QString& path) const
{
    return (secure ? u"https"_s : u"http"_s) + u"://127.0.0.1:%1"_s.arg(port(secure)) + path;
}
