/*
 * Holds the default settings and reads and sets the current ones in `AppState`'s `ConfigDetails`.
 * A value there may be typed or text, so readers convert it at each use. Whole numbers with a
 * range go through one path: `readInt` turns the value into text, `numberInRange` parses it and
 * tests it against `kRanges`, and a text that fails is reported and replaced by the default. The
 * readers without a fallback raise when the key is absent, so the defaults or the stored settings
 * must be in place first.
 */
#include "settings/ConfigKeys.h"

#include "core/AppState.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/SecretMask.h"
#include "settings/MyLog.h"

#include <QDir>
#include <QHash>

using namespace Qt::StringLiterals;

const QList<ConfigDefault>& configDefaults()
{
    // The type of each value matters, as it is what readers get while the defaults are in force.
    // The order given here lasts only in this list: a `QVariantMap` sorts by key.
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
    // A missing key raises, because an invalid `QVariant` would quietly read as false, 0 or an
    // empty text.
    if (found == settings.constEnd())
        throw RuntimeError(u"Missing setting: "_s + key);
    return found.value();
}

} // namespace

bool readBool(const QString& key)
{
    // Works on stored text as well: `QVariant` reads an empty text, "0" and "false" in any letter
    // case as false and other text as true.
    return lookup(key).toBool();
}

namespace {

struct RangeRow
{
    // Refers to the key's string without copying it, so that string must live as long as the
    // table, as those in `ConfigKey` do.
    const QString& key;
    int lowest;
    int highest;
};

// What each whole-number setting can mean; the preferences offer nothing outside. The only
// place a range is written: readers, the preferences and the gateway tests ask `rangeOf`.
const RangeRow kRanges[] = {
    {ConfigKey::NotificationURLCallHTTPSMethod, 0, 3},
    {ConfigKey::LogPeriod, 1, 36500},
    {ConfigKey::SMTPConnectionMethod, 0, 4},
    {ConfigKey::SMTPGatewayPort, 1, 65535},
    {ConfigKey::SMSGatewayConnectionMethod, 0, 4},
    // Past the four offered intervals the backup runs at every chance, as it always did.
    {ConfigKey::DatabaseBackupInterval, 0, 1000000},
};

// Digits only, an optional "+" before them and blanks around; nothing else.
std::optional<qint64> plainNumber(const QString& text)
{
    QStringView digits = QStringView(text).trimmed();
    if (digits.startsWith(QLatin1Char('+')))
        digits = digits.mid(1);
    // Ten digits always fit a `qint64`, so the conversion cannot overflow. Leading zeros count
    // towards the limit.
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    for (const QChar c : digits) {
        // Compared with "0" and "9" directly, since `QChar::isDigit` would also accept the digits
        // of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return digits.toLongLong();
}

QVariant defaultOf(const QString& key)
{
    for (const ConfigDefault& entry : configDefaults()) {
        if (entry.key == key)
            return entry.value;
    }
    return {};
}

} // namespace

std::optional<NumberRange> rangeOf(const QString& key)
{
    for (const RangeRow& row : kRanges) {
        if (row.key == key)
            return NumberRange{row.lowest, row.highest};
    }
    return std::nullopt;
}

// With a `LogPeriod` stored as "0", which lies outside 1 to 36500, the reader logs a warning and
// returns the default 30.
int readInt(const QString& key)
{
    const QVariant value = lookup(key);
    if (!rangeOf(key))
        return value.toInt();
    // A typed default becomes text too, 30 turning into "30", so that both forms pass the same
    // test.
    const QString text = toStoredText(value);
    if (const std::optional<int> number = numberInRange(key, text))
        return *number;
    const int fallback = defaultOf(key).toInt();
    reportUnusable(key, text, QString::number(fallback));
    return fallback;
}

std::optional<int> numberInRange(const QString& key, const QString& text)
{
    const std::optional<NumberRange> range = rangeOf(key);
    const std::optional<qint64> number = plainNumber(text);
    // The comparison is made in 64 bits before the value is narrowed: 4294967297 cast to `int`
    // first would typically become 1 and pass as a port. For the port " +587 " gives 587, while
    // "0" and "65536" give none.
    if (!range || !number || *number < range->lowest || *number > range->highest)
        return std::nullopt;
    return int(*number);
}

std::optional<int> portNumber(const QString& text)
{
    return numberInRange(ConfigKey::SMTPGatewayPort, text);
}

void reportUnusable(const QString& key, const QString& storedText, const QString& defaultText)
{
    // Once per key and text: a reader that asks every minute must not fill the log.
    static QHash<QString, QString> reported;
    // Only the latest text of each key is remembered, so a setting that goes from "0" to "-1" and
    // back to "0" is logged three times.
    const auto found = reported.constFind(key);
    if (found != reported.constEnd() && found.value() == storedText)
        return;
    // Noted before the log is written, so that a reading of the same setting during that call
    // would return above and not log again.
    reported.insert(key, storedText);
    // Masking comes before the cut to 100 characters, so the mask sees the whole text. Passing all
    // three values in one `arg` call keeps a "%1" inside the stored text from being replaced.
    MyLog::Write(MyLog::Warning, u"The setting %1 holds \"%2\", which cannot be used; its default "
                                 "\"%3\" is used instead."_s.arg(
                                     key, SecretMask::masked(storedText).left(100), defaultText));
}

QString readText(const QString& key)
{
    return toStoredText(lookup(key));
}

QString readText(const QString& key, const QString& fallback)
{
    const QVariantMap& settings = AppState::current().ConfigDetails;
    const auto found = settings.constFind(key);
    // The fallback stands in only for a missing key; a setting stored as an empty text is returned
    // empty.
    return found == settings.constEnd() ? fallback : toStoredText(found.value());
}

void set(const QString& key, const QVariant& value)
{
    // Changes the settings in memory only and keeps the type of the value given.
    AppState::current().ConfigDetails.insert(key, value);
}

QString toStoredText(const QVariant& value)
{
    // A bool becomes "true" or "false", which `readBool` reads back correctly, and an int becomes
    // its plain digits, without the grouping of a locale.
    return value.toString();
}

} // namespace Config
