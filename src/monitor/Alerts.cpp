/*
 * Settles whether a check result calls for an alert and passes the alert to the channels named in
 * the resource's row. isDue() only reads and answers; dispatch() sends without asking it, so the
 * caller must have decided first. Sound, voice and pop-up depend on the local channel list, mail,
 * SMS and URL on the remote one, and each channel is tested by itself.
 */
#include "monitor/Alerts.h"

#include "core/NotificationChannels.h"
#include "core/StoredFlag.h"
#include "notify/Notifications.h"
#include "notify/Templates.h"
#include "platform/Database.h"
#include "settings/ConfigKeys.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace Alerts {

bool isDue(const Decision& decision, const RecordSet& resource, int row)
{
    if (!decision.success) {
        // A fatal failure is due the first time, and again only while the row asks for repeats.
        return decision.fatal &&
               (!decision.previouslyNotified ||
                resource.field(row, u"RepeatAlertDuringDowntime"_s) == StoredFlag::True);
    }
    // With a threshold of 3, a recovery after 3 failures can alert; one after 2 cannot, as 2 >= 3
    // fails.
    return decision.previousCount >= decision.threshold &&
           resource.field(row, u"AlertWhenBackAvailable"_s) == StoredFlag::True;
}

void dispatch(const RecordSet& resource, int row, AlertKind kind)
{
    // Captures the row by reference, so this and the helpers built on it may run only during
    // dispatch(), not from a later callback.
    const auto field = [&](const char* column) {
        return resource.field(row, QString::fromLatin1(column));
    };
    const auto expand = [&](const QString& text, bool urlEncode = false) {
        return GlobalFunctions::ExpandTemplate(text, resource, row, urlEncode);
    };
    // Only the SMS and URL channels fall back to mail, with these texts.
    const auto fallbackSubject = [&] {
        const QString own = field("RemoteNotificationEMailSubject");
        // An empty text in the row gives way to the project's template, and either is expanded.
        // The EMail channel below has no such default.
        return expand(own.isEmpty() ? SayProject::TemplateMailFallbackSubject() : own);
    };
    const auto fallbackMessage = [&] {
        const QString own = field("RemoteNotificationEMailMessage");
        return expand(own.isEmpty() ? SayProject::TemplateMailFallbackMessage() : own);
    };

    const QString local = field("LocalNotifications");
    const QString remote = field("RemoteNotifications");
    const QString label = field("Label");
    const QString mailRecipients = field("RemoteNotificationEMailRecipients");

    if (NotificationChannels::names(local, NotificationChannels::Sound))
        Notifications::PlaySound();
    if (NotificationChannels::names(local, NotificationChannels::Voice))
        Notifications::Speak(label, kind);
    if (NotificationChannels::names(local, NotificationChannels::PopUpWindow))
        Notifications::ShowPopUp(label + u" ["_s + field("Address") + QLatin1Char(']'),
                                 field("LocalNotificationPopUpWindowAutoClosePeriod").toInt(),
                                 kind);
    if (NotificationChannels::names(remote, NotificationChannels::EMail))
        Notifications::SendMail(mailRecipients, expand(field("RemoteNotificationEMailSubject")),
                                expand(field("RemoteNotificationEMailMessage")));
    if (NotificationChannels::names(remote, NotificationChannels::Sms)) {
        // The fallback texts are expanded now: the row is not ours once the gateway answers.
        Notifications::SendSMS(
            field("RemoteNotificationSMSRecipients"), expand(field("RemoteNotificationSMSMessage")),
            [mailRecipients, subject = fallbackSubject(),
             message = fallbackMessage()](const Notifications::SendSMSResult& answer) {
                // A key missing from the answer reads as false: without Status the SMS counts as
                // failed, but without MailFallbackFlag no mail follows.
                if (!answer.value(u"Status"_s, false).toBool() &&
                    answer.value(u"MailFallbackFlag"_s, false).toBool())
                    Notifications::SendMail(mailRecipients, subject, message);
            });
    }
    if (NotificationChannels::names(remote, NotificationChannels::Url)) {
        const QString subject = fallbackSubject();
        const QString message = fallbackMessage();
        // Only the address is expanded with urlEncode set; the mail texts are not. A port that is
        // no number becomes 0.
        Notifications::CallURL(expand(field("RemoteNotificationURLAddress"), true),
                               field("RemoteNotificationURLPort").toInt(),
                               Config::readBool(ConfigKey::URLMailFallback), mailRecipients,
                               subject, message);
    }
}

} // namespace Alerts
