#include "monitor/BenchProbe.h"

#include "core/AppState.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProbePeriodMs = 10;
constexpr int kWritePeriodMs = 1000;
constexpr qint64 kLongStallMs = 100;
// Lags in steps of 10 ms up to ten minutes; a longer one counts in the last step.
constexpr qsizetype kLagSteps = 60000;
constexpr qint64 kLagStepMs = 10;

struct Figures
{
    bool enabled = false;
    QString file;
    qint64 lastProbeMicros = 0;
    QDateTime firstPass;
    qint64 longestStallMs = 0;
    qint64 stallsOver100Ms = 0;
    qint64 started = 0;
    qint64 longestLagMs = 0;
    std::vector<qint64> lagSteps;
    // Each stall over 100 ms: when it ended on the monotonic clock (ms, as profilers stamp
    // their samples) and how long it was.
    std::vector<std::pair<qint64, qint64>> longStalls;
    QTimer* probe = nullptr;
    bool measureStalls = true;
    // What the files hold now: they are written again only when it changes.
    QByteArray written;
    QByteArray writtenStalls;
    std::array<qint64, 5> writtenState{-1, -1, -1, -1, -1};
    bool writtenFirstPass = false;
};

Figures& figures()
{
    static Figures current;
    return current;
}

// The lag below which the given share of all recorded lags lie, to the step.
qint64 lagQuantileMs(const Figures& f, double share)
{
    const qint64 wanted = std::max<qint64>(1, qint64(double(f.started) * share + 0.999999));
    qint64 seen = 0;
    for (std::size_t step = 0; step < f.lagSteps.size(); ++step) {
        seen += f.lagSteps[step];
        if (seen >= wanted)
            return qint64(step) * kLagStepMs;
    }
    return f.longestLagMs;
}

void replaceUnsynced(const QString& file, const QByteArray& content, QByteArray& written)
{
    if (content == written)
        return;
    const QString temporary = file + u".new"_s;
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(content) != content.size())
        return;
    out.close();
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(file).constData()) == 0)
        written = content;
}

void writeFigures()
{
    Figures& f = figures();
    const AppState& app = AppState::current();
    // Nothing new, nothing to work out: the quantiles walk every step of the lags.
    const std::array<qint64, 5> state{f.started, f.stallsOver100Ms, f.longestStallMs,
                                      app.DBResources.commitCount(),
                                      app.DBResourcesStats.commitCount()};
    if (state == f.writtenState && f.firstPass.isValid() == f.writtenFirstPass)
        return;
    f.writtenState = state;
    f.writtenFirstPass = f.firstPass.isValid();
    const QString text =
        u"started %1\nlag_median_ms %2\nlag_p99_ms %3\nlag_max_ms %4\nstall_max_ms %5\n"
        "stalls_over_100ms %6\ncommits_resources %7\ncommits_statistics %8\n"
        "first_pass_epoch_ms %9\n"_s.arg(f.started)
            .arg(lagQuantileMs(f, 0.5))
            .arg(lagQuantileMs(f, 0.99))
            .arg(f.longestLagMs)
            .arg(f.longestStallMs)
            .arg(f.stallsOver100Ms)
            .arg(app.DBResources.commitCount())
            .arg(app.DBResourcesStats.commitCount())
            .arg(f.firstPass.isValid() ? f.firstPass.toMSecsSinceEpoch() : 0);
    QByteArray stalls;
    for (const auto& [endedMs, lengthMs] : f.longStalls)
        stalls += QByteArray::number(endedMs) + ' ' + QByteArray::number(lengthMs) + '\n';
    // Replaced whole by a rename, not synced: the benchmark reads them on the same machine, and
    // a sync every second would be the probe's cost counted as the program's.
    replaceUnsynced(f.file, text.toUtf8(), f.written);
    replaceUnsynced(f.file + u".stalls"_s, stalls, f.writtenStalls);
}

} // namespace

namespace BenchProbe {

void installFromEnvironment(QObject* parent)
{
    const QString file = qEnvironmentVariable("VLM_BENCH_PROBE");
    if (file.isEmpty())
        return;
    Figures& figs = figures();
    figs.enabled = true;
    figs.file = file;
    figs.lagSteps.assign(kLagSteps, 0);
    // A run that measures the program's own idle cost does without the 10 ms timer.
    figs.measureStalls = qEnvironmentVariable("VLM_BENCH_PROBE_STALLS") != u"0";
    auto* probe = new QTimer(parent);
    figs.probe = probe;
    probe->setTimerType(Qt::PreciseTimer);
    probe->setInterval(kProbePeriodMs);
    QObject::connect(probe, &QTimer::timeout, parent, [] {
        Figures& f = figures();
        const qint64 now = Clock::microseconds();
        const qint64 stallMs = (now - f.lastProbeMicros) / 1000 - kProbePeriodMs;
        f.lastProbeMicros = now;
        f.longestStallMs = std::max(f.longestStallMs, stallMs);
        if (stallMs > kLongStallMs) {
            ++f.stallsOver100Ms;
            timespec mono{};
            clock_gettime(CLOCK_MONOTONIC, &mono);
            f.longStalls.emplace_back(qint64(mono.tv_sec) * 1000 + mono.tv_nsec / 1000000, stallMs);
        }
    });

    auto* writer = new QTimer(parent);
    writer->setInterval(kWritePeriodMs);
    QObject::connect(writer, &QTimer::timeout, parent, writeFigures);
    writer->start();
}

bool enabled()
{
    return figures().enabled;
}

void passStarting()
{
    Figures& f = figures();
    if (!f.enabled || f.firstPass.isValid())
        return;
    f.lastProbeMicros = Clock::microseconds();
    f.firstPass = Clock::now();
    if (f.measureStalls)
        f.probe->start();
}

void checkStarted(const QDateTime& dueSince)
{
    Figures& f = figures();
    if (!f.enabled)
        return;
    const qint64 lagMs = std::max<qint64>(0, std::max(dueSince, f.firstPass).msecsTo(Clock::now()));
    ++f.started;
    f.longestLagMs = std::max(f.longestLagMs, lagMs);
    f.lagSteps[std::size_t(std::min<qint64>(lagMs / kLagStepMs, kLagSteps - 1))] += 1;
}

} // namespace BenchProbe
