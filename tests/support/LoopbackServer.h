#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

// A TCP server on 127.0.0.1 for tests. Every accepted connection runs the script given to
// it; everything the clients send is collected.
class LoopbackServer : public QObject
{
    Q_OBJECT

public:
    using Script = std::function<void(QTcpSocket* client)>;

    // Listens on a free port; without a script a connection is accepted and left silent.
    explicit LoopbackServer(Script script = {});
    ~LoopbackServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }

    // The latest accepted connection (null before the first one or once it is gone).
    QTcpSocket* client() const { return m_client; }
    bool waitForClient(int ms = 10000);
    int connectionCount() const { return m_connections; }
    QByteArray received() const { return m_received; }

    // Scripts: send the bytes and stay open, or send them and close.
    static Script send(const QByteArray& data);
    static Script sendAndClose(const QByteArray& data);
    // Sends `head`, then filler as fast as the client reads it: `fillerBytes` of it and then
    // `tail`, or without end for a negative count.
    static Script stream(const QByteArray& head, qint64 fillerBytes, const QByteArray& tail = {});
    // Sends the line again and again, as fast as the client reads it, without end.
    static Script repeat(const QByteArray& line);
    // The same once the client has sent its request (anything at all), as an HTTP server
    // answers; an empty head and no filler leave the connection silent.
    static Script streamOnRequest(const QByteArray& head, qint64 fillerBytes,
                                  const QByteArray& tail = {});

    // Listens anew (port() changes) without completing connections: new connection
    // attempts then wait unanswered, as with a host that drops them.
    bool stopAnswering();

    // A port on 127.0.0.1 on which nothing listens.
    static quint16 closedPort();
    // As many different such ports: probes closed one after the other can be given the same.
    static QList<quint16> closedPorts(int count);

private:
    void onNewConnection();
    // Sends `head`, then whole blocks while `left` (negative: without end) is not used up,
    // the last one cut to fit, then `tail`.
    static Script streamBlocks(const QByteArray& head, const QByteArray& block, qint64 left,
                               const QByteArray& tail);

    QTcpServer m_server;
    Script m_script;
    QPointer<QTcpSocket> m_client;
    QByteArray m_received;
    int m_connections = 0;
    std::unique_ptr<QTcpSocket> m_filler;
};
