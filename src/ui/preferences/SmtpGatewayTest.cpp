/*
 * Sends one mail through the gateway and turns the client's signals into a status number in the
 * shared dictionary m_communication. start() hands the field values to begin(), and
 * ThreadCheckSMTPConnection_Run() reads them back from that dictionary to set up the client and
 * queue the mail. From then on the client's slots record progress or a failure there, while the
 * timer's slot reads the status at each tick, sets the button's caption and calls end() at -1 or
 * 30. The error code and message stay behind for the details window.
 */
#include "ui/preferences/SmtpGatewayTest.h"

#include "notify/Mail.h"
#include "notify/NotifyClient.h"
#include "platform/DisplayText.h"
#include "platform/EmailMessage.h"
#include "platform/LocalisedText.h"
#include "platform/MakerSite.h"
#include "platform/SmtpClient.h"
#include "platform/TcpSocket.h"
#include "settings/ConfigKeys.h"
#include "settings/MailHeaders.h"
#include "settings/MyLog.h"
#include "texts/Texts.h"
#include "ui/preferences/WManageConfiguration.h"

#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kStatus = u"SMTPStatus"_s;
// WConnectionTestErrorOutput::ShowMe() reads this key and the next by their literal text, so a
// rename here has to be made there too.
const QString kErrorCode = u"SMTPErrorCode"_s;
const QString kErrorMessage = u"SMTPErrorMessage"_s;

} // namespace

QString SmtpGatewayTest::SayPortUnusable(const QString& language)
{
    return LocalisedText::lookup("WManageConfiguration.SayPortUnusable",
                                 "Unusable port: a whole number from 1 to 65535 is needed.",
                                 language);
}

SmtpGatewayTest::SmtpGatewayTest(QPushButton* testButton, QPushButton* cancelButton,
                                 QObject* parent)
    : GatewayTest(testButton, cancelButton, parent), m_client(new SmtpClient(this)),
      m_timer(createTimer(u"TimerThreadCheckSMTPConnection"_s))
{
    m_client->setObjectName(u"SocketSendMail"_s);
    connect(m_timer, &QTimer::timeout, this,
            &SmtpGatewayTest::TimerThreadCheckSMTPConnection_Action);
    connect(m_client, &SmtpClient::connectionEstablished, this,
            &SmtpGatewayTest::SocketSendMail_ConnectionEstablished);
    connect(m_client, &SmtpClient::messageSent, this, &SmtpGatewayTest::SocketSendMail_MessageSent);
    connect(m_client, &SmtpClient::mailSent, this, &SmtpGatewayTest::SocketSendMail_MailSent);
    connect(m_client, &SmtpClient::error, this, &SmtpGatewayTest::SocketSendMail_Error);
    connect(m_client, &SmtpClient::serverError, this,
            [this](int code, const QString& text) { SocketSendMail_ServerError(code, text); });
}

void SmtpGatewayTest::start(const Settings& settings)
{
    // Comes before the run, which finds its values in m_communication under these same keys.
    begin(m_timer, {{u"SMTPServerAddress"_s, settings.server},
                    {u"SMTPConnectionMethod"_s, settings.method},
                    {u"SMTPPort"_s, settings.port},
                    {u"SMTPUserName"_s, settings.userName},
                    {u"SMTPPassword"_s, settings.password},
                    {u"SMTPSender"_s, settings.sender},
                    {u"SMTPDefaultRecipient"_s, settings.defaultRecipient}});
    ThreadCheckSMTPConnection_Run();
}

// Ends a test without a verdict: end() is not called, so the button keeps its caption. The
// preferences window calls this when it closes.
void SmtpGatewayTest::stop()
{
    m_timer->stop();
    m_client->clearMessages();
    m_client->close();
}

void SmtpGatewayTest::ThreadCheckSMTPConnection_Run()
{
    const auto text = [this](const QString& key) { return m_communication.value(key).toString(); };
    m_client->close();
    // The port as the mail sender reads the setting: one it could not use fails the test.
    const std::optional<int> port = Config::portNumber(text(u"SMTPPort"_s));
    if (!port) {
        // A failure here is only recorded. The timer's slot finds the -1 at its next tick and ends
        // the test, so no connection is tried.
        m_communication.insert(kStatus, -1);
        m_communication.insert(kErrorCode, int(TcpSocket::InvalidPort));
        m_communication.insert(kErrorMessage, SayPortUnusable());
        MyLog::Write(MyLog::Error, u"WManageConfiguration.SocketSendMail.Error: "_s +
                                       SayPortUnusable() + u" (\""_s +
                                       DisplayText::peerLine(text(u"SMTPPort"_s)) + u"\")"_s);
        return;
    }
    NotifyClient::setUpSmtp(m_client, text(u"SMTPServerAddress"_s),
                            m_communication.value(u"SMTPConnectionMethod"_s).toInt(), *port,
                            text(u"SMTPUserName"_s), text(u"SMTPPassword"_s));

    EmailMessage message;
    const QString sender = text(u"SMTPSender"_s);
    message.setFromAddress(MailHeaders::encodeSender(sender), sender);
    const QString recipient = text(u"SMTPDefaultRecipient"_s);
    // The window's test button refuses an empty recipient before it calls start(), so from there
    // the fallback is not reached.
    message.addRecipient(recipient.isEmpty() ? MakerSite::fallbackRecipient() : recipient);
    MailHeaders::appendIdentity(message);
    message.setSubject(QString::fromLatin1(Subject));
    message.setBodyPlainText(u"Velmoran"_s);
    // A mail that an earlier, failed test left queued must not go out with this one.
    m_client->clearMessages();
    m_client->appendMessage(message);
    m_client->sendMail();
}

void SmtpGatewayTest::SocketSendMail_ConnectionEstablished()
{
    m_communication.insert(kStatus, 10);
}

void SmtpGatewayTest::SocketSendMail_MessageSent()
{
    // From 20 on, a dropped connection no longer counts as a failure in SocketSendMail_Error().
    m_communication.insert(kStatus, 20);
}

void SmtpGatewayTest::SocketSendMail_MailSent()
{
    // Nothing is closed here: the timer's slot sees the 30, reports success and then disconnects.
    m_communication.insert(kStatus, 30);
}

void SmtpGatewayTest::SocketSendMail_Error()
{
    const int code = m_client->lastErrorCode();
    // A connection that drops before the mail was taken fails the test; once the mail is out,
    // or once the test has failed already, it changes nothing.
    const int s = status(kStatus);
    // At status 10 a lost connection goes on to set -1; at 20 or 30 it returns here and the status
    // stands. An error with another code fails the test at whatever status.
    if (code == TcpSocket::LostConnection && (s >= 20 || s == -1))
        return;
    m_communication.insert(kStatus, -1);
    // The client's own refusal to send the password is no network error: it is named.
    const bool noLogin = code == SmtpClient::NoLoginOffered;
    // Only gaps are filled: a code and text that the server gave before the connection broke say
    // more than a general network error.
    if (!m_communication.contains(kErrorCode))
        m_communication.insert(kErrorCode, code);
    if (!m_communication.contains(kErrorMessage))
        m_communication.insert(kErrorMessage, noLogin ? SayProject::LogMessageNoLoginOffered()
                                                      : u"Unspecific network error !"_s);
    MyLog::Write(MyLog::Error, u"WManageConfiguration.SocketSendMail.Error: "_s +
                                   (noLogin ? SayProject::LogMessageNoLoginOffered()
                                            : u"An unspecified network error occurred"_s) +
                                   u" (code "_s + QString::number(code) + u")."_s);
}

void SmtpGatewayTest::SocketSendMail_ServerError(int code, const QString& text)
{
    // The server's words as one line of sane length, what turns it around or shows no ink by
    // its number, in the dictionary and in the log alike.
    const QString reply = DisplayText::quotedPeerLine(text, ReplyShownLength);
    m_communication.insert(kStatus, -1);
    // These inserts replace what is there, while SocketSendMail_Error() fills gaps only, so the
    // server's own code and words remain whichever signal comes first.
    m_communication.insert(kErrorCode, code);
    m_communication.insert(kErrorMessage, reply);
    MyLog::Write(MyLog::Error,
                 u"WManageConfiguration.SocketSendMail.ServerError: Mail service error (code "_s +
                     QString::number(code) + u": "_s + reply + u")."_s);
}

void SmtpGatewayTest::TimerThreadCheckSMTPConnection_Action()
{
    m_testButton->setText(Say1::WorkingPleaseWait());
    // As long as the mail sender gives a gateway: one that takes longer fails the test.
    if (status(kStatus) != 30 && status(kStatus) != -1 &&
        timeLimitPassed(CNotificationMailSocket::TimeoutMs)) {
        // Reached only while no outcome is recorded, so a 30 or -1 that arrived before this tick
        // beats the clock. The -1 set below is handled further down in the same tick.
        m_client->close();
        m_communication.insert(kStatus, -1);
        m_communication.insert(kErrorCode, TimedOutCode);
        m_communication.insert(kErrorMessage, SayProject::LogMessageTimeout());
        MyLog::Write(MyLog::Error, u"WManageConfiguration.SocketSendMail.Error: Timeout (the mail "
                                   "server did not complete the test within the time limit)."_s);
    }
    const int s = status(kStatus);
    if (s == -1) {
        // This caption doubles as state: while the button shows it, the next press opens the error
        // details instead of starting a test.
        end(m_timer, WManageConfiguration::SayServerConnectionFailed());
        m_client->close();
        return;
    }
    if (s == 10)
        m_testButton->setText(WManageConfiguration::SayServerConnectedSendingMail());
    else if (s == 20)
        m_testButton->setText(WManageConfiguration::SayServerMailSentOK());
    noteIfSlow();
    // Success is looked at before cancellation: a test that has finished by this tick reports its
    // result even if a cancellation was requested.
    if (s == 30) {
        end(m_timer, WManageConfiguration::SayServerConnectionOK());
        m_client->disconnectFromServer();
        m_client->close();
    } else if (cancellationRequested()) {
        end(m_timer, WManageConfiguration::SayBBCheckConnectionSMTP());
        // The queue is emptied so that the cancelled mail cannot go out over a later connection.
        m_client->clearMessages();
        m_client->close();
    }
}
