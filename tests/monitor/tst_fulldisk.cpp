#include "support/FullDisk.h"
#include "support/MonitorFixture.h"

#include "core/CheckOutputLine.h"
#include "monitor/CheckOutputQueue.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "store/Backups.h"
#include "store/StatisticsWriter.h"
#include "store/WorkspaceDatabases.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kResources = 30;
// Drains of one result per resource before the operation: long enough raw logs that folding
// them writes many pages.
constexpr int kEarlierRounds = 40;
// Places in the room an operation needs at which a sweep lets the disk fill.
constexpr int kSweepSteps = 48;
// Results per resource that monitoring's commit writes: enough for the file to grow.
constexpr int kResultsPerCommit = 5;

QString tagOf(int i)
{
    return u"2025-03-01 08:00:00...%1"_s.arg(100000 + i);
}

// What an operation reports: done, or not done and why.
struct Outcome
{
    bool done = false;
    QString reason;
};

enum class Operation { Monitoring, Fold, Backup, CompactingBackup };

// Where the disk fills in the operation's writes.
enum class Position {
    InTheJournal,
    InTheDatabasePages,
    AtTheDatabaseSync,
    AtTheJournalSync,
    EverywhereInTurn,
};

QStringList texts(const QList<QStringList>& rows)
{
    QStringList out;
    for (const QStringList& row : rows)
        out.append(row.join(u'|'));
    return out;
}

QStringList texts(const RecordSet& records)
{
    QStringList out;
    for (int row = 0; row < records.rowCount(); ++row)
        out.append(records.row(row).join(u'|'));
    return out;
}

bool isFullDiskReason(const QString& reason)
{
    return reason.contains(u"database or disk is full"_s) ||
           reason.contains(u"No space left on device"_s);
}

} // namespace

// The engine keeps its files whole on a full disk only when every write it is told is done is
// on the file, and a refused one is refused where it looks: at that write or at the sync. Under
// the program's database layer lies a file layer that lets the files grow by a budget of bytes
// and then refuses, as a full disk does; the operations that write while monitoring and at the
// quit run with the disk filling at each place in turn. Every file stays whole, nothing
// committed is lost, the reason is the full disk, and once there is room again the work that
// waited is done.
class Test_fulldisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(FullDisk::install()); }
    void cleanup();

    void everyFileStaysWhole_data();
    void everyFileStaysWhole() { sweep(); }
    // A function of its own: the test framework's five minutes for a function can count its
    // rows together, and the sanitizer build's sweeps come near them.
    void compactingBackupKeepsEveryFileWhole_data();
    void compactingBackupKeepsEveryFileWhole() { sweep(); }

private:
    // The rows of a sweep: each operation with the disk filling at each position.
    static void addRows(const QList<std::pair<const char*, Operation>>& operations);
    // Runs the row's operation with the disk filling at its position.
    void sweep();
    AppState& app() { return m_monitor->app(); }
    void prepare(Operation operation);
    Outcome run(Operation operation);
    // Puts back the files and the queue as `prepare` left them, the connections open.
    bool restore();
    // The results in the workspace: folded into their rows and waiting, as "resource count".
    QStringList results(Database& resources);
    QString checkFiles(const QString& when);
    // One try with the disk filling as told; empty when everything held, else what did not.
    QString tryOnce(Operation operation, qint64 room, const QString& refusedSyncs);

    std::unique_ptr<MonitorFixture> m_monitor;
    QHash<QString, QByteArray> m_files;
    QStringList m_queue;
    QStringList m_before;
    QStringList m_after;
    QStringList m_damage;
};

void Test_fulldisk::cleanup()
{
    Database::setDamageObserver(nullptr);
    m_monitor.reset();
    m_files.clear();
}

void Test_fulldisk::prepare(Operation operation)
{
    m_monitor = std::make_unique<MonitorFixture>();
    QVERIFY(m_monitor->isReady());
    for (int i = 0; i < kResources; ++i)
        QVERIFY(m_monitor->addResource(tagOf(i)));
    for (int round = 0; round < kEarlierRounds; ++round) {
        for (int i = 0; i < kResources; ++i)
            CheckOutput::postResult(tagOf(i), i % 3 == 0 ? 1 : 0, 100 + round,
                                    i % 3 == 0 ? u"refused"_s : QString());
        QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());
    }
    // Some rows folded already, the others waiting: the fold rewrites rows and makes new ones.
    StatisticsWriter writer = StatisticsWriter::ofWorkspace();
    for (int i = 0; i < kResources; i += 2)
        QVERIFY2(writer.settle(tagOf(i)), qPrintable(writer.errorString()));
    // Statistics of an earlier day that a purge takes away below, so that half the file's pages
    // are free when the backup compacts it.
    if (operation == Operation::CompactingBackup) {
        const auto raw =
            StoreFixture::rows(app().DBResourcesStats, u"SELECT max(RawLogs) FROM Statistics"_s);
        QVERIFY(!raw.isEmpty());
        for (int i = 0; i < 2 * kResources; ++i)
            QVERIFY(app().DBResourcesStats.insertRecord(
                u"Statistics"_s, {{u"RecordID"_s, u"2025-02-01|"_s + tagOf(i)},
                                  {u"LogDate"_s, u"2025-02-01"_s},
                                  {u"Resource"_s, tagOf(i)},
                                  {u"ChecksTotal"_s, u"0"_s},
                                  {u"RawLogs"_s, raw.first().value(0)}}));
    }
    // No free pages: whatever the operation adds makes the files longer.
    for (Database* db : {&app().DBResources, &app().DBResourcesStats})
        QVERIFY2(db->execute(u"VACUUM"_s), qPrintable(db->errorString()));
    if (operation == Operation::CompactingBackup)
        QVERIFY(app().DBResourcesStats.execute(
            u"DELETE FROM Statistics WHERE LogDate = '2025-02-01'"_s));
    if (operation == Operation::Monitoring) {
        for (int result = 0; result < kResultsPerCommit; ++result) {
            for (int i = 0; i < kResources; ++i)
                CheckOutput::postResult(tagOf(i), (i + result) % 5 == 0 ? 1 : 0, 77,
                                        (i + result) % 5 == 0 ? u"timeout"_s : QString());
        }
    }
    if (operation == Operation::Backup || operation == Operation::CompactingBackup)
        Config::set(ConfigKey::DatabaseBackupInterval, 1);
    m_queue = app().CheckOutputQueue;
    for (const QString& file : workspaceDatabaseFiles()) {
        m_files.insert(file, StoreFixture::contents(file));
        // Each try opens the files anew: the key is derived once.
        QVERIFY(Database::deriveKey(file, StoreFixture::builtInKey()));
    }
    m_before = results(app().DBResources);
    QCOMPARE(m_before.size(), kResources);
    m_after = m_before;
    if (operation == Operation::Monitoring) {
        for (QString& line : m_after) {
            const qsizetype blank = line.lastIndexOf(u' ');
            line = line.left(blank + 1) +
                   QString::number(line.mid(blank + 1).toInt() + kResultsPerCommit);
        }
    }
}

Outcome Test_fulldisk::run(Operation operation)
{
    switch (operation) {
    case Operation::Monitoring: {
        // Done when written: results the disk refuses wait in memory.
        const bool done = GlobalFunctions::ProcessCheckOutputQueue() && app().Unwritten.isEmpty();
        const QStringList said = m_monitor->store().workspace().logMessages().filter(
            u"check results cannot be written now"_s);
        return {done, said.isEmpty() ? QString() : said.last()};
    }
    case Operation::Fold: {
        StatisticsWriter writer = StatisticsWriter::ofWorkspace();
        const bool done = writer.settleAll();
        return {done, done ? QString() : writer.errorString()};
    }
    case Operation::Backup:
    case Operation::CompactingBackup: {
        const bool done = GlobalFunctions::BackupDatabases(true);
        const QStringList said = m_monitor->store().workspace().logMessages().filter(
            u"GlobalFunctions.BackupDatabases"_s);
        return {done, said.join(u'\n')};
    }
    }
    return {};
}

bool Test_fulldisk::restore()
{
    const auto databases = workspaceDatabases(app());
    for (const auto& [unused, db] : databases)
        db->close();
    const QDir folder(Paths::databasesDir());
    for (const QString& left : folder.entryList({u"*-journal"_s, u"*-mj*"_s}, QDir::Files))
        QFile::remove(folder.filePath(left));
    for (auto file = m_files.cbegin(); file != m_files.cend(); ++file) {
        QFile out(file.key());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(file.value()) != file.value().size())
            return false;
    }
    for (const QString& backup : Backups::generationFiles())
        QFile::remove(backup);
    QFile::remove(m_monitor->store().workspace().file(u"System/AppLog.dat"_s));
    app().CheckOutputQueue = m_queue;
    app().Unwritten.clear();
    for (const auto& [unused, db] : databases) {
        if (!db->connect())
            return false;
    }
    return true;
}

QStringList Test_fulldisk::results(Database& resources)
{
    StatisticsWriter writer(resources, app().DBResourcesStats);
    if (!writer.attach())
        return {u"cannot attach: "_s + writer.errorString()};
    const bool pending =
        !StoreFixture::rows(resources, u"SELECT name FROM sqlite_master WHERE name = "
                                       "'PendingStatistics'"_s)
             .isEmpty();
    const QString waiting = pending ? u"(SELECT count(*) FROM main.PendingStatistics p "
                                      "WHERE p.Resource = r.IDTag)"_s
                                    : u"0"_s;
    return texts(StoreFixture::rows(
        resources, u"SELECT r.IDTag, r.LastCheckDate || ' ' || (ifnull((SELECT "
                   "sum(s.ChecksTotal) FROM stats.Statistics s WHERE s.Resource = r.IDTag), 0) "
                   "+ "_s +
                       waiting + u") FROM main.Resources r ORDER BY r.IDTag"_s));
}

namespace {

// What the engine's full check finds in the file through a fresh connection: empty when the
// file is whole.
QString integrityOf(const QString& file)
{
    Database db(file, StoreFixture::builtInKey());
    if (!db.connect())
        return u"does not open: "_s + db.errorString();
    const auto check = db.select(u"PRAGMA integrity_check"_s);
    if (!check)
        return u"cannot be checked: "_s + db.errorString();
    const QStringList found = texts(*check);
    return found == QStringList{u"ok"_s} ? QString() : found.join(u"; "_s);
}

} // namespace

QString Test_fulldisk::checkFiles(const QString& when)
{
    for (const QString& file : workspaceDatabaseFiles()) {
        if (const QString found = integrityOf(file); !found.isEmpty())
            return when + u": "_s + QFileInfo(file).fileName() + u": "_s + found;
    }
    return QString();
}

QString Test_fulldisk::tryOnce(Operation operation, qint64 room, const QString& refusedSyncs)
{
    if (!restore())
        return u"the workspace cannot be put back"_s;
    m_damage.clear();
    Outcome outcome;
    bool refused = false;
    {
        FullDisk full(Paths::databasesDir(), room);
        if (!refusedSyncs.isEmpty())
            full.refuseSyncs(refusedSyncs);
        outcome = run(operation);
        refused = full.refused();
        // While the disk is still full, the program's own connections stay open and find
        // nothing damaged; a file they cannot read yet for want of room is no damage.
        for (const auto& [name, db] : workspaceDatabases(app())) {
            if (!db->isConnected())
                return name + u" was closed"_s;
            const auto check = db->select(u"PRAGMA quick_check"_s);
            if (check ? texts(*check) != QStringList{u"ok"_s}
                      : Database::isDamageCode(db->errorCode()))
                return name + u" reads as damaged on the full disk: "_s +
                       (check ? texts(*check).join(u"; "_s) : db->errorString());
        }
    }
    if (!m_damage.isEmpty())
        return u"damage was reported: "_s + m_damage.join(u"; "_s);
    if (refused && !outcome.done && outcome.reason.isEmpty())
        return u"failed without a reason"_s;
    if (refused && !outcome.reason.isEmpty() && !isFullDiskReason(outcome.reason))
        return u"the reason does not name the full disk: "_s + outcome.reason;
    if (!refused && !outcome.done)
        return u"failed with room enough: "_s + outcome.reason;

    // As at the next start: fresh connections, every file whole, everything committed there.
    for (const auto& [unused, db] : workspaceDatabases(app()))
        db->close();
    if (const QString damaged = checkFiles(u"after reopening"_s); !damaged.isEmpty())
        return damaged;
    for (const auto& [unused, db] : workspaceDatabases(app())) {
        if (!db->connect())
            return u"cannot reconnect: "_s + db->errorString();
    }
    const QStringList now = results(app().DBResources);
    if (operation == Operation::Monitoring) {
        if (now != (outcome.done ? m_after : m_before))
            return u"the results are not those committed (%1): %2 against %3"_s.arg(
                outcome.done ? u"done"_s : u"not done"_s, now.join(u", "_s),
                (outcome.done ? m_after : m_before).join(u", "_s));
        // Not written, the results wait: in memory, as applied, or in the queue.
        if (!outcome.done && app().CheckOutputQueue != m_queue &&
            app().Unwritten.entryCount() != m_queue.size())
            return u"the results did not wait"_s;
    } else if (now != m_before) {
        return u"the statistics are not those committed"_s;
    }
    if ((operation == Operation::Backup || operation == Operation::CompactingBackup) &&
        outcome.done) {
        for (const QString& name : workspaceDatabaseNames()) {
            if (const QString found = integrityOf(Backups::generationFile(name, 1));
                !found.isEmpty())
                return u"the backup of "_s + name + u" is not whole: "_s + found;
        }
    }

    // Room again: what waited is written.
    const Outcome again = run(operation);
    if (!again.done)
        return u"not done once there is room: "_s + again.reason;
    if (results(app().DBResources) != (operation == Operation::Monitoring ? m_after : m_before))
        return u"the results once there is room are not all there"_s;
    return QString();
}

void Test_fulldisk::everyFileStaysWhole_data()
{
    addRows({
        {"monitoring's commit", Operation::Monitoring},
        {"quit's fold", Operation::Fold},
        {"quit's backup", Operation::Backup},
    });
}

void Test_fulldisk::compactingBackupKeepsEveryFileWhole_data()
{
    addRows({{"quit's backup, compacting the statistics", Operation::CompactingBackup}});
}

void Test_fulldisk::addRows(const QList<std::pair<const char*, Operation>>& operations)
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Position>("position");
    const QList<std::pair<const char*, Position>> positions{
        {"in the journal", Position::InTheJournal},
        {"in the database pages", Position::InTheDatabasePages},
        {"at the database's sync", Position::AtTheDatabaseSync},
        {"at the journal's sync", Position::AtTheJournalSync},
        {"everywhere in turn", Position::EverywhereInTurn},
    };
    for (const auto& [operationName, operation] : operations) {
        for (const auto& [positionName, position] : positions)
            QTest::addRow("%s, %s", operationName, positionName) << operation << position;
    }
}

void Test_fulldisk::sweep()
{
    QFETCH(Operation, operation);
    QFETCH(Position, position);
    prepare(operation);
    if (QTest::currentTestFailed())
        return;
    Database::setDamageObserver([this](const QString& file, const QString& error) {
        m_damage.append(QFileInfo(file).fileName() + u": "_s + error);
    });

    // What the operation takes of the disk with room enough.
    QList<FullDisk::Growth> growth;
    {
        QVERIFY(restore());
        const QString statistics = Paths::databaseFile(u"ResourcesStats.db"_s);
        const qint64 size = QFileInfo(statistics).size();
        FullDisk measured(Paths::databasesDir(), qint64(1) << 40);
        QVERIFY(run(operation).done);
        growth = measured.growth();
        if (operation == Operation::CompactingBackup)
            QVERIFY2(QFileInfo(statistics).size() < size, "the statistics were not compacted");
    }
    qint64 needed = 0;
    qint64 beforeDatabase = -1;
    qint64 firstJournal = 0;
    for (const FullDisk::Growth& grown : growth) {
        if (beforeDatabase < 0 && grown.file.endsWith(u".db"_s))
            beforeDatabase = needed;
        if (firstJournal == 0 && grown.file.endsWith(u"-journal"_s))
            firstJournal = grown.bytes;
        needed += grown.bytes;
    }
    QVERIFY2(needed > 0, "the operation writes nothing");

    QList<std::pair<qint64, QString>> tries;
    switch (position) {
    case Position::InTheJournal:
        QVERIFY(firstJournal > 0);
        tries = {{firstJournal / 2, QString()}, {firstJournal - 1, QString()}};
        break;
    case Position::InTheDatabasePages:
        if (beforeDatabase < 0)
            QSKIP("the operation does not make a database file longer");
        tries = {{beforeDatabase + 1, QString()}, {beforeDatabase + 700, QString()}};
        break;
    case Position::AtTheDatabaseSync:
        tries = {{qint64(1) << 40, u".db"_s}};
        break;
    case Position::AtTheJournalSync:
        tries = {{qint64(1) << 40, u"-journal"_s}};
        break;
    case Position::EverywhereInTurn:
        for (int step = 0; step <= kSweepSteps; ++step)
            tries.append({needed * step / kSweepSteps - (step % 2), QString()});
        break;
    }
    for (const auto& [room, syncs] : std::as_const(tries)) {
        const QString failure = tryOnce(operation, qMax<qint64>(room, 0), syncs);
        QVERIFY2(failure.isEmpty(),
                 qPrintable(u"room %1 of %2 bytes%3: %4"_s.arg(
                     QString::number(room), QString::number(needed),
                     syncs.isEmpty() ? QString() : u", syncs of "_s + syncs, failure)));
    }
}

QTEST_GUILESS_MAIN(Test_fulldisk)
#include "tst_fulldisk.moc"
