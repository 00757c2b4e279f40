#include "settings/ConfigKeys.h"

#include "core/AppState.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"

#include <QDir>

using namespace Qt::StringLiterals;

const QList<ConfigDefault>& configDefaults()
{
    static const QList<ConfigDefault> defaults = {
        {ConfigKey::UpdateAutoSearch, false},
        {ConfigKey::ReliableWANCheck, false},
        {ConfigKey::CurrentSoftwareLocation, QString()},
        {ConfigKey::MainWindowVisibility, true},
        {ConfigKey::NotificationURLCallHTTPSMethod, 3},
        {ConfigKey::URLDownloadLimit, true},
        {ConfigKey::URLMailFallback, false},
        {ConfigKey::LogPeriod, 30},
        {ConfigKey::NetworkRecoveryNotificationEMail, false},
        {ConfigKey::NetworkRecoveryNotificationSMS, false},
        {ConfigKey::MailGatewayStatus, false},
        {ConfigKey::SMTPGatewayServerAddress, QString()},
        {ConfigKey::SMTPConnectionMethod, 4},
        {ConfigKey::SMTPGatewayPort, 587},
        {ConfigKey::SMTPGatewayUserName, QString()},
        {ConfigKey::SMTPGatewayPassword, QString()},
        {ConfigKey::SMTPGatewaySender, QString()},
        {ConfigKey::SMTPGatewayDefaultRecipient, QString()},
        {ConfigKey::SMSGatewayStatus, false},
        {ConfigKey::SMSGatewayAddress, QString()},
        {ConfigKey::SMSGatewayConnectionMethod, 4},
        {ConfigKey::SMSGatewayEncoding, u"UTF-8"_s},
        {ConfigKey::SMSMailFallback, false},
        {ConfigKey::SMSSuccessReturnValue, QString()},
        {ConfigKey::SMSDefaultRecipient, QString()},
        {ConfigKey::DatabaseBackupInterval, 2},
    };
    return defaults;
}

QVariantMap buildConfiguration()
{
    AppState& app = AppState::current();
    app.DataExchange.insert(ExchangeKey::LastNativePath,
                            QDir::toNativeSeparators(Paths::desktopDir()));
    return defaultConfiguration();
}

QVariantMap defaultConfiguration()
{
    QVariantMap settings;
    for (const ConfigDefault& entry : configDefaults())
        settings.insert(entry.key, entry.value);
    return settings;
}

namespace Config {

namespace {

QVariant lookup(const QString& key)
{
    const QVariantMap& settings = AppState::current().ConfigDetails;
    const auto found = settings.constFind(key);
    if (found == settings.constEnd())
        throw RuntimeError(u"Missing setting: "_s + key);
    return found.value();
}

} // namespace

bool readBool(const QString& key)
{
    return lookup(key).toBool();
}

int readInt(const QString& key)
{
    return lookup(key).toInt();
}

QString readText(const QString& key)
{
    return toStoredText(lookup(key));
}

QString readText(const QString& key, const QString& fallback)
{
    const QVariantMap& settings = AppState::current().ConfigDetails;
    const auto found = settings.constFind(key);
    return found == settings.constEnd() ? fallback : toStoredText(found.value());
}

void set(const QString& key, const QVariant& value)
{
    AppState::current().ConfigDetails.insert(key, value);
}

QString toStoredText(const QVariant& value)
{
    return value.toString();
}

} // namespace Config
