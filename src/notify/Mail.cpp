#include "notify/Mail.h"

#include "core/ActivityLog.h"
#include "notify/NotifyClient.h"
#include "platform/Clock.h"
#include "platform/EmailMessage.h"
#include "platform/SmtpClient.h"
#include "settings/ConfigKeys.h"
#include "settings/MailHeaders.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace Notifications {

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

    EmailMessage message;
    message.setFromAddress(Config::readText(ConfigKey::SMTPGatewaySender));
    // Entries stay as written; only a text with none at all goes to the default recipient.
    const QStringList entries =
        recipients.isEmpty() ? QStringList{Config::readText(ConfigKey::SMTPGatewayDefaultRecipient)}
                             : recipients.split(QLatin1Char(','));
    for (const QString& entry : entries)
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
        NotifyClient::logCause(
            u"CNotificationMailSocket"_s,
            u"Delivery failed without an answer of the mail server (error code %1)."_s.arg(
                m_client->lastErrorCode()));
        end(false);
    });
    connect(m_client, &SmtpClient::serverError, this, [this] { end(false); });
    connect(&m_watcher, &TimeoutWatcher::tick, this, [this] {
        const double duration = m_watcher.elapsedMs();
        ObjectCommunication.insert(u"Duration"_s, duration);
        if (TimeoutWatcher::exceeds(duration, TimeoutMs) && !m_ended) {
            NotifyClient::logCause(
                u"CNotificationMailSocket"_s,
                u"Timeout (the mail server did not complete the delivery within %1 s)."_s.arg(
                    TimeoutMs / 1000));
            end(false);
        }
    });

    m_watcher.markStart();
    ObjectCommunication.insert(u"StartTime"_s, static_cast<double>(Clock::microseconds()));
    m_watcher.start();
    m_client->appendMessage(message);
    m_client->sendMail();
}

void CNotificationMailSocket::end(bool sent)
{
    if (m_ended)
        return;
    m_ended = true;
    ActivityLog::append(sent ? SayProject::NotificationMailSuccess()
                             : SayProject::NotificationMailError(),
                        Clock::now());
    m_watcher.stop();
    if (sent)
        m_client->disconnectFromServer();
    m_client->close();
    deleteLater();
}
