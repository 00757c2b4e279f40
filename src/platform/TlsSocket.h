#pragma once

#include "platform/TcpSocket.h"
#include "platform/TlsRecords.h"

#include <QString>

class QSslCertificate;
class QSslSocket;

// A TCP connection encrypted with TLS. It counts as connected once its handshake is done, so
// a failed handshake or an unverified certificate arrives as error() with its own code. The
// certificate is verified against the process's default TLS configuration.
class TlsSocket : public TcpSocket
{
    Q_OBJECT

public:
    // The protocol choice of a secure connection, by the codes resources and settings use.
    enum ConnectionType {
        SecureProtocols = 1, // the best version that is secure by default
        TlsV1_0 = 3,
        TlsV1_1 = 4,
        TlsV1_2 = 5,
    };
    enum ErrorCode {
        // The handshake broke: no common version, an alert of the peer, or the peer closed.
        HandshakeFailed = 108,
        // The certificate chain or the host name could not be verified.
        CertificateNotVerified = 109,
    };

    explicit TlsSocket(QObject* parent = nullptr);

    // Codes other than 1, 3, 4 and 5 leave the connection type as it is.
    void setConnectionType(int connectionType);
    int connectionType() const { return m_connectionType; }
    // One of 1, 3, 4 and 5.
    static bool isConnectionType(int code);
    // The code a connection-type text names by its ending, e.g. "POP3S (TLS 1.1)" → 4,
    // letter case ignored; 0 when it names none.
    static int connectionTypeOf(const QString& connectionTypeText);
    // The code of a protocol choice by its place in the lists the user picks from, "(SSL 2/3)",
    // "(TLS 1)", "(TLS 1.1)", "(TLS 1.2)" (0 to 3): 1, 3, 4, 5; `otherwise` for any other place.
    static int connectionTypeOfChoice(int index, int otherwise = SecureProtocols);

    // With plain start on, connectToServer() opens an unencrypted connection (connected()
    // at once) that startEncryption() later upgrades, as STARTTLS needs.
    void setPlainStart(bool plainStart) { m_plainStart = plainStart; }
    // Starts the handshake on the standing plain connection; encrypted() or error() follows.
    void startEncryption();

    // Whether the certificate names the host as RFC 6125 reads it: by its subjectAltName
    // entries (DNS names, or IP addresses for an address) when it has any, by its common
    // name only when it has none. A wildcard stands for one whole left-most label.
    static bool namesHost(const QSslCertificate& certificate, const QString& host);

signals:
    // The handshake that startEncryption() began is done.
    void encrypted();

protected:
    void openConnection(const QString& address, quint16 port) override;
    void transportConnected() override;
    int codeForSocketError(QAbstractSocket::SocketError error) const override;
    // A close announced by the peer's closing alert, or the peer's TCP close without one
    // between two records; not a reset without the alert, nor a close inside a record, which
    // leaves part of what the peer sent unread.
    QString endFaultOf(QAbstractSocket::SocketError error) const override;

private:
    QSslSocket* sslSocket() const;
    void beginHandshake();
    void onEncrypted();

    int m_connectionType = SecureProtocols;
    bool m_plainStart = false;
    bool m_tcpStands = false;
    bool m_handshaking = false;
    bool m_certificateRejected = false;
    bool m_closeAnnounced = false;
    TlsRecords m_records;
};
