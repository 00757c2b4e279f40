// What a large statistics file costs the window: the resource commands that remove statistics,
// the purge and the start's check of the files.
//
// "commands": a workspace of 10,000 resources with 30 days of statistics (one check an hour
// each: 300,000 rows, about 340 MiB), made once and copied afresh for every case. Each case
// runs the main window's command as the user does (the rows selected from the top of the list,
// "Proceed" answered): deleting 1, 10, 100 and 1,000 resources and resetting 100. Then the
// housekeeping's purge of the oldest day. For each: the time until the command has ended and
// the list shows it, the processor time, the longest the event loop could not turn (a 10 ms
// timer's lateness), and what is left.
//
// "start": statistics files of 1,000 resources with 30 days of statistics at a 5-minute period
// (about 250 MB) and at a 30-s period (about 2.2 GB): what the start does with the workspace
// files before the main window opens (open, the table's test and the check of each file for
// damage), and the housekeeping that follows, three rounds each.
//
// "large": the new user's trial, 281 of the 1,000 resources with rows of the 30-s period deleted
// through the main window, twice, each on a fresh copy of the files.
//
// "busy": the same 1,000 resources with rows of the 30-s period, while another process keeps
// the disk busy (it writes 16 MiB into a file beside the workspace and syncs it, again and
// again): resetting and deleting 100 of them through the main window, and the purge of the
// oldest day as the start runs it, each on a fresh copy of the files. Besides the longest turn,
// the longest less its single statements that wait for the disk (a long job's commits, and the
// engine's other writes and syncs: pages written out early), where the build counts them.
//
// `./build/bench/bench_bigstatistics [commands|start|large|busy] [folder] [rounds of busy]`: every
// part when none is named; the files are made in `folder` (a temporary folder when none is given).
// The files of the start's 1,000 resources are kept there and used again by the next run, another
// build's too.

#include "BenchWorkspace.h"
#include "core/AppState.h"
#include "platform/BuiltInKey.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "store/ResourceOperations.h"
#include "store/Schemas.h"
#include "store/StatisticsWriter.h"
#include "store/WorkspaceDatabases.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/main/ResourceCommands.h"
#include "ui/main/WMain.h"
#if __has_include("platform/KeptTransaction.h")
// The purge goes in steps once the window shows.
#define VLM_PURGE_IN_STEPS 1
#endif
#include "ui/menu/MenuBarMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using BenchWorkspace::firstField;
using BenchWorkspace::loadAverage;
using BenchWorkspace::mib;
using BenchWorkspace::processCpuSeconds;
using BenchWorkspace::seconds;

constexpr int kResources = 10000;
constexpr int kDays = 30;
const QDate kFirstDay(2026, 11, 1);

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

bool copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// The workspace's two files into the application folder, and the connections to them.
bool openCopy(AppState& app, const QString& master, const QString& folder)
{
    Paths::setApplicationDir(folder);
    QDir().mkpath(Paths::backupsDir());
    app.ConfigDetails = buildConfiguration();
    const QByteArray key(kBuiltInDatabaseKey);
    for (const auto& [name, db] : {std::pair{u"Resources.db"_s, &app.DBResources},
                                   std::pair{u"ResourcesStats.db"_s, &app.DBResourcesStats}}) {
        const QString file = Paths::databaseFile(name);
        if (!copyFile(QDir(master).filePath(name), file))
            return false;
        db->setFile(file);
        db->setKey(key);
        if (!db->connect())
            return false;
    }
    return true;
}

QTableView* listOf(WMain* window)
{
    return window->findChild<QTableView*>(u"LBRecords"_s);
}

void selectTop(WMain* window, int rows)
{
    QTableView* list = listOf(window);
    QItemSelectionModel* selection = list->selectionModel();
    selection->clearSelection();
    QItemSelection chosen(list->model()->index(0, 0), list->model()->index(rows - 1, 0));
    selection->select(chosen, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Runs the events until `done` holds; a build whose command runs to its end at once is done at
// the first look.
void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

int count(Database& db, const QString& sql)
{
    return firstField(db, sql).toInt();
}

struct Outcome
{
    double wall = 0;
    double cpu = 0;
    double longestTurnMs = 0;
    // The longest turn less the engine's waits for writes and syncs; -1 where not counted.
    double longestOwnMs = -1;
    int commits = 0;
    int resourcesLeft = 0;
    int neverChecked = 0;
    int statisticsLeft = 0;
};

// Another process that keeps the disk of `folder` busy while it lives: it writes 16 MiB into a
// file there and syncs it, again and again, over the first 512 MiB of the file.
class DiskWriter
{
public:
    explicit DiskWriter(const QString& folder)
    {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(u"busy.bin"_s));
        m_path = path;
        m_child = ::fork();
        if (m_child != 0)
            return;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
        constexpr size_t kChunk = size_t(16) << 20;
        std::vector<char> chunk(kChunk, 'x');
        for (long long round = 0; fd >= 0; ++round) {
            if (::pwrite(fd, chunk.data(), kChunk, off_t(round % 32) * off_t(kChunk)) < 0 ||
                ::fdatasync(fd) != 0)
                break;
        }
        ::_exit(0);
    }
    ~DiskWriter()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        ::unlink(m_path.constData());
    }
    DiskWriter(const DiskWriter&) = delete;
    DiskWriter& operator=(const DiskWriter&) = delete;

private:
    pid_t m_child = -1;
    QByteArray m_path;
};

// Runs the work with the probe on: its time, processor time, longest turns and commits.
template <typename Work> void measure(AppState& app, Outcome& outcome, Work&& work)
{
    BenchWorkspace::TurnProbe probe;
    const double cpuBefore = processCpuSeconds();
    const int commitsBefore = app.DBResources.commitCount();
    probe.start();
    outcome.wall = seconds(work);
    outcome.longestTurnMs = probe.stop();
    outcome.longestOwnMs = probe.longestOwnMs();
    outcome.cpu = processCpuSeconds() - cpuBefore;
    outcome.commits = app.DBResources.commitCount() - commitsBefore;
}

// One command on `rows` of the `resources` resources of a fresh copy of the workspace.
Outcome runCommand(const QString& master, const QString& folder, void (*command)(), int rows,
                   bool deleting, int resources, bool busyDisk = false)
{
    Outcome outcome;
    AppState app;
    if (!openCopy(app, master, folder)) {
        std::fprintf(stderr, "cannot copy the workspace\n");
        return outcome;
    }
    std::optional<DiskWriter> busy;
    if (busyDisk)
        busy.emplace(folder);
    // Attached as monitoring has it after its first result: attaching derives the file's key,
    // once a run.
    StatisticsWriter writer = StatisticsWriter::ofWorkspace();
    if (!writer.attach()) {
        std::fprintf(stderr, "cannot attach: %s\n", qPrintable(writer.errorString()));
        return outcome;
    }
    WMain* window = WMain::Instance();
    window->RefreshWMainAllResources();
    selectTop(window, rows);
    const QStringList tags = window->selectedResourceTags();
    ModalSeam::queue<WGenericTwoButtonDialogue>(
        [](QWidget* question) { question->findChild<QPushButton*>(u"BBAction1"_s)->click(); });
    const QString never = QString::fromLatin1(SqlDate::NeverChecked);
    const auto finished = [&] {
        if (MenuBarMain::CommandHold::inForce())
            return false;
        if (deleting)
            return window->rowCount() == resources - rows;
        return count(app.DBResources,
                     u"SELECT count(*) FROM Resources WHERE LastCheckDate = '%1'"_s.arg(never)) ==
               rows;
    };

    measure(app, outcome, [&] {
        // A turn of the loop of its own, as a key or a click runs it.
        QTimer::singleShot(0, command);
        runUntil(finished);
    });
    busy.reset();

    outcome.resourcesLeft = count(app.DBResources, u"SELECT count(*) FROM Resources"_s);
    outcome.neverChecked = count(
        app.DBResources, u"SELECT count(*) FROM Resources WHERE LastCheckDate = '%1'"_s.arg(never));
    // The rows of the chosen resources that are left, found by their keys.
    QStringList keys;
    for (const QString& tag : tags)
        for (int day = 0; day < kDays; ++day)
            keys.append(SqlDate::date(kFirstDay.addDays(day)) + u'|' + tag);
    for (qsizetype at = 0; at < keys.size(); at += 500) {
        const QStringList some = keys.mid(at, 500);
        QStringList marks(some.size(), u"?"_s);
        const auto left = app.DBResourcesStats.select(
            u"SELECT count(*) FROM Statistics WHERE RecordID IN (%1)"_s.arg(marks.join(u',')),
            some);
        outcome.statisticsLeft += left && !left->isEmpty() ? left->row(0).at(0).toInt() : -1;
    }
    delete window;
    return outcome;
}

void tableHead()
{
    out() << "| command | time | processor | longest turn | resources left | never checked | "
             "their statistics rows left | load |\n|---|---|---|---|---|---|---|---|\n";
}

void tableRow(const char* name, const Outcome& outcome)
{
    out() << "| " << name << " | " << QString::number(outcome.wall, 'f', 2) << " s | "
          << QString::number(outcome.cpu, 'f', 2) << " s | "
          << QString::number(outcome.longestTurnMs, 'f', 0) << " ms | " << outcome.resourcesLeft
          << " | " << outcome.neverChecked << " | " << outcome.statisticsLeft << " | "
          << loadAverage() << " |\n";
    out().flush();
}

void commands(const QString& folder)
{
    const QString work = QDir(folder).filePath(u"work"_s);
    QDir().mkpath(work);
    // The files as made, copied afresh for every case.
    QString master;
    {
        AppState app;
        const double made = seconds([&] {
            if (!openWorkspaceWithHistory(app, QDir(folder).filePath(u"master"_s), kResources,
                                          kFirstDay, kDays))
                std::exit(1);
        });
        master = QFileInfo(app.DBResources.file()).path();
        out() << "Workspace: " << kResources << " resources, " << kDays
              << " days of hourly statistics, made in " << QString::number(made, 'f', 0)
              << " s; ResourcesStats.db " << mib(app.DBResourcesStats.file())
              << " MiB, Resources.db " << mib(app.DBResources.file()) << " MiB\n";
    }
    out().flush();

    struct Case
    {
        const char* name;
        void (*command)();
        int rows;
        bool deleting;
    };
    const Case cases[] = {
        {"delete 1", &GlobalFunctions::DeleteSelectedResources, 1, true},
        {"delete 10", &GlobalFunctions::DeleteSelectedResources, 10, true},
        {"delete 100", &GlobalFunctions::DeleteSelectedResources, 100, true},
        {"delete 1,000", &GlobalFunctions::DeleteSelectedResources, 1000, true},
        {"reset 100", &GlobalFunctions::ResetSelectedResources, 100, false},
    };
    tableHead();
    for (const Case& each : cases)
        tableRow(each.name,
                 runCommand(master, work, each.command, each.rows, each.deleting, kResources));

    // The purge of the oldest day, as the housekeeping at a start or a quit runs it.
    AppState app;
    if (!openCopy(app, master, work))
        return;
    Clock::setFixedNow(QDateTime(kFirstDay.addDays(kDays), QTime(12, 0)));
    const int before = count(app.DBResourcesStats, u"SELECT count(*) FROM Statistics"_s);
    const double cpuBefore = processCpuSeconds();
    const double wall = seconds([] { GlobalFunctions::ResetCheckFlagsAndPurgeStatistics(); });
    const double cpu = processCpuSeconds() - cpuBefore;
    const int after = count(app.DBResourcesStats, u"SELECT count(*) FROM Statistics"_s);
    out() << "\nHousekeeping with the purge of the oldest day: " << QString::number(wall, 'f', 2)
          << " s, processor " << QString::number(cpu, 'f', 2) << " s; rows " << before << " -> "
          << after << " (load " << loadAverage() << ")\n";
    Clock::useSystemClock();
}

// Resources 0 to count - 1 with `days` days of statistics from `first` on, each day's row full
// of successful checks at the period, written straight into the statistics file.
bool makeStatistics(AppState& app, int count, const QDate& first, int days, int periodMs)
{
    namespace S = Schemas::Statistics;
    if (!BenchWorkspace::addResources(app, count, periodMs,
                                      QDateTime(first.addDays(days), QTime(0, 0))))
        return false;
    Database& stats = app.DBResourcesStats;
    const int perDay = 86400000 / periodMs;
    for (int day = 0; day < days; ++day) {
        const QDate date = first.addDays(day);
        const QString text = SqlDate::date(date);
        QStringList entries;
        for (int k = 0; k < perDay; ++k)
            entries.append(
                SqlDate::dateTime(QDateTime(date, QTime(0, 0)).addMSecs(qint64(k) * periodMs)) +
                u",1,12|"_s);
        const QString raw = entries.join(QLatin1Char('\n'));
        if (!stats.beginTransaction())
            return false;
        for (int n = 0; n < count; ++n) {
            const QString tag = BenchWorkspace::idTag(n);
            if (!stats.insertRecord(S::Table, {{S::RecordID, text + u'|' + tag},
                                               {S::LogDate, text},
                                               {S::Resource, tag},
                                               {S::ChecksTotal, QString::number(perDay)},
                                               {S::ChecksSuccesses, QString::number(perDay)},
                                               {S::ChecksErrors, u"0"_s},
                                               {S::ChecksFatalErrors, u"0"_s},
                                               {S::ChecksFatalErrorHours, QString()},
                                               {S::RawLogs, raw}})) {
                stats.rollback();
                return false;
            }
        }
        if (!stats.commit())
            return false;
    }
    return true;
}

// Has the system drop the file's pages from its cache, so that the next reads come from the
// disk; other files keep theirs.
void forgetCached(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// What the start does with each workspace file before the window opens, timed per file.
void startOf(AppState& app)
{
    const QByteArray key(kBuiltInDatabaseKey);
    const QStringList tables = {u"Resources"_s, u"Statistics"_s};
    const QList<Database*> databases = {&app.DBResources, &app.DBResourcesStats};
    for (int i = 0; i < databases.size(); ++i) {
        Database& db = *databases.at(i);
        db.close();
        Database::Check check = Database::Check::Passed;
        bool opened = false;
        const double cpuBefore = processCpuSeconds();
        const double wall = seconds([&] {
            opened = db.connect() && db.hasTable(tables.at(i));
            if (opened)
                check = db.quickCheck(250);
        });
        const double cpu = processCpuSeconds() - cpuBefore;
        const char* verdict = !opened                             ? "does not open"
                              : check == Database::Check::Passed  ? "passed"
                              : check == Database::Check::Damaged ? "damaged"
                                                                  : "left unfinished";
        out() << "  " << QFileInfo(db.file()).fileName() << " (" << mib(db.file())
              << " MiB): opened and checked in " << QString::number(wall, 'f', 3)
              << " s, processor " << QString::number(cpu, 'f', 3) << " s, " << verdict << "\n";
        out().flush();
    }
    // On the last day of the statistics nothing is old enough to go: the files stay as made,
    // for the next round and the next build.
    Clock::setFixedNow(QDateTime(kFirstDay.addDays(kDays - 1), QTime(12, 0)));
    const double cpuBefore = processCpuSeconds();
    const double wall = seconds([] { GlobalFunctions::ResetCheckFlagsAndPurgeStatistics(); });
    out() << "  housekeeping (nothing to purge): " << QString::number(wall, 'f', 3)
          << " s, processor " << QString::number(processCpuSeconds() - cpuBefore, 'f', 3) << " s\n";
    Clock::useSystemClock();
}

struct Size
{
    const char* name;
    int periodMs;
};
const Size kFiveMinutes{"5-minute period", 300000};
const Size kThirtySeconds{"30-s period", 30000};

// The workspace of 1,000 resources with 30 days of statistics at the period in `folder`, made
// unless an earlier run made it (so that builds are compared on the same files); its
// connections are set, not opened.
bool startFiles(AppState& app, const QString& folder, const Size& size)
{
    const QString here = QDir(folder).filePath(QString::number(size.periodMs));
    Paths::setApplicationDir(here);
    if (QFile::exists(Paths::databaseFile(u"ResourcesStats.db"_s))) {
        app.ConfigDetails = buildConfiguration();
        for (const auto& [name, db] : {std::pair{u"Resources.db"_s, &app.DBResources},
                                       std::pair{u"ResourcesStats.db"_s, &app.DBResourcesStats}}) {
            db->setFile(Paths::databaseFile(name));
            db->setKey(QByteArray(kBuiltInDatabaseKey));
        }
        out() << "1,000 resources, " << kDays << " days at a " << size.name << ": "
              << mib(app.DBResourcesStats.file()) << " MiB, made before\n";
        return true;
    }
    QDir(here).removeRecursively();
    if (!openBenchWorkspace(app, here))
        return false;
    const double made = seconds([&] {
        if (!makeStatistics(app, 1000, kFirstDay, kDays, size.periodMs))
            std::exit(1);
    });
    out() << "1,000 resources, " << kDays << " days at a " << size.name << ": "
          << mib(app.DBResourcesStats.file()) << " MiB, made in " << QString::number(made, 'f', 0)
          << " s (load " << loadAverage() << ")\n";
    app.DBResources.close();
    app.DBResourcesStats.close();
    return true;
}

void start(const QString& folder)
{
    for (const Size& size : {kFiveMinutes, kThirtySeconds}) {
        AppState app;
        if (!startFiles(app, folder, size))
            return;
        for (int round = 1; round <= 3; ++round) {
            // The first round reads the files from the disk, as the first start after the
            // machine's; the others find them in the system's cache.
            if (round == 1) {
                forgetCached(app.DBResources.file());
                forgetCached(app.DBResourcesStats.file());
            }
            out() << " round " << round << (round == 1 ? ", from the disk" : ", from the cache")
                  << " (load " << loadAverage() << "):\n";
            startOf(app);
        }
        app.DBResources.close();
        app.DBResourcesStats.close();
    }
}

// The folder of the files of 1,000 resources with 30 days at a 30-s period, made unless an
// earlier run made them; empty when they cannot be made.
QString thirtySecondFiles(const QString& folder)
{
    AppState app;
    if (!startFiles(app, folder, kThirtySeconds))
        return QString();
    return QFileInfo(app.DBResourcesStats.file()).path();
}

// The new user's trial: 281 of the 1,000 resources with 30 days at a 30-s period deleted, rows
// of about 75 KB each.
void large(const QString& folder)
{
    const QString master = thirtySecondFiles(folder);
    if (master.isEmpty())
        return;
    const QString work = QDir(folder).filePath(u"large"_s);
    tableHead();
    for (int round = 1; round <= 2; ++round)
        tableRow(
            "delete 281 of 1,000",
            runCommand(master, work, &GlobalFunctions::DeleteSelectedResources, 281, true, 1000));
    QDir(work).removeRecursively();
}

void busyTableHead()
{
    out() << "| case | time | processor | longest turn | longest turn less commits and the "
             "engine's other writes and syncs | commits | resources left | never checked | their "
             "statistics rows left | load |\n|---|---|---|---|---|---|---|---|---|---|\n";
}

void busyTableRow(const char* name, const Outcome& outcome)
{
    out() << "| " << name << " | " << QString::number(outcome.wall, 'f', 2) << " s | "
          << QString::number(outcome.cpu, 'f', 2) << " s | "
          << QString::number(outcome.longestTurnMs, 'f', 0) << " ms | "
          << (outcome.longestOwnMs < 0 ? u"-"_s
                                       : QString::number(outcome.longestOwnMs, 'f', 0) + u" ms"_s)
          << " | " << outcome.commits << " | " << outcome.resourcesLeft << " | "
          << outcome.neverChecked << " | " << outcome.statisticsLeft << " | " << loadAverage()
          << " |\n";
    out().flush();
}

// The purge of the oldest day, as the start runs it, with the disk busy.
Outcome busyPurge(const QString& master, const QString& folder)
{
    Outcome outcome;
    AppState app;
    if (!openCopy(app, master, folder)) {
        std::fprintf(stderr, "cannot copy the workspace\n");
        return outcome;
    }
    StatisticsWriter writer = StatisticsWriter::ofWorkspace();
    if (!writer.attach())
        return outcome;
    Clock::setFixedNow(QDateTime(kFirstDay.addDays(kDays), QTime(12, 0)));
    WMain* window = WMain::Instance();
    window->RefreshWMainAllResources();
    const int before = count(app.DBResourcesStats, u"SELECT count(*) FROM Statistics"_s);
    std::optional<DiskWriter> busy;
    busy.emplace(folder);
    measure(app, outcome, [&] {
#ifdef VLM_PURGE_IN_STEPS
        // As the start: the running flags, the window, then the purge in steps.
        QTimer::singleShot(0, [] {
            GlobalFunctions::ResetCheckFlags();
            GlobalFunctions::PurgeStatisticsInSteps();
        });
        bool begun = false;
        runUntil([&begun] {
            begun = begun || GlobalFunctions::PurgeInProgress();
            return begun && !GlobalFunctions::PurgeInProgress();
        });
#else
        bool done = false;
        QTimer::singleShot(0, [&done] {
            GlobalFunctions::ResetCheckFlagsAndPurgeStatistics();
            done = true;
        });
        runUntil([&done] { return done; });
#endif
    });
    busy.reset();
    outcome.resourcesLeft = count(app.DBResources, u"SELECT count(*) FROM Resources"_s);
    outcome.statisticsLeft =
        before - count(app.DBResourcesStats, u"SELECT count(*) FROM Statistics"_s);
    Clock::useSystemClock();
    delete window;
    return outcome;
}

void busy(const QString& folder, int rounds)
{
    const QString master = thirtySecondFiles(folder);
    if (master.isEmpty())
        return;
    const QString work = QDir(folder).filePath(u"busy"_s);
    out() << "With the disk busy (\"their statistics rows left\" for the purge: the rows it "
             "removed):\n";
    busyTableHead();
    for (int round = 1; round <= rounds; ++round) {
        busyTableRow("reset 100 of 1,000",
                     runCommand(master, work, &GlobalFunctions::ResetSelectedResources, 100, false,
                                1000, true));
        busyTableRow("delete 100 of 1,000",
                     runCommand(master, work, &GlobalFunctions::DeleteSelectedResources, 100, true,
                                1000, true));
        busyTableRow("purge of the oldest day", busyPurge(master, work));
    }
    QDir(work).removeRecursively();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QString part = arguments.value(1);
    QTemporaryDir temporary;
    const QString folder = arguments.size() > 2 ? arguments.at(2) : temporary.path();
    QDir().mkpath(folder);
    out() << "Load average at the start: " << loadAverage() << "\n";
    if (part.isEmpty() || part == u"commands"_s)
        commands(folder);
    if (part.isEmpty() || part == u"start"_s)
        start(folder);
    if (part.isEmpty() || part == u"large"_s)
        large(folder);
    if (part.isEmpty() || part == u"busy"_s)
        busy(folder, arguments.size() > 3 ? arguments.at(3).toInt() : 1);
    return 0;
}
