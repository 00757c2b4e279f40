#include "platform/TcpSocket.h"
#include "support/HttpScriptServer.h"
#include "support/LoopbackServer.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kLoopback = u"127.0.0.1"_s;

} // namespace

class Test_tcpsocket : public QObject
{
    Q_OBJECT

private slots:
    void connectsSendsAndReceives();
    void errorCodes_data();
    void errorCodes();
    void endedInOrder_data();
    void endedInOrder();
    void noEventAfterClose();
    void readsNoMoreThanAChunk();
};

void Test_tcpsocket::connectsSendsAndReceives()
{
    LoopbackServer server(LoopbackServer::send("hello\r\n"));
    QVERIFY(server.isListening());
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::connected);
    QSignalSpy data(&socket, &TcpSocket::dataAvailable);
    QSignalSpy sent(&socket, &TcpSocket::sendComplete);
    QSignalSpy failed(&socket, &TcpSocket::error);
    socket.setAddress(kLoopback);
    socket.setPort(server.port());
    socket.connectToServer();

    QTRY_COMPARE(connected.count(), 1);
    QByteArray received;
    QTRY_VERIFY((received += socket.readAll()) == "hello\r\n");
    QVERIFY(data.count() >= 1);

    socket.write("PING\n");
    socket.flush();
    QTRY_COMPARE(sent.count(), 1);
    QTRY_COMPARE(server.received(), QByteArray("PING\n"));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(socket.lastErrorCode(), 0);
}

void Test_tcpsocket::errorCodes_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("connectedFirst");

    QTest::newRow("refused") << "refused" << 103 << false;
    QTest::newRow("closed by the server") << "closed" << 102 << true;
    QTest::newRow("port 0") << "port 0" << 107 << false;
    QTest::newRow("port beyond 65535") << "port 65536" << 107 << false;
}

void Test_tcpsocket::errorCodes()
{
    QFETCH(QString, situation);
    QFETCH(int, code);
    QFETCH(bool, connectedFirst);

    LoopbackServer server(LoopbackServer::sendAndClose({}));
    QVERIFY(server.isListening());
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::connected);
    QSignalSpy failed(&socket, &TcpSocket::error);
    socket.setAddress(kLoopback);
    if (situation == QLatin1String("refused"))
        socket.setPort(LoopbackServer::closedPort());
    else if (situation == QLatin1String("closed"))
        socket.setPort(server.port());
    else if (situation == QLatin1String("port 0"))
        socket.setPort(0);
    else
        socket.setPort(65536);
    socket.connectToServer();

    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toInt(), code);
    QCOMPARE(socket.lastErrorCode(), code);
    QCOMPARE(connected.count(), connectedFirst ? 1 : 0);
}

void Test_tcpsocket::endedInOrder_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("reset");

    QTest::newRow("closed") << QByteArray() << false;
    QTest::newRow("closed after data") << QByteArray("answer") << false;
    QTest::newRow("reset") << QByteArray() << true;
    QTest::newRow("reset after data") << QByteArray("answer") << true;
}

// A peer that closes ends the connection in order; one that resets it does not, whatever
// it sent before. Either way the connection is lost, and what came before the end is read.
void Test_tcpsocket::endedInOrder()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, reset);

    // The peer answers the client's first bytes, so that the connection stands by then; it
    // ends the connection once the server has collected them.
    LoopbackServer server([data, reset](QTcpSocket* client) {
        QObject::connect(
            client, &QTcpSocket::readyRead, client,
            [client, data, reset] {
                client->write(data);
                if (reset)
                    HttpScriptServer::resetConnection(client);
                else
                    client->disconnectFromHost();
            },
            Qt::QueuedConnection);
    });
    TcpSocket socket;
    QByteArray received;
    connect(&socket, &TcpSocket::dataAvailable, this, [&] { received += socket.readAll(); });
    connect(&socket, &TcpSocket::connected, this, [&] { socket.write("request"); });
    QSignalSpy failed(&socket, &TcpSocket::error);
    socket.setAddress(kLoopback);
    socket.setPort(server.port());
    socket.connectToServer();

    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(socket.lastErrorCode(), int(TcpSocket::LostConnection));
    QCOMPARE(socket.endedInOrder(), !reset);
    QCOMPARE(received, data);
}

void Test_tcpsocket::noEventAfterClose()
{
    LoopbackServer server;
    TcpSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::connected);
    socket.setAddress(kLoopback);
    socket.setPort(server.port());
    socket.connectToServer();
    QTRY_COMPARE(connected.count(), 1);
    QVERIFY(server.waitForClient());

    socket.write(QByteArray(200000, 'x'));
    socket.close();
    QVERIFY(socket.isClosed());
    QSignalSpy data(&socket, &TcpSocket::dataAvailable);
    QSignalSpy sent(&socket, &TcpSocket::sendComplete);
    QSignalSpy failed(&socket, &TcpSocket::error);
    QSignalSpy serverSideGone(server.client(), &QTcpSocket::disconnected);
    server.client()->write("late answer");
    server.client()->disconnectFromHost();
    // The peer has written and closed; whatever it caused has been delivered by now.
    QTRY_COMPARE(serverSideGone.count(), 1);
    QCoreApplication::processEvents();

    QCOMPARE(data.count(), 0);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(connected.count(), 1);
}

void Test_tcpsocket::readsNoMoreThanAChunk()
{
    // The server sends four chunks at once and closes; the reader takes them in bounded reads
    // that add up to everything before the close is reported.
    const QByteArray sent(4 * TcpSocket::ReadChunkBytes + 10, 'c');
    LoopbackServer server(LoopbackServer::sendAndClose(sent));
    TcpSocket socket;
    QByteArray received;
    qsizetype largestRead = 0;
    connect(&socket, &TcpSocket::dataAvailable, this, [&] {
        const QByteArray piece = socket.readAll();
        largestRead = qMax(largestRead, piece.size());
        received += piece;
    });
    QSignalSpy failed(&socket, &TcpSocket::error);
    socket.setAddress(kLoopback);
    socket.setPort(server.port());
    socket.connectToServer();

    QVERIFY(failed.wait(20000));
    QCOMPARE(socket.lastErrorCode(), int(TcpSocket::LostConnection));
    QCOMPARE(received.size(), sent.size());
    QVERIFY(largestRead <= TcpSocket::ReadChunkBytes);
}

QTEST_GUILESS_MAIN(Test_tcpsocket)
#include "tst_tcpsocket.moc"
