#include "notify/Mail.h"

#include "core/ActivityLog.h"
#include "notify/NotifyClient.h"
#include "platform/Clock.h"
#include "platform/DisplayText.h"
#include "platform/EmailMessage.h"
#include "platform/SmtpClient.h"
#include "settings/ConfigKeys.h"
#include "settings/MailHeaders.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace Notifications {

void tellLeftOut(const QString& source, const QList<EmailMessage::LeftOut>& leftOut, bool noneLeft)
{
    for (const EmailMessage::LeftOut& recipient : leftOut)
        NotifyClient::logCause(
            source, EmailMessage::refusal(u"recipient"_s, recipient.address, recipient.why));
    // The line of a mail that went nowhere names the first recipient: it says it all when
    // there was one.
    for (qsizetype i = noneLeft ? 1 : 0; i < leftOut.size(); ++i) {
        ActivityLog::append(
            SayProject::NotificationMailRecipientLeftOut().arg(
                EmailMessage::shownAddress(leftOut.at(i).address), leftOut.at(i).why),
            Clock::now());
    }
    if (noneLeft)
        ActivityLog::append(SayProject::NotificationMailAddressRefused().arg(
                                EmailMessage::shownAddress(leftOut.first().address)),
                            Clock::now());
}

void sendMailNow(const QString& recipients, const QString& subject, const QString& body)
{
    // The first empty setting, in this order, makes the gateway unusable.
    for (const QString& key :
         {ConfigKey::SMTPGatewayServerAddress, ConfigKey::SMTPGatewayPort,
          ConfigKey::SMTPGatewayUserName, ConfigKey::SMTPGatewayPassword,
          ConfigKey::SMTPGatewaySender, ConfigKey::SMTPGatewayDefaultRecipient}) {
        if (Config::readText(key).isEmpty())
            return ActivityLog::append(SayProject::NotificationMailNotConfigured(), Clock::now());
    }
    if (!Config::readBool(ConfigKey::MailGatewayStatus))
        return ActivityLog::append(SayProject::NotificationMailDisabled(), Clock::now());

    const QString sender = Config::readText(ConfigKey::SMTPGatewaySender);
    const QString defaultRecipient = Config::readText(ConfigKey::SMTPGatewayDefaultRecipient);
    // Entries stay as written; only a text with none at all goes to the default recipient.
    const QStringList entries =
        recipients.isEmpty() ? QStringList{defaultRecipient} : recipients.split(QLatin1Char(','));
    // An address that could bend the envelope is never sent to, and the log says which and why.
    // The gateway's own addresses are its settings: they leave it not correctly configured.
    QString unusable = EmailMessage::unusableAddress(u"sender"_s, sender, true);
    if (unusable.isEmpty() && recipients.isEmpty())
        unusable = EmailMessage::unusableAddress(u"default recipient"_s, defaultRecipient);
    if (!unusable.isEmpty()) {
        NotifyClient::logCause(u"Notifications.SendMail"_s, unusable);
        return ActivityLog::append(SayProject::NotificationMailNotConfigured(), Clock::now());
    }
    // A recipient that could bend it is left out; the others get the mail.
    QList<EmailMessage::LeftOut> leftOut;
    QStringList kept;
    for (const QString& entry : entries) {
        if (const QString fault = EmailMessage::addressFault(entry); !fault.isEmpty())
            leftOut.append({entry, fault});
        else if (!entry.trimmed().isEmpty())
            kept.append(entry);
    }
    // No server is asked when nobody is left.
    tellLeftOut(u"Notifications.SendMail"_s, leftOut, !leftOut.isEmpty() && kept.isEmpty());
    if (!leftOut.isEmpty() && kept.isEmpty())
        return;

    EmailMessage message;
    message.setFromAddress(MailHeaders::encodeSender(sender), sender);
    for (const QString& entry : leftOut.isEmpty() ? entries : kept)
        message.addRecipient(entry);
    MailHeaders::appendIdentity(message);
    message.setSubject(MailHeaders::encodeSubject(
        subject.isEmpty() ? SayProject::TemplateEMailSubjectAnonymous() : subject));
    message.setBodyPlainText(body.isEmpty() ? SayProject::TemplateEMailMessageAnonymous() : body);
    new CNotificationMailSocket(message);
}

} // namespace Notifications

CNotificationMailSocket::CNotificationMailSocket(const EmailMessage& message) : m_watcher(this)
{
    m_client = new SmtpClient(this);
    NotifyClient::setUpSmtp(m_client, Config::readText(ConfigKey::SMTPGatewayServerAddress),
                            Config::readInt(ConfigKey::SMTPConnectionMethod),
                            Config::readInt(ConfigKey::SMTPGatewayPort),
                            Config::readText(ConfigKey::SMTPGatewayUserName),
                            Config::readText(ConfigKey::SMTPGatewayPassword));

    connect(m_client, &SmtpClient::mailSent, this, [this] { end(true); });
    connect(m_client, &SmtpClient::error, this, [this] {
        const int code = m_client->lastErrorCode();
        fail(code == SmtpClient::NoLoginOffered
                 ? SayProject::LogMessageNoLoginOffered() + u"."_s
                 : u"Delivery failed without an answer of the mail server (error code %1)."_s.arg(
                       code));
    });
    connect(m_client, &SmtpClient::recipientLeftOut, this,
            [this](const QString& address, const QString& why) {
                m_leftOut.append({address, why});
            });
    connect(m_client, &SmtpClient::senderRefused, this,
            [this](const QString& address, const QString& why) {
                m_senderRefused = {address, why};
            });
    connect(m_client, &SmtpClient::serverError, this, [this](int code, const QString& text) {
        // The gateway's sender is what to mend, not the server: the line says which and why.
        if (code == SmtpClient::UnusableAddress && !m_senderRefused.address.isEmpty())
            return fail(text, SayProject::NotificationMailSenderRefused().arg(
                                  EmailMessage::shownAddress(m_senderRefused.address),
                                  m_senderRefused.why));
        // Every recipient was left out by the client: their lines say it all.
        if (code == SmtpClient::UnusableAddress && !m_leftOut.isEmpty())
            return end(false, true);
        // The server's words, as one line of sane length: they may be garbage or endless, or
        // turn the line around. A negative code is the client's own verdict, whose text says it
        // all.
        fail(code < 0 ? text
                      : u"The mail server's answer ended the delivery: %1"_s.arg(
                            DisplayText::quotedPeerLine(text)));
    });
    connect(&m_watcher, &TimeoutWatcher::tick, this, [this] {
        const double duration = m_watcher.elapsedMs();
        ObjectCommunication.insert(u"Duration"_s, duration);
        if (!TimeoutWatcher::exceeds(duration, TimeoutMs))
            return;
        // Past the first transaction the mail has gone: the others are named, and it is sent.
        if (m_client->endAfterDelivery(
                u"the mail server did not take the mail within %1 s"_s.arg(TimeoutMs / 1000)))
            return;
        fail(u"Timeout (the mail server did not complete the delivery within %1 s)."_s.arg(
            TimeoutMs / 1000));
    });

    m_watcher.markStart();
    ObjectCommunication.insert(u"StartTime"_s, static_cast<double>(Clock::microseconds()));
    m_watcher.start();
    m_client->appendMessage(message);
    m_client->sendMail();
}

void CNotificationMailSocket::fail(const QString& cause, const QString& line)
{
    // The activity line says "the mail server returned an error" for every failure of the
    // server alike: the log says what happened, once.
    if (m_ended)
        return;
    NotifyClient::logCause(u"CNotificationMailSocket"_s, cause);
    end(false, false, line);
}

void CNotificationMailSocket::end(bool sent, bool noneLeft, const QString& line)
{
    if (m_ended)
        return;
    m_ended = true;
    Notifications::tellLeftOut(u"CNotificationMailSocket"_s, m_leftOut, noneLeft);
    if (!noneLeft)
        ActivityLog::append(!line.isEmpty() ? line
                            : sent          ? SayProject::NotificationMailSuccess()
                                            : SayProject::NotificationMailError(),
                            Clock::now());
    m_watcher.stop();
    if (sent)
        m_client->disconnectFromServer();
    m_client->close();
    deleteLater();
}
