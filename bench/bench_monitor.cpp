// Cost of monitoring a large workspace: a scheduler pass over 10,000 resources of which 1,000
// are due, and the drain of their 1,000 results. Prints times and commit counts.

#include "BenchWorkspace.h"
#include "core/AppState.h"
#include "monitor/CheckOutputQueue.h"
#include "monitor/MonitorWindow.h"
#include "monitor/Scheduler.h"
#include "platform/BuiltInKey.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "store/WorkspaceDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// populate marks every (kResources / kDue)th resource as due, here every tenth. The printed due
// count holds only while kDue divides kResources evenly: 3,000 would give a step of 3 and 3,334
// due. A kDue above kResources would make the step zero and the modulo undefined.
constexpr int kResources = 10000;
constexpr int kDue = 1000;

QString idTag(int n)
{
    // Starting from 100000 keeps the numbers six digits wide, 100000 to 109999, so the tags are
    // unique, equally long and sort as text in the order of n.
    return u"2025-01-01 00:00:00...%1"_s.arg(100000 + n);
}

bool populate(Database& db, const QString& lastChecked)
{
    // One transaction around the 10,000 inserts, so that the set-up does not pay for a commit per
    // row.
    db.beginTransaction();
    const QString week =
        u"00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00"_s;
    for (int n = 0; n < kResources; ++n) {
        // Every tenth resource has never been checked and is due at once.
        const bool due = n % (kResources / kDue) == 0;
        const bool ok = db.insertRecord(
            u"Resources"_s,
            {{u"IDTag"_s, idTag(n)},
             {u"Label"_s, u"Resource %1"_s.arg(n)},
             {u"StatusFlag"_s, u"TRUE"_s},
             {u"CheckRunningFlag"_s, u"FALSE"_s},
             {u"ConnectionType"_s, u"TCP"_s},
             {u"Address"_s, u"127.0.0.1"_s},
             {u"CheckPeriod"_s, u"300000"_s},
             {u"CheckThresholdValue"_s, u"3"_s},
             {u"ShorterDelayDuringDowntime"_s, u"FALSE"_s},
             {u"Timeout"_s, u"30000"_s},
             {u"CheckWeekdays"_s, week},
             {u"DailyMaintenance"_s, QString()},
             {u"LastCheckResult"_s, u"TRUE"_s},
             {u"LastCheckDate"_s, due ? QString::fromLatin1(SqlDate::NeverChecked) : lastChecked}});
        if (!ok)
            return false;
    }
    return db.commit();
}

struct Measure
{
    qint64 ms;
    int commits;
};

// Counts the commits of `db` alone; what the action commits to another database has to be counted
// by the caller.
template <typename Action> Measure measure(Database& db, Action&& action)
{
    const int before = db.commitCount();
    QElapsedTimer timer;
    timer.start();
    action();
    // A braced list is evaluated from left to right, so the time is taken before the commit count
    // is read.
    return {timer.elapsed(), db.commitCount() - before};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    AppState app;
    if (!openBenchWorkspace(app, dir.path()))
        return 1;
    MonitorWindow window;

    // With a fixed clock the same resources are due on each run. The others get a last check at
    // 11:00, an hour ahead; the rounds move the clock only from 10:00 to 10:10, so these never
    // become due.
    Clock::setFixedNow(*SqlDate::parseDateTime(u"2025-03-03 10:00:00"_s));
    if (!populate(app.DBResources, u"2025-03-03 11:00:00"_s)) {
        std::fprintf(stderr, "cannot populate: %s\n", qPrintable(app.DBResources.errorString()));
        return 1;
    }

    // What a real check does as it starts: its started line, its running mark; here it also
    // reports at once, so the drain has one result per check.
    int started = 0;
    // Runs inside the measured pass, so the commits its UPDATE causes count towards the pass. It
    // holds references to `started` and `app`.
    Scheduler::setCheckStarter([&](const QString&, const QString& tag) {
        ++started;
        CheckOutput::postStarted(tag);
        app.DBResources.execute(u"UPDATE Resources SET CheckRunningFlag = 'TRUE' WHERE IDTag = ?"_s,
                                {tag});
        CheckOutput::postResult(tag, 0, 120);
        return true;
    });

    out << "Resources: " << kResources << ", due: " << kDue << "\n";
    for (int round = 1; round <= 2; ++round) {
        started = 0;
        const Measure pass = measure(app.DBResources, [] { Scheduler::runPass(); });
        out << "Round " << round << ": pass " << pass.ms << " ms, checks started " << started
            << ", commits " << pass.commits << "\n";

        // Both are read before the drain: measure watches only Resources.db, and the drain takes
        // the lines off the queue.
        const int statsBefore = app.DBResourcesStats.commitCount();
        const int lines = static_cast<int>(app.CheckOutputQueue.size());
        const Measure drain =
            measure(app.DBResources, [] { GlobalFunctions::ProcessCheckOutputQueue(); });
        out << "Round " << round << ": drain of " << lines << " lines (" << started << " results) "
            << drain.ms << " ms, commits Resources.db " << drain.commits << ", ResourcesStats.db "
            << app.DBResourcesStats.commitCount() - statsBefore
            << (round == 1 ? " (new statistics rows)" : " (statistics rows updated)") << "\n";

        // The clock has not moved since the drain, so this shows what a pass costs when it only
        // looks for due resources.
        const Measure idle = measure(app.DBResources, [] { Scheduler::runPass(); });
        out << "Round " << round << ": pass with nothing due " << idle.ms << " ms, commits "
            << idle.commits << "\n";
        window.takePendingActivity();
        // The same thousand are due again once their period has passed.
        Clock::advance(300);
        out.flush();
    }
    // Removed before main returns, because the starter refers to locals that end with it.
    Scheduler::setCheckStarter(nullptr);
    Paths::setApplicationDir(QString());
    return 0;
}
