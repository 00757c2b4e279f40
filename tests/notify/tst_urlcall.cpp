/*
 * Sends notification URL calls to servers on the loopback address and checks what is left of each:
 * one activity line, a fallback mail where one is due, and the cause in the log. A started call
 * goes away by itself when it is finished, so the tests hold it in a QPointer and read the fixture
 * only after that has become null. Plain calls are mostly constructed directly, secure ones go
 * through Notifications::startURLCall(), which picks the class by the scheme. The fixture has to
 * be ready before a call starts, and time limits are reached by moving the clock instead of
 * waiting.
 */
#include "NotifyFixture.h"
#include "notify/NotifyClient.h"
#include "notify/Templates.h"
#include "notify/UrlCall.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "settings/ConfigKeys.h"
#include "support/HttpScriptServer.h"
#include "support/LoopbackServer.h"
#include "support/TestCertificates.h"
#include "support/TlsLoopbackServer.h"
#include "texts/Texts.h"

#include <QPointer>
#include <QScopeGuard>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A recorded mail as one text: recipient, subject and message joined by bars. The parts must equal
// the arguments that the tests hand to the call.
const QString kMail = u"a@x.test|Subject|Message"_s;

} // namespace

class Test_urlcall : public QObject
{
    Q_OBJECT

private:
    // Starts a plain call and waits for the object to be gone.
    static bool callAndWait(const QString& url, int port, bool fallback)
    {
        // Nothing here owns or deletes the object. The QPointer turns null when it is destroyed,
        // which is the sign that the call is over.
        QPointer<CNotificationHTTPSocket> call = new CNotificationHTTPSocket(
            url, port, fallback, u"a@x.test"_s, u"Subject"_s, u"Message"_s);
        // Events are processed during the wait, so that the sockets can work. A call that hangs
        // gives false after ten seconds, and the caller's QVERIFY reports it.
        return QTest::qWaitFor([&] { return call.isNull(); }, 10000);
    }

private slots:
    // Has to come before the secure tests, which expect the localhost certificate to be accepted.
    // If it fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(TestCertificates::trustInProcess()); }

    // Success means status 200 here: 204 counts as an error although it is a 2xx code, and so does
    // a redirect.
    void statuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("success");
        QTest::newRow("200") << 200 << true << true;
        QTest::newRow("404") << 404 << true << false;
        QTest::newRow("500") << 500 << true << false;
        QTest::newRow("204") << 204 << true << false;
        QTest::newRow("302 is not followed") << 302 << true << false;
        QTest::newRow("500 without fallback") << 500 << false << false;
    }

    void statuses()
    {
        QFETCH(int, status);
        QFETCH(bool, fallback);
        QFETCH(bool, success);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.recordMails();
        // The redirect is written by hand because it needs a Location header. If the call followed
        // it, a second request would reach the server and the count of one below would fail.
        HttpScriptServer server(HttpScriptServer::reply(
            status == 302 ? "HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\n"
                          : NotifyFixture::httpResponse(status)));
        QVERIFY(callAndWait(u"http://127.0.0.1/hook?x=1"_s, server.port(), fallback));
        QCOMPARE(fixture.lines, QStringList{success ? SayProject::NotificationURLSuccess()
                                                    : SayProject::NotificationURLError()});
        // A mail needs both a failed call and the fallback switched on, so "500 without fallback"
        // expects the error line but no mail.
        QCOMPARE(fixture.mails, !success && fallback ? QStringList{kMail} : QStringList());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(NotifyFixture::requestTarget(server.requests().first()), QByteArray("/hook?x=1"));
        // Log lines of a call carry its class name, which separates them from other messages. A
        // failure leaves exactly one, a success none.
        const QStringList causes =
            fixture.workspace().logMessages().filter(u"CNotificationHTTPSocket"_s);
        QCOMPARE(causes.size(), success ? 0 : 1);
        if (!success)
            QVERIFY2(causes.first().contains(u"HTTP status %1"_s.arg(status)),
                     qPrintable(causes.first()));
    }

    void refusedSendsTheFallback()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.recordMails();
        // No server listens on this port, so the connection is refused before a request can be
        // sent. The outcome must be the same as for a bad status.
        QVERIFY(callAndWait(u"http://127.0.0.1/"_s, LoopbackServer::closedPort(), true));
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationURLError()});
        QCOMPARE(fixture.mails, QStringList{kMail});
    }

    // The cause of a failed call names the link with its secrets masked, also when the link
    // is so long that the line shows only its start.
    void causeNamesTheLinkMasked_data()
    {
        QTest::addColumn<QString>("userInformation");
        QTest::newRow("user and password") << u"alice:Geheim1"_s;
        // With 300 characters the password runs past the part of the link that the log line shows.
        // Were the link cut before masking, the @ that ends the user information would be gone and
        // the rest could not be recognised as a password.
        QTest::newRow("password longer than the line") << u"alice:"_s + QString(300, u'G');
    }

    void causeNamesTheLinkMasked()
    {
        QFETCH(QString, userInformation);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        // Holds secrets in two places, before the @ and in the query. The values of pwd and pin
        // must be masked, while user and keyword have to stay readable.
        const QString url = u"http://"_s + userInformation +
                            u"@127.0.0.1/hook?user=me&pwd=Geheim2&pin=4711&keyword=alert"_s;
        QVERIFY(callAndWait(url, LoopbackServer::closedPort(), false));
        const QStringList causes =
            fixture.workspace().logMessages().filter(u"CNotificationHTTPSocket"_s);
        QCOMPARE(causes.size(), 1);
        const QString& line = causes.first();
        QVERIFY2(line.startsWith(u"CNotificationHTTPSocket http://***@127.0.0.1:"_s),
                 qPrintable(line));
        QVERIFY2(line.contains(u"/hook?user=me&pwd=***&pin=***&keyword=alert"_s), qPrintable(line));
        // "Geheim" covers the passwords in both places, and "GGG" finds even a short remainder of
        // the long one.
        for (const QString& secret : {u"Geheim"_s, u"GGG"_s, u"4711"_s})
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    // The request taken and the connection ended without a byte of answer: the fallback, and
    // the cause in the log once.
    void unansweredSendsTheFallback_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("closed") << false;
        QTest::newRow("reset") << true;
    }

    void unansweredSendsTheFallback()
    {
        QFETCH(bool, reset);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.recordMails();
        // Both variants act only once the request has arrived. That keeps them apart from a
        // refused connection, where no request is ever recorded.
        HttpScriptServer server(
            reset ? HttpScriptServer::reset()
                  : [](const QByteArray&, QTcpSocket* client) { client->close(); });
        QVERIFY(callAndWait(u"http://127.0.0.1/"_s, server.port(), true));
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationURLError()});
        QCOMPARE(fixture.mails, QStringList{kMail});
        // One request also means that the call is not repeated after the connection was lost.
        QCOMPARE(server.requests().size(), 1);
        const QStringList causes =
            fixture.workspace().logMessages().filter(u"CNotificationHTTPSocket"_s);
        QCOMPARE(causes.size(), 1);
        // An orderly close and a reset look different to a socket but must lead to the same
        // wording and code in the log.
        QVERIFY2(causes.first().contains(u"without an answer (error code 102)"_s),
                 qPrintable(causes.first()));
    }

    // A hung endpoint must not lose the alert: the time-out also falls back to mail.
    void silenceEndsAtTheLimitWithTheFallback()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.recordMails();
        LoopbackServer silent;
        // Built here and not with callAndWait(), because the test has to act while the call is
        // still open.
        QPointer<CNotificationHTTPSocket> call = new CNotificationHTTPSocket(
            u"http://127.0.0.1/"_s, silent.port(), true, u"a@x.test"_s, u"Subject"_s, u"Message"_s);
        // The clock may move only after the connection stands; otherwise the test would not show
        // the wait for an answer running out.
        QVERIFY(silent.waitForClient());
        QVERIFY(fixture.lines.isEmpty());
        // The limit is 45000 ms, the value that ports() reads from Timeout. 45,001,000
        // microseconds are 45.001 seconds, one millisecond more.
        Clock::advanceMicroseconds(45'001'000);
        QTRY_VERIFY(call.isNull());
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationURLError()});
        QCOMPARE(fixture.mails, QStringList{kMail});
    }

    // Hooks that flood (with the size limit off), stay silent, send garbage or one endless
    // head line: one activity line each, the real cause in the log, and not a byte of the
    // body kept, since the status alone decides.
    void hostileHooks_data()
    {
        // The server sends head and then as many filler bytes as stated: 0 for none, -1 for a
        // stream without end. An empty cause stands for a call that logs nothing.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("cause");
        const QByteArray ok = "HTTP/1.0 200 OK\r\n";
        // 8388608 bytes are 8 MiB, and the announced length matches them, so this answer does come
        // to its end and succeeds.
        QTest::newRow("large body") << ok + "Content-Length: 8388608\r\n\r\n"
                                    << qint64(8388608) << true << QString();
        // The status 200 is long known here, yet without the size limit the call waits for the end
        // of the body, and the time limit turns it into an error.
        QTest::newRow("endless body") << ok + "\r\n"
                                      << qint64(-1) << false << u"Timeout (no complete answer"_s;
        QTest::newRow("silence") << QByteArray() << qint64(0) << false
                                 << u"Timeout (no complete answer"_s;
        QTest::newRow("garbage") << QByteArray("\x01\x02 not http\r\n\r\n") << qint64(0) << false
                                 << u"answer could not be read"_s;
        // Ends without any move of the frozen clock, since its cause is not a time-out: the reader
        // has to give up on the line itself.
        QTest::newRow("endless head line")
            << ok + "X-Long: " << qint64(-1) << false << u"answer could not be read"_s;
        // The server answered, but with a status that tells nothing.
        QTest::newRow("status code no number")
            << QByteArray("HTTP/1.1 2x0 OK\r\n\r\nok") << qint64(0) << false
            << u"answer could not be read (Status code is not a number)"_s;
    }

    void hostileHooks()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, filler);
        QFETCH(bool, success);
        QFETCH(QString, cause);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        // With the limit on, a large body would be cut off early and the rows with filler would
        // test something else.
        fixture.set(ConfigKey::URLDownloadLimit, false);
        // Starts at a value that the check below does not accept, so the test also fails if the
        // observer is never called.
        qint64 keptLimit = -2;
        qint64 kept = 0;
        // Must be set before the call is constructed, because the client is made inside the
        // constructor: keptLimit is compared right after it, before any event is processed.
        NotifyClient::setCreationObserver([&](HttpClient* made) {
            keptLimit = made->keptContentLimit();
            // The client is both sender and context, so the connection ends with it. The highest
            // value is remembered, as bytes kept for a moment and then dropped count too.
            QObject::connect(made, &HttpClient::receiveProgress, made,
                             [&, made] { kept = qMax(kept, made->bodyBytesKept()); });
        });
        // The observer refers to local variables of this function. A failed check returns early,
        // and the guard makes sure that no later client calls into them.
        const auto unobserve = qScopeGuard([] { NotifyClient::setCreationObserver({}); });
        // With time standing still, a slow machine cannot run into the limit during the 8 MiB;
        // only the explicit step below can trigger it.
        Clock::freezeMicroseconds();
        const auto unfreeze = qScopeGuard([] { Clock::useSystemClock(); });
        LoopbackServer hook(LoopbackServer::streamOnRequest(head, filler));
        QPointer<CNotificationHTTPSocket> call = new CNotificationHTTPSocket(
            u"http://127.0.0.1/"_s, hook.port(), false, u"a@x.test"_s, u"Subject"_s, u"Message"_s);
        QCOMPARE(keptLimit, 0);
        QVERIFY(hook.waitForClient());
        // The pause in real time gives the server the chance to send and shows that the call is
        // still open before the limit. Only then does the clock jump past it.
        if (cause.startsWith(u"Timeout"_s)) {
            QTest::qWait(300);
            QVERIFY(call);
            Clock::advanceMicroseconds(45'001'000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(call.isNull(), 20000);
        QCOMPARE(fixture.lines, QStringList{success ? SayProject::NotificationURLSuccess()
                                                    : SayProject::NotificationURLError()});
        QCOMPARE(kept, 0);
        const QStringList causes =
            fixture.workspace().logMessages().filter(u"CNotificationHTTPSocket"_s);
        if (cause.isEmpty()) {
            QVERIFY(causes.isEmpty());
        } else {
            QCOMPARE(causes.size(), 1);
            QVERIFY2(causes.first().contains(cause), qPrintable(causes.first()));
        }
    }

    void downloadLimit_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("success");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("500") << 500 << false;
    }

    // With the limit on, a large answer is judged once 102400 body bytes are passed, on its
    // status alone: the server here never ends its answer.
    void downloadLimit()
    {
        QFETCH(int, status);
        QFETCH(bool, success);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.recordMails();
        fixture.set(ConfigKey::URLDownloadLimit, true);
        // Sends 1 MiB, about ten times the limit, without a Content-Length and without closing.
        // The call can therefore not learn the end of the body and has to stop by itself.
        HttpScriptServer server([status](const QByteArray&, QTcpSocket* client) {
            client->write("HTTP/1.0 " + QByteArray::number(status) + " X\r\n\r\n");
            client->write(QByteArray(1024 * 1024, 'x'));
        });
        QVERIFY(callAndWait(u"http://127.0.0.1/big"_s, server.port(), true));
        QCOMPARE(fixture.lines, QStringList{success ? SayProject::NotificationURLSuccess()
                                                    : SayProject::NotificationURLError()});
        // The cut-off is not a failure in itself: status 200 stays a success without a mail, and
        // 500 sends the fallback.
        QCOMPARE(fixture.mails.size(), success ? 0 : 1);
    }

    // The border case: 102400 bytes reach the limit but do not pass it. The call must still finish
    // and report success.
    void exactlyTheLimitWaitsForThePage()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.set(ConfigKey::URLDownloadLimit, true);
        HttpScriptServer server(
            HttpScriptServer::reply(NotifyFixture::httpResponse(200, QByteArray(102400, 'x'))));
        QVERIFY(callAndWait(u"http://127.0.0.1/"_s, server.port(), false));
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationURLSuccess()});
    }

    void ports_data()
    {
        // The stored URL gets the port behind the host, except when it is 80 or when the URL
        // already names one.
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("stored");
        QTest::newRow("port 80 leaves the URL")
            << u"http://10.1.2.3/status"_s << 80 << u"http://10.1.2.3/status"_s;
        QTest::newRow("other port goes behind the host")
            << u"http://10.1.2.3/status"_s << 8080 << u"http://10.1.2.3:8080/status"_s;
        // The end of the host is the slash, not something found by a dot. A search for dots would
        // hit the one in the path "/a.b/c" and put the port there.
        QTest::newRow("host without a dot")
            << u"http://localhost/a.b/c"_s << 8080 << u"http://localhost:8080/a.b/c"_s;
        // The port in the URL wins, but the Port entry checked below still holds the 8080 that was
        // passed in.
        QTest::newRow("URL that names its port")
            << u"http://h.test:81/x"_s << 8080 << u"http://h.test:81/x"_s;
    }

    void ports()
    {
        QFETCH(QString, url);
        QFETCH(int, port);
        QFETCH(QString, stored);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        auto* call = new CNotificationHTTPSocket(url, port, false, {}, {}, {});
        QCOMPARE(call->ObjectCommunication.value(u"URL"_s).toString(), stored);
        QCOMPARE(call->ObjectCommunication.value(u"Timeout"_s).toString(), u"45000"_s);
        QCOMPARE(call->ObjectCommunication.value(u"Port"_s).toInt(), port);
        // The test deletes this call itself, before the event loop runs again, since only the
        // stored values matter and the hosts in the table are not servers of this test.
        delete call;
    }

    // Follows a label from the store through the expansion to the request line. %26 must arrive as
    // it is: decoded, it would start a new parameter, and encoded twice it would read %2526.
    void placeholderValuesArriveEncoded()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        HttpScriptServer server(HttpScriptServer::reply(NotifyFixture::httpResponse(200)));
        const QString tag = u"2025-03-03 10:00:00...000001"_s;
        QVERIFY(fixture.addResource(tag, {{u"Label"_s, u"A&B"_s}}));
        const auto row =
            fixture.app().DBResources.select(u"SELECT * FROM Resources WHERE IDTag = ?"_s, {tag});
        QVERIFY(row && !row->isEmpty());
        const QString url = GlobalFunctions::ExpandTemplate(
            u"http://127.0.0.1/a?l=<.ResourceLabel>"_s, *row, 0, true);
        QVERIFY(callAndWait(url, server.port(), false));
        // value(0) gives an empty request if none came in, so the comparison fails instead of
        // reading past the end of the list.
        QCOMPARE(NotifyFixture::requestTarget(server.requests().value(0)),
                 QByteArray("/a?l=A%26B"));
    }

    void secureStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("success");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("404") << 404 << false;
    }

    // One line and at most one mail: nothing more when the call is released.
    void secureStatuses()
    {
        QFETCH(int, status);
        QFETCH(bool, success);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.recordMails();
        TlsLoopbackServer server(
            TestCertificates::instance().localhostFile(),
            TlsLoopbackServer::replyOnRequest(NotifyFixture::httpResponse(status)));
        QVERIFY(server.start());
        // The scheme selects the secure class here, and the port travels separately, as for plain
        // calls.
        QPointer<CNotificationHTTPSocket> call =
            Notifications::startURLCall(u"https://127.0.0.1/hook"_s, server.port(), true,
                                        u"a@x.test"_s, u"Subject"_s, u"Message"_s);
        QTRY_VERIFY(call.isNull());
        QCOMPARE(fixture.lines, QStringList{success ? SayProject::NotificationURLSuccess()
                                                    : SayProject::NotificationURLError()});
        // Checked once the object is gone, so a mail sent during its release would be counted as
        // well.
        QCOMPARE(fixture.mails, success ? QStringList() : QStringList{kMail});
        QVERIFY(server.received().startsWith("GET /hook HTTP/1.0"));
    }

    // The server would answer with 200 in both rows, so the error line can only come from the
    // refused certificate: one has an issuer that is not known, the other is made out to another
    // name.
    void secureFailures_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::newRow("unknown issuer") << TestCertificates::instance().selfSignedFile();
        QTest::newRow("other name") << TestCertificates::instance().otherNameFile();
    }

    void secureFailures()
    {
        QFETCH(QString, certificate);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.recordMails();
        TlsLoopbackServer server(
            certificate, TlsLoopbackServer::replyOnRequest(NotifyFixture::httpResponse(200)));
        QVERIFY(server.start());
        QPointer<CNotificationHTTPSocket> call =
            Notifications::startURLCall(u"https://127.0.0.1/"_s, server.port(), true, u"a@x.test"_s,
                                        u"Subject"_s, u"Message"_s);
        QTRY_VERIFY(call.isNull());
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationURLError()});
        QCOMPARE(fixture.mails, QStringList{kMail});
    }

    // Pairs the stored setting with the protocol version that both sides must end up with. Setting
    // 0 takes the highest one, the others exactly the version named.
    void secureProtocols_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("agreed");
        QTest::newRow("0: best") << 0 << int(QSsl::TlsV1_3);
        // Qt marks the old TLS versions as deprecated; the warning is switched off just around the
        // lines that name them.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QTest::newRow("1: TLS 1") << 1 << int(QSsl::TlsV1_0);
        QTest::newRow("2: TLS 1.1") << 2 << int(QSsl::TlsV1_1);
        QT_WARNING_POP
        QTest::newRow("3: TLS 1.2") << 3 << int(QSsl::TlsV1_2);
    }

    void secureProtocols()
    {
        QFETCH(int, method);
        QFETCH(int, agreed);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.set(ConfigKey::NotificationURLCallHTTPSMethod, method);
        TlsLoopbackServer server(
            TestCertificates::instance().localhostFile(),
            TlsLoopbackServer::replyOnRequest(NotifyFixture::httpResponse(200)));
        // The server has to accept everything from TLS 1.0 up. Otherwise the rows for old versions
        // would fail on its side, and the agreed version would not show the choice of the client.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        server.setProtocol(QSsl::TlsV1_0OrLater, true);
        QT_WARNING_POP
        QVERIFY(server.start());
        QPointer<CNotificationHTTPSocket> call =
            Notifications::startURLCall(u"https://127.0.0.1/"_s, server.port(), false, {}, {}, {});
        QTRY_VERIFY(call.isNull());
        // Success comes first, because the version read from the server afterwards means something
        // only if the handshake was completed.
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationURLSuccess()});
        QCOMPARE(int(server.lastProtocol()), agreed);
    }

    // The codes are not simply the choice plus one: 0 gives 1, but 1 to 3 give 3 to 5. Values
    // outside 0 to 3, such as 4 and -1, give 0.
    void secureChoices_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("code");
        QTest::newRow("SSL 2/3") << 0 << 1;
        QTest::newRow("TLS 1") << 1 << 3;
        QTest::newRow("TLS 1.1") << 2 << 4;
        QTest::newRow("TLS 1.2") << 3 << 5;
        QTest::newRow("4") << 4 << 0;
        QTest::newRow("-1") << -1 << 0;
    }

    void secureChoices()
    {
        QFETCH(int, choice);
        QFETCH(int, code);
        QCOMPARE(NotifyClient::secureConnectionType(choice), code);
    }

    // The scheme is compared without regard to letter case. An empty URL and a foreign scheme do
    // not count as secure and get the plain class.
    void schemeChoosesTheClass_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("secure");
        QTest::newRow("capitals") << u"HTTPS://127.0.0.1/"_s << true;
        QTest::newRow("http") << u"http://127.0.0.1/"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("other") << u"ftp://127.0.0.1/"_s << false;
    }

    void schemeChoosesTheClass()
    {
        QFETCH(QString, url);
        QFETCH(bool, secure);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        // The closed port keeps the rows from succeeding by chance. Even a URL that cannot be
        // called yields an object here, and its failure is reported later.
        QPointer<CNotificationHTTPSocket> call =
            Notifications::startURLCall(url, LoopbackServer::closedPort(), false, {}, {}, {});
        QVERIFY(call);
        // The secure class derives from the plain one, so the same pointer type holds both and the
        // cast tells which was made.
        QCOMPARE(qobject_cast<CNotificationHTTPSSocket*>(call.data()) != nullptr, secure);
        QTRY_VERIFY(call.isNull());
        // A URL that cannot be used must not vanish without a trace: it ends in exactly one
        // activity line too.
        QTRY_COMPARE(fixture.lines.size(), 1);
    }
};

QTEST_GUILESS_MAIN(Test_urlcall)
#include "tst_urlcall.moc"
