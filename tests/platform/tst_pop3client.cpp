/*
 * Runs a POP3 client against small servers on the loopback address and checks its login dialogue,
 * its handling of refusals and its signals. A case sets up a server with a greeting and replies,
 * gets a prepared client from client(), attaches signal spies and only then connects. The waiting
 * macros run the event loop, which moves the data, until the expected signal or text has arrived.
 * What the server received is compared byte by byte, so a command sent too early or too often is
 * noticed.
 */
#include "platform/Pop3Client.h"
#include "support/LineDialogue.h"
#include "support/LoopbackServer.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class Test_pop3client : public QObject
{
    Q_OBJECT

private slots:
    void logsInWithUserAndPass();
    void quitsOnRequest();
    void refusedSteps_data();
    void refusedSteps();
    void replyInPieces();
    void overlongLineIsTakenAsItStands();
    void serverText_data();
    void serverText();
    void commandValuesCannotAddCommands();
    void socketErrors();
    void lostConnectionIsNoServerError();
    void noEventAfterClose();

private:
    std::unique_ptr<Pop3Client> client(quint16 port);
};

// The client is returned unconnected, so that a case can still change values and attach its spies
// before the first signal.
std::unique_ptr<Pop3Client> Test_pop3client::client(quint16 port)
{
    auto pop3 = std::make_unique<Pop3Client>();
    pop3->setAddress(u"127.0.0.1"_s);
    pop3->setPort(port);
    pop3->setUsername(u"alice"_s);
    pop3->setPassword(u"secret"_s);
    return pop3;
}

void Test_pop3client::logsInWithUserAndPass()
{
    LoopbackServer server(LineDialogue::script("+OK ready\r\n", {"+OK\r\n", "+OK in\r\n"}));
    auto pop3 = client(server.port());
    // Asked of a fresh object, because client() has already replaced the default port.
    QCOMPARE(Pop3Client().port(), 110);
    QSignalSpy success(pop3.get(), &Pop3Client::loginSuccessful);
    QSignalSpy refused(pop3.get(), &Pop3Client::serverError);
    pop3->connectToServer();

    QTRY_COMPARE(success.count(), 1);
    // The comparison covers the whole text: one USER and one PASS line, in this order, and nothing
    // more.
    QCOMPARE(server.received(), QByteArray("USER alice\r\nPASS secret\r\n"));
    QCOMPARE(refused.count(), 0);
}

void Test_pop3client::quitsOnRequest()
{
    LoopbackServer server(LineDialogue::script("+OK ready\r\n", {"+OK\r\n", "+OK in\r\n"}));
    auto pop3 = client(server.port());
    // The connection is closed directly after the request to quit, from within the login signal.
    // QUIT must still reach the server and must not be lost with the close.
    connect(pop3.get(), &Pop3Client::loginSuccessful, pop3.get(), [&pop3] {
        pop3->disconnectFromServer();
        pop3->close();
    });
    pop3->connectToServer();
    QTRY_COMPARE(server.received(), QByteArray("USER alice\r\nPASS secret\r\nQUIT\r\n"));
}

void Test_pop3client::refusedSteps_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QList<QByteArray>>("replies");
    // Tells at which step the login failed: 0 for the greeting, 2 for USER and 1 for PASS, or
    // Unended for an accepting line that does not end in time.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // What the client may have sent by then. After a refused greeting that is nothing, and after a
    // refused USER the password must not follow.
    QTest::addColumn<QByteArray>("sent");

    QTest::newRow("greeting") << QByteArray("-ERR busy\r\n") << QList<QByteArray>{} << 0
                              << u"-ERR busy\r\n"_s << QByteArray();
    QTest::newRow("user") << QByteArray("+OK\r\n") << QList<QByteArray>{"-ERR no\r\n"} << 2
                          << u"-ERR no\r\n"_s << QByteArray("USER alice\r\n");
    QTest::newRow("password") << QByteArray("+OK\r\n")
                              << QList<QByteArray>{"+OK\r\n", "-ERR [AUTH] failed.\r\n"} << 1
                              << u"-ERR [AUTH] failed.\r\n"_s
                              << QByteArray("USER alice\r\nPASS secret\r\n");
    // Only "+OK" counts: another protocol's greeting is no login.
    QTest::newRow("an SMTP server") << QByteArray("220 mail ESMTP\r\n") << QList<QByteArray>{} << 0
                                    << u"220 mail ESMTP\r\n"_s << QByteArray();
    QTest::newRow("lower case") << QByteArray("+ok\r\n") << QList<QByteArray>{} << 0 << u"+ok\r\n"_s
                                << QByteArray();
    QTest::newRow("empty line") << QByteArray("\r\n") << QList<QByteArray>{} << 0 << u"\r\n"_s
                                << QByteArray();
    // A "+OK" longer than a line is no yes: the rest of it would pass for the next reply.
    const QByteArray endless(70000, 'g');
    // 70000 bytes exceed the limit of 65536. The further "+OK" replies stand ready, so a client
    // that went on after the cut would send commands and show up in the received text.
    QTest::newRow("greeting longer than a line")
        << "+OK " + endless + "\r\n"
        << QList<QByteArray>{"+OK\r\n", "+OK\r\n"} << int(Pop3Client::Unended)
        << u"The mail server's greeting did not end within 65536 bytes."_s << QByteArray();
    QTest::newRow("reply to USER longer than a line")
        << QByteArray("+OK\r\n") << QList<QByteArray>{"+OK " + endless + "\r\n", "+OK\r\n"}
        << int(Pop3Client::Unended) << u"The mail server's reply did not end within 65536 bytes."_s
        << QByteArray("USER alice\r\n");
    // A refusal stays the server's own answer, as far as a line goes.
    QTest::newRow("refusal longer than a line")
        << "-ERR " + endless + "\r\n"
        << QList<QByteArray>{} << 0
        << QString::fromLatin1("-ERR " + endless.first(Pop3Client::MaxLineBytes - 5))
        << QByteArray();
}

void Test_pop3client::refusedSteps()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(int, code);
    // The server's line including its line end. A refusal that is too long is cut at MaxLineBytes:
    // the 5 bytes of "-ERR " and MaxLineBytes - 5 of the filler.
    QFETCH(QString, text);
    QFETCH(QByteArray, sent);

    LoopbackServer server(LineDialogue::script(greeting, replies));
    auto pop3 = client(server.port());
    QSignalSpy success(pop3.get(), &Pop3Client::loginSuccessful);
    QSignalSpy refused(pop3.get(), &Pop3Client::serverError);
    pop3->connectToServer();

    QTRY_COMPARE(refused.count(), 1);
    // The last argument of the signal is 0 in all these rows.
    QCOMPARE(refused.first(), (QList<QVariant>{code, text, 0}));
    QCOMPARE(server.received(), sent);
    QCOMPARE(success.count(), 0);
}

void Test_pop3client::replyInPieces()
{
    // The greeting arrives in three parts; only the whole line counts.
    LoopbackServer server([](QTcpSocket* peer) {
        // "+O" taken as a full line would not match "+OK" and would be refused, so an error here
        // would show that the client did not wait for the line end.
        peer->write("+O");
        peer->flush();
        // The flush and the pause make the parts arrive separately. With the peer as context, the
        // timer does nothing once that socket is gone.
        QTimer::singleShot(20, peer, [peer] {
            peer->write("K rea");
            peer->flush();
            QTimer::singleShot(20, peer, [peer] { peer->write("dy\r\n"); });
        });
    });
    auto pop3 = client(server.port());
    QSignalSpy refused(pop3.get(), &Pop3Client::serverError);
    pop3->connectToServer();
    QTRY_COMPARE(server.received(), QByteArray("USER alice\r\n"));
    QCOMPARE(refused.count(), 0);
}

void Test_pop3client::overlongLineIsTakenAsItStands()
{
    // No line end ever comes, so the client must decide when the limit is reached instead of
    // collecting without end.
    const QByteArray flood(Pop3Client::MaxLineBytes + 100, 'x');
    LoopbackServer server(LoopbackServer::send(flood));
    auto pop3 = client(server.port());
    QSignalSpy refused(pop3.get(), &Pop3Client::serverError);
    pop3->connectToServer();
    QTRY_COMPARE(refused.count(), 1);
    // The line does not begin with "+OK", so it counts as a refused greeting with code 0 and not
    // as Unended.
    QCOMPARE(refused.first().at(0).toInt(), 0);
    QCOMPARE(refused.first().at(1).toString().size(), Pop3Client::MaxLineBytes);
}

void Test_pop3client::serverText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");

    // The literal is split before the "e" because a hexadecimal escape would otherwise take that
    // letter as a further digit.
    QTest::newRow("UTF-8") << QByteArray("-ERR Gr\xc3\xb6\xc3\x9f"
                                         "e\r\n")
                           << u"-ERR Größe\r\n"_s;
    // The same words in single bytes, F6 and DF. They are not valid UTF-8, so the client has to
    // read them as Latin-1.
    QTest::newRow("Latin-1") << QByteArray("-ERR Gr\xf6\xdf"
                                           "e\r\n")
                             << u"-ERR Größe\r\n"_s;
}

void Test_pop3client::serverText()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    LoopbackServer server(LoopbackServer::send(reply));
    auto pop3 = client(server.port());
    QSignalSpy refused(pop3.get(), &Pop3Client::serverError);
    pop3->connectToServer();
    QTRY_COMPARE(refused.count(), 1);
    QCOMPARE(refused.first().at(1).toString(), text);
}

void Test_pop3client::commandValuesCannotAddCommands()
{
    LoopbackServer server(LineDialogue::script("+OK\r\n", {"+OK\r\n", "+OK\r\n"}));
    auto pop3 = client(server.port());
    // Sent as it stands, this would end the USER line and add a DELE command. The carriage return
    // and the line feed each become a blank, hence the two blanks in the expected text.
    pop3->setUsername(u"alice\r\nDELE 1"_s);
    // An empty password still sends the PASS command, with nothing after the blank.
    pop3->setPassword(QString());
    QSignalSpy success(pop3.get(), &Pop3Client::loginSuccessful);
    pop3->connectToServer();
    QTRY_COMPARE(success.count(), 1);
    QCOMPARE(server.received(), QByteArray("USER alice  DELE 1\r\nPASS \r\n"));
}

void Test_pop3client::socketErrors()
{
    // Nothing listens on this port, so the connection fails before any dialogue.
    auto pop3 = client(LoopbackServer::closedPort());
    QSignalSpy refused(pop3.get(), &Pop3Client::serverError);
    QSignalSpy lost(pop3.get(), &Pop3Client::disconnected);
    pop3->connectToServer();
    QTRY_COMPARE(refused.count(), 1);
    QCOMPARE(refused.first(), (QList<QVariant>{103, QString(), 0}));
    QCOMPARE(pop3->lastErrorCode(), 103);
    // A connection that was never made cannot be lost, so this signal must stay away.
    QCOMPARE(lost.count(), 0);
}

void Test_pop3client::lostConnectionIsNoServerError()
{
    LoopbackServer server(LoopbackServer::sendAndClose("+OK ready\r\n"));
    auto pop3 = client(server.port());
    QSignalSpy refused(pop3.get(), &Pop3Client::serverError);
    QSignalSpy lost(pop3.get(), &Pop3Client::disconnected);
    pop3->connectToServer();
    QTRY_COMPARE(lost.count(), 1);
    // The loss is recorded as an error code even though serverError is not emitted for it.
    QCOMPARE(pop3->lastErrorCode(), 102);
    QCOMPARE(refused.count(), 0);
}

void Test_pop3client::noEventAfterClose()
{
    // The password's answer comes with a refusal behind it and a close.
    LoopbackServer server(LineDialogue::script("+OK\r\n", {"+OK\r\n", "+OK in\r\n-ERR late\r\n"}));
    auto pop3 = client(server.port());
    QSignalSpy refused(pop3.get(), &Pop3Client::serverError);
    QSignalSpy lost(pop3.get(), &Pop3Client::disconnected);
    bool closed = false;
    // The client is closed from inside its own signal, while the late refusal may already be
    // waiting in its buffer. Neither that line nor the server's disconnect may cause a signal
    // afterwards.
    connect(pop3.get(), &Pop3Client::loginSuccessful, pop3.get(), [&] {
        pop3->close();
        closed = true;
        server.client()->disconnectFromHost();
    });
    pop3->connectToServer();
    QTRY_VERIFY(closed);
    // Waits until the server's side is closed or its socket is gone. The event loop runs
    // meanwhile, so an unwanted signal gets its chance to appear before the counts are checked.
    QTRY_VERIFY(!server.client() || server.client()->state() == QAbstractSocket::UnconnectedState);
    QCOMPARE(refused.count(), 0);
    QCOMPARE(lost.count(), 0);
}

// Sockets and timers need an application object with an event loop, but no display.
QTEST_GUILESS_MAIN(Test_pop3client)
#include "tst_pop3client.moc"
