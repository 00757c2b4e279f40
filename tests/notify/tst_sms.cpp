/*
 * Checks the sending of SMS through a web gateway, from building the request URL to judging the
 * reply. The first tests call SmsGateway and SmsEncoding directly; the later ones store settings
 * in a NotifyFixture, start a local server that plays the gateway, send, and then compare the
 * result map, the activity line and the log. Sending is asynchronous, so a test has to let the
 * event loop run until the callback delivers the result. Tests of the time limit move the
 * process-wide Clock by hand instead of waiting for real seconds.
 */
#include "NotifyFixture.h"
#include "notify/NotifyClient.h"
#include "notify/Sms.h"
#include "notify/SmsEncoding.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "settings/ConfigKeys.h"
#include "support/HttpScriptServer.h"
#include "support/LoopbackServer.h"
#include "support/TestCertificates.h"
#include "support/TlsLoopbackServer.h"
#include "texts/Texts.h"

#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

class Test_sms : public QObject
{
    Q_OBJECT

private:
    // Turns the asynchronous call into a blocking one: it spins the event loop until the callback
    // has stored a result, or gives up after 10 seconds with nullopt. Callers check the optional
    // before they read it.
    std::optional<Notifications::SendSMSResult>
    send(NotifyFixture& fixture, const QString& recipients, const QString& message)
    {
        // The parameter reminds callers that the settings must come from a live fixture; the call
        // itself reads none of it.
        Q_UNUSED(fixture)
        auto result = std::make_shared<std::optional<Notifications::SendSMSResult>>();
        // The callback holds its own share of the result, so a reply that comes after the timeout
        // still writes to valid memory rather than to a stack frame that is gone.
        Notifications::sendSMSNow(recipients, message,
                                  [result](const Notifications::SendSMSResult& r) { *result = r; });
        if (!QTest::qWaitFor([&] { return result->has_value(); }, 10000))
            return std::nullopt;
        return **result;
    }

    // Sets the two settings that make the gateway usable, since an empty address or a disabled
    // status ends a send before a request goes out.
    void useGateway(NotifyFixture& fixture, const QString& urlTemplate)
    {
        fixture.set(ConfigKey::SMSGatewayAddress, urlTemplate);
        fixture.set(ConfigKey::SMSGatewayStatus, true);
    }

private slots:
    // Runs once before the other tests; if it fails, Qt Test skips them. The TLS test depends on
    // the certificate being trusted in this process.
    void initTestCase() { QVERIFY(TestCertificates::trustInProcess()); }

    void encodings_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTF-8") << u"UTF-8"_s << u"ä"_s << u"%C3%A4"_s;
        // The message is encoded first and then percent-escaped byte by byte: U+00E4 becomes the
        // bytes E4 00 in little-endian order, so the zero byte has to appear as %00 and must not
        // end the text.
        QTest::newRow("UTF-16LE") << u"UTF-16LE"_s << u"ä"_s << u"%E4%00"_s;
        QTest::newRow("UTF-16BE") << u"UTF-16BE"_s << u"ä"_s << u"%00%E4"_s;
        QTest::newRow("UTF-32LE") << u"UTF-32LE"_s << u"ä"_s << u"%E4%00%00%00"_s;
        QTest::newRow("UTF-32BE") << u"UTF-32BE"_s << u"ä"_s << u"%00%00%00%E4"_s;
        QTest::newRow("Latin-1") << u"Latin-1 (ISO 8859-1)"_s << u"ä"_s << u"%E4"_s;
        QTest::newRow("Latin-2") << u"Latin-2 (ISO 8859-2)"_s << u"ä"_s << u"%E4"_s;
        QTest::newRow("Latin-3") << u"Latin-3 (ISO 8859-3)"_s << u"ä"_s << u"%E4"_s;
        QTest::newRow("Latin-4") << u"Latin-4 (ISO 8859-4)"_s << u"ä"_s << u"%E4"_s;
        QTest::newRow("Latin-5") << u"Latin-5 (ISO 8859-9)"_s << u"ä"_s << u"%E4"_s;
        QTest::newRow("Latin-6") << u"Latin-6 (ISO 8859-10)"_s << u"ä"_s << u"%E4"_s;
        QTest::newRow("Latin-7") << u"Latin-7 (ISO 8859-13)"_s << u"ä"_s << u"%E4"_s;
        QTest::newRow("Latin-8") << u"Latin-8 (ISO 8859-14)"_s << u"ä"_s << u"%E4"_s;
        // ISO 8859-15 has the euro sign at A4, a character Latin-1 lacks, so this row tells the
        // two tables apart where "ä" could not.
        QTest::newRow("Latin-9 euro") << u"Latin-9 (ISO 8859-15)"_s << u"€"_s << u"%A4"_s;
        QTest::newRow("letter case of the name") << u"utf-16le"_s << u"a"_s << u"a%00"_s;
        // A character the target table lacks turns into a question mark, which is then escaped
        // like other reserved marks: "a€b" gives a, 3F, b.
        QTest::newRow("missing character") << u"Latin-1 (ISO 8859-1)"_s << u"a€b"_s << u"a%3Fb"_s;
        // The replacement counts characters, not their UTF-8 bytes: U+4E2D becomes a single %3F.
        // The "!" is escaped too, as %21.
        QTest::newRow("missing character, two bytes each")
            << u"Latin-2 (ISO 8859-2)"_s << u"\u00e9\u4e2d!"_s << u"%E9%3F%21"_s;
        // For a name outside the list the URL function puts nothing in place of the message,
        // leaving the URL to end in "m=".
        QTest::newRow("unknown name") << u"KOI8-R"_s << u"ä"_s << QString();
        // Unescaped, "&", "#" or "+" in a message would split the query, cut it off or be read as
        // a blank. The blank itself becomes %20, not "+".
        QTest::newRow("reserved marks")
            << u"UTF-8"_s << u"a&b=c?d/e#f+g%h i"_s << u"a%26b%3Dc%3Fd%2Fe%23f%2Bg%25h%20i"_s;
    }

    void encodings()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // The recipients are empty and the template has no place for them, so a difference can
        // come only from the message and its encoding.
        QCOMPARE(SmsGateway::requestUrl(u"http://g.test/?m=<.MessageContents>"_s, QString(),
                                        message, encoding),
                 u"http://g.test/?m="_s + expected);
    }

    void encodingNamesAreTheOfferedOnes()
    {
        // Five Unicode forms and nine Latin tables make 14. Adding or removing an encoding has to
        // be matched here, and the loop makes sure that an offered name can also be converted.
        QCOMPARE(SmsEncoding::names().size(), 14);
        for (const QString& name : SmsEncoding::names())
            QVERIFY2(SmsEncoding::convert(u"x"_s, name).has_value(), qPrintable(name));
    }

    void templates_data()
    {
        QTest::addColumn<QString>("urlTemplate");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << u"http://g.test/s?to=<.Recipients>&text=<.MessageContents>"_s
                              << u"+49 170, 0171"_s
                              << u"http://g.test/s?to=%2B49%20170%2C%200171&text=Hi"_s;
        // Placeholders are matched without regard to case, and a repeated one is replaced at each
        // place.
        QTest::newRow("small letters and twice")
            << u"http://g.test/<.recipients>/<.RECIPIENTS>?t=<.messagecontents>"_s << u"1"_s
            << u"http://g.test/1/1?t=Hi"_s;
        QTest::newRow("neither") << u"http://g.test/fixed"_s << u"1"_s << u"http://g.test/fixed"_s;
        // Text put in for one placeholder must not be taken for another. The recipient's angle
        // brackets end up as %3C and %3E, and the message "Hi" appears only where the template
        // asked for it.
        QTest::newRow("recipients that look like a placeholder")
            << u"http://g.test/?to=<.Recipients>&t=<.MessageContents>"_s << u"<.MessageContents>"_s
            << u"http://g.test/?to=%3C.MessageContents%3E&t=Hi"_s;
    }

    void templates()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(QString, recipients);
        QFETCH(QString, expected);
        QCOMPARE(SmsGateway::requestUrl(urlTemplate, recipients, u"Hi"_s, u"UTF-8"_s), expected);
    }

    void schemes_data()
    {
        QTest::addColumn<QString>("urlTemplate");
        QTest::addColumn<bool>("secure");
        QTest::newRow("https") << u"https://g.test/"_s << true;
        QTest::newRow("capitals") << u"HTTPS://g.test/"_s << true;
        QTest::newRow("http") << u"http://g.test/"_s << false;
        QTest::newRow("other") << u"ftp://g.test/"_s << false;
        // With one slash the prefix is incomplete, so the address does not count as secure.
        QTest::newRow("short") << u"https:/"_s << false;
    }

    void schemes()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(bool, secure);
        QCOMPARE(SmsGateway::isSecure(urlTemplate), secure);
    }

    void gatewayUnusable_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("line");
        // Both faults at once: the missing address is reported, not the disabled state.
        QTest::newRow("empty address, also disabled")
            << QString() << false << SayProject::NotificationSMSNotConfigured();
        QTest::newRow("empty address")
            << QString() << true << SayProject::NotificationSMSNotConfigured();
        QTest::newRow("disabled") << u"http://127.0.0.1:1/"_s << false
                                  << SayProject::NotificationSMSDisabled();
    }

    void gatewayUnusable()
    {
        QFETCH(QString, address);
        QFETCH(bool, enabled);
        QFETCH(QString, line);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.set(ConfigKey::SMSGatewayAddress, address);
        fixture.set(ConfigKey::SMSGatewayStatus, enabled);
        // Fallback is switched on to show that it plays no part here: the result must hold Status
        // alone, without MailFallbackFlag, because no send was attempted.
        fixture.set(ConfigKey::SMSMailFallback, true);
        const auto result = send(fixture, u"1"_s, u"m"_s);
        QVERIFY(result);
        QCOMPARE(*result, Notifications::SendSMSResult({{u"Status"_s, false}}));
        QCOMPARE(fixture.lines, QStringList{line});
    }

    void verdicts_data()
    {
        QTest::addColumn<QString>("successValue");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("mailFallback");
        QTest::addColumn<bool>("sent");
        // Pieces of the body: sent chunked, one chunk each; none: the body with its length.
        QTest::addColumn<QByteArrayList>("chunks");
        const QByteArrayList whole;
        // With an empty success value the status code decides. 200 and 302 count as sent, while
        // 201 does not although it is a 2xx code.
        QTest::newRow("200") << QString() << 200 << QByteArray("x") << true << true << whole;
        QTest::newRow("302") << QString() << 302 << QByteArray() << true << true << whole;
        QTest::newRow("404, fallback")
            << QString() << 404 << QByteArray() << true << false << whole;
        QTest::newRow("404, no fallback")
            << QString() << 404 << QByteArray() << false << false << whole;
        QTest::newRow("201") << QString() << 201 << QByteArray() << false << false << whole;
        // Once a success value is set, the body decides and the status does not: "OK" is found in
        // "status: ok." regardless of case, so even a 500 counts as sent.
        QTest::newRow("value in small letters, 500")
            << u"OK"_s << 500 << QByteArray("status: ok.") << true << true << whole;
        QTest::newRow("value missing, 200")
            << u"OK"_s << 200 << QByteArray("fine") << true << false << whole;
        // The value is compared as plain text. Read as a regular expression, "a.c" would match
        // "abc" and report a message as sent that was not.
        QTest::newRow("value is no pattern")
            << u"a.c"_s << 200 << QByteArray("abc") << true << false << whole;
        // The value is searched in the body the gateway sent, without its chunk framing.
        QTest::newRow("value split by a chunk boundary")
            << u"SENT"_s << 200 << QByteArray() << true << true << QByteArrayList{"OK: 1 se", "nt"};
        QTest::newRow("value missing, chunked") << u"SENT"_s << 200 << QByteArray() << true << false
                                                << QByteArrayList{"queue ", "full"};
    }

    void verdicts()
    {
        QFETCH(QString, successValue);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, mailFallback);
        QFETCH(bool, sent);
        QFETCH(QByteArrayList, chunks);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        HttpScriptServer server(HttpScriptServer::reply(
            chunks.isEmpty() ? NotifyFixture::httpResponse(status, body)
                             : HttpScriptServer::chunkedResponse(status, chunks)));
        // The server must be running before this line, as its port goes into the stored address.
        // The placeholders stay in the setting and are filled in at each send.
        useGateway(fixture, server.url(u"/send?to=<.Recipients>&m=<.MessageContents>"_s));
        fixture.set(ConfigKey::SMSSuccessReturnValue, successValue);
        fixture.set(ConfigKey::SMSMailFallback, mailFallback);
        fixture.set(ConfigKey::SMSDefaultRecipient, u"+1 555"_s);
        Clock::setFixedNow(QDateTime(QDate(2025, 3, 3), QTime(10, 0)));

        // The empty recipient makes the default "+1 555" step in, which the request target below
        // shows as %2B1%20555.
        const auto result = send(fixture, QString(), u"ä b"_s);
        QVERIFY(result);
        Notifications::SendSMSResult expected{{u"Status"_s, sent}};
        // The flag is added only to a failed send with fallback enabled. Otherwise the key is
        // absent rather than false, and the comparison of whole maps would notice the difference.
        if (!sent && mailFallback)
            expected.insert(u"MailFallbackFlag"_s, true);
        QCOMPARE(*result, expected);
        QCOMPARE(fixture.lines, QStringList{sent ? SayProject::NotificationSMSSuccess()
                                                 : SayProject::NotificationSMSError()});
        QCOMPARE(server.requests().size(), 1);
        // Looks at what went over the wire, so it covers stored settings, default recipient, UTF-8
        // and escaping together: "ä b" arrives as %C3%A4%20b.
        QCOMPARE(NotifyFixture::requestTarget(server.requests().first()),
                 QByteArray("/send?to=%2B1%20555&m=%C3%A4%20b"));
        // A refusal is named in the log too, once; a success leaves it alone.
        const QStringList causes = fixture.workspace().logMessages().filter(u"SendSMS"_s);
        QCOMPARE(causes.size(), sent ? 0 : 1);
        if (!sent)
            QVERIFY2(causes.first().contains(u"HTTP status %1"_s.arg(status)),
                     qPrintable(causes.first()));
    }

    // A stored encoding outside the list would send an empty message: the default goes out,
    // and the log names the setting once.
    void unknownStoredEncodingSendsUtf8()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        HttpScriptServer server(HttpScriptServer::reply(NotifyFixture::httpResponse(200, "ok")));
        useGateway(fixture, server.url(u"/send?m=<.MessageContents>"_s));
        fixture.set(ConfigKey::SMSGatewayEncoding, u"KOI8-R"_s);
        // Two sends are needed to see that the warning is not repeated: both requests go out, yet
        // one warning is expected at the end.
        for (int i = 0; i < 2; ++i)
            QVERIFY(send(fixture, u"1"_s, u"\u00e4"_s));
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(NotifyFixture::requestTarget(server.requests().last()),
                 QByteArray("/send?m=%C3%A4"));
        // Filters by level and by setting name, so unrelated warnings in the same log do not
        // change the count.
        const QStringList warnings = fixture.workspace()
                                         .logLines()
                                         .filter(u" | Warning | "_s)
                                         .filter(u"SMSGatewayEncoding"_s);
        QCOMPARE(warnings.size(), 1);
    }

    void secureGateway_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("small letters") << u"https"_s;
        // The capitals must not lead to a plain connection; the TLS server could not read such a
        // request.
        QTest::newRow("capitals") << u"HTTPS"_s;
    }

    void secureGateway()
    {
        QFETCH(QString, scheme);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        TlsLoopbackServer server(
            TestCertificates::instance().localhostFile(),
            TlsLoopbackServer::replyOnRequest(NotifyFixture::httpResponse(200, "ok")));
        QVERIFY(server.start());
        useGateway(fixture, scheme + u"://127.0.0.1:%1/s?to=<.Recipients>"_s.arg(server.port()));
        // The stored method governs the protocol of the handshake; with this value the server has
        // to see TLS 1.2, as checked at the end.
        fixture.set(ConfigKey::SMSGatewayConnectionMethod, 4);
        const auto result = send(fixture, u"42"_s, u"m"_s);
        QVERIFY(result);
        QCOMPARE(result->value(u"Status"_s).toBool(), true);
        QVERIFY(server.received().startsWith("GET /s?to=42 HTTP/1.0"));
        QCOMPARE(server.lastProtocol(), QSsl::TlsV1_2);
    }

    void refusedIsAFailure()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        // Nothing listens on this port, so the failure comes from the connection itself and there
        // is no HTTP status to judge.
        useGateway(fixture,
                   u"http://127.0.0.1:%1/?to=<.Recipients>"_s.arg(LoopbackServer::closedPort()));
        fixture.set(ConfigKey::SMSMailFallback, true);
        const auto result = send(fixture, u"1"_s, u"m"_s);
        QVERIFY(result);
        QCOMPARE(result->value(u"Status"_s).toBool(), false);
        // A failed connection offers the mail fallback just as a refusing reply does.
        QCOMPARE(result->value(u"MailFallbackFlag"_s).toBool(), true);
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationSMSError()});
    }

    // A gateway that takes the request and ends the connection without a byte of answer:
    // not sent, and the log says so once.
    void unansweredIsAFailure_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("closed") << false;
        QTest::newRow("reset") << true;
    }

    void unansweredIsAFailure()
    {
        QFETCH(bool, reset);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        // Both variants wait for the request before they drop the connection, one by an orderly
        // close and the other by a reset, and both must lead to the same outcome.
        HttpScriptServer server(
            reset ? HttpScriptServer::reset()
                  : [](const QByteArray&, QTcpSocket* client) { client->close(); });
        useGateway(fixture, server.url(u"/?to=<.Recipients>"_s));
        const auto result = send(fixture, u"1"_s, u"m"_s);
        QVERIFY(result);
        QCOMPARE(result->value(u"Status"_s).toBool(), false);
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationSMSError()});
        // The request must not be repeated after the lost connection: the gateway may have
        // accepted the message already, and a second request could deliver it twice.
        QCOMPARE(server.requests().size(), 1);
        const QStringList causes = fixture.workspace().logMessages().filter(u"SendSMS"_s);
        QCOMPARE(causes.size(), 1);
        QVERIFY2(causes.first().contains(u"without an answer (error code 102)"_s),
                 qPrintable(causes.first()));
    }

    // Gateways that flood, stay silent, send garbage or one endless head line: one result and
    // one activity line each, the real cause in the log where the line cannot tell it, and
    // no more of the reply kept than the verdict needs.
    void hostileGateways_data()
    {
        QTest::addColumn<QByteArray>("head");
        // Number of bytes the server streams after the head: 0 for none, -1 for a stream without
        // end.
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("cause");
        // Body bytes the client should have counted, or -1 where the amount depends on timing and
        // only a lower bound can be checked.
        QTest::addColumn<qint64>("received");
        const QByteArray ok = "HTTP/1.0 200 OK\r\n";
        // Filler and Content-Length are both 8388608 bytes (8 MiB), so the reply is complete and
        // the send succeeds although the client keeps just a part of it.
        QTest::newRow("large body") << ok + "Content-Length: 8388608\r\n\r\n"
                                    << qint64(8388608) << true << QString() << qint64(8388608);
        // Without a Content-Length the body lasts until the connection closes, which never happens
        // here; even a 200 status must then end as a timeout.
        QTest::newRow("endless body")
            << ok + "\r\n"
            << qint64(-1) << false << u"Timeout (no complete answer"_s << qint64(-1);
        QTest::newRow("silence") << QByteArray() << qint64(0) << false
                                 << u"Timeout (no complete answer"_s << qint64(0);
        QTest::newRow("garbage") << QByteArray("\x01\x02 not http\r\n\r\n") << qint64(0) << false
                                 << u"answer could not be read"_s << qint64(0);
        // The header line has no end, so the reader has to give up on it by itself. No body ever
        // begins, hence 0 received bytes.
        QTest::newRow("endless head line")
            << ok + "X-Long: " << qint64(-1) << false << u"answer could not be read"_s << qint64(0);
        // The server answered, but with a status that tells nothing.
        QTest::newRow("status code no number")
            << QByteArray("HTTP/1.1 2x0 OK\r\n\r\nok") << qint64(0) << false
            << u"answer could not be read (Status code is not a number)"_s << qint64(0);
    }

    void hostileGateways()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, filler);
        QFETCH(bool, sent);
        QFETCH(QString, cause);
        QFETCH(qint64, received);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        // Starts at a value that cannot pass for the real limit, so the comparison below fails if
        // no client was created.
        qint64 keptLimit = -2;
        qint64 kept = 0;
        qint64 bodyBytes = 0;
        // The client is created inside the send, out of the test's reach, so this hook picks it
        // up. The numbers are copied at each progress signal because the client may be gone when
        // the test compares them.
        NotifyClient::setCreationObserver([&](HttpClient* made) {
            keptLimit = made->keptContentLimit();
            QObject::connect(made, &HttpClient::receiveProgress, made, [&, made] {
                kept = made->bodyBytesKept();
                bodyBytes = made->bodyBytesReceived();
            });
        });
        // The observer is shared by the whole process and refers to local variables here. The
        // guard removes it even when a failed check returns early, so later tests do not call into
        // a dead frame.
        const auto unobserve = qScopeGuard([] { NotifyClient::setCreationObserver({}); });
        LoopbackServer gateway(LoopbackServer::streamOnRequest(head, filler));
        useGateway(fixture, u"http://127.0.0.1:%1/?to=<.Recipients>"_s.arg(gateway.port()));
        // With the clock standing still, slow streaming on a busy machine cannot reach the time
        // limit by accident; only the advance below does.
        Clock::freezeMicroseconds();
        const auto unfreeze = qScopeGuard([] { Clock::useSystemClock(); });

        std::optional<Notifications::SendSMSResult> result;
        Notifications::sendSMSNow(u"1"_s, u"m"_s,
                                  [&](const Notifications::SendSMSResult& r) { result = r; });
        // Checked right after the call, before events are processed: the limit has to be in place
        // before the first byte can arrive.
        QCOMPARE(keptLimit, SmsGateway::KeptReplyBytes);
        QVERIFY(gateway.waitForClient());
        // For 300 ms of real time the gateway streams or stays silent, and no result may appear.
        // Then the clock jumps by 20.001 seconds, just past the limit. The other rows get no jump,
        // so their verdict has to come from the reply itself.
        if (cause.startsWith(u"Timeout"_s)) {
            QTest::qWait(300);
            QVERIFY(!result);
            Clock::advanceMicroseconds(20'001'000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QCOMPARE(result->value(u"Status"_s).toBool(), sent);
        QCOMPARE(fixture.lines, QStringList{sent ? SayProject::NotificationSMSSuccess()
                                                 : SayProject::NotificationSMSError()});
        // Keeping and counting are separate: of the 8 MiB reply all bytes are counted, but no more
        // than KeptReplyBytes stay in memory.
        QVERIFY(kept <= SmsGateway::KeptReplyBytes);
        if (received >= 0)
            QCOMPARE(bodyBytes, received);
        else
            QVERIFY(bodyBytes > SmsGateway::KeptReplyBytes);
        const QStringList causes = fixture.workspace().logMessages().filter(u"SendSMS"_s);
        if (cause.isEmpty()) {
            QVERIFY(causes.isEmpty());
        } else {
            QCOMPARE(causes.size(), 1);
            QVERIFY2(causes.first().contains(cause), qPrintable(causes.first()));
        }
    }

    // A silent gateway holds nothing up: other work runs while the request waits, and the
    // line comes at the limit, stamped with the request's start.
    void silentGatewayEndsAtItsLimit()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        LoopbackServer silent;
        useGateway(fixture, u"http://127.0.0.1:%1/?to=<.Recipients>"_s.arg(silent.port()));
        const QDateTime start(QDate(2025, 3, 3), QTime(10, 0));
        Clock::setFixedNow(start);

        std::optional<Notifications::SendSMSResult> result;
        Notifications::sendSMSNow(u"1"_s, u"m"_s,
                                  [&](const Notifications::SendSMSResult& r) { result = r; });
        // The call must return before the outcome is known, even though the result is delivered to
        // a local variable through the callback.
        QVERIFY(!result);
        bool otherWorkRan = false;
        // A zero timer fires only when the event loop turns, so it would stay pending if the send
        // blocked the thread.
        QTimer::singleShot(0, [&] { otherWorkRan = true; });
        QVERIFY(silent.waitForClient());
        QTRY_VERIFY(otherWorkRan);
        QVERIFY(!result);
        QVERIFY(fixture.lines.isEmpty());

        // Two clocks move separately: the date is set 30 seconds ahead, the microsecond clock
        // passes the limit. With the dates apart, a line stamped at its end would carry 10:00:30
        // and fail the last check, which expects 10:00:00.
        Clock::setFixedNow(start.addSecs(30));
        Clock::advanceMicroseconds(20'001'000);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->value(u"Status"_s).toBool(), false);
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationSMSError()});
        QCOMPARE(fixture.stamps, QList<QDateTime>{start});
    }
};

QTEST_GUILESS_MAIN(Test_sms)
#include "tst_sms.moc"
