#include "PreferencesSession.h"
#include "WindowProbe.h"
#include "support/AnsweringPeers.h"
#include "support/HttpScriptServer.h"
#include "support/LineDialogue.h"
#include "support/SmtpTestServer.h"

#include "core/ActivityLog.h"
#include "notify/Sms.h"
#include "notify/UrlCall.h"
#include "platform/Clock.h"
#include "platform/HttpsClient.h"
#include "platform/MakerSite.h"
#include "platform/NetworkState.h"
#include "platform/SmtpClient.h"
#include "platform/TlsSocket.h"
#include "settings/ConfigKeys.h"
#include "support/LoopbackServer.h"
#include "support/TestCertificates.h"
#include "support/TlsLoopbackServer.h"
#include "texts/Texts.h"
#include "ui/controls/MyLine.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WFeatureRequiresConfiguration.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/preferences/PreferencesControls.h"
#include "ui/preferences/SmsGatewayTest.h"
#include "ui/preferences/SmtpGatewayTest.h"
#include "ui/preferences/WConnectionTestErrorOutput.h"
#include "ui/preferences/WManageConfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace WindowProbe;

namespace {

// mailGoesOut() compares this with the whole X-Mailer header of a delivered mail, so a change of
// wording in the sender needs the same change here.
const QString kMailer = u"Velmoran | VELMORAN SOFTWARE - www.velmoran.com"_s;
// Begins with the path, so a test puts scheme, host and port in front of it. incompleteSmsFields()
// takes mid(5), which drops the five characters of "/send" and leaves the query from "?to=" on.
const QString kTags = u"/send?to=<.Recipients>&text=<.MessageContents>"_s;

// What the result window showed.
struct Shown
{
    QString title;
    QString headline;
    QString server;
    QString output;
    // Set after the texts were read and the button was clicked, so a true value proves that the
    // window did open and that the callback ran to its end. Without it, a window that never came
    // would look like one with empty texts.
    bool closed = false;
};

// The request line's target of the first request a gateway got.
QByteArray target(const QByteArray& request)
{
    // "GET /send?to=1 HTTP/1.1" splits into three words and gives "/send?to=1". A line with
    // another number of words gives an empty target, so the caller's comparison fails instead of
    // reading past the list.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    return words.size() == 3 ? words.at(1) : QByteArray();
}

} // namespace

class Test_gatewaytests : public QObject
{
    Q_OBJECT

private:
    // init() builds a new one for each row and cleanup() drops it. Checks such as "exactly one
    // error line" rely on that, because they read the whole log of the session's workspace.
    std::unique_ptr<PreferencesSession> m_session;
    // The three mail servers are started once in initTestCase() and keep their events over all
    // rows. A test that counts mails therefore notes the count before it starts and expects that
    // count plus one, not an absolute number.
    SmtpTestServer m_plain;
    SmtpTestServer m_startTls;
    SmtpTestServer m_implicit;
    // One entry for each dialogue that noteDialogues() caught, in the form "class name: headline".
    // init() empties it, so a row sees its own dialogues alone.
    QStringList m_dialogues;

    static WManageConfiguration* open() { return PreferencesSession::open(); }

    // Gives null when the window has no line edit of that object name. The callers use the result
    // unchecked, so a control renamed in the window has to be renamed in these tests too.
    static QLineEdit* field(WManageConfiguration* window, const QString& name)
    {
        return window->findChild<QLineEdit*>(name);
    }
    static QPushButton* button(WManageConfiguration* window, const QString& name)
    {
        return window->findChild<QPushButton*>(name);
    }

    // The test button `name` with the keyboard focus, on its tab as the user sees it.
    static QPushButton* focusedOnItsTab(WManageConfiguration* window, const QString& name)
    {
        // The tab comes first: a button on a page that is not showing cannot take the keyboard
        // focus at once, and the key presses that follow need it there.
        window->findChild<QTabBar*>(u"TabPanel1"_s)->setCurrentIndex(PreferencesControls::Gateways);
        QPushButton* test = button(window, name);
        test->setFocus(Qt::TabFocusReason);
        return test;
    }

    // Fills all the fields that a mail test asks for, so a caller spoils one value and knows that
    // the outcome comes from that one. User name and default password match the "alerts:secret"
    // account of the test servers. The method is an index into the menu: mailGoesOut() pairs 0
    // with the plain server, 1 with the implicit TLS one and 4 with STARTTLS.
    static void fillSmtp(WManageConfiguration* window, const QString& port, int method,
                         const QString& password = u"secret"_s,
                         const QString& sender = u"alerts@d.test"_s)
    {
        window->findChild<QComboBox*>(u"PMSMTPConnectionMethod"_s)->setCurrentIndex(method);
        field(window, u"TFSMTPServerAddress"_s)->setText(u"127.0.0.1"_s);
        field(window, u"TFSMTPPort"_s)->setText(port);
        field(window, u"TFSMTPUserName"_s)->setText(u"alerts"_s);
        field(window, u"TFSMTPPassword"_s)->setText(password);
        field(window, u"TFSMTPSender"_s)->setText(sender);
        field(window, u"TFSMTPDefaultRecipient"_s)->setText(u"ops@d.test"_s);
    }

    // The default recipient holds a plus sign, a space and a slash on purpose: each must arrive
    // percent-encoded, so "+49 170/1" is expected in the request as "%2B49%20170%2F1".
    static void fillSms(WManageConfiguration* window, const QString& link, int method,
                        const QString& encoding, const QString& successValue,
                        const QString& recipient = u"+49 170/1"_s)
    {
        window->findChild<QCheckBox*>(u"CBSMSGateway"_s)->setChecked(true);
        window->findChild<QComboBox*>(u"PMSMSGatewayConnectionMethod"_s)->setCurrentIndex(method);
        auto* encodings = window->findChild<QComboBox*>(u"PMSMSGatewayEncoding"_s);
        // findText() gives -1 for an encoding that the menu does not offer, which leaves the menu
        // without a selection. gatewayGetsTheMessage() therefore adds its unknown name afterwards
        // and selects it itself.
        encodings->setCurrentIndex(encodings->findText(encoding));
        // The link is written after the method was chosen, because choosing a method writes that
        // method's scheme into the link.
        field(window, u"TFSMSGatewayAddress"_s)->setText(link);
        field(window, u"TFSMSDefaultRecipient"_s)->setText(recipient);
        field(window, u"TFSMSGatewaySuccessValue"_s)->setText(successValue);
    }

    // Clicks the test button and waits for the test to end; the button's caption then.
    static QString runTest(WManageConfiguration* window, bool sms)
    {
        // The casts bring both tests to their common base, so one wait serves SMTP and SMS alike.
        GatewayTest* test = sms ? static_cast<GatewayTest*>(window->smsTest())
                                : static_cast<GatewayTest*>(window->smtpTest());
        QPushButton* start =
            button(window, sms ? u"BBCheckConnectionSMS"_s : u"BBCheckConnectionSMTP"_s);
        start->click();
        // The wait keeps the event loop running, which the test's sockets and timers need. After
        // 30 seconds a marker is returned that equals no caption, so the caller's QCOMPARE fails
        // with a readable text; QVERIFY cannot stand here, since it returns without a value. A
        // click that starts nothing comes straight back with the caption as it is.
        if (!QTest::qWaitFor([test] { return !test->isRunning(); }, 30000))
            return u"<still running>"_s;
        return start->text();
    }

    // Notes what the next result window shows and closes it by its button.
    static void readResultWindow(Shown* shown)
    {
        // This only arms the callback; the window opens during the caller's next click or
        // ShowMe(), which returns once the window is closed again. The caller's Shown must still
        // exist then, as the callback writes through the pointer.
        whenShown<WConnectionTestErrorOutput>([shown](QWidget* window) {
            shown->title = window->windowTitle();
            shown->headline = window->findChild<QLabel*>(u"STHeadline"_s)->text();
            shown->server = window->findChild<QLineEdit*>(u"TFServerInfo"_s)->text();
            shown->output = window->findChild<QTextEdit*>(u"TAServerOutput"_s)->toPlainText();
            click(window, u"BBAction1"_s);
            shown->closed = true;
        });
    }

    void noteDialogues()
    {
        // Both kinds are armed because a refused start can answer with either: missing settings
        // bring up the first, a network link that is down the second. Since the class name goes
        // into the entry, a test that expects one kind fails when the other appears.
        for (const QMetaObject* windowClass : {&WFeatureRequiresConfiguration::staticMetaObject,
                                               &WGenericOneButtonDialogue::staticMetaObject}) {
            const QString kind = QString::fromLatin1(windowClass->className());
            whenShown(*windowClass, [this, kind](QWidget* window) {
                m_dialogues.append(kind + u": "_s + labelText(window, u"LHeadline"_s));
                // The tests look at m_dialogues right after their click, so the dialogue is closed
                // here and not left for someone to answer.
                window->close();
            });
        }
    }

    // The messages without their level, filtered by a piece of the sender's name that SMTP and SMS
    // lines share. A test that cares about the level, or that wants to measure a full line, reads
    // logLines() instead.
    QStringList errorLines() const
    {
        return m_session->workspace().logMessages().filter(u"WManage"_s);
    }

private slots:
    void initTestCase()
    {
        // Some expected texts hold grouped digits, such as "10,000 of 8,388,608". With the
        // machine's own locale the separators could differ and the comparison would fail.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const TestCertificates& certificates = TestCertificates::instance();
        QVERIFY2(certificates.isValid(), qPrintable(certificates.errorString()));
        QVERIFY(TestCertificates::trustInProcess());
        // One options object serves the three starts and grows between them. The plain server has
        // to start first, while no certificate and no TLS mode are set; the account entered here
        // then holds for all three.
        SmtpTestServer::Options options;
        options.users = {u"alerts:secret"_s};
        QVERIFY2(m_plain.start(options), qPrintable(m_plain.errorString()));
        options.certificateFile = certificates.localhostFile();
        options.keyFile = certificates.keyFile();
        options.mode = SmtpTestServer::Mode::StartTls;
        QVERIFY2(m_startTls.start(options), qPrintable(m_startTls.errorString()));
        options.mode = SmtpTestServer::Mode::Implicit;
        QVERIFY2(m_implicit.start(options), qPrintable(m_implicit.errorString()));
    }

    void init()
    {
        ModalSeam::clear();
        m_dialogues.clear();
        // The link is declared up before the session exists, so the results do not depend on the
        // network of the machine that runs them. linkDown() overrides this later for its own rows.
        NetworkState::setLinkOverride(true);
        m_session = std::make_unique<PreferencesSession>();
        QVERIFY(m_session->isReady());
    }

    void cleanup()
    {
        // The session goes first, while the clock and link state it ran under are still in force.
        // QtTest calls cleanup() after a failed check too, so a test that froze the clock needs no
        // undoing of its own.
        m_session.reset();
        Clock::useSystemClock();
        NetworkState::setLinkOverride(std::nullopt);
    }

    // ------------------------------------------------------------ SMTP

    // The port as the mail sender reads it: a text the sender could not use fails the test
    // before any connection, with a message that says so.
    void unusablePortFailsTheTest_data()
    {
        QTest::addColumn<QString>("port");
        // This one starts with a usable port, so a reader that stops at the first non-digit would
        // accept it.
        QTest::newRow("digits, then more") << u"35025x"_s;
        QTest::newRow("no digits") << u"smtp"_s;
        QTest::newRow("zero") << u"0"_s;
        // Cut to 16 bits, 70000 would turn into 4464 and look like a usable port; the row makes
        // sure that the range is checked before any such narrowing.
        QTest::newRow("past 65535") << u"70000"_s;
        // Too large for a 32-bit integer, so the conversion itself has to fail or be checked, not
        // just the range.
        QTest::newRow("twelve digits") << u"123456789012"_s;
    }
    void unusablePortFailsTheTest()
    {
        QFETCH(QString, port);
        WManageConfiguration* window = open();
        fillSmtp(window, port, 0);
        QCOMPARE(runTest(window, false), WManageConfiguration::SayServerConnectionFailed());
        const QVariantMap result = window->ThreadCheckSMTPConnectionCommunication();
        QCOMPARE(result.value(u"SMTPErrorCode"_s), 107);
        QCOMPARE(result.value(u"SMTPErrorMessage"_s), SmtpGatewayTest::SayPortUnusable());
        // One failed test writes one line. A second would mean that the same failure was reported
        // from two places.
        QCOMPARE(errorLines().size(), 1);
    }

    // Peers that flood, stay silent, send garbage, split their reply over lines or send one
    // endless line: one failure each, its code and text, a one-line log entry of sane length.
    void hostileMailServers_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        // Chooses the peer: a negative filler makes the server stream without end and leaves the
        // greeting unused, while 0 sends the greeting once. An empty greeting with 0 is the silent
        // server.
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString timeout = SayProject::LogMessageTimeout();
        QTest::newRow("silence") << QByteArray() << qint64(0) << 104 << timeout;
        // The shown reply keeps to ReplyShownLength characters with the ellipsis counted in: one
        // fewer "x" than that, then "…".
        QTest::newRow("flood without a line end")
            << QByteArray() << qint64(-1) << 0
            << QString(SmtpGatewayTest::ReplyShownLength - 1, u'x') + u"\u2026"_s;
        // The expected text shows how raw bytes are made readable: FF is read as U+00FF, the
        // escape byte becomes a space, and the 01 in front and the line end are gone. The rest of
        // the escape sequence stays as plain text.
        QTest::newRow("garbage greeting")
            << QByteArray("\x01\xff\x1b[2J junk\r\n") << qint64(0) << 0 << u"\u00ff [2J junk"_s;
        // CR and LF become one space each, which is why two spaces stand between the two parts of
        // the reply.
        QTest::newRow("refusal over two lines") << QByteArray("554-first\r\n554 second\r\n")
                                                << qint64(0) << 554 << u"554-first  554 second"_s;
        // "554 " takes four characters and the ellipsis one, so ReplyShownLength - 5 letters fill
        // up the limit. The code is still read from the front of the line, however much of the
        // line is cut.
        QTest::newRow("huge line")
            << QByteArray("554 ") + QByteArray(100000, 'y') + "\r\n"
            << qint64(0) << 554
            << u"554 "_s + QString(SmtpGatewayTest::ReplyShownLength - 5, u'y') + u"\u2026"_s;
    }
    void hostileMailServers()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(qint64, filler);
        QFETCH(int, code);
        QFETCH(QString, message);
        // With the clock standing still, the test's own timeout cannot strike by chance on a slow
        // machine; it strikes when the row moves the clock.
        Clock::freezeMicroseconds();
        LoopbackServer server(filler < 0 ? LoopbackServer::stream("", -1)
                                         : LoopbackServer::send(greeting));
        WManageConfiguration* window = open();
        fillSmtp(window, QString::number(server.port()), 0);
        button(window, u"BBCheckConnectionSMTP"_s)->click();
        QVERIFY(server.waitForClient());
        // Rows with code 104 end by the timeout alone. The 300 ms of real time show that the test
        // keeps running while the clock stands; then one microsecond more than 45 seconds passes
        // at once. The other rows must end by what the server sent, with no clock movement at all.
        if (code == 104) {
            QTest::qWait(300);
            QVERIFY(window->smtpTest()->isRunning());
            Clock::advanceMicroseconds(45'000'001);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window->smtpTest()->isRunning(), 20000);
        QCOMPARE(button(window, u"BBCheckConnectionSMTP"_s)->text(),
                 WManageConfiguration::SayServerConnectionFailed());
        const QVariantMap result = window->ThreadCheckSMTPConnectionCommunication();
        QCOMPARE(result.value(u"SMTPErrorCode"_s).toInt(), code);
        QCOMPARE(result.value(u"SMTPErrorMessage"_s).toString(), message);
        const QStringList lines = m_session->workspace().logLines().filter(u"SocketSendMail"_s);
        QCOMPARE(lines.size(), 1);
        // The huge line is over 100,000 bytes long, yet the log entry stays below 700 characters.
        // The closing ")." shows that the reply was shortened inside the message and that the
        // sentence around it is complete.
        QVERIFY2(lines.first().size() < 700, qPrintable(lines.first().left(100)));
        QVERIFY(lines.first().endsWith(u")."_s));
    }

    void mailGoesOut_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("tls");
        // Three methods with two forms of sender give six rows. The TLS text is empty for method
        // 0, which makes the test leave out the check of the TLS version.
        for (const auto& [method, tls] :
             {std::pair{0, QString()}, std::pair{1, u"TLSv1.3"_s}, std::pair{4, u"TLSv1.2"_s}}) {
            QTest::addRow("method %d, bare sender", method) << method << u"alerts@d.test"_s << tls;
            QTest::addRow("method %d, display name", method)
                << method << u"Velmoran Alerts <alerts@d.test>"_s << tls;
        }
    }
    void mailGoesOut()
    {
        QFETCH(int, method);
        QFETCH(QString, sender);
        QFETCH(QString, tls);
        // Must agree with the method numbers in the data function: a server in another mode than
        // the method chosen could not finish the dialogue.
        SmtpTestServer& server = method == 0 ? m_plain : method == 1 ? m_implicit : m_startTls;
        // The server is shared with other rows and tests, so its earlier mails are counted first.
        const qsizetype before = server.events(u"mail"_s).size();
        WManageConfiguration* window = open();
        fillSmtp(window, QString::number(server.port()), method, u"secret"_s, sender);
        QCOMPARE(runTest(window, false), WManageConfiguration::SayServerConnectionOK());
        QVERIFY(button(window, u"BBCheckConnectionSMTP"_s)->isEnabled());
        QVERIFY(!button(window, u"BBCheckConnectionSMTPCancel"_s)->isEnabled());
        QCOMPARE(window->ThreadCheckSMTPConnectionCommunication().value(u"SMTPStatus"_s), 30);

        // The caption tells what the client knows. The server's own record of the mail may arrive
        // a moment later, so it is awaited before last() is read.
        QTRY_COMPARE(server.events(u"mail"_s).size(), before + 1);
        const QJsonObject mail = server.events(u"mail"_s).last();
        QCOMPARE(mail.value(u"to"_s).toArray().first().toString(), u"ops@d.test"_s);
        QCOMPARE(mail.value(u"login"_s).toString(), u"alerts"_s);
        if (!tls.isEmpty())
            QCOMPARE(mail.value(u"tls"_s).toString(), tls);
        const QByteArray data = SmtpTestServer::messageData(mail);
        QCOMPARE(SmtpTestServer::header(data, u"Subject"_s),
                 u"SMTP connection check - ignore this mail"_s);
        QCOMPARE(SmtpTestServer::body(data).trimmed(), u"Velmoran"_s);
        QCOMPARE(SmtpTestServer::header(data, u"X-Mailer"_s), kMailer);
        // The domain after the 22 digits is taken from the sender's address. With a display name
        // in front the address stands in brackets, and the pattern makes sure that neither the
        // name nor a second ">" gets into the ID.
        static const QRegularExpression id(u"^<\\d{22}@d\\.test>$"_s);
        QVERIFY2(id.match(SmtpTestServer::header(data, u"Message-ID"_s)).hasMatch(),
                 qPrintable(SmtpTestServer::header(data, u"Message-ID"_s)));
        QVERIFY(errorLines().isEmpty());
    }

    // A refused login fails the test; the details name server, code and reply, and the next
    // test, once the password is right, sends exactly one mail.
    void refusedLoginThenDetailsThenOneMail()
    {
        // Three clicks on the same button follow, and they mean different things: the first runs
        // the test that fails, the second opens the details of that failure and sets the caption
        // back to idle, the third starts a new test.
        const qsizetype before = m_plain.events(u"mail"_s).size();
        WManageConfiguration* window = open();
        fillSmtp(window, QString::number(m_plain.port()), 0, u"wrong"_s);
        QCOMPARE(runTest(window, false), WManageConfiguration::SayServerConnectionFailed());
        const QVariantMap failed = window->ThreadCheckSMTPConnectionCommunication();
        QCOMPARE(failed.value(u"SMTPErrorCode"_s), 535);
        const QStringList lines = errorLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(u"WManageConfiguration.SocketSendMail.ServerError: "
                                          "Mail service error (code 535: "_s),
                 qPrintable(lines.first()));
        QVERIFY(m_session->workspace()
                    .logLines()
                    .filter(u"SocketSendMail"_s)
                    .first()
                    .contains(u"Error"_s));
        // The refused mail is still queued in the client.
        QCOMPARE(window->smtpTest()->SocketSendMail()->messages().size(), 1);

        Shown shown;
        readResultWindow(&shown);
        button(window, u"BBCheckConnectionSMTP"_s)->click();
        QVERIFY(shown.closed);
        QCOMPARE(shown.title, u"Velmoran | Server & Gateway Debugger"_s);
        QCOMPARE(shown.headline, u"Server error information..."_s);
        QCOMPARE(shown.server, u"SMTP(S): 127.0.0.1"_s);
        // The reply as one line, without its CR LF.
        const QString reply = failed.value(u"SMTPErrorMessage"_s).toString();
        QVERIFY(reply.startsWith(u"535 "_s));
        QVERIFY(!reply.contains(u'\r') && !reply.contains(u'\n'));
        // For SMTP the details are the code, an empty line and the reply; the SMS details for an
        // error have a single line break there, see closedPort().
        QCOMPARE(shown.output, u"535\n\n"_s + reply);
        QCOMPARE(button(window, u"BBCheckConnectionSMTP"_s)->text(),
                 WManageConfiguration::SayBBCheckConnectionSMTP());

        // With the password corrected, the next click must replace the refused mail in the
        // client's queue. The queue is read straight after the click, before the event loop has
        // had a chance to send anything; a size of 2 would mean that the refused mail goes out
        // along with the new one.
        field(window, u"TFSMTPPassword"_s)->setText(u"secret"_s);
        QPushButton* start = button(window, u"BBCheckConnectionSMTP"_s);
        start->click();
        // Only the new test's mail goes out.
        QCOMPARE(window->smtpTest()->SocketSendMail()->messages().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!window->smtpTest()->isRunning(), 30000);
        QCOMPARE(start->text(), WManageConfiguration::SayServerConnectionOK());
        // The new run starts with a fresh result, so the 535 of the refused login must not be
        // found beside the success.
        QVERIFY(!window->ThreadCheckSMTPConnectionCommunication().contains(u"SMTPErrorCode"_s));
        QTRY_COMPARE(m_plain.events(u"mail"_s).size(), before + 1);
    }

    // The server's words, in the details and in the log, show what turns a line around or shows
    // no ink by its number, wherever the server refused.
    void serverWordsShownByNumber_data()
    {
        QTest::addColumn<LineDialogue::SmtpReplies>("replies");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("words");
        using LineDialogue::smtpAfterLogin;
        // The bytes E2 80 AE are U+202E in UTF-8, E2 80 8B are U+200B, and E2 81 A6 in the next
        // row U+2066. A hex escape in a C++ string takes in all the hex digits that follow it, so
        // the text after one must not begin with a digit or a letter from a to f.
        QTest::newRow("greeting")
            << LineDialogue::SmtpReplies{{"greeting",
                                          {"554 5.3.2 \xe2\x80\xaenot now \xe2\x80\x8b\r\n"}}}
            << 554 << u"554 5.3.2 [U+202E]not now [U+200B]"_s;
        // From here on the peer plays along up to the command named first and refuses there. The
        // "." of the last row is the line that ends the mail's data, so that refusal comes after
        // the whole message was sent.
        QTest::newRow("login") << smtpAfterLogin("AUTH", "535 5.7.8 \xe2\x81\xa6wrong\r\n") << 535
                               << u"535 5.7.8 [U+2066]wrong"_s;
        QTest::newRow("MAIL FROM") << smtpAfterLogin("MAIL", "553 5.1.8 \xe2\x80\xaesender\r\n")
                                   << 553 << u"553 5.1.8 [U+202E]sender"_s;
        QTest::newRow("end of data") << smtpAfterLogin(".", "552 5.3.4 \xe2\x80\xaetoo large\r\n")
                                     << 552 << u"552 5.3.4 [U+202E]too large"_s;
    }
    void serverWordsShownByNumber()
    {
        QFETCH(LineDialogue::SmtpReplies, replies);
        QFETCH(int, code);
        QFETCH(QString, words);
        LoopbackServer server(LineDialogue::smtpPeer(replies));
        WManageConfiguration* window = open();
        fillSmtp(window, QString::number(server.port()), 0);
        QCOMPARE(runTest(window, false), WManageConfiguration::SayServerConnectionFailed());
        const QVariantMap result = window->ThreadCheckSMTPConnectionCommunication();
        QCOMPARE(result.value(u"SMTPErrorCode"_s).toInt(), code);
        QCOMPARE(result.value(u"SMTPErrorMessage"_s).toString(), words);
        // The same words are compared in three places: the result map, this log line and the
        // details window below. A reply put into readable form in just one of them would fail
        // here.
        QCOMPARE(errorLines(), QStringList{u"WManageConfiguration.SocketSendMail.ServerError: "
                                           "Mail service error (code %1: %2)."_s.arg(code)
                                               .arg(words)});
        Shown shown;
        readResultWindow(&shown);
        button(window, u"BBCheckConnectionSMTP"_s)->click();
        QVERIFY(shown.closed);
        QCOMPARE(shown.output, u"%1\n\n%2"_s.arg(code).arg(words));
    }

    void serverDropsAfterGreeting()
    {
        // The greeting is a proper one, so the failure is the lost connection and not a reply.
        // There are no server words to quote, hence the fixed text, and the log line comes from
        // "SocketSendMail.Error", whereas a reply that refuses is logged under
        // "SocketSendMail.ServerError".
        LoopbackServer dropping(LoopbackServer::sendAndClose("220 mail.test ESMTP\r\n"));
        WManageConfiguration* window = open();
        fillSmtp(window, QString::number(dropping.port()), 0);
        QCOMPARE(runTest(window, false), WManageConfiguration::SayServerConnectionFailed());
        QCOMPARE(window->ThreadCheckSMTPConnectionCommunication().value(u"SMTPErrorMessage"_s),
                 u"Unspecific network error !"_s);
        QCOMPARE(errorLines(), QStringList{u"WManageConfiguration.SocketSendMail.Error: An "
                                           "unspecified network error occurred (code 102)."_s});
    }

    // A server that offers no login fails the test with that reason; the password stays here.
    void serverOffersNoLogin_data()
    {
        QTest::addColumn<bool>("ehlo");
        QTest::newRow("EHLO without AUTH") << true;
        QTest::newRow("only HELO") << false;
    }
    void serverOffersNoLogin()
    {
        QFETCH(bool, ehlo);
        LoopbackServer server(LineDialogue::smtpWithoutLogin(ehlo));
        WManageConfiguration* window = open();
        fillSmtp(window, QString::number(server.port()), 0);
        QCOMPARE(runTest(window, false), WManageConfiguration::SayServerConnectionFailed());
        const QVariantMap result = window->ThreadCheckSMTPConnectionCommunication();
        QCOMPARE(result.value(u"SMTPErrorCode"_s), SmtpClient::NoLoginOffered);
        QCOMPARE(result.value(u"SMTPErrorMessage"_s), SayProject::LogMessageNoLoginOffered());
        QCOMPARE(errorLines(), QStringList{u"WManageConfiguration.SocketSendMail.Error: "_s +
                                           SayProject::LogMessageNoLoginOffered() +
                                           u" (code %1)."_s.arg(SmtpClient::NoLoginOffered)});
        // The client is expected to take its leave in order. The test has already ended by then,
        // so the QUIT is awaited on the server's side; after it, what was received is complete
        // enough to be searched for the login.
        QTRY_VERIFY(server.received().contains("QUIT\r\n"));
        const QByteArray received = server.received();
        QVERIFY2(!LineDialogue::holdsLogin(received, "alerts", "secret"), received.constData());
    }

    // A sender that could bend the envelope fails the test before anything is sent, and the
    // result says which address and why; a display name with the address in brackets is none.
    void unusableSenderFailsTheTest()
    {
        // The server is here to be left alone: it would count a connection, and the count must
        // still be 0 when the test has failed.
        LoopbackServer server(LineDialogue::smtpWithoutLogin(true));
        WManageConfiguration* window = open();
        fillSmtp(window, QString::number(server.port()), 0, u"secret"_s,
                 u"alerts@d.test> NOTIFY=NEVER"_s);
        QCOMPARE(runTest(window, false), WManageConfiguration::SayServerConnectionFailed());
        const QVariantMap result = window->ThreadCheckSMTPConnectionCommunication();
        QCOMPARE(result.value(u"SMTPErrorCode"_s), SmtpClient::UnusableAddress);
        const QString why = u"The sender address \"alerts@d.test> NOTIFY=NEVER\" cannot be used: "
                            "it holds \">\"."_s;
        QCOMPARE(result.value(u"SMTPErrorMessage"_s), why);
        QCOMPARE(server.connectionCount(), 0);
        QCOMPARE(errorLines().size(), 1);
        QVERIFY2(errorLines().first().contains(why), qPrintable(errorLines().first()));
    }

    // A greeting that does not end fails the test and names the greeting, rather than have the
    // rest of it read as the answer to EHLO.
    void unendedGreetingFailsTheTest_data()
    {
        QTest::addColumn<LoopbackServer::Script>("peer");
        // A hyphen after the code announces a further line, so this greeting never reaches its
        // last line. The row below has the proper "220 " but no line end. Both must stop at the
        // same limit of 65536 bytes and with the same text.
        QTest::newRow("endless greeting lines")
            << LoopbackServer::repeat("220-mail.test ESMTP\r\n");
        QTest::newRow("greeting line without end") << LoopbackServer::stream("220 mail.test ", -1);
    }
    void unendedGreetingFailsTheTest()
    {
        QFETCH(LoopbackServer::Script, peer);
        LoopbackServer server(peer);
        WManageConfiguration* window = open();
        fillSmtp(window, QString::number(server.port()), 0);
        QCOMPARE(runTest(window, false), WManageConfiguration::SayServerConnectionFailed());
        const QString cause = u"The mail server's greeting did not end within 65536 bytes."_s;
        const QVariantMap result = window->ThreadCheckSMTPConnectionCommunication();
        QCOMPARE(result.value(u"SMTPErrorCode"_s).toInt(), -2);
        QCOMPARE(result.value(u"SMTPErrorMessage"_s).toString(), cause);
        QCOMPARE(errorLines(), QStringList{u"WManageConfiguration.SocketSendMail.ServerError: "
                                           "Mail service error (code -2: "_s +
                                           cause + u")."_s});
        // Had the client gone on after the broken greeting, the server would have received an
        // EHLO.
        QVERIFY(!server.received().contains("EHLO"));
    }

    // A silent server: the caption carries the note after 20 s, once; cancel ends it idle.
    void silentServerNoteThenCancel()
    {
        // Frozen before the window starts anything, so the 20 seconds count from a known moment
        // and pass in one step below.
        Clock::freezeMicroseconds();
        LoopbackServer silent;
        WManageConfiguration* window = open();
        fillSmtp(window, QString::number(silent.port()), 0);
        QPushButton* start = button(window, u"BBCheckConnectionSMTP"_s);
        QPushButton* cancel = button(window, u"BBCheckConnectionSMTPCancel"_s);
        start->click();
        QVERIFY(!start->isEnabled());
        QVERIFY(cancel->isEnabled());
        QVERIFY(silent.waitForClient());
        // The caption is awaited because it need not change within the click itself. It has to be
        // seen without the note first; otherwise a note that came too early would go unnoticed.
        QTRY_COMPARE(start->text(), Say1::WorkingPleaseWait());
        Clock::advanceMicroseconds(20'000'001);
        const QString noted = Say1::WorkingPleaseWait() + u" (test takes longer than usual)"_s;
        QTRY_COMPARE(start->text(), noted);
        // One more tick of the test's timer goes by after the note has appeared. Were the note
        // added at each tick, it would stand in the caption twice by now.
        QSignalSpy ticks(window->smtpTest()->TimerThreadCheckSMTPConnection(), &QTimer::timeout);
        QVERIFY(ticks.wait());
        QCOMPARE(start->text(), noted);
        cancel->click();
        QTRY_VERIFY(!window->smtpTest()->isRunning());
        QCOMPARE(start->text(), WManageConfiguration::SayBBCheckConnectionSMTP());
        QVERIFY(start->isEnabled());
        QVERIFY(!cancel->isEnabled());
        // A cancelled mail must leave the queue as well, or the next test would send it.
        QVERIFY(window->smtpTest()->SocketSendMail()->messages().isEmpty());
    }

    // Space on the test button starts a test and leaves the focus on "Cancel"; Space there
    // ends it and gives the focus back to the test button.
    void keyboardFollowsACancelledTest()
    {
        LoopbackServer silent;
        WManageConfiguration* window = open();
        fillSmtp(window, QString::number(silent.port()), 0);
        QPushButton* start = focusedOnItsTab(window, u"BBCheckConnectionSMTP"_s);
        QPushButton* cancel = button(window, u"BBCheckConnectionSMTPCancel"_s);
        // Space acts as a click on the focused button. Starting the test disables that button, so
        // the focus would be lost to the keyboard user if it were not moved to "Cancel".
        QTest::keyClick(start, Qt::Key_Space);
        QVERIFY(window->smtpTest()->isRunning());
        QCOMPARE(QApplication::focusWidget(), cancel);
        QTest::keyClick(cancel, Qt::Key_Space);
        QTRY_VERIFY(!window->smtpTest()->isRunning());
        QCOMPARE(start->text(), WManageConfiguration::SayBBCheckConnectionSMTP());
        QCOMPARE(QApplication::focusWidget(), start);
    }

    // A failed test leaves the focus on its button, read with the new caption; Space there
    // opens the result window on its server line, Tab walks its stops round, and Space on
    // "Close" gives the focus back to the test button, read with its idle caption again.
    void keyboardThroughAFailedTest()
    {
        WManageConfiguration* window = open();
        // Nothing listens on this port, so the connection is refused and the test fails soon,
        // without any timeout.
        fillSmtp(window, QString::number(LoopbackServer::closedPort()), 0);
        QPushButton* start = focusedOnItsTab(window, u"BBCheckConnectionSMTP"_s);
        QTest::keyClick(start, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!window->smtpTest()->isRunning(), 30000);
        QCOMPARE(start->text(), WManageConfiguration::SayServerConnectionFailed());
        QCOMPARE(QApplication::focusWidget(), start);
        QCOMPARE(spokenName(start), WManageConfiguration::SayServerConnectionFailed());

        QStringList walked;
        bool closed = false;
        // The callback runs inside the key press further down that opens the result window. It
        // waits for the focus to arrive in that window first, as the walk starts from the control
        // that holds it.
        whenShown<WConnectionTestErrorOutput>([&walked, &closed](QWidget* shown) {
            QTRY_VERIFY(QApplication::focusWidget() &&
                        QApplication::focusWidget()->window() == shown);
            // Sends Tab to the control that has the focus at that moment and then notes where the
            // focus went. A key sent to one fixed control would not follow the walk.
            const auto key = [&walked](int modifiers) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                                Qt::KeyboardModifiers(modifiers));
                walked.append(QApplication::focusWidget()->objectName());
            };
            walked.append(QApplication::focusWidget()->objectName());
            for (int i = 0; i < 3; ++i)
                key(Qt::NoModifier);
            // Three steps forward lead round to the server line again. Four steps back then go
            // over "Close", the output and the server line to "Close" once more, so the Space that
            // follows presses the button. With the starting point that makes the eight names
            // compared below.
            for (int i = 0; i < 4; ++i)
                key(Qt::ShiftModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            closed = true;
        });
        QTest::keyClick(start, Qt::Key_Space);
        QVERIFY(closed);
        QCOMPARE(walked, QStringList({u"TFServerInfo"_s, u"TAServerOutput"_s, u"BBAction1"_s,
                                      u"TFServerInfo"_s, u"BBAction1"_s, u"TAServerOutput"_s,
                                      u"TFServerInfo"_s, u"BBAction1"_s}));
        // The focus comes back with the activation of the preferences window, which may arrive
        // after the key press has returned; so it is awaited.
        QTRY_COMPARE(QApplication::focusWidget(), start);
        QCOMPARE(spokenName(start), WManageConfiguration::SayBBCheckConnectionSMTP());
    }

    // Closing the window during a test leaves no timer and no connection.
    void closingTheWindowEndsTheTest()
    {
        LoopbackServer silent;
        WManageConfiguration* window = open();
        fillSmtp(window, QString::number(silent.port()), 0);
        button(window, u"BBCheckConnectionSMTP"_s)->click();
        QVERIFY(silent.waitForClient());
        // Fetched while the window is open and read after it has closed, so the timer object has
        // to live on past the close.
        QTimer* timer = window->smtpTest()->TimerThreadCheckSMTPConnection();
        window->FlagCloseWindowImmediately = true;
        QVERIFY(window->close());
        QVERIFY(!timer->isActive());
        // Seen from the server's end: the state changes once the client's close has arrived there,
        // so it is awaited.
        QTRY_COMPARE(silent.client()->state(), QAbstractSocket::UnconnectedState);
    }

    void incompleteMailFields_data()
    {
        QTest::addColumn<QString>("empty");
        for (const char* name : {"TFSMTPServerAddress", "TFSMTPPort", "TFSMTPUserName",
                                 "TFSMTPPassword", "TFSMTPSender", "TFSMTPDefaultRecipient"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void incompleteMailFields()
    {
        QFETCH(QString, empty);
        WManageConfiguration* window = open();
        fillSmtp(window, u"25"_s, 0);
        // All fields are filled first and then one is emptied, so that field alone can be the
        // reason for the dialogue.
        field(window, empty)->clear();
        noteDialogues();
        button(window, u"BBCheckConnectionSMTP"_s)->click();
        QCOMPARE(m_dialogues, QStringList{u"WFeatureRequiresConfiguration: Software "
                                          "configuration incomplete !"_s});
        QVERIFY(!window->smtpTest()->isRunning());
        // The map stays empty when the test is turned down before its start; an entry here would
        // look like the result of a test that never ran.
        QVERIFY(window->ThreadCheckSMTPConnectionCommunication().isEmpty());
        QVERIFY(button(window, u"BBCheckConnectionSMTP"_s)->isEnabled());
    }

    // ------------------------------------------------------------ SMS

    void gatewayGetsTheMessage_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("message");
        const QByteArray head = "Velmoran%20%7C%20Sample%20text%20message%20%28";
        // The sample text holds ä, ö, ü and €. In UTF-8 these are C3 A4, C3 B6, C3 BC and E2 82
        // AC; in Latin-9 one byte each, E4, F6, FC and A4. The euro sign is what tells Latin-9
        // from Latin-1, where A4 is another character.
        QTest::newRow("UTF-8") << u"UTF-8"_s << head + "%C3%A4%C3%B6%C3%BC%E2%82%AC%29%20%21";
        QTest::newRow("Latin-9") << u"Latin-9 (ISO 8859-15)"_s << head + "%E4%F6%FC%A4%29%20%21";
        // Each unit is written with its low byte first: "V" is 0056, gives the bytes 56 00 and is
        // expected as "V%00". Building the bytes by hand keeps the expected value independent of
        // the converter under test.
        QByteArray utf16;
        for (const char16_t unit : SmsGatewayTest::sampleMessage().toStdU16String())
            utf16 += QByteArray(1, char(unit & 0xFF)) + QByteArray(1, char(unit >> 8));
        QTest::newRow("UTF-16LE") << u"UTF-16LE"_s << utf16.toPercentEncoding();
        // With a name that no converter knows, the request still goes out, with an empty text
        // parameter.
        QTest::newRow("unknown name") << u"EBCDIC"_s << QByteArray();
    }
    void gatewayGetsTheMessage()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, message);
        HttpScriptServer gateway(
            HttpScriptServer::reply(HttpScriptServer::response(200, "OK 1 sent")));
        WManageConfiguration* window = open();
        fillSms(window, gateway.url(kTags), 0, encoding, u"OK"_s);
        if (encoding == u"EBCDIC"_s) {
            // Not offered by the menu: the test is started with the stored text as it is.
            auto* encodings = window->findChild<QComboBox*>(u"PMSMSGatewayEncoding"_s);
            encodings->addItem(encoding);
            encodings->setCurrentIndex(encodings->count() - 1);
        }
        QCOMPARE(runTest(window, true), WManageConfiguration::SayServerConnectionOK());
        QCOMPARE(gateway.requests().size(), 1);
        QCOMPARE(target(gateway.requests().first()), "/send?to=%2B49%20170%2F1&text=" + message);
        const QVariantMap result = window->ThreadCheckSMSConnectionCommunication();
        // The link kept in the result must be the one that was requested, with both tags replaced
        // and encoded, because the details window shows it.
        QCOMPARE(result.value(u"GatewayURL"_s).toString(),
                 gateway.url(u"/send?to=%2B49%20170%2F1&text="_s + QString::fromLatin1(message)));
        QCOMPARE(result.value(u"SMSHTTPStatusCode"_s), 200);
        QCOMPARE(result.value(u"SMSGatewayReturnContents"_s), u"OK 1 sent"_s);
    }

    void verdict_data()
    {
        QTest::addColumn<QString>("successValue");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("caption");
        // Pieces of the reply: sent chunked, one chunk each; none: the reply with its length.
        QTest::addColumn<QByteArrayList>("chunks");
        const QString ok = WManageConfiguration::SayServerConnectionOK();
        const QString failed = WManageConfiguration::SayServerConnectionFailed();
        const QByteArrayList whole;
        QTest::newRow("word found") << u"sent"_s << 200 << QByteArray("OK: 1 sent") << ok << whole;
        QTest::newRow("pattern found")
            << u"^OK: \\d+"_s << 200 << QByteArray("OK: 12") << ok << whole;
        QTest::newRow("status takes no part")
            << u"sent"_s << 500 << QByteArray("sent") << ok << whole;
        QTest::newRow("not found")
            << u"sent"_s << 200 << QByteArray("queue full") << failed << whole;
        QTest::newRow("letter case counts")
            << u"SENT"_s << 200 << QByteArray("sent") << failed << whole;
        // The pattern's "$" matches at the end of the whole reply and not before a line break
        // within it, so "sent\nmore" does not pass for "^sent$".
        QTest::newRow("one line: $ at the end only")
            << u"^sent$"_s << 200 << QByteArray("sent\nmore") << failed << whole;
        // Without a success value the reply cannot be judged. A status of 200 then gives the
        // caption for an unknown outcome, and in the next row 500 counts as a failure. With a
        // value set the status takes no part, as the row with 500 and "sent" shows.
        QTest::newRow("empty value, 200")
            << QString() << 200 << QByteArray("whatever")
            << WManageConfiguration::SayServerUnknownSuccessState() << whole;
        QTest::newRow("empty value, 500")
            << QString() << 500 << QByteArray("error") << failed << whole;
        // The reply holds the very characters "(sent", yet the test fails: a pattern that does not
        // compile is not searched as plain text instead.
        QTest::newRow("invalid pattern")
            << u"(sent"_s << 200 << QByteArray("(sent") << failed << whole;
        // The value is searched in the reply the gateway sent, without its chunk framing, and
        // the details show that reply.
        QTest::newRow("word split by a chunk boundary")
            << u"^OK: 1 sent$"_s << 200 << QByteArray("OK: 1 sent") << ok
            << QByteArrayList{"OK: 1 se", "nt"};
        QTest::newRow("not found, chunked") << u"sent"_s << 200 << QByteArray("queue full")
                                            << failed << QByteArrayList{"queue ", "full"};
    }
    void verdict()
    {
        QFETCH(QString, successValue);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, caption);
        QFETCH(QByteArrayList, chunks);
        // Checks the table and not the program: the pieces have to add up to the reply, as "OK: 1
        // se" and "nt" give "OK: 1 sent".
        QCOMPARE(chunks.isEmpty() ? reply : chunks.join(), reply);
        HttpScriptServer gateway(HttpScriptServer::reply(
            chunks.isEmpty() ? HttpScriptServer::response(status, reply)
                             : HttpScriptServer::chunkedResponse(status, chunks)));
        WManageConfiguration* window = open();
        fillSms(window, gateway.url(kTags), 0, u"UTF-8"_s, successValue);
        QCOMPARE(runTest(window, true), caption);
        QVERIFY(button(window, u"BBCheckConnectionSMS"_s)->isEnabled());
        QVERIFY(!button(window, u"BBCheckConnectionSMSCancel"_s)->isEnabled());
        // Rows that end in OK stop here. The others, the unknown outcome among them, go on to open
        // the details with a second click on the same button.
        if (caption == WManageConfiguration::SayServerConnectionOK())
            return;
        // The details show the status and the reply as the gateway sent them.
        Shown shown;
        readResultWindow(&shown);
        button(window, u"BBCheckConnectionSMS"_s)->click();
        QVERIFY(shown.closed);
        QCOMPARE(shown.headline, u"Messaging gateway raw output..."_s);
        QCOMPARE(
            shown.server,
            u"HTTP(S): "_s +
                window->ThreadCheckSMSConnectionCommunication().value(u"GatewayURL"_s).toString());
        QCOMPARE(shown.output,
                 u"HTTP status code: %1\n\n"_s.arg(status) + QString::fromUtf8(reply));
        QCOMPARE(button(window, u"BBCheckConnectionSMS"_s)->text(),
                 WManageConfiguration::SayBBCheckConnectionSMS());
    }

    void secureGateway_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("connectionType");
        // Method 0 goes with plain HTTP in the other tests. Here the link says https, and the
        // scheme of the link decides that the secure socket is used.
        QTest::newRow("method 0 negotiates") << u"https"_s << 0 << int(TlsSocket::SecureProtocols);
        QTest::newRow("TLS 1.2") << u"https"_s << 4 << int(TlsSocket::TlsV1_2);
        QTest::newRow("scheme in capitals") << u"HTTPS"_s << 1 << int(TlsSocket::SecureProtocols);
    }
    void secureGateway()
    {
        QFETCH(QString, scheme);
        QFETCH(int, method);
        QFETCH(int, connectionType);
        TlsLoopbackServer gateway(
            TestCertificates::instance().localhostFile(),
            TlsLoopbackServer::replyOnRequest(HttpScriptServer::response(200, "Queued")));
        QVERIFY(gateway.start());
        WManageConfiguration* window = open();
        const QString link = scheme + u"://127.0.0.1:%1"_s.arg(gateway.port()) + kTags;
        fillSms(window, link, method, u"Latin-9 (ISO 8859-15)"_s, u"Queued"_s);
        // The method menu writes its own scheme into the link; the link typed last stands.
        field(window, u"TFSMSGatewayAddress"_s)->setText(link);
        // A value that no row expects. If the test did not set the type itself, this one would
        // still be there afterwards and the comparison would fail.
        window->smsTest()->SocketSendSMSSecure()->setConnectionType(TlsSocket::TlsV1_0);
        QCOMPARE(runTest(window, true), WManageConfiguration::SayServerConnectionOK());
        QCOMPARE(window->smsTest()->SocketSendSMSSecure()->connectionType(), connectionType);
        QVERIFY(gateway.received().contains("to=%2B49%20170%2F1&text="));
        // The sample text's ä, ö, ü and € as Latin-9 bytes, which shows that the chosen encoding
        // holds on the secure path as well.
        QVERIFY(gateway.received().contains("%E4%F6%FC%A4"));
    }

    void closedPort()
    {
        const quint16 port = LoopbackServer::closedPort();
        WManageConfiguration* window = open();
        fillSms(window, u"http://127.0.0.1:%1"_s.arg(port) + kTags, 0, u"UTF-8"_s, u"OK"_s);
        QCOMPARE(runTest(window, true), WManageConfiguration::SayServerConnectionFailed());
        const QVariantMap result = window->ThreadCheckSMSConnectionCommunication();
        QCOMPARE(result.value(u"SMSErrorCode"_s), 103);
        QCOMPARE(result.value(u"SMSErrorMessage"_s), u"Server not found - URL misspelled ?"_s);
        QCOMPARE(errorLines(), QStringList{u"WManageConfiguration.SocketSendSMS.Error: HTTP "
                                           "service error (code 103)."_s});
        Shown shown;
        readResultWindow(&shown);
        button(window, u"BBCheckConnectionSMS"_s)->click();
        QCOMPARE(shown.headline, u"Server error information..."_s);
        // The code and the text are parted by one line break here; the SMTP details have an empty
        // line between them.
        QCOMPARE(shown.output, u"103\nServer not found - URL misspelled ?"_s);
    }

    // A gateway that takes the request and ends the connection without a byte of answer has
    // not answered: the connection was lost, which fails the test.
    void unansweredGateway_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("closed") << u"close"_s;
        QTest::newRow("reset") << u"reset"_s;
        QTest::newRow("closed over TLS") << u"tls"_s;
    }
    void unansweredGateway()
    {
        QFETCH(QString, ending);
        // Both servers exist in every row, but the TLS one is started in its own row alone. In all
        // three the request is taken and no byte of an answer is sent.
        HttpScriptServer plain(
            ending == u"reset"_s ? HttpScriptServer::reset()
                                 : [](const QByteArray&, QTcpSocket* client) { client->close(); });
        TlsLoopbackServer secure(TestCertificates::instance().localhostFile(),
                                 TlsLoopbackServer::closeOnRequest());
        const bool tls = ending == u"tls"_s;
        if (tls)
            QVERIFY(secure.start());
        WManageConfiguration* window = open();
        const QString link = tls ? u"https://127.0.0.1:%1"_s.arg(secure.port())
                                 : u"http://127.0.0.1:%1"_s.arg(plain.port());
        // The success value is left empty, so the failure cannot come from a search in the reply;
        // it has to come from the lost connection.
        fillSms(window, link + kTags, tls ? 4 : 0, u"UTF-8"_s, QString());
        QCOMPARE(runTest(window, true), WManageConfiguration::SayServerConnectionFailed());
        // Makes sure that the request had arrived. A failure before that point would be one of
        // connecting and not the case meant here.
        QVERIFY(tls ? secure.received().startsWith("GET /send?") : plain.requests().size() == 1);
        const QVariantMap result = window->ThreadCheckSMSConnectionCommunication();
        QCOMPARE(result.value(u"SMSErrorCode"_s), 102);
        QCOMPARE(result.value(u"SMSErrorMessage"_s), u"Lost connection too early !"_s);
        // A status in the result would make the details window show the reply view and leave out
        // the error, see the row "status wins over error" in resultWindowTexts_data().
        QVERIFY(!result.contains(u"SMSHTTPStatusCode"_s));
        QCOMPARE(errorLines(),
                 QStringList{tls ? u"WManageConfiguration.SocketSendSMSSecure.Error: HTTPS "
                                   "service error (code 102)."_s
                                 : u"WManageConfiguration.SocketSendSMS.Error: HTTP service "
                                   "error (code 102)."_s});
    }

    // Peers that answer 200 and end the connection, in order, with a reset or (TLS) with the
    // TCP close alone, at a record's end or inside one, before or at the end of their answer,
    // on each path that calls a gateway: the SMS alert, the URL call and the SMS gateway test,
    // plain and over TLS. An answer that ends before its end is known and reached is a lost
    // connection (102) with its cause in the log, once; one whose chunk framing cannot be read
    // says so (111); a whole answer, also one after interim answers, succeeds.
    void gatewayAnswers_data()
    {
        using Ending = AnsweringPeers::Ending;
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("cause");
        // The three heads differ in how the end of the body is known: by a count, by a last chunk
        // of size 0, or by the end of the connection alone. With 1000 bytes announced and ten sent
        // the answer is cut short; the same ten bytes are a whole answer when the head announces
        // 10 or gives no length.
        const QByteArray announced = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray unannounced = "HTTP/1.1 200 OK\r\n\r\n";
        const QByteArray reached = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
        // Two interim answers, 100 and 103, which must be read and passed over until the final
        // status line comes. Taking the first head for the answer would give a status other than
        // 200.
        const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n"
                                   "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n";
        // A close without the alert or inside a record is TLS's own; where reading the answer
        // does not depend on the transport, one of them is enough.
        enum Transports { Both, PlainOnly, TlsOnly };
        struct Peer
        {
            const char* name;
            QByteArray answer;
            Ending ending;
            int code;
            const char* cause;
            Transports transports = Both;
        };
        // Searched for in the log line; code 102 is the lost connection.
        const char* lost = "error code 102";
        const Peer peers[] = {
            {"length short, closed", announced + "0123456789", Ending::Close, 102, lost},
            {"length short, reset", announced + "0123456789", Ending::Reset, 102, lost},
            {"head only", announced, Ending::Close, 102, lost},
            {"chunks without the last", chunked + "5\r\nhello\r\n", Ending::Close, 102, lost},
            {"no length, reset", unannounced + "0123456789", Ending::Reset, 102, lost},
            {"length reached", reached, Ending::Close, 0, ""},
            {"last chunk", chunked + "5\r\nhello\r\n0\r\n\r\n", Ending::Close, 0, ""},
            {"no length, closed", unannounced + "0123456789", Ending::Close, 0, ""},
            // Many servers end TLS with the TCP close alone: it ends a body without a length,
            // and no other, and only between two records.
            {"length short, closed without the alert", announced + "0123456789",
             Ending::CloseWithoutTlsAlert, 102, lost, TlsOnly},
            {"no length, closed without the alert", unannounced + "0123456789",
             Ending::CloseWithoutTlsAlert, 0, "", TlsOnly},
            {"no length, closed inside a TLS record", unannounced + "0123456789",
             Ending::CloseInsideTlsRecord, 102, "Connection closed inside a TLS record", TlsOnly},
            {"interim answers, then a whole one", interim + reached, Ending::Close, 0, "", TlsOnly},
            {"chunk size not a number", chunked + "zz\r\nhello\r\n0\r\n\r\n", Ending::Close, 111,
             "could not be read (Invalid chunk size)", PlainOnly},
        };
        for (const char* path : {"alert", "call", "test"}) {
            for (const bool tls : {false, true}) {
                for (const Peer& peer : peers) {
                    // Skips a peer that is meant for the other transport. Of the 13 peers eight
                    // run on both, four over TLS alone and one plain alone, so a path gets 9 plain
                    // and 12 TLS rows, and the three paths together 63.
                    if (peer.transports == (tls ? PlainOnly : TlsOnly))
                        continue;
                    QTest::addRow("%s, %s, %s", path, tls ? "TLS" : "plain", peer.name)
                        << QString::fromLatin1(path) << tls << peer.answer << peer.ending
                        << peer.code << QString::fromLatin1(peer.cause);
                }
            }
        }
    }
    void gatewayAnswers()
    {
        QFETCH(QString, path);
        QFETCH(bool, tls);
        QFETCH(QByteArray, answer);
        QFETCH(AnsweringPeers::Ending, ending);
        QFETCH(int, code);
        QFETCH(QString, cause);
        // Code 0 in the table stands for an answer that was received whole; all expectations below
        // branch on it.
        const bool whole = code == 0;
        AnsweringPeers peers(answer, ending);
        QVERIFY(peers.isListening());
        const quint16 port = peers.port(tls);
        const QString link = peers.url(tls, kTags);
        QStringList lines;
        ActivityLog::setWriter(
            [&lines](const QString& text, const QDateTime&) { lines.append(text); });
        // The writer holds a reference to the local list. The guard takes it out on every way out
        // of the function, also when a failed check returns early, so no later line is written
        // into a list that is gone.
        const auto unhook = qScopeGuard([] { ActivityLog::setWriter(nullptr); });
        const auto causes = [this](const QString& sender) {
            return m_session->workspace().logMessages().filter(sender);
        };

        if (path == u"alert"_s) {
            // The alert reads its gateway from the settings and has no window, so the link is put
            // there directly.
            QVariantMap& settings = m_session->app().ConfigDetails;
            settings.insert(ConfigKey::SMSGatewayAddress, link);
            settings.insert(ConfigKey::SMSGatewayStatus, true);
            settings.insert(ConfigKey::SMSDefaultRecipient, u"1"_s);
            // Empty until the callback has run, which tells "no answer yet" from "answered with a
            // failure". The callback writes to this local, so the function waits for it before
            // going on.
            std::optional<Notifications::SendSMSResult> result;
            Notifications::sendSMSNow(
                QString(), u"m"_s,
                [&result](const Notifications::SendSMSResult& r) { result = r; });
            QTRY_VERIFY(result.has_value());
            QCOMPARE(result->value(u"Status"_s).toBool(), whole);
            QCOMPARE(lines, QStringList{whole ? SayProject::NotificationSMSSuccess()
                                              : SayProject::NotificationSMSError()});
            const QStringList logged = causes(u"SendSMS"_s);
            QCOMPARE(logged.size(), whole ? 0 : 1);
            if (!whole)
                QVERIFY2(logged.first().contains(cause), qPrintable(logged.first()));
        } else if (path == u"call"_s) {
            // The returned call removes itself when it is done. QPointer turns null at that
            // moment, which makes it the sign that the call has ended.
            QPointer<CNotificationHTTPSocket> call =
                Notifications::startURLCall(link, port, false, QString(), QString(), QString());
            QTRY_VERIFY(call.isNull());
            QCOMPARE(lines, QStringList{whole ? SayProject::NotificationURLSuccess()
                                              : SayProject::NotificationURLError()});
            const QStringList logged = causes(u"CNotificationHTTP"_s);
            QCOMPARE(logged.size(), whole ? 0 : 1);
            if (!whole)
                QVERIFY2(logged.first().contains(cause), qPrintable(logged.first()));
        } else {
            WManageConfiguration* window = open();
            // With an empty success value a whole answer ends in the unknown outcome, so that
            // caption stands for success in this path. Method 4 keeps the menu in line with an
            // https link.
            fillSms(window, link, tls ? 4 : 0, u"UTF-8"_s, QString());
            const QString caption = runTest(window, true);
            const QVariantMap result = window->ThreadCheckSMSConnectionCommunication();
            if (whole) {
                QCOMPARE(caption, WManageConfiguration::SayServerUnknownSuccessState());
                QCOMPARE(result.value(u"SMSHTTPStatusCode"_s), 200);
                QCOMPARE(errorLines(), QStringList());
                return;
            }
            QCOMPARE(caption, WManageConfiguration::SayServerConnectionFailed());
            QCOMPARE(result.value(u"SMSErrorCode"_s), code);
            // The window keeps its fixed texts; the log line before the error names the cause.
            QCOMPARE(result.value(u"SMSErrorMessage"_s), code == 102
                                                             ? u"Lost connection too early !"_s
                                                             : u"Unspecific network error !"_s);
            const QStringList logged = errorLines();
            // Two lines in this order: the cause in the socket's words, then the general error
            // with its code. The alert and the URL call above write a single line that holds the
            // cause.
            QCOMPARE(logged.size(), 2);
            QVERIFY2(logged.first().contains(cause), qPrintable(logged.first()));
            QCOMPARE(logged.last(), tls ? u"WManageConfiguration.SocketSendSMSSecure.Error: HTTPS "
                                          "service error (code %1)."_s.arg(code)
                                        : u"WManageConfiguration.SocketSendSMS.Error: HTTP service "
                                          "error (code %1)."_s.arg(code));
        }
    }

    // Gateways that flood, stay silent, send garbage or one endless head line: one outcome
    // each, its code and text, and no more of the reply kept than the verdict needs.
    void hostileGateways_data()
    {
        QTest::addColumn<QByteArray>("head");
        // How much the server sends after the head: 0 is nothing more, -1 goes on without end, and
        // any other number is a count of bytes.
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("errorMessage");
        QTest::addColumn<qint64>("replyBytes");
        const QString failed = WManageConfiguration::SayServerConnectionFailed();
        const QString timeout = SayProject::LogMessageTimeout();
        const QByteArray ok = "HTTP/1.0 200 OK\r\n";
        // The -1 in the last column is a filler for rows that fail: the test returns before it
        // compares the size of a reply.
        QTest::newRow("silence") << QByteArray() << qint64(0) << failed << 104 << timeout
                                 << qint64(-1);
        // No length is announced, so the body would end with the connection, and that stays open.
        // Nothing but the timeout can finish this test.
        QTest::newRow("endless body") << ok + "\r\n"
                                      << qint64(-1) << failed << 104 << timeout << qint64(-1);
        QTest::newRow("large body")
            << ok + "Content-Length: 8388608\r\n\r\n"
            << qint64(8388608) << WManageConfiguration::SayServerUnknownSuccessState() << 0
            << QString() << qint64(8388608);
        // An answer that cannot be read: the log says why (below).
        QTest::newRow("garbage") << QByteArray("\x01\x02 not http\r\n\r\n") << qint64(0) << failed
                                 << 111 << u"Not an HTTP status line"_s << qint64(-1);
        QTest::newRow("endless head line")
            << ok + "X-Long: " << qint64(-1) << failed << 111
            << u"Response head larger than 65536 bytes"_s << qint64(-1);
    }
    void hostileGateways()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, filler);
        QFETCH(QString, caption);
        QFETCH(int, errorCode);
        QFETCH(QString, errorMessage);
        QFETCH(qint64, replyBytes);
        Clock::freezeMicroseconds();
        LoopbackServer gateway(LoopbackServer::streamOnRequest(head, filler));
        WManageConfiguration* window = open();
        fillSms(window, u"http://127.0.0.1:%1"_s.arg(gateway.port()) + kTags, 0, u"UTF-8"_s,
                QString());
        button(window, u"BBCheckConnectionSMS"_s)->click();
        QVERIFY(gateway.waitForClient());
        // As with the mail servers: the frozen clock holds the timeout back until it is moved past
        // 45 seconds. The other rows have to end by themselves.
        if (errorCode == 104) {
            QTest::qWait(300);
            QVERIFY(window->smsTest()->isRunning());
            Clock::advanceMicroseconds(45'000'001);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window->smsTest()->isRunning(), 20000);
        QCOMPARE(button(window, u"BBCheckConnectionSMS"_s)->text(), caption);
        const QVariantMap result = window->ThreadCheckSMSConnectionCommunication();
        HttpClient* client = window->smsTest()->SocketSendSMS();
        // Holds in the failing rows too. With the endless body in particular, the memory used must
        // not grow with what the gateway sends.
        QVERIFY(client->bodyBytesKept() <= SmsGateway::KeptReplyBytes);
        if (errorCode != 0) {
            QCOMPARE(result.value(u"SMSErrorCode"_s).toInt(), errorCode);
            const QString errorLine =
                u"WManageConfiguration.SocketSendSMS.Error: HTTP service error (code %1)."_s.arg(
                    errorCode);
            if (errorCode == 111) {
                // The window's text is the same for every unreadable answer; the log names it.
                QCOMPARE(result.value(u"SMSErrorMessage"_s).toString(),
                         u"Unspecific network error !"_s);
                const QStringList logged = errorLines();
                QCOMPARE(logged.size(), 2);
                QCOMPARE(logged.first(),
                         u"WManageConfiguration.SocketSendSMS: The SMS gateway's answer could "
                         "not be read (%1)."_s.arg(errorMessage));
                QCOMPARE(logged.last(), errorLine);
                return;
            }
            QCOMPARE(result.value(u"SMSErrorMessage"_s).toString(), errorMessage);
            QCOMPARE(errorLines(), QStringList{errorLine});
            return;
        }
        // The count covers all the bytes received, while the text stops at KeptReplyBytes. The
        // filler is plain ASCII, one byte to a character, so the length of the text can be
        // compared with a number of bytes.
        QCOMPARE(result.value(u"SMSGatewayReturnBytes"_s).toLongLong(), replyBytes);
        QCOMPARE(result.value(u"SMSGatewayReturnContents"_s).toString().size(),
                 SmsGateway::KeptReplyBytes);
        QCOMPARE(client->bodyBytesKept(), SmsGateway::KeptReplyBytes);
        // The details show the beginning and say that the reply was cut.
        Shown shown;
        readResultWindow(&shown);
        button(window, u"BBCheckConnectionSMS"_s)->click();
        QVERIFY(shown.closed);
        QVERIFY(shown.output.startsWith(u"HTTP status code: 200\n\nxxx"_s));
        // The 200 characters of allowance cover the status line in front and the note about the
        // cut at the end.
        QVERIFY(shown.output.size() < WConnectionTestErrorOutput::ShownReplyCharacters + 200);
        QVERIFY2(
            shown.output.endsWith(u"\n(Cut: the first 10,000 of 8,388,608 bytes are shown.)"_s),
            qPrintable(shown.output.right(100)));
    }

    // A gateway that never takes the connection: the note after 20 s, once; cancel: idle.
    void silentGatewayNoteThenCancel()
    {
        Clock::freezeMicroseconds();
        LoopbackServer gateway;
        // Differs from the silent mail server, which accepts the connection and then says nothing.
        // Here the client stays in the middle of connecting, so there is no client to wait for,
        // and note and cancel must work in that state as well.
        QVERIFY(gateway.stopAnswering());
        WManageConfiguration* window = open();
        fillSms(window, u"http://127.0.0.1:%1"_s.arg(gateway.port()) + kTags, 0, u"UTF-8"_s,
                u"OK"_s);
        QPushButton* start = button(window, u"BBCheckConnectionSMS"_s);
        QPushButton* cancel = button(window, u"BBCheckConnectionSMSCancel"_s);
        start->click();
        QTRY_COMPARE(start->text(), Say1::WorkingPleaseWait());
        Clock::advanceMicroseconds(20'000'001);
        const QString noted = Say1::WorkingPleaseWait() + u" (test takes longer than usual)"_s;
        QTRY_COMPARE(start->text(), noted);
        QSignalSpy ticks(window->smsTest()->TimerThreadCheckSMSConnection(), &QTimer::timeout);
        // Another tick after the note, to see that the caption is not extended a second time.
        QVERIFY(ticks.wait());
        QCOMPARE(start->text(), noted);
        cancel->click();
        QTRY_VERIFY(!window->smsTest()->isRunning());
        QCOMPARE(start->text(), WManageConfiguration::SayBBCheckConnectionSMS());
        QVERIFY(start->isEnabled());
        QVERIFY(!cancel->isEnabled());
    }

    void incompleteSmsFields_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<bool>("starts");
        const QString gateway = u"http://127.0.0.1:9/send"_s;
        QTest::newRow("empty link") << QString() << u"1"_s << false;
        QTest::newRow("no message tag") << gateway + u"?to=<.Recipients>"_s << u"1"_s << false;
        QTest::newRow("no recipients tag")
            << gateway + u"?t=<.MessageContents>"_s << u"1"_s << false;
        QTest::newRow("empty recipient") << gateway + kTags.mid(5) << QString() << false;
        // The one row that starts: the tags are found whatever their letter case. What becomes of
        // the request does not matter here, as the test looks no further than the start.
        QTest::newRow("tags in other letter case")
            << gateway + u"?to=<.recipients>&t=<.MESSAGECONTENTS>"_s << u"1"_s << true;
    }
    void incompleteSmsFields()
    {
        QFETCH(QString, link);
        QFETCH(QString, recipient);
        QFETCH(bool, starts);
        WManageConfiguration* window = open();
        fillSms(window, link, 0, u"UTF-8"_s, u"OK"_s, recipient);
        noteDialogues();
        button(window, u"BBCheckConnectionSMS"_s)->click();
        // Start and dialogue exclude each other, so one flag answers both: a test that runs has
        // shown no dialogue, and one that was turned down has shown exactly one.
        QCOMPARE(window->smsTest()->isRunning(), starts);
        QCOMPARE(m_dialogues.isEmpty(), starts);
        if (!starts)
            QCOMPARE(m_dialogues, QStringList{u"WFeatureRequiresConfiguration: Software "
                                              "configuration incomplete !"_s});
    }

    void linkDown_data()
    {
        QTest::addColumn<bool>("sms");
        QTest::newRow("SMTP") << false;
        QTest::newRow("SMS") << true;
    }
    void linkDown()
    {
        QFETCH(bool, sms);
        NetworkState::setLinkOverride(false);
        WManageConfiguration* window = open();
        // Both forms are filled in completely, so missing settings cannot be the reason. The link
        // is found to be down before any connection is tried.
        fillSmtp(window, u"25"_s, 0);
        fillSms(window, u"http://127.0.0.1:9"_s + kTags, 0, u"UTF-8"_s, u"OK"_s);
        noteDialogues();
        button(window, sms ? u"BBCheckConnectionSMS"_s : u"BBCheckConnectionSMTP"_s)->click();
        QCOMPARE(m_dialogues,
                 QStringList{u"WGenericOneButtonDialogue: "_s +
                             SayProject::WindowNotificationDisconnectedFromNetworkHeadline()});
        QVERIFY(!window->smtpTest()->isRunning());
        QVERIFY(!window->smsTest()->isRunning());
    }

    // ------------------------------------------------------------ result window

    void resultWindowTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("output");
        const QString error = u"Server error information..."_s;
        const QString raw = u"Messaging gateway raw output..."_s;
        // A value that is missing from the result is shown as "---". SMTP puts an empty line
        // between code and text, the SMS error view just a line break.
        QTest::newRow("SMTP, nothing recorded")
            << u"SMTP(S)"_s << QVariantMap{} << error << u"SMTP(S): "_s << u"---\n\n---"_s;
        QTest::newRow("SMTP, code and message")
            << u"SMTP(S)"_s
            << QVariantMap{{u"SMTPServerAddress"_s, u"mail.test"_s},
                           {u"SMTPErrorCode"_s, 550},
                           {u"SMTPErrorMessage"_s, u"550 no"_s}}
            << error << u"SMTP(S): mail.test"_s << u"550\n\n550 no"_s;
        QTest::newRow("SMS, status without reply")
            << u"HTTP(S)"_s << QVariantMap{{u"SMSHTTPStatusCode"_s, 404}} << raw << u"HTTP(S): "_s
            << u"HTTP status code: 404\n\n---"_s;
        // The reply is there but empty, so nothing follows the status, whereas the row without a
        // reply shows "---". The error code in the map is passed over once a status is known.
        QTest::newRow("SMS, status wins over error")
            << u"HTTP(S)"_s
            << QVariantMap{{u"GatewayURL"_s, u"http://gw"_s},
                           {u"SMSHTTPStatusCode"_s, 200},
                           {u"SMSGatewayReturnContents"_s, QString()},
                           {u"SMSErrorCode"_s, 102}}
            << raw << u"HTTP(S): http://gw"_s << u"HTTP status code: 200\n\n"_s;
        QTest::newRow("SMS, nothing recorded")
            << u"HTTP(S)"_s << QVariantMap{} << error << u"HTTP(S): "_s << u"---\n---"_s;
        // Masked before it is cut: cut first, the password would lose its "@".
        QTest::newRow("SMS, reply with a long password in a link")
            << u"HTTP(S)"_s
            << QVariantMap{{u"SMSHTTPStatusCode"_s, 200},
                           {u"SMSGatewayReturnContents"_s,
                            u"Sent by https://user:"_s + QString(12000, u'p') + u"@gw.test/"_s}}
            << raw << u"HTTP(S): "_s << u"HTTP status code: 200\n\nSent by https://***@gw.test/"_s;
        // A kind that is neither of the two leaves server line and output empty, although the map
        // holds an SMTP code, and touches neither button.
        QTest::newRow("another kind")
            << u"FTP"_s << QVariantMap{{u"SMTPErrorCode"_s, 1}} << error << QString() << QString();
    }
    void resultWindowTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, result);
        QFETCH(QString, headline);
        QFETCH(QString, server);
        QFETCH(QString, output);
        WManageConfiguration* window = open();
        QPushButton* smtp = button(window, u"BBCheckConnectionSMTP"_s);
        QPushButton* sms = button(window, u"BBCheckConnectionSMS"_s);
        // Captions that the window would never set itself, so it can be seen which button went
        // back to its idle text and which was left alone.
        smtp->setText(u"smtp caption"_s);
        sms->setText(u"sms caption"_s);
        Shown shown;
        readResultWindow(&shown);
        QVERIFY(WConnectionTestErrorOutput::Instance()->ShowMe(window, kind, result));
        QVERIFY(shown.closed);
        QCOMPARE(shown.headline, headline);
        QCOMPARE(shown.server, server);
        QCOMPARE(shown.output, output);
        QCOMPARE(smtp->text(), kind == u"SMTP(S)"_s
                                   ? WManageConfiguration::SayBBCheckConnectionSMTP()
                                   : u"smtp caption"_s);
        QCOMPARE(sms->text(), kind == u"HTTP(S)"_s ? WManageConfiguration::SayBBCheckConnectionSMS()
                                                   : u"sms caption"_s);
    }

    void resultWindowKeys_data()
    {
        QTest::addColumn<int>("key");
        for (const auto& [tag, key] : pressKeys())
            QTest::newRow(tag) << int(key);
    }

    // Tab runs through the server line, the output and "Close" and round; the key on the
    // focused "Close" closes the window.
    void resultWindowKeys()
    {
        QFETCH(int, key);
        WManageConfiguration* window = open();
        QStringList forth;
        QStringList back;
        bool closedByKey = false;
        whenShown<WConnectionTestErrorOutput>([&](QWidget* shown) {
            // A failed check inside the callback returns from it early. The guard then closes the
            // window, because ShowMe() would otherwise keep waiting; it looks first whether the
            // key has closed it already.
            const auto closing = qScopeGuard([shown] {
                if (shown->isVisible())
                    click(shown, u"BBAction1"_s);
            });
            shown->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(shown));
            shown->findChild<QWidget*>(u"TFServerInfo"_s)->setFocus();
            // The walk names its starting point and then the stop after each step, so three steps
            // give four names, and the last one equal to the first shows that the round is closed.
            forth = tabWalk(shown, 3);
            back = tabWalk(shown, 3, true);
            shown->findChild<QWidget*>(u"BBAction1"_s)->setFocus();
            QTest::keyClick(shown->focusWidget(), Qt::Key(key));
            // Read before the guard runs, so a window that the guard had to close does not count
            // as closed by the key.
            closedByKey = !shown->isVisible();
        });
        WConnectionTestErrorOutput::Instance()->ShowMe(window, u"SMTP(S)"_s, {});
        QCOMPARE(forth, QStringList({u"TFServerInfo"_s, u"TAServerOutput"_s, u"BBAction1"_s,
                                     u"TFServerInfo"_s}));
        QCOMPARE(back, QStringList({u"TFServerInfo"_s, u"BBAction1"_s, u"TAServerOutput"_s,
                                    u"TFServerInfo"_s}));
        QVERIFY(closedByKey);
    }

    // Modal to the preferences window, no close box, Escape does nothing, grows from 450 x 300
    // with its output area while the button keeps to the bottom right corner.
    void resultWindowFrame()
    {
        WManageConfiguration* window = open();
        bool checked = false;
        whenShown<WConnectionTestErrorOutput>([&checked, window](QWidget* shown) {
            // Closed whatever a check below finds.
            const auto closing = qScopeGuard([shown] { click(shown, u"BBAction1"_s); });
            // Over the preferences, and blocking every window as a question does.
            QCOMPARE(shown->windowModality(), Qt::ApplicationModal);
            QCOMPARE(shown->parentWidget(), window);
            QVERIFY(!(shown->windowFlags() & Qt::WindowCloseButtonHint));
            QVERIFY(!(shown->windowFlags() & Qt::WindowMinMaxButtonsHint));
            QTest::keyClick(shown, Qt::Key_Escape);
            QVERIFY(shown->isVisible());
            // A frame that draws a close box anyway does not close it either.
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                shown->windowHandle());
            QVERIFY(shown->isVisible());
            auto* body = shown->findChild<QWidget*>(u"Body"_s);
            QCOMPARE(body->minimumSize(), QSize(450, 300));
            auto* output = shown->findChild<QWidget*>(u"TAServerOutput"_s);
            auto* close = shown->findChild<QWidget*>(u"BBAction1"_s);
            auto* note = shown->findChild<QWidget*>(u"STInformation"_s);
            QCOMPARE(output->geometry(), QRect(20, 80, 412, 97));
            // 100 more in width and 50 more in height: the output goes from 412 x 97 to 512 x 147
            // and keeps its corner at 20, 80. The button's right edge is at 399 + 133 = 532, the
            // same as the output's at 20 + 512, and the note keeps its height of 70 and moves
            // down.
            shown->resize(shown->width() + 100, shown->height() + 50);
            // The body follows with the layout of the resized window, so its size is awaited
            // first; the geometries below are read once it has settled.
            QTRY_COMPARE(body->size(), QSize(550, 350));
            QCOMPARE(output->geometry(), QRect(20, 80, 512, 147));
            QCOMPARE(close->geometry(), QRect(399, 308, 133, 22));
            QCOMPARE(note->geometry(), QRect(20, 239, 512, 70));
            // Every control is read by a name; the line between them shows nothing to read.
            for (QWidget* control : body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!qobject_cast<MyStaticBasisTools::MyLine*>(control))
                    QVERIFY2(!spokenName(control).isEmpty(), qPrintable(control->objectName()));
            }
            // Reached when all checks have passed. Without this flag the test would also pass if
            // the window never opened and the callback never ran.
            checked = true;
        });
        WConnectionTestErrorOutput::Instance()->ShowMe(window, u"SMTP(S)"_s, {});
        QVERIFY(checked);
    }
};

// QtTest finds the tests through the class's meta-object, so a new test has to stand under
// "private slots", and its rows come from the function of the same name with "_data" added. The
// .moc include below has to stay, because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(Test_gatewaytests)
#include "tst_gatewaytests.moc"
