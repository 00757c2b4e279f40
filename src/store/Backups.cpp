#include "store/Backups.h"

#include "core/AppState.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/EncryptedPages.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "platform/StagedReplace.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "store/DamageMarks.h"
#include "store/StatisticsWriter.h"
#include "store/WorkspaceDatabases.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kNoBackupYet = QString::fromLatin1(SqlDate::LongAgo);

// Compacting rewrites the whole file, at a cost that follows the pages in use rather than those
// it frees: a file is compacted when at least one page in this many holds nothing. The daily purge
// frees a day of statistics at a time, which the next day's results take again; a shorter
// statistics period, resources deleted or a week's purge at once free far more.
constexpr qint64 kCompactFromShare = 10;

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

// Whether compacting the file is worth its cost: at least a tenth of the file holds no page in
// use. Free pages count, and so does room past the last page: a compaction cut short after its
// commit, before the file was cut to its new size, leaves the old size and no free page. False
// when the numbers cannot be read.
bool worthCompacting(Database& db)
{
    const auto free = db.select(u"PRAGMA freelist_count"_s);
    const auto pages = db.select(u"PRAGMA page_count"_s);
    const auto pageSize = db.select(u"PRAGMA page_size"_s);
    if (!free || !pages || !pageSize || free->isEmpty() || pages->isEmpty() || pageSize->isEmpty())
        return false;
    const qint64 size = pageSize->row(0).value(0).toLongLong();
    const qint64 inUse = pages->row(0).value(0).toLongLong() - free->row(0).value(0).toLongLong();
    if (size <= 0 || inUse < 0)
        return false;
    const qint64 filePages =
        std::max(pages->row(0).value(0).toLongLong(), QFileInfo(db.file()).size() / size);
    const qint64 unused = filePages - inUse;
    return unused > 0 && unused * kCompactFromShare >= filePages;
}

// Where a database is compacted: beside it, on its disk.
QString compactionCopy(const QString& name)
{
    return Paths::databaseFile(name + u".compacting"_s);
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

// Why a generation was not made of a damaged file.
QString damaged(const QString& name, const QString& error)
{
    return name + u" is damaged ("_s + error + u"); the older backups are kept"_s;
}

// Why a generation was not made of a file that is not the database it should be (cut to
// nothing, replaced while the program ran): it shows no damage, so it is named and not marked.
QString unsound(const QString& name, const QString& error)
{
    return name + u" does not hold a sound database ("_s + error +
           u"); the older backups are kept"_s;
}

// What keeps a copy of a workspace database from being that database, checked as the start
// checks the live file: it opens with the key and holds its table. The engine's words; empty
// when it is sound. The copy has its file's salt, so the key kept for the file opens it without
// a derivation; it is only read, and closed before anything else is done with it.
QString unsoundCopy(const QString& name, const QString& copy, const QByteArray& key)
{
    Database db(copy, key);
    if (db.connectReadOnly() && db.hasTable(workspaceTable(name)))
        return QString();
    return db.errorString();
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

QString makeGeneration(const std::array<std::pair<QString, Database*>, 3>& databases,
                       QStringList& uncompacted)
{
    // Every generation moves by a copy staged beside it; the older ones are replaced only
    // once all nine copies exist, so a failed or interrupted backup never mixes two runs. The
    // live file is copied as it stands: between two transactions a database file is whole,
    // and the read lock keeps any writer out while it is copied.
    StagedReplace rotation(rotationJournal(), u"backup"_s);
    for (const auto& [name, db] : databases) {
        // Judged on the file as it was left: the analysis takes a page or two of its own.
        const bool compact = worthCompacting(*db);
        // What a compaction cut short by the end of the program left beside the file.
        if (!compact) {
            QFile::remove(compactionCopy(name));
            QFile::remove(compactionCopy(name) + u"-journal"_s);
        }
        // The analysis reads every table and index: damage met there is named, and the file
        // not copied.
        if (!db->execute(u"ANALYZE"_s) && Database::isDamageCode(db->errorCode()))
            return damaged(name, db->errorString());
        // Compacted through a copy beside it and a journal; when it cannot be (no room for
        // them, a lock held elsewhere), what was begun is undone, and the file is copied as it
        // is.
        if (compact && !db->compact(compactionCopy(name))) {
            // Compacting reads every row: a damaged page met there has closed the connection
            // and is named.
            if (Database::isDamageCode(db->errorCode()))
                return damaged(name, db->errorString());
            uncompacted.append(name + u" cannot be compacted now ("_s + db->errorString() + u")"_s);
        }
        const QString live = Paths::databaseFile(name);
        const QString newest = generationFile(name, 1);
        if (!QFileInfo::exists(live))
            return u"Cannot copy "_s + name + u" into "_s + Paths::backupsDir() +
                   u" (the file does not exist)"_s;
        // Every page copied is authenticated on its way: a damaged one that holds content
        // stops the copy, before it can push a sound generation out. A page that holds none (a
        // leaf of the free list, never read) is copied as it is, once the engine's check of the
        // file, under the same read lock, has found no table reaching it.
        EncryptedPages pages(live, Database::rawKey(db->file(), db->key()));
        // A read that the system refused to that check tells nothing of the leaf: its words.
        QString readRefused;
        pages.setStructureCheck([db, &readRefused] {
            const Database::Check check = db->quickCheck(std::numeric_limits<int>::max());
            if (check == Database::Check::ReadRefused)
                readRefused = db->errorString();
            return check == Database::Check::Passed;
        });
        qint64 damagedPage = 0;
        const auto authenticate = [&pages, &damagedPage](const QByteArray& chunk, qint64 offset) {
            if (!pages.isUsable())
                return true;
            constexpr qint64 kPage = EncryptedPages::kPageSize;
            for (qint64 at = 0; at + kPage <= chunk.size(); at += kPage) {
                const qint64 page = (offset + at) / kPage + 1;
                if (!pages.authentic(chunk.constData() + at, page) && pages.holdsContent(page)) {
                    damagedPage = page;
                    return false;
                }
            }
            return true;
        };
        if (!rotation.stageCopy(generationFile(name, 2), generationFile(name, 3), true) ||
            !rotation.stageCopy(newest, generationFile(name, 2), true) ||
            !db->whileReading([&rotation, &live, &newest, &authenticate] {
                return rotation.stageCopy(live, newest, false, authenticate);
            })) {
            if (damagedPage > 0 && !readRefused.isEmpty())
                return u"Cannot copy "_s + name + u" into "_s + Paths::backupsDir() + u" ("_s +
                       readRefused + u")"_s;
            if (damagedPage > 0) {
                const QString error = u"11: database disk image is malformed (page "_s +
                                      QString::number(damagedPage) +
                                      u" fails its authentication)"_s;
                Database::reportDamage(live, error);
                return damaged(name, error);
            }
            // The rotation names the files and the system's reason; else the lock was refused.
            if (!rotation.errorString().isEmpty())
                return rotation.errorString();
            return u"Cannot copy "_s + name + u" into "_s + Paths::backupsDir() + u" ("_s +
                   db->errorString() + u")"_s;
        }
        // Authentic pages do not yet make the database: a file cut to nothing or replaced while
        // the program ran copies whole, and no page of it refutes the key. Such a copy would
        // push a sound generation out; the rotation, not committed, drops what it staged.
        const QString why = unsoundCopy(name, StagedReplace::stagedName(newest), db->key());
        if (!why.isEmpty())
            return unsound(name, why);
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
    // A file that could not be opened at start may be damaged, and one found damaged is:
    // copying it would push a good generation out of the backups.
    for (const auto& [name, db] : databases) {
        if (DamageMarks::remembered(db->file())) {
            MyLog::Write(MyLog::Warning, u"GlobalFunctions.BackupDatabases: "_s + name +
                                             u" was found damaged; backup skipped, the older "
                                             "backups are kept."_s);
            return false;
        }
    }
    for (const auto& [name, db] : databases) {
        if (!db->isConnected()) {
            MyLog::Write(MyLog::Warning, u"GlobalFunctions.BackupDatabases: The internal "
                                         "databases are not connected; backup skipped."_s);
            m_files.clear();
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

QString Run::make()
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
    return makeThrough(databases);
}

QString Run::makeThrough(const std::array<std::pair<QString, Database*>, 3>& databases)
{
    m_uncompacted.clear();
    return makeGeneration(databases, m_uncompacted);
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
    for (const QString& file : m_uncompacted)
        MyLog::Write(MyLog::Warning, u"GlobalFunctions.BackupDatabases: "_s + file +
                                         u"; the file is left as it was."_s);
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
    return run.end(run.makeThrough(workspaceDatabases(AppState::current())));
}

} // namespace GlobalFunctions
