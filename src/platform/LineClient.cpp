/*
 * Runs one socket at a time and turns its byte stream into lines for the subclass.
 * openConnection() replaces any earlier socket and wires the new one's signals; arriving bytes
 * collect in m_pending, from which onDataAvailable() cuts lines for lineReceived(). Closing,
 * reopening and socket errors all go through dropSocket(), which also empties m_pending, so no
 * bytes carry over from one connection to the next.
 */
#include "platform/LineClient.h"

#include "platform/TlsSocket.h"

#include <QPointer>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

LineClient::LineClient(int defaultPort, QObject* parent) : QObject(parent), m_port(defaultPort)
{
}

LineClient::~LineClient()
{
    dropSocket();
}

void LineClient::disconnectFromServer()
{
    sendLine("QUIT");
}

void LineClient::close()
{
    dropSocket();
}

QString LineClient::unendedText(bool greeting)
{
    return (greeting ? u"The mail server's greeting did not end within %1 bytes."_s
                     : u"The mail server's reply did not end within %1 bytes."_s)
        .arg(MaxLineBytes);
}

QString LineClient::decodeText(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error too, so such text also falls
    // back to Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

int LineClient::effectiveConnectionType() const
{
    return TlsSocket::isConnectionType(m_connectionType) ? m_connectionType
                                                         : int(TlsSocket::SecureProtocols);
}

void LineClient::openConnection(int port, bool upgradeLater)
{
    dropSocket();
    m_lastErrorCode = 0;
    if (m_secure) {
        auto* tls = new TlsSocket(this);
        tls->setConnectionType(m_connectionType);
        tls->setPlainStart(upgradeLater);
        connect(tls, &TlsSocket::encrypted, this, [this] { encryptionStarted(); });
        m_socket = tls;
    } else {
        m_socket = new TcpSocket(this);
    }
    connect(m_socket, &TcpSocket::connected, this, [this] { connectionOpened(); });
    connect(m_socket, &TcpSocket::dataAvailable, this, &LineClient::onDataAvailable);
    connect(m_socket, &TcpSocket::error, this, &LineClient::onSocketError);
    m_socket->setAddress(m_address);
    m_socket->setPort(port);
    m_socket->connectToServer();
}

QByteArray LineClient::commandText(const QString& value)
{
    QByteArray text = value.toUtf8();
    for (char& byte : text) {
        if (byte == '\r' || byte == '\n' || byte == '\0')
            byte = ' ';
    }
    return text;
}

void LineClient::startEncryption()
{
    // Nothing the server sent in plain text may pass for a reply inside the encryption.
    m_pending.clear();
    if (auto* tls = qobject_cast<TlsSocket*>(m_socket))
        tls->startEncryption();
}

void LineClient::sendLine(const QByteArray& line)
{
    if (!m_socket)
        return;
    m_socket->write(line + "\r\n");
    m_socket->flush();
}

void LineClient::dropSocket()
{
    m_pending.clear();
    if (!m_socket)
        return;
    // The socket may be the one whose signal is being handled: it goes once that is over.
    m_socket->close();
    // Setting m_socket to null right after this is what isOpen(), sendLine() and the loop in
    // onDataAvailable() go by; the object itself lives on until the event loop deletes it.
    m_socket->deleteLater();
    m_socket = nullptr;
}

void LineClient::onDataAvailable()
{
    const QPointer<TcpSocket> socket = m_socket;
    m_pending += m_socket->readAll();
    // A handler may close or replace the connection; what is left then belongs to no one.
    while (socket && socket == m_socket) {
        qsizetype end = m_pending.indexOf("\r\n");
        // An unfinished line stays in m_pending until more data comes, unless it has already
        // reached the limit.
        if (end < 0 && m_pending.size() < MaxLineBytes)
            return;
        // The limit also holds when the CR LF has come: with it at index 70000, the first 65536
        // bytes go out as one line and the next pass starts with the remainder.
        const qsizetype length = end < 0 ? MaxLineBytes : qMin(end + 2, MaxLineBytes);
        const QByteArray line = m_pending.left(length);
        m_pending.remove(0, length);
        lineReceived(line);
    }
}

void LineClient::onSocketError(int code)
{
    m_lastErrorCode = code;
    // The socket goes before the subclass is told, so a connection that connectionFailed() opens
    // is not dropped here.
    dropSocket();
    connectionFailed(code);
}
