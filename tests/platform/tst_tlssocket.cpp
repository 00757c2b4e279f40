/*
 * Tests the program's TLS client socket against servers on the loopback interface and checks its
 * connection type codes, its negotiated versions and its error codes. The table-driven tests take
 * their rows from the function of the same name ending in _data, and those that connect set up the
 * socket first, then call connectToServer and wait on signal spies while the event loop runs both
 * ends. Error codes tell the stages apart: 103 for a refused TCP connection, 108 for a handshake
 * that broke down, 109 for a certificate that was not accepted. The last two tests start in plain
 * text and turn to TLS on the open connection.
 */
#include "platform/TlsSocket.h"
#include "support/LoopbackServer.h"
#include "support/TestCertificates.h"
#include "support/TlsLoopbackServer.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots in the order of their declaration, apart from initTestCase, which
// comes first, and the _data functions, which it calls only to fill the table of their test.
class Test_tlssocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectionTypeOfName_data();
    void connectionTypeOfName();
    void connectionTypeOfChoice_data();
    void connectionTypeOfChoice();
    void otherCodesLeaveTheType();
    void versions_data();
    void versions();
    void handshakeFailures_data();
    void handshakeFailures();
    void hostNames_data();
    void hostNames();
    void refusedStaysNotFound();
    void startTlsUpgradesPlainConnection();
    void startTlsFailureHasHandshakeCode();
};

void Test_tlssocket::initTestCase()
{
    // When this check fails, Qt Test runs none of the test functions, so a missing certificate
    // setup shows up once here and not as a row of handshake errors.
    QVERIFY2(TestCertificates::trustInProcess(),
             qPrintable(TestCertificates::instance().errorString()));
    // A run on another OpenSSL than the system's names the one it means to load
    // (scripts/test-newest-openssl); the TLS layer must have loaded that one.
    const QString library = QSslSocket::sslLibraryVersionString();
    qInfo("TLS library: %s", qPrintable(library));
    const QString expected = qEnvironmentVariable("VLM_EXPECT_OPENSSL");
    // The added space makes the expected text end at a whole word: "OpenSSL 3.5.1" matches
    // "OpenSSL 3.5.1 ..." but not "OpenSSL 3.5.10 ...". Without the variable any library passes.
    if (!expected.isEmpty())
        QVERIFY2(library.startsWith(expected + u' '), qPrintable(library));
}

void Test_tlssocket::connectionTypeOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");

    QTest::newRow("SSL 2/3") << u"HTTPS (SSL 2/3)"_s << 1;
    QTest::newRow("TLS 1") << u"POP3S (TLS 1)"_s << 3;
    QTest::newRow("TLS 1.1") << u"SMTPS (TLS 1.1)"_s << 4;
    QTest::newRow("TLS 1.2") << u"HTTPS (TLS 1.2)"_s << 5;
    QTest::newRow("letter case") << u"https (tls 1.2)"_s << 5;
    QTest::newRow("plain") << u"HTTP"_s << 0;
    // A version the lookup does not know gives 0, the same as a plain name, so a caller cannot
    // tell the two apart by the code.
    QTest::newRow("unknown version") << u"HTTPS (TLS 1.3)"_s << 0;
}

void Test_tlssocket::connectionTypeOfName()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QCOMPARE(TlsSocket::connectionTypeOf(name), code);
}

// The choices 0 to 3 map to 1, 3, 4 and 5; the codes skip 2, so index and code cannot be converted
// by adding a constant. Without a fallback argument, an index outside the list gives 1.
void Test_tlssocket::connectionTypeOfChoice_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("code");
    QTest::newRow("SSL 2/3") << 0 << 1;
    QTest::newRow("TLS 1") << 1 << 3;
    QTest::newRow("TLS 1.1") << 2 << 4;
    QTest::newRow("TLS 1.2") << 3 << 5;
    QTest::newRow("past the list") << 4 << 1;
    QTest::newRow("before the list") << -1 << 1;
}

void Test_tlssocket::connectionTypeOfChoice()
{
    QFETCH(int, index);
    QFETCH(int, code);
    QCOMPARE(TlsSocket::connectionTypeOfChoice(index), code);
    // Out of the list, the caller's own fallback.
    QCOMPARE(TlsSocket::connectionTypeOfChoice(index, 0), index >= 0 && index < 4 ? code : 0);
}

void Test_tlssocket::otherCodesLeaveTheType()
{
    TlsSocket socket;
    QCOMPARE(socket.connectionType(), 1);
    // 4 differs from the initial 1, so the last check would notice both a rejected code that was
    // stored and one that reset the type to its default.
    socket.setConnectionType(4);
    QCOMPARE(socket.connectionType(), 4);
    for (int code : {0, 2, 6, -1})
        socket.setConnectionType(code);
    QCOMPARE(socket.connectionType(), 4);
}

void Test_tlssocket::versions_data()
{
    QTest::addColumn<int>("connectionType");
    QTest::addColumn<int>("expected");

    // Type 1 leaves the version to the handshake, which settles on the highest one both ends
    // support.
    QTest::newRow("negotiated") << 1 << int(QSsl::TlsV1_3);
    // Qt marks the enumerators for TLS 1.0 and 1.1 as deprecated; the warning is silenced for
    // these rows only.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QTest::newRow("TLS 1") << 3 << int(QSsl::TlsV1_0);
    QTest::newRow("TLS 1.1") << 4 << int(QSsl::TlsV1_1);
    QT_WARNING_POP
    QTest::newRow("TLS 1.2") << 5 << int(QSsl::TlsV1_2);
}

// Connected means the handshake is done: the data goes both ways encrypted, in the version
// the connection type names.
void Test_tlssocket::versions()
{
    QFETCH(int, connectionType);
    QFETCH(int, expected);

    TlsLoopbackServer server(TestCertificates::instance().localhostFile(),
                             TlsLoopbackServer::replyOnRequest("pong\r\n"));
    // The server accepts everything from TLS 1.0 up, so the client's connection type alone decides
    // the version. With a higher minimum the rows for types 3 and 4 would end in a handshake
    // error.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    server.setProtocol(QSsl::TlsV1_0OrLater, true);
    QT_WARNING_POP
    QVERIFY(server.start());
    TlsSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::connected);
    QSignalSpy failed(&socket, &TcpSocket::error);
    socket.setConnectionType(connectionType);
    socket.setAddress(u"127.0.0.1"_s);
    socket.setPort(server.port());
    socket.connectToServer();

    // Waiting for the sum ends the wait on either outcome, so a failed handshake is reported by
    // its error code in the next check and not as a timeout.
    QTRY_COMPARE(connected.count() + failed.count(), 1);
    QCOMPARE(socket.lastErrorCode(), 0);
    // The server's side of the handshake may end after the client's.
    QTRY_COMPARE(int(server.lastProtocol()), expected);
    socket.write("ping\r\n");
    QByteArray received;
    // Each poll appends what has arrived, so a reply split over several reads still adds up. The
    // macro evaluates the expression once more after it succeeds, which does no harm because a
    // drained socket adds nothing.
    QTRY_VERIFY((received += socket.readAll()) == "pong\r\n");
    QCOMPARE(server.received(), QByteArray("ping\r\n"));
}

void Test_tlssocket::handshakeFailures_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("serverProtocol");
    QTest::addColumn<int>("connectionType");
    QTest::addColumn<int>("code");

    const TestCertificates& certificates = TestCertificates::instance();
    QTest::newRow("self-signed") << certificates.selfSignedFile() << u"127.0.0.1"_s
                                 << int(QSsl::TlsV1_2OrLater) << 1 << 109;
    QTest::newRow("other name") << certificates.otherNameFile() << u"localhost"_s
                                << int(QSsl::TlsV1_2OrLater) << 1 << 109;
    QTest::newRow("other name, by address")
        << certificates.otherNameFile() << u"127.0.0.1"_s << int(QSsl::TlsV1_2OrLater) << 1 << 109;
    // Type 5 offers TLS 1.2 alone and the server starts at 1.3, so no common version exists. The
    // certificate is the one that succeeds elsewhere, which leaves the version as the only cause
    // of 108.
    QTest::newRow("TLS 1.2 against 1.3 only")
        << certificates.localhostFile() << u"127.0.0.1"_s << int(QSsl::TlsV1_3OrLater) << 5 << 108;
    QTest::newRow("TLS 1 against 1.2 and later")
        << certificates.localhostFile() << u"localhost"_s << int(QSsl::TlsV1_2OrLater) << 3 << 108;
}

void Test_tlssocket::handshakeFailures()
{
    QFETCH(QString, certificate);
    QFETCH(QString, address);
    QFETCH(int, serverProtocol);
    QFETCH(int, connectionType);
    QFETCH(int, code);

    TlsLoopbackServer server(certificate, {});
    server.setProtocol(QSsl::SslProtocol(serverProtocol));
    QVERIFY(server.start());
    TlsSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::connected);
    QSignalSpy failed(&socket, &TcpSocket::error);
    socket.setConnectionType(connectionType);
    socket.setAddress(address);
    socket.setPort(server.port());
    socket.connectToServer();

    // More than one error signal is tolerated here; what counts is the code that remains and that
    // connected was never emitted.
    QTRY_VERIFY(failed.count() >= 1);
    QCOMPARE(socket.lastErrorCode(), code);
    QCOMPARE(connected.count(), 0);
}

void Test_tlssocket::hostNames_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("code");

    const TestCertificates& certificates = TestCertificates::instance();
    QTest::newRow("alternative name matches")
        << certificates.localhostFile() << u"localhost"_s << 0;
    QTest::newRow("alternative name, letter case")
        << certificates.localhostFile() << u"LocalHost"_s << 0;
    QTest::newRow("alternative address matches")
        << certificates.localhostFile() << u"127.0.0.1"_s << 0;
    // An alternative name that differs rules the certificate out even though the common name fits.
    // The common name counts only when the certificate has no alternative name, as in the next
    // row.
    QTest::newRow("alternative name differs, common name matches")
        << certificates.otherNameLocalhostCommonNameFile() << u"localhost"_s << 109;
    QTest::newRow("common name only, matches")
        << certificates.commonNameOnlyFile() << u"localhost"_s << 0;
    QTest::newRow("common name only, another host")
        << certificates.commonNameOnlyFile() << u"127.0.0.1"_s << 109;
}

// Every TLS client of the program goes through this socket: the checks, the senders, the
// gateway tests and the update search and download.
void Test_tlssocket::hostNames()
{
    QFETCH(QString, certificate);
    QFETCH(QString, address);
    QFETCH(int, code);

    TlsLoopbackServer server(certificate, TlsLoopbackServer::replyOnRequest("pong\r\n"));
    QVERIFY(server.start());
    TlsSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::connected);
    QSignalSpy failed(&socket, &TcpSocket::error);
    socket.setAddress(address);
    socket.setPort(server.port());
    socket.connectToServer();

    QTRY_COMPARE(connected.count() + failed.count(), 1);
    QCOMPARE(socket.lastErrorCode(), code);
    QCOMPARE(connected.count(), code == 0 ? 1 : 0);
}

// The code depends on how far the connection got. A refused port gives 103, as with the plain
// socket, while a close before the handshake is done gives 108, where a plain TcpSocket reports
// 102 for the same server behaviour.
void Test_tlssocket::refusedStaysNotFound()
{
    TlsSocket socket;
    QSignalSpy failed(&socket, &TcpSocket::error);
    socket.setAddress(u"127.0.0.1"_s);
    socket.setPort(LoopbackServer::closedPort());
    socket.connectToServer();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(socket.lastErrorCode(), 103);

    // A peer that takes the connection and closes it instead of a handshake.
    LoopbackServer closing(LoopbackServer::sendAndClose({}));
    TlsSocket second;
    QSignalSpy secondFailed(&second, &TcpSocket::error);
    second.setAddress(u"127.0.0.1"_s);
    second.setPort(closing.port());
    second.connectToServer();
    QTRY_VERIFY(secondFailed.count() >= 1);
    QCOMPARE(second.lastErrorCode(), 108);
}

void Test_tlssocket::startTlsUpgradesPlainConnection()
{
    TlsLoopbackServer server(TestCertificates::instance().localhostFile(), [](QSslSocket* client) {
        client->write("ready\r\n");
        // The first plain bytes from the client start the server's side of the handshake. Data
        // that arrives later is already encrypted, and the check keeps it from starting a second
        // one.
        QObject::connect(client, &QSslSocket::readyRead, client, [client] {
            if (!client->isEncrypted())
                client->startServerEncryption();
        });
    });
    server.setPlainStart(true);
    QVERIFY(server.start());
    TlsSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::connected);
    QSignalSpy encrypted(&socket, &TlsSocket::encrypted);
    QSignalSpy failed(&socket, &TcpSocket::error);
    // Must be set before connecting: connected then stands for the plain TCP connection, and
    // encrypted reports the handshake later.
    socket.setPlainStart(true);
    socket.setAddress(u"localhost"_s);
    socket.setPort(server.port());
    socket.connectToServer();
    QTRY_COMPARE(connected.count(), 1);
    QByteArray received;
    QTRY_VERIFY((received += socket.readAll()) == "ready\r\n");

    socket.write("STARTTLS\r\n");
    // The handshake waits until the server has read the command; otherwise its first bytes could
    // arrive together with the plain text and be taken for part of it.
    QTRY_COMPARE(server.received(), QByteArray("STARTTLS\r\n"));
    socket.startEncryption();
    QTRY_COMPARE(encrypted.count(), 1);
    // The upgrade is announced by encrypted alone; connected is not emitted a second time.
    QCOMPARE(connected.count(), 1);
    socket.write("secret\r\n");
    QTRY_COMPARE(server.received(), QByteArray("STARTTLS\r\nsecret\r\n"));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(server.lastProtocol(), QSsl::TlsV1_3);
}

void Test_tlssocket::startTlsFailureHasHandshakeCode()
{
    // A plain server that closes when the client begins its handshake.
    LoopbackServer server([](QTcpSocket* client) {
        QObject::connect(client, &QTcpSocket::readyRead, client,
                         [client] { client->disconnectFromHost(); });
    });
    TlsSocket socket;
    QSignalSpy connected(&socket, &TcpSocket::connected);
    QSignalSpy failed(&socket, &TcpSocket::error);
    socket.setPlainStart(true);
    socket.setAddress(u"127.0.0.1"_s);
    socket.setPort(server.port());
    socket.connectToServer();
    QTRY_COMPARE(connected.count(), 1);
    // Nothing was written before, so the first bytes the server sees are those of the handshake,
    // and they make it close. The code is 108 although the connection already stood.
    socket.startEncryption();
    QTRY_VERIFY(failed.count() >= 1);
    QCOMPARE(socket.lastErrorCode(), 108);
}

QTEST_GUILESS_MAIN(Test_tlssocket)
#include "tst_tlssocket.moc"
