#include "monitor/BenchProbe.h"

#include "core/AppState.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include <malloc.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProbePeriodMs = 10;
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

void write(const QString& file, const QByteArray& content)
{
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(content);
}

void writeFigures()
{
    const Figures& f = figures();
    const AppState& app = AppState::current();
    // The C library's heap over all its arenas: in use, and held from the system (in use,
    // free in its lists, and blocks mapped by themselves); of that, what the database engine
    // holds (its page caches, statements and schemas).
    const struct mallinfo2 heap = mallinfo2();
    const QString memory = u"heap_in_use_bytes %1\nheap_held_bytes %2\nsqlite_memory_bytes %3\n"_s
                               .arg(qulonglong(heap.uordblks + heap.hblkhd))
                               .arg(qulonglong(heap.arena + heap.hblkhd))
                               .arg(qlonglong(sqlite3_memory_used()));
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
    // Not synced: the benchmark reads them on the same machine once told they are written.
    write(f.file, (text + memory).toUtf8());
    write(f.file + u".stalls"_s, stalls);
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

    // Written when the benchmark asks, once it has read the program's processor time: writing
    // them at every change (a file and a rename every few seconds, and a wakeup every second to
    // look) was the probe's own cost counted as the program's, and their last change could be
    // up to a second older than the reading.
    auto* asking = new QLocalServer(parent);
    const QString name = file + u".ask"_s;
    QLocalServer::removeServer(name);
    if (!asking->listen(name))
        return;
    QObject::connect(asking, &QLocalServer::newConnection, parent, [asking] {
        while (QLocalSocket* asker = asking->nextPendingConnection()) {
            writeFigures();
            QObject::connect(asker, &QLocalSocket::disconnected, asker, &QObject::deleteLater);
            asker->write("written\n");
            asker->disconnectFromServer();
        }
    });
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
