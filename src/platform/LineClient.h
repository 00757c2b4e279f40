#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class TcpSocket;

// What the mail clients share: one connection at a time to an address and port, the
// server's replies taken line by line, commands sent as lines. A connection closed by
// close() raises no event any more; a new one starts afresh.
class LineClient : public QObject
{
    Q_OBJECT

public:
    // A reply line is handled once its CR LF has come; a server that sends this many bytes
    // without one has its line taken as it stands, without its CR LF.
    static constexpr qsizetype MaxLineBytes = 64 * 1024;
    // The code a client fails with when a reply that would let the session go on does not
    // end within MaxLineBytes: the rest of it would be read as the answer to the next command.
    static constexpr int Unended = -2;
    // The text that goes with Unended, naming the greeting or a reply to a command.
    static QString unendedText(bool greeting);

    ~LineClient() override;

    void setAddress(const QString& address) { m_address = address; }
    const QString& address() const { return m_address; }
    void setPort(int port) { m_port = port; }
    int port() const { return m_port; }

    // TLS over the connection, with the protocol versions of the secure connection type
    // (TlsSocket's codes); another code keeps the TLS socket's default.
    void setSecure(bool secure) { m_secure = secure; }
    bool isSecure() const { return m_secure; }
    void setConnectionType(int type) { m_connectionType = type; }
    int connectionType() const { return m_connectionType; }
    // The connection type a secure connection is made with.
    int effectiveConnectionType() const;

    // The login; each protocol uses it in its own way.
    void setUsername(const QString& username) { m_username = username; }
    const QString& username() const { return m_username; }
    void setPassword(const QString& password) { m_password = password; }
    const QString& password() const { return m_password; }

    // Asks the server to end the session ("QUIT"); its answer is not awaited.
    virtual void disconnectFromServer();

    // The code of the last socket failure; it stays after close().
    int lastErrorCode() const { return m_lastErrorCode; }

    // Ends the connection at once, without a word to the server.
    void close();

    // A server's text: UTF-8 where it is valid UTF-8, else Latin-1.
    static QString decodeText(const QByteArray& bytes);

protected:
    LineClient(int defaultPort, QObject* parent);

    bool isOpen() const { return m_socket != nullptr; }
    // Drops any connection and opens a new one to the address and this port; a secure one
    // is encrypted from the start unless it is to be upgraded later by startEncryption().
    void openConnection(int port, bool upgradeLater = false);
    // Encrypts the standing plain connection; encryptionStarted() follows, or
    // connectionFailed(). Whatever the server sent before is dropped.
    void startEncryption();
    // Sends the line with CR LF after it, at once.
    void sendLine(const QByteArray& line);
    void setLastErrorCode(int code) { m_lastErrorCode = code; }
    // A value for a command line: UTF-8, line ends and NUL made blanks, so that the value
    // cannot add a command of its own.
    static QByteArray commandText(const QString& value);

    // The connection stands.
    virtual void connectionOpened() = 0;
    // One whole reply line, its CR LF included.
    virtual void lineReceived(const QByteArray& line) = 0;
    // The socket failed with this code; the connection is gone.
    virtual void connectionFailed(int code) = 0;
    virtual void encryptionStarted() {}

private:
    void dropSocket();
    void onDataAvailable();
    void onSocketError(int code);

    QString m_address;
    int m_port;
    QString m_username;
    QString m_password;
    bool m_secure = false;
    int m_connectionType = 0;
    int m_lastErrorCode = 0;
    TcpSocket* m_socket = nullptr;
    QByteArray m_pending;
};
