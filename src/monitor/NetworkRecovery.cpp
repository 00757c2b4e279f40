/*
 * Fills the outage dates kept in DataExchange into the recovery templates and sends the result by
 * the channels the settings switch on, mail before SMS; the SMS answer can still trigger the mail
 * when mail is off.
 */
#include "monitor/NetworkRecovery.h"

#include "core/AppState.h"
#include "notify/Notifications.h"
#include "settings/ConfigKeys.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace {

QString withOutageDates(QString text)
{
    const QVariantMap& exchange = AppState::current().DataExchange;
    // Started offline: no start was seen during this run.
    const QString start =
        exchange.value(ExchangeKey::LastNetworkOutageStartDate, SayProject::Unknown()).toString();
    // Without a stored end date this is empty, so the placeholder vanishes from the text; a
    // missing start reads as unknown instead.
    const QString end = exchange.value(ExchangeKey::LastNetworkOutageEndDate).toString();
    return text.replace(u"<.LastNetworkOutageStartDate>"_s, start)
        .replace(u"<.LastNetworkOutageEndDate>"_s, end);
}

} // namespace

namespace NetworkRecovery {

void ThreadNetworkRecoveryNotification_Run()
{
    const bool byMail = Config::readBool(ConfigKey::NetworkRecoveryNotificationEMail);
    const bool bySms = Config::readBool(ConfigKey::NetworkRecoveryNotificationSMS);
    const QString subject = SayProject::TemplateEMailSubjectNetworkRecovery();
    const QString body = withOutageDates(SayProject::TemplateEMailMessageNetworkRecovery());

    if (byMail)
        Notifications::SendMail(QString(), subject, body);
    if (!bySms)
        return;
    // The callback holds its own copies of subject and body, so it does not depend on this
    // function's locals.
    Notifications::SendSMS(Config::readText(ConfigKey::SMSDefaultRecipient),
                           withOutageDates(SayProject::TemplateSMSMessageNetworkRecovery()),
                           [byMail, subject, body](const Notifications::SendSMSResult& answer) {
                               // Mail stands in only for a failed SMS whose answer asks for it,
                               // and never repeats one sent above. A missing Status counts as
                               // failed, a missing MailFallbackFlag as no.
                               if (!byMail && !answer.value(u"Status"_s, false).toBool() &&
                                   answer.value(u"MailFallbackFlag"_s, false).toBool())
                                   Notifications::SendMail(QString(), subject, body);
                           });
}

} // namespace NetworkRecovery
