#include "store/Backups.h"

#include "core/AppState.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"

#include <QFile>
#include <QFileInfo>

#include <array>

using namespace Qt::StringLiterals;

namespace {

const QString kNoBackupYet = QString::fromLatin1(SqlDate::LongAgo);

int intervalDays(int setting)
{
    switch (setting) {
    case 1:
        return 1;
    case 2:
        return 7;
    case 3:
        return 14;
    case 4:
        return 30;
    default:
        return 0;
    }
}

QString generation(const QString& name, int number)
{
    return Paths::backupFile(name + u".backup"_s + QString::number(number));
}

QString pending(const QString& name)
{
    return Paths::backupFile(name + u".backup.tmp"_s);
}

bool failed(const QString& message)
{
    MyLog::Write(MyLog::Error, u"GlobalFunctions.BackupDatabases: "_s + message);
    return false;
}

bool removeIfPresent(const QString& path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace

namespace GlobalFunctions {

bool BackupDatabases(bool force)
{
    const QDateTime start = Clock::now();
    const int setting = Config::readInt(ConfigKey::DatabaseBackupInterval);
    if (setting == 0)
        return false;
    if (!force) {
        const auto last =
            SqlDate::parseDateTime(Config::readText(ConfigKey::LastDatabaseBackup, kNoBackupYet));
        // A date that is no date (edited from outside) makes the backup due.
        if (last && start < last->addDays(intervalDays(setting)))
            return false;
    }

    AppState& app = AppState::current();
    const std::array<std::pair<QString, Database*>, 3> databases = {{
        {u"Resources.db"_s, &app.DBResources},
        {u"ResourcesStats.db"_s, &app.DBResourcesStats},
        {u"Security.db"_s, &app.DBSecurity},
    }};

    // Copy every live file first; the generations move only once all three copies exist,
    // so a failed backup leaves the older ones untouched.
    for (const auto& [name, db] : databases) {
        db->execute(u"ANALYZE"_s);
        db->execute(u"VACUUM"_s);
        const QString copy = pending(name);
        if (!removeIfPresent(copy) || !QFile::copy(Paths::databaseFile(name), copy)) {
            for (const auto& [other, unused] : databases)
                QFile::remove(pending(other));
            return failed(u"Cannot copy "_s + name + u" to "_s + copy +
                          u"; the backup was not made."_s);
        }
    }
    // Generations move together: anything but a plain file in their place stops the rotation
    // before the first file moves, so one generation never mixes two runs.
    for (const auto& [name, db] : databases) {
        for (int number = 1; number <= 3; ++number) {
            const QFileInfo existing(generation(name, number));
            if (existing.exists() && !existing.isFile()) {
                for (const auto& [other, unused] : databases)
                    QFile::remove(pending(other));
                return failed(u"Cannot rotate the backups of "_s + name +
                              u"; the backup was not made."_s);
            }
        }
    }
    for (const auto& [name, db] : databases) {
        if (!removeIfPresent(generation(name, 3)) ||
            (QFileInfo::exists(generation(name, 2)) &&
             !QFile::rename(generation(name, 2), generation(name, 3))) ||
            (QFileInfo::exists(generation(name, 1)) &&
             !QFile::rename(generation(name, 1), generation(name, 2))) ||
            !QFile::rename(pending(name), generation(name, 1)))
            return failed(u"Cannot rotate the backups of "_s + name +
                          u"; the backup is incomplete."_s);
    }

    Config::set(ConfigKey::LastDatabaseBackup, SqlDate::dateTime(start));
    MyIdentity::ConfigSave(true);
    MyLog::Write(MyLog::Info, u"Internal database backup successfully completed."_s);
    return true;
}

} // namespace GlobalFunctions
