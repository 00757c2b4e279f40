#include "notify/Mail.h"

#include "core/ActivityLog.h"
#include "platform/Clock.h"
#include "settings/ConfigKeys.h"
#include "texts/Texts.h"

namespace Notifications {

void sendMailNow(const QString& recipients, const QString& subject, const QString& body)
{
    Q_UNUSED(recipients)
    Q_UNUSED(subject)
    Q_UNUSED(body)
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
    // Not delivered without the mail client: say so rather than claim it went out.
    ActivityLog::append(SayProject::NotificationMailError(), Clock::now());
}

} // namespace Notifications
