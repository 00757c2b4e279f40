#include "store/Backups.h"

#include "core/AppState.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "platform/StagedReplace.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "store/StatisticsWriter.h"
#include "store/WorkspaceDatabases.h"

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

QString journal()
{
    return Paths::backupFile(u"Rotation.journal"_s);
}

QStringList generations()
{
    QStringList files;
    for (const QString& name : workspaceDatabaseNames()) {
        for (int number = 1; number <= 3; ++number)
            files.append(Backups::generationFile(name, number));
    }
    return files;
}

bool failed(const QString& message)
{
    MyLog::Write(MyLog::Error, u"GlobalFunctions.BackupDatabases: "_s + message);
    return false;
}

} // namespace

namespace Backups {

QString generationFile(const QString& name, int number)
{
    return Paths::backupFile(name + u".backup"_s + QString::number(number));
}

} // namespace Backups

namespace GlobalFunctions {

bool BackupDatabases(bool force)
{
    const QDateTime start = Clock::now();
    // A rotation that a quit or crash cut short is finished (or dropped) first.
    StagedReplace::recover(journal(), generations());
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

    const auto databases = workspaceDatabases(AppState::current());
    // A file that could not be opened at start may be damaged: copying it would push a good
    // generation out of the backups.
    for (const auto& [name, db] : databases) {
        if (!db->isConnected()) {
            MyLog::Write(MyLog::Warning, u"GlobalFunctions.BackupDatabases: The internal "
                                         "databases are not connected; backup skipped."_s);
            return false;
        }
    }

    // Every result in its day's row, and the statistics file as it is at rest, before it is
    // copied. A file that still holds pending results is whole all the same: the next run
    // folds them.
    StatisticsWriter statistics = StatisticsWriter::ofWorkspace();
    if (!statistics.settleAll())
        MyLog::Write(MyLog::Warning, u"GlobalFunctions.BackupDatabases: pending statistics "
                                     "cannot be folded into their rows now ("_s +
                                         statistics.errorString() +
                                         u"); the backup holds them as they are."_s);

    // Every generation moves by a copy staged beside it; the older ones are replaced only
    // once all nine copies exist, so a failed or interrupted backup never mixes two runs.
    StagedReplace rotation(journal());
    for (const auto& [name, db] : databases) {
        db->execute(u"ANALYZE"_s);
        db->execute(u"VACUUM"_s);
        if (!QFileInfo::exists(Paths::databaseFile(name)) ||
            !rotation.stageCopy(Backups::generationFile(name, 2),
                                Backups::generationFile(name, 3)) ||
            !rotation.stageCopy(Backups::generationFile(name, 1),
                                Backups::generationFile(name, 2)) ||
            !rotation.stageCopy(Paths::databaseFile(name), Backups::generationFile(name, 1)))
            return failed(u"Cannot copy "_s + name + u" into "_s + Paths::backupsDir() +
                          u"; the backup was not made."_s);
    }
    if (!rotation.commit())
        return failed(rotation.errorString() + u"; the backup was not made."_s);

    Config::set(ConfigKey::LastDatabaseBackup, SqlDate::dateTime(start));
    MyIdentity::ConfigSave(true);
    MyLog::Write(MyLog::Info, u"Internal database backup successfully completed."_s);
    return true;
}

} // namespace GlobalFunctions
