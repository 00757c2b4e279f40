#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Every settings key, declared once.
namespace ConfigKey {

inline const QString UpdateAutoSearch = QStringLiteral("UpdateAutoSearch");
inline const QString ReliableWANCheck = QStringLiteral("ReliableWANCheck");
inline const QString CurrentSoftwareLocation = QStringLiteral("CurrentSoftwareLocation");
inline const QString MainWindowVisibility = QStringLiteral("MainWindowVisibility");
inline const QString NotificationURLCallHTTPSMethod =
    QStringLiteral("NotificationURLCallHTTPSMethod");
inline const QString URLDownloadLimit = QStringLiteral("URLDownloadLimit");
inline const QString URLMailFallback = QStringLiteral("URLMailFallback");
inline const QString LogPeriod = QStringLiteral("LogPeriod");
inline const QString NetworkRecoveryNotificationEMail =
    QStringLiteral("NetworkRecoveryNotificationEMail");
inline const QString NetworkRecoveryNotificationSMS =
    QStringLiteral("NetworkRecoveryNotificationSMS");
inline const QString MailGatewayStatus = QStringLiteral("MailGatewayStatus");
inline const QString SMTPGatewayServerAddress = QStringLiteral("SMTPGatewayServerAddress");
inline const QString SMTPConnectionMethod = QStringLiteral("SMTPConnectionMethod");
inline const QString SMTPGatewayPort = QStringLiteral("SMTPGatewayPort");
inline const QString SMTPGatewayUserName = QStringLiteral("SMTPGatewayUserName");
inline const QString SMTPGatewayPassword = QStringLiteral("SMTPGatewayPassword");
inline const QString SMTPGatewaySender = QStringLiteral("SMTPGatewaySender");
inline const QString SMTPGatewayDefaultRecipient = QStringLiteral("SMTPGatewayDefaultRecipient");
inline const QString SMSGatewayStatus = QStringLiteral("SMSGatewayStatus");
inline const QString SMSGatewayAddress = QStringLiteral("SMSGatewayAddress");
inline const QString SMSGatewayConnectionMethod = QStringLiteral("SMSGatewayConnectionMethod");
inline const QString SMSGatewayEncoding = QStringLiteral("SMSGatewayEncoding");
inline const QString SMSMailFallback = QStringLiteral("SMSMailFallback");
inline const QString SMSSuccessReturnValue = QStringLiteral("SMSSuccessReturnValue");
inline const QString SMSDefaultRecipient = QStringLiteral("SMSDefaultRecipient");
inline const QString DatabaseBackupInterval = QStringLiteral("DatabaseBackupInterval");

// Stored beside the defaults.
inline const QString LastDatabaseBackup = QStringLiteral("LastDatabaseBackup");
inline const QString LastUpdateSearchDate = QStringLiteral("LastUpdateSearchDate");
inline const QString ID = QStringLiteral("ID");

} // namespace ConfigKey

// Keys of the run-time dictionary.
namespace ExchangeKey {

inline const QString LastNativePath = QStringLiteral("LastNativePath");
inline const QString MyInstanceStatus = QStringLiteral("MyInstanceStatus");
inline const QString SecurityLevel = QStringLiteral("SecurityLevel");
inline const QString ForcedQuit = QStringLiteral("ForcedQuit");
inline const QString NetworkStatus = QStringLiteral("NetworkStatus");
inline const QString LastNetworkOutageStartDate = QStringLiteral("LastNetworkOutageStartDate");
inline const QString LastNetworkOutageEndDate = QStringLiteral("LastNetworkOutageEndDate");

} // namespace ExchangeKey

inline const QString kProductName = QStringLiteral("Velmoran");
// The running release, as the configuration sheet and the update search name it.
inline const QString kReleaseCode = QStringLiteral("VLM1983");

struct ConfigDefault
{
    QString key;
    QVariant value;
};

// The default settings in their order, each with its type (bool, int or text).
const QList<ConfigDefault>& configDefaults();

// The defaults as a new dictionary; also sets "LastNativePath" back to the desktop folder,
// where file dialogues open until the user picks another.
QVariantMap buildConfiguration();
// The same defaults without touching the run-time values.
QVariantMap defaultConfiguration();

// Readers convert at each use: the value is typed while the defaults are in force and the
// stored text after loading.
namespace Config {

bool readBool(const QString& key);
// The one reading of a whole-number setting, for every reader alike. A key with a range
// (`rangeOf`) reads as its default when its text is no plain whole number in that range, and
// that is logged once (Warning) naming the key; other keys read their text's number, 0 for
// none.
int readInt(const QString& key);

struct NumberRange
{
    int lowest;
    int highest;
};
// What a whole-number setting can mean, from the one table of ranges (ConfigKeys.cpp); none
// for a key that has no range. Every reader that judges such a number asks here.
std::optional<NumberRange> rangeOf(const QString& key);
// A text as a whole-number setting with a range takes it: digits only (an optional "+" and
// blanks around them allowed), inside the key's range; none otherwise.
std::optional<int> numberInRange(const QString& key, const QString& text);
// A port as the mail gateway takes it: `numberInRange` of "SMTPGatewayPort".
std::optional<int> portNumber(const QString& text);
// Logs once per key and stored text that the setting cannot mean anything and its default
// is used instead.
void reportUnusable(const QString& key, const QString& storedText, const QString& defaultText);
QString readText(const QString& key);
QString readText(const QString& key, const QString& fallback);
void set(const QString& key, const QVariant& value);

// The stored text of a value: the same conversion for every key.
QString toStoredText(const QVariant& value);

} // namespace Config
