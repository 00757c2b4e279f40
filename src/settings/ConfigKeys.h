#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Only literal operators: every unit that includes this uses them too.
using namespace Qt::StringLiterals;

// Every settings key, declared once.
namespace ConfigKey {

inline const QString UpdateAutoSearch = u"UpdateAutoSearch"_s;
inline const QString ReliableWANCheck = u"ReliableWANCheck"_s;
inline const QString CurrentSoftwareLocation = u"CurrentSoftwareLocation"_s;
inline const QString MainWindowVisibility = u"MainWindowVisibility"_s;
inline const QString NotificationURLCallHTTPSMethod = u"NotificationURLCallHTTPSMethod"_s;
inline const QString URLDownloadLimit = u"URLDownloadLimit"_s;
inline const QString URLMailFallback = u"URLMailFallback"_s;
inline const QString LogPeriod = u"LogPeriod"_s;
inline const QString NetworkRecoveryNotificationEMail = u"NetworkRecoveryNotificationEMail"_s;
inline const QString NetworkRecoveryNotificationSMS = u"NetworkRecoveryNotificationSMS"_s;
inline const QString MailGatewayStatus = u"MailGatewayStatus"_s;
inline const QString SMTPGatewayServerAddress = u"SMTPGatewayServerAddress"_s;
inline const QString SMTPConnectionMethod = u"SMTPConnectionMethod"_s;
inline const QString SMTPGatewayPort = u"SMTPGatewayPort"_s;
inline const QString SMTPGatewayUserName = u"SMTPGatewayUserName"_s;
inline const QString SMTPGatewayPassword = u"SMTPGatewayPassword"_s;
inline const QString SMTPGatewaySender = u"SMTPGatewaySender"_s;
inline const QString SMTPGatewayDefaultRecipient = u"SMTPGatewayDefaultRecipient"_s;
inline const QString SMSGatewayStatus = u"SMSGatewayStatus"_s;
inline const QString SMSGatewayAddress = u"SMSGatewayAddress"_s;
inline const QString SMSGatewayConnectionMethod = u"SMSGatewayConnectionMethod"_s;
inline const QString SMSGatewayEncoding = u"SMSGatewayEncoding"_s;
inline const QString SMSMailFallback = u"SMSMailFallback"_s;
inline const QString SMSSuccessReturnValue = u"SMSSuccessReturnValue"_s;
inline const QString SMSDefaultRecipient = u"SMSDefaultRecipient"_s;
inline const QString DatabaseBackupInterval = u"DatabaseBackupInterval"_s;

// Stored beside the defaults.
inline const QString LastDatabaseBackup = u"LastDatabaseBackup"_s;
inline const QString LastUpdateSearchDate = u"LastUpdateSearchDate"_s;
inline const QString ID = u"ID"_s;

} // namespace ConfigKey

// Keys of the run-time dictionary.
namespace ExchangeKey {

inline const QString LastNativePath = u"LastNativePath"_s;
inline const QString MyInstanceStatus = u"MyInstanceStatus"_s;
inline const QString SecurityLevel = u"SecurityLevel"_s;
inline const QString ForcedQuit = u"ForcedQuit"_s;
inline const QString NetworkStatus = u"NetworkStatus"_s;
inline const QString LastNetworkOutageStartDate = u"LastNetworkOutageStartDate"_s;
inline const QString LastNetworkOutageEndDate = u"LastNetworkOutageEndDate"_s;

} // namespace ExchangeKey

inline const QString kProductName = u"Velmoran"_s;
// The running release, as the configuration sheet and the update search name it.
inline const QString kReleaseCode = u"VLM1983"_s;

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
// (the ports, the connection methods, the log period, the backup interval) reads as its
// default when its text is no plain whole number in that range, and that is logged once
// (Warning) naming the key; other keys read their text's number, 0 for none.
int readInt(const QString& key);
// A port as the mail gateway takes it: digits only (blanks around them allowed), 1 to 65535.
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
