#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "store/Backups.h"
#include "store/DamageMarks.h"
#include "store/StatisticsWriter.h"
#include "support/FullDisk.h"
#include "support/StoreFixture.h"

#include <QThread>
#include <QtTest>

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kCompleted = u"Internal database backup successfully completed."_s;
const QStringList kNames = {u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s};

QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Name to contents of everything in the backup folder; a directory shows with empty contents.
QMap<QString, QByteArray> backupFolder()
{
    QMap<QString, QByteArray> entries;
    const QDir dir(Paths::backupsDir());
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        entries.insert(entry.fileName(), entry.isFile() && file.open(QIODevice::ReadOnly)
                                             ? file.readAll()
                                             : QByteArray());
    }
    return entries;
}

struct Pages
{
    qint64 free = -1;
    qint64 all = -1;
};

Pages pagesOf(Database& db)
{
    const auto free = StoreFixture::rows(db, u"PRAGMA freelist_count"_s);
    const auto all = StoreFixture::rows(db, u"PRAGMA page_count"_s);
    if (free.isEmpty() || all.isEmpty())
        return {};
    return {free.first().value(0).toLongLong(), all.first().value(0).toLongLong()};
}

// What the engine's full check finds in a file, read through a fresh connection with the key:
// "ok" when the file is whole.
QString integrityOf(const QString& file)
{
    const auto found = readRows(file, StoreFixture::builtInKey(), u"PRAGMA integrity_check"_s);
    QStringList lines;
    for (const QStringList& row : found)
        lines.append(row.join(u'|'));
    return lines.isEmpty() ? u"does not open"_s : lines.join(u"; "_s);
}

// Lies under the database engine's allocations as FullDisk lies under its files: while a bound
// is set, an allocation that would take the engine's memory past it is refused, as a system
// with no memory to spare refuses it. Installed before the engine starts.
namespace EngineMemory {

sqlite3_mem_methods g_system{};
std::atomic<qint64> g_used{0};
std::atomic<qint64> g_bound{-1};

bool fits(qint64 more)
{
    const qint64 bound = g_bound;
    return bound < 0 || g_used + more <= bound;
}

void* allocate(int size)
{
    if (!fits(size))
        return nullptr;
    void* taken = g_system.xMalloc(size);
    if (taken)
        g_used += g_system.xSize(taken);
    return taken;
}

void release(void* taken)
{
    if (taken)
        g_used -= g_system.xSize(taken);
    g_system.xFree(taken);
}

void* reallocate(void* taken, int size)
{
    const qint64 before = taken ? g_system.xSize(taken) : 0;
    if (!fits(size - before))
        return nullptr;
    void* moved = g_system.xRealloc(taken, size);
    if (moved)
        g_used += g_system.xSize(moved) - before;
    return moved;
}

int sizeOf(void* taken)
{
    return g_system.xSize(taken);
}

int roundUp(int size)
{
    return g_system.xRoundup(size);
}

int start(void*)
{
    return g_system.xInit(g_system.pAppData);
}

void end(void*)
{
    g_system.xShutdown(g_system.pAppData);
}

bool install()
{
    static const sqlite3_mem_methods kOurs{allocate, release, reallocate, sizeOf,
                                           roundUp,  start,   end,        nullptr};
    return sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_system) == SQLITE_OK &&
           sqlite3_config(SQLITE_CONFIG_MALLOC, &kOurs) == SQLITE_OK;
}

// While it lives, the engine may take `more` bytes beyond what it holds now.
class Bound
{
public:
    explicit Bound(qint64 more) { g_bound = g_used + more; }
    ~Bound() { g_bound = -1; }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
};

} // namespace EngineMemory

// Connections opened from now on read the files with the key the program derives once for each
// file, as after a password change, and need not derive it again each.
bool deriveKeys()
{
    for (const QString& name : kNames) {
        if (!Database::deriveKey(Paths::databaseFile(name), StoreFixture::builtInKey()))
            return false;
    }
    return true;
}

// Statistics rows of a few pages each: a row deleted frees its pages.
constexpr int kStatisticsRows = 120;

QString statisticsTag(int n)
{
    return u"2025-03-01 08:00:00...%1"_s.arg(100000 + n);
}

bool fillStatistics(Database& stats)
{
    QString raw;
    for (int minute = 0; raw.size() < 3000; ++minute)
        raw += u"2025-03-04 %1:%2:00,1,40|\n"_s.arg(minute / 60, 2, 10, QLatin1Char('0'))
                   .arg(minute % 60, 2, 10, QLatin1Char('0'));
    if (!stats.beginTransaction())
        return false;
    for (int n = 0; n < kStatisticsRows; ++n) {
        if (!stats.insertRecord(u"Statistics"_s,
                                {{u"RecordID"_s, u"2025-03-04|"_s + statisticsTag(n)},
                                 {u"LogDate"_s, u"2025-03-04"_s},
                                 {u"Resource"_s, statisticsTag(n)},
                                 {u"ChecksTotal"_s, u"1"_s},
                                 {u"RawLogs"_s, raw}}))
            return false;
    }
    return stats.commit();
}

// How much of the statistics file is free pages.
enum class Free { Few, OneRowShortOfATenth, ATenth, AThird };

// Deletes statistics rows one by one, in the order they were added, until the file's free pages
// are as told; in one transaction, each row under a savepoint that can take it back.
bool freePages(Database& stats, Free free)
{
    if (!stats.beginTransaction())
        return false;
    for (int n = 0; n < kStatisticsRows; ++n) {
        if (!stats.savepoint(u"oneRow"_s) ||
            !stats.execute(u"DELETE FROM Statistics WHERE Resource = ?"_s, {statisticsTag(n)}))
            return false;
        const Pages pages = pagesOf(stats);
        const bool reached = [&] {
            switch (free) {
            case Free::Few:
                return pages.free > 0;
            case Free::OneRowShortOfATenth:
            case Free::ATenth:
                return pages.free * 10 >= pages.all;
            case Free::AThird:
                return pages.free * 3 >= pages.all;
            }
            return true;
        }();
        if (reached && free == Free::OneRowShortOfATenth && !stats.rollbackToSavepoint(u"oneRow"_s))
            return false;
        if (!stats.releaseSavepoint(u"oneRow"_s))
            return false;
        if (reached)
            return stats.commit();
    }
    return false;
}

// The statistics file before a backup.
struct Before
{
    qint64 size = 0;
    Pages pages;
    QList<QStringList> rows;
};

QList<QStringList> statisticsRows(Database& stats)
{
    return StoreFixture::rows(stats, u"SELECT * FROM Statistics ORDER BY RecordID"_s);
}

QStringList generationNames(int generations)
{
    QStringList names;
    for (const QString& name : kNames) {
        for (int generation = 1; generation <= generations; ++generation)
            names.append(name + u".backup"_s + QString::number(generation));
    }
    names.sort();
    return names;
}

} // namespace

class Test_backups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(EngineMemory::install());
        QVERIFY(FullDisk::install());
    }
    void init();
    void cleanup();

    void disabledMakesNoBackup_data();
    void disabledMakesNoBackup();
    void dueOnlyOnceTheIntervalHasPassed_data();
    void dueOnlyOnceTheIntervalHasPassed();
    void keepsThreeGenerations();
    void forcedBackupPostponesTheNextOne();
    void backupHoldsResultsStillPending();
    void failedCopyKeepsEverything_data();
    void failedCopyKeepsEverything();
    void fullDiskNamesItsReason_data();
    void fullDiskNamesItsReason();
    void resultsThatCannotBeFoldedAreSaidOnceAndTruly_data();
    void resultsThatCannotBeFoldedAreSaidOnceAndTruly();
    void compactsOnlyWhereAFileGains_data();
    void compactsOnlyWhereAFileGains();
    void fullDiskLeavesTheFileAsItWas_data();
    void fullDiskLeavesTheFileAsItWas();
    void compactsWithinBoundedMemory();
    void damagedFileKeepsTheOlderBackups_data();
    void damagedFileKeepsTheOlderBackups();
    void damagedFreePageIsDamageOnlyOnATrunk_data();
    void damagedFreePageIsDamageOnlyOnATrunk();

private:
    // Fills the statistics file and frees as much of it as told.
    Before prepareStatistics(Free free);
    // Makes a backup through the application's connections, as the quit does, or through
    // connections of its own on a thread of its own, as the password change does.
    bool backUp(bool ownThread);
    // Inserts a row tagged with the backup run into each of the three databases.
    void addMarker(int run);
    int completedLines() const;

    std::unique_ptr<StoreFixture> m_store;
};

void Test_backups::init()
{
    Clock::setFixedNow(at(2025, 3, 5, 12, 0, 0));
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
    QVERIFY(MyIdentity::DatabaseCreate());
    // Each test counts the lines it causes itself.
    QVERIFY(QFile::remove(MyLog::fileName(0)));
}

void Test_backups::cleanup()
{
    m_store.reset();
    Clock::useSystemClock();
}

void Test_backups::addMarker(int run)
{
    AppState& app = m_store->app();
    const QString marker = u"marker "_s + QString::number(run);
    QVERIFY(m_store->addResource(marker));
    QVERIFY(m_store->addStatistics(marker, u"2025-03-05"_s));
    QVERIFY(app.DBSecurity.insertRecord(u"Security"_s, {{u"Identifier"_s, marker}}));
}

int Test_backups::completedLines() const
{
    return static_cast<int>(m_store->workspace().logMessages().count(kCompleted));
}

void Test_backups::disabledMakesNoBackup_data()
{
    QTest::addColumn<QVariant>("interval");
    QTest::addColumn<bool>("force");

    QTest::newRow("regular") << QVariant(0) << false;
    QTest::newRow("forced") << QVariant(0) << true;
    QTest::newRow("forced, stored text") << QVariant(u"0"_s) << true;
}

void Test_backups::disabledMakesNoBackup()
{
    QFETCH(QVariant, interval);
    QFETCH(bool, force);
    AppState& app = m_store->app();
    app.ConfigDetails.insert(ConfigKey::DatabaseBackupInterval, interval);
    app.ConfigDetails.insert(ConfigKey::LastDatabaseBackup, u"2020-01-01 00:00:00"_s);

    QVERIFY(!GlobalFunctions::BackupDatabases(force));

    QVERIFY(backupFolder().isEmpty());
    QCOMPARE(app.ConfigDetails.value(ConfigKey::LastDatabaseBackup).toString(),
             u"2020-01-01 00:00:00"_s);
    QVERIFY(!MyIdentity::ConfigRead().contains(ConfigKey::LastDatabaseBackup));
    QCOMPARE(m_store->workspace().logLines(), QStringList());
}

void Test_backups::dueOnlyOnceTheIntervalHasPassed_data()
{
    QTest::addColumn<QVariant>("interval");
    QTest::addColumn<QString>("last"); // empty: never stored
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("made");

    const QString yesterday = u"2025-03-04 18:00:05"_s;
    QTest::newRow("first backup") << QVariant(2) << QString() << at(2025, 3, 5, 12, 0, 0) << true;
    QTest::newRow("1 day, a few seconds early")
        << QVariant(1) << yesterday << at(2025, 3, 5, 17, 59, 59) << false;
    QTest::newRow("1 day, to the second")
        << QVariant(1) << yesterday << at(2025, 3, 5, 18, 0, 5) << true;
    QTest::newRow("1 day, later") << QVariant(1) << yesterday << at(2025, 3, 6, 9, 0, 0) << true;
    QTest::newRow("1 day as stored text, early")
        << QVariant(u"1"_s) << yesterday << at(2025, 3, 5, 17, 59, 59) << false;
    QTest::newRow("1 day as stored text, due")
        << QVariant(u"1"_s) << yesterday << at(2025, 3, 5, 18, 0, 5) << true;
    QTest::newRow("7 days, early")
        << QVariant(2) << yesterday << at(2025, 3, 11, 18, 0, 4) << false;
    QTest::newRow("7 days, due") << QVariant(2) << yesterday << at(2025, 3, 11, 18, 0, 5) << true;
    QTest::newRow("14 days, early")
        << QVariant(3) << yesterday << at(2025, 3, 18, 18, 0, 4) << false;
    QTest::newRow("14 days, due") << QVariant(3) << yesterday << at(2025, 3, 18, 18, 0, 5) << true;
    // Calendar days: 30 days after the 31st of January of a common year is the 2nd of March.
    QTest::newRow("30 days, early")
        << QVariant(4) << u"2025-01-31 10:00:00"_s << at(2025, 3, 2, 9, 59, 59) << false;
    QTest::newRow("30 days, due") << QVariant(4) << u"2025-01-31 10:00:00"_s
                                  << at(2025, 3, 2, 10, 0, 0) << true;
    QTest::newRow("value not offered, same second")
        << QVariant(5) << u"2025-03-05 12:00:00"_s << at(2025, 3, 5, 12, 0, 0) << true;
}

void Test_backups::dueOnlyOnceTheIntervalHasPassed()
{
    QFETCH(QVariant, interval);
    QFETCH(QString, last);
    QFETCH(QDateTime, now);
    QFETCH(bool, made);
    AppState& app = m_store->app();
    app.ConfigDetails.insert(ConfigKey::DatabaseBackupInterval, interval);
    if (!last.isEmpty())
        app.ConfigDetails.insert(ConfigKey::LastDatabaseBackup, last);
    Clock::setFixedNow(now);

    QCOMPARE(GlobalFunctions::BackupDatabases(false), made);

    if (made) {
        const QString start = SqlDate::dateTime(now);
        QCOMPARE(backupFolder().keys(), generationNames(1));
        QCOMPARE(app.ConfigDetails.value(ConfigKey::LastDatabaseBackup).toString(), start);
        QCOMPARE(MyIdentity::ConfigRead().value(ConfigKey::LastDatabaseBackup).toString(), start);
        // The settings are saved quietly: the completion line is the only one.
        QCOMPARE(m_store->workspace().logMessages(), QStringList{kCompleted});
    } else {
        QVERIFY(backupFolder().isEmpty());
        QCOMPARE(app.ConfigDetails.value(ConfigKey::LastDatabaseBackup).toString(), last);
        QCOMPARE(m_store->workspace().logLines(), QStringList());
    }
}

void Test_backups::keepsThreeGenerations()
{
    // 5 is no offered choice: every call makes a backup.
    m_store->app().ConfigDetails.insert(ConfigKey::DatabaseBackupInterval, 5);
    for (int run = 1; run <= 4; ++run) {
        addMarker(run);
        QVERIFY(GlobalFunctions::BackupDatabases(false));
        QCOMPARE(backupFolder().keys(), generationNames(qMin(run, 3)));
    }
    QCOMPARE(completedLines(), 4);

    const QList<QPair<QString, QString>> markers = {
        {u"Resources.db"_s, u"SELECT IDTag FROM Resources ORDER BY 1"_s},
        {u"ResourcesStats.db"_s, u"SELECT Resource FROM Statistics ORDER BY 1"_s},
        {u"Security.db"_s,
         u"SELECT Identifier FROM Security WHERE Identifier <> 'Kelvor' ORDER BY 1"_s},
    };
    // Generation g holds the runs up to 5 - g: the copy of the first run is gone.
    for (const auto& [name, sql] : markers) {
        for (int generation = 1; generation <= 3; ++generation) {
            QList<QStringList> expected;
            for (int run = 1; run <= 5 - generation; ++run)
                expected.append({u"marker "_s + QString::number(run)});
            const QString copy =
                Paths::backupFile(name + u".backup"_s + QString::number(generation));
            QCOMPARE(readRows(copy, StoreFixture::builtInKey(), sql), expected);
        }
    }
}

void Test_backups::forcedBackupPostponesTheNextOne()
{
    AppState& app = m_store->app();
    app.ConfigDetails.insert(ConfigKey::DatabaseBackupInterval, 2);
    app.ConfigDetails.insert(ConfigKey::LastDatabaseBackup, u"2025-03-05 11:00:00"_s);

    QVERIFY(GlobalFunctions::BackupDatabases(true));
    QCOMPARE(app.ConfigDetails.value(ConfigKey::LastDatabaseBackup).toString(),
             u"2025-03-05 12:00:00"_s);
    QCOMPARE(backupFolder().keys(), generationNames(1));

    // Due a week after the forced backup, not a week after the one before it.
    Clock::setFixedNow(at(2025, 3, 12, 11, 59, 59));
    QVERIFY(!GlobalFunctions::BackupDatabases(false));
    Clock::setFixedNow(at(2025, 3, 12, 12, 0, 0));
    QVERIFY(GlobalFunctions::BackupDatabases(false));
    QCOMPARE(backupFolder().keys(), generationNames(2));
    QCOMPARE(completedLines(), 2);
}

// Results applied before a backup are in its rows, and its statistics file has its one table
// as always; monitoring goes on writing results afterwards.
void Test_backups::backupHoldsResultsStillPending()
{
    const QString tag = u"2025-03-01 08:00:00...111111"_s;
    AppState& app = m_store->app();
    QVERIFY(m_store->addResource(tag));
    StatisticsWriter writer = StatisticsWriter::ofWorkspace();
    QVERIFY(writer.append({tag, at(2025, 3, 5, 11, 59, 0), true, false, 40}));
    QVERIFY(writer.append({tag, at(2025, 3, 5, 11, 59, 30), false, true, 30000}));

    QVERIFY(GlobalFunctions::BackupDatabases(true));
    const QString backup = StoreFixture::backupFile(u"ResourcesStats.db"_s, 1);
    const QByteArray key = StoreFixture::builtInKey();
    QCOMPARE(readRows(backup, key,
                      u"SELECT ChecksTotal, ChecksFatalErrorHours, RawLogs FROM Statistics"_s),
             (QList<QStringList>{{u"2"_s, u"11,"_s,
                                  u"2025-03-05 11:59:00,1,40|\n2025-03-05 11:59:30,0,30000|"_s}}));
    QCOMPARE(readRows(backup, key,
                      u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                      "'sqlite%'"_s),
             QList<QStringList>{{u"Statistics"_s}});

    QVERIFY(writer.append({tag, at(2025, 3, 5, 12, 0, 0), true, false, 41}));
    QVERIFY(writer.settle(tag));
    QCOMPARE(StoreFixture::rows(app.DBResourcesStats, u"SELECT ChecksTotal FROM Statistics"_s),
             QList<QStringList>{{u"3"_s}});
}

void Test_backups::failedCopyKeepsEverything_data()
{
    QTest::addColumn<QString>("obstacle"); // a directory of this name in the backup folder
    QTest::addColumn<int>("earlierBackups");

    QTest::newRow("backup folder is a file") << QString() << 0;
    QTest::newRow("first copy blocked") << u"Resources.db.backup1.new"_s << 2;
    // The copies of the first two files are already made when the third fails.
    QTest::newRow("last copy blocked") << u"Security.db.backup1.new"_s << 3;
    // All copies succeed, but the last database's generations cannot move: none may move.
    QTest::newRow("last rotation blocked") << u"Security.db.backup3"_s << 3;
}

void Test_backups::failedCopyKeepsEverything()
{
    QFETCH(QString, obstacle);
    QFETCH(int, earlierBackups);
    AppState& app = m_store->app();
    app.ConfigDetails.insert(ConfigKey::DatabaseBackupInterval, 5);
    for (int run = 1; run <= earlierBackups; ++run) {
        addMarker(run);
        QVERIFY(GlobalFunctions::BackupDatabases(false));
    }
    Clock::advance(3600);
    if (obstacle.isEmpty()) {
        QVERIFY(QDir(Paths::backupsDir()).removeRecursively());
        QFile file(Paths::backupsDir());
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QFile::remove(Paths::backupFile(obstacle));
        QVERIFY(QDir().mkpath(Paths::backupFile(obstacle)));
    }
    addMarker(earlierBackups + 1);
    const auto folder = backupFolder();
    const QVariant last = app.ConfigDetails.value(ConfigKey::LastDatabaseBackup);
    const QVariant stored = MyIdentity::ConfigRead().value(ConfigKey::LastDatabaseBackup);
    const int linesBefore = m_store->workspace().logLines().size();

    QVERIFY(!GlobalFunctions::BackupDatabases(false));

    QCOMPARE(backupFolder(), folder);
    QCOMPARE(app.ConfigDetails.value(ConfigKey::LastDatabaseBackup), last);
    QCOMPARE(MyIdentity::ConfigRead().value(ConfigKey::LastDatabaseBackup), stored);
    const QStringList added = m_store->workspace().logLines().mid(linesBefore);
    QCOMPARE(added.size(), 1);
    QVERIFY2(added.first().contains(u" | Error | "_s), qPrintable(added.first()));
    QCOMPARE(completedLines(), earlierBackups);
}

void Test_backups::fullDiskNamesItsReason_data()
{
    QTest::addColumn<QString>("full"); // written into the system's full device
    QTest::addColumn<int>("earlierBackups");

    QTest::newRow("journal") << u"Rotation.journal.part"_s << 0;
    QTest::newRow("copy of the first file") << u"Resources.db.backup1.new"_s << 0;
    QTest::newRow("older generation moving on") << u"Security.db.backup2.new"_s << 1;
}

// The forced backup of a password change, met by a full disk: its line says why the backup
// was not made, as the system said it, and no staged file stays.
void Test_backups::fullDiskNamesItsReason()
{
    QFETCH(QString, full);
    QFETCH(int, earlierBackups);
    m_store->app().ConfigDetails.insert(ConfigKey::DatabaseBackupInterval, 5);
    for (int run = 1; run <= earlierBackups; ++run)
        QVERIFY(GlobalFunctions::BackupDatabases(false));
    const QStringList before = backupFolder().keys();
    QVERIFY(QFile::link(u"/dev/full"_s, Paths::backupFile(full)));
    const int linesBefore = m_store->workspace().logLines().size();

    Backups::Run run;
    QVERIFY(run.begin(true));
    QVERIFY(!run.end(run.make()));

    const QStringList added = m_store->workspace().logLines().mid(linesBefore);
    QCOMPARE(added.size(), 1);
    QVERIFY2(added.first().contains(u" | Error | "_s), qPrintable(added.first()));
    QVERIFY2(added.first().contains(u"(No space left on device)"_s), qPrintable(added.first()));
    QVERIFY2(added.first().endsWith(u"; the backup was not made."_s), qPrintable(added.first()));
    QCOMPARE(backupFolder().keys(), before);
}

void Test_backups::resultsThatCannotBeFoldedAreSaidOnceAndTruly_data()
{
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QString>("said");
    QTest::newRow("backup made") << true << u"the backup holds them as they are."_s;
    QTest::newRow("backup not made") << false << u"they are folded later."_s;
}

// A full disk keeps the results still pending from their rows: the backup says so once, and
// says what became of them only once it knows whether it was made.
void Test_backups::resultsThatCannotBeFoldedAreSaidOnceAndTruly()
{
    QFETCH(bool, copied);
    QFETCH(QString, said);
    const QString tag = u"2025-03-01 08:00:00...111111"_s;
    QVERIFY(m_store->addResource(tag));
    StatisticsWriter writer = StatisticsWriter::ofWorkspace();
    QVERIFY(writer.append({tag, at(2025, 3, 5, 11, 59, 0), true, false, 40}));
    if (!copied)
        QVERIFY(QFile::link(u"/dev/full"_s, Paths::backupFile(u"Resources.db.backup1.new"_s)));
    const int linesBefore = m_store->workspace().logLines().size();

    bool made = false;
    {
        const FullDisk full(Paths::databasesDir());
        made = GlobalFunctions::BackupDatabases(true);
    }

    QCOMPARE(made, copied);
    const QStringList added = m_store->workspace().logMessages().mid(linesBefore);
    QCOMPARE(added.size(), 2);
    QCOMPARE(added.first(), u"GlobalFunctions.BackupDatabases: pending statistics cannot be "
                            "folded into their rows now (13: database or disk is full); "_s +
                                said);
    if (copied)
        QCOMPARE(added.last(), kCompleted);
    else
        QVERIFY2(added.last().endsWith(u"; the backup was not made."_s), qPrintable(added.last()));
    QCOMPARE(
        StoreFixture::rows(m_store->app().DBResources, u"SELECT count(*) FROM PendingStatistics"_s),
        QList<QStringList>{{u"1"_s}});
}

Before Test_backups::prepareStatistics(Free free)
{
    Database& stats = m_store->app().DBResourcesStats;
    if (!fillStatistics(stats) || !deriveKeys() || !freePages(stats, free))
        return {};
    return {QFileInfo(Paths::databaseFile(u"ResourcesStats.db"_s)).size(), pagesOf(stats),
            statisticsRows(stats)};
}

bool Test_backups::backUp(bool ownThread)
{
    if (!ownThread)
        return GlobalFunctions::BackupDatabases(true);
    Backups::Run run;
    if (!run.begin(true))
        return false;
    QString failure;
    const std::unique_ptr<QThread> thread(
        QThread::create([&run, &failure] { failure = run.make(); }));
    thread->start();
    thread->wait();
    return run.end(failure);
}

void Test_backups::compactsOnlyWhereAFileGains_data()
{
    QTest::addColumn<Free>("free");
    // The file a tenth longer than its pages, as a compaction cut short right after its commit
    // leaves it: the file is cut to its new size last.
    QTest::addColumn<bool>("leftLong");
    QTest::addColumn<bool>("ownThread");
    QTest::addColumn<bool>("compacted");

    QTest::newRow("quit, a third of the pages free") << Free::AThird << false << false << true;
    QTest::newRow("quit, a tenth free") << Free::ATenth << false << false << true;
    QTest::newRow("quit, one row short of a tenth free")
        << Free::OneRowShortOfATenth << false << false << false;
    QTest::newRow("quit, few pages free") << Free::Few << false << false << false;
    QTest::newRow("quit, few pages free, the file a tenth longer")
        << Free::Few << true << false << true;
    QTest::newRow("password change, a third free") << Free::AThird << false << true << true;
    QTest::newRow("password change, few pages free") << Free::Few << false << true << false;
}

// A backup compacts a file before copying it only where that frees a tenth of it or more: the
// file and its copy are smaller, and every file and copy is whole and holds every row. Elsewhere
// the file is copied as it is, its free pages left for the rows to come.
void Test_backups::compactsOnlyWhereAFileGains()
{
    QFETCH(Free, free);
    QFETCH(bool, leftLong);
    QFETCH(bool, ownThread);
    QFETCH(bool, compacted);
    Database& stats = m_store->app().DBResourcesStats;
    auto [size, before, rows] = prepareStatistics(free);
    QVERIFY(before.free > 0);
    const QString file = Paths::databaseFile(u"ResourcesStats.db"_s);
    if (leftLong) {
        // Pages past the file's last one, which the engine does not read.
        const qint64 longer = (before.all / 9 + 1) * 1024;
        QFile grown(file);
        QVERIFY(grown.open(QIODevice::Append));
        QCOMPARE(grown.write(QByteArray(longer, '\0')), longer);
        grown.close();
        size += longer;
        QCOMPARE(pagesOf(stats).all, before.all);
    }
    const QByteArray salt = StoreFixture::contents(file).left(16);
    const int linesBefore = m_store->workspace().logLines().size();
    // What a compaction cut short by the end of the program leaves.
    QFile left(file + u".compacting"_s);
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.write(QByteArray(4096, 'x'));
    left.close();

    QVERIFY(backUp(ownThread));

    QCOMPARE(m_store->workspace().logMessages().mid(linesBefore), QStringList{kCompleted});
    const Pages after = pagesOf(stats);
    if (compacted) {
        // Every free page is gone; the analysis may have taken two for its table.
        QCOMPARE(after.free, qint64(0));
        QVERIFY2(after.all <= before.all - before.free + 2,
                 qPrintable(u"%1 pages of %2 before, %3 after"_s.arg(before.free)
                                .arg(before.all)
                                .arg(after.all)));
        QVERIFY(QFileInfo(file).size() < size);
    } else {
        QCOMPARE(after.all, before.all);
        QVERIFY(after.free >= before.free - 2);
        QCOMPARE(QFileInfo(file).size(), size);
    }
    // Compacted under the same key and settings: the salt at its start stays, so a key the
    // program derived for the file still reads it, and the engine's own program reads it as
    // every other file.
    QCOMPARE(StoreFixture::contents(file).left(16), salt);
    QCOMPARE(readByCommandLine(file, StoreFixture::builtInKey(), u"PRAGMA integrity_check"_s),
             u"ok\n"_s);
    for (const QString& name : kNames) {
        QCOMPARE(integrityOf(Paths::databaseFile(name)), u"ok"_s);
        QCOMPARE(integrityOf(StoreFixture::backupFile(name, 1)), u"ok"_s);
    }
    QCOMPARE(readRows(StoreFixture::backupFile(u"ResourcesStats.db"_s, 1),
                      StoreFixture::builtInKey(), u"SELECT * FROM Statistics ORDER BY RecordID"_s),
             rows);
    QCOMPARE(QFileInfo(StoreFixture::backupFile(u"ResourcesStats.db"_s, 1)).size(),
             QFileInfo(file).size());
    // The application's connection goes on with the file as it is now.
    QCOMPARE(statisticsRows(stats), rows);
    QVERIFY(m_store->addStatistics(u"after the backup"_s, u"2025-03-05"_s));
    // Nothing of the compaction is left beside the files.
    QCOMPARE(QDir(Paths::databasesDir()).entryList(QDir::Files), kNames);
}

// A compaction holds in memory no more than the engine's page caches, whatever the size of the
// file: the quit compacts a statistics file with three times as many pages in use as the engine
// may take memory for meanwhile.
void Test_backups::compactsWithinBoundedMemory()
{
    constexpr qint64 kBound = 12 << 20;
    Database& stats = m_store->app().DBResourcesStats;
    const QString raw(4000, u'x');
    QVERIFY(stats.beginTransaction());
    for (int n = 0; n < 9000; ++n) {
        QVERIFY(stats.insertRecord(u"Statistics"_s,
                                   {{u"RecordID"_s, u"2025-03-04|"_s + statisticsTag(n)},
                                    {u"LogDate"_s, u"2025-03-04"_s},
                                    {u"Resource"_s, statisticsTag(n)},
                                    {u"ChecksTotal"_s, u"1"_s},
                                    {u"RawLogs"_s, raw + QString::number(n)}}));
    }
    QVERIFY(stats.commit());
    QVERIFY(stats.execute(u"DELETE FROM Statistics WHERE ChecksTotal = '1' AND rowid % 3 = 0"_s));
    const Pages before = pagesOf(stats);
    QVERIFY(before.free * 10 >= before.all);
    QVERIFY((before.all - before.free) * 1024 > 2 * kBound);
    const QList<QStringList> rows = statisticsRows(stats);
    const QString file = Paths::databaseFile(u"ResourcesStats.db"_s);
    const qint64 size = QFileInfo(file).size();
    const int linesBefore = m_store->workspace().logLines().size();

    bool made = false;
    {
        const EngineMemory::Bound bound(kBound);
        made = GlobalFunctions::BackupDatabases(true);
    }

    QVERIFY(made);
    QCOMPARE(m_store->workspace().logMessages().mid(linesBefore).join(u'\n'), kCompleted);
    QCOMPARE(pagesOf(stats).free, qint64(0));
    QVERIFY(QFileInfo(file).size() < size);
    QCOMPARE(integrityOf(file), u"ok"_s);
    QCOMPARE(statisticsRows(stats), rows);
    QCOMPARE(readRows(StoreFixture::backupFile(u"ResourcesStats.db"_s, 1),
                      StoreFixture::builtInKey(), u"SELECT * FROM Statistics ORDER BY RecordID"_s),
             rows);
}

// A backup never pushes a sound generation out with a damaged file: a page damaged where
// nothing read it yet is found as the backup copies it, every page being authenticated, and
// named, as damage met anywhere else; a file found damaged earlier is not copied at all. The
// generations stay as they were, and no copy of the damaged file is left.
void Test_backups::damagedFileKeepsTheOlderBackups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("foundBefore"); // remembered as damaged before the backup
    QTest::addColumn<bool>("ownThread");
    for (const QString& name : kNames) {
        QTest::addRow("%s, a page nothing read", qPrintable(name)) << name << false << false;
        QTest::addRow("%s, a page nothing read, on a thread of its own", qPrintable(name))
            << name << false << true;
    }
    QTest::newRow("ResourcesStats.db, found damaged before")
        << u"ResourcesStats.db"_s << true << false;
}

void Test_backups::damagedFileKeepsTheOlderBackups()
{
    QFETCH(QString, name);
    QFETCH(bool, foundBefore);
    QFETCH(bool, ownThread);
    AppState& app = m_store->app();
    app.ConfigDetails.insert(ConfigKey::DatabaseBackupInterval, 5);
    for (int run = 1; run <= 2; ++run) {
        addMarker(run);
        QVERIFY(GlobalFunctions::BackupDatabases(false));
    }
    Clock::advance(3600);
    addMarker(3);
    // A value of a hundred pages, which neither the analysis nor any index reads: the pages the
    // file grows by are its own.
    const QString file = Paths::databaseFile(name);
    const qint64 pagesBefore = QFileInfo(file).size() / 1024;
    const QString longValue(100000, u'v');
    const int index = int(kNames.indexOf(name));
    Database* databases[] = {&app.DBResources, &app.DBResourcesStats, &app.DBSecurity};
    const QString tables[] = {u"Resources"_s, u"Statistics"_s, u"Security"_s};
    const Record rows[] = {{{u"IDTag"_s, u"long"_s}, {u"Label"_s, longValue}},
                           {{u"RecordID"_s, u"long"_s}, {u"RawLogs"_s, longValue}},
                           {{u"Identifier"_s, u"long"_s}, {u"Contents"_s, longValue}}};
    QVERIFY(databases[index]->insertRecord(tables[index], rows[index]));
    const qint64 pagesAfter = QFileInfo(file).size() / 1024;
    QVERIFY(pagesAfter > pagesBefore + 50);
    const qint64 page = (pagesBefore + pagesAfter) / 2;
    QVERIFY(damagePage(file, page));
    if (foundBefore)
        QVERIFY(DamageMarks::remember(file, u"11: database disk image is malformed"_s));
    const auto folder = backupFolder();
    QStringList told;
    Database::setDamageObserver([&told](const QString& where, const QString& error) {
        told.append(where + u": "_s + error);
    });
    const auto forget = qScopeGuard([] { Database::setDamageObserver(nullptr); });
    const int linesBefore = m_store->workspace().logLines().size();

    QVERIFY(!backUp(ownThread));

    QCOMPARE(backupFolder(), folder);
    QCOMPARE(completedLines(), 2);
    const QStringList added = m_store->workspace().logMessages().mid(linesBefore);
    QCOMPARE(added.size(), 1);
    if (foundBefore) {
        QVERIFY(told.isEmpty());
        QCOMPARE(added.first(), u"GlobalFunctions.BackupDatabases: "_s + name +
                                    u" was found damaged; backup skipped, the older backups are "
                                    "kept."_s);
        return;
    }
    const QString error =
        u"11: database disk image is malformed (page %1 fails its authentication)"_s.arg(page);
    QCOMPARE(told, QStringList{file + u": "_s + error});
    QCOMPARE(added.first(), u"GlobalFunctions.BackupDatabases: "_s + name + u" is damaged ("_s +
                                error +
                                u"); the older backups are kept; the backup was not made."_s);
}

// The free list's pages, which rows deleted leave: a leaf the engine neither reads nor uses, its
// bytes changed as a bad sector would, or zeros as a page the engine never wrote leaves them,
// is no damage: the backup copies the file as it is (too few pages free to compact it) and
// remembers nothing, and the file reads whole. A trunk of the free list, which the engine reads
// when it takes pages from it, is damage and is named; so is a page of rows that a free list
// gone wrong lists as well: the list is not believed where the tables hold the page. Where the
// disk refuses to read the file for the engine's check that would tell a leaf, nothing is told
// of the leaf either: the backup is not made, with the page the system refused, and nothing is
// called damaged.
void Test_backups::damagedFreePageIsDamageOnlyOnATrunk_data()
{
    QTest::addColumn<QString>("page"); // "leaf", "trunk", or "rows": a table's leaf listed too
    QTest::addColumn<bool>("zeros");
    QTest::addColumn<bool>("readRefused"); // past the file's middle, to the engine
    QTest::newRow("a leaf, its bytes changed") << u"leaf"_s << false << false;
    QTest::newRow("a leaf, never written") << u"leaf"_s << true << false;
    QTest::newRow("the trunk, its bytes changed") << u"trunk"_s << false << false;
    QTest::newRow("a leaf that holds rows, its bytes changed") << u"rows"_s << false << false;
    QTest::newRow("a leaf, the disk refusing reads") << u"leaf"_s << false << true;
}

void Test_backups::damagedFreePageIsDamageOnlyOnATrunk()
{
    QFETCH(QString, page);
    QFETCH(bool, zeros);
    QFETCH(bool, readRefused);
    AppState& app = m_store->app();
    app.ConfigDetails.insert(ConfigKey::DatabaseBackupInterval, 5);
    const QString file = Paths::databaseFile(u"ResourcesStats.db"_s);
    // Twenty values of a hundred pages each; the one deleted leaves a twentieth of the file on
    // the free list. Written elsewhere: the pages are read from the file, not the cache.
    {
        Database other(file, StoreFixture::builtInKey());
        QVERIFY(other.connect());
        const QString longValue(100000, u'v');
        for (int row = 0; row < 20; ++row)
            QVERIFY(other.insertRecord(u"Statistics"_s, {{u"RecordID"_s, u"long %1"_s.arg(row)},
                                                         {u"RawLogs"_s, longValue}}));
        QVERIFY(other.execute(u"DELETE FROM Statistics WHERE RecordID = 'long 7'"_s));
    }
    const qint64 rowsPage =
        page == u"rows"_s ? listRowsPageAsFree(file, StoreFixture::builtInKey(), u"Statistics"_s)
                          : 0;
    QVERIFY(page != u"rows"_s || rowsPage > 0);
    const auto [first, leaves] = freeListOf(file, StoreFixture::builtInKey());
    QVERIFY(first > 0);
    QVERIFY(leaves.size() > 50);
    const qint64 damaged =
        page == u"trunk"_s ? first : (rowsPage > 0 ? rowsPage : leaves.at(leaves.size() / 2));
    const auto rows = readRows(file, StoreFixture::builtInKey(),
                               u"SELECT RecordID, length(RawLogs) FROM Statistics"_s);
    QCOMPARE(rows.size(), 19);
    if (zeros) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek((damaged - 1) * 1024));
        QCOMPARE(f.write(QByteArray(1024, '\0')), 1024);
    } else {
        QVERIFY(damagePage(file, damaged));
    }
    QStringList told;
    Database::setDamageObserver([&told](const QString& where, const QString& error) {
        told.append(where + u": "_s + error);
    });
    const auto forget = qScopeGuard([] { Database::setDamageObserver(nullptr); });
    const int linesBefore = m_store->workspace().logLines().size();
    std::optional<FullDisk> disk;
    if (readRefused) {
        disk.emplace(Paths::databasesDir(), qint64(1) << 40);
        disk->refuseReads(u"ResourcesStats.db"_s, QFileInfo(file).size() / 2);
    }

    const bool made = GlobalFunctions::BackupDatabases(false);

    disk.reset();
    const QStringList added = m_store->workspace().logMessages().mid(linesBefore);
    if (readRefused) {
        QVERIFY(!made);
        QVERIFY(told.isEmpty());
        QVERIFY(!DamageMarks::remembered(file));
        const QRegularExpression refusal(
            u"^GlobalFunctions\\.BackupDatabases: Cannot copy ResourcesStats\\.db into .* \\(10: "
            "disk I/O error \\(the system refused to read page \\d+: Input/output error\\)\\); the "
            "backup was not made\\.$"_s);
        QVERIFY2(added.indexOf(refusal) >= 0, qPrintable(added.join(u'\n')));
        QVERIFY(!QFileInfo::exists(StoreFixture::backupFile(u"ResourcesStats.db"_s, 1)));
        return;
    }
    if (page != u"leaf"_s) {
        QVERIFY(!made);
        const QString error =
            u"11: database disk image is malformed (page %1 fails its authentication)"_s.arg(
                damaged);
        QCOMPARE(told, QStringList{file + u": "_s + error});
        QCOMPARE(added,
                 QStringList{u"GlobalFunctions.BackupDatabases: ResourcesStats.db is "
                             "damaged ("_s +
                             error + u"); the older backups are kept; the backup was not made."_s});
        QVERIFY(!QFileInfo::exists(StoreFixture::backupFile(u"ResourcesStats.db"_s, 1)));
        return;
    }
    QVERIFY2(made, qPrintable(added.join(u'\n')));
    QCOMPARE(added, QStringList{kCompleted});
    QVERIFY(told.isEmpty());
    QVERIFY(!DamageMarks::remembered(file));
    const QString copy = StoreFixture::backupFile(u"ResourcesStats.db"_s, 1);
    QCOMPARE(QFileInfo(copy).size(), QFileInfo(file).size());
    for (const QString& each : {file, copy}) {
        QCOMPARE(integrityOf(each), u"ok"_s);
        QCOMPARE(readRows(each, StoreFixture::builtInKey(),
                          u"SELECT RecordID, length(RawLogs) FROM Statistics"_s),
                 rows);
    }
}

void Test_backups::fullDiskLeavesTheFileAsItWas_data()
{
    QTest::addColumn<qint64>("room"); // -1: as much as it takes; -2: half the journal
    QTest::addColumn<QString>("refusedSyncs");
    QTest::addColumn<bool>("made");

    // The disk filling at every place in turn, with the quit's other writes: tst_fulldisk.
    QTest::newRow("no room for the journal") << qint64(0) << QString() << true;
    QTest::newRow("room for half the journal") << qint64(-2) << QString() << true;
    // While the engine cannot undo what it began, the file cannot be read, nor copied.
    QTest::newRow("file's sync refused") << qint64(-1) << u"ResourcesStats.db"_s << false;
}

// A compaction that the disk has no room for is undone by the engine: the file stays whole,
// with every row and its size, the backup copies it as it is, and the log says that it was not
// compacted and why. Once there is room again, the next backup compacts it.
void Test_backups::fullDiskLeavesTheFileAsItWas()
{
    QFETCH(qint64, room);
    QFETCH(QString, refusedSyncs);
    QFETCH(bool, made);
    Database& stats = m_store->app().DBResourcesStats;
    const auto [size, before, rows] = prepareStatistics(Free::AThird);
    QVERIFY(before.free > 0);
    const QString file = Paths::databaseFile(u"ResourcesStats.db"_s);
    const int linesBefore = m_store->workspace().logLines().size();

    bool done = false;
    {
        // Half the journal: about half of the pages in use, each with its own record.
        const qint64 given = room == -2 ? (before.all - before.free) * 1024 / 2
                             : room < 0 ? qint64(1) << 40
                                        : room;
        FullDisk full(Paths::databasesDir(), given);
        if (!refusedSyncs.isEmpty())
            full.refuseSyncs(refusedSyncs);
        done = GlobalFunctions::BackupDatabases(true);
        QVERIFY(full.refused());
    }

    QCOMPARE(done, made);
    const QStringList added = m_store->workspace().logMessages().mid(linesBefore);
    QCOMPARE(added.size(), 2);
    QVERIFY2(added.first().startsWith(u"GlobalFunctions.BackupDatabases: ResourcesStats.db cannot "
                                      "be compacted now ("_s),
             qPrintable(added.first()));
    QVERIFY2(added.first().contains(u"database or disk is full"_s) ||
                 added.first().contains(u"No space left on device"_s),
             qPrintable(added.first()));
    QVERIFY2(added.first().endsWith(u"); the file is left as it was."_s),
             qPrintable(added.first()));
    if (made)
        QCOMPARE(added.last(), kCompleted);
    else
        QVERIFY2(added.last().endsWith(u"; the backup was not made."_s), qPrintable(added.last()));
    QVERIFY(m_store->workspace().logLines().mid(linesBefore).first().contains(u" | Warning | "_s));
    // As at the next start, and as the application's connection reads it now.
    QCOMPARE(integrityOf(file), u"ok"_s);
    QCOMPARE(QFileInfo(file).size(), size);
    QCOMPARE(statisticsRows(stats), rows);
    if (made) {
        const QString copy = StoreFixture::backupFile(u"ResourcesStats.db"_s, 1);
        QCOMPARE(integrityOf(copy), u"ok"_s);
        QCOMPARE(readRows(copy, StoreFixture::builtInKey(),
                          u"SELECT * FROM Statistics ORDER BY RecordID"_s),
                 rows);
    } else {
        QVERIFY(backupFolder().isEmpty());
    }

    // Room again.
    QVERIFY(GlobalFunctions::BackupDatabases(true));
    QCOMPARE(m_store->workspace().logMessages().mid(linesBefore + 2), QStringList{kCompleted});
    QVERIFY(QFileInfo(file).size() < size);
    QCOMPARE(integrityOf(file), u"ok"_s);
    QCOMPARE(statisticsRows(stats), rows);
}

QTEST_GUILESS_MAIN(Test_backups)
#include "tst_backups.moc"
