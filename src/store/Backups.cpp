#include "store/Backups.h"

#include "core/AppState.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "platform/StagedReplace.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "store/StatisticsWriter.h"
#include "store/WorkspaceDatabases.h"

#include <QFileInfo>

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

// A backup begun at `start` is recorded: the setting, saved quietly, and the log line.
void recordMade(const QDateTime& start)
{
    Config::set(ConfigKey::LastDatabaseBackup, SqlDate::dateTime(start));
    MyIdentity::ConfigSave(true);
    MyLog::Write(MyLog::Info, u"Internal database backup successfully completed."_s);
}

// A backup that could not be made is logged with why.
void recordFailed(const QString& failure)
{
    MyLog::Write(MyLog::Error, u"GlobalFunctions.BackupDatabases: "_s + failure +
                                   u"; the backup was not made."_s);
}

} // namespace

namespace Backups {

QString generationFile(const QString& name, int number)
{
    return Paths::backupFile(name + u".backup"_s + QString::number(number));
}

QString rotationJournal()
{
    return Paths::backupFile(u"Rotation.journal"_s);
}

QStringList generationFiles()
{
    QStringList files;
    for (const QString& name : workspaceDatabaseNames()) {
        for (int number = 1; number <= 3; ++number)
            files.append(generationFile(name, number));
    }
    return files;
}

bool isDue(bool force, const QDateTime& now)
{
    const int setting = Config::readInt(ConfigKey::DatabaseBackupInterval);
    if (setting == 0)
        return false;
    if (force)
        return true;
    const auto last =
        SqlDate::parseDateTime(Config::readText(ConfigKey::LastDatabaseBackup, kNoBackupYet));
    // A date that is no date (edited from outside) makes the backup due.
    return !last || now >= last->addDays(intervalDays(setting));
}

QString makeGeneration(const std::array<std::pair<QString, Database*>, 3>& databases)
{
    // Every generation moves by a copy staged beside it; the older ones are replaced only
    // once all nine copies exist, so a failed or interrupted backup never mixes two runs. The
    // live file is copied as it stands: between two transactions a database file is whole,
    // and the read lock keeps any writer out while it is copied.
    StagedReplace rotation(rotationJournal(), u"backup"_s);
    for (const auto& [name, db] : databases) {
        db->execute(u"ANALYZE"_s);
        const QString live = Paths::databaseFile(name);
        const QString newest = generationFile(name, 1);
        if (!QFileInfo::exists(live))
            return u"Cannot copy "_s + name + u" into "_s + Paths::backupsDir() +
                   u" (the file does not exist)"_s;
        if (!rotation.stageCopy(generationFile(name, 2), generationFile(name, 3), true) ||
            !rotation.stageCopy(newest, generationFile(name, 2), true) ||
            !db->whileReading(
                [&rotation, &live, &newest] { return rotation.stageCopy(live, newest); })) {
            // The rotation names the files and the system's reason; else the lock was refused.
            if (!rotation.errorString().isEmpty())
                return rotation.errorString();
            return u"Cannot copy "_s + name + u" into "_s + Paths::backupsDir() + u" ("_s +
                   db->errorString() + u")"_s;
        }
    }
    if (!rotation.commit())
        return rotation.errorString();
    return QString();
}

bool Run::begin(bool force)
{
    m_start = Clock::now();
    m_files.clear();
    if (!isDue(force, m_start))
        return false;
    const auto databases = workspaceDatabases(AppState::current());
    // A file that could not be opened at start may be damaged: copying it would push a good
    // generation out of the backups.
    for (const auto& [name, db] : databases) {
        if (!db->isConnected()) {
            MyLog::Write(MyLog::Warning, u"GlobalFunctions.BackupDatabases: The internal "
                                         "databases are not connected; backup skipped."_s);
            return false;
        }
        m_files.push_back({name, db->file(), db->key()});
    }
    // Every result in its day's row, and the statistics file as it is at rest, before it is
    // copied. A file that still holds pending results is whole all the same: the next run
    // folds them.
    StatisticsWriter statistics = StatisticsWriter::ofWorkspace();
    m_unfolded = statistics.settleAll() ? QString() : statistics.errorString();
    return true;
}

QString Run::make() const
{
    // Connections of its own: the application's stay with their thread.
    std::array<Database, 3> own;
    std::array<std::pair<QString, Database*>, 3> databases;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        const File& file = m_files.at(i);
        own.at(i).setFile(file.file);
        own.at(i).setKey(file.key);
        if (!own.at(i).connect())
            return u"Cannot copy "_s + file.name + u" into "_s + Paths::backupsDir() + u" ("_s +
                   own.at(i).errorString() + u")"_s;
        databases.at(i) = {file.name, &own.at(i)};
    }
    return makeGeneration(databases);
}

bool Run::end(const QString& failure) const
{
    const bool made = failure.isEmpty();
    // Said once the backup's outcome is known: only a backup that was made holds them.
    if (!m_unfolded.isEmpty())
        MyLog::Write(MyLog::Warning, u"GlobalFunctions.BackupDatabases: pending statistics "
                                     "cannot be folded into their rows now ("_s +
                                         m_unfolded +
                                         (made ? u"); the backup holds them as they are."_s
                                               : u"); they are folded later."_s));
    if (!made) {
        recordFailed(failure);
        return false;
    }
    recordMade(m_start);
    return true;
}

} // namespace Backups

namespace GlobalFunctions {

bool BackupDatabases(bool force)
{
    Backups::Run run;
    if (!run.begin(force))
        return false;
    return run.end(Backups::makeGeneration(workspaceDatabases(AppState::current())));
}

} // namespace GlobalFunctions
