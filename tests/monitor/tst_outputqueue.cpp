#include "MonitorFixture.h"

#include "core/AppState.h"
#include "core/CheckOutputLine.h"
#include "monitor/CheckOutputQueue.h"
#include "monitor/MonitoringEngine.h"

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
    void postedMessageWithATab();
    void drainCommitsOncePerDatabase();
    void listIsRebuiltWithoutQueueWhenFlagged();
    void statusPrefix_data();
    void statusPrefix();
    void tickShowsPendingLinesNewestOnTop();
    void viewIsCutBeforeNewLines();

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
    // Started and result of one check in the same drain: the result is applied first, and
    // the rebuild after the drain shows it.
    CheckOutput::postStarted(kTag);
    CheckOutput::postResult(kTag, 0, 12);
    CheckOutput::postStarted(kOther);
    CheckOutput::postResult(kOther, 1, 40, u"refused"_s);
    m_engine->TimerAutoRefreshUserInterface_Action();

    QCOMPARE(m_monitor->window.calls, QStringList({u"started:%1 1"_s.arg(kOther),
                                                   u"started:%1 2"_s.arg(kTag), u"refresh 2"_s}));
    // The older result's line ends on top.
    const QStringList shown = m_monitor->window.activityText().split(QLatin1Char('\n'));
    QCOMPARE(shown.at(0), u"[OKAY  ] 2025-03-03 10:00:00... Web server \u2192 Online"_s);
    QCOMPARE(shown.at(1), u"[ERROR ] 2025-03-03 10:00:00... Mail \u2192 Offline | refused"_s);
    QVERIFY(!m_monitor->window.resourcesChanged());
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

void Test_outputqueue::drainCommitsOncePerDatabase()
{
    for (const QString& tag : {kTag, kOther})
        CheckOutput::postResult(tag, 0, 12);
    AppState& app = m_monitor->app();
    const int resources = app.DBResources.commitCount();
    const int statistics = app.DBResourcesStats.commitCount();
    GlobalFunctions::ProcessCheckOutputQueue();

    QCOMPARE(app.DBResources.commitCount() - resources, 1);
    QCOMPARE(app.DBResourcesStats.commitCount() - statistics, 1);
    QCOMPARE(m_monitor->field(kOther, u"LastCheckResult"_s), u"TRUE"_s);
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
    m_monitor->window.OverallStatsContents = {u"first"_s, u"second"_s};
    m_engine->TimerAutoRefreshUserInterface_Action();

    QCOMPARE(m_monitor->window.activityText(),
             u"[INFO  ] second\n[INFO  ] first\n[INFO  ] earlier\n"_s);
    QVERIFY(m_monitor->window.OverallStatsContents.isEmpty());
}

void Test_outputqueue::viewIsCutBeforeNewLines()
{
    const QString old = QString(MonitoringEngine::kActivityViewLimit, QLatin1Char('a')) + u"lost"_s;
    m_monitor->window.setActivityText(old);
    m_engine->TimerAutoRefreshUserInterface_Action();
    QCOMPARE(m_monitor->window.activityText(), old.left(MonitoringEngine::kActivityViewLimit));

    m_monitor->window.OverallStatsContents = {u"new"_s};
    m_engine->TimerAutoRefreshUserInterface_Action();
    QCOMPARE(m_monitor->window.activityText(),
             u"[INFO  ] new\n"_s + old.left(MonitoringEngine::kActivityViewLimit));
}

QTEST_GUILESS_MAIN(Test_outputqueue)
#include "tst_outputqueue.moc"
