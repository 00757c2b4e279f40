#pragma once

#include <QString>
#include <QStringList>

// The judgements behind the preferences window's validity signs and completeness marks. Each
// takes the controls' current states (or the active settings) and says "missing or invalid".
namespace PreferenceRules {

// Two or more of the digits 0 to 9 and nothing else; the range is not judged.
bool isSmtpPort(const QString& port);
// Exactly one bare address: no list, no angle brackets, no display name, no blank.
bool isSingleMailAddress(const QString& address);
// An http or https link holding both placeholder tags, written in their exact letter case.
bool isSmsLink(const QString& link);
// The link as stored: without carriage returns, line feeds and form feeds.
QString storedSmsLink(const QString& text);
// The link with the scheme of the chosen connection ("http://" or "https://") in front.
QString smsLinkForScheme(const QString& link, bool secure);
// The port that a choice of the mail connection method puts in the port field.
QString smtpPortForMethod(int row);

bool emptyFieldMissing(bool gatewayOn, const QString& text);
bool smtpConnectionMissing(bool mailOn, int methodRow, const QString& port);
bool mailAddressMissing(bool mailOn, const QString& address);
bool smsLinkMissing(bool smsOn, const QString& link);
bool smsRecipientMissing(bool smsOn, const QString& recipient);
bool smsSuccessValueMissing(bool mailOn, bool smsOn, bool mailFallback, const QString& value);

// The completeness keys ("2.…") whose active setting is empty while its gateway is on; only
// emptiness counts here, the forms are the signs' matter.
QStringList emptyRequiredSettings();

} // namespace PreferenceRules
