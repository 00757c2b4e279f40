/*
 * Builds the answer and the ending once for each kind of peer and picks the peer by port. The
 * plain and TLS servers share one handler that writes the answer and ends the connection, while a
 * third peer cuts the connection inside a TLS record. All three run whatever the ending, and
 * port() chooses among them.
 */
#include "support/AnsweringPeers.h"

#include "support/TestCertificates.h"

using namespace Qt::StringLiterals;

namespace {

std::function<void(QTcpSocket*)> answerAndEnd(const QByteArray& answer,
                                              AnsweringPeers::Ending ending)
{
    return [answer, ending](QTcpSocket* client) {
        client->write(answer);
        // Null for a plain socket, so CloseWithoutTlsAlert falls through to the orderly close
        // there, which still sends pending bytes first.
        auto* tls = qobject_cast<QSslSocket*>(client);
        if (ending == AnsweringPeers::Ending::Reset)
            HttpScriptServer::resetConnection(client);
        else if (tls && ending == AnsweringPeers::Ending::CloseWithoutTlsAlert)
            TlsLoopbackServer::closeWithoutAlert(tls);
        else
            client->disconnectFromHost();
    };
}

} // namespace

AnsweringPeers::AnsweringPeers(const QByteArray& answer, Ending ending)
    : m_plain([end = answerAndEnd(answer, ending)](const QByteArray&, QTcpSocket* client) {
          end(client);
      }),
      m_secure(TestCertificates::instance().localhostFile(),
               TlsLoopbackServer::onRequest(
                   [end = answerAndEnd(answer, ending)](QSslSocket* client) { end(client); })),
      m_records({TlsRecordPeer::headThenBody(answer, TlsRecordPeer::Cut::InsideBody)}),
      m_ending(ending)
{
    m_listening = m_plain.port() != 0 && m_secure.start() && m_records.isListening();
}

quint16 AnsweringPeers::port(bool secure) const
{
    if (!secure)
        return m_plain.port();
    return m_ending == Ending::CloseInsideTlsRecord ? m_records.port() : m_secure.port();
}

QString AnsweringPeers::url(bool secure, const QString& path) const
{
    return (secure ? u"https"_s : u"http"_s) + u"://127.0.0.1:%1"_s.arg(port(secure)) + path;
}
