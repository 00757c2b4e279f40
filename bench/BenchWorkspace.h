#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class AppState;
class Database;

// Lays out an application folder in `folder` and connects new, empty encrypted resource and
// statistics databases under the built-in key, with the default settings. False (and a line on
// stderr) when a database cannot be made.
bool openBenchWorkspace(AppState& app, const QString& folder);

// The whole workspace of a program that has monitored for a while: as `openBenchWorkspace`,
// with the settings database and "Security.db" too, and resources 0 to count - 1 (as
// `BenchWorkspace::addResources` makes them, checked hourly) with `days` whole days of
// statistics each from `first` on: one successful check an hour, every result folded into its
// day's row. False (and a line on stderr) when it cannot be made.
bool openWorkspaceWithHistory(AppState& app, const QString& folder, int count, const QDate& first,
                              int days);

namespace BenchWorkspace {

// The key of the benchmark's resource number n.
QString idTag(int n);

// Resources 0 to count - 1: monitored TCP resources against 127.0.0.1, whole week, the given
// period, threshold 3, each last checked a period before `due` (so all are due then).
bool addResources(AppState& app, int count, int periodMs, const QDateTime& due);

// The day's statistics of resources 0 to count - 1, as full as after `hours` of successful
// checks at the period, the last entry a period before `end` (the day is `end`'s). As the
// program leaves them while it runs: the results of up to the last hour and a round of folding
// still wait to be folded into the rows (see StatisticsWriter), how many spread evenly over the
// resources.
bool addDayStatistics(AppState& app, int count, int periodMs, const QDateTime& end, int hours);

// The size of a file in MiB.
double mib(const QString& file);

// How long the action took, in seconds.
template <typename Action> double seconds(Action&& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Queues the results of `count` resources, from resource `next` on (wrapping round at
// `resources`), as checks post them: every twentieth resource fails, as a dead target does,
// with the time limit as duration. `next` moves on past them.
void postResults(int count, int& next, int resources);

// The system's load average over 1, 5 and 15 minutes, as /proc/loadavg says it.
QString loadAverage();

// The first field of the first row the statement selects, or the connection's error.
QString firstField(Database& db, const QString& sql);

// How late a 10 ms timer fires: the longest stretch the event loop could not run it.
class TurnProbe
{
public:
    static constexpr int kProbeMs = 10;

    TurnProbe();
    void start();
    // The longest stretch since start(), the one up to now included.
    double stop();
    // The longest stretch less its single statements that wait for the disk: the commits of a
    // long job (KeptTransaction), and the time the database engine waited for the system to
    // write and sync otherwise (pages written out early): the window's own work. -1 where the
    // engine's file layer does not count that time.
    double longestOwnMs() const { return m_longestOwn; }

private:
    void stretchEnds();
    void noteStatements();

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
    double m_longestOwn = -1;
    long long m_writingAtStart = 0;
    long long m_committingAtStart = 0;
    long long m_commitWritingAtStart = 0;
};

// Processor time of the whole process, in seconds.
double processCpuSeconds();

// Resident size in KiB from /proc/self/status ("VmHWM" the peak, "VmRSS" the current), -1 if
// unreadable.
qint64 statusKiB(const QByteArray& field);
// From now on the peak counts anew (Linux: writing 5 to clear_refs resets VmHWM).
void resetPeak();

} // namespace BenchWorkspace
