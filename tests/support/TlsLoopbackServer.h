#pragma once

#include <QByteArray>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QTcpServer>

#include <functional>

// A TLS server on 127.0.0.1 for tests, with a certificate from TestCertificates. Each
// accepted connection runs the script once its handshake is done (or at once, unencrypted,
// for a server that upgrades by itself, as STARTTLS does); everything the clients send is
// collected.
class TlsLoopbackServer : public QTcpServer
{
    Q_OBJECT

public:
    using Script = std::function<void(QSslSocket* client)>;

    // certificateFile is one of TestCertificates' certificate files (its key is shared).
    TlsLoopbackServer(const QString& certificateFile, Script script);

    // The protocol versions offered; also what OpenSSL's level lets TLS 1.0/1.1 through.
    void setProtocol(QSsl::SslProtocol protocol, bool lowSecurityLevel = false);
    // The script runs on the plain connection and upgrades it with startServerEncryption().
    void setPlainStart(bool plainStart) { m_plainStart = plainStart; }

    bool start();
    quint16 port() const { return serverPort(); }

    QPointer<QSslSocket> client() const { return m_client; }
    QByteArray received() const { return m_received; }
    // The version the last handshake agreed, e.g. QSsl::TlsV1_3; UnknownProtocol before.
    QSsl::SslProtocol lastProtocol() const { return m_lastProtocol; }

    // Scripts: answer the first request (anything received) with these bytes and stay open,
    // or close right after the request without a byte; or run `answer` on the first request.
    static Script replyOnRequest(const QByteArray& reply);
    static Script onRequest(Script answer);
    static Script closeOnRequest();
    // Ends the TCP connection once what was written has left, without TLS's closing alert,
    // as many servers end TLS.
    static void closeWithoutAlert(QSslSocket* client);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslConfiguration m_configuration;
    Script m_script;
    bool m_plainStart = false;
    QPointer<QSslSocket> m_client;
    QByteArray m_received;
    QSsl::SslProtocol m_lastProtocol = QSsl::UnknownProtocol;
};
