#include "NotifyFixture.h"
#include "notify/Mail.h"
#include "notify/Notifications.h"
#include "platform/Clock.h"
#include "settings/ConfigKeys.h"
#include "support/LineDialogue.h"
#include "support/LoopbackServer.h"
#include "support/SmtpTestServer.h"
#include "support/StandardMailReader.h"
#include "support/TestCertificates.h"
#include "texts/Texts.h"

#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

using namespace Qt::StringLiterals;

class Test_mail : public QObject
{
    Q_OBJECT

private:
    SmtpTestServer m_plain;
    SmtpTestServer m_startTls;
    SmtpTestServer m_implicit;
    // Refuses what the mail standards do not allow, as strict gateways do.
    SmtpTestServer m_strict;

    // Sends through the mail channel and waits for its one line.
    static bool sendAndWait(NotifyFixture& fixture, const QString& recipients,
                            const QString& subject, const QString& body)
    {
        Notifications::SendMail(recipients, subject, body);
        return QTest::qWaitFor([&] { return !fixture.lines.isEmpty(); }, 20000);
    }

    // Sends through the mail channel to `server` and waits until it has taken the mail, with
    // the one line that says so; false when either does not come.
    static bool sendTaken(SmtpTestServer& server, NotifyFixture& fixture, const QString& recipients,
                          const QString& subject, const QString& body, QJsonObject& taken)
    {
        const qsizetype before = server.events(u"mail"_s).size();
        if (!sendAndWait(fixture, recipients, subject, body) ||
            fixture.lines != QStringList{SayProject::NotificationMailSuccess()} ||
            !QTest::qWaitFor([&] { return server.events(u"mail"_s).size() == before + 1; }))
            return false;
        taken = server.events(u"mail"_s).last();
        return true;
    }

private slots:
    void initTestCase()
    {
        const TestCertificates& certificates = TestCertificates::instance();
        QVERIFY2(certificates.isValid(), qPrintable(certificates.errorString()));
        QVERIFY(TestCertificates::trustInProcess());
        SmtpTestServer::Options options;
        options.users = {u"alerts:secret"_s};
        QVERIFY2(m_plain.start(options), qPrintable(m_plain.errorString()));
        options.strict = true;
        QVERIFY2(m_strict.start(options), qPrintable(m_strict.errorString()));
        options.strict = false;
        options.certificateFile = certificates.localhostFile();
        options.keyFile = certificates.keyFile();
        options.minimumTls = u"1.0"_s;
        options.mode = SmtpTestServer::Mode::StartTls;
        QVERIFY2(m_startTls.start(options), qPrintable(m_startTls.errorString()));
        options.mode = SmtpTestServer::Mode::Implicit;
        QVERIFY2(m_implicit.start(options), qPrintable(m_implicit.errorString()));
    }

    void theMailAsItArrives_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QString>("sentSubject");
        QTest::addColumn<QString>("sentBody");
        QTest::newRow("expanded texts, display name")
            << u"Velmoran <alerts@d.test>"_s << u"a@x.test"_s << u"Status Caf\u00e9: ERROR"_s
            << u"Line one\nLine two"_s << QStringList{u"a@x.test"_s}
            << u"Status =?UTF-8?B?Q2Fmw6k6?= ERROR"_s << u"Line one\r\nLine two"_s;
        QTest::newRow("two recipients, bare sender")
            << u"alerts@d.test"_s << u"a@x.test, b@x.test"_s << u"s"_s << u"b"_s
            << QStringList{u"a@x.test"_s, u"b@x.test"_s} << u"s"_s << u"b"_s;
        QTest::newRow("none: the default recipient, anonymous texts")
            << u"alerts@d.test"_s << QString() << QString() << QString()
            << QStringList{u"ops@d.test"_s} << u"Velmoran Notification"_s
            << u"The monitoring status of a resource has been changed."_s;
    }

    void theMailAsItArrives()
    {
        QFETCH(QString, sender);
        QFETCH(QString, recipients);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QStringList, to);
        QFETCH(QString, sentSubject);
        QFETCH(QString, sentBody);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.configureMail(u"127.0.0.1"_s, m_plain.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        fixture.set(ConfigKey::SMTPGatewaySender, sender);
        QJsonObject mail;
        QVERIFY(sendTaken(m_plain, fixture, recipients, subject, body, mail));
        QStringList arrivedTo;
        for (const QJsonValue& value : mail.value(u"to"_s).toArray())
            arrivedTo.append(value.toString());
        QCOMPARE(arrivedTo, to);
        const QByteArray data = SmtpTestServer::messageData(mail);
        QCOMPARE(SmtpTestServer::header(data, u"Subject"_s), sentSubject);
        QVERIFY(SmtpTestServer::body(data).startsWith(sentBody));
        static const QRegularExpression id(u"^<\\d{22}@d\\.test>$"_s);
        QVERIFY2(id.match(SmtpTestServer::header(data, u"Message-ID"_s)).hasMatch(),
                 qPrintable(SmtpTestServer::header(data, u"Message-ID"_s)));
        QVERIFY(SmtpTestServer::header(data, u"X-Mailer"_s).startsWith(u"Velmoran | "_s));
    }

    // Bodies that 8bit cannot carry reach a strict gateway whole, and one that it can goes as
    // it always has.
    void bodiesAStrictGatewayTakes_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("encoding");
        QTest::newRow("a 1,500-octet line")
            << u"Notes:\n"_s + QString(1500, QLatin1Char('n')) + u"\nend"_s
            << u"quoted-printable"_s;
        QTest::newRow("a NUL") << u"before\0after\n.\n"_s << u"quoted-printable"_s;
        QTest::newRow("non-ASCII") << u"Gr\u00f6\u00dfe \u20ac \u2713\nzweite Zeile"_s << u"8bit"_s;
        QTest::newRow("a long non-ASCII line")
            << u"\u00e9\u20ac\U0001F600"_s.repeated(200) << u"quoted-printable"_s;
        QTest::newRow("ASCII that fits") << u"Line one\n.Line two\n\n"_s << u"8bit"_s;
    }

    void bodiesAStrictGatewayTakes()
    {
        QFETCH(QString, body);
        QFETCH(QString, encoding);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.configureMail(u"127.0.0.1"_s, m_strict.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        const qsizetype refusedBefore = m_strict.events(u"refused"_s).size();
        QJsonObject mail;
        const bool taken = sendTaken(m_strict, fixture, u"a@x.test"_s, u"s"_s, body, mail);
        QCOMPARE(m_strict.events(u"refused"_s).mid(refusedBefore), QList<QJsonObject>{});
        QVERIFY(taken);

        const StandardMailReader read = StandardMailReader::read(SmtpTestServer::messageData(mail));
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.transferEncoding, encoding);
        QCOMPARE(read.charset, u"utf-8"_s);
        const QString sent = body.endsWith(QLatin1Char('\n')) ? body : body + u"\n"_s;
        QCOMPARE(read.body.size(), sent.size());
        QCOMPARE(read.body, sent);
    }

    // Subjects and sender names as a strict gateway takes them and a standard reader shows them:
    // as they were written.
    void headersAStrictGatewayTakes_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("name");
        const QString bare = u"alerts@d.test"_s;
        const QString lookAlike = u"=?UTF-8?B?SGFja2VkIQ==?= subject"_s;
        QTest::newRow("an encoded-word look-alike") << bare << lookAlike << lookAlike << QString();
        const QString blanks =
            u"Monitoring Status A"_s + QString(1000, QLatin1Char(' ')) + u"B: ERROR"_s;
        QTest::newRow("a label with 1,000 blanks") << bare << blanks << blanks << QString();
        QTest::newRow("a non-ASCII sender name") << u"J\u00f6rg M\u00fcller <alerts@d.test>"_s
                                                 << u"s"_s << u"s"_s << u"J\u00f6rg M\u00fcller"_s;
        // What a reader takes for a blank goes out as one; the rest of the subject is ASCII.
        for (const char16_t blank : {0x80, 0x85, 0x90, 0x9f, 0x2028, 0x2029}) {
            QTest::addRow("U+%04X in a label", unsigned(blank))
                << bare << u"Monitoring Status Web"_s + QChar(blank) + u"Shop: ERROR"_s
                << u"Monitoring Status Web Shop: ERROR"_s << QString();
        }
        const QString label = u"Monitoring Status \u00dcberwachungsdienst Rechenzentrum Nord-Ost: "
                              "St\u00f6rung der Fernw\u00e4rme\u00fcbergabe"_s;
        QTest::newRow("a non-ASCII label of several lines") << bare << label << label << QString();
        // Encoded words of the name end at its blanks: no blank inside a word.
        QTest::newRow("a long non-ASCII sender name")
            << u"Velmoran \u00dcberwachungsdienst im Rechenzentrum Nord <alerts@d.test>"_s << u"s"_s
            << u"s"_s << u"Velmoran \u00dcberwachungsdienst im Rechenzentrum Nord"_s;
    }

    void headersAStrictGatewayTakes()
    {
        QFETCH(QString, sender);
        QFETCH(QString, subject);
        QFETCH(QString, shown);
        QFETCH(QString, name);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.configureMail(u"127.0.0.1"_s, m_strict.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        fixture.set(ConfigKey::SMTPGatewaySender, sender);
        const qsizetype refusedBefore = m_strict.events(u"refused"_s).size();
        QJsonObject mail;
        const bool taken = sendTaken(m_strict, fixture, u"a@x.test"_s, subject, u"b"_s, mail);
        QCOMPARE(m_strict.events(u"refused"_s).mid(refusedBefore), QList<QJsonObject>{});
        QVERIFY(taken);

        const StandardMailReader read = StandardMailReader::read(SmtpTestServer::messageData(mail));
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.subject, shown);
        QCOMPARE(read.fromName, name);
        QCOMPARE(read.fromAddress, u"alerts@d.test"_s);
        QVERIFY2(read.defects.isEmpty(), qPrintable(read.defects.join(u", "_s)));
        QVERIFY(read.longestLine <= 998);
        QVERIFY2(read.longestEncodedLine <= 76,
                 qPrintable(QString::number(read.longestEncodedLine)));
    }

    // An address that holds what could bend the envelope is refused before anything is sent:
    // one activity line that names it, and the log says which address and why.
    void unusableAddressSendsNothing_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("defaultRecipient");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("cause");
        const QString sender = u"Velmoran <alerts@d.test>"_s;
        const QString fallback = u"ops@d.test"_s;
        QTest::newRow("recipient with \"<\"")
            << sender << fallback << u"ops@d.test<rcpt@evil.example"_s
            << SayProject::NotificationMailAddressRefused().arg(u"ops@d.test<rcpt@evil.example"_s)
            << u"The recipient address \"ops@d.test<rcpt@evil.example\" cannot be used: it holds "
               "\"<\"."_s;
        QTest::newRow("a line end and a parameter")
            << sender << fallback
            << u"ops@d.test\r\nRCPT TO:<rcpt@evil.example>, x@y> NOTIFY=NEVER"_s
            << SayProject::NotificationMailAddressRefused().arg(
                   u"ops@d.test[U+000D][U+000A]RCPT TO:<rcpt@evil.example>"_s)
            << u"The recipient address \"ops@d.test[U+000D][U+000A]RCPT TO:<rcpt@evil.example>\" "
               "cannot be used: it holds a line end."_s;
        QTest::newRow("sender with a blank")
            << u"alerts @d.test"_s << fallback << u"a@x.test"_s
            << SayProject::NotificationMailNotConfigured()
            << u"The sender address \"alerts @d.test\" cannot be used: it holds a blank."_s;
        // Only ASCII goes before the "@": the program does not ask a server for SMTPUTF8.
        QTest::newRow("a non-ASCII local part")
            << sender << fallback << u"j\u00f6rg@d.test"_s
            << SayProject::NotificationMailAddressRefused().arg(u"j\u00f6rg@d.test"_s)
            << u"The recipient address \"j\u00f6rg@d.test\" cannot be used: its part before \"@\" "
               "holds \"\u00f6\", which is not ASCII."_s;
        // A blank that is no separator shows in the line, by its number.
        QTest::newRow("a trailing no-break space")
            << sender << fallback << u"a@x.test, ops@d.test\u00a0"_s
            << SayProject::NotificationMailAddressRefused().arg(u"ops@d.test[U+00A0]"_s)
            << u"The recipient address \"ops@d.test[U+00A0]\" cannot be used: it holds a blank."_s;
        QTest::newRow("default recipient with \">\"")
            << sender << u"ops@d.test> NOTIFY=NEVER"_s << QString()
            << SayProject::NotificationMailNotConfigured()
            << u"The default recipient address \"ops@d.test> NOTIFY=NEVER\" cannot be used: it "
               "holds \">\"."_s;
    }

    void unusableAddressSendsNothing()
    {
        QFETCH(QString, sender);
        QFETCH(QString, defaultRecipient);
        QFETCH(QString, recipients);
        QFETCH(QString, line);
        QFETCH(QString, cause);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        LoopbackServer gateway(LineDialogue::smtpWithoutLogin(true));
        fixture.configureMail(u"127.0.0.1"_s, gateway.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        fixture.set(ConfigKey::SMTPGatewaySender, sender);
        fixture.set(ConfigKey::SMTPGatewayDefaultRecipient, defaultRecipient);
        QVERIFY(sendAndWait(fixture, recipients, u"s"_s, u"b"_s));
        QCOMPARE(fixture.lines, QStringList{line});
        const QStringList causes = fixture.workspace().logMessages().filter(u"address"_s);
        QCOMPARE(causes, QStringList{u"Notifications.SendMail: "_s + cause});
        QCOMPARE(gateway.connectionCount(), 0);
    }

    // The list's own separators are no part of an address: ", " and empty entries go on as
    // they always have, and the envelope holds exactly the addresses typed.
    void separatorsAreNoBlanks()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.configureMail(u"127.0.0.1"_s, m_strict.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        QJsonObject mail;
        QVERIFY(
            sendTaken(m_strict, fixture, u"a@x.test, b@x.test,,c@x.test "_s, u"s"_s, u"b"_s, mail));
        QCOMPARE(mail.value(u"to"_s).toArray(),
                 QJsonArray({u"a@x.test"_s, u"b@x.test"_s, u"c@x.test"_s}));
        QCOMPARE(mail.value(u"from"_s).toString(), u"alerts@d.test"_s);
    }

    void methods_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("version");
        QTest::newRow("0: plain") << 0 << QString();
        QTest::newRow("1: TLS from the start") << 1 << u"TLSv1.3"_s;
        QTest::newRow("2: STARTTLS, TLS 1") << 2 << u"TLSv1"_s;
        QTest::newRow("3: STARTTLS, TLS 1.1") << 3 << u"TLSv1.1"_s;
        QTest::newRow("4: STARTTLS, TLS 1.2") << 4 << u"TLSv1.2"_s;
    }

    void methods()
    {
        QFETCH(int, method);
        QFETCH(QString, version);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        SmtpTestServer& server = method == 0 ? m_plain : method == 1 ? m_implicit : m_startTls;
        fixture.configureMail(u"127.0.0.1"_s, server.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, method);
        const qsizetype before = server.events(u"mail"_s).size();
        QVERIFY(sendAndWait(fixture, u"a@x.test"_s, u"s"_s, u"b"_s));
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationMailSuccess()});
        QTRY_COMPARE(server.events(u"mail"_s).size(), before + 1);
        if (!version.isEmpty())
            QCOMPARE(server.events(u"mail"_s).last().value(u"tls"_s).toString(), version);
    }

    void refusedLogin()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.configureMail(u"127.0.0.1"_s, m_plain.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        fixture.set(ConfigKey::SMTPGatewayPassword, u"wrong"_s);
        QVERIFY(sendAndWait(fixture, u"a@x.test"_s, u"s"_s, u"b"_s));
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationMailError()});
    }

    void unreachableGateway()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.configureMail(u"127.0.0.1"_s, LoopbackServer::closedPort());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        QVERIFY(sendAndWait(fixture, u"a@x.test"_s, u"s"_s, u"b"_s));
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationMailError()});
    }

    // Gateways that stay silent, flood without a line end, greet with garbage, refuse over two
    // lines or in one endless line: one activity line each, and the real cause in the log
    // once, as one line of sane length.
    void hostileGateways_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<QString>("cause");
        const QString ended = u"The mail server's answer ended the delivery: "_s;
        QTest::newRow("silence") << QByteArray() << qint64(0) << u"Timeout (the mail server"_s;
        QTest::newRow("flood without a line end")
            << QByteArray() << qint64(-1) << ended + u"xxxxxxxx"_s;
        QTest::newRow("garbage greeting")
            << QByteArray("\x01\xff\x1b[2J junk\r\n") << qint64(0) << ended + u"\u00ff [2J junk"_s;
        QTest::newRow("refusal over two lines") << QByteArray("554-first\r\n554 second\r\n")
                                                << qint64(0) << ended + u"554-first  554 second"_s;
        QTest::newRow("huge line") << QByteArray("554 ") + QByteArray(100000, 'y') + "\r\n"
                                   << qint64(0) << ended + u"554 yyyyyyyy"_s;
        QTest::newRow("closed at once")
            << QByteArray("-") << qint64(0) << u"Delivery failed without an answer"_s;
    }

    void hostileGateways()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(qint64, filler);
        QFETCH(QString, cause);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        Clock::freezeMicroseconds();
        const auto unfreeze = qScopeGuard([] { Clock::useSystemClock(); });
        LoopbackServer gateway(greeting == "-" ? LoopbackServer::sendAndClose({})
                               : filler < 0    ? LoopbackServer::stream({}, -1)
                                               : LoopbackServer::send(greeting));
        fixture.configureMail(u"127.0.0.1"_s, gateway.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        Notifications::SendMail(u"a@x.test"_s, u"s"_s, u"b"_s);
        QVERIFY(gateway.waitForClient());
        if (cause.startsWith(u"Timeout"_s)) {
            QTest::qWait(300);
            QVERIFY(fixture.lines.isEmpty());
            Clock::advanceMicroseconds(45'001'000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(fixture.lines, QStringList{SayProject::NotificationMailError()},
                                  20000);
        QTest::qWait(100);
        QCOMPARE(fixture.lines.size(), 1);
        const QStringList causes =
            fixture.workspace().logMessages().filter(u"CNotificationMailSocket"_s);
        QCOMPARE(causes.size(), 1);
        QVERIFY2(causes.first().contains(cause), qPrintable(causes.first()));
        QVERIFY2(causes.first().size() < 400, qPrintable(causes.first().left(100)));
    }

    // A greeting that does not end is no greeting: the mail is not sent, and the log names
    // the greeting rather than read the rest of it as the answer to EHLO.
    void unendedGreeting_data()
    {
        QTest::addColumn<LoopbackServer::Script>("peer");
        QTest::newRow("endless greeting lines")
            << LoopbackServer::repeat("220-mail.test ESMTP\r\n");
        QTest::newRow("greeting line without end") << LoopbackServer::stream("220 mail.test ", -1);
    }

    void unendedGreeting()
    {
        QFETCH(LoopbackServer::Script, peer);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        LoopbackServer gateway(peer);
        fixture.configureMail(u"127.0.0.1"_s, gateway.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        QVERIFY(sendAndWait(fixture, u"a@x.test"_s, u"s"_s, u"b"_s));
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationMailError()});
        const QStringList causes =
            fixture.workspace().logMessages().filter(u"CNotificationMailSocket"_s);
        QCOMPARE(causes, QStringList{u"CNotificationMailSocket: The mail server's greeting did "
                                     "not end within 65536 bytes."_s});
        QVERIFY(!gateway.received().contains("EHLO"));
    }

    // A gateway that offers no login gets neither the command nor the password; the mail is
    // not sent, and the log says why.
    void gatewayOffersNoLogin_data()
    {
        QTest::addColumn<bool>("ehlo");
        QTest::newRow("EHLO without AUTH") << true;
        QTest::newRow("only HELO") << false;
    }

    void gatewayOffersNoLogin()
    {
        QFETCH(bool, ehlo);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        LoopbackServer gateway(LineDialogue::smtpWithoutLogin(ehlo));
        fixture.configureMail(u"127.0.0.1"_s, gateway.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        QVERIFY(sendAndWait(fixture, u"a@x.test"_s, u"s"_s, u"b"_s));
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationMailError()});
        QTRY_VERIFY(gateway.received().contains("QUIT\r\n"));
        const QByteArray received = gateway.received();
        QVERIFY2(!LineDialogue::holdsLogin(received, "alerts", "secret"), received.constData());
        QVERIFY(!received.contains("MAIL FROM"));
        const QStringList causes =
            fixture.workspace().logMessages().filter(u"CNotificationMailSocket"_s);
        QCOMPARE(causes.size(), 1);
        QVERIFY2(causes.first().contains(SayProject::LogMessageNoLoginOffered()),
                 qPrintable(causes.first()));
    }

    // A gateway that offers one mechanism is logged in to with that one.
    void loginAsOffered_data()
    {
        QTest::addColumn<QString>("mechanism");
        QTest::newRow("PLAIN only") << u"PLAIN"_s;
        QTest::newRow("LOGIN only") << u"LOGIN"_s;
    }

    void loginAsOffered()
    {
        QFETCH(QString, mechanism);
        SmtpTestServer server;
        SmtpTestServer::Options options;
        options.users = {u"alerts:secret"_s};
        options.authMechanisms = {mechanism};
        QVERIFY2(server.start(options), qPrintable(server.errorString()));
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.configureMail(u"127.0.0.1"_s, server.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        QVERIFY(sendAndWait(fixture, u"a@x.test"_s, u"s"_s, u"b"_s));
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationMailSuccess()});
        QTRY_COMPARE(server.events(u"mail"_s).size(), 1);
        const QList<QJsonObject> logins = server.events(u"auth"_s);
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().value(u"mechanism"_s).toString(), mechanism);
        QVERIFY(logins.first().value(u"success"_s).toBool());
    }

    // A gateway that never answers ends the mail at the limit, with one line.
    void silentGateway()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        LoopbackServer silent;
        fixture.configureMail(u"127.0.0.1"_s, silent.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        Notifications::SendMail(u"a@x.test"_s, u"s"_s, u"b"_s);
        QVERIFY(silent.waitForClient());
        QVERIFY(fixture.lines.isEmpty());
        Clock::advanceMicroseconds(45'001'000);
        QTRY_COMPARE(fixture.lines, QStringList{SayProject::NotificationMailError()});
    }
};

QTEST_GUILESS_MAIN(Test_mail)
#include "tst_mail.moc"
