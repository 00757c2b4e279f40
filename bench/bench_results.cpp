// The cost of applying check results, early or late in the day: N resources whose Statistics
// rows of the day already hold some hours of entries; results arrive as the engine's interface
// tick takes them (N/60 per half-second tick at a 30 s period) and the engine applies them
// through the real check output queue, in its turns. No network, no scheduler pass: only
// what a result costs once its line is queued. The clock is fixed, so two runs do the same
// work, and the run suits callgrind:
//
//   valgrind --tool=callgrind --toggle-collect='MonitoringEngine::*'
//       ./build/bench/bench_results --resources 1000 --ticks 20 --one-commit-per-tick
//
// (one command line; bench/late_in_the_day.sh runs it).
//
// Prints the process CPU and wall time per result, the longest turn of the event loop and the
// commits. See README.md.

#include "BenchWorkspace.h"
#include "core/AppState.h"
#include "monitor/CheckOutputQueue.h"
#include "monitor/MonitorWindow.h"
#include "monitor/MonitoringEngine.h"
#include "platform/Clock.h"
#include "platform/NetworkState.h"
#include "platform/SqlDate.h"
#include "store/StatisticsWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Options
{
    int resources = 10000;
    int hours = 23;
    int ticks = 60;
    // Each tick's results in one drain and one commit, whatever they cost: two runs then
    // commit equally often, and instruction counts compare (callgrind).
    bool oneCommitPerTick = false;
    int periodMs = 30000;
};

bool parse(const QStringList& args, Options& o)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const auto next = [&]() { return i + 1 < args.size() ? args.at(++i).toInt() : -1; };
        if (a == u"--resources")
            o.resources = next();
        else if (a == u"--hours")
            o.hours = next();
        else if (a == u"--ticks")
            o.ticks = next();
        else if (a == u"--one-commit-per-tick")
            o.oneCommitPerTick = true;
        else if (a == u"--period")
            o.periodMs = next();
        else
            return false;
    }
    return o.resources > 0 && o.hours >= 0 && o.hours < 24 && o.ticks > 0 && o.periodMs >= 1000;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options o;
    if (!parse(application.arguments(), o)) {
        std::fprintf(stderr, "bench_results [--resources N] [--hours H] [--ticks T] [--period MS]\n"
                             "              [--one-commit-per-tick]\n");
        return 2;
    }
    QTextStream out(stdout);
    QTemporaryDir dir;
    AppState app;
    if (!openBenchWorkspace(app, dir.path()))
        return 1;

    // The run starts `hours` into a fixed day; the entries end before it.
    const QDateTime start = *SqlDate::parseDateTime(u"2025-03-03 00:00:00"_s);
    const QDateTime runStart = start.addSecs(qint64(o.hours) * 3600);
    QElapsedTimer filling;
    filling.start();
    if (!BenchWorkspace::addResources(app, o.resources, o.periodMs, runStart) ||
        !BenchWorkspace::addDayStatistics(app, o.resources, o.periodMs, runStart, o.hours)) {
        std::fprintf(stderr, "cannot fill the workspace: %s / %s\n",
                     qPrintable(app.DBResources.errorString()),
                     qPrintable(app.DBResourcesStats.errorString()));
        return 1;
    }
    out << "Resources " << o.resources << ", statistics rows with " << o.hours
        << " h of entries at a period of " << o.periodMs / 1000 << " s (filled in "
        << filling.elapsed() / 1000 << " s)\n";
    out.flush();

    Clock::setFixedNow(runStart);
    NetworkState::setLinkOverride(true);
    MonitorWindow window;
    MonitoringEngine engine(window);
    engine.windowOpened();
    window.takePendingActivity();

    // A tick's share of a period's results, in resource order: due times are spread evenly.
    const int ticksPerPeriod = o.periodMs / 500;
    const int perTick = std::max(1, o.resources / ticksPerPeriod);
    int next = 0;
    qint64 results = 0;
    qint64 longestTurnNs = 0;
    const int commitsBefore = app.DBResources.commitCount() + app.DBResourcesStats.commitCount();
    const double cpuBefore = BenchWorkspace::processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer turn;
    for (int tick = 0; tick < o.ticks; ++tick) {
        BenchWorkspace::postResults(perTick, next, o.resources);
        results += perTick;
        turn.start();
        if (o.oneCommitPerTick)
            GlobalFunctions::ProcessCheckOutputQueue();
        engine.TimerAutoRefreshUserInterface_Action();
        longestTurnNs = std::max(longestTurnNs, turn.nsecsElapsed());
        // The turns that follow within the tick, as the event loop runs them.
        while (!app.CheckOutputQueue.isEmpty()) {
            turn.start();
            QCoreApplication::processEvents();
            longestTurnNs = std::max(longestTurnNs, turn.nsecsElapsed());
        }
        Clock::setFixedNow(runStart.addMSecs(qint64(tick + 1) * 500));
    }
    const double cpu = BenchWorkspace::processCpuSeconds() - cpuBefore;
    const qint64 wallMs = wall.elapsed();
    const int commits =
        app.DBResources.commitCount() + app.DBResourcesStats.commitCount() - commitsBefore;
    engine.windowClosed();

    // What the quit (and a backup) does before the files are left alone: every pending result
    // folded into its row.
    StatisticsWriter writer(app.DBResources, app.DBResourcesStats);
    const double settleCpuBefore = BenchWorkspace::processCpuSeconds();
    QElapsedTimer settling;
    settling.start();
    const bool settled = writer.settleAll();
    const qint64 settleMs = settling.elapsed();
    const double settleCpu = BenchWorkspace::processCpuSeconds() - settleCpuBefore;

    out << "results applied         " << results << " in " << o.ticks << " ticks of " << perTick
        << "\n";
    out << "CPU                     " << QString::number(cpu, 'f', 2)
        << " s: " << QString::number(cpu * 1e6 / double(results), 'f', 0) << " us per result, "
        << QString::number(double(results) / cpu, 'f', 0) << " results per CPU-s\n";
    out << "wall                    " << wallMs
        << " ms: " << QString::number(double(wallMs) * 1000.0 / double(results), 'f', 0)
        << " us per result\n";
    out << "longest turn            " << QString::number(double(longestTurnNs) / 1e6, 'f', 1)
        << " ms\n";
    out << "commits                 " << commits << "\n";
    out << "settling everything     " << settleMs << " ms, " << QString::number(settleCpu, 'f', 2)
        << " s of CPU" << (settled ? QString() : u" (failed: "_s + writer.errorString() + u")"_s)
        << "\n";
    const auto total = app.DBResourcesStats.select(u"SELECT sum(ChecksTotal) FROM Statistics"_s);
    out << "entries in the rows     " << (total ? total->row(0).value(0) : u"?"_s) << " (expected "
        << qint64(o.resources) * (qint64(o.hours) * 3600000 / o.periodMs) + results << ")\n";
    NetworkState::setLinkOverride(std::nullopt);
    return 0;
}
