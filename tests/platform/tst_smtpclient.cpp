#include "platform/SmtpClient.h"
#include "platform/TcpSocket.h"
#include "support/LineDialogue.h"
#include "support/LoopbackServer.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Replies = LineDialogue::SmtpReplies;
using LineDialogue::smtpPeer;

EmailMessage mailTo(const QString& recipient)
{
    EmailMessage mail;
    mail.setFromAddress(u"Monitor <monitor@example.org>"_s);
    mail.addRecipient(recipient);
    mail.setSubject(u"Test"_s);
    mail.setBodyPlainText(u"Hello\n.dot"_s);
    return mail;
}

// The command lines the client sent, without the message text.
QList<QByteArray> commands(const QByteArray& received)
{
    QList<QByteArray> lines;
    bool inData = false;
    for (const QByteArray& line : received.split('\n')) {
        const QByteArray text = line.trimmed();
        if (inData) {
            inData = text != ".";
            continue;
        }
        if (!text.isEmpty())
            lines.append(text);
        inData = text == "DATA";
    }
    return lines;
}

// Each recipient the client leaves out, as "address|why".
void recordLeftOut(SmtpClient& smtp, QStringList& left)
{
    QObject::connect(&smtp, &SmtpClient::recipientLeftOut, &smtp,
                     [&left](const QString& address, const QString& why) {
                         left.append(address + u"|"_s + why);
                     });
}

} // namespace

class Test_smtpclient : public QObject
{
    Q_OBJECT

private slots:
    void sendsQueuedMessages();
    void quitsOnRequest();
    void heloWhenEhloIsRefused();
    void login_data();
    void login();
    void noLoginWithoutUserName();
    void noLoginOffered_data();
    void noLoginOffered();
    void serverErrors_data();
    void serverErrors();
    void failedMessageStaysQueued();
    void noRecipientIsAnError();
    void unusableAddressIsRefusedUnsent();
    void refusedConnection();
    void greetingIsReported();
    void unendedReplyEndsTheSession_data();
    void unendedReplyEndsTheSession();
    void startTlsNotOffered_data();
    void startTlsNotOffered();
    void startTlsRefused();
    void tooManyRecipientsGoInAFurtherTransaction_data();
    void tooManyRecipientsGoInAFurtherTransaction();
    void smtpUtf8RefusedAfterItWasOffered();
    void recipientsAsTheEnvelopeHasThem_data();
    void recipientsAsTheEnvelopeHasThem();
    void senderTheServerCannotTakeEndsBeforeTheLogin();

private:
    std::unique_ptr<SmtpClient> client(quint16 port);
};

std::unique_ptr<SmtpClient> Test_smtpclient::client(quint16 port)
{
    auto smtp = std::make_unique<SmtpClient>();
    smtp->setAddress(u"127.0.0.1"_s);
    smtp->setPort(port);
    return smtp;
}

void Test_smtpclient::sendsQueuedMessages()
{
    LoopbackServer server(smtpPeer({}));
    auto smtp = client(server.port());
    QCOMPARE(SmtpClient().port(), 25);
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    EmailMessage second = mailTo(u" second@example.org "_s);
    second.addRecipient(u" "_s);
    second.addRecipient(u"third@example.org"_s);
    smtp->appendMessage(second);
    QSignalSpy sentOne(smtp.get(), &SmtpClient::messageSent);
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    smtp->sendMail();

    QTRY_COMPARE(sentAll.count(), 1);
    QCOMPARE(sentOne.count(), 2);
    QCOMPARE(failed.count(), 0);
    QVERIFY(smtp->messages().isEmpty());
    const QList<QByteArray> sent = commands(server.received());
    QVERIFY(sent.first().startsWith("EHLO "));
    QCOMPARE(sent.mid(1), (QList<QByteArray>{
                              "MAIL FROM:<monitor@example.org>",
                              "RCPT TO:<ops@example.org>",
                              "DATA",
                              "MAIL FROM:<monitor@example.org>",
                              "RCPT TO:<second@example.org>",
                              "RCPT TO:<third@example.org>",
                              "DATA",
                          }));
    // The message text, dot-stuffed and ended by a lone ".".
    QVERIFY(server.received().contains("\r\n\r\nHello\r\n..dot\r\n.\r\n"));
}

void Test_smtpclient::quitsOnRequest()
{
    LoopbackServer server(smtpPeer({}));
    auto smtp = client(server.port());
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    connect(smtp.get(), &SmtpClient::mailSent, smtp.get(), [&smtp] {
        smtp->disconnectFromServer();
        smtp->close();
    });
    smtp->sendMail();
    QTRY_VERIFY(server.received().endsWith("QUIT\r\n"));
}

void Test_smtpclient::heloWhenEhloIsRefused()
{
    LoopbackServer server(smtpPeer({{"EHLO", {"502 5.5.2 what\r\n"}}}));
    auto smtp = client(server.port());
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    smtp->sendMail();
    QTRY_COMPARE(sentAll.count(), 1);
    const QList<QByteArray> sent = commands(server.received());
    QVERIFY(sent.at(0).startsWith("EHLO "));
    QVERIFY(sent.at(1).startsWith("HELO "));
    QCOMPARE(sent.at(2), QByteArray("MAIL FROM:<monitor@example.org>"));
}

void Test_smtpclient::login_data()
{
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QList<QByteArray>>("loginLines");

    const QByteArray credentials = QByteArray("\0alice\0secret", 13).toBase64();
    const QByteArray yes = "235 2.7.0 ok\r\n";
    QTest::newRow("PLAIN offered")
        << Replies{{"EHLO", {"250-test\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n"}},
                   {"AUTH", {yes}}}
        << QList<QByteArray>{"AUTH PLAIN " + credentials};
    QTest::newRow("LOGIN only") << Replies{{"EHLO", {"250-test\r\n250 AUTH=LOGIN\r\n"}},
                                           {"AUTH", {"334 VXNlcm5hbWU6\r\n"}},
                                           {"", {"334 UGFzc3dvcmQ6\r\n", yes}}}
                                << QList<QByteArray>{"AUTH LOGIN", "YWxpY2U=", "c2VjcmV0"};
    QTest::newRow("credentials asked again")
        << Replies{{"EHLO", {"250-test\r\n250 AUTH PLAIN\r\n"}},
                   {"AUTH", {"334 \r\n"}},
                   {"", {yes}}}
        << QList<QByteArray>{"AUTH PLAIN " + credentials, credentials};
}

void Test_smtpclient::login()
{
    QFETCH(Replies, replies);
    QFETCH(QList<QByteArray>, loginLines);

    LoopbackServer server(smtpPeer(replies));
    auto smtp = client(server.port());
    smtp->setUsername(u"alice"_s);
    smtp->setPassword(u"secret"_s);
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    smtp->sendMail();
    QTRY_COMPARE(sentAll.count() + failed.count(), 1);
    QCOMPARE(failed.count(), 0);
    const QList<QByteArray> sent = commands(server.received());
    QCOMPARE(sent.mid(1, loginLines.size()), loginLines);
    QCOMPARE(sent.at(1 + loginLines.size()), QByteArray("MAIL FROM:<monitor@example.org>"));
}

void Test_smtpclient::noLoginWithoutUserName()
{
    LoopbackServer server(smtpPeer({{"EHLO", {"250-test\r\n250 AUTH PLAIN\r\n"}}}));
    auto smtp = client(server.port());
    smtp->setPassword(u"secret"_s);
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    smtp->sendMail();
    QTRY_COMPARE(sentAll.count(), 1);
    QVERIFY(!server.received().contains("AUTH"));
}

// A server that offers no login the client knows gets neither a login nor the password,
// and the mail does not go out.
void Test_smtpclient::noLoginOffered_data()
{
    QTest::addColumn<Replies>("replies");
    QTest::newRow("EHLO without AUTH")
        << Replies{{"EHLO", {"250-test\r\n250-8BITMIME\r\n250 SIZE 1000\r\n"}}};
    QTest::newRow("only HELO") << Replies{{"EHLO", {"502 what\r\n"}}};
    QTest::newRow("other mechanisms only")
        << Replies{{"EHLO", {"250-test\r\n250 AUTH CRAM-MD5 XOAUTH2\r\n"}}};
    QTest::newRow("AUTH without a mechanism") << Replies{{"EHLO", {"250-test\r\n250 AUTH\r\n"}}};
}

void Test_smtpclient::noLoginOffered()
{
    QFETCH(Replies, replies);
    // A server that would take any login: the client must not try.
    replies.insert("AUTH", {"235 2.7.0 ok\r\n"});
    LoopbackServer server(smtpPeer(replies));
    auto smtp = client(server.port());
    smtp->setUsername(u"alice"_s);
    smtp->setPassword(u"secret"_s);
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    QSignalSpy error(smtp.get(), &SmtpClient::error);
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    smtp->sendMail();
    QTRY_COMPARE(error.count(), 1);
    QCOMPARE(smtp->lastErrorCode(), SmtpClient::NoLoginOffered);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(sentAll.count(), 0);
    QTRY_VERIFY(server.received().endsWith("QUIT\r\n"));
    const QByteArray received = server.received();
    QVERIFY2(!LineDialogue::holdsLogin(received, "alice", "secret"), received.constData());
    QVERIFY(!received.contains("MAIL"));
}

void Test_smtpclient::serverErrors_data()
{
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withMessage");

    QTest::newRow("greeting") << Replies{{"greeting", {"554 5.3.2 busy\r\n"}}} << 554
                              << u"554 5.3.2 busy\r\n"_s << false;
    QTest::newRow("HELO after EHLO")
        << Replies{{"EHLO", {"500 no\r\n"}}, {"HELO", {"501 no either\r\n"}}} << 501
        << u"501 no either\r\n"_s << false;
    QTest::newRow("EHLO temporary")
        << Replies{{"EHLO", {"421 closing\r\n"}}} << 421 << u"421 closing\r\n"_s << false;
    QTest::newRow("sender") << Replies{{"MAIL", {"553 5.1.8 bad sender\r\n"}}} << 553
                            << u"553 5.1.8 bad sender\r\n"_s << true;
    QTest::newRow("recipient, two lines")
        << Replies{{"RCPT", {"550-5.1.1 unknown\r\n550 5.1.1 really\r\n"}}} << 550
        << u"550-5.1.1 unknown\r\n550 5.1.1 really\r\n"_s << true;
    QTest::newRow("DATA") << Replies{{"DATA", {"554 no data\r\n"}}} << 554 << u"554 no data\r\n"_s
                          << true;
    QTest::newRow("message") << Replies{{".", {"552 too big\r\n"}}} << 552 << u"552 too big\r\n"_s
                             << true;
    QTest::newRow("no SMTP at all")
        << Replies{{"greeting", {"+OK POP3 ready\r\n"}}} << 0 << u"+OK POP3 ready\r\n"_s << false;
}

void Test_smtpclient::serverErrors()
{
    QFETCH(Replies, replies);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, withMessage);

    LoopbackServer server(smtpPeer(replies));
    auto smtp = client(server.port());
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    smtp->sendMail();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), code);
    QCOMPARE(failed.first().at(1).toString(), text);
    const auto concerned = failed.first().at(2).value<EmailMessage>();
    QCOMPARE(concerned.recipients(),
             withMessage ? QStringList{u"ops@example.org"_s} : QStringList());
    QCOMPARE(sentAll.count(), 0);
}

void Test_smtpclient::failedMessageStaysQueued()
{
    LoopbackServer server(smtpPeer({{"RCPT", {"451 4.3.0 later\r\n"}}}));
    auto smtp = client(server.port());
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    smtp->sendMail();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(smtp->messages().size(), 1);
    smtp->clearMessages();
    QVERIFY(smtp->messages().isEmpty());
}

void Test_smtpclient::noRecipientIsAnError()
{
    LoopbackServer server(smtpPeer({}));
    auto smtp = client(server.port());
    EmailMessage mail = mailTo(u" "_s);
    mail.addRecipient(QString());
    smtp->appendMessage(mail);
    QSignalSpy error(smtp.get(), &SmtpClient::error);
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    smtp->sendMail();
    QTRY_COMPARE(error.count(), 1);
    QCOMPARE(smtp->lastErrorCode(), SmtpClient::NoRecipient);
    QVERIFY(!server.received().contains("MAIL FROM"));
    QVERIFY(!server.received().contains("RCPT"));
    QCOMPARE(sentAll.count(), 0);
}

// An address that could carry a command or a second address into the envelope is refused
// before the client says anything; the message leaves the queue, the others stay.
void Test_smtpclient::unusableAddressIsRefusedUnsent()
{
    LoopbackServer server(smtpPeer({}));
    auto smtp = client(server.port());
    smtp->appendMessage(mailTo(u"ops@example.org\r\nRCPT TO:<rcpt@evil.example>"_s));
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    smtp->sendMail();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), SmtpClient::UnusableAddress);
    QCOMPARE(failed.first().at(1).toString(),
             u"The recipient address \"ops@example.org[U+000D][U+000A]RCPT "
             "TO:<rcpt@evil.example>\" cannot be used: it holds a line end."_s);
    QCOMPARE(failed.first().at(2).value<EmailMessage>().recipients().first().left(15),
             u"ops@example.org"_s);
    QCOMPARE(server.connectionCount(), 0);
    QCOMPARE(smtp->messages().size(), 1);

    smtp->sendMail();
    QTRY_COMPARE(sentAll.count(), 1);
    QCOMPARE(failed.count(), 1);
    const QList<QByteArray> sent = commands(server.received());
    QCOMPARE(sent.mid(1), (QList<QByteArray>{"MAIL FROM:<monitor@example.org>",
                                             "RCPT TO:<ops@example.org>", "DATA"}));
}

void Test_smtpclient::refusedConnection()
{
    auto smtp = client(LoopbackServer::closedPort());
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    QSignalSpy error(smtp.get(), &SmtpClient::error);
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    smtp->sendMail();
    QTRY_COMPARE(error.count(), 1);
    QCOMPARE(smtp->lastErrorCode(), 103);
    QCOMPARE(failed.count(), 0);
}

void Test_smtpclient::greetingIsReported()
{
    LoopbackServer server(smtpPeer({{"greeting", {"220-first\r\n220 mail.test ESMTP\r\n"}}}));
    auto smtp = client(server.port());
    QSignalSpy greeted(smtp.get(), &SmtpClient::connectionEstablished);
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    smtp->sendMail();
    // An empty queue is sent at once.
    QTRY_COMPARE(sentAll.count(), 1);
    QCOMPARE(greeted.count(), 1);
    QCOMPARE(greeted.first().at(0).toString(), u"220-first\r\n220 mail.test ESMTP\r\n"_s);
}

void Test_smtpclient::unendedReplyEndsTheSession_data()
{
    QTest::addColumn<LoopbackServer::Script>("peer");
    QTest::addColumn<bool>("greeting");

    QTest::newRow("endless greeting lines")
        << LoopbackServer::repeat("220-mail.test ESMTP\r\n") << true;
    QByteArray flood;
    for (int i = 0; i < 4000; ++i)
        flood += "220-" + QByteArray(60, 'x') + "\r\n";
    QTest::newRow("greeting lines past the limit, then silence")
        << smtpPeer({{"greeting", {flood}}}) << true;
    QTest::newRow("greeting line without end")
        << LoopbackServer::stream("220 mail.test ", -1) << true;
    // The greeting ends; the answer to EHLO does not.
    const LoopbackServer::Script endlessEhlo = [](QTcpSocket* peer) {
        peer->write("220 mail.test ESMTP\r\n");
        auto answered = std::make_shared<bool>(false);
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, answered] {
            if (!std::exchange(*answered, true))
                LoopbackServer::repeat("250-mail.test\r\n")(peer);
        });
    };
    QTest::newRow("endless answer to EHLO") << endlessEhlo << false;
}

// A reply that does not end within the line limits is not taken as it stands: the rest of
// it would be read as the answer to the next command.
void Test_smtpclient::unendedReplyEndsTheSession()
{
    QFETCH(LoopbackServer::Script, peer);
    QFETCH(bool, greeting);
    LoopbackServer server(peer);
    auto smtp = client(server.port());
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    QSignalSpy greeted(smtp.get(), &SmtpClient::connectionEstablished);
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    QSignalSpy error(smtp.get(), &SmtpClient::error);
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    smtp->sendMail();
    QTRY_COMPARE(failed.count() + error.count() + sentAll.count(), 1);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), SmtpClient::Unended);
    QCOMPARE(failed.first().at(1).toString(), SmtpClient::unendedText(greeting));
    QCOMPARE(greeted.count(), greeting ? 0 : 1);
    QVERIFY(!server.received().contains(greeting ? "EHLO" : "MAIL"));
    QCOMPARE(smtp->messages().size(), 1);
}

void Test_smtpclient::startTlsNotOffered_data()
{
    QTest::addColumn<Replies>("replies");
    QTest::newRow("EHLO without it") << Replies{{"EHLO", {"250-test\r\n250 AUTH PLAIN\r\n"}}};
    QTest::newRow("only HELO") << Replies{{"EHLO", {"500 no\r\n"}}};
}

void Test_smtpclient::startTlsNotOffered()
{
    QFETCH(Replies, replies);
    LoopbackServer server(smtpPeer(replies));
    auto smtp = client(server.port());
    smtp->setSecure(true);
    smtp->setConnectionType(5);
    smtp->setUsername(u"alice"_s);
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    smtp->sendMail();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), -1);
    QCOMPARE(failed.first().at(1).toString(), u"A secure connection could not be established."_s);
    QVERIFY(failed.first().at(2).value<EmailMessage>().recipients().isEmpty());
    // Nothing but the greeting and the goodbye went out in plain text.
    QTRY_VERIFY(server.received().endsWith("QUIT\r\n"));
    const QList<QByteArray> sent = commands(server.received());
    QVERIFY(!server.received().contains("AUTH"));
    QVERIFY(!server.received().contains("MAIL"));
    QCOMPARE(sent.last(), QByteArray("QUIT"));
}

void Test_smtpclient::startTlsRefused()
{
    LoopbackServer server(smtpPeer(
        {{"EHLO", {"250-test\r\n250 STARTTLS\r\n"}}, {"STARTTLS", {"454 4.7.0 not now\r\n"}}}));
    auto smtp = client(server.port());
    smtp->setSecure(true);
    smtp->setConnectionType(3);
    smtp->appendMessage(mailTo(u"ops@example.org"_s));
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    smtp->sendMail();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), 454);
    QVERIFY(!server.received().contains("MAIL"));
}

// A server that takes no more recipients in this transaction (RFC 5321: 452, or 552 "too many
// recipients") has the others sent in a further one of the same session, each once; a refusal
// in a transaction that took nobody yet is for good.
void Test_smtpclient::tooManyRecipientsGoInAFurtherTransaction_data()
{
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QStringList>("leftOut");
    // The caller gives the transaction under way up (its time limit) once these commands went.
    QTest::addColumn<int>("givenUpAfter");

    const QByteArray yes = "250 2.1.5 ok\r\n";
    const QList<QByteArray> twoTransactions{
        "MAIL FROM:<monitor@example.org>", "RCPT TO:<a@example.org>",
        "RCPT TO:<b@example.org>",         "DATA",
        "MAIL FROM:<monitor@example.org>", "RCPT TO:<b@example.org>",
        "RCPT TO:<c@example.org>",         "DATA"};
    // The limit is named: the rest waits for the next transaction without being asked.
    QTest::newRow("452 4.5.3") << Replies{{"RCPT", {yes, "452 4.5.3 Too many recipients\r\n", yes}}}
                               << twoTransactions << QStringList() << 0;
    QTest::newRow("552 too many recipients")
        << Replies{{"RCPT", {yes, "552 too many recipients\r\n", yes}}} << twoTransactions
        << QStringList() << 0;
    // A 452 that names no limit leaves the others asked; refused again in a transaction of its
    // own, it is for good.
    const QByteArray full = "452 4.2.2 Mailbox full\r\n";
    QTest::newRow("452 for one recipient")
        << Replies{{"RCPT", {yes, full, yes, full}}}
        << QList<QByteArray>{"MAIL FROM:<monitor@example.org>",
                             "RCPT TO:<a@example.org>",
                             "RCPT TO:<b@example.org>",
                             "RCPT TO:<c@example.org>",
                             "DATA",
                             "MAIL FROM:<monitor@example.org>",
                             "RCPT TO:<b@example.org>"}
        << QStringList{u"b@example.org|the mail server refused it: 452 4.2.2 Mailbox full"_s} << 0;
    // The first transaction went: the message is sent, those of the second are named.
    QTest::newRow("the second transaction refused")
        << Replies{{"RCPT", {yes, "452 4.5.3 Too many recipients\r\n", yes}},
                   {"DATA", {"354 go ahead\r\n", "554 5.7.1 no more today\r\n"}}}
        << twoTransactions
        << QStringList{u"b@example.org|the mail server refused the further transaction: 554 "
                       "5.7.1 no more today"_s,
                       u"c@example.org|the mail server refused the further transaction: 554 "
                       "5.7.1 no more today"_s}
        << 0;
    // Those never asked are named for what happened, not as refused themselves.
    QTest::newRow("the further MAIL FROM refused")
        << Replies{{"RCPT", {yes, "452 4.5.3 Too many recipients\r\n", yes}},
                   {"MAIL", {yes, "451 4.3.0 try later\r\n"}}}
        << twoTransactions.mid(0, 5)
        << QStringList{u"b@example.org|the mail server refused the further transaction: 451 "
                       "4.3.0 try later"_s,
                       u"c@example.org|the mail server refused the further transaction: 451 "
                       "4.3.0 try later"_s}
        << 0;
    QTest::newRow("the further message refused")
        << Replies{{"RCPT", {yes, "452 4.5.3 Too many recipients\r\n", yes}},
                   {".", {"250 2.0.0 taken\r\n", "554 5.6.0 \xe2\x80\xaeno\r\n"}}}
        << twoTransactions
        << QStringList{u"b@example.org|the mail server refused the further transaction: 554 "
                       "5.6.0 [U+202E]no"_s,
                       u"c@example.org|the mail server refused the further transaction: 554 "
                       "5.6.0 [U+202E]no"_s}
        << 0;
    // The one whose RCPT got the answer is refused; the one after it was never asked.
    QTest::newRow("the server closes at a further RCPT")
        << Replies{{"RCPT", {yes, "452 4.5.3 Too many recipients\r\n", "421 4.3.2 closing\r\n"}}}
        << twoTransactions.mid(0, 6)
        << QStringList{u"b@example.org|the mail server refused it: 421 4.3.2 closing"_s,
                       u"c@example.org|the mail server refused the further transaction: 421 "
                       "4.3.2 closing"_s}
        << 0;
    // The connection ends in the second transaction: the message went to the first one's
    // recipients all the same, and those of the second are named.
    const QString lost = u"the connection to the mail server ended before it took the mail "
                         "(error code %1)"_s.arg(TcpSocket::LostConnection);
    QTest::newRow("the connection ends in the second transaction")
        << Replies{{"RCPT", {yes, "452 4.5.3 Too many recipients\r\n", "<close>"}}}
        << twoTransactions.mid(0, 6)
        << QStringList{u"b@example.org|"_s + lost, u"c@example.org|"_s + lost} << 0;
    QTest::newRow("the second transaction given up")
        << Replies{{"RCPT", {yes, "452 4.5.3 Too many recipients\r\n", QByteArray()}}}
        << twoTransactions.mid(0, 6)
        << QStringList{u"b@example.org|too late"_s, u"c@example.org|too late"_s} << 6;
}

void Test_smtpclient::tooManyRecipientsGoInAFurtherTransaction()
{
    QFETCH(Replies, replies);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QStringList, leftOut);
    QFETCH(int, givenUpAfter);
    LoopbackServer server(smtpPeer(replies));
    auto smtp = client(server.port());
    EmailMessage mail = mailTo(u"a@example.org"_s);
    mail.addRecipient(u"b@example.org"_s);
    mail.addRecipient(u"c@example.org"_s);
    smtp->appendMessage(mail);
    QStringList left;
    recordLeftOut(*smtp, left);
    QSignalSpy sentOne(smtp.get(), &SmtpClient::messageSent);
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    QSignalSpy broken(smtp.get(), &SmtpClient::error);
    // Before a transaction went, nothing is given up.
    QVERIFY(!smtp->endAfterDelivery(u"too late"_s));
    smtp->sendMail();
    if (givenUpAfter > 0) {
        QTRY_COMPARE(commands(server.received()).size(), givenUpAfter + 1);
        QVERIFY(smtp->endAfterDelivery(u"too late"_s));
    }
    QTRY_COMPARE(sentAll.count() + failed.count() + broken.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(broken.count(), 0);
    QCOMPARE(sentOne.count(), 1);
    QCOMPARE(left, leftOut);
    QCOMPARE(commands(server.received()).mid(1), sent);
    QVERIFY(smtp->messages().isEmpty());
}

// A server that offers SMTPUTF8 and then refuses it (555 to MAIL FROM) is sent the message as
// one that does not offer it: the domain in its ASCII form, a part before "@" that is not ASCII
// left out and named.
void Test_smtpclient::smtpUtf8RefusedAfterItWasOffered()
{
    LoopbackServer server(smtpPeer({{"EHLO", {"250-test\r\n250 SMTPUTF8\r\n"}},
                                    {"MAIL", {"555 5.5.4 not here\r\n", "250 ok\r\n"}}}));
    auto smtp = client(server.port());
    EmailMessage mail = mailTo(u"ops@b\u00fccher.test"_s);
    mail.addRecipient(u"j\u00f6rg@example.org"_s);
    mail.addRecipient(u"a@example.org"_s);
    // Left out by either preparation, and told once.
    mail.addRecipient(u"o k@example.org"_s);
    smtp->appendMessage(mail);
    QStringList left;
    recordLeftOut(*smtp, left);
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    smtp->sendMail();
    QTRY_COMPARE(sentAll.count() + failed.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(commands(server.received()).mid(1),
             (QList<QByteArray>{
                 "MAIL FROM:<monitor@example.org> SMTPUTF8", "MAIL FROM:<monitor@example.org>",
                 "RCPT TO:<ops@xn--bcher-kva.test>", "RCPT TO:<a@example.org>", "DATA"}));
    QCOMPARE(left, (QStringList{u"o k@example.org|it holds a blank"_s,
                                u"j\u00f6rg@example.org|its part before \"@\" holds \"\u00f6\", "
                                "which is not ASCII, and the mail server refused SMTPUTF8"_s}));
    QVERIFY(server.received().contains("\r\nTo: ops@xn--bcher-kva.test, a@example.org\r\n"));
}

// Each recipient once, whether the list goes in one transaction or several: the domain compared
// as IDNA maps it, the part before "@" as typed. A domain with an empty label, or one that maps
// to nothing, is left out and named before the envelope, with SMTPUTF8 on offer and without.
void Test_smtpclient::recipientsAsTheEnvelopeHasThem_data()
{
    QTest::addColumn<bool>("smtpUtf8");
    // The server takes this many recipients in a transaction (0: any number).
    QTest::addColumn<int>("room");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QList<QByteArray>>("rcpt");
    QTest::addColumn<QStringList>("leftOut");

    const QStringList twice{u"a@example.org"_s,      u"b@b\u00fccher.test"_s,
                            u"a@example.org"_s,      u"B@b\u00fccher.test"_s,
                            u"b@B\u00dcCHER.test"_s, u"b@xn--bcher-kva.test"_s,
                            u"a@EXAMPLE.org"_s,      u"c@example.org"_s};
    const auto rcptTo = [](const QString& address) { return "RCPT TO:<" + address.toUtf8() + '>'; };
    for (const int room : {0, 2}) {
        for (const bool utf8 : {false, true}) {
            const QString domain = utf8 ? u"b\u00fccher.test"_s : u"xn--bcher-kva.test"_s;
            QTest::addRow("typed twice, SMTPUTF8 %s, room for %d", utf8 ? "offered" : "not", room)
                << utf8 << room << twice
                << QList<QByteArray>{rcptTo(u"a@example.org"_s), rcptTo(u"b@"_s + domain),
                                     rcptTo(u"B@"_s + domain), rcptTo(u"c@example.org"_s)}
                << QStringList();
        }
    }
    const QString invalid = u"its domain \"%1\" is not a valid internationalized domain name: %2"_s;
    for (const bool utf8 : {false, true}) {
        QTest::addRow("an empty label, SMTPUTF8 %s", utf8 ? "offered" : "not")
            << utf8 << 0
            << QStringList{u"ok@example.org"_s, u"e@b\u00fccher..test"_s,
                           u"f@x.\u00ad.b\u00fccher.test"_s}
            << QList<QByteArray>{"RCPT TO:<ok@example.org>"}
            << QStringList{u"e@b\u00fccher..test|"_s +
                               invalid.arg(u"b\u00fccher..test"_s, u"a label is empty"_s),
                           u"f@x.\u00ad.b\u00fccher.test|"_s +
                               invalid.arg(u"x.[U+00AD].b\u00fccher.test"_s,
                                           u"nothing is left of a label once mapped"_s)};
    }
}

void Test_smtpclient::recipientsAsTheEnvelopeHasThem()
{
    QFETCH(bool, smtpUtf8);
    QFETCH(int, room);
    QFETCH(QStringList, recipients);
    QFETCH(QList<QByteArray>, rcpt);
    QFETCH(QStringList, leftOut);
    const QByteArray yes = "250 2.1.5 ok\r\n";
    Replies replies{{"EHLO", {smtpUtf8 ? "250-test\r\n250 SMTPUTF8\r\n" : "250 test\r\n"}}};
    if (room > 0) {
        QList<QByteArray> answers;
        for (qsizetype i = 0; i < rcpt.size(); ++i) {
            answers.append(yes);
            if (i % room == room - 1 && i + 1 < rcpt.size())
                answers.append("452 4.5.3 Too many recipients\r\n");
        }
        replies.insert("RCPT", answers);
    }
    LoopbackServer server(smtpPeer(replies));
    auto smtp = client(server.port());
    EmailMessage mail = mailTo(recipients.first());
    for (const QString& recipient : recipients.mid(1))
        mail.addRecipient(recipient);
    smtp->appendMessage(mail);
    QStringList left;
    recordLeftOut(*smtp, left);
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    smtp->sendMail();
    QTRY_COMPARE(sentAll.count() + failed.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(left, leftOut);
    QList<QByteArray> asked;
    for (const QByteArray& command : commands(server.received())) {
        if (command.startsWith("RCPT"))
            asked.append(command);
    }
    // Each asked once: the one the server had no room for is asked again in the next transaction.
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    QCOMPARE(asked, rcpt);
}

// A sender that the server cannot take is known once it has said what it offers: the session
// ends there with QUIT, before the login.
void Test_smtpclient::senderTheServerCannotTakeEndsBeforeTheLogin()
{
    LoopbackServer server(smtpPeer({{"EHLO", {"250-test\r\n250 AUTH PLAIN\r\n"}}}));
    auto smtp = client(server.port());
    smtp->setUsername(u"alice"_s);
    smtp->setPassword(u"secret"_s);
    EmailMessage mail = mailTo(u"ops@example.org"_s);
    mail.setFromAddress(u"Jorg <j\u00f6rg@example.org>"_s);
    smtp->appendMessage(mail);
    QSignalSpy failed(smtp.get(), &SmtpClient::serverError);
    QSignalSpy sentAll(smtp.get(), &SmtpClient::mailSent);
    smtp->sendMail();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), SmtpClient::UnusableAddress);
    QCOMPARE(failed.first().at(1).toString(),
             u"The sender address \"Jorg <j\u00f6rg@example.org>\" cannot be used: its part before "
             "\"@\" holds \"\u00f6\", which is not ASCII, and the mail server does not offer "
             "SMTPUTF8."_s);
    QCOMPARE(sentAll.count(), 0);
    QTRY_VERIFY(server.received().endsWith("QUIT\r\n"));
    const QList<QByteArray> sent = commands(server.received());
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent.first().startsWith("EHLO "));
    QVERIFY(smtp->messages().isEmpty());
}

QTEST_GUILESS_MAIN(Test_smtpclient)
#include "tst_smtpclient.moc"
