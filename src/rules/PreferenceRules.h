#pragma once

#include <QList>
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

// What a sign's rule judges: the switches of the two gateways and of the SMS gateway's mail
// fallback as the window shows them, and the value of each control that the sign's row of
// PreferencesControls.def names, in that row's order.
struct SignInput
{
    struct Value
    {
        QString text;        // a field's text, or a pop-up's chosen row's text
        int row = -1;        // a pop-up's chosen row, -1 for none or another control
        bool ticked = false; // a check box's state
    };
    bool mailOn = false;
    bool smsOn = false;
    bool mailFallback = false;
    QList<Value> values;

    QString text(qsizetype at = 0) const { return values.value(at).text; }
    int row(qsizetype at = 0) const { return values.value(at).row; }
};
// A sign's rule: true paints the sign red and records its entries as missing.
using SignRule = bool (*)(const SignInput&);

// The rules that sign rows name.
bool missingMailField(const SignInput& input);      // empty while the mail gateway is on
bool missingMailAddress(const SignInput& input);    // no single address while it is on
bool missingSmtpConnection(const SignInput& input); // method row, then port
bool missingSmsLink(const SignInput& input);
bool missingSmsRecipient(const SignInput& input);
bool missingSmsSuccessValue(const SignInput& input);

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
