/*
 * Judges the mail and SMS gateway settings, once as the preferences window shows them and once as
 * they are stored. The form checks at the top feed the "...Missing" functions, which answer false
 * while their gateway is off, so a field not in use is not reported. The functions taking a
 * SignInput only unpack it, which gives them the one signature a SignRule needs.
 * emptyRequiredSettings() goes its own way: it reads the configuration and tests for empty text
 * alone.
 */
#include "rules/PreferenceRules.h"

#include "rules/SchemeRules.h"
#include "settings/ConfigKeys.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace PreferenceRules {

// Besides the digits only the length counts: "7" fails, "25" and "99999" pass.
bool isSmtpPort(const QString& port)
{
    static const QRegularExpression digits(u"^[0-9]{2,}$"_s);
    return digits.match(port).hasMatch();
}

bool isSingleMailAddress(const QString& address)
{
    static const QRegularExpression single(
        u"^([^,\\|@\\<\\>\\s]+@[^,\\|@\\<\\>\\s]+(\\.){0,1}[^,\\|@\\<\\>\\s]+)$"_s);
    return single.match(address).hasMatch();
}

bool isSmsLink(const QString& link)
{
    if (link.isEmpty())
        return false;
    if (!link.startsWith(u"http://"_s, Qt::CaseInsensitive) &&
        !link.startsWith(u"https://"_s, Qt::CaseInsensitive))
        return false;
    return link.contains(u"<.Recipients>"_s, Qt::CaseSensitive) &&
           link.contains(u"<.MessageContents>"_s, Qt::CaseSensitive);
}

QString storedSmsLink(const QString& text)
{
    static const QRegularExpression breaks(u"\r|\n|\f"_s);
    // remove() works in place, so a copy is changed; the parts close up without a blank.
    QString stored = text;
    return stored.remove(breaks);
}

QString smsLinkForScheme(const QString& link, bool secure)
{
    using namespace SchemeRules;
    return applyScheme(link, secure ? kHttps : kHttp, secure ? kHttp : kHttps);
}

QString smtpPortForMethod(int row)
{
    switch (row) {
    case 0:
        return u"25"_s;
    case 1:
        return u"465"_s;
    // Takes every row but 0 and 1, so -1 for no choice gives 587 too.
    default:
        return u"587"_s;
    }
}

bool emptyFieldMissing(bool gatewayOn, const QString& text)
{
    return gatewayOn && text.isEmpty();
}

bool smtpConnectionMissing(bool mailOn, int methodRow, const QString& port)
{
    // A negative row means no method is chosen, which is enough whatever the port holds.
    return mailOn && (methodRow < 0 || !isSmtpPort(port));
}

bool mailAddressMissing(bool mailOn, const QString& address)
{
    return mailOn && !isSingleMailAddress(address);
}

bool smsLinkMissing(bool smsOn, const QString& link)
{
    return smsOn && !isSmsLink(link);
}

bool smsRecipientMissing(bool smsOn, const QString& recipient)
{
    return smsOn && recipient.isEmpty();
}

// An empty value counts only with all three switches on: with the fallback ticked but mail off,
// the answer is false.
bool smsSuccessValueMissing(bool mailOn, bool smsOn, bool mailFallback, const QString& value)
{
    return mailOn && smsOn && mailFallback && value.isEmpty();
}

bool missingMailField(const SignInput& input)
{
    return emptyFieldMissing(input.mailOn, input.text());
}

bool missingMailAddress(const SignInput& input)
{
    return mailAddressMissing(input.mailOn, input.text());
}

bool missingSmtpConnection(const SignInput& input)
{
    // The method comes at place 0 and the port at 1, so the sign's row must name them in that
    // order. A value that isn't there reads as row -1 or empty text, and so counts as missing
    // while mail is on.
    return smtpConnectionMissing(input.mailOn, input.row(0), input.text(1));
}

bool missingSmsLink(const SignInput& input)
{
    return smsLinkMissing(input.smsOn, input.text());
}

bool missingSmsRecipient(const SignInput& input)
{
    return smsRecipientMissing(input.smsOn, input.text());
}

bool missingSmsSuccessValue(const SignInput& input)
{
    return smsSuccessValueMissing(input.mailOn, input.smsOn, input.mailFallback, input.text());
}

QStringList emptyRequiredSettings()
{
    QStringList missing;
    const auto test = [&missing](const QString& entry, const QString& key) {
        if (Config::readText(key).isEmpty())
            missing.append(entry);
    };
    const bool mailOn = Config::readBool(ConfigKey::MailGatewayStatus);
    const bool smsOn = Config::readBool(ConfigKey::SMSGatewayStatus);
    if (mailOn) {
        test(u"2.SMTPServerAddress"_s, ConfigKey::SMTPGatewayServerAddress);
        test(u"2.SMTPConnectionMethod"_s, ConfigKey::SMTPConnectionMethod);
        test(u"2.SMTPPort"_s, ConfigKey::SMTPGatewayPort);
        test(u"2.SMTPSender"_s, ConfigKey::SMTPGatewaySender);
        test(u"2.SMTPDefaultRecipient"_s, ConfigKey::SMTPGatewayDefaultRecipient);
        test(u"2.SMTPUserName"_s, ConfigKey::SMTPGatewayUserName);
        test(u"2.SMTPPassword"_s, ConfigKey::SMTPGatewayPassword);
    }
    if (smsOn) {
        test(u"2.SMSGatewayAddress"_s, ConfigKey::SMSGatewayAddress);
        test(u"2.SMSDefaultRecipient"_s, ConfigKey::SMSDefaultRecipient);
        // With smsOn already known, these are the same three switches that
        // smsSuccessValueMissing() asks for; keep the two alike.
        if (mailOn && Config::readBool(ConfigKey::SMSMailFallback))
            test(u"2.SMSSuccessReturnValue"_s, ConfigKey::SMSSuccessReturnValue);
    }
    return missing;
}

} // namespace PreferenceRules
