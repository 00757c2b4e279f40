/*
 * Listens on the loopback address, wraps accepted descriptors in QSslSockets and hands them to the
 * script, after the handshake or, with a plain start, straight away. A socket takes the
 * configuration as it stands on arrival, so a protocol or start mode set later affects later
 * connections alone. The ready-made scripts hang their handlers on the socket itself, so the
 * handlers end with it.
 */
#include "support/TlsLoopbackServer.h"

#include "support/TestCertificates.h"

#include <QFile>
#include <QSslKey>

#include <sys/socket.h>

#include <memory>

using namespace Qt::StringLiterals;

TlsLoopbackServer::TlsLoopbackServer(const QString& certificateFile, Script script)
    : m_script(std::move(script))
{
    QFile keyFile(TestCertificates::instance().keyFile());
    keyFile.open(QIODevice::ReadOnly);
    m_configuration = QSslConfiguration::defaultConfiguration();
    m_configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_configuration.setLocalCertificateChain(QSslCertificate::fromPath(certificateFile));
    m_configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    m_configuration.setProtocol(QSsl::TlsV1_2OrLater);
}

void TlsLoopbackServer::setProtocol(QSsl::SslProtocol protocol, bool lowSecurityLevel)
{
    // Replaces the "TLS 1.2 or later" set by the constructor.
    m_configuration.setProtocol(protocol);
    if (lowSecurityLevel)
        m_configuration.setBackendConfigurationOption("CipherString", u"DEFAULT:@SECLEVEL=0"_s);
}

bool TlsLoopbackServer::start()
{
    return listen(QHostAddress::LocalHost);
}

void TlsLoopbackServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    // On failure the socket goes at once, and m_client and the collected bytes stay as they were.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    m_client = socket;
    socket->setSslConfiguration(m_configuration);
    // Connected before the script runs, so this slot comes first on readyRead: a script's own
    // handler finds the bytes in m_received and none left in the socket.
    connect(socket, &QSslSocket::readyRead, this,
            [this, socket] { m_received += socket->readAll(); });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        m_lastProtocol = socket->sessionProtocol();
        // An upgrade started by the script also ends in this signal; without the check the script
        // would run a second time.
        if (!m_plainStart && m_script)
            m_script(socket);
    });
    if (m_plainStart) {
        if (m_script)
            m_script(socket);
    } else {
        socket->startServerEncryption();
    }
}

TlsLoopbackServer::Script TlsLoopbackServer::replyOnRequest(const QByteArray& reply)
{
    return onRequest([reply](QSslSocket* client) { client->write(reply); });
}

TlsLoopbackServer::Script TlsLoopbackServer::onRequest(Script answer)
{
    return [answer](QSslSocket* client) {
        QObject::connect(client, &QSslSocket::readyRead, client, [client, answer] {
            // The mark sits on the socket, so connections count separately. A request arriving in
            // two pieces is answered at the first.
            if (client->property("answered").toBool())
                return;
            client->setProperty("answered", true);
            answer(client);
        });
    };
}

TlsLoopbackServer::Script TlsLoopbackServer::closeOnRequest()
{
    return [](QSslSocket* client) {
        QObject::connect(client, &QSslSocket::readyRead, client,
                         [client] { client->disconnectFromHost(); });
    };
}

void TlsLoopbackServer::closeWithoutAlert(QSslSocket* client)
{
    // Shuts the descriptor beneath QSslSocket, whose own close would send TLS's closing alert.
    const auto shut = [client] { ::shutdown(int(client->socketDescriptor()), SHUT_WR); };
    client->flush();
    if (client->encryptedBytesToWrite() == 0) {
        shut();
        return;
    }
    // The handler must disconnect itself, but its connection is known only after connect()
    // returns; the shared holder bridges that.
    auto written = std::make_shared<QMetaObject::Connection>();
    *written = QObject::connect(client, &QSslSocket::encryptedBytesWritten, client,
                                [client, shut, written] {
                                    if (client->encryptedBytesToWrite() > 0)
                                        return;
                                    QObject::disconnect(*written);
                                    shut();
                                });
}
