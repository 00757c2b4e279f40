#include "platform/TcpSocket.h"
#include "platform/TlsSocket.h"
#include "support/AnsweringPeers.h"
#include "support/LoopbackServer.h"
#include "support/TestCertificates.h"
#include "support/TlsRecordPeer.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kLoopback = u"127.0.0.1"_s;

} // namespace

class Test_tcpsocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectsSendsAndReceives();
    void errorCodes_data();
    void errorCodes();
    void endedInOrder_data();
    void endedInOrder();
    void closeInsideTlsRecord_data();
    void closeInsideTlsRecord();
    void recordWalk_data();
    void recordWalk();
    void noEventAfterClose();
    void readsNoMoreThanAChunk();
};

void Test_tcpsocket::initTestCase()
{
    QVERIFY2(TestCertificates::trustInProcess(),
             qPrintable(TestCertificates::instance().errorString()));
}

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
    using Ending = AnsweringPeers::Ending;
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Ending>("ending");

    for (const bool secure : {false, true}) {
        const char* transport = secure ? "TLS" : "plain";
        QTest::addRow("%s, closed", transport) << secure << QByteArray() << Ending::Close;
        QTest::addRow("%s, closed after data", transport)
            << secure << QByteArray("answer") << Ending::Close;
        QTest::addRow("%s, reset", transport) << secure << QByteArray() << Ending::Reset;
        QTest::addRow("%s, reset after data", transport)
            << secure << QByteArray("answer") << Ending::Reset;
    }
    // Many servers end TLS with the TCP close alone; that, too, is an end in order.
    QTest::newRow("TLS, closed without the alert")
        << true << QByteArray() << Ending::CloseWithoutTlsAlert;
    QTest::newRow("TLS, closed without the alert after data")
        << true << QByteArray("answer") << Ending::CloseWithoutTlsAlert;
}

// A peer that closes ends the connection in order, over TLS with or without its closing
// alert; one that resets it does not, whatever it sent before. Either way the connection is
// lost, and what came before the end is read.
void Test_tcpsocket::endedInOrder()
{
    QFETCH(bool, secure);
    QFETCH(QByteArray, data);
    QFETCH(AnsweringPeers::Ending, ending);

    // The peers answer the client's request, so that the connection stands by then.
    AnsweringPeers peers(data, ending);
    QVERIFY(peers.isListening());
    std::unique_ptr<TcpSocket> socket(secure ? new TlsSocket : new TcpSocket);
    QByteArray received;
    connect(socket.get(), &TcpSocket::dataAvailable, this, [&] { received += socket->readAll(); });
    connect(socket.get(), &TcpSocket::connected, this,
            [&] { socket->write("GET / HTTP/1.0\r\n\r\n"); });
    // As every reader does, the end is read at the first error and the socket closed.
    int code = 0;
    std::optional<bool> inOrder;
    connect(socket.get(), &TcpSocket::error, this, [&](int error) {
        code = error;
        inOrder = socket->endedInOrder();
        socket->close();
    });
    socket->setAddress(kLoopback);
    socket->setPort(peers.port(secure));
    socket->connectToServer();

    QTRY_VERIFY(inOrder.has_value());
    QCOMPARE(code, int(TcpSocket::LostConnection));
    QCOMPARE(*inOrder, ending != AnsweringPeers::Ending::Reset);
    QCOMPARE(received, data);
}

void Test_tcpsocket::closeInsideTlsRecord_data()
{
    using Cut = TlsRecordPeer::Cut;
    QTest::addColumn<int>("connectionType");
    QTest::addColumn<Cut>("cut");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("fault");
    const QString inside = u"Connection closed inside a TLS record"_s;
    // The best version is TLS 1.3, whose session tickets come in records after the handshake.
    const QList<QPair<int, const char*>> versions = {{TlsSocket::SecureProtocols, "best version"},
                                                     {TlsSocket::TlsV1_2, "TLS 1.2"},
                                                     {TlsSocket::TlsV1_1, "TLS 1.1"},
                                                     {TlsSocket::TlsV1_0, "TLS 1.0"}};
    for (const auto& [type, version] : versions) {
        QTest::addRow("%s, at the end of a record", version)
            << type << Cut::None << QByteArray("first second") << QString();
        QTest::addRow("%s, inside a record's header", version)
            << type << Cut::InsideHeader << QByteArray("first ") << inside;
        QTest::addRow("%s, after a record's header", version)
            << type << Cut::AfterHeader << QByteArray("first ") << inside;
        QTest::addRow("%s, inside a record's body", version)
            << type << Cut::InsideBody << QByteArray("first ") << inside;
    }
}

// The TCP close alone ends a TLS connection in order only between two records: a peer that
// closes in the middle of one has cut it short, which a reader must be told, although the TLS
// layer hands out nothing of the broken record. The whole records before it are read.
void Test_tcpsocket::closeInsideTlsRecord()
{
    QFETCH(int, connectionType);
    QFETCH(TlsRecordPeer::Cut, cut);
    QFETCH(QByteArray, received);
    QFETCH(QString, fault);

    TlsRecordPeer peer({{{"first ", "second"}, cut}});
    QVERIFY(peer.isListening());
    TlsSocket socket;
    socket.setConnectionType(connectionType);
    QByteArray data;
    connect(&socket, &TcpSocket::dataAvailable, this, [&] { data += socket.readAll(); });
    connect(&socket, &TcpSocket::connected, this, [&] { socket.write("GET / HTTP/1.0\r\n\r\n"); });
    std::optional<bool> inOrder;
    QString endFault;
    connect(&socket, &TcpSocket::error, this, [&] {
        inOrder = socket.endedInOrder();
        endFault = socket.endFault();
        socket.close();
    });
    socket.setAddress(kLoopback);
    socket.setPort(peer.port());
    socket.connectToServer();

    QTRY_VERIFY(inOrder.has_value());
    QCOMPARE(socket.lastErrorCode(), int(TcpSocket::LostConnection));
    QCOMPARE(*inOrder, fault.isEmpty());
    QCOMPARE(endFault, fault);
    QCOMPARE(data, received);
}

void Test_tcpsocket::recordWalk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("where"); // "between records", "inside a record", "out of step"

    const QString between = u"between records"_s;
    const QString inside = u"inside a record"_s;
    const QString outOfStep = u"out of step"_s;
    QTest::newRow("nothing yet") << QByteArray() << between;
    QTest::newRow("one whole record") << QByteArray::fromHex("1703030002aabb") << between;
    QTest::newRow("a record without a body") << QByteArray::fromHex("1503030000") << between;
    QTest::newRow("two whole records, TLS 1.0 and 1.3 headers")
        << QByteArray::fromHex("1603010001aa"
                               "1703030003bbccdd")
        << between;
    QTest::newRow("part of a header") << QByteArray::fromHex("170303") << inside;
    QTest::newRow("a header without its body") << QByteArray::fromHex("1703030002") << inside;
    QTest::newRow("part of a body") << QByteArray::fromHex("1703030002aa") << inside;
    // Bytes taken from the middle of a record do not read as a record's header.
    QTest::newRow("begun inside a record")
        << QByteArray::fromHex("aabbccddee1703030000") << outOfStep;
    QTest::newRow("a later header out of step") << QByteArray::fromHex("1603030001aa"
                                                                       "0103030000")
                                                << outOfStep;
}

// Where the records end in the bytes received, whether they come at once or a byte at a time.
void Test_tcpsocket::recordWalk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, where);

    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    TlsRecords::Walk atOnce;
    atOnce.feed(data, bytes.size());
    TlsRecords::Walk byBytes;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        byBytes.feed(data + i, 1);
    for (const TlsRecords::Walk* walk : {&atOnce, &byBytes}) {
        const QString found = walk->lost()          ? u"out of step"_s
                              : walk->atRecordEnd() ? u"between records"_s
                                                    : u"inside a record"_s;
        QCOMPARE(found, where);
    }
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
