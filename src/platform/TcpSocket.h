#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

// A TCP connection as the checks and senders use it: asynchronous events, a numeric last
// error code, and a close after which no event arrives any more. A TLS connection is the
// same object over a QSslSocket, handed in through the protected constructor.
class TcpSocket : public QObject
{
    Q_OBJECT

public:
    // The numbers users see in "Error code: N". 102 and 103 carry their own meaning in the
    // checks' messages; the others only need to differ.
    enum ErrorCode {
        NoError = 0,
        GeneralError = 100,
        LostConnection = 102,
        NotFoundOrRefused = 103,
        AddressInUse = 105,
        InvalidState = 106,
        InvalidPort = 107,
        // Not the socket's own: a caller's time limit passed while the peer stayed silent, or
        // the peer's answer could not be read. Kept here so that every code has one table.
        TimedOut = 104,
        UnreadableAnswer = 111,
    };

    // What one read takes at most. The connection buffers no more than this: a server that
    // sends faster than its reader takes waits for it, and no single event handles more.
    static constexpr qint64 ReadChunkBytes = 256 * 1024;

    explicit TcpSocket(QObject* parent = nullptr);
    ~TcpSocket() override;

    void setAddress(const QString& address) { m_address = address; }
    QString address() const { return m_address; }
    // Kept as given: a port outside 1..65535 fails the connection with InvalidPort.
    void setPort(int port) { m_port = port; }
    int port() const { return m_port; }

    int lastErrorCode() const { return m_lastErrorCode; }
    // Whether the peer ended the standing connection in order, once error() has said that it
    // ended: closed and not reset; for TLS closed with its closing alert, whatever the TCP
    // connection did after it, or without it between two records.
    bool endedInOrder() const { return m_endedInOrder; }
    // Why the standing connection did not end in order, once error() has said that it ended:
    // "Connection ended without an orderly close", or for TLS "Connection closed inside a TLS
    // record". Empty when it did, or when no connection stood.
    QString endFault() const { return m_endFault; }

    // Starts connecting; the outcome arrives as connected() or error(code).
    void connectToServer();
    // Queues bytes; sendComplete() follows once everything written has left.
    void write(const QByteArray& data);
    void flush();
    // Every byte received so far, taken out of the buffer (at most ReadChunkBytes).
    QByteArray readAll();
    // Ends the connection at once. No signal of this object is emitted afterwards.
    void close();
    bool isClosed() const { return m_closed; }

    // The one place where a socket error becomes a number.
    static int errorCodeFor(QAbstractSocket::SocketError error, bool wasConnected);

signals:
    void connected();
    void dataAvailable();
    void sendComplete();
    // Carries the code that lastErrorCode() returns from now on.
    void error(int code);

protected:
    TcpSocket(QTcpSocket* socket, QObject* parent);
    QTcpSocket* socket() const { return m_socket; }
    // Opens the connection once address and port are known good; a TLS socket overrides it
    // to start encryption with its chosen protocol version.
    virtual void openConnection(const QString& address, quint16 port);
    // The TCP connection stands; a TLS socket overrides it to wait for its handshake and
    // then calls announceConnected() itself.
    virtual void transportConnected();
    // The number a socket error becomes; a TLS socket gives failures of its handshake their
    // own codes.
    virtual int codeForSocketError(QAbstractSocket::SocketError error) const;
    // Why the error that ends a standing connection is not the peer's orderly close; empty
    // when it is.
    virtual QString endFaultOf(QAbstractSocket::SocketError error) const;
    bool isConnected() const { return m_connected; }
    void announceConnected();
    void failWith(int code);

private:
    void wire();
    void onBytesWritten();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError socketError);
    void watchEnd();
    void releaseEndWatch();

    QTcpSocket* m_socket;
    QString m_address;
    int m_port = 0;
    int m_lastErrorCode = NoError;
    bool m_connected = false;
    bool m_closed = false;
    bool m_endedInOrder = false;
    QString m_endFault;
    bool m_peerReset = false;
    // A second descriptor of the connection: the platform closes its own before it reports
    // the end, and reports a reset as a close, so only this one can still tell them apart.
    int m_endWatch = -1;
};
