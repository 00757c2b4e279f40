/*
 * Accepts loopback connections, runs the script once on each and appends what clients send to one
 * buffer shared by all connections. The scripts are closures that act on the socket; the streaming
 * ones come down to streamBlocks, which refills the socket whenever bytes have left it. Two kinds
 * of dead end are offered as well: a port where connection attempts hang, and ports where nothing
 * listens.
 */
#include "support/LoopbackServer.h"

#include <QDeadlineTimer>
#include <QTest>

#include <memory>
#include <vector>

LoopbackServer::LoopbackServer(Script script) : m_script(std::move(script))
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost);
}

LoopbackServer::~LoopbackServer() = default;

void LoopbackServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Counted before the script runs, so a script can tell from connectionCount() which
        // connection it serves.
        ++m_connections;
        m_client = socket;
        socket->setParent(this);
        // The script's own reactions come first: they may peek at what arrived before it is
        // collected here.
        if (m_script)
            m_script(socket);
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { m_received += socket->readAll(); });
    }
}

bool LoopbackServer::waitForClient(int ms)
{
    // qWait runs the event loop, which is what lets onNewConnection accept the client meanwhile. A
    // connection that is already there returns true at once.
    QDeadlineTimer deadline(ms);
    while (!m_client && !deadline.hasExpired())
        QTest::qWait(10);
    return m_client != nullptr;
}

LoopbackServer::Script LoopbackServer::send(const QByteArray& data)
{
    return [data](QTcpSocket* client) { client->write(data); };
}

LoopbackServer::Script LoopbackServer::stream(const QByteArray& head, qint64 fillerBytes,
                                              const QByteArray& tail)
{
    return streamBlocks(head, QByteArray(64 * 1024, 'x'), fillerBytes, tail);
}

LoopbackServer::Script LoopbackServer::repeat(const QByteArray& line)
{
    // Whole lines are packed into a block, so each block ends at a line end: a line of 10 bytes is
    // repeated 6553 times, giving 65530 bytes. A line above 64 KiB is taken once. The line must
    // not be empty, as its size is the divisor.
    return streamBlocks({}, line.repeated(qMax<qsizetype>(1, 64 * 1024 / line.size())), -1, {});
}

LoopbackServer::Script LoopbackServer::streamBlocks(const QByteArray& head, const QByteArray& block,
                                                    qint64 left, const QByteArray& tail)
{
    return [head, block, left, tail](QTcpSocket* client) {
        // Shared because topUp is copied into the connection and also called directly; both must
        // count down the same number.
        auto remaining = std::make_shared<qint64>(left);
        // More is written only once most of what was written has left, so the server's own
        // buffer stays small however long it streams.
        const auto topUp = [client, block, remaining, tail] {
            while (client->bytesToWrite() < block.size() && *remaining != 0) {
                // With 100000 bytes left, a block of 65536 goes out first, then 34464 and the
                // tail. A negative count is never reduced, so it never reaches the end.
                const qint64 size =
                    *remaining < 0 ? block.size() : qMin<qint64>(*remaining, block.size());
                client->write(block.first(size));
                if (*remaining > 0 && (*remaining -= size) == 0)
                    client->write(tail);
            }
        };
        QObject::connect(client, &QTcpSocket::bytesWritten, client, topUp);
        client->write(head);
        topUp();
    };
}

LoopbackServer::Script LoopbackServer::streamOnRequest(const QByteArray& head, qint64 fillerBytes,
                                                       const QByteArray& tail)
{
    return [head, fillerBytes, tail](QTcpSocket* client) {
        // Data may arrive in several signals; the flag keeps a later one from starting a second
        // stream.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(client, &QTcpSocket::readyRead, client,
                         [client, head, fillerBytes, tail, answered] {
                             if (*answered || (head.isEmpty() && fillerBytes == 0))
                                 return;
                             *answered = true;
                             stream(head, fillerBytes, tail)(client);
                         });
    };
}

LoopbackServer::Script LoopbackServer::sendAndClose(const QByteArray& data)
{
    return [data](QTcpSocket* client) {
        client->write(data);
        client->disconnectFromHost();
    };
}

bool LoopbackServer::stopAnswering()
{
    // With a backlog of zero the kernel completes one connection and holds it unaccepted;
    // once that one waits, further handshakes are dropped.
    m_server.close();
    m_server.setListenBacklogSize(0);
    if (!m_server.listen(QHostAddress::LocalHost))
        return false;
    // Keeps Qt from accepting the filler connection, which would free the one place in the queue.
    // m_filler is a member so that the place stays taken after this call.
    m_server.pauseAccepting();
    m_filler = std::make_unique<QTcpSocket>();
    m_filler->connectToHost(QHostAddress::LocalHost, port());
    return m_filler->waitForConnected(5000);
}

quint16 LoopbackServer::closedPort()
{
    return closedPorts(1).constFirst();
}

QList<quint16> LoopbackServer::closedPorts(int count)
{
    // All probes listen at once, so the kernel hands each a port of its own.
    std::vector<std::unique_ptr<QTcpServer>> probes;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        probes.push_back(std::make_unique<QTcpServer>());
        probes.back()->listen(QHostAddress::LocalHost);
        ports.append(probes.back()->serverPort());
    }
    // The probes close on return, which frees the ports; nothing reserves them from then on. A
    // probe that could not listen contributes port 0.
    return ports;
}
