/*
 * Sends mails through Notifications::SendMail() to SMTP servers on the local machine and checks
 * three sides of each delivery: the activity lines, the causes in the workspace's log and what the
 * server recorded. Six servers are started once and shared, so a test notes how many records a
 * server has before it sends and looks only at what came after. Other tests start a server or a
 * scripted peer of their own. Each test makes a fresh NotifyFixture, calls configureMail(), then
 * sets the values that differ, and only then sends. Delivery needs the event loop, which runs
 * inside the waiting macros and helpers.
 */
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
#include <QSet>
#include <QtTest>

using namespace Qt::StringLiterals;

// The shared servers are members and keep their records from one test to the next. A check on an
// absolute number of mails would therefore depend on which tests ran before it, and on whether one
// was run alone.
class Test_mail : public QObject
{
    Q_OBJECT

private:
    // Knows the one login that configureMail() fills in, and has neither TLS nor the strict rules.
    SmtpTestServer m_plain;
    // Serves methods 2 to 4 of methods(), which differ in the TLS version they must end up with.
    SmtpTestServer m_startTls;
    SmtpTestServer m_implicit;
    // Refuse what the mail standards do not allow, as strict gateways do: without SMTPUTF8 (an
    // address in UTF-8 answered 500), with it, and without 8BITMIME. Each refuses
    // "nobody@x.test".
    SmtpTestServer m_strict;
    SmtpTestServer m_strictUtf8;
    SmtpTestServer m_strictSevenBit;
    // A strict gateway that offers SMTPUTF8 but answers 555 when it is asked for, and takes
    // ten recipients in one transaction. It refuses "nobody@x.test" too.
    SmtpTestServer m_narrow;

    // Sends through the mail channel and waits for its one line.
    static bool sendAndWait(NotifyFixture& fixture, const QString& recipients,
                            const QString& subject, const QString& body)
    {
        // The wait ends at the first activity line, up to 20 seconds later, and not when the last
        // one has come. The fixture must not hold a line yet, or the wait is over before the mail
        // is. A test that expects several lines that come one by one has to wait for their number
        // itself, as verifyReached() does.
        Notifications::SendMail(recipients, subject, body);
        return QTest::qWaitFor([&] { return !fixture.lines.isEmpty(); }, 20000);
    }

    // Sends through the mail channel to `server` and waits until it has taken the mail, with
    // the one line that says so; false when either does not come.
    static bool sendTaken(SmtpTestServer& server, NotifyFixture& fixture, const QString& recipients,
                          const QString& subject, const QString& body, QJsonObject& taken)
    {
        // The server may hold mails of earlier tests: with 3 before, the wait below is for 4, and
        // the last one is then the mail sent here.
        const qsizetype before = server.events(u"mail"_s).size();
        // The order counts: the lines are worth comparing only once one has come. The comparison
        // is with the whole list, so a line about a recipient left out makes this false even when
        // the mail arrived. The server's record gets a wait of its own because it can appear after
        // the activity line.
        if (!sendAndWait(fixture, recipients, subject, body) ||
            fixture.lines != QStringList{SayProject::NotificationMailSuccess()} ||
            !QTest::qWaitFor([&] { return server.events(u"mail"_s).size() == before + 1; }))
            return false;
        // Written on success only; after false the caller's object is as it was.
        taken = server.events(u"mail"_s).last();
        return true;
    }

    // After a mail to `server`, whose records numbered `before` and `refusedBefore`: the
    // activity lines and the log's causes as given, nothing refused for its form, and when
    // anybody was reached one message to exactly them, SMTPUTF8 asked where an address needs
    // it, and "To" as a standard reader reads it.
    static void verifyReached(SmtpTestServer& server, NotifyFixture& fixture, qsizetype before,
                              qsizetype refusedBefore, const QStringList& reached,
                              const QStringList& named, const QStringList& lines,
                              const QStringList& causes)
    {
        // Waits for the number of lines first, since recipients left out are named before the line
        // that ends the mail. A failed check here returns from this function and not from the test
        // slot, so a caller would carry on after it; both callers have this call as their last
        // step.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.lines.size(), lines.size(), 20000);
        QCOMPARE(fixture.lines, lines);
        QCOMPARE(server.events(u"refused"_s).mid(refusedBefore), QList<QJsonObject>{});
        QStringList logged;
        // Cuts off the name of the part that logged the cause, up to the first ": ". From
        // "CNotificationMailSocket: The recipient address ... cannot be used: it holds a blank."
        // the text from "The recipient" on is left, with its own later colon. Rows can so give a
        // cause without saying whether it was found before or during the session.
        for (const QString& message : fixture.workspace().logMessages()) {
            if (message.contains(u"cannot be used"_s))
                logged.append(message.mid(message.indexOf(u": "_s) + 2));
        }
        QCOMPARE(logged, causes);
        // With nobody reached there is no new record, and the last one, if there is one, would be
        // another test's mail.
        if (reached.isEmpty()) {
            QCOMPARE(server.events(u"mail"_s).size(), before);
            return;
        }
        QTRY_COMPARE(server.events(u"mail"_s).size(), before + 1);
        const QJsonObject mail = server.events(u"mail"_s).last();
        QStringList to;
        for (const QJsonValue& value : mail.value(u"to"_s).toArray())
            to.append(value.toString());
        QCOMPARE(to, reached);
        QStringList options;
        for (const QJsonValue& value : mail.value(u"options"_s).toArray())
            options.append(value.toString());
        const bool utf8 = std::any_of(reached.begin(), reached.end(), [](const QString& address) {
            return address.toUtf8().size() != address.size();
        });
        // Checks both directions: the option is missing where an address needs it, or asked for
        // where all reached addresses are ASCII, and either one fails.
        QCOMPARE(options.contains(u"SMTPUTF8"_s), utf8);
        const StandardMailReader read = StandardMailReader::read(SmtpTestServer::messageData(mail));
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.to, named);
        // Both callers send the body "b"; the line end is added on the way, because mail data
        // consists of whole lines.
        QCOMPARE(read.body, u"b\n"_s);
    }

private slots:
    // One Options object is changed from start to start, so each server gets what the lines above
    // it have set and not taken back. A server added in between must undo its changes, or the ones
    // after it behave differently. The certificates are checked first because the two TLS servers
    // at the end need their files.
    void initTestCase()
    {
        const TestCertificates& certificates = TestCertificates::instance();
        QVERIFY2(certificates.isValid(), qPrintable(certificates.errorString()));
        QVERIFY(TestCertificates::trustInProcess());
        SmtpTestServer::Options options;
        options.users = {u"alerts:secret"_s};
        QVERIFY2(m_plain.start(options), qPrintable(m_plain.errorString()));
        options.strict = true;
        // The second entry is the ASCII form of a domain with an umlaut. A server that is not
        // offered the address in UTF-8 sees only this form, so the refusal has to be listed under
        // it.
        options.refusedRecipients = {u"nobody@x.test"_s, u"nobody@xn--bcher-kva.test"_s};
        // The answer holds U+202E, which turns the direction of the text after it.
        // everyRecipientItCanReach() expects it in the lines and the log as [U+202E].
        options.refusedWith = {{u"mirror@x.test"_s, u"550 5.1.1 \u202eUser unknown"_s}};
        QVERIFY2(m_strict.start(options), qPrintable(m_strict.errorString()));
        options.smtpUtf8 = true;
        QVERIFY2(m_strictUtf8.start(options), qPrintable(m_strictUtf8.errorString()));
        // Takes SMTPUTF8 back before 8BITMIME is switched off, so that this server differs from
        // m_strict in 8BITMIME alone.
        options.smtpUtf8 = false;
        options.eightBitMime = false;
        QVERIFY2(m_strictSevenBit.start(options), qPrintable(m_strictSevenBit.errorString()));
        options.eightBitMime = true;
        options.refuseSmtpUtf8 = true;
        // tooManyRecipientsGoInFurtherTransactions() works out its number of transactions from
        // this 10; the two must be changed together.
        options.maxRecipients = 10;
        QVERIFY2(m_narrow.start(options), qPrintable(m_narrow.errorString()));
        // The TLS servers are there for methods(), which is about the connection, so the refusals,
        // the limit and the strict rules are taken back here.
        options.refuseSmtpUtf8 = false;
        options.maxRecipients = 0;
        options.refusedRecipients.clear();
        options.refusedWith.clear();
        options.strict = false;
        options.certificateFile = certificates.localhostFile();
        options.keyFile = certificates.keyFile();
        // Two rows of methods() expect TLSv1 and TLSv1.1. With a higher minimum their handshakes
        // would fail.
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
        // Only the word that is not ASCII becomes an encoded word; "Status" and "ERROR" stay
        // readable on both sides of it. The line feed in the body arrives as CR LF.
        QTest::newRow("expanded texts, display name")
            << u"Velmoran <alerts@d.test>"_s << u"a@x.test"_s << u"Status Caf\u00e9: ERROR"_s
            << u"Line one\nLine two"_s << QStringList{u"a@x.test"_s}
            << u"Status =?UTF-8?B?Q2Fmw6k6?= ERROR"_s << u"Line one\r\nLine two"_s;
        QTest::newRow("two recipients, bare sender")
            << u"alerts@d.test"_s << u"a@x.test, b@x.test"_s << u"s"_s << u"b"_s
            << QStringList{u"a@x.test"_s, u"b@x.test"_s} << u"s"_s << u"b"_s;
        // The expected recipient is the default one that configureMail() sets, so a change there
        // has to be made here too.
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
        // Must come after configureMail(), which sets a sender of its own and would overwrite the
        // row's.
        fixture.set(ConfigKey::SMTPGatewaySender, sender);
        QJsonObject mail;
        QVERIFY(sendTaken(m_plain, fixture, recipients, subject, body, mail));
        QStringList arrivedTo;
        for (const QJsonValue& value : mail.value(u"to"_s).toArray())
            arrivedTo.append(value.toString());
        QCOMPARE(arrivedTo, to);
        const QByteArray data = SmtpTestServer::messageData(mail);
        QCOMPARE(SmtpTestServer::header(data, u"Subject"_s), sentSubject);
        // Compares the beginning only, since the data can have a line end after the last line that
        // the row does not list.
        QVERIFY(SmtpTestServer::body(data).startsWith(sentBody));
        // The part after "@" is the domain of the sender, so every row has to keep a sender at
        // d.test. The 22 digits before it are checked by their number alone, as they differ from
        // mail to mail.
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
        // The server offers 8BITMIME; a body that is not ASCII goes 8-bit only then.
        QTest::addColumn<bool>("eightBitMime");
        // A line of mail may have 998 octets without its line end. This one has 1,500, so it has
        // to be broken up in a way that the reader can undo, which 8bit cannot do.
        QTest::newRow("a 1,500-octet line")
            << u"Notes:\n"_s + QString(1500, QLatin1Char('n')) + u"\nend"_s << u"quoted-printable"_s
            << true;
        // The literal keeps the text after the NUL because the _s suffix takes its length from the
        // compiler. The line with a single dot is a second trap: sent as it stands, it would end
        // the mail data there and "after" would be the last line to arrive.
        QTest::newRow("a NUL") << u"before\0after\n.\n"_s << u"quoted-printable"_s << true;
        const QString foreign = u"Gr\u00f6\u00dfe \u20ac \u2713\nzweite Zeile"_s;
        QTest::newRow("non-ASCII") << foreign << u"8bit"_s << true;
        QTest::newRow("non-ASCII without 8BITMIME") << foreign << u"quoted-printable"_s << false;
        // The limit counts octets, not characters. The three characters take 2, 3 and 4 octets, so
        // 200 repeats make a line of 1,800 octets, although the string has only 800 UTF-16 units
        // and would pass a check of its size.
        QTest::newRow("a long non-ASCII line")
            << u"\u00e9\u20ac\U0001F600"_s.repeated(200) << u"quoted-printable"_s << true;
        // The second line begins with a dot, which has to be doubled on the way and come back
        // single. The empty line at the end must survive too.
        QTest::newRow("ASCII that fits") << u"Line one\n.Line two\n\n"_s << u"8bit"_s << true;
        // The same body without 8BITMIME still goes as 8bit, because nothing in it needs the
        // eighth bit.
        QTest::newRow("ASCII without 8BITMIME")
            << u"Line one\n.Line two\n\n"_s << u"8bit"_s << false;
    }

    void bodiesAStrictGatewayTakes()
    {
        QFETCH(QString, body);
        QFETCH(QString, encoding);
        QFETCH(bool, eightBitMime);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        SmtpTestServer& server = eightBitMime ? m_strict : m_strictSevenBit;
        fixture.configureMail(u"127.0.0.1"_s, server.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        const qsizetype refusedBefore = server.events(u"refused"_s).size();
        QJsonObject mail;
        const bool taken = sendTaken(server, fixture, u"a@x.test"_s, u"s"_s, body, mail);
        // Looked at before the result of the sending, so that a mail refused for its form fails
        // with the server's record of it and not just with a false.
        QCOMPARE(server.events(u"refused"_s).mid(refusedBefore), QList<QJsonObject>{});
        QVERIFY(taken);

        const StandardMailReader read = StandardMailReader::read(SmtpTestServer::messageData(mail));
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.transferEncoding, encoding);
        QCOMPARE(read.charset, u"utf-8"_s);
        // A body without a final line end comes back with one: "zweite Zeile" is read as that line
        // plus a line feed. A body that has one gets no second, so the two line feeds at the end
        // of the ASCII rows stay two.
        const QString sent = body.endsWith(QLatin1Char('\n')) ? body : body + u"\n"_s;
        // The length goes first: a lost or added character shows as a plain number before the long
        // texts are compared.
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
        // Pure ASCII, yet it cannot go as it stands: a reader would take it for an encoded word
        // and show what it decodes to. It has to be encoded itself so that the reader shows these
        // very characters.
        const QString lookAlike = u"=?UTF-8?B?SGFja2VkIQ==?= subject"_s;
        QTest::newRow("an encoded-word look-alike") << bare << lookAlike << lookAlike << QString();
        // The blanks alone are more than the 998 octets a line may have, so the subject has to be
        // split, and the reader must still count all 1,000 of them.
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
        // The label has 90 characters and a line with an encoded word may have 76, so it needs
        // several encoded words on folded lines. The reader has to join them again without a blank
        // too many or an umlaut cut in two.
        const QString label = u"Monitoring Status \u00dcberwachungsdienst Rechenzentrum Nord-Ost: "
                              "St\u00f6rung der Fernw\u00e4rme\u00fcbergabe"_s;
        QTest::newRow("a non-ASCII label of several lines") << bare << label << label << QString();
        // A name with what means something else in a mailbox list goes as a quoted string.
        for (const QString& name :
             {u"Ops, Team"_s, u"J. Smith (Ops)"_s, u"Say \"hi\" \\o/"_s, u"Ops: [Night]; Team"_s}) {
            QTest::addRow("sender name %s", qPrintable(name))
                << name + u" <alerts@d.test>"_s << u"s"_s << u"s"_s << name;
        }
        // Unlike the separators above, this character is not turned into a blank: the reader must
        // show it where it was typed.
        const QString mark = u"Monitoring Status Web\ufeffShop: ERROR"_s;
        QTest::newRow("U+FEFF in a label") << bare << mark << mark << QString();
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
        // Comes before the check of the result for the same reason as in
        // bodiesAStrictGatewayTakes(): the record says what the server objected to.
        QCOMPARE(m_strict.events(u"refused"_s).mid(refusedBefore), QList<QJsonObject>{});
        QVERIFY(taken);

        const StandardMailReader read = StandardMailReader::read(SmtpTestServer::messageData(mail));
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.subject, shown);
        QCOMPARE(read.fromName, name);
        // All rows have the same address behind the name, so a name that spills over into the
        // address shows here.
        QCOMPARE(read.fromAddress, u"alerts@d.test"_s);
        // A reader can make sense of a header that breaks the rules. That counts as a failure as
        // well, since the next reader may not.
        QVERIFY2(read.defects.isEmpty(), qPrintable(read.defects.join(u", "_s)));
        // 998 octets is the limit for any line and 76 characters the one for a line that holds an
        // encoded word; the second is why a long subject is folded well before the first is
        // reached.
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
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("causes");
        const QString sender = u"Velmoran <alerts@d.test>"_s;
        const QString fallback = u"ops@d.test"_s;
        // With a single recipient there is nobody left to send to, so the one line names the
        // address as refused and no line speaks of one left out.
        QTest::newRow("recipient with \"<\"")
            << sender << fallback << u"ops@d.test<rcpt@evil.example"_s
            << QStringList{SayProject::NotificationMailAddressRefused().arg(
                   u"ops@d.test<rcpt@evil.example"_s)}
            << QStringList{u"The recipient address \"ops@d.test<rcpt@evil.example\" cannot be "
                           "used: it holds \"<\"."_s};
        // Each is named; the last line says that nothing was sent.
        QTest::newRow("a line end and a parameter")
            << sender << fallback
            << u"ops@d.test\r\nRCPT TO:<rcpt@evil.example>, x@y> NOTIFY=NEVER"_s
            << QStringList{SayProject::NotificationMailRecipientLeftOut().arg(
                               u"x@y> NOTIFY=NEVER"_s, u"it holds \">\""_s),
                           SayProject::NotificationMailAddressRefused().arg(
                               u"ops@d.test[U+000D][U+000A]RCPT TO:<rcpt@evil.example>"_s)}
            << QStringList{u"The recipient address \"ops@d.test[U+000D][U+000A]RCPT "
                           "TO:<rcpt@evil.example>\" cannot be used: it holds a line end."_s,
                           u"The recipient address \"x@y> NOTIFY=NEVER\" cannot be used: it holds "
                           "\">\"."_s};
        // Here the settings are at fault and not the caller's list, so the activity line says that
        // the gateway is not configured and only the log names the address.
        QTest::newRow("sender with a blank")
            << u"alerts @d.test"_s << fallback << u"a@x.test"_s
            << QStringList{SayProject::NotificationMailNotConfigured()}
            << QStringList{
                   u"The sender address \"alerts @d.test\" cannot be used: it holds a blank."_s};
        // The list of recipients is left empty so that the default recipient is the one used.
        QTest::newRow("default recipient with \">\"")
            << sender << u"ops@d.test> NOTIFY=NEVER"_s << QString()
            << QStringList{SayProject::NotificationMailNotConfigured()}
            << QStringList{u"The default recipient address \"ops@d.test> NOTIFY=NEVER\" cannot be "
                           "used: it holds \">\"."_s};
    }

    void unusableAddressSendsNothing()
    {
        QFETCH(QString, sender);
        QFETCH(QString, defaultRecipient);
        QFETCH(QString, recipients);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, causes);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        // A peer that really listens: with no server behind the port, a missing connection would
        // prove nothing about the check of the addresses.
        LoopbackServer gateway(LineDialogue::smtpWithoutLogin(true));
        fixture.configureMail(u"127.0.0.1"_s, gateway.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        fixture.set(ConfigKey::SMTPGatewaySender, sender);
        fixture.set(ConfigKey::SMTPGatewayDefaultRecipient, defaultRecipient);
        // The wait ends at the first line and the comparison follows at once, so the row with two
        // lines relies on both being written in one go.
        QVERIFY(sendAndWait(fixture, recipients, u"s"_s, u"b"_s));
        QCOMPARE(fixture.lines, lines);
        QStringList logged;
        // The prefix shows that these causes are found before a session is started; those found
        // during one begin with "CNotificationMailSocket: ".
        for (const QString& cause : causes)
            logged.append(u"Notifications.SendMail: "_s + cause);
        QCOMPARE(fixture.workspace().logMessages().filter(u"address"_s), logged);
        QCOMPARE(gateway.connectionCount(), 0);
    }

    // The mail reaches every recipient it can: one the program cannot write for the server, or
    // that the server refuses, is left out and named (the activity view and the log, which and
    // why), the others get it. With SMTPUTF8 on offer the addresses go as typed, asked for in
    // MAIL FROM; without, a domain goes in its ASCII form. A standard reader reads "To" as the
    // envelope has it.
    void everyRecipientItCanReach_data()
    {
        QTest::addColumn<bool>("smtpUtf8");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QStringList>("reached");
        // "To" names every recipient that went into the envelope, also one the server refused.
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("causes");
        // One address of each kind: all ASCII, an umlaut before "@", and an umlaut in the domain.
        // Only the domain has an ASCII form to fall back on.
        const QString three = u"ok@x.test, j\u00f6rg@x.test, idn@b\u00fccher.test"_s;
        const QString sent = SayProject::NotificationMailSuccess();
        const auto leftOut = [](const QString& address, const QString& why) {
            return SayProject::NotificationMailRecipientLeftOut().arg(address, why);
        };
        // The activity line and the log have to give the same reason, so both helpers get the same
        // text. Passing address and reason in a single arg() call puts them in together; in two
        // calls, a "%2" within the address would be replaced as well.
        const auto cause = [](const QString& address, const QString& why) {
            return u"The recipient address \"%1\" cannot be used: %2."_s.arg(address, why);
        };
        const QString notAscii = u"its part before \"@\" holds \"\u00f6\", which is not ASCII, and "
                                 "the mail server does not offer SMTPUTF8"_s;
        QTest::newRow("SMTPUTF8 offered: all three as typed")
            << true << three
            << QStringList{u"ok@x.test"_s, u"j\u00f6rg@x.test"_s, u"idn@b\u00fccher.test"_s}
            << QStringList{u"ok@x.test"_s, u"j\u00f6rg@x.test"_s, u"idn@b\u00fccher.test"_s}
            << QStringList{sent} << QStringList();
        // The umlaut before "@" costs one recipient and not the mail. That recipient is named
        // before the line of success, which comes last.
        QTest::newRow("without SMTPUTF8: the domain in ASCII, the local part left out")
            << false << three << QStringList{u"ok@x.test"_s, u"idn@xn--bcher-kva.test"_s}
            << QStringList{u"ok@x.test"_s, u"idn@xn--bcher-kva.test"_s}
            << QStringList{leftOut(u"j\u00f6rg@x.test"_s, notAscii), sent}
            << QStringList{cause(u"j\u00f6rg@x.test"_s, notAscii)};
        // The mapping of domain names drops a soft hyphen, so the address is usable and no line
        // speaks of it. The no-break space of a later row is a blank, and an address with one is
        // left out.
        QTest::newRow("a soft hyphen after the domain")
            << false << u"ops@d.test\u00ad"_s << QStringList{u"ops@d.test"_s}
            << QStringList{u"ops@d.test"_s} << QStringList{sent} << QStringList();
        const QString refusal = u"the mail server refused it: 550 5.1.1 User unknown"_s;
        // All three addresses are ASCII, so verifyReached() expects that SMTPUTF8 is not asked for
        // even where it is offered.
        for (const bool utf8 : {false, true}) {
            QTest::addRow("a recipient the server refuses, SMTPUTF8 %s", utf8 ? "offered" : "not")
                << utf8 << u"a@x.test, nobody@x.test, b@x.test"_s
                << QStringList{u"a@x.test"_s, u"b@x.test"_s}
                << QStringList{u"a@x.test"_s, u"nobody@x.test"_s, u"b@x.test"_s}
                << QStringList{leftOut(u"nobody@x.test"_s, refusal), sent}
                << QStringList{cause(u"nobody@x.test"_s, refusal)};
        }
        // What hides in an address shows by its number.
        QTest::newRow("an address refused for its form")
            << false << u"a@x.test, ops@d.test\u00a0"_s << QStringList{u"a@x.test"_s}
            << QStringList{u"a@x.test"_s}
            << QStringList{leftOut(u"ops@d.test[U+00A0]"_s, u"it holds a blank"_s), sent}
            << QStringList{cause(u"ops@d.test[U+00A0]"_s, u"it holds a blank"_s)};
        // A recipient is named as typed, whatever form the envelope gave it.
        QTest::newRow("a refused domain that went in its ASCII form")
            << false << u"a@x.test, nobody@b\u00fccher.test"_s << QStringList{u"a@x.test"_s}
            << QStringList{u"a@x.test"_s, u"nobody@xn--bcher-kva.test"_s}
            << QStringList{leftOut(u"nobody@b\u00fccher.test"_s, refusal), sent}
            << QStringList{cause(u"nobody@b\u00fccher.test"_s, refusal)};
        // The server's words show what would turn the line around by its number.
        const QString mirrored = u"the mail server refused it: 550 5.1.1 [U+202E]User unknown"_s;
        QTest::newRow("a refusal holding U+202E")
            << false << u"a@x.test, mirror@x.test"_s << QStringList{u"a@x.test"_s}
            << QStringList{u"a@x.test"_s, u"mirror@x.test"_s}
            << QStringList{leftOut(u"mirror@x.test"_s, mirrored), sent}
            << QStringList{cause(u"mirror@x.test"_s, mirrored)};
        // A domain's case and soft hyphen are mapped alike on both paths, and one without a
        // valid form is left out on both.
        const QString noForm = u"its domain \"-b\u00fccher.test\" is not a valid internationalized "
                               "domain name: a label begins or ends with \"-\""_s;
        for (const bool utf8 : {false, true}) {
            // The mapping comes before the choice of the form: the capital umlaut becomes small
            // and the soft hyphen goes, so both entries end in the same domain. With SMTPUTF8 that
            // is the mapped name with its umlaut, without it the xn-- form.
            const QString domain = utf8 ? u"b\u00fccher.test"_s : u"xn--bcher-kva.test"_s;
            const QStringList to{u"up@"_s + domain, u"shy@"_s + domain};
            QTest::addRow("IDNA, SMTPUTF8 %s", utf8 ? "offered" : "not")
                << utf8
                << u"up@B\u00dcCHER.test, hy@-b\u00fccher.test, shy@b\u00fc\u00adcher.test"_s << to
                << to << QStringList{leftOut(u"hy@-b\u00fccher.test"_s, noForm), sent}
                << QStringList{cause(u"hy@-b\u00fccher.test"_s, noForm)};
        }
        // A domain with an empty label, or one that maps to nothing, is named before the
        // session and never asked for, whatever the server offers.
        const QString emptyLabel = u"its domain \"b\u00fccher..test\" is not a valid "
                                   "internationalized domain name: a label is empty"_s;
        // The middle label consists of a soft hyphen only and is empty after the mapping. The text
        // differs from the one for two dots in a row, and it shows the hidden character by its
        // number so that the label can be seen.
        const QString mappedAway = u"its domain \"x.[U+00AD].b\u00fccher.test\" is not a valid "
                                   "internationalized domain name: nothing is left of a label "
                                   "once mapped"_s;
        for (const bool utf8 : {false, true}) {
            QTest::addRow("an empty label, SMTPUTF8 %s", utf8 ? "offered" : "not")
                << utf8 << u"a@x.test, e@b\u00fccher..test, f@x.\u00ad.b\u00fccher.test"_s
                << QStringList{u"a@x.test"_s} << QStringList{u"a@x.test"_s}
                << QStringList{leftOut(u"e@b\u00fccher..test"_s, emptyLabel),
                               leftOut(u"f@x.[U+00AD].b\u00fccher.test"_s, mappedAway), sent}
                << QStringList{cause(u"e@b\u00fccher..test"_s, emptyLabel),
                               cause(u"f@x.[U+00AD].b\u00fccher.test"_s, mappedAway)};
        }
        // Nobody reached: not sent, as before.
        QTest::newRow("the only recipient cannot be written")
            << false << u"j\u00f6rg@x.test"_s << QStringList() << QStringList()
            << QStringList{SayProject::NotificationMailAddressRefused().arg(u"j\u00f6rg@x.test"_s)}
            << QStringList{cause(u"j\u00f6rg@x.test"_s, notAscii)};
        // The order of the lines is not the order typed. The address that cannot be written is
        // known before any recipient is put to the server, so it is named first; the refusal by
        // the server follows, and the line about the failed mail closes the list.
        QTest::newRow("the server refuses every recipient")
            << false << u"nobody@x.test, j\u00f6rg@x.test"_s << QStringList() << QStringList()
            << QStringList{leftOut(u"j\u00f6rg@x.test"_s, notAscii),
                           leftOut(u"nobody@x.test"_s, refusal),
                           SayProject::NotificationMailError()}
            << QStringList{cause(u"j\u00f6rg@x.test"_s, notAscii),
                           cause(u"nobody@x.test"_s, refusal)};
    }

    void everyRecipientItCanReach()
    {
        QFETCH(bool, smtpUtf8);
        QFETCH(QString, recipients);
        QFETCH(QStringList, reached);
        QFETCH(QStringList, named);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, causes);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        SmtpTestServer& server = smtpUtf8 ? m_strictUtf8 : m_strict;
        fixture.configureMail(u"127.0.0.1"_s, server.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        const qsizetype before = server.events(u"mail"_s).size();
        const qsizetype refusedBefore = server.events(u"refused"_s).size();
        // Sends without sendAndWait(), because verifyReached() waits for as many lines as the row
        // expects and not just for the first.
        Notifications::SendMail(recipients, u"s"_s, u"b"_s);
        verifyReached(server, fixture, before, refusedBefore, reached, named, lines, causes);
    }

    // A server that offers SMTPUTF8 and refuses it when asked is sent the mail as one that
    // does not offer it: the ASCII recipient and the domain in its ASCII form get it, a part
    // before "@" that is not ASCII is named.
    void smtpUtf8RefusedAfterItWasOffered()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.configureMail(u"127.0.0.1"_s, m_narrow.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        const qsizetype before = m_narrow.events(u"mail"_s).size();
        const qsizetype refusedBefore = m_narrow.events(u"refused"_s).size();
        Notifications::SendMail(u"ok@x.test, j\u00f6rg@x.test, idn@b\u00fccher.test"_s, u"s"_s,
                                u"b"_s);
        // The end of this reason tells the case apart from a server that never offered SMTPUTF8,
        // which everyRecipientItCanReach() covers.
        const QString why = u"its part before \"@\" holds \"\u00f6\", which is not ASCII, and the "
                            "mail server refused SMTPUTF8"_s;
        const QStringList reached{u"ok@x.test"_s, u"idn@xn--bcher-kva.test"_s};
        // The same list stands for the envelope and for "To": the server refuses no recipient
        // here, and the one left out never went into the envelope.
        verifyReached(
            m_narrow, fixture, before, refusedBefore, reached, reached,
            {SayProject::NotificationMailRecipientLeftOut().arg(u"j\u00f6rg@x.test"_s, why),
             SayProject::NotificationMailSuccess()},
            {u"The recipient address \"j\u00f6rg@x.test\" cannot be used: %1."_s.arg(why)});
    }

    // A server that takes ten recipients in one transaction gets the others in further ones of
    // the same session: each recipient gets the mail once, also one typed twice (the domain
    // compared as mapped, the part before "@" as typed), and one the server refuses is named.
    void tooManyRecipientsGoInFurtherTransactions_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("withRefused");
        // Typed after the others, and those of them that are recipients of their own.
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("addedReached");
        // Fills two transactions exactly, so a third and empty one would show.
        QTest::newRow("20 recipients") << 20 << false << QStringList() << QStringList();
        QTest::newRow("24 and one refused") << 24 << true << QStringList() << QStringList();
        // The first two entries repeat r03 and r17, the second with its domain in capitals. R05
        // differs from r05 before "@", where case counts, and so is a recipient of its own: 21 in
        // all, which takes a third transaction.
        QTest::newRow("20, one typed twice, one by the domain's case, one by the local part's")
            << 20 << false << QStringList{u"r03@x.test"_s, u"r17@X.TEST"_s, u"R05@x.test"_s}
            << QStringList{u"R05@x.test"_s};
        // The three forms are one recipient, the tenth, so one transaction is enough. Counted
        // apart they would make 12 recipients and two transactions. The address arrives in its
        // ASCII form because this server refuses SMTPUTF8.
        QTest::newRow("9 and a domain in three forms")
            << 9 << false
            << QStringList{u"idn@b\u00fccher.test"_s, u"idn@B\u00dcCHER.test"_s,
                           u"idn@xn--bcher-kva.test"_s}
            << QStringList{u"idn@xn--bcher-kva.test"_s};
    }

    void tooManyRecipientsGoInFurtherTransactions()
    {
        QFETCH(int, count);
        QFETCH(bool, withRefused);
        QFETCH(QStringList, added);
        QFETCH(QStringList, addedReached);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.configureMail(u"127.0.0.1"_s, m_narrow.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        QStringList all;
        for (int i = 1; i <= count; ++i)
            all.append(u"r%1@x.test"_s.arg(i, 2, 10, QLatin1Char('0')));
        // From here on there are two lists: entries is what is typed, all is what has to arrive.
        // The refused recipient and the repeated ones go into the first only.
        QStringList entries = all;
        // Position 12 is between r12 and r13, inside the second group of ten, so the refusal falls
        // into a transaction that has to carry on after it.
        if (withRefused)
            entries.insert(12, u"nobody@x.test"_s);
        entries += added;
        all += addedReached;
        const qsizetype before = m_narrow.events(u"mail"_s).size();
        const qsizetype refusedBefore = m_narrow.events(u"refused"_s).size();
        Notifications::SendMail(entries.join(u", "_s), u"s"_s, u"b"_s);
        // However many transactions there are, the whole mail gives one line of success.
        QStringList lines{SayProject::NotificationMailSuccess()};
        if (withRefused)
            lines.prepend(SayProject::NotificationMailRecipientLeftOut().arg(
                u"nobody@x.test"_s, u"the mail server refused it: 550 5.1.1 User unknown"_s));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.lines.size(), lines.size(), 20000);
        QCOMPARE(fixture.lines, lines);
        // Division rounded up: 20 recipients give 29 / 10 = 2, 21 give 3, 24 give 3 and 10 give 1.
        const qsizetype transactions = (all.size() + 9) / 10;
        QTRY_COMPARE(m_narrow.events(u"mail"_s).size(), before + transactions);
        QCOMPARE(m_narrow.events(u"refused"_s).mid(refusedBefore), QList<QJsonObject>{});
        QStringList reached;
        QSet<QString> ids;
        // Joins the recipients of the new transactions in the order they came. Compared with the
        // expected list as a whole, this shows a recipient who is missing, doubled or out of turn.
        for (const QJsonObject& mail : m_narrow.events(u"mail"_s).mid(before)) {
            for (const QJsonValue& value : mail.value(u"to"_s).toArray())
                reached.append(value.toString());
            ids.insert(SmtpTestServer::header(SmtpTestServer::messageData(mail), u"Message-ID"_s));
        }
        // Each once, and one message in all.
        QCOMPARE(reached, all);
        QCOMPARE(ids.size(), 1);
    }

    // A sender that the server cannot take is the sender's fault, named as typed, in words that
    // say what to mend; it is known as soon as the server has said what it offers, before the
    // login where it can be, and the session ends with QUIT.
    void senderTheServerCannotTake_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("why");
        QTest::newRow("SMTPUTF8 not offered")
            << false
            << u"its part before \"@\" holds \"\u00f6\", which is not ASCII, and the mail "
               "server does not offer SMTPUTF8"_s;
        QTest::newRow("SMTPUTF8 refused after it was offered")
            << true
            << u"its part before \"@\" holds \"\u00f6\", which is not ASCII, and the mail "
               "server refused SMTPUTF8"_s;
    }

    void senderTheServerCannotTake()
    {
        QFETCH(bool, offered);
        QFETCH(QString, why);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        // Answers EHLO without SMTPUTF8 but with a login on offer, and has one more reply, meant
        // for QUIT. The program could log in here, so that it does not do so shows that the sender
        // is checked first.
        LoopbackServer scripted(
            LineDialogue::script("220 mail.test ESMTP\r\n",
                                 {"250-mail.test\r\n250 AUTH PLAIN\r\n", "221 2.0.0 Bye\r\n"}));
        const qsizetype before = m_narrow.events(u"mail"_s).size();
        fixture.configureMail(u"127.0.0.1"_s, offered ? m_narrow.port() : scripted.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        const QString sender = u"J\u00f6rg Ops <j\u00f6rg@example.test>"_s;
        fixture.set(ConfigKey::SMTPGatewaySender, sender);
        QVERIFY(sendAndWait(fixture, u"a@x.test"_s, u"s"_s, u"b"_s));
        QCOMPARE(fixture.lines,
                 QStringList{u"Notification by e-mail: Not sent, because the mail gateway's sender "
                             "address \"%1\" cannot be used: %2."_s.arg(sender, why)});
        // This cause carries the name of the mail socket: what the server can take is known only
        // once the session has begun, unlike the faults in unusableAddressSendsNothing().
        const QStringList causes =
            fixture.workspace().logMessages().filter(u"CNotificationMailSocket"_s);
        QCOMPARE(causes,
                 QStringList{u"CNotificationMailSocket: The sender address \"%1\" cannot be "
                             "used: %2."_s.arg(sender, why)});
        QCOMPARE(m_narrow.events(u"mail"_s).size(), before);
        // The rest looks at the scripted peer, which the row with the offer does not use.
        if (offered)
            return;
        // The activity line can be there before the last command has reached the peer, so this one
        // has to be waited for. Once QUIT is in, the bytes received are the whole session and the
        // two checks below are final.
        QTRY_VERIFY(scripted.received().endsWith("QUIT\r\n"));
        QVERIFY(!scripted.received().contains("AUTH"));
        QVERIFY(!scripted.received().contains("MAIL"));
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
        // The list has a blank after a comma, an empty entry and a blank at its end. None of these
        // counts as a blank inside an address, which would get the address refused.
        QVERIFY(
            sendTaken(m_strict, fixture, u"a@x.test, b@x.test,,c@x.test "_s, u"s"_s, u"b"_s, mail));
        QCOMPARE(mail.value(u"to"_s).toArray(),
                 QJsonArray({u"a@x.test"_s, u"b@x.test"_s, u"c@x.test"_s}));
        // The configured sender has a display name; the envelope takes the address alone.
        QCOMPARE(mail.value(u"from"_s).toString(), u"alerts@d.test"_s);
    }

    void methods_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("version");
        // No version is given for the plain connection, and methods() then leaves out the check of
        // it.
        QTest::newRow("0: plain") << 0 << QString();
        QTest::newRow("1: TLS from the start") << 1 << u"TLSv1.3"_s;
        // Methods 2 to 4 must end up with exactly the version named, although client and server
        // share newer ones; "TLSv1" is how the server reports version 1.0.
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
        // Method 0 goes to the plain server, 1 to the one with TLS from the first byte, and 2, 3
        // and 4 share the STARTTLS server.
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
        // Replaces the password that configureMail() has just set, so the order of the two calls
        // matters.
        fixture.set(ConfigKey::SMTPGatewayPassword, u"wrong"_s);
        QVERIFY(sendAndWait(fixture, u"a@x.test"_s, u"s"_s, u"b"_s));
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationMailError()});
    }

    void unreachableGateway()
    {
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        // There is no server in this test. A connection that fails has to end in the same single
        // line as a refused login, and not in silence.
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
        // Greeting and filler together choose the peer in hostileGateways(): the greeting "-" is a
        // mark for closing at once and is never sent, a negative filler means an endless stream,
        // and otherwise the greeting is sent as it is, which for an empty one means silence.
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<QString>("cause");
        const QString ended = u"The mail server's answer ended the delivery: "_s;
        QTest::newRow("silence") << QByteArray() << qint64(0) << u"Timeout (the mail server"_s;
        QTest::newRow("flood without a line end")
            << QByteArray() << qint64(-1) << ended + u"xxxxxxxx"_s;
        // The expected text shows how bytes that do not print are logged: the control character at
        // the start is gone, 0xff appears as U+00FF, and the escape character has become a blank,
        // so a terminal showing the log does not act on it.
        QTest::newRow("garbage greeting")
            << QByteArray("\x01\xff\x1b[2J junk\r\n") << qint64(0) << ended + u"\u00ff [2J junk"_s;
        // The two blanks in the expected text stand for the CR and the LF between the lines, each
        // replaced by one.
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
        // With the clock standing still, no time limit can run out by itself. A slow machine can
        // so not turn one of the other causes into a timeout.
        Clock::freezeMicroseconds();
        // A failed check leaves the slot by return, so the clock is put back by a destructor and
        // not by a last line that might not be reached.
        const auto unfreeze = qScopeGuard([] { Clock::useSystemClock(); });
        LoopbackServer gateway(greeting == "-" ? LoopbackServer::sendAndClose({})
                               : filler < 0    ? LoopbackServer::stream({}, -1)
                                               : LoopbackServer::send(greeting));
        fixture.configureMail(u"127.0.0.1"_s, gateway.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        Notifications::SendMail(u"a@x.test"_s, u"s"_s, u"b"_s);
        QVERIFY(gateway.waitForClient());
        if (cause.startsWith(u"Timeout"_s)) {
            // First shows that nothing is reported while the clock stands still, then moves it by
            // 45.001 seconds, after which the program must have given up.
            QTest::qWait(300);
            QVERIFY(fixture.lines.isEmpty());
            Clock::advanceMicroseconds(45'001'000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(fixture.lines, QStringList{SayProject::NotificationMailError()},
                                  20000);
        // Leaves time for a second line, which would otherwise come after the test had ended and
        // go unseen.
        QTest::qWait(100);
        QCOMPARE(fixture.lines.size(), 1);
        const QStringList causes =
            fixture.workspace().logMessages().filter(u"CNotificationMailSocket"_s);
        QCOMPARE(causes.size(), 1);
        QVERIFY2(causes.first().contains(cause), qPrintable(causes.first()));
        // The row with the huge line answers with more than 100,000 characters, so this holds only
        // if the log cuts the server's words short.
        QVERIFY2(causes.first().size() < 400, qPrintable(causes.first().left(100)));
    }

    // The server's words in the log, wherever it refused, show what turns a line around or
    // shows no ink by its number, as the lines of refused recipients do.
    void serverWordsShownByNumber_data()
    {
        QTest::addColumn<LineDialogue::SmtpReplies>("replies");
        QTest::addColumn<QString>("words");
        using LineDialogue::smtpAfterLogin;
        // The replies are the UTF-8 bytes of the hidden characters. A hex escape in C++ takes in
        // every hex digit that follows, so a word right after one must not begin with a digit or a
        // letter from a to f; "not", "wrong" and "sender" are fine.
        QTest::newRow("greeting")
            << LineDialogue::SmtpReplies{{"greeting",
                                          {"554 5.3.2 \xe2\x80\xaenot now \xe2\x80\x8b\r\n"}}}
            << u"554 5.3.2 [U+202E]not now [U+200B]"_s;
        // The refusal of EHLO is not the end, as HELO is tried next. The log has to give the
        // answer to HELO, the 501, and not the 500 before it.
        QTest::newRow("HELO after EHLO")
            << LineDialogue::SmtpReplies{{"EHLO", {"500 no\r\n"}},
                                         {"HELO", {"501 \xe2\x81\xa6no\xe2\x81\xa9\r\n"}}}
            << u"501 [U+2066]no[U+2069]"_s;
        QTest::newRow("login") << smtpAfterLogin("AUTH", "535 5.7.8 \xe2\x80\xaewrong\r\n")
                               << u"535 5.7.8 [U+202E]wrong"_s;
        QTest::newRow("MAIL FROM") << smtpAfterLogin("MAIL", "553 5.1.8 \xe2\x80\xaesender\r\n")
                                   << u"553 5.1.8 [U+202E]sender"_s;
        QTest::newRow("DATA") << smtpAfterLogin("DATA", "554 5.7.1 \xe2\x80\xaeno\r\n")
                              << u"554 5.7.1 [U+202E]no"_s;
        // The dot stands for the line that ends the mail data, so this refusal comes after the
        // whole message has been sent.
        QTest::newRow("end of data") << smtpAfterLogin(".", "552 5.3.4 \xe2\x80\xaetoo large\r\n")
                                     << u"552 5.3.4 [U+202E]too large"_s;
    }

    void serverWordsShownByNumber()
    {
        QFETCH(LineDialogue::SmtpReplies, replies);
        QFETCH(QString, words);
        NotifyFixture fixture;
        QVERIFY(fixture.isReady());
        LoopbackServer gateway(LineDialogue::smtpPeer(replies));
        fixture.configureMail(u"127.0.0.1"_s, gateway.port());
        fixture.set(ConfigKey::SMTPConnectionMethod, 0);
        QVERIFY(sendAndWait(fixture, u"a@x.test"_s, u"s"_s, u"b"_s));
        QCOMPARE(fixture.lines, QStringList{SayProject::NotificationMailError()});
        // Compares the whole list, so the cause must be logged once, with nothing before or after
        // the server's words; the CR LF of the reply is gone.
        QCOMPARE(fixture.workspace().logMessages().filter(u"CNotificationMailSocket"_s),
                 QStringList{u"CNotificationMailSocket: The mail server's answer ended the "
                             "delivery: "_s +
                             words});
    }

    // A greeting that does not end is no greeting: the mail is not sent, and the log names
    // the greeting rather than read the rest of it as the answer to EHLO.
    void unendedGreeting_data()
    {
        QTest::addColumn<LoopbackServer::Script>("peer");
        // The hyphen after 220 announces a further line, so this greeting has proper line ends but
        // never a last line. The other row never finishes its first line. Both must run into the
        // same limit.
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
        // An EHLO sent now would have its answer taken from the rest of the greeting.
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
        // The error line may come before QUIT has arrived. The copy of the received bytes is taken
        // after it, so the checks that follow see the whole session.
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
        // A server of its own, since its mechanisms differ from row to row. Its records start at
        // none, which is why the counts below are absolute.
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
        // Exactly one attempt: trying a mechanism that is not offered first would leave a second
        // record.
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
        // The clock is not frozen here as it is in hostileGateways(); it runs and jumps 45.001
        // seconds ahead. The check below waits 5 seconds by default, so the line can only come in
        // time if the limit follows Clock and not the real time. The fixture's destructor takes
        // the jump back.
        Clock::advanceMicroseconds(45'001'000);
        QTRY_COMPARE(fixture.lines, QStringList{SayProject::NotificationMailError()});
    }
};

// Runs the tests with a QCoreApplication, so they have the event loop that the sockets need but no
// display. The moc output is included after it because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(Test_mail)
#include "tst_mail.moc"
