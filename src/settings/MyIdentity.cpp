#include "settings/MyIdentity.h"

#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/Clock.h"
#include "platform/CrashPoint.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "settings/UpdateSearch.h"
#include "settings/WriteReport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString kTable = u"Configuration"_s;
// A bound for a settings file grown beyond all reason; a normal one is read in a moment.
constexpr int kSettingsCheckMs = 1000;

// Why this start could not make the settings file (a full disk), for the readers that find it
// missing: the reason, not merely that the file cannot be opened.
QString& notCreatedBecause()
{
    static QString reason;
    return reason;
}

void logEngineError(const QString& operation, const QString& error)
{
    MyLog::Write(MyLog::Error, operation + u": DB engine error... "_s + error, true);
}

void logEngineError(const QString& operation, const Database& db)
{
    logEngineError(operation, db.errorString());
}

bool openSettings(Database& db, const QString& operation)
{
    db.setFile(MyIdentity::settingsFile());
    db.setKey(QByteArray(kBuiltInDatabaseKey));
    // A file that opens may still be empty or foreign: it must hold the settings table. A
    // damaged page is found before anything is read or written: the file is small. A page the
    // system refused to read is no more read for the settings than for the check.
    const auto check = [&db] {
        const Database::Check found = db.quickCheck(kSettingsCheckMs);
        return found == Database::Check::Passed || found == Database::Check::Unfinished;
    };
    if (db.connect() && db.hasTable(kTable) && check())
        return true;
    if (!QFileInfo::exists(MyIdentity::settingsFile()) && !notCreatedBecause().isEmpty())
        logEngineError(operation,
                       notCreatedBecause() + u" (AppSettings.db could not be created)"_s);
    else
        logEngineError(operation,
                       db.errorString() +
                           u" (AppSettings.db cannot be used; the file is left as it is)"_s);
    db.close();
    return false;
}

bool insertSetting(Database& db, const QString& label, const QVariant& value)
{
    return db.insertRecord(kTable,
                           {{u"Label"_s, label}, {u"Value"_s, Config::toStoredText(value)}});
}

// Replaces every stored row by the dictionary in one transaction: on any failure the
// stored settings stay as they were, and `error` holds the failing step's "code: message".
bool replaceAll(Database& db, const QVariantMap& settings, QString& error)
{
    if (!db.beginTransaction()) {
        error = db.errorString();
        return false;
    }
    bool ok = db.execute(u"DELETE FROM Configuration"_s);
    for (auto it = settings.constBegin(); ok && it != settings.constEnd(); ++it)
        ok = insertSetting(db, it.key(), it.value());
    if (ok && db.commit())
        return true;
    // Taken before the rollback, which would otherwise leave its own (empty) result.
    error = db.errorString();
    db.rollback();
    return false;
}

// Stores `settings` as the whole settings database and compacts it; a failing step is logged
// under `operation` and leaves the stored settings as they were.
bool storeAll(const QString& operation, const QVariantMap& settings)
{
    if (MyIdentity::secondInstance())
        return false;
    Database db;
    if (!openSettings(db, operation))
        return false;
    QString error;
    if (!replaceAll(db, settings, error)) {
        logEngineError(operation, error);
        return false;
    }
    if (!db.execute(u"VACUUM"_s)) {
        logEngineError(operation, db);
        return false;
    }
    db.close();
    return true;
}

QString savedLine(qsizetype records)
{
    return u"Software configuration saved successfully ("_s + QString::number(records) +
           u" records)."_s;
}

RecordSet selectAll(Database& db, const QString& operation)
{
    auto rows = db.select(u"SELECT * FROM Configuration"_s);
    if (!rows)
        throw RuntimeError(operation +
                           u": the settings database holds no table "
                           "Configuration ("_s +
                           db.errorString() + u")."_s);
    return *rows;
}

} // namespace

namespace MyIdentity {

QString settingsFile()
{
    return Paths::systemFile(u"AppSettings.db"_s);
}

bool secondInstance()
{
    return AppState::current().DataExchange.value(ExchangeKey::MyInstanceStatus).toString() ==
           QLatin1String("multiple");
}

bool DatabaseCreate()
{
    const QString operation = u"MyIdentity.DatabaseCreate"_s;
    const QString file = settingsFile();
    Database::removeWithJournal(file);

    // Without its folder the engine could only say that it cannot open the file.
    if (const QString refused = Paths::makeFolder(Paths::systemDir()); !refused.isEmpty()) {
        const QString cannot = u"./System/ cannot be created ("_s + refused + u")"_s;
        notCreatedBecause() = u"the folder "_s + cannot;
        MyLog::Write(MyLog::Error, operation + u": The folder "_s + cannot + QLatin1Char('.'),
                     true);
        return false;
    }
    Database db(file, QByteArray(kBuiltInDatabaseKey));
    if (!db.create()) {
        notCreatedBecause() = db.errorString();
        logEngineError(operation, db);
        return false;
    }
    // The table and its rows in one transaction: a start killed meanwhile leaves a file that
    // holds nothing, which the next start makes again, never a table without the identity row
    // (an export of it could not be imported).
    bool ok =
        db.beginTransaction() &&
        db.execute(u"CREATE TABLE Configuration (Label VARCHAR PRIMARY KEY, Value VARCHAR)"_s);
    // Where a test stops the program with the table written, before its rows.
    if (ok)
        CrashPoint::reached("create-schema-AppSettings.db");
    ok = ok && insertSetting(db, ConfigKey::LastUpdateSearchDate, SqlDate::nowDateTime());
    ok = ok && insertSetting(db, ConfigKey::ID, kProductName);
    const QVariantMap& settings = AppState::current().ConfigDetails;
    for (auto it = settings.constBegin(); ok && it != settings.constEnd(); ++it) {
        // The two rows above are already there when the dictionary holds them too.
        if (it.key() == ConfigKey::LastUpdateSearchDate || it.key() == ConfigKey::ID)
            continue;
        ok = insertSetting(db, it.key(), it.value());
    }
    if (!ok || !db.commit()) {
        // A half-made settings file would pass for a good one at the next start. The reason is
        // taken before the rollback, which clears it.
        notCreatedBecause() = db.errorString();
        logEngineError(operation, db);
        db.rollback();
        db.close();
        Database::removeWithJournal(file);
        return false;
    }
    db.close();
    notCreatedBecause().clear();
    MyLog::Write(MyLog::Info, u"AppSettings.db successfully created."_s);
    return true;
}

bool MakeAgainIfUnfinished()
{
    Database db(settingsFile(), QByteArray(kBuiltInDatabaseKey));
    if (!db.connect() || !db.holdsNothing())
        return false;
    db.close();
    MyLog::Write(MyLog::Info, u"Database AppSettings.db holds nothing: a start that never "
                              "finished left it; it is made again."_s);
    return DatabaseCreate();
}

bool ConfigLoad()
{
    Database db;
    if (!openSettings(db, u"MyIdentity.ConfigLoad"_s))
        return false;
    const RecordSet rows = selectAll(db, u"MyIdentity.ConfigLoad"_s);
    QVariantMap& settings = AppState::current().ConfigDetails;
    for (int row = 0; row < rows.rowCount(); ++row)
        settings.insert(rows.field(row, u"Label"_s), rows.field(row, u"Value"_s));
    db.close();
    MyLog::Write(MyLog::Info, u"Software configuration loaded successfully."_s);
    return true;
}

bool ConfigSave(bool quiet)
{
    const QVariantMap settings = AppState::current().ConfigDetails;
    if (!storeAll(u"MyIdentity.ConfigSave"_s, settings))
        return false;
    if (!quiet)
        MyLog::Write(MyLog::Info, savedLine(settings.size()));
    return true;
}

bool ConfigFactoryReset()
{
    AppState& app = AppState::current();
    QVariantMap defaults = defaultConfiguration();
    // Neither the record of the last update search nor the identity row is a setting: both
    // survive, so a later export can still be imported.
    for (const QString& kept : {ConfigKey::LastUpdateSearchDate, ConfigKey::ID}) {
        const auto found = app.ConfigDetails.constFind(kept);
        if (found != app.ConfigDetails.constEnd())
            defaults.insert(kept, found.value());
    }
    defaults.insert(ConfigKey::ID, kProductName);

    if (!storeAll(u"MyIdentity.ConfigFactoryReset"_s, defaults))
        return false;
    app.ConfigDetails = buildConfiguration();
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
        app.ConfigDetails.insert(it.key(), it.value());
    MyLog::Write(MyLog::Info, savedLine(defaults.size()));
    MyLog::Write(MyLog::Info, u"Software configuration has been set back to factory defaults."_s);
    return true;
}

QVariantMap ConfigRead()
{
    QVariantMap stored;
    Database db;
    if (!openSettings(db, u"MyIdentity.ConfigRead"_s))
        return stored;
    const RecordSet rows = selectAll(db, u"MyIdentity.ConfigRead"_s);
    for (int row = 0; row < rows.rowCount(); ++row)
        stored.insert(rows.field(row, u"Label"_s), rows.field(row, u"Value"_s));
    return stored;
}

bool UpdatesCheckDue(int days)
{
    if (!Config::readBool(ConfigKey::UpdateAutoSearch))
        return false;
    // A settings file without the date counts as never searched.
    const auto last = SqlDate::parseDateTime(
        Config::readText(ConfigKey::LastUpdateSearchDate, QString::fromLatin1(SqlDate::LongAgo)));
    if (!last)
        return true;
    return last->addDays(days) <= Clock::now();
}

void RecordUpdateSearch()
{
    const QString now = SqlDate::nowDateTime();
    Config::set(ConfigKey::LastUpdateSearchDate, now);
    if (secondInstance())
        return;
    // Only this row: edits of the preferences that are not saved yet stay unsaved.
    Database db;
    const QString operation = u"MyIdentity.UpdatesCheck"_s;
    if (openSettings(db, operation)) {
        reportWrite(
            db.execute(u"INSERT OR REPLACE INTO Configuration (Label, Value) VALUES (?, ?)"_s,
                       {ConfigKey::LastUpdateSearchDate, now}),
            db, operation, ConfigKey::LastUpdateSearchDate);
    }
}

QVariantMap UpdatesCheck()
{
    // A nested event loop: timers, checks and window events run inside this call, so it is
    // called only from the event loop itself (the application's activation), never from a
    // tick, a check or an open transaction.
    UpdateSearch search;
    QEventLoop wait;
    QObject::connect(&search, &UpdateSearch::finished, &wait, &QEventLoop::quit);
    search.start();
    wait.exec();
    return search.result();
}

} // namespace MyIdentity
