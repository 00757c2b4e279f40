#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "store/Backups.h"
#include "store/StatisticsWriter.h"
#include "support/FullDisk.h"
#include "support/StoreFixture.h"

#include <QtTest>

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
    void initTestCase() { QVERIFY(FullDisk::install()); }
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

private:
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

QTEST_GUILESS_MAIN(Test_backups)
#include "tst_backups.moc"
