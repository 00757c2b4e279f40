// Monitoring on a disk that takes no write at all, in two ways.
//
// Results alone (the default): N resources checked at a period, for some minutes of full disk.
// The results arrive as the engine's interface tick takes them (N/60 per half-second tick at a
// 30 s period) and are applied through the real check output queue; as nothing can be written,
// each waits in memory (see UnwrittenResults) while it is shown. Then there is room again and
// the engine writes them, in its turns.
//
// Prints the peak resident size of the whole process (the figure of record: "under 150 MB in
// all" for 10,000 resources at 30 s and an hour), what the waiting results added to it, the
// processor time per result while the disk is full, how long writing them all takes once there
// is room, the longest turn of the event loop meanwhile, and whether every result arrived in
// the statistics once. See README.md.
//
//   ./build/bench/bench_fulldisk --resources 10000 --period 30000 --minutes 60
//
// The engine as it runs (--live): the same workspace with due times spread over the period,
// monitored in real time by the engine with its own timers, scheduler passes and turns, the
// resource list read as the main window reads it, and a stand-in check that marks its row as a
// real one does and posts its result 20 to 200 ms later, or for every twentieth resource a
// failure at its time limit of 5 s, as from a dead target. First some seconds with room, then as
// many with every write refused, side by side in one run: checks started per second, processor
// time per check, the longest turn of the event loop, how often each resource was started.
//
//   ./build/bench/bench_fulldisk --live --resources 10000 --room 60 --full 120

#include "BenchWorkspace.h"
#include "core/AppState.h"
#include "core/CheckOutputLine.h"
#include "monitor/CheckOutputQueue.h"
#include "monitor/MonitorWindow.h"
#include "monitor/MonitoringEngine.h"
#include "monitor/Scheduler.h"
#include "platform/Clock.h"
#include "platform/CrashPoint.h"
#include "platform/NetworkState.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "rules/ResourceListReader.h"
#include "store/StatisticsWriter.h"
#include "support/FullDisk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Options
{
    int resources = 10000;
    int periodMs = 30000;
    int minutes = 60;
    bool live = false;
    int roomSeconds = 60;
    int fullSeconds = 120;
    // Room again only at the quit, which writes what waited.
    bool atQuit = false;
};

bool parse(const QStringList& args, Options& o)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const auto next = [&]() { return i + 1 < args.size() ? args.at(++i).toInt() : -1; };
        if (a == u"--resources")
            o.resources = next();
        else if (a == u"--period")
            o.periodMs = next();
        else if (a == u"--minutes")
            o.minutes = next();
        else if (a == u"--live")
            o.live = true;
        else if (a == u"--room")
            o.roomSeconds = next();
        else if (a == u"--full")
            o.fullSeconds = next();
        else if (a == u"--at-quit")
            o.atQuit = true;
        else
            return false;
    }
    return o.resources > 0 && o.periodMs >= 1000 && o.minutes > 0 && o.roomSeconds > 0 &&
           o.fullSeconds > 0;
}

QString mib(qint64 kib)
{
    return QString::number(double(kib) / 1024.0, 'f', 1) + u" MiB"_s;
}

// ---- The engine as it runs.

// The main window's list, without its widgets: read at every tick that asks for it, through
// what waits in memory, as the main window reads it.
class ListWindow : public MonitorWindow
{
public:
    explicit ListWindow(AppState& app) : m_app(app) {}

    void RefreshWMainAllResources() override { read(ResourceListReader::Catching::AllAtOnce); }
    void refreshResourcesInStep() override { read(ResourceListReader::Catching::InSteps); }
    void RefreshWMainCheckStarted(const QString&) override {}

private:
    void read(ResourceListReader::Catching catching)
    {
        const auto rows = m_reader.read(m_app.DBResources, catching, &m_app.Unwritten);
        setResourcesChanged(!rows || m_reader.hasLeftovers());
        // The activity view is not shown here: its lines would only pile up.
        takePendingActivity();
    }

    AppState& m_app;
    ResourceListReader m_reader;
};

// What one phase (room, or full disk) saw.
struct Phase
{
    qint64 started = 0;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    qint64 longestTurnMs = 0;
    qint64 turnsOver100Ms = 0;
    // Between two starts of the same resource, in ms.
    std::vector<qint64> intervals;
    // Started again within half a period.
    qint64 startedAgainSoon = 0;
};

qint64 quantile(std::vector<qint64> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
}

int runLive(const Options& o)
{
    QTextStream out(stdout);
    QTemporaryDir dir;
    AppState app;
    if (!openBenchWorkspace(app, dir.path()))
        return 1;
    const QDateTime start = QDateTime::currentDateTime();
    if (!BenchWorkspace::addResources(app, o.resources, o.periodMs, start)) {
        std::fprintf(stderr, "cannot fill the workspace: %s\n",
                     qPrintable(app.DBResources.errorString()));
        return 1;
    }
    // Due times spread over the first period, as in a program that has been running.
    if (!app.DBResources.beginTransaction())
        return 1;
    for (int n = 0; n < o.resources; ++n) {
        const QDateTime last =
            start.addMSecs(qint64(n) * o.periodMs / o.resources - o.periodMs + 2000);
        app.DBResources.execute(u"UPDATE Resources SET LastCheckDate = ? WHERE IDTag = ?"_s,
                                {SqlDate::dateTime(last), BenchWorkspace::idTag(n)});
    }
    if (!app.DBResources.commit())
        return 1;
    Clock::useSystemClock();
    NetworkState::setLinkOverride(true);

    Phase* phase = nullptr;
    QHash<QString, qint64> lastStart;
    QElapsedTimer clock;
    clock.start();
    QObject owner;
    // A stand-in for a socket check: it marks its row as a real one does and posts its
    // result a little later, every twentieth a failure.
    Scheduler::setCheckStarter([&](const QString&, const QString& idTag) {
        CheckOutput::postStarted(idTag);
        Database& db = app.DBResources;
        db.select(u"SELECT IDTag, CheckRunningFlag FROM Resources WHERE IDTag = ?"_s, {idTag});
        db.execute(u"UPDATE Resources SET CheckRunningFlag = 'TRUE' WHERE IDTag = ?"_s, {idTag});
        const qint64 now = clock.elapsed();
        if (phase) {
            ++phase->started;
            const auto last = lastStart.constFind(idTag);
            if (last != lastStart.constEnd()) {
                phase->intervals.push_back(now - *last);
                if (now - *last < o.periodMs / 2)
                    ++phase->startedAgainSoon;
            }
        }
        lastStart.insert(idTag, now);
        // A dead target answers nothing and its check ends at its time limit.
        const bool fails = idTag.right(6).toInt() % 20 == 19;
        QTimer::singleShot(fails ? 5000 : 20 + int(QRandomGenerator::global()->bounded(180)),
                           &owner, [idTag, fails] {
                               if (fails)
                                   CheckOutput::postResult(idTag, 1, 5000, u"Timeout"_s);
                               else
                                   CheckOutput::postResult(idTag, 0, 3);
                           });
        return true;
    });

    ListWindow window(app);
    MonitoringEngine engine(window);
    QTimer checks;
    QTimer refresh;
    engine.attachTimers(&checks, &refresh);
    engine.windowOpened();

    // How late a 10 ms timer is served: the longest turn of the event loop.
    QTimer probe;
    probe.setInterval(10);
    qint64 lastProbe = clock.elapsed();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 turn = now - lastProbe - 10;
        lastProbe = now;
        if (!phase)
            return;
        phase->longestTurnMs = std::max(phase->longestTurnMs, turn);
        if (turn > 100)
            ++phase->turnsOver100Ms;
    });
    probe.start();

    const auto runFor = [&](Phase* measured, int seconds) {
        phase = measured;
        lastProbe = clock.elapsed();
        const double cpu = BenchWorkspace::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop running;
        QTimer::singleShot(seconds * 1000, &running, &QEventLoop::quit);
        running.exec();
        if (measured) {
            measured->cpuSeconds = BenchWorkspace::processCpuSeconds() - cpu;
            measured->wallSeconds = double(wall.elapsed()) / 1000.0;
        }
    };

    // A period to settle (the first read of every row, the first round), then the phases.
    runFor(nullptr, o.periodMs / 1000);
    Phase room;
    runFor(&room, o.roomSeconds);
    Phase full;
    std::optional<FullDisk> fullDisk(std::in_place, Paths::databasesDir());
    runFor(&full, o.fullSeconds);
    const bool refused = fullDisk->refused();
    const qint64 waiting = app.Unwritten.entryCount();
    fullDisk.reset();
    engine.windowClosed();
    probe.stop();
    Scheduler::setCheckStarter(nullptr);
    NetworkState::setLinkOverride(std::nullopt);

    out << "Resources " << o.resources << " at a period of " << o.periodMs / 1000
        << " s, due times spread; " << o.roomSeconds << " s with room, then " << o.fullSeconds
        << " s of full disk (every write refused: " << (refused ? "yes" : "NO") << ", " << waiting
        << " results waiting in memory at the end)\n";
    out << "| phase | checks started/s (due "
        << QString::number(o.resources * 1000.0 / o.periodMs, 'f', 1)
        << ") | CPU per check | share of a core | longest turn | turns over 100 ms | start "
           "interval median / max | started again within half a period |\n";
    out << "|---|---|---|---|---|---|---|---|\n";
    for (const auto& [name, p] : {std::pair{"room", &room}, std::pair{"full", &full}}) {
        out << "| " << name << " | " << QString::number(double(p->started) / p->wallSeconds, 'f', 1)
            << " | "
            << QString::number(p->cpuSeconds * 1000.0 / double(std::max<qint64>(1, p->started)),
                               'f', 3)
            << " ms | " << QString::number(p->cpuSeconds / p->wallSeconds * 100.0, 'f', 1)
            << " % | " << p->longestTurnMs << " ms | " << p->turnsOver100Ms << " | "
            << QString::number(double(quantile(p->intervals, 0.5)) / 1000.0, 'f', 1) << " / "
            << QString::number(double(quantile(p->intervals, 1.0)) / 1000.0, 'f', 1) << " s | "
            << p->startedAgainSoon << " |\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options o;
    if (!parse(application.arguments(), o)) {
        std::fprintf(stderr, "bench_fulldisk [--resources N] [--period MS] [--minutes M] "
                             "[--at-quit]\n"
                             "bench_fulldisk --live [--resources N] [--period MS] [--room S] "
                             "[--full S]\n");
        return 2;
    }
    // Under every connection, before the first opens.
    if (!FullDisk::install()) {
        std::fprintf(stderr, "cannot install the full-disk layer\n");
        return 1;
    }
    if (o.live)
        return runLive(o);
    QTextStream out(stdout);
    QTemporaryDir dir;
    AppState app;
    if (!openBenchWorkspace(app, dir.path()))
        return 1;
    const QDateTime start = *SqlDate::parseDateTime(u"2025-03-03 09:00:00"_s);
    if (!BenchWorkspace::addResources(app, o.resources, o.periodMs, start)) {
        std::fprintf(stderr, "cannot fill the workspace: %s\n",
                     qPrintable(app.DBResources.errorString()));
        return 1;
    }
    Clock::setFixedNow(start);
    NetworkState::setLinkOverride(true);
    MonitorWindow window;
    MonitoringEngine engine(window);
    engine.windowOpened();

    const int ticksPerPeriod = o.periodMs / 500;
    const int perTick = std::max(1, o.resources / ticksPerPeriod);
    const int ticks = o.minutes * 120;
    int next = 0;
    qint64 results = 0;
    qint64 longestTurnNs = 0;
    QElapsedTimer turn;
    const auto runTick = [&](int tick) {
        BenchWorkspace::postResults(perTick, next, o.resources);
        results += perTick;
        turn.start();
        engine.TimerAutoRefreshUserInterface_Action();
        longestTurnNs = std::max(longestTurnNs, turn.nsecsElapsed());
        while (!app.CheckOutputQueue.isEmpty()) {
            turn.start();
            QCoreApplication::processEvents();
            longestTurnNs = std::max(longestTurnNs, turn.nsecsElapsed());
        }
        // The activity view is not shown here: its lines would only pile up.
        window.takePendingActivity();
        Clock::setFixedNow(start.addMSecs(qint64(tick + 1) * 500));
    };

    // A period with room first, so that the program runs as it does before the disk fills.
    for (int tick = 0; tick < ticksPerPeriod; ++tick)
        runTick(tick);
    const qint64 before = BenchWorkspace::statusKiB("VmRSS");
    const qint64 resultsWithRoom = results;

    std::optional<FullDisk> full(std::in_place, Paths::databasesDir());
    const double cpuBefore = BenchWorkspace::processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int tick = 0; tick < ticks; ++tick)
        runTick(ticksPerPeriod + tick);
    const double fullCpu = BenchWorkspace::processCpuSeconds() - cpuBefore;
    const qint64 fullWallMs = wall.elapsed();
    const qint64 whileFull = BenchWorkspace::statusKiB("VmRSS");
    const qint64 waiting = app.Unwritten.entryCount();
    const qint64 dropped = app.Unwritten.droppedCount();
    const qint64 fullLongestMs = longestTurnNs / 1000000;
    const bool refused = full->refused();

    // Room again: the engine writes what waits, in its turns, with no more results meanwhile;
    // or the quit does, a part at a time.
    full.reset();
    longestTurnNs = 0;
    const double writeCpuBefore = BenchWorkspace::processCpuSeconds();
    wall.restart();
    turn.start();
    int parts = 0;
    if (o.atQuit) {
        engine.windowClosed();
        // Each part ends at the step that follows its commit.
        CrashPoint::setHandler([&](const char* step) {
            if (QByteArrayView(step) != "quit-waiting-written")
                return;
            ++parts;
            longestTurnNs = std::max(longestTurnNs, turn.nsecsElapsed());
            turn.start();
        });
        GlobalFunctions::WriteUnwrittenResults(u"bench"_s);
        CrashPoint::setHandler(nullptr);
    } else {
        engine.TimerAutoRefreshUserInterface_Action();
        longestTurnNs = turn.nsecsElapsed();
    }
    while (!app.Unwritten.isEmpty() && !o.atQuit && wall.elapsed() < 600000) {
        turn.start();
        QCoreApplication::processEvents();
        longestTurnNs = std::max(longestTurnNs, turn.nsecsElapsed());
        if (app.Unwritten.isEmpty())
            break;
        // A tick now and then, as the timer gives it.
        engine.TimerAutoRefreshUserInterface_Action();
    }
    const qint64 writeMs = wall.elapsed();
    const double writeCpu = BenchWorkspace::processCpuSeconds() - writeCpuBefore;
    const qint64 peak = BenchWorkspace::statusKiB("VmHWM");
    engine.windowClosed();

    StatisticsWriter writer(app.DBResources, app.DBResourcesStats);
    const bool settled = writer.settleAll();
    const auto total = app.DBResourcesStats.select(u"SELECT sum(ChecksTotal) FROM Statistics"_s);
    const qint64 fullResults = results - resultsWithRoom;

    out << "Resources " << o.resources << " at a period of " << o.periodMs / 1000 << " s, "
        << o.minutes << " min of full disk (" << perTick << " results a tick)\n";
    out << "every write refused      " << (refused ? "yes" : "NO") << "\n";
    out << "results while full       " << fullResults << ", waiting " << waiting << ", dropped "
        << dropped << "\n";
    out << "CPU while full           " << QString::number(fullCpu, 'f', 2)
        << " s: " << QString::number(fullCpu * 1e6 / double(fullResults), 'f', 0)
        << " us per result, "
        << "wall " << fullWallMs << " ms, longest turn " << fullLongestMs << " ms\n";
    out << "resident before full     " << mib(before) << "\n";
    out << "resident at the end      " << mib(whileFull) << " (+" << mib(whileFull - before)
        << ")\n";
    out << "peak resident, in all    " << mib(peak) << "\n";
    out << (o.atQuit ? u"writing at the quit       "_s : u"writing once there is room "_s)
        << writeMs << " ms, " << QString::number(writeCpu, 'f', 2) << " s of CPU, longest "
        << (o.atQuit ? u"part "_s : u"turn "_s)
        << QString::number(double(longestTurnNs) / 1e6, 'f', 1) << " ms"
        << (o.atQuit ? u" (%1 parts)"_s.arg(parts) : QString()) << "\n";
    out << "entries in the rows      " << (total ? total->row(0).value(0) : u"?"_s) << " (expected "
        << results - dropped << ")"
        << (settled ? QString() : u" (settling failed: "_s + writer.errorString() + u")"_s) << "\n";
    NetworkState::setLinkOverride(std::nullopt);
    return 0;
}
