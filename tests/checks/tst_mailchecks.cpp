/*
 * Runs the POP3 and SMTP checks, plain and over TLS, against Dovecot, an SMTP test server and
 * scripted loopback peers, and compares the result line with the expected verdict. A test stores a
 * resource row with addResource(), starts the check with run() and often looks at the server's
 * side too: its log, its recorded events or the bytes it received. The main servers start once and
 * keep their records from test to test, so tests count logins or mails before the check and judge
 * the difference afterwards. Store and check owner are made anew for each data row.
 */
#include "checks/Checks.h"
#include "core/CheckOutputLine.h"
#include "support/CheckLines.h"
#include "support/DovecotServer.h"
#include "support/LineDialogue.h"
#include "support/LoopbackServer.h"
#include "support/SmtpTestServer.h"
#include "support/StoreFixture.h"
#include "support/TestCertificates.h"
#include "texts/Texts.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Key of the row that addResource() stores and of the lines that run() reads. A test that stores
// no row uses it too, to start a check that finds nothing.
const QString kTag = u"2025-03-01 08:00:00...123456"_s;
// Both settings are needed for TLS 1.0 and 1.1: the first lowers Dovecot's own limit, the second
// OpenSSL's security level, which would otherwise rule these versions out.
const QString kOldTlsToo = u"ssl_min_protocol = TLSv1\nssl_cipher_list = DEFAULT:@SECLEVEL=0"_s;
// The number before the reply names the step that was refused, as the scripted rows show: 0 for
// the greeting, 2 for the answer to USER and 1 for the answer to the password. The two "¶" stand
// for the CR and the LF that ended the reply.
const QString kFailedLogin = u"Server response: 1 - -ERR [AUTH] Authentication failed.¶¶"_s;

// The result fields after the IDTag: the code, then the message when there is one.
QStringList verdict(const QStringList& fields)
{
    // Of the fields the first two are dropped, which leaves code, duration and perhaps a message.
    // A failure thus becomes {"1", message} and a success {"0"}. A list with fewer than three
    // fields becomes empty and so equals neither.
    QStringList rest = fields.mid(2);
    if (rest.size() >= 2)
        rest.removeAt(1); // the duration varies
    return rest;
}

const QStringList kSuccess{u"0"_s};

QStringList failure(const QString& message)
{
    return {u"1"_s, message};
}

// The header lines of a message, name and value.
QList<QPair<QString, QString>> headersOf(const QByteArray& data)
{
    // Takes the part before the first empty line and splits each line at its first colon, so a
    // value may hold colons itself. The 2 skips the colon and the blank after it: "Subject: Hi"
    // gives "Subject" and "Hi". The order is kept, because tests pick headers by position.
    QList<QPair<QString, QString>> headers;
    const QString head = QString::fromUtf8(data.left(data.indexOf("\r\n\r\n")));
    for (const QString& line : head.split(u"\r\n"_s)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        headers.append({line.left(colon), line.mid(colon + 2)});
    }
    return headers;
}

QByteArray bodyOf(const QByteArray& data)
{
    // The 4 skips the CR LF CR LF that parts the head from the body.
    return data.mid(data.indexOf("\r\n\r\n") + 4);
}

} // namespace

// The servers are members and live as long as the test object, while the store and the check owner
// are replaced around each data row. What a server has recorded therefore outlasts the row that
// caused it.
class Test_mailchecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pop3Login_data();
    void pop3Login();
    void pop3sVersions_data();
    void pop3sVersions();
    void pop3sRefused_data();
    void pop3sRefused();
    void pop3ScriptedServers_data();
    void pop3ScriptedServers();
    void silentServersTimeOut_data();
    void silentServersTimeOut();
    void closedPort_data();
    void closedPort();
    void missingRowPostsOnlyTheStartLine_data();
    void missingRowPostsOnlyTheStartLine();

    void testMailHeadersInOrder();
    void testMailSubjectAndBody_data();
    void testMailSubjectAndBody();
    void smtpLogin_data();
    void smtpLogin();
    void smtpNoLoginOffered_data();
    void smtpNoLoginOffered();
    void smtpRefusedRecipient();
    void smtpUnusableRecipient();
    void smtpAddressesAsTheServerTakesThem_data();
    void smtpAddressesAsTheServerTakesThem();
    void smtpUnendedGreeting_data();
    void smtpUnendedGreeting();
    void smtpsVersions_data();
    void smtpsVersions();
    void smtpsWithoutStartTlsOffered();

private:
    // Replaces values among the default columns only. A column that the defaults do not hold is
    // passed over without a word, so a new one has to be added to them first.
    void addResource(const QString& connectionType, quint16 port, const Record& fields = {});
    // Gives the fields of the result line. When something else went wrong it gives an empty list
    // or a single text; verdict() turns both into an empty list, so the comparison fails.
    QStringList run(const QString& connectionType);
    // The one message the SMTP server took last, after a successful check.
    QByteArray lastMail();

    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<CheckOwner> m_checks;
    DovecotServer m_dovecot;
    // Plain SMTP without TLS, started with one user and one refused recipient. lastMail() reads
    // this server and no other.
    SmtpTestServer m_smtp;
    SmtpTestServer m_smtpStartTls;
    SmtpTestServer m_smtpImplicit;
    // Offers SMTPUTF8, then answers 555 when it is asked for.
    SmtpTestServer m_smtpRefusingUtf8;
};

void Test_mailchecks::initTestCase()
{
    const TestCertificates& certificates = TestCertificates::instance();
    // The certificates are checked before they are used, so that a failure to make them is
    // reported as such and not as a server that does not start.
    QVERIFY2(certificates.isValid(), qPrintable(certificates.errorString()));
    QVERIFY(TestCertificates::trustInProcess());

    // POP3, and POP3S from TLS 1.0 on.
    m_dovecot.addUser(u"alice"_s, u"secret"_s);
    m_dovecot.setCertificate(certificates.localhostFile(), certificates.keyFile());
    QVERIFY2(m_dovecot.start(kOldTlsToo), qPrintable(m_dovecot.errorString()));

    SmtpTestServer::Options options;
    // One options object is changed from start to start, so the order of these lines matters. The
    // user and the refused recipient apply to the four servers, the SMTPUTF8 refusal to the second
    // alone, and the certificate to the last two.
    options.users = {u"alice:secret"_s};
    options.refusedRecipients = {u"nobody@example.org"_s};
    QVERIFY2(m_smtp.start(options), qPrintable(m_smtp.errorString()));
    options.refuseSmtpUtf8 = true;
    QVERIFY2(m_smtpRefusingUtf8.start(options), qPrintable(m_smtpRefusingUtf8.errorString()));
    // Switched off again before the TLS servers start, which would otherwise inherit the refusal.
    options.refuseSmtpUtf8 = false;
    options.certificateFile = certificates.localhostFile();
    options.keyFile = certificates.keyFile();
    // Needed for the rows of smtpsVersions() that ask for TLS 1 and TLS 1.1.
    options.minimumTls = u"1.0"_s;
    options.mode = SmtpTestServer::Mode::StartTls;
    QVERIFY2(m_smtpStartTls.start(options), qPrintable(m_smtpStartTls.errorString()));
    options.mode = SmtpTestServer::Mode::Implicit;
    QVERIFY2(m_smtpImplicit.start(options), qPrintable(m_smtpImplicit.errorString()));
}

void Test_mailchecks::init()
{
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
    m_checks = std::make_unique<CheckOwner>();
}

void Test_mailchecks::cleanup()
{
    // The checks go before the store, so that none is left when its store is removed.
    m_checks.reset();
    m_store.reset();
}

void Test_mailchecks::addResource(const QString& connectionType, quint16 port, const Record& fields)
{
    // The defaults describe a check that succeeds: the login is the one that Dovecot and the SMTP
    // servers know. Empty subject and body make the check use its own texts, and the label appears
    // in that body.
    Record record{{u"ConnectionType"_s, connectionType},
                  {u"Label"_s, u"Mail server"_s},
                  {u"CheckRunningFlag"_s, u"FALSE"_s},
                  {u"Address"_s, u"127.0.0.1"_s},
                  {u"Port"_s, QString::number(port)},
                  {u"Timeout"_s, u"10000"_s},
                  {u"MailAccountUserName"_s, u"alice"_s},
                  {u"MailAccountPassword"_s, u"secret"_s},
                  {u"TestMailSender"_s, u"monitor@example.org"_s},
                  {u"TestMailRecipient"_s, u"ops@example.org"_s},
                  {u"CustomTestMailSubject"_s, QString()},
                  {u"CustomTestMailBody"_s, QString()}};
    for (const auto& [column, value] : fields) {
        // The value is changed in place, so the record keeps one entry for each column and the
        // order of the list above.
        for (auto& field : record) {
            if (field.first == column)
                field.second = value;
        }
    }
    QVERIFY(m_store->addResource(kTag, record));
}

QStringList Test_mailchecks::run(const QString& connectionType)
{
    if (!Checks::start(connectionType, kTag))
        return {};
    // Waits for the result before anything else is judged. Without one there is nothing to
    // compare, and the empty list goes back as it is.
    const QStringList fields = CheckLines::waitForResult(kTag);
    if (fields.isEmpty())
        return fields;
    // The started line first, the row marked, and once the check is gone, which it is
    // only after it has closed, no line but its one result.
    if (CheckLines::of(kTag).value(0) != CheckOutput::RefreshWMainCheckStarted + u'\t' + kTag ||
        m_store->resourceField(kTag, u"CheckRunningFlag"_s) != u"TRUE"_s)
        return {u"not announced or not marked"_s};
    // The wait has to come first: as long as the check exists, it could still post a second line,
    // and the count would be too early.
    if (!m_checks->waitUntilEmpty() || CheckLines::resultsOf(kTag).size() != 1)
        return {u"more than one result line"_s};
    return fields;
}

QByteArray Test_mailchecks::lastMail()
{
    // Empty if the server has taken no mail yet. The events add up over the tests, so the last one
    // belongs to the current check only after that check has succeeded.
    const QList<QJsonObject> mails = m_smtp.events(u"mail"_s);
    return mails.isEmpty() ? QByteArray() : SmtpTestServer::messageData(mails.last());
}

void Test_mailchecks::pop3Login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("good login") << u"alice"_s << u"secret"_s << kSuccess;
    // A wrong password and an unknown user give the same verdict, since the server's answer does
    // not tell them apart.
    QTest::newRow("wrong password") << u"alice"_s << u"wrong"_s << failure(kFailedLogin);
    QTest::newRow("unknown user") << u"mallory"_s << u"secret"_s << failure(kFailedLogin);
    // "USER " goes out with nothing after it; this server refuses at the password.
    QTest::newRow("no user name") << QString() << QString() << failure(kFailedLogin);
}

void Test_mailchecks::pop3Login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, expected);
    // Both columns are replaced in each row, so the row without a user name really stores empty
    // values and not the defaults.
    addResource(u"POP3"_s, m_dovecot.pop3Port(),
                {{u"MailAccountUserName"_s, user}, {u"MailAccountPassword"_s, password}});
    QCOMPARE(verdict(run(u"POP3"_s)), expected);
    if (expected == kSuccess) {
        // The check said goodbye before it closed.
        QTRY_VERIFY(m_dovecot.log().filter(u"Disconnected: Logged out"_s).size() >= 1);
    }
}

void Test_mailchecks::pop3sVersions_data()
{
    QTest::addColumn<QString>("connectionType");
    QTest::addColumn<QString>("logged");

    // The text is searched for in Dovecot's login line. "TLSv1 " ends in a blank on purpose:
    // without it, the row for TLS 1 would also accept "TLSv1.1" or "TLSv1.3".
    QTest::newRow("SSL 2/3") << u"POP3S (SSL 2/3)"_s << u"TLSv1.3"_s;
    QTest::newRow("TLS 1") << u"POP3S (TLS 1)"_s << u"TLSv1 "_s;
    QTest::newRow("TLS 1.1") << u"POP3S (TLS 1.1)"_s << u"TLSv1.1"_s;
    QTest::newRow("TLS 1.2") << u"POP3S (TLS 1.2)"_s << u"TLSv1.2"_s;
}

void Test_mailchecks::pop3sVersions()
{
    QFETCH(QString, connectionType);
    QFETCH(QString, logged);
    // The log grows over the tests, and alice has logged in before. Counting first and waiting for
    // one more makes sure that the last login line is the one of this check.
    const qsizetype loginsBefore = m_dovecot.log().filter(u"Login: user=<alice>"_s).size();
    addResource(connectionType, m_dovecot.pop3sPort());
    QCOMPARE(verdict(run(connectionType)), kSuccess);
    // Dovecot writes its log by itself, perhaps a moment after the check has ended, so the count
    // is polled rather than read once.
    QTRY_COMPARE(m_dovecot.log().filter(u"Login: user=<alice>"_s).size(), loginsBefore + 1);
    const QString login = m_dovecot.log().filter(u"Login: user=<alice>"_s).last();
    QVERIFY2(login.contains(logged), qPrintable(login));
}

void Test_mailchecks::pop3sRefused_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("connectionType");
    QTest::addColumn<QString>("message");

    const TestCertificates& certificates = TestCertificates::instance();
    // As with HTTPS, 108 is the code for no common version and 109 the one for a certificate that
    // is not accepted. The code appears twice, first as the response number and then in the
    // message.
    QTest::newRow("TLS 1.2 against TLS 1.3 only")
        << certificates.localhostFile() << u"ssl_min_protocol = TLSv1.3"_s << u"POP3S (TLS 1.2)"_s
        << u"Server response: 108 - Error code: 108"_s;
    // A socket failure has no text of the server: the socket error's own message stands in.
    QTest::newRow("self-signed") << certificates.selfSignedFile() << QString()
                                 << u"POP3S (SSL 2/3)"_s
                                 << u"Server response: 109 - Error code: 109"_s;
    QTest::newRow("another name") << certificates.otherNameFile() << QString()
                                  << u"POP3S (TLS 1.2)"_s
                                  << u"Server response: 109 - Error code: 109"_s;
}

void Test_mailchecks::pop3sRefused()
{
    QFETCH(QString, certificate);
    QFETCH(QString, config);
    QFETCH(QString, connectionType);
    QFETCH(QString, message);
    DovecotServer dovecot;
    dovecot.addUser(u"alice"_s, u"secret"_s);
    // The certificates of the rows are used with the same key file, so only the certificate
    // changes from row to row.
    dovecot.setCertificate(certificate, TestCertificates::instance().keyFile());
    QVERIFY2(dovecot.start(config), qPrintable(dovecot.errorString()));
    // The long limit shows that the failure comes from the handshake, not from the clock.
    addResource(connectionType, dovecot.pop3sPort(), {{u"Timeout"_s, u"600000"_s}});
    QCOMPARE(verdict(run(connectionType)), failure(message));
}

void Test_mailchecks::pop3ScriptedServers_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QStringList>("expected");

    // Built to meet the limit exactly: 5 characters for "-ERR ", 63 times "x" and 2 for the line
    // end make 70. The shown text is as long, because CR and LF become one "¶" each.
    const QByteArray seventy = "-ERR " + QByteArray(63, 'x') + "\r\n";
    const QString seventyText = u"-ERR "_s + QString(63, QLatin1Char('x')) + u"¶¶"_s;
    QTest::newRow("greeting refused")
        << QByteArray("-ERR [SYS/TEMP] busy\r\n") << QList<QByteArray>{}
        << failure(u"Server response: 0 - -ERR [SYS/TEMP] busy¶¶"_s);
    QTest::newRow("user refused") << QByteArray("+OK\r\n") << QList<QByteArray>{"-ERR who?\r\n"}
                                  << failure(u"Server response: 2 - -ERR who?¶¶"_s);
    // Anything that does not begin with "+OK" counts as a refusal, so a server of another protocol
    // is reported with its own greeting.
    QTest::newRow("an SMTP server") << QByteArray("220 mail.test ESMTP\r\n") << QList<QByteArray>{}
                                    << failure(u"Server response: 0 - 220 mail.test ESMTP¶¶"_s);
    QTest::newRow("70 characters") << QByteArray("+OK\r\n") << QList<QByteArray>{"+OK\r\n", seventy}
                                   << failure(u"Server response: 1 - "_s + seventyText);
    // One character over the limit. The first 70 are kept, the "x" and 69 of the text, so the last
    // "¶" is lost and "..." takes its place.
    QTest::newRow("71 characters")
        << QByteArray("+OK\r\n") << QList<QByteArray>{"+OK\r\n", "x" + seventy}
        << failure(u"Server response: 1 - x"_s + seventyText.left(69) + u"..."_s);
    // The lines of a check separate their fields by TABs. One inside a reply would shift the
    // fields, so it arrives as a blank.
    QTest::newRow("a TAB in the reply") << QByteArray("-ERR a\tb\r\n") << QList<QByteArray>{}
                                        << failure(u"Server response: 0 - -ERR a b¶¶"_s);
    // A peer's garbage reaches the list as one line without control characters.
    QTest::newRow("garbage greeting")
        << QByteArray("\x01\x02\xff\xfe junk\x1b[31m\x7f\r\n") << QList<QByteArray>{}
        << failure(u"Server response: 0 - "_s + u"  \u00ff\u00fe junk [31m ¶¶"_s);
    // Masked before it is cut to 70 characters: cut first, the password loses its "@".
    QTest::newRow("long password in a link")
        << QByteArray("-ERR see http://admin:" + QByteArray(100, 'p') + "@mail.test/\r\n")
        << QList<QByteArray>{}
        << failure(u"Server response: 0 - -ERR see http://***@mail.test/¶¶"_s);
    // A lone CR does not end the reply. It is shown as "¶" like the two characters at the end, and
    // the reply stays whole.
    QTest::newRow("CR LF inside a reply")
        << QByteArray("+OK\r\n") << QList<QByteArray>{"-ERR one\rtwo\r\n"}
        << failure(u"Server response: 2 - -ERR one¶two¶¶"_s);
    QTest::newRow("accepted") << QByteArray("+OK\r\n") << QList<QByteArray>{"+OK\r\n", "+OK\r\n"}
                              << kSuccess;
    // A "+OK" longer than a line is no yes, and the check says why; the rest of it is never
    // read as the answer to USER.
    const QByteArray endless(70000, 'g');
    // The two "+OK" replies are scripted although they must not count: a check that read on past
    // the limit would get its yes for user and password and succeed. The limit is 65536 bytes, and
    // the greeting is well over 70,000.
    QTest::newRow("greeting of 70,000 characters")
        << "+OK " + endless + "\r\n"
        << QList<QByteArray>{"+OK\r\n", "+OK\r\n"}
        << failure(u"Server response: -2 - The mail server's greeting did not end within "
                   "65536 bytes."_s);
    // The same limit one step later. The greeting is in order, so the message speaks of the reply
    // instead of the greeting.
    QTest::newRow("reply to USER of 70,000 characters")
        << QByteArray("+OK\r\n") << QList<QByteArray>{"+OK " + endless + "\r\n", "+OK\r\n"}
        << failure(u"Server response: -2 - The mail server's reply did not end within "
                   "65536 bytes."_s);
}

void Test_mailchecks::pop3ScriptedServers()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QStringList, expected);
    // The script sends the greeting and then one reply for each command. QUIT has none in the
    // accepted row, and the check still has to succeed.
    LoopbackServer server(LineDialogue::script(greeting, replies));
    addResource(u"POP3"_s, server.port());
    QCOMPARE(verdict(run(u"POP3"_s)), expected);
    // The goodbye may reach the server after the result is posted, so it is waited for.
    if (expected == kSuccess)
        QTRY_VERIFY(server.received().endsWith("QUIT\r\n"));
}

void Test_mailchecks::silentServersTimeOut_data()
{
    QTest::addColumn<QString>("connectionType");
    QTest::addColumn<QByteArray>("greeting");

    QTest::newRow("POP3, no greeting") << u"POP3"_s << QByteArray();
    // Without a line end this is not a reply yet, although it begins with "+OK". The check has to
    // keep waiting until its limit.
    QTest::newRow("POP3, half a line") << u"POP3"_s << QByteArray("+OK rea");
    QTest::newRow("POP3, closed after the greeting") << u"POP3"_s << QByteArray("+OK\r\n");
    QTest::newRow("SMTP, no greeting") << u"SMTP"_s << QByteArray();
}

void Test_mailchecks::silentServersTimeOut()
{
    QFETCH(QString, connectionType);
    QFETCH(QByteArray, greeting);
    // A lost connection is no server error for POP3: the time limit decides.
    const bool closes = QByteArray(QTest::currentDataTag()).contains("closed");
    // The word "closed" in a row's name picks the script that closes after sending, so renaming a
    // row can change what it tests.
    LoopbackServer server(closes ? LoopbackServer::sendAndClose(greeting)
                                 : LoopbackServer::send(greeting));
    addResource(connectionType, server.port(), {{u"Timeout"_s, u"300"_s}});
    const QStringList fields = run(connectionType);
    QCOMPARE(verdict(fields), failure(SayProject::LogMessageTimeout()));
    // Field 3 is the duration that verdict() leaves out. It has to be above the limit of 300,
    // which shows that the check did not give up early.
    QVERIFY(fields.value(3).toInt() > 300);
}

void Test_mailchecks::closedPort_data()
{
    QTest::addColumn<QString>("connectionType");
    QTest::addColumn<QString>("message");

    // The two protocols word the same refusal differently: POP3 puts the socket's code before the
    // message for a refused connection, while SMTP reports the code alone.
    QTest::newRow("POP3") << u"POP3"_s
                          << u"Server response: 103 - "_s +
                                 SayProject::LogMessageConnectionRefused();
    QTest::newRow("SMTP") << u"SMTP"_s << u"Error code: 103"_s;
}

void Test_mailchecks::closedPort()
{
    QFETCH(QString, connectionType);
    QFETCH(QString, message);
    // The long limit shows that the failure comes from the refusal, not from the clock.
    addResource(connectionType, LoopbackServer::closedPort(), {{u"Timeout"_s, u"600000"_s}});
    QCOMPARE(verdict(run(connectionType)), failure(message));
}

void Test_mailchecks::missingRowPostsOnlyTheStartLine_data()
{
    QTest::addColumn<QString>("connectionType");
    // One type for each kind of check, plain and encrypted, for both protocols. The type serves as
    // the row's name too.
    for (const char* type : {"POP3", "POP3S (TLS 1.2)", "SMTP", "SMTPS (SSL 2/3)"})
        QTest::newRow(type) << QString::fromLatin1(type);
}

void Test_mailchecks::missingRowPostsOnlyTheStartLine()
{
    QFETCH(QString, connectionType);
    // No row is stored here. The start still counts as done and posts its line, and the list is
    // compared right after it, without waiting for a result that would not come.
    QVERIFY(Checks::start(connectionType, kTag));
    QCOMPARE(CheckLines::of(kTag),
             QStringList{CheckOutput::RefreshWMainCheckStarted + u'\t' + kTag});
}

void Test_mailchecks::testMailHeadersInOrder()
{
    // An empty user name means no login, so this test sees the mail alone.
    addResource(u"SMTP"_s, m_smtp.port(), {{u"MailAccountUserName"_s, QString()}});
    QCOMPARE(verdict(run(u"SMTP"_s)), kSuccess);
    const QList<QJsonObject> mails = m_smtp.events(u"mail"_s);
    QVERIFY(!mails.isEmpty());
    // These are the addresses of the envelope, which the server records apart from the headers
    // checked below.
    QCOMPARE(mails.last().value(u"from"_s).toString(), u"monitor@example.org"_s);
    QCOMPARE(mails.last().value(u"to"_s).toArray().toVariantList(),
             QVariantList{u"ops@example.org"_s});
    QVERIFY(mails.last().value(u"ehlo"_s).toBool());

    const auto headers = headersOf(SmtpTestServer::messageData(mails.last()));
    QStringList names;
    for (const auto& header : headers)
        names.append(header.first);
    // The order matters to the tests below and to testMailSubjectAndBody(), which read headers by
    // position. It is also checked first, so that at(5) to at(8) exist. The parentheses keep the
    // macro from splitting the list at its commas.
    QCOMPARE(names, (QStringList{u"Date"_s, u"From"_s, u"To"_s, u"Subject"_s, u"MIME-Version"_s,
                                 u"Message-ID"_s, u"X-Mailer"_s, u"Content-Type"_s,
                                 u"Content-Transfer-Encoding"_s}));
    // The ID is 22 digits, an "@" and the domain that the test's addresses use, in angle brackets.
    // The digits differ from mail to mail, so only the form is compared.
    QVERIFY2(
        QRegularExpression(u"^<\\d{22}@example\\.org>$"_s).match(headers.at(5).second).hasMatch(),
        qPrintable(headers.at(5).second));
    QCOMPARE(headers.at(6).second, u"Velmoran | VELMORAN SOFTWARE - www.velmoran.com"_s);
    QCOMPARE(headers.at(7).second, u"text/plain; charset=UTF-8"_s);
    QCOMPARE(headers.at(8).second, u"8bit"_s);
}

void Test_mailchecks::testMailSubjectAndBody_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("sentSender");
    QTest::addColumn<QString>("sentSubject");
    QTest::addColumn<QByteArray>("sentBody");

    const QString sender = u"monitor@example.org"_s;
    // Empty texts stand for the check's own: a fixed subject and a body that names the resource by
    // its label.
    QTest::newRow("defaults") << sender << QString() << QString() << sender << u"Velmoran"_s
                              << QByteArray("Checking resource: Mail server\r\n");
    // The subject is sent as the Base64 of its UTF-8 bytes. In the body LF becomes CR LF, and the
    // line that begins with a dot arrives unchanged, although SMTP gives such a dot a special
    // meaning.
    QTest::newRow("own texts") << sender << u"Größe"_s << u"Line one\n.starts with a dot\n"_s
                               << sender << u"=?UTF-8?B?R3LDtsOfZQ==?="_s
                               << QByteArray("Line one\r\n.starts with a dot\r\n");
    // CR and LF each become a blank, hence the two blanks after "Hi". The text stays inside the
    // subject and cannot start a header of its own. The body "x" gains the line end it lacks.
    QTest::newRow("no header from the subject")
        << sender << u"Hi\r\nBcc: someone@example.org"_s << u"x"_s << sender
        << u"Hi  Bcc: someone@example.org"_s << QByteArray("x\r\n");
    // A reader shows what was typed: nothing it would decode goes as it is.
    QTest::newRow("non-ASCII sender name, encoded-word look-alike")
        << u"Jörg Müller <monitor@example.org>"_s << u"=?UTF-8?B?SGFja2VkIQ==?="_s << u"x"_s
        << u"=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <monitor@example.org>"_s
        << u"=?UTF-8?B?PT9VVEYtOD9CP1NHRmphMlZrSVE9PT89?="_s << QByteArray("x\r\n");
}

void Test_mailchecks::testMailSubjectAndBody()
{
    QFETCH(QString, sender);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, sentSender);
    QFETCH(QString, sentSubject);
    QFETCH(QByteArray, sentBody);
    addResource(u"SMTP"_s, m_smtp.port(),
                {{u"TestMailSender"_s, sender},
                 {u"CustomTestMailSubject"_s, subject},
                 {u"CustomTestMailBody"_s, body}});
    QCOMPARE(verdict(run(u"SMTP"_s)), kSuccess);
    const QByteArray mail = lastMail();
    // Position 1 is From and 3 is Subject, in the order that testMailHeadersInOrder() fixes.
    QCOMPARE(headersOf(mail).at(1), (QPair<QString, QString>{u"From"_s, sentSender}));
    QCOMPARE(headersOf(mail).at(3), (QPair<QString, QString>{u"Subject"_s, sentSubject}));
    QCOMPARE(bodyOf(mail), sentBody);
}

void Test_mailchecks::smtpLogin_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("login");

    // The user name alone decides whether the check logs in: a password is set in this row, and
    // still no attempt is expected. The login column holds the name the server should see, empty
    // for none.
    QTest::newRow("no user name") << QString() << u"secret"_s << kSuccess << QString();
    QTest::newRow("good login") << u"alice"_s << u"secret"_s << kSuccess << u"alice"_s;
    // The number comes first and then the server's whole reply, which begins with the same number;
    // so 535 appears twice.
    QTest::newRow("wrong password")
        << u"alice"_s << u"wrong"_s
        << failure(u"Server response: 535 - 535 5.7.8 Authentication credentials invalid¶¶"_s)
        << u"alice"_s;
}

void Test_mailchecks::smtpLogin()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, expected);
    QFETCH(QString, login);
    const qsizetype attemptsBefore = m_smtp.events(u"auth"_s).size();
    const qsizetype mailsBefore = m_smtp.events(u"mail"_s).size();
    addResource(u"SMTP"_s, m_smtp.port(),
                {{u"MailAccountUserName"_s, user}, {u"MailAccountPassword"_s, password}});
    QCOMPARE(verdict(run(u"SMTP"_s)), expected);

    // Leaves out the attempts of earlier checks, so what remains belongs to this one: one attempt
    // with a user name, none without.
    const QList<QJsonObject> attempts = m_smtp.events(u"auth"_s).mid(attemptsBefore);
    QCOMPARE(attempts.size(), login.isEmpty() ? 0 : 1);
    if (!login.isEmpty())
        QCOMPARE(attempts.first().value(u"login"_s).toString(), login);
    if (expected == kSuccess) {
        QTRY_COMPARE(m_smtp.events(u"mail"_s).size(), mailsBefore + 1);
        // The server records with each mail the login it came under. Without a login the text is
        // empty, which equals the empty column.
        const QJsonValue sentBy = m_smtp.events(u"mail"_s).last().value(u"login"_s);
        QCOMPARE(sentBy.toString(), login);
    } else {
        // After a refused login the check must not go on to send the mail.
        QCOMPARE(m_smtp.events(u"mail"_s).size(), mailsBefore);
    }
}

void Test_mailchecks::smtpNoLoginOffered_data()
{
    QTest::addColumn<bool>("ehlo");
    QTest::newRow("EHLO without AUTH") << true;
    QTest::newRow("only HELO") << false;
}

// A user name is set, and the server offers no login: the check fails and says why, and the
// password never crosses the wire.
void Test_mailchecks::smtpNoLoginOffered()
{
    QFETCH(bool, ehlo);
    LoopbackServer server(LineDialogue::smtpWithoutLogin(ehlo));
    // The default user name alice stays in the row, which is what makes a missing login a failure
    // here.
    addResource(u"SMTP"_s, server.port());
    QCOMPARE(verdict(run(u"SMTP"_s)), failure(SayProject::LogMessageNoLoginOffered()));
    const QByteArray received = server.received();
    QVERIFY2(!LineDialogue::holdsLogin(received, "alice", "secret"), received.constData());
    // The check has to stop before the mail, not send it without a login.
    QVERIFY(!received.contains("MAIL FROM"));
}

void Test_mailchecks::smtpRefusedRecipient()
{
    // The address is on the list of refused recipients given to the server in initTestCase(). The
    // login succeeds, so the failure comes from the envelope.
    addResource(u"SMTP"_s, m_smtp.port(), {{u"TestMailRecipient"_s, u"nobody@example.org"_s}});
    QCOMPARE(verdict(run(u"SMTP"_s)),
             failure(u"Server response: 550 - 550 5.1.1 User unknown¶¶"_s));
}

// A test recipient that could bend the envelope fails the check before anything is sent.
void Test_mailchecks::smtpUnusableRecipient()
{
    // This server would answer if asked. It is there to count connections, and the count has to
    // stay at zero.
    LoopbackServer server(LineDialogue::smtpWithoutLogin(true));
    addResource(u"SMTP"_s, server.port(),
                {{u"TestMailRecipient"_s, u"ops@example.org>\r\nRCPT TO:<x@example.org>"_s}});
    // No server was asked: the check says so in its own words, whole, on one line.
    QCOMPARE(verdict(run(u"SMTP"_s)),
             failure(u"The recipient address \"ops@example.org>[U+000D][U+000A]RCPT "
                     "TO:<x@example.org>\" cannot be used: it holds a line end."_s));
    QCOMPARE(server.connectionCount(), 0);
}

// The test mail's addresses as the server can take them: a sender it cannot take fails the check
// in words that name it as typed (before the login), and a server that refuses SMTPUTF8 after
// offering it is sent the mail as one that does not offer it.
void Test_mailchecks::smtpAddressesAsTheServerTakesThem_data()
{
    QTest::addColumn<bool>("refusing");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("to");
    // Both the display name and the part before the "@" hold an "ö". Only the second is named as
    // the fault, since a name can be encoded in a header but this part of the address cannot.
    const QString sender = u"J\u00f6rg Ops <j\u00f6rg@example.org>"_s;
    const QString fault = u"The sender address \"J\u00f6rg Ops <j\u00f6rg@example.org>\" cannot be "
                          "used: its part before \"@\" holds \"\u00f6\", which is not ASCII, and "
                          "the mail server %1."_s;
    QTest::newRow("a sender that is not ASCII, SMTPUTF8 not offered")
        << false << sender << u"ops@example.org"_s
        << failure(fault.arg(u"does not offer SMTPUTF8"_s)) << QString();
    QTest::newRow("a sender that is not ASCII, SMTPUTF8 refused")
        << true << sender << u"ops@example.org"_s << failure(fault.arg(u"refused SMTPUTF8"_s))
        << QString();
    // A domain has an ASCII form, so this mail can go without SMTPUTF8: "bücher.test" becomes
    // "xn--bcher-kva.test". After the refusal the check has to send again in that form and
    // succeed.
    QTest::newRow("a domain that is not ASCII, SMTPUTF8 refused")
        << true << u"monitor@example.org"_s << u"ops@b\u00fccher.test"_s << kSuccess
        << u"ops@xn--bcher-kva.test"_s;
}

void Test_mailchecks::smtpAddressesAsTheServerTakesThem()
{
    QFETCH(bool, refusing);
    QFETCH(QString, sender);
    QFETCH(QString, recipient);
    QFETCH(QStringList, expected);
    QFETCH(QString, to);
    SmtpTestServer& server = refusing ? m_smtpRefusingUtf8 : m_smtp;
    const qsizetype mailsBefore = server.events(u"mail"_s).size();
    const qsizetype attemptsBefore = server.events(u"auth"_s).size();
    addResource(u"SMTP"_s, server.port(),
                {{u"TestMailSender"_s, sender}, {u"TestMailRecipient"_s, recipient}});
    QCOMPARE(verdict(run(u"SMTP"_s)), expected);
    // An empty column means that no mail may arrive, so the count has to be the one from before.
    if (to.isEmpty()) {
        QCOMPARE(server.events(u"mail"_s).size(), mailsBefore);
        // Where the server does not offer SMTPUTF8, the sender's fault is known before the login.
        if (!refusing)
            QCOMPARE(server.events(u"auth"_s).size(), attemptsBefore);
        return;
    }
    QTRY_COMPARE(server.events(u"mail"_s).size(), mailsBefore + 1);
    QCOMPARE(server.events(u"mail"_s).last().value(u"to"_s).toArray(), QJsonArray{to});
}

void Test_mailchecks::smtpUnendedGreeting_data()
{
    QTest::addColumn<QString>("connectionType");
    QTest::addColumn<LoopbackServer::Script>("peer");
    // In SMTP a hyphen after the code announces a further line. The peer keeps sending such lines,
    // so each is complete but the greeting never is.
    QTest::newRow("endless greeting lines")
        << u"SMTP"_s << LoopbackServer::repeat("220-mail.test ESMTP\r\n");
    // Here not even the first line ends, which is the other way to reach the limit of 65536 bytes.
    QTest::newRow("greeting line without end")
        << u"SMTP"_s << LoopbackServer::stream("220 mail.test ", -1);
    QTest::newRow("endless greeting lines before STARTTLS")
        << u"SMTPS (TLS 1.2)"_s << LoopbackServer::repeat("220-mail.test ESMTP\r\n");
}

// A greeting that does not end is no greeting: the check fails and says so, rather than read
// the rest of it as the answer to EHLO.
void Test_mailchecks::smtpUnendedGreeting()
{
    QFETCH(QString, connectionType);
    QFETCH(LoopbackServer::Script, peer);
    LoopbackServer server(peer);
    // The long limit shows that the failure comes from the greeting, not from the clock.
    addResource(connectionType, server.port(), {{u"Timeout"_s, u"600000"_s}});
    QCOMPARE(verdict(run(connectionType)),
             failure(u"Server response: -2 - The mail server's greeting did not end within "
                     "65536 bytes."_s));
    // The check has to give up at the greeting, before it sends its first command.
    QVERIFY(!server.received().contains("EHLO"));
}

void Test_mailchecks::smtpsVersions_data()
{
    QTest::addColumn<QString>("connectionType");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("version");

    // The connection type picks the way into TLS as well as the version: "SSL 2/3" encrypts from
    // the first byte, while the TLS types begin in plain text and switch by STARTTLS.
    QTest::newRow("SSL 2/3, TLS from the start")
        << u"SMTPS (SSL 2/3)"_s << u"alice"_s << u"TLSv1.3"_s;
    QTest::newRow("TLS 1 by STARTTLS") << u"SMTPS (TLS 1)"_s << u"alice"_s << u"TLSv1"_s;
    QTest::newRow("TLS 1.1 by STARTTLS") << u"SMTPS (TLS 1.1)"_s << u"alice"_s << u"TLSv1.1"_s;
    QTest::newRow("TLS 1.2 by STARTTLS") << u"SMTPS (TLS 1.2)"_s << u"alice"_s << u"TLSv1.2"_s;
    QTest::newRow("TLS 1.2 without a login") << u"SMTPS (TLS 1.2)"_s << QString() << u"TLSv1.2"_s;
}

void Test_mailchecks::smtpsVersions()
{
    QFETCH(QString, connectionType);
    QFETCH(QString, user);
    QFETCH(QString, version);
    // The server has to match the way the type begins: one that expects TLS at once cannot talk to
    // a check that starts in plain text, nor the other way round.
    SmtpTestServer& server =
        connectionType.endsWith(u"(SSL 2/3)"_s) ? m_smtpImplicit : m_smtpStartTls;
    const qsizetype mailsBefore = server.events(u"mail"_s).size();
    const qsizetype attemptsBefore = server.events(u"auth"_s).size();
    addResource(connectionType, server.port(), {{u"MailAccountUserName"_s, user}});
    QCOMPARE(verdict(run(connectionType)), kSuccess);
    QTRY_COMPARE(server.events(u"mail"_s).size(), mailsBefore + 1);
    // The version is the one that the server saw for the connection the mail came over, not what
    // the check says of itself.
    QCOMPARE(server.events(u"mail"_s).last().value(u"tls"_s).toString(), version);
    const QList<QJsonObject> attempts = server.events(u"auth"_s).mid(attemptsBefore);
    QCOMPARE(attempts.size(), user.isEmpty() ? 0 : 1);
    // The login too went inside the encryption.
    if (!user.isEmpty())
        QCOMPARE(attempts.first().value(u"tls"_s).toString(), version);
}

void Test_mailchecks::smtpsWithoutStartTlsOffered()
{
    const qsizetype mailsBefore = m_smtp.events(u"mail"_s).size();
    // The plain server offers no STARTTLS. The long limit shows that the check fails because of
    // that and not by the clock.
    addResource(u"SMTPS (TLS 1)"_s, m_smtp.port(), {{u"Timeout"_s, u"600000"_s}});
    QCOMPARE(verdict(run(u"SMTPS (TLS 1)"_s)),
             failure(u"Server response: -1 - A secure connection could not be established."_s));
    // No mail may arrive: the check must not fall back to sending in plain text.
    QCOMPARE(m_smtp.events(u"mail"_s).size(), mailsBefore);
}

// Builds the main function around a QCoreApplication, so the tests run without a display. The
// include after it brings in the moc output that a Q_OBJECT class in a source file needs.
QTEST_GUILESS_MAIN(Test_mailchecks)
#include "tst_mailchecks.moc"
