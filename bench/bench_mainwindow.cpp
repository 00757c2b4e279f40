// Cost of the main window with a large workspace: 10,000 resources in an encrypted workspace,
// none due, so the scheduler stays idle while 1,000 results arrive through the real check output
// queue, 50 per interface tick. Prints the list refresh per tick, the check-started marks, the
// activity view's update and the longest time the event loop was blocked.

#include "BenchWorkspace.h"
#include "core/AppState.h"
#include "core/CheckOutputLine.h"
#include "core/QuitRequest.h"
#include "monitor/CheckOutputQueue.h"
#include "monitor/MonitoringEngine.h"
#include "monitor/Scheduler.h"
#include "platform/BuiltInKey.h"
#include "platform/Clock.h"
#include "platform/NetworkState.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "rules/ResourceListReader.h"
#include "rules/ResourceListRow.h"
#include "settings/ConfigKeys.h"
#include "store/WorkspaceDatabases.h"
#include "ui/main/WMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kResources = 10000;
constexpr int kResults = 1000;
constexpr int kPerTick = 50;

QString idTag(int n)
{
    return u"2025-01-01 00:00:00...%1"_s.arg(100000 + n);
}

// Each resource checked in one of the last 300 seconds before `lastChecked`, as resources with
// a five-minute period are.
bool populate(Database& db, const QString& lastChecked)
{
    const QDateTime last = *SqlDate::parseDateTime(lastChecked);
    db.beginTransaction();
    const QString week =
        u"00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00|00:00-24:00"_s;
    for (int n = 0; n < kResources; ++n) {
        const bool ok = db.insertRecord(
            u"Resources"_s, {{u"IDTag"_s, idTag(n)},
                             {u"Label"_s, u"Resource %1"_s.arg(n)},
                             {u"StatusFlag"_s, u"TRUE"_s},
                             {u"CheckRunningFlag"_s, u"FALSE"_s},
                             {u"ConnectionType"_s, u"TCP"_s},
                             {u"Port"_s, u"22"_s},
                             {u"Address"_s, u"127.0.0.1"_s},
                             {u"CheckPeriod"_s, u"86400000"_s},
                             {u"CheckThresholdValue"_s, u"3"_s},
                             {u"ShorterDelayDuringDowntime"_s, u"FALSE"_s},
                             {u"Timeout"_s, u"30000"_s},
                             {u"CheckWeekdays"_s, week},
                             {u"DailyMaintenance"_s, QString()},
                             {u"ConsecutiveFailedChecks"_s, u"0"_s},
                             {u"LastCheckResult"_s, u"TRUE"_s},
                             {u"LastCheckDate"_s, SqlDate::dateTime(last.addSecs(-(n % 300)))}});
        if (!ok)
            return false;
    }
    return db.commit();
}

// Results of one tick: each check's started line, then its result; failures every third
// one, so rows change their status text.
void post(int first, int count)
{
    for (int n = first; n < first + count; ++n) {
        const QString tag = idTag(n * (kResources / kResults));
        CheckOutput::postStarted(tag);
        CheckOutput::postResult(tag, n % 3 == 0 ? 1 : 0, 120, u"Connection refused"_s);
    }
}

template <typename Action> double ms(Action&& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QString figures(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const double median = values.isEmpty() ? 0 : values.at(values.size() / 2);
    const double maximum = values.isEmpty() ? 0 : values.last();
    return u"median %1 ms, max %2 ms"_s.arg(median, 0, 'f', 1).arg(maximum, 0, 'f', 1);
}

void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    AppState app;
    if (!openBenchWorkspace(app, dir.path()))
        return 1;
    Clock::setFixedNow(*SqlDate::parseDateTime(u"2025-03-03 10:00:00"_s));
    NetworkState::setLinkOverride(true);
    if (!populate(app.DBResources, u"2025-03-03 10:00:00"_s)) {
        std::fprintf(stderr, "cannot populate: %s\n", qPrintable(app.DBResources.errorString()));
        return 1;
    }
    out << "Resources: " << kResources << ", results: " << kResults << ", " << kPerTick
        << " per tick\n";

    WMain* window = WMain::Instance();
    Scheduler& scheduler = window->findChild<MonitoringEngine*>()->scheduler();
    out << "Opening with the first list build: " << ms([&] { window->show(); }) << " ms\n";
    // For a profile of the opening alone (valgrind --tool=callgrind ... --open-only).
    if (application.arguments().contains(u"--open-only"_s)) {
        QuitRequest::request();
        delete window;
        return 0;
    }
    // The scheduler's first pass reads every row once, in slices as the engine runs it; it is
    // measured here, so that the loop below shows the steady ticks.
    {
        double longest = 0;
        double total = 0;
        bool read = false;
        while (!read) {
            const double slice =
                ms([&] { read = scheduler.readRows(MonitoringEngine::kStartSliceMs); });
            longest = std::max(longest, slice);
            total += slice;
        }
        total += ms([&] { scheduler.runPass(); });
        out << "The scheduler's first pass, reading every row: " << total
            << " ms, the longest slice " << longest << " ms\n";
    }
    out.flush();

    // Through the real timers: the engine's ticks drain what a feeder posts every half second.
    BenchWorkspace::TurnProbe probe;
    int fed = 0;
    QTimer feeder;
    feeder.setInterval(500);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        if (fed < kResults) {
            post(fed, kPerTick);
            fed += kPerTick;
        }
    });
    probe.start();
    feeder.start();
    runUntil([&] {
        return fed >= kResults && app.CheckOutputQueue.isEmpty() && !window->resourcesChanged();
    });
    feeder.stop();
    out << "Event loop, " << kResults / kPerTick << " ticks of " << kPerTick
        << " results: longest block " << probe.stop() << " ms\n";
    out.flush();

    // The same work step by step, to show where a tick's time goes.
    for (const char* name : {"TimerThreadPerformChecks", "TimerAutoRefreshUserInterface"})
        window->findChild<QTimer*>(QString::fromLatin1(name))->stop();
    QList<double> drains;
    QList<double> refreshes;
    QList<double> ticks;
    for (int tick = 0; tick < kResults / kPerTick; ++tick) {
        post(tick * kPerTick, kPerTick);
        drains.append(ms([] { GlobalFunctions::ProcessCheckOutputQueue(); }));
        refreshes.append(ms([&] { window->RefreshWMainAllResources(); }));
        ticks.append(drains.last() + refreshes.last());
    }
    out << "For comparison, the engine's scheduler pass with nothing due: "
        << ms([&] { scheduler.runPass(); }) << " ms\n";
    std::optional<RecordSet> records;
    out << "One read of the list's rows: " << ms([&] {
        records = app.DBResources.select(ResourceListRows::selectStatement());
    }) << " ms\n";
    out << "Per tick, drain of " << kPerTick << " results: " << figures(drains) << "\n";
    out << "Per tick, list refresh: " << figures(refreshes) << "\n";
    out << "Per tick, drain and refresh together: " << figures(ticks) << "\n";
    // What a refresh costs when the changes cannot be named (the first one, or after another
    // program wrote to the file): every row is read.
    ResourceListReader fresh;
    out << "A list read of every row, worked out anew: " << ms([&] { fresh.read(app.DBResources); })
        << " ms\n";

    const double marks = ms([&] {
        for (int n = 0; n < kResults; ++n)
            window->RefreshWMainCheckStarted(idTag(n * (kResources / kResults)));
    });
    out << kResults << " check-started marks: " << marks << " ms\n";

    // The activity view near its limit, taking the lines of one tick.
    QString full;
    while (full.size() < 500000)
        full +=
            u"[ERROR ] 2025-03-03 10:00:00... Resource 1234 \u2192 Offline | Connection refused\n"_s;
    window->setActivityText(full);
    QList<double> views;
    for (int tick = 0; tick < 20; ++tick) {
        QString lines;
        for (int n = 0; n < kPerTick; ++n)
            lines +=
                u"[OKAY  ] 2025-03-03 10:00:00... Resource %1 \u2192 Online | 120 ms\n"_s.arg(n);
        views.append(ms([&] { window->prependActivityText(lines, 512000); }));
    }
    out << "Activity view, " << kPerTick << " new lines on a full view: " << figures(views) << "\n";

    // All at once: a burst of a thousand results in one tick, applied in turns as the engine
    // applies them.
    post(0, kResults);
    double burstLongest = 0;
    double burstTotal = 0;
    while (!app.CheckOutputQueue.isEmpty()) {
        const double turn =
            ms([] { GlobalFunctions::ProcessCheckOutputQueue(MonitoringEngine::kDrainSliceMs); });
        burstLongest = std::max(burstLongest, turn);
        burstTotal += turn;
    }
    const double burstRefresh = ms([&] { window->RefreshWMainAllResources(); });
    out << "Burst of " << kResults << " results in one tick: drain " << burstTotal
        << " ms in turns of at most " << burstLongest << " ms, list refresh " << burstRefresh
        << " ms\n";
    out.flush();

    QuitRequest::request();
    delete window;
    Paths::setApplicationDir(QString());
    return 0;
}
