#include "support/MonitorFixture.h"

#include "core/AppState.h"
#include "core/CheckOutputLine.h"
#include "monitor/CheckOutputQueue.h"
#include "monitor/MonitoringEngine.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/Transaction.h"
#include "settings/MyLog.h"
#include "store/StatisticsWriter.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"2025-03-01 08:00:00...123456"_s;
const QString kOther = u"2025-03-01 08:00:01...654321"_s;
const QString kResult = u"GlobalFunctions.ProcessCheckResults"_s;
const QString kStarted = u"GlobalFunctions.RefreshWMainCheckStarted"_s;

QString line(const QStringList& fields)
{
    return fields.join(QLatin1Char('\t'));
}

} // namespace

class Test_outputqueue : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_monitor = std::make_unique<MonitorFixture>();
        QVERIFY(m_monitor->isReady());
        QVERIFY(m_monitor->addResource(kTag));
        QVERIFY(m_monitor->addResource(kOther, {{u"Label"_s, u"Mail"_s}}));
        m_engine = std::make_unique<MonitoringEngine>(m_monitor->window);
    }
    void cleanup()
    {
        m_engine.reset();
        m_monitor.reset();
    }

    void linesAreRecognisedByTheirFirstField_data();
    void linesAreRecognisedByTheirFirstField();
    void newestLineFirstThenOneRebuild();
    void startMarkNeverFollowsItsResult_data();
    void startMarkNeverFollowsItsResult();
    void postedMessageWithATab();
    void secretsAreMaskedBeforeTheLineIsCut_data();
    void secretsAreMaskedBeforeTheLineIsCut();
    void drainCommitsOnce();
    void drainOfStartsCommitsNothing();
    void listIsRebuiltWithoutQueueWhenFlagged();
    void statusPrefix_data();
    void statusPrefix();
    void tickShowsPendingLinesNewestOnTop();
    void viewIsCutBeforeNewLines();
    void readerElsewhereHoldsTheDrainBack();
    void readerOfTheStatisticsDoesNotHoldResultsBack();
    void failedWriteKeepsTheWholeBatch();
    void resultIsCommittedWithItsStatisticsOrNotAtAll();
    void budgetedDrainLeavesTheRestWaiting();
    void repeatedTickErrorIsReportedOnce();
    void transactionCommitsOnlyWhenAsked();

private:
    QStringList& queue() { return m_monitor->app().CheckOutputQueue; }

    std::unique_ptr<MonitorFixture> m_monitor;
    std::unique_ptr<MonitoringEngine> m_engine;
};

void Test_outputqueue::linesAreRecognisedByTheirFirstField_data()
{
    QTest::addColumn<QString>("queued");
    QTest::addColumn<QString>("lastResult");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("success has four fields") << line({kResult, kTag, u"0"_s, u"153"_s}) << "TRUE"
                                             << ""
                                             << "153" << QStringList();
    QTest::newRow("TAB inside the message")
        << line({kResult, kTag, u"1"_s, u"20"_s, u"Server response: 550"_s, u"denied"_s}) << "FALSE"
        << "Server response: 550 denied"
        << "20" << QStringList();
    QTest::newRow("message naming another command")
        << line({kResult, kTag, u"1"_s, u"20"_s, u"GlobalFunctions.RefreshWMainAllResources"_s})
        << "FALSE"
        << "GlobalFunctions.RefreshWMainAllResources"
        << "20" << QStringList();
    QTest::newRow("missing duration reads 0") << line({kResult, kTag, u"1"_s}) << "FALSE"
                                              << ""
                                              << "0" << QStringList();
    QTest::newRow("code that is no number is a failure")
        << line({kResult, kTag, u"ok"_s, u"20"_s}) << "FALSE"
        << ""
        << "20" << QStringList();
    QTest::newRow("command not in the first field")
        << line({u"note"_s, kResult, kTag, u"0"_s, u"153"_s}) << ""
        << ""
        << "" << QStringList();
    QTest::newRow("started line") << line({kStarted, kTag}) << ""
                                  << ""
                                  << "" << QStringList{u"started:%1 0"_s.arg(kTag)};
    QTest::newRow("rebuild line") << u"GlobalFunctions.RefreshWMainAllResources"_s << ""
                                  << ""
                                  << "" << QStringList{u"refresh 0"_s};
}

void Test_outputqueue::linesAreRecognisedByTheirFirstField()
{
    QFETCH(QString, queued);
    QFETCH(QString, lastResult);
    QFETCH(QString, message);
    QFETCH(QString, duration);
    QFETCH(QStringList, calls);

    queue().append(queued);
    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());

    QVERIFY(queue().isEmpty());
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), lastResult);
    QCOMPARE(m_monitor->field(kTag, u"LastCheckErrorMessage"_s), message);
    QCOMPARE(m_monitor->field(kTag, u"LastCheckDuration"_s), duration);
    QCOMPARE(m_monitor->window.calls, calls);
}

void Test_outputqueue::newestLineFirstThenOneRebuild()
{
    // Started and result of one check in the same drain: the result is applied first, its
    // start mark is passed over, and the rebuild after the drain shows the result.
    CheckOutput::postStarted(kTag);
    CheckOutput::postResult(kTag, 0, 12);
    CheckOutput::postStarted(kOther);
    CheckOutput::postResult(kOther, 1, 40, u"refused"_s);
    // All in one drain, however long a commit takes on a busy machine; the tick rebuilds.
    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());
    m_engine->TimerAutoRefreshUserInterface_Action();

    // The activity lines follow once the drain's writes are committed.
    QCOMPARE(m_monitor->window.calls, QStringList({u"refresh 2"_s}));
    // The older result's line ends on top.
    const QStringList shown = m_monitor->window.activityText().split(QLatin1Char('\n'));
    QCOMPARE(shown.at(0), u"[OKAY  ] 2025-03-03 10:00:00... Web server \u2192 Online"_s);
    QCOMPARE(shown.at(1), u"[ERROR ] 2025-03-03 10:00:00... Mail \u2192 Offline | refused"_s);
    QVERIFY(!m_monitor->window.resourcesChanged());
}

void Test_outputqueue::startMarkNeverFollowsItsResult_data()
{
    // Steps: "start" and "result" post a line of one resource's check, "drain" takes every
    // line, "slice" one line (a drain whose budget is spent at once).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("marks");

    QTest::newRow("start drained before its result")
        << QStringList{u"start"_s, u"drain"_s, u"result"_s, u"drain"_s} << 1;
    QTest::newRow("result first, one drain")
        << QStringList{u"start"_s, u"result"_s, u"drain"_s} << 0;
    QTest::newRow("result first, start in the next slice")
        << QStringList{u"start"_s, u"result"_s, u"slice"_s, u"slice"_s} << 0;
    QTest::newRow("the next check starts between the slices")
        << QStringList{u"start"_s, u"result"_s, u"slice"_s, u"start"_s, u"slice"_s, u"slice"_s}
        << 1;
}

// Lines are taken newest first, so a check's start line can be handled after its own result,
// in the same drain or, when the drain ran out of time, in a later one after the list showed
// the result: that mark would read "Check in progress..." until the next rebuild.
void Test_outputqueue::startMarkNeverFollowsItsResult()
{
    QFETCH(QStringList, steps);
    QFETCH(int, marks);
    for (const QString& step : steps) {
        if (step == u"start"_s)
            CheckOutput::postStarted(kTag);
        else if (step == u"result"_s)
            CheckOutput::postResult(kTag, 0, 12);
        else
            GlobalFunctions::ProcessCheckOutputQueue(step == u"slice"_s ? 0 : -1);
    }
    QVERIFY(queue().isEmpty());
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), u"TRUE"_s);
    const auto isMark = [](const QString& call) { return call.startsWith(u"started:"_s); };
    QCOMPARE(int(std::count_if(m_monitor->window.calls.cbegin(), m_monitor->window.calls.cend(),
                               isMark)),
             marks);
}

void Test_outputqueue::postedMessageWithATab()
{
    CheckOutput::postResult(kTag, 1, 20, u"Server response: 550\tdenied"_s);
    // The TAB would split the message into a field of its own.
    QCOMPARE(queue(),
             QStringList{line({kResult, kTag, u"1"_s, u"20"_s, u"Server response: 550 denied"_s})});

    m_engine->TimerAutoRefreshUserInterface_Action();

    QVERIFY(queue().isEmpty());
    QCOMPARE(m_monitor->field(kTag, u"LastCheckErrorMessage"_s), u"Server response: 550 denied"_s);
    QCOMPARE(
        m_monitor->window.activityText().split(QLatin1Char('\n')).at(0),
        u"[ERROR ] 2025-03-03 10:00:00... Web server \u2192 Offline | Server response: 550 denied"_s);
}

void Test_outputqueue::secretsAreMaskedBeforeTheLineIsCut_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    const QString password(300, QLatin1Char('p'));
    QTest::newRow("link with a long password as the label")
        << u"https://admin:"_s + password + u"@web.test/"_s << u"refused"_s
        << u"https://***@web.test/ \u2192 Offline | refused"_s;
    QTest::newRow("link with a long password in the message")
        << u"Web server"_s << u"calling http://admin:"_s + password + password + password + u"@h/"_s
        << u"Web server \u2192 Offline | calling http://***@h/"_s;
}

// Cut first, a long password would lose the "@" that the mask looks for and show its first
// characters.
void Test_outputqueue::secretsAreMaskedBeforeTheLineIsCut()
{
    QFETCH(QString, label);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QVERIFY(m_monitor->app().DBResources.execute(
        u"UPDATE Resources SET Label = ? WHERE IDTag = ?"_s, {label, kTag}));
    CheckOutput::postResult(kTag, 1, 20, message);
    m_engine->TimerAutoRefreshUserInterface_Action();
    const QString line = m_monitor->window.activityText().split(QLatin1Char('\n')).at(0);
    QCOMPARE(line, u"[ERROR ] 2025-03-03 10:00:00... "_s + shown);
}

// One commit covers the resource rows and the statistics of every result of the drain.
void Test_outputqueue::drainCommitsOnce()
{
    CheckOutput::postResult(kTag, 0, 12);
    GlobalFunctions::ProcessCheckOutputQueue();
    for (const QString& tag : {kTag, kOther})
        CheckOutput::postResult(tag, 0, 12);
    AppState& app = m_monitor->app();
    const int resources = app.DBResources.commitCount();
    const int statistics = app.DBResourcesStats.commitCount();
    GlobalFunctions::ProcessCheckOutputQueue();

    QCOMPARE(app.DBResources.commitCount() - resources, 1);
    QCOMPARE(app.DBResourcesStats.commitCount() - statistics, 0);
    QCOMPARE(m_monitor->field(kOther, u"LastCheckResult"_s), u"TRUE"_s);
    QCOMPARE(m_monitor->statistics(kOther, u"2025-03-03"_s).value(0), u"1"_s);
}

// Started checks write nothing: their drain commits nothing (a commit across both files costs
// its syncs even when it wrote nothing), and a reader elsewhere does not hold them back.
void Test_outputqueue::drainOfStartsCommitsNothing()
{
    AppState& app = m_monitor->app();
    CheckOutput::postResult(kTag, 0, 12);
    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());
    Database reader(app.DBResources.file(), StoreFixture::builtInKey());
    QVERIFY(reader.connect());
    QVERIFY(reader.beginTransaction());
    QVERIFY(reader.select(u"SELECT count(*) FROM sqlite_master"_s));
    m_monitor->window.calls.clear();
    const int resources = app.DBResources.commitCount();
    for (const QString& tag : {kTag, kOther})
        CheckOutput::postStarted(tag);

    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());
    QCOMPARE(app.DBResources.commitCount(), resources);
    QCOMPARE(m_monitor->window.calls,
             QStringList({u"started:%1 1"_s.arg(kOther), u"started:%1 1"_s.arg(kTag)}));
    QVERIFY(!app.DBResources.inTransaction());
}

void Test_outputqueue::listIsRebuiltWithoutQueueWhenFlagged()
{
    m_monitor->window.setResourcesChanged(true);
    m_engine->TimerAutoRefreshUserInterface_Action();
    QCOMPARE(m_monitor->window.calls, QStringList{u"refresh 0"_s});
    m_engine->TimerAutoRefreshUserInterface_Action();
    QCOMPARE(m_monitor->window.calls.size(), 1);
}

void Test_outputqueue::statusPrefix_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("prefix");

    const QString at = u"2025-03-03 10:00:00... "_s;
    QTest::newRow("success") << at + u"Web \u2192 Online"_s << "[OKAY  ]";
    QTest::newRow("failure") << at + u"Web \u2192 Offline | Timeout"_s << "[ERROR ]";
    QTest::newRow("failing label with Online")
        << at + u"Online Shop \u2192 Offline"_s << "[ERROR ]";
    QTest::newRow("label with arrow and word")
        << at + u"A \u2192 Online \u2192 Offline"_s << "[ERROR ]";
    QTest::newRow("message with the other word")
        << at + u"Web \u2192 Online | Offline"_s << "[OKAY  ]";
    QTest::newRow("network line") << at + u"Network connection has been restored."_s << "[INFO  ]";
    QTest::newRow("notification line")
        << at + u"Notification by SMS: Online gateway failed."_s << "[INFO  ]";
}

void Test_outputqueue::statusPrefix()
{
    QFETCH(QString, line);
    QFETCH(QString, prefix);
    QCOMPARE(MonitoringEngine::statusPrefix(line), prefix);
}

void Test_outputqueue::tickShowsPendingLinesNewestOnTop()
{
    m_monitor->window.setActivityText(u"[INFO  ] earlier\n"_s);
    m_monitor->window.appendActivityLine(u"first"_s);
    m_monitor->window.appendActivityLine(u"second"_s);
    m_engine->TimerAutoRefreshUserInterface_Action();

    QCOMPARE(m_monitor->window.activityText(),
             u"[INFO  ] second\n[INFO  ] first\n[INFO  ] earlier\n"_s);
    QVERIFY(m_monitor->window.pendingActivity().isEmpty());
}

void Test_outputqueue::viewIsCutBeforeNewLines()
{
    const QString old = QString(MonitoringEngine::kActivityViewLimit, QLatin1Char('a')) + u"lost"_s;
    m_monitor->window.setActivityText(old);
    m_engine->TimerAutoRefreshUserInterface_Action();
    QCOMPARE(m_monitor->window.activityText(), old.left(MonitoringEngine::kActivityViewLimit));

    m_monitor->window.appendActivityLine(u"new"_s);
    m_engine->TimerAutoRefreshUserInterface_Action();
    QCOMPARE(m_monitor->window.activityText(),
             u"[INFO  ] new\n"_s + old.left(MonitoringEngine::kActivityViewLimit));
}

// Another program reading the resource file for a moment: the drain applies nothing, keeps every
// line in order and reports it once; the drain after the reader has finished applies all of
// them, to the rows and the statistics together, and clears every running mark.
void Test_outputqueue::readerElsewhereHoldsTheDrainBack()
{
    AppState& app = m_monitor->app();
    for (const QString& tag : {kTag, kOther}) {
        QVERIFY(app.DBResources.execute(
            u"UPDATE Resources SET CheckRunningFlag = 'TRUE' WHERE IDTag = ?"_s, {tag}));
    }
    CheckOutput::postStarted(kTag);
    CheckOutput::postResult(kTag, 0, 12);
    CheckOutput::postResult(kOther, 1, 40, u"refused"_s);
    const QStringList queued = queue();

    Database reader(app.DBResources.file(), StoreFixture::builtInKey());
    QVERIFY(reader.connect());
    QVERIFY(reader.beginTransaction());
    QVERIFY(reader.select(u"SELECT count(*) FROM sqlite_master"_s));

    for (int drain = 0; drain < 2; ++drain) {
        QVERIFY(!GlobalFunctions::ProcessCheckOutputQueue());
        QCOMPARE(queue(), queued);
    }
    for (const QString& tag : {kTag, kOther}) {
        QCOMPARE(m_monitor->field(tag, u"CheckRunningFlag"_s), u"TRUE"_s);
        QVERIFY(m_monitor->statistics(tag, u"2025-03-03"_s).isEmpty());
    }
    QVERIFY(m_monitor->window.pendingActivity().isEmpty());
    QVERIFY(m_monitor->window.calls.isEmpty());
    QVERIFY(!app.DBResources.inTransaction());
    QVERIFY(!app.DBResourcesStats.inTransaction());
    const QStringList log = m_monitor->store().workspace().logMessages();
    QCOMPARE(log.filter(u"check results cannot be written now"_s).size(), 1);

    QVERIFY(reader.rollback());
    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());
    QVERIFY(queue().isEmpty());
    for (const QString& tag : {kTag, kOther}) {
        QCOMPARE(m_monitor->field(tag, u"CheckRunningFlag"_s), u"FALSE"_s);
        const QStringList stats = m_monitor->statistics(tag, u"2025-03-03"_s);
        QCOMPARE(stats.value(0), u"1"_s);
        // The row's last check is the last entry of the day's raw log.
        QVERIFY(stats.value(5).startsWith(m_monitor->field(tag, u"LastCheckDate"_s) + u','));
    }
    QCOMPARE(m_monitor->window.pendingActivity().size(), 2);
    QVERIFY(!m_monitor->store()
                 .workspace()
                 .logMessages()
                 .filter(u"check results are written again after 2 failed attempts."_s)
                 .isEmpty());
}

// Results commit to the resource file alone: someone reading the statistics file (another
// program, or a statistics window reading a long row) holds none of them back, and their
// statistics follow once the reader has finished.
void Test_outputqueue::readerOfTheStatisticsDoesNotHoldResultsBack()
{
    AppState& app = m_monitor->app();
    Database reader(app.DBResourcesStats.file(), StoreFixture::builtInKey());
    QVERIFY(reader.connect());
    QVERIFY(reader.beginTransaction());
    QVERIFY(reader.select(u"SELECT count(*) FROM sqlite_master"_s));
    CheckOutput::postResult(kTag, 0, 12);
    CheckOutput::postResult(kOther, 1, 40, u"refused"_s);

    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());
    QVERIFY(queue().isEmpty());
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), u"TRUE"_s);
    QCOMPARE(m_monitor->field(kOther, u"LastCheckResult"_s), u"FALSE"_s);
    QCOMPARE(m_monitor->window.pendingActivity().size(), 2);
    QVERIFY(m_monitor->store()
                .workspace()
                .logMessages()
                .filter(u"check results cannot be written now"_s)
                .isEmpty());

    QVERIFY(reader.rollback());
    QCOMPARE(m_monitor->statistics(kTag, u"2025-03-03"_s).mid(0, 3),
             (QStringList{u"1"_s, u"1"_s, u"0"_s}));
    QCOMPARE(m_monitor->statistics(kOther, u"2025-03-03"_s).mid(0, 3),
             (QStringList{u"1"_s, u"0"_s, u"1"_s}));
}

// A statistics write that fails keeps the whole batch in memory: its rows are not changed
// either, each result is shown once, and once the writes go through, each is written once.
void Test_outputqueue::failedWriteKeepsTheWholeBatch()
{
    AppState& app = m_monitor->app();
    // The results wait in their own table (see StatisticsWriter) until they are folded.
    QVERIFY(StatisticsWriter::ofWorkspace().attach());
    QVERIFY(app.DBResources.execute(u"CREATE TRIGGER refuse BEFORE INSERT ON "
                                    "PendingStatistics BEGIN SELECT RAISE(ABORT, 'disk is "
                                    "full'); END"_s));
    CheckOutput::postResult(kTag, 1, 12, u"down"_s);
    CheckOutput::postResult(kOther, 0, 40);

    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());
    QVERIFY(queue().isEmpty());
    QCOMPARE(app.Unwritten.entryCount(), 2);
    QCOMPARE(m_monitor->field(kTag, u"ConsecutiveFailedChecks"_s), QString());
    QCOMPARE(m_monitor->field(kOther, u"LastCheckResult"_s), QString());
    QCOMPARE(m_monitor->window.pendingActivity().size(), 2);
    const QStringList log = m_monitor->store().workspace().logMessages();
    QCOMPARE(log.filter(u"check results cannot be written now"_s).size(), 1);
    QVERIFY(
        log.filter(u"check results cannot be written now"_s).first().endsWith(u"disk is full"_s));

    // Still refused: nothing more is said.
    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());
    QVERIFY(app.DBResources.execute(u"DROP TRIGGER refuse"_s));
    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());
    QVERIFY(app.Unwritten.isEmpty());
    QCOMPARE(m_monitor->field(kTag, u"ConsecutiveFailedChecks"_s), u"1"_s);
    QCOMPARE(m_monitor->field(kOther, u"LastCheckResult"_s), u"TRUE"_s);
    QCOMPARE(m_monitor->statistics(kTag, u"2025-03-03"_s).value(0), u"1"_s);
    QCOMPARE(m_monitor->statistics(kOther, u"2025-03-03"_s).value(0), u"1"_s);
    QCOMPARE(m_monitor->window.pendingActivity().size(), 2);
    QCOMPARE(m_monitor->store()
                 .workspace()
                 .logMessages()
                 .filter(u"GlobalFunctions.ProcessCheckOutputQueue: the 2 check results kept in "
                         "memory are written, after 2 failed attempts."_s)
                 .size(),
             1);
}

// A result's statistics that cannot be committed (here a constraint checked only at the commit,
// as a disk that fails at the last moment would) take its resource row along: the rows never
// show a result that the statistics lack, and once the commit succeeds both hold it once.
void Test_outputqueue::resultIsCommittedWithItsStatisticsOrNotAtAll()
{
    AppState& app = m_monitor->app();
    // An earlier result, so that every table the writes go to exists.
    CheckOutput::postResult(kOther, 0, 12);
    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue());

    Database& db = app.DBResources;
    QVERIFY(db.execute(u"CREATE TABLE TrapParent (id INTEGER PRIMARY KEY)"_s));
    QVERIFY(db.execute(u"CREATE TABLE TrapChild (parent INTEGER REFERENCES TrapParent(id) "
                       "DEFERRABLE INITIALLY DEFERRED)"_s));
    QVERIFY(db.execute(u"CREATE TRIGGER Trap AFTER INSERT ON %1 BEGIN INSERT INTO TrapChild "
                       "VALUES (1); END"_s.arg(StatisticsWriter::PendingTable)));
    QVERIFY(db.execute(u"PRAGMA foreign_keys = ON"_s));

    CheckOutput::postResult(kTag, 1, 12, u"down"_s);
    GlobalFunctions::ProcessCheckOutputQueue();
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), QString());

    QVERIFY(db.execute(u"DROP TRIGGER Trap"_s));
    QVERIFY(db.execute(u"PRAGMA foreign_keys = OFF"_s));
    GlobalFunctions::ProcessCheckOutputQueue();
    QVERIFY(queue().isEmpty());
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), u"FALSE"_s);
    const QStringList stats = m_monitor->statistics(kTag, u"2025-03-03"_s);
    QCOMPARE(stats.mid(0, 3), (QStringList{u"1"_s, u"0"_s, u"1"_s}));
    QCOMPARE(stats.value(5), m_monitor->field(kTag, u"LastCheckDate"_s) + u",0,12|"_s);
}

void Test_outputqueue::repeatedTickErrorIsReportedOnce()
{
    QStringList reported;
    Guard::setUnhandledErrorHandler([&](const QString& message) { reported.append(message); });
    FailureEpisode errors;
    for (int tick = 0; tick < 3; ++tick)
        MonitoringEngine::runGuarded([] { throw RuntimeError(u"no statistics"_s); }, errors);
    QCOMPARE(reported, QStringList{u"no statistics"_s});
    MonitoringEngine::runGuarded([] {}, errors);
    QCOMPARE(m_monitor->store().workspace().logMessages().last(),
             u"Monitoring: the error of the last 3 ticks has ended."_s);
    MonitoringEngine::runGuarded([] { throw RuntimeError(u"again"_s); }, errors);
    QCOMPARE(reported, QStringList({u"no statistics"_s, u"again"_s}));
    Guard::setUnhandledErrorHandler({});
}

// A batch that ends by an error is rolled back, not committed while unwinding.
void Test_outputqueue::transactionCommitsOnlyWhenAsked()
{
    Database& db = m_monitor->app().DBResources;
    const auto label = [&] { return m_monitor->field(kTag, u"Label"_s); };
    const QString before = label();
    try {
        Transaction batch(db);
        QVERIFY(batch.isOpen());
        QVERIFY(db.execute(u"UPDATE Resources SET Label = 'changed' WHERE IDTag = ?"_s, {kTag}));
        throw RuntimeError(u"the batch broke"_s);
    } catch (const RuntimeError&) {
    }
    QVERIFY(!db.inTransaction());
    QCOMPARE(label(), before);

    {
        Transaction batch(db);
        QVERIFY(db.execute(u"UPDATE Resources SET Label = 'changed' WHERE IDTag = ?"_s, {kTag}));
        QVERIFY(batch.commit());
    }
    QCOMPARE(label(), u"changed"_s);
    // A commit that fails (nothing to commit any more) is reported and leaves no transaction.
    Transaction broken(db);
    QVERIFY(db.execute(u"ROLLBACK"_s));
    QVERIFY(!broken.commit());
    QVERIFY(!broken.errorString().isEmpty());
    QVERIFY(!db.inTransaction());
}

// A drain out of time commits what it took; the lines left wait, in order, for the next one.
void Test_outputqueue::budgetedDrainLeavesTheRestWaiting()
{
    CheckOutput::postResult(kTag, 0, 12);
    CheckOutput::postResult(kOther, 1, 40, u"refused"_s);

    QVERIFY(!GlobalFunctions::ProcessCheckOutputQueue(0));
    QCOMPARE(queue().size(), 1);
    QCOMPARE(m_monitor->field(kOther, u"LastCheckResult"_s), u"FALSE"_s);
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), QString());
    QVERIFY(!m_monitor->app().DBResources.inTransaction());

    QVERIFY(GlobalFunctions::ProcessCheckOutputQueue(0));
    QCOMPARE(m_monitor->field(kTag, u"LastCheckResult"_s), u"TRUE"_s);
}

QTEST_GUILESS_MAIN(Test_outputqueue)
#include "tst_outputqueue.moc"
