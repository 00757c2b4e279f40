#include "support/FullDisk.h"
#include "support/HttpScriptServer.h"
#include "support/MonitorFixture.h"

#include "core/AppState.h"
#include "core/CheckOutputLine.h"
#include "core/StoredFlag.h"
#include "monitor/CheckOutputQueue.h"
#include "monitor/MonitoringEngine.h"
#include "monitor/Scheduler.h"
#include "notify/Notifications.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Transaction.h"
#include "store/ResourceOperations.h"
#include "store/StatisticsWriter.h"
#include "texts/Texts.h"

#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"2025-03-01 08:00:00...123456"_s;
const QString kOther = u"2025-03-01 08:00:01...654321"_s;
const QString kThird = u"2025-03-01 08:00:02...111111"_s;
const QString kDay = u"2025-03-03"_s;

QByteArray ok()
{
    return "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK";
}

} // namespace

// Monitoring goes on while the disk takes no write at all: due checks start on their schedule,
// their results are shown and their alerts sent at once, each once; what could not be written
// waits in memory and is written in order, once, with the times the results had, when there is
// room again. Under the program's database layer lies one that refuses every write that would
// make a workspace file longer, as a disk with no byte left does.
class Test_fulldiskmonitoring : public MonitorTestCase
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(FullDisk::install()); }

    void dueChecksStartOnTheirSchedule();
    void failedResultRaisesItsAlertOnce();
    void writtenRowsKeepTheirChecksTimes();
    void commandsAfterTheDiskFilledKeepTheirWord();
    void resetLeavesAPausedResourcePaused();
    void oldestEntriesGoPastTheBound();
    void longDrainGoesOnInItsTurns();
    void commandNotCommittedLeavesWhatWaits_data();
    void commandNotCommittedLeavesWhatWaits();
    void noSecondCheckWhileItsResultWaits();
    void rowsNeverRunAheadOfTheirEntries();
    void alertCountsTheDayWithWhatWaits();

private:
    // One scheduler pass and an interface tick: the checks due now start, and their results
    // (the fixture's checks post them at once) are applied. On a loaded machine a tick's drain
    // can outrun its slice; then the next ticks apply the rest, as the running program's would.
    int round(MonitoringEngine& engine)
    {
        const int started = engine.scheduler().runPass();
        const bool applied = QTest::qWaitFor([&engine] {
            engine.TimerAutoRefreshUserInterface_Action();
            return AppState::current().CheckOutputQueue.isEmpty();
        });
        // Results never applied fail the round's comparison.
        return applied ? started : -1;
    }
    // A URL call ends after the server's answer, a moment after the request it sent: it is
    // waited for, so that none is still open when the test ends.
    bool urlCallsEnded(int count) const
    {
        const QStringList& lines = m_monitor->window.pendingActivity();
        const QString text = m_monitor->window.activityText() + lines.join(u'\n');
        return text.count(SayProject::NotificationURLSuccess()) == count;
    }
    int startedCount(const QString& idTag) const
    {
        int count = 0;
        for (const auto& [type, tag] : std::as_const(m_monitor->started))
            count += tag == idTag ? 1 : 0;
        return count;
    }
};

// A start on a disk that is full already (nothing of the statistics' waiting table made yet):
// each resource is checked every period, all in the first pass that finds them due, and none
// before its period is over.
void Test_fulldiskmonitoring::dueChecksStartOnTheirSchedule()
{
    for (const QString& tag : {kTag, kOther, kThird})
        QVERIFY(m_monitor->addResource(tag));
    m_monitor->results.insert(kTag, {1, u"refused"_s});
    m_monitor->results.insert(kOther, {0, QString()});
    m_monitor->results.insert(kThird, {1, u"refused"_s});
    MonitoringEngine engine(m_monitor->window);
    const FullDisk full(Paths::databasesDir());

    for (int period = 0; period < 3; ++period) {
        QCOMPARE(round(engine), 3);
        Clock::advance(299);
        QCOMPARE(round(engine), 0);
        Clock::advance(1);
    }
    for (const QString& tag : {kTag, kOther, kThird})
        QCOMPARE(startedCount(tag), 3);
    QVERIFY(full.refused());
    // Nothing reached the files.
    QCOMPARE(m_monitor->field(kTag, u"LastCheckDate"_s), u"1977-09-01 12:30:00"_s);
    QCOMPARE(m_monitor->field(kTag, u"CheckRunningFlag"_s), u"FALSE"_s);
}

// The alert of a failure that reaches its threshold goes out through its channel while the
// disk is full, once; the write that follows when there is room sends nothing again, and the
// recovery after it is told as well.
void Test_fulldiskmonitoring::failedResultRaisesItsAlertOnce()
{
    HttpScriptServer hook(HttpScriptServer::reply(ok()));
    Notifications::setDelivery(nullptr);
    QVERIFY(m_monitor->addResource(
        kTag, {{u"CheckThresholdValue"_s, u"2"_s},
               {u"AlertWhenBackAvailable"_s, u"TRUE"_s},
               {u"RemoteNotifications"_s, u"url"_s},
               {u"RemoteNotificationURLAddress"_s, u"http://127.0.0.1/hook?r=<.LastCheckResult>"_s},
               {u"RemoteNotificationURLPort"_s, QString::number(hook.port())}}));
    m_monitor->results.insert(kTag, {1, u"refused"_s});
    MonitoringEngine engine(m_monitor->window);
    std::optional<FullDisk> full(std::in_place, Paths::databasesDir());

    // The first failure stays under the threshold; the second reaches it.
    QCOMPARE(round(engine), 1);
    // The tick shows its lines in the activity view.
    QCOMPARE(m_monitor->window.activityText().count(u"Offline | refused"_s), 1);
    Clock::advance(300);
    QCOMPARE(round(engine), 1);
    QTRY_COMPARE(hook.requests().size(), 1);
    QVERIFY(hook.requests().at(0).startsWith("GET /hook?r=ERROR "));
    // Down already: no alert again.
    Clock::advance(300);
    QCOMPARE(round(engine), 1);

    full.reset();
    engine.TimerAutoRefreshUserInterface_Action();
    QCOMPARE(m_monitor->field(kTag, u"ConsecutiveFailedChecks"_s), u"3"_s);
    QCOMPARE(m_monitor->field(kTag, u"FatalErrorNotifiedFlag"_s), u"TRUE"_s);
    m_monitor->results.insert(kTag, {0, QString()});
    Clock::advance(300);
    QCOMPARE(round(engine), 1);
    QTRY_COMPARE(hook.requests().size(), 2);
    QVERIFY(hook.requests().at(1).startsWith("GET /hook?r=OK "));
    QCOMPARE(m_monitor->window.activityText().count(u"Offline | refused"_s), 3);
    QCOMPARE(m_monitor->window.activityText().count(SayProject::Online()), 1);
    QCOMPARE(m_monitor->field(kTag, u"ConsecutiveFailedChecks"_s), u"0"_s);
    QTRY_VERIFY(urlCallsEnded(2));
}

// Results applied on a full disk are written when there is room, each once, in their order,
// with the moment each was applied: the row's last check and every raw-log entry.
void Test_fulldiskmonitoring::writtenRowsKeepTheirChecksTimes()
{
    QVERIFY(m_monitor->addResource(kTag));
    QVERIFY(m_monitor->addResource(kOther));
    m_monitor->results.insert(kTag, {0, QString()});
    m_monitor->results.insert(kOther, {1, u"refused"_s});
    MonitoringEngine engine(m_monitor->window);
    // 10:00:00, with room.
    QCOMPARE(round(engine), 2);

    std::optional<FullDisk> full(std::in_place, Paths::databasesDir());
    Clock::advance(300);
    m_monitor->results.insert(kTag, {1, u"timeout"_s});
    QCOMPARE(round(engine), 2);
    Clock::advance(300);
    m_monitor->results.insert(kTag, {0, QString()});
    QCOMPARE(round(engine), 2);
    QCOMPARE(m_monitor->field(kTag, u"LastCheckDate"_s), u"2025-03-03 10:00:00"_s);

    // Room again at 10:12:34.
    full.reset();
    Clock::advance(154);
    engine.TimerAutoRefreshUserInterface_Action();
    QCOMPARE(m_monitor->field(kTag, u"LastCheckDate"_s), u"2025-03-03 10:10:00"_s);
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), u"TRUE"_s);
    QCOMPARE(m_monitor->field(kTag, u"ConsecutiveFailedChecks"_s), u"0"_s);
    QCOMPARE(m_monitor->field(kOther, u"LastCheckDate"_s), u"2025-03-03 10:10:00"_s);
    QCOMPARE(m_monitor->field(kOther, u"ConsecutiveFailedChecks"_s), u"3"_s);
    QCOMPARE(m_monitor->field(kOther, u"LastCheckErrorMessage"_s), u"refused"_s);
    for (const QString& tag : {kTag, kOther})
        QCOMPARE(m_monitor->field(tag, u"CheckRunningFlag"_s), u"FALSE"_s);

    // Another tick writes nothing again.
    engine.TimerAutoRefreshUserInterface_Action();
    QCOMPARE(m_monitor->statistics(kTag, kDay),
             QStringList({u"3"_s, u"2"_s, u"1"_s, u"1"_s, u"10,"_s,
                          u"2025-03-03 10:00:00,1,153|\n2025-03-03 10:05:00,0,153|\n"
                          "2025-03-03 10:10:00,1,153|"_s}));
    QCOMPARE(m_monitor->statistics(kOther, kDay),
             QStringList({u"3"_s, u"0"_s, u"3"_s, u"3"_s, u"10,10,10,"_s,
                          u"2025-03-03 10:00:00,0,153|\n2025-03-03 10:05:00,0,153|\n"
                          "2025-03-03 10:10:00,0,153|"_s}));
}

// A command that reaches the file before the results that wait in memory keeps its word: a
// pause stays, and a reset leaves the row never checked, its results gone with its statistics.
void Test_fulldiskmonitoring::commandsAfterTheDiskFilledKeepTheirWord()
{
    QVERIFY(m_monitor->addResource(kTag));
    QVERIFY(m_monitor->addResource(kOther));
    m_monitor->results.insert(kTag, {1, u"refused"_s});
    m_monitor->results.insert(kOther, {1, u"refused"_s});
    MonitoringEngine engine(m_monitor->window);
    {
        const FullDisk full(Paths::databasesDir());
        QCOMPARE(round(engine), 2);
    }
    // Room again, and the user is quicker than the next tick.
    QVERIFY(GlobalFunctions::SwitchResourceStatus(kTag));
    QVERIFY(GlobalFunctions::ResetResource(kOther));
    engine.TimerAutoRefreshUserInterface_Action();

    QCOMPARE(m_monitor->field(kTag, u"StatusFlag"_s), u"FALSE"_s);
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), u"FALSE"_s);
    QCOMPARE(m_monitor->statistics(kTag, kDay).value(0), u"1"_s);
    QCOMPARE(m_monitor->field(kOther, u"LastCheckDate"_s), u"1977-09-01 12:30:00"_s);
    QCOMPARE(m_monitor->field(kOther, u"LastCheckResult"_s), QString());
    QCOMPARE(m_monitor->field(kOther, u"ConsecutiveFailedChecks"_s), QString());
    QVERIFY(m_monitor->statistics(kOther, kDay).isEmpty());
    // Paused: not checked again; the reset one is due at once.
    Clock::advance(300);
    QCOMPARE(round(engine), 1);
    QCOMPARE(m_monitor->started.last().second, kOther);
}

// A paused resource checked once on request, whose result waits in memory, is reset before
// the result is written: the reset writes its own columns only, so the pause that the result
// brought back (the request done) is still written, and the resource is not checked again.
void Test_fulldiskmonitoring::resetLeavesAPausedResourcePaused()
{
    QVERIFY(m_monitor->addResource(kTag, {{u"StatusFlag"_s, StoredFlag::FalseCheckNow}}));
    m_monitor->results.insert(kTag, {1, u"refused"_s});
    MonitoringEngine engine(m_monitor->window);
    {
        const FullDisk full(Paths::databasesDir());
        QCOMPARE(round(engine), 1);
    }
    QVERIFY(GlobalFunctions::ResetResource(kTag));
    engine.TimerAutoRefreshUserInterface_Action();

    QCOMPARE(m_monitor->field(kTag, u"StatusFlag"_s), StoredFlag::False);
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), QString());
    QVERIFY(m_monitor->statistics(kTag, kDay).isEmpty());
    Clock::advance(300);
    QCOMPARE(round(engine), 0);
    QCOMPARE(startedCount(kTag), 1);
}

// However long the disk stays full, memory stays bounded: past its bound the oldest waiting
// statistics entries go, and the log says how many, once, when the rest is written.
void Test_fulldiskmonitoring::oldestEntriesGoPastTheBound()
{
    QVERIFY(m_monitor->addResource(kTag));
    m_monitor->results.insert(kTag, {1, u"refused"_s});
    m_monitor->app().Unwritten = UnwrittenResults(2);
    MonitoringEngine engine(m_monitor->window);
    std::optional<FullDisk> full(std::in_place, Paths::databasesDir());
    for (int period = 0; period < 5; ++period) {
        QCOMPARE(round(engine), 1);
        Clock::advance(300);
    }
    full.reset();
    engine.TimerAutoRefreshUserInterface_Action();

    // The row holds the last result; the day's statistics the two newest entries.
    QCOMPARE(m_monitor->field(kTag, u"ConsecutiveFailedChecks"_s), u"5"_s);
    QCOMPARE(m_monitor->field(kTag, u"LastCheckDate"_s), u"2025-03-03 10:20:00"_s);
    QCOMPARE(m_monitor->statistics(kTag, kDay),
             QStringList({u"2"_s, u"0"_s, u"2"_s, u"2"_s, u"10,10,"_s,
                          u"2025-03-03 10:15:00,0,153|\n2025-03-03 10:20:00,0,153|"_s}));
    const QStringList log = m_monitor->store().workspace().logMessages();
    QCOMPARE(log.filter(u"dropped"_s),
             QStringList{u"GlobalFunctions.ProcessCheckOutputQueue: the 2 check results kept in "
                         "memory are written, after 5 failed attempts; the statistics entries of 3 "
                         "older results were dropped to keep the memory bounded."_s});
}

// More results than one turn of the event loop applies: the drain goes on in the turns that
// follow, as with room, rather than waiting for the next tick with each share.
void Test_fulldiskmonitoring::longDrainGoesOnInItsTurns()
{
    constexpr int kResults = 5000;
    QVERIFY(m_monitor->addResource(kTag));
    MonitoringEngine engine(m_monitor->window);
    // The turns that follow a tick belong to an engine that monitors.
    engine.windowOpened();
    const FullDisk full(Paths::databasesDir());
    for (int result = 0; result < kResults; ++result)
        CheckOutput::postResult(kTag, 0, 5);
    engine.TimerAutoRefreshUserInterface_Action();
    QTRY_VERIFY(m_monitor->app().CheckOutputQueue.isEmpty());
    QCOMPARE(m_monitor->app().Unwritten.entryCount(), kResults);
}

void Test_fulldiskmonitoring::commandNotCommittedLeavesWhatWaits_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("refused");
    for (const char* command : {"delete", "reset", "switch", "check now"}) {
        QTest::addRow("%s, rolled back", command) << QString::fromLatin1(command) << false;
        QTest::addRow("%s, commit refused", command) << QString::fromLatin1(command) << true;
    }
}

// A command runs in a transaction of the main window's, which may still roll back after the
// command's own statement succeeded (a later one failed), or whose commit a nearly full disk
// refuses. What waits in memory for the resource is then left exactly as it was: its failure
// is still written when there is room, with its count and notified flag, so that the outage
// that goes on is not alerted again.
void Test_fulldiskmonitoring::commandNotCommittedLeavesWhatWaits()
{
    QFETCH(QString, command);
    QFETCH(bool, refused);
    QVERIFY(m_monitor->addResource(kTag));
    m_monitor->results.insert(kTag, {0, QString()});
    MonitoringEngine engine(m_monitor->window);
    QCOMPARE(round(engine), 1);
    m_monitor->results.insert(kTag, {1, u"refused"_s});
    Clock::advance(300);
    {
        const FullDisk full(Paths::databasesDir());
        QCOMPARE(round(engine), 1);
    }
    UnwrittenResults& waiting = m_monitor->app().Unwritten;
    QCOMPARE(waiting.entriesOf(kTag), 1);
    QVERIFY(waiting.row(kTag));
    const Record before = *waiting.row(kTag);

    Database& db = m_monitor->app().DBResources;
    StatisticsWriter writer = StatisticsWriter::ofWorkspace();
    QVERIFY(writer.attach());
    {
        Transaction transaction(db, Transaction::Lock::Exclusive);
        QVERIFY(transaction.isOpen());
        if (command == u"delete"_s)
            QVERIFY(GlobalFunctions::DeleteResource(kTag));
        else if (command == u"reset"_s)
            QVERIFY(GlobalFunctions::ResetResource(kTag));
        else if (command == u"switch"_s)
            QVERIFY(GlobalFunctions::SwitchResourceStatus(kTag));
        else
            QVERIFY(GlobalFunctions::RequestImmediateCheck(kTag));
        if (refused) {
            FullDisk full(Paths::databasesDir());
            full.refuseSyncs(u"-journal"_s);
            QVERIFY(!transaction.commit());
            QVERIFY(full.refused());
        }
        // Else it ends without its commit, as after a failed write.
    }
    QCOMPARE(waiting.entriesOf(kTag), 1);
    QVERIFY(waiting.row(kTag));
    QCOMPARE(*waiting.row(kTag), before);

    // Room again: what waited is written as if the command had never been given.
    engine.TimerAutoRefreshUserInterface_Action();
    QVERIFY(waiting.isEmpty());
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), u"FALSE"_s);
    QCOMPARE(m_monitor->field(kTag, u"LastCheckDate"_s), u"2025-03-03 10:05:00"_s);
    QCOMPARE(m_monitor->field(kTag, u"ConsecutiveFailedChecks"_s), u"1"_s);
    QCOMPARE(m_monitor->field(kTag, u"FatalErrorNotifiedFlag"_s), u"TRUE"_s);
    QCOMPARE(m_monitor->field(kTag, u"StatusFlag"_s), u"TRUE"_s);
    QCOMPARE(m_monitor->statistics(kTag, kDay).mid(0, 3), QStringList({u"2"_s, u"1"_s, u"1"_s}));
}

// The scheduler reads every row again in parts, over several turns, after changes it cannot
// name (here the connection opened anew). A result kept in memory between two parts changes a
// row read in the first: the pass decides on the row as the result left it, so the resource is
// not checked a second time while that result waits.
void Test_fulldiskmonitoring::noSecondCheckWhileItsResultWaits()
{
    QVERIFY(m_monitor->addResource(kTag));
    // More rows than one part of the read holds, none of them due.
    Database& db = m_monitor->app().DBResources;
    QVERIFY(db.beginTransaction());
    for (int n = 0; n < 1000; ++n)
        QVERIFY(m_monitor->addResource(u"2025-03-01 09:00:00...%1"_s.arg(300000 + n),
                                       {{u"StatusFlag"_s, u"FALSE"_s}}));
    QVERIFY(db.commit());
    m_monitor->results.insert(kTag, {1, u"refused"_s});
    Scheduler& scheduler = m_monitor->scheduler;
    const auto drain = [&scheduler] {
        QStringList applied;
        GlobalFunctions::ProcessCheckOutputQueue(-1, &applied);
        for (const QString& idTag : std::as_const(applied))
            scheduler.resultApplied(idTag);
    };
    QCOMPARE(scheduler.runPass(), 1);
    drain();

    Clock::advance(300);
    const FullDisk full(Paths::databasesDir());
    QCOMPARE(scheduler.runPass(), 1);
    db.close();
    QVERIFY(db.connect());
    // The first part of the read, then the result, then the rest.
    QVERIFY(!scheduler.readRows(0));
    drain();
    QCOMPARE(m_monitor->app().Unwritten.entriesOf(kTag), 1);
    QVERIFY(scheduler.readRows(0));
    QVERIFY(!scheduler.beginPass(Scheduler::Rows::UpToDate));
    QCOMPARE(startedCount(kTag), 2);
}

// Once there is room again, what waited is written over several turns of the drain, while
// results keep coming. Wherever the writing stops, as a kill between two turns would leave the
// files, no resource row shows a result whose statistics entry is not in them.
void Test_fulldiskmonitoring::rowsNeverRunAheadOfTheirEntries()
{
    for (const QString& tag : {kTag, kOther, kThird})
        QVERIFY(m_monitor->addResource(tag));
    const auto resultsOfEach = [](int results) {
        for (int result = 0; result < results; ++result) {
            for (const QString& tag : {kTag, kOther, kThird})
                CheckOutput::postResult(tag, tag == kOther ? 0 : 1, 153, u"refused"_s);
        }
        Clock::advance(1);
    };
    {
        const FullDisk full(Paths::databasesDir());
        for (int second = 0; second < 100; ++second) {
            resultsOfEach(20);
            GlobalFunctions::ProcessCheckOutputQueue();
        }
    }
    QCOMPARE(m_monitor->app().Unwritten.entryCount(), 6000);
    int turns = 0;
    while (!m_monitor->app().Unwritten.isEmpty()) {
        resultsOfEach(1);
        // A few milliseconds a turn, half of them for what waited.
        GlobalFunctions::ProcessCheckOutputQueue(4);
        ++turns;
        QCOMPARE(StoreFixture::rowsAheadOfTheirEntries(Paths::databasesDir()), QStringList());
    }
    QVERIFY(turns > 1);
    // The results that the last turn's time left in the queue, on a busy machine.
    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());
    QCOMPARE(StoreFixture::rowsAheadOfTheirEntries(Paths::databasesDir()), QStringList());
    QCOMPARE(m_monitor->statistics(kOther, kDay).value(0), QString::number(2000 + turns));
}

// An alert raised while the disk is full gives the day's counters as they stand: with the
// results written earlier (still waiting to be folded into the day's row, which the full disk
// does not allow) and those kept in memory, its own among them.
void Test_fulldiskmonitoring::alertCountsTheDayWithWhatWaits()
{
    HttpScriptServer hook(HttpScriptServer::reply(ok()));
    Notifications::setDelivery(nullptr);
    QVERIFY(m_monitor->addResource(
        kTag, {{u"RemoteNotifications"_s, u"url"_s},
               {u"RemoteNotificationURLAddress"_s,
                u"http://127.0.0.1/hook?t=<.TodayChecksTotal>&s=<.TodayChecksSuccesses>&e=<."
                "TodayChecksErrors>&f=<.TodayChecksFatalErrors>"_s},
               {u"RemoteNotificationURLPort"_s, QString::number(hook.port())}}));
    m_monitor->results.insert(kTag, {0, QString()});
    MonitoringEngine engine(m_monitor->window);
    QCOMPARE(round(engine), 1);
    Clock::advance(300);
    QCOMPARE(round(engine), 1);

    m_monitor->results.insert(kTag, {1, u"refused"_s});
    const FullDisk full(Paths::databasesDir());
    Clock::advance(300);
    QCOMPARE(round(engine), 1);
    QTRY_COMPARE(hook.requests().size(), 1);
    QVERIFY2(hook.requests().at(0).startsWith("GET /hook?t=3&s=2&e=1&f=1 "),
             hook.requests().at(0).constData());
    QTRY_VERIFY(urlCallsEnded(1));
}

QTEST_GUILESS_MAIN(Test_fulldiskmonitoring)
#include "tst_fulldiskmonitoring.moc"
