/*
 * Passes a Qt socket's signals on as this class's own until close() cuts them off. On Linux, a
 * duplicate of the descriptor is kept once the transport connects; when an error comes, that
 * duplicate tells a reset from a close, the state of the end is recorded, and error() goes out
 * last, so that its slots read settled values. m_closed is never cleared, so a closed object
 * cannot connect again.
 */
#include "platform/TcpSocket.h"

#include <QMetaObject>
#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

struct ErrorMapping
{
    QAbstractSocket::SocketError error;
    int whileConnecting;
    int onceConnected;
};

// A failure to reach the server reads as "not found or refused"; the same kind of failure
// on a standing connection means the connection was lost.
constexpr ErrorMapping kErrorTable[] = {
    {QAbstractSocket::ConnectionRefusedError, TcpSocket::NotFoundOrRefused,
     TcpSocket::NotFoundOrRefused},
    {QAbstractSocket::HostNotFoundError, TcpSocket::NotFoundOrRefused,
     TcpSocket::NotFoundOrRefused},
    {QAbstractSocket::NetworkError, TcpSocket::NotFoundOrRefused, TcpSocket::LostConnection},
    {QAbstractSocket::SocketTimeoutError, TcpSocket::NotFoundOrRefused, TcpSocket::LostConnection},
    {QAbstractSocket::RemoteHostClosedError, TcpSocket::LostConnection, TcpSocket::LostConnection},
    {QAbstractSocket::AddressInUseError, TcpSocket::AddressInUse, TcpSocket::AddressInUse},
    {QAbstractSocket::SocketAddressNotAvailableError, TcpSocket::AddressInUse,
     TcpSocket::AddressInUse},
    {QAbstractSocket::UnsupportedSocketOperationError, TcpSocket::InvalidState,
     TcpSocket::InvalidState},
    {QAbstractSocket::UnfinishedSocketOperationError, TcpSocket::InvalidState,
     TcpSocket::InvalidState},
    {QAbstractSocket::OperationError, TcpSocket::InvalidState, TcpSocket::InvalidState},
};

} // namespace

TcpSocket::TcpSocket(QObject* parent) : TcpSocket(new QTcpSocket, parent)
{
}

// Takes ownership: as a child, the socket is deleted with this object.
TcpSocket::TcpSocket(QTcpSocket* socket, QObject* parent) : QObject(parent), m_socket(socket)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(ReadChunkBytes);
    wire();
}

TcpSocket::~TcpSocket()
{
    // The child socket is deleted later, by QObject's destructor; its signals must be cut before
    // that, while this object is still whole.
    close();
}

// NetworkError, for example, gives 103 while connecting and 102 on a standing connection; an error
// without a row gives 100.
int TcpSocket::errorCodeFor(QAbstractSocket::SocketError error, bool wasConnected)
{
    for (const ErrorMapping& mapping : kErrorTable) {
        if (mapping.error == error)
            return wasConnected ? mapping.onceConnected : mapping.whileConnecting;
    }
    return GeneralError;
}

// Every connection here has this object as its receiver, the lambda included, so close() can cut
// them all with one disconnect.
void TcpSocket::wire()
{
    QObject::connect(m_socket, &QTcpSocket::connected, this, [this] {
        watchEnd();
        transportConnected();
    });
    QObject::connect(m_socket, &QTcpSocket::bytesWritten, this, &TcpSocket::onBytesWritten);
    QObject::connect(m_socket, &QTcpSocket::readyRead, this, &TcpSocket::onReadyRead);
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpSocket::onSocketError);
}

void TcpSocket::connectToServer()
{
    if (m_closed)
        return;
    m_lastErrorCode = NoError;
    m_endedInOrder = false;
    m_endFault.clear();
    m_peerReset = false;
    releaseEndWatch();
    // The failure is queued, so error() comes after this call has returned; a close() in between
    // silences it.
    if (m_port < 1 || m_port > 65535) {
        // A port that does not fit would silently wrap to another one.
        QMetaObject::invokeMethod(
            this, [this] { failWith(InvalidPort); }, Qt::QueuedConnection);
        return;
    }
    openConnection(m_address, static_cast<quint16>(m_port));
}

void TcpSocket::openConnection(const QString& address, quint16 port)
{
    m_socket->connectToHost(address, port);
}

void TcpSocket::transportConnected()
{
    announceConnected();
}

void TcpSocket::announceConnected()
{
    if (m_closed)
        return;
    // Set before the signal: an error raised from one of its slots is then judged as one on a
    // standing connection.
    m_connected = true;
    emit connected();
}

void TcpSocket::write(const QByteArray& data)
{
    if (!m_closed && !data.isEmpty())
        m_socket->write(data);
}

void TcpSocket::flush()
{
    if (!m_closed)
        m_socket->flush();
}

QByteArray TcpSocket::readAll()
{
    return m_closed ? QByteArray() : m_socket->readAll();
}

void TcpSocket::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Disconnect first: abort() itself still signals, and so could queued socket work.
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    // While the duplicate is open the kernel keeps the socket, even though Qt's own descriptor is
    // closed.
    releaseEndWatch();
}

void TcpSocket::watchEnd()
{
#ifdef Q_OS_LINUX
    releaseEndWatch();
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor >= 0)
        m_endWatch = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
#endif
}

void TcpSocket::releaseEndWatch()
{
#ifdef Q_OS_LINUX
    if (m_endWatch >= 0)
        ::close(m_endWatch);
#endif
    // Cleared so that a second call cannot close a number the system has since given to another
    // file.
    m_endWatch = -1;
}

void TcpSocket::failWith(int code)
{
    if (m_closed)
        return;
    m_lastErrorCode = code;
    emit error(code);
}

void TcpSocket::onBytesWritten()
{
    // Of 100 queued bytes, 60 written leave 40 and no signal; the last part brings sendComplete().
    if (!m_closed && m_socket->bytesToWrite() == 0)
        emit sendComplete();
}

void TcpSocket::onReadyRead()
{
    if (!m_closed)
        emit dataAvailable();
}

int TcpSocket::codeForSocketError(QAbstractSocket::SocketError error) const
{
    return errorCodeFor(error, m_connected);
}

QString TcpSocket::endFaultOf(QAbstractSocket::SocketError error) const
{
    if (error == QAbstractSocket::RemoteHostClosedError && !m_peerReset)
        return {};
    return u"Connection ended without an orderly close"_s;
}

void TcpSocket::onSocketError(QAbstractSocket::SocketError socketError)
{
#ifdef Q_OS_LINUX
    // A peer's close leaves the connection waiting for ours (CLOSE_WAIT); a reset has closed
    // it outright.
    tcp_info info{};
    socklen_t size = sizeof info;
    // Without a duplicate, or without an answer from the kernel, the end counts as no reset.
    m_peerReset = m_endWatch >= 0 &&
                  ::getsockopt(m_endWatch, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
                  info.tcpi_state == TCP_CLOSE;
#endif
    releaseEndWatch();
    m_endFault = m_connected ? endFaultOf(socketError) : QString();
    // A failed attempt has an empty fault too, so m_connected must be tested as well.
    m_endedInOrder = m_connected && m_endFault.isEmpty();
    failWith(codeForSocketError(socketError));
}
