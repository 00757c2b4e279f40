// Monitoring on a disk that takes no write at all: N resources checked at a period, for some
// minutes of full disk. The results arrive as the engine's interface tick takes them (N/60 per
// half-second tick at a 30 s period) and are applied through the real check output queue; as
// nothing can be written, each waits in memory (see UnwrittenResults) while it is shown. Then
// there is room again and the engine writes them, in its turns.
//
// Prints the peak resident size of the whole process (the figure of record: "under 150 MB in
// all" for 10,000 resources at 30 s and an hour), what the waiting results added to it, the
// processor time per result while the disk is full, how long writing them all takes once there
// is room, the longest turn of the event loop meanwhile, and whether every result arrived in
// the statistics once. See README.md.
//
//   ./build/bench/bench_fulldisk --resources 10000 --period 30000 --minutes 60

#include "BenchWorkspace.h"
#include "core/AppState.h"
#include "monitor/MonitorWindow.h"
#include "monitor/MonitoringEngine.h"
#include "platform/Clock.h"
#include "platform/NetworkState.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "store/StatisticsWriter.h"
#include "support/FullDisk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct Options
{
    int resources = 10000;
    int periodMs = 30000;
    int minutes = 60;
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
        else
            return false;
    }
    return o.resources > 0 && o.periodMs >= 1000 && o.minutes > 0;
}

QString mib(qint64 kib)
{
    return QString::number(double(kib) / 1024.0, 'f', 1) + u" MiB"_s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options o;
    if (!parse(application.arguments(), o)) {
        std::fprintf(stderr, "bench_fulldisk [--resources N] [--period MS] [--minutes M]\n");
        return 2;
    }
    // Under every connection, before the first opens.
    if (!FullDisk::install()) {
        std::fprintf(stderr, "cannot install the full-disk layer\n");
        return 1;
    }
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

    // Room again: the engine writes what waits, in its turns, with no more results meanwhile.
    full.reset();
    longestTurnNs = 0;
    const double writeCpuBefore = BenchWorkspace::processCpuSeconds();
    wall.restart();
    turn.start();
    engine.TimerAutoRefreshUserInterface_Action();
    longestTurnNs = turn.nsecsElapsed();
    while (!app.Unwritten.isEmpty() && wall.elapsed() < 600000) {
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
    out << "writing once there is room " << writeMs << " ms, " << QString::number(writeCpu, 'f', 2)
        << " s of CPU, longest turn " << QString::number(double(longestTurnNs) / 1e6, 'f', 1)
        << " ms\n";
    out << "entries in the rows      " << (total ? total->row(0).value(0) : u"?"_s) << " (expected "
        << results - dropped << ")"
        << (settled ? QString() : u" (settling failed: "_s + writer.errorString() + u")"_s) << "\n";
    NetworkState::setLinkOverride(std::nullopt);
    return 0;
}
