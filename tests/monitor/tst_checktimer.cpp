#include "support/FullDisk.h"
#include "support/MonitorFixture.h"

#include "core/AppState.h"
#include "monitor/MonitoringEngine.h"
#include "monitor/Scheduler.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/NetworkState.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "settings/ConfigKeys.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"2025-03-01 08:00:00...123456"_s;
const QString kUnavailable =
    u"No network connection established. Monitoring resources has been disabled."_s;
const QString kRestored =
    u"Network connection has been restored. Starting monitoring of resources."_s;

} // namespace

class Test_checktimer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(FullDisk::install()); }
    void init();
    void cleanup();

    void linkLossStopsPasses();
    void linkReturnRestartsMonitoring();
    void eachOutageKeepsItsOwnDates();
    void startedOfflineFirstTickRecovers();
    void recoveryNotice_data();
    void recoveryNotice();
    void failingTickKeepsItsTimer();
    void heldBackDrainWaitsForTheNextTick_data();
    void heldBackDrainWaitsForTheNextTick();
    void tickDuringAPassIsNotLost();
    void busyTurnsCommitOnce();
    void tickComesAfterWholeSeconds_data();
    void tickComesAfterWholeSeconds();

private:
    QVariant exchange(const QString& key) { return m_monitor->app().DataExchange.value(key); }
    void tick() { m_engine->checkTick(); }

    std::unique_ptr<MonitorFixture> m_monitor;
    std::unique_ptr<MonitoringEngine> m_engine;
};

void Test_checktimer::init()
{
    m_monitor = std::make_unique<MonitorFixture>();
    QVERIFY(m_monitor->isReady());
    // Overdue every second, so a pass that runs always starts its check.
    QVERIFY(m_monitor->addResource(kTag, {{u"StatusFlag"_s, u"TRUE_DONEXT"_s}}));
    m_monitor->results.insert(kTag, {0, QString()});
    m_engine = std::make_unique<MonitoringEngine>(m_monitor->window);
    m_engine->windowOpened();
    m_monitor->window.takePendingActivity();
}

void Test_checktimer::cleanup()
{
    Guard::setUnhandledErrorHandler(nullptr);
    m_engine.reset();
    m_monitor.reset();
}

void Test_checktimer::linkLossStopsPasses()
{
    NetworkState::setLinkOverride(false);
    tick();
    QCOMPARE(m_monitor->window.activityBackground(), MonitorWindow::kOutageColour);
    QCOMPARE(m_monitor->window.pendingActivity(),
             QStringList{u"2025-03-03 10:00:00... "_s + kUnavailable});
    QCOMPARE(exchange(ExchangeKey::NetworkStatus).toBool(), false);
    QCOMPARE(exchange(ExchangeKey::LastNetworkOutageStartDate).toString(),
             u"2025-03-03 10:00:00"_s);

    // An hour offline: no further line, no check.
    for (int second = 0; second < 3600; ++second) {
        Clock::advance(1);
        tick();
    }
    QCOMPARE(m_monitor->window.pendingActivity().size(), 1);
    QVERIFY(m_monitor->started.isEmpty());
    QCOMPARE(exchange(ExchangeKey::LastNetworkOutageStartDate).toString(),
             u"2025-03-03 10:00:00"_s);
}

void Test_checktimer::linkReturnRestartsMonitoring()
{
    NetworkState::setLinkOverride(false);
    tick();
    NetworkState::setLinkOverride(true);
    Clock::advance(90);
    tick();

    QCOMPARE(m_monitor->window.activityBackground(), MonitorWindow::kReadyColour);
    QCOMPARE(m_monitor->window.pendingActivity().last(), u"2025-03-03 10:01:30... "_s + kRestored);
    QCOMPARE(exchange(ExchangeKey::NetworkStatus).toBool(), true);
    QCOMPARE(exchange(ExchangeKey::LastNetworkOutageEndDate).toString(), u"2025-03-03 10:01:30"_s);
    // The pass runs in the same tick; with both notices off nothing is sent.
    QCOMPARE(m_monitor->started.size(), 1);
    QCoreApplication::processEvents();
    QVERIFY(m_monitor->sent.isEmpty());
}

void Test_checktimer::eachOutageKeepsItsOwnDates()
{
    const QStringList times = {u"2025-03-03 10:00:00"_s, u"2025-03-03 10:00:05"_s,
                               u"2025-03-03 11:00:00"_s, u"2025-03-03 11:00:07"_s};
    for (int i = 0; i < times.size(); ++i) {
        Clock::setFixedNow(MonitorFixture::at(times.at(i)));
        NetworkState::setLinkOverride(i % 2 == 1);
        tick();
    }
    QCOMPARE(exchange(ExchangeKey::LastNetworkOutageStartDate).toString(), times.at(2));
    QCOMPARE(exchange(ExchangeKey::LastNetworkOutageEndDate).toString(), times.at(3));
    QCOMPARE(m_monitor->window.pendingActivity().size(), 4);
}

void Test_checktimer::startedOfflineFirstTickRecovers()
{
    Config::set(ConfigKey::NetworkRecoveryNotificationEMail, true);
    NetworkState::setLinkOverride(false);
    RecordingWindow& window = m_monitor->window;
    window.takePendingActivity();
    m_engine->windowOpened();
    QCOMPARE(window.activityBackground(), MonitorWindow::kOutageColour);
    QCOMPARE(window.pendingActivity(), QStringList({u"2025-03-03 10:00:00... Ready to use."_s,
                                                    u"2025-03-03 10:00:00... "_s + kUnavailable}));
    QCOMPARE(exchange(ExchangeKey::NetworkStatus).toBool(), false);
    tick();
    QVERIFY(m_monitor->started.isEmpty());

    NetworkState::setLinkOverride(true);
    Clock::advance(60);
    tick();
    QCOMPARE(window.pendingActivity().last(), u"2025-03-03 10:01:00... "_s + kRestored);
    QTRY_COMPARE(m_monitor->sent.size(), 1);
    // The outage began when the window opened without a link.
    QCOMPARE(exchange(ExchangeKey::LastNetworkOutageStartDate).toString(),
             u"2025-03-03 10:00:00"_s);
    QVERIFY(m_monitor->sent.first().at(3).endsWith(
        u"The network was down between 2025-03-03 10:00:00 and 2025-03-03 10:01:00."_s));
}

void Test_checktimer::recoveryNotice_data()
{
    QTest::addColumn<bool>("mail");
    QTest::addColumn<bool>("sms");
    QTest::addColumn<bool>("smsStatus");
    QTest::addColumn<bool>("fallbackFlag");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("mail only") << true << false << true << false << QStringList{u"SendMail"_s};
    QTest::newRow("sms confirmed") << false << true << true << false << QStringList{u"SendSMS"_s};
    QTest::newRow("sms fails, fallback")
        << false << true << false << true << QStringList({u"SendSMS"_s, u"SendMail"_s});
    QTest::newRow("sms fails, no fallback")
        << false << true << false << false << QStringList{u"SendSMS"_s};
    QTest::newRow("both, sms fails")
        << true << true << false << true << QStringList({u"SendMail"_s, u"SendSMS"_s});
    QTest::newRow("both off") << false << false << true << false << QStringList();
}

void Test_checktimer::recoveryNotice()
{
    QFETCH(bool, mail);
    QFETCH(bool, sms);
    QFETCH(bool, smsStatus);
    QFETCH(bool, fallbackFlag);
    QFETCH(QStringList, calls);

    Config::set(ConfigKey::NetworkRecoveryNotificationEMail, mail);
    Config::set(ConfigKey::NetworkRecoveryNotificationSMS, sms);
    Config::set(ConfigKey::SMSDefaultRecipient, u"+49 170 1234567"_s);
    m_monitor->smsAnswer = {{u"Status"_s, smsStatus}};
    if (fallbackFlag)
        m_monitor->smsAnswer.insert(u"MailFallbackFlag"_s, true);

    NetworkState::setLinkOverride(false);
    tick();
    NetworkState::setLinkOverride(true);
    Clock::advance(300);
    tick();
    // The notice runs after the tick, once.
    QVERIFY(m_monitor->sent.isEmpty());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    QStringList senders;
    for (const QStringList& call : m_monitor->sent) {
        senders.append(call.first());
        if (call.first() == u"SendMail"_s) {
            QCOMPARE(call.at(1), QString());
            QCOMPARE(call.at(2), u"Local Network Status Notification"_s);
            QVERIFY(call.at(3).endsWith(u"between 2025-03-03 10:00:00 and 2025-03-03 10:05:00."_s));
        } else {
            QCOMPARE(call.mid(1), QStringList({u"+49 170 1234567"_s,
                                               u"The local network connection has been recovered "
                                               "after an outage. | Downtime: 2025-03-03 10:00:00 - "
                                               "2025-03-03 10:05:00)."_s}));
        }
    }
    QCOMPARE(senders, calls);
}

void Test_checktimer::failingTickKeepsItsTimer()
{
    QStringList errors;
    Guard::setUnhandledErrorHandler([&](const QString& message) { errors.append(message); });
    int passes = 0;
    Scheduler::setCheckStarter([&](const QString&, const QString&) -> bool {
        ++passes;
        throw RuntimeError(u"check exploded"_s);
    });
    QTimer checks;
    QTimer refresh;
    MonitoringEngine engine(m_monitor->window);
    engine.attachTimers(&checks, &refresh);
    engine.windowOpened();
    QCOMPARE(checks.interval(), 1000);
    QCOMPARE(refresh.interval(), 500);

    // The pass fails at every tick and the next tick still comes.
    QTRY_VERIFY_WITH_TIMEOUT(passes >= 2, 10000);
    QVERIFY(checks.isActive());
    QCOMPARE(errors.first(), u"check exploded"_s);

    // A drain that fails (its resource rows cannot be written) keeps the interface timer too,
    // and its result waits. The link is down meanwhile, so that no pass reads the rows.
    NetworkState::setLinkOverride(false);
    QVERIFY(m_monitor->app().DBResources.execute(u"ALTER TABLE Resources RENAME TO Gone"_s));
    const QString result = u"GlobalFunctions.ProcessCheckResults\t"_s + kTag + u"\t0\t5"_s;
    m_monitor->app().CheckOutputQueue.append(result);
    QTRY_VERIFY(!m_monitor->store()
                     .workspace()
                     .logMessages()
                     .filter(u"check results cannot be written now"_s)
                     .isEmpty());
    QVERIFY(refresh.isActive());
    QCOMPARE(m_monitor->app().CheckOutputQueue, QStringList{result});

    engine.windowClosed();
    QVERIFY(!checks.isActive());
    QVERIFY(!refresh.isActive());
}

// A drain that cannot write tries again at the next tick of the interface, not at every turn of
// the event loop, which kept a core busy for as long as the disk stayed full. Another program
// reading the file holds the results back in the queue; a full disk keeps them in memory.
void Test_checktimer::heldBackDrainWaitsForTheNextTick_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("recovered");
    QTest::newRow("a reader elsewhere")
        << false
        << u"GlobalFunctions.ProcessCheckOutputQueue: check results are written again after 1 "
           "failed attempts."_s;
    QTest::newRow("a full disk") << true
                                 << u"GlobalFunctions.ProcessCheckOutputQueue: the 1 check "
                                    "results kept in memory are written, after 1 failed "
                                    "attempts."_s;
}

void Test_checktimer::heldBackDrainWaitsForTheNextTick()
{
    QFETCH(bool, fullDisk);
    QFETCH(QString, recovered);
    // No pass: only the results below are written.
    NetworkState::setLinkOverride(false);
    QStringList& queue = m_monitor->app().CheckOutputQueue;
    const UnwrittenResults& unwritten = m_monitor->app().Unwritten;
    const QString result = u"GlobalFunctions.ProcessCheckResults\t"_s + kTag + u"\t0\t5"_s;
    // A result written first ends what an earlier test left failing: the count below is this
    // test's own.
    queue.append(result);
    m_engine->TimerAutoRefreshUserInterface_Action();
    QVERIFY(queue.isEmpty());
    const qsizetype logged = m_monitor->store().workspace().logMessages().size();
    queue.append(result);
    const QStringList waiting = queue;
    std::optional<FullDisk> full;
    Database reader(m_monitor->app().DBResources.file(), StoreFixture::builtInKey());
    if (fullDisk) {
        full.emplace(Paths::databasesDir());
    } else {
        QVERIFY(reader.connect());
        QVERIFY(reader.beginTransaction());
        QVERIFY(reader.select(u"SELECT count(*) FROM sqlite_master"_s));
    }
    const auto stillWaiting = [&] {
        return fullDisk ? queue.isEmpty() && unwritten.entryCount() == 1 : queue == waiting;
    };

    m_engine->TimerAutoRefreshUserInterface_Action();
    QVERIFY(stillWaiting());
    // Turns of the event loop with no tick among them.
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents();
    QVERIFY(stillWaiting());

    full.reset();
    QVERIFY(reader.rollback());
    m_engine->TimerAutoRefreshUserInterface_Action();
    QTRY_VERIFY(queue.isEmpty() && unwritten.isEmpty());
    QCOMPARE(m_monitor->store().workspace().logMessages().mid(logged).filter(u"failed attempts"_s),
             QStringList{recovered});
}

// A tick that comes while a pass still runs (under load, when a pass outlasts its second) brings
// the next pass right after it, not only at the tick after.
void Test_checktimer::tickDuringAPassIsNotLost()
{
    const QString later = u"2025-03-01 08:00:01...654321"_s;
    QVERIFY(m_monitor->addResource(later, {{u"StatusFlag"_s, u"FALSE"_s}}));
    QStringList started;
    Scheduler::setCheckStarter([&](const QString&, const QString& idTag) -> bool {
        started.append(idTag);
        if (idTag == kTag && started.size() == 1) {
            // Becomes due while the pass runs, and a tick comes meanwhile.
            if (!m_monitor->app().DBResources.execute(
                    u"UPDATE Resources SET StatusFlag = 'TRUE_DONEXT' WHERE IDTag = ?"_s, {later}))
                return false;
            tick();
        }
        return true;
    });
    // No timer is attached: only the tick below comes.
    tick();
    QCOMPARE(started.first(), kTag);
    QTRY_VERIFY(started.contains(later));
}

// While a pass goes on over several turns of the event loop and results wait, each turn starts
// checks or applies results, and commits once: a commit waits for the disk's syncs about as long
// whatever it holds, so a turn that did both kept the window waiting twice, each time for half
// as much (after a restart with thousands of resources due, two commits in every turn).
void Test_checktimer::busyTurnsCommitOnce()
{
    // Checks that take a millisecond each to start, so that the pass needs several turns, and
    // more results waiting than one turn applies.
    constexpr int kDue = 80;
    constexpr int kWaiting = 2000;
    Database& db = m_monitor->app().DBResources;
    QVERIFY(db.beginTransaction());
    for (int n = 0; n < kDue; ++n)
        QVERIFY(m_monitor->addResource(u"2025-03-01 08:00:00...%1"_s.arg(200000 + n)));
    QVERIFY(db.commit());
    // The first result attaches the statistics file, once for the connection.
    QStringList& queue = m_monitor->app().CheckOutputQueue;
    const QString result = u"GlobalFunctions.ProcessCheckResults\t"_s + kTag + u"\t0\t5"_s;
    queue.append(result);
    m_engine->TimerAutoRefreshUserInterface_Action();
    QVERIFY(queue.isEmpty());
    for (int n = 0; n < kWaiting; ++n)
        queue.append(result);
    int started = 0;
    Scheduler::setCheckStarter([&](const QString&, const QString& idTag) {
        QElapsedTimer starting;
        starting.start();
        while (starting.nsecsElapsed() < 1000000) {
        }
        ++started;
        return db.execute(u"UPDATE Resources SET CheckRunningFlag = 'TRUE' WHERE IDTag = ?"_s,
                          {idTag});
    });

    // The first slice of the pass runs in the check tick; the rest of it, and the drain, in
    // turns of their own.
    tick();
    m_engine->TimerAutoRefreshUserInterface_Action();
    QVERIFY(started < kDue);
    QVERIFY(!queue.isEmpty());
    int turns = 0;
    while ((started < kDue || !queue.isEmpty()) && turns < 10000) {
        const int commits = db.commitCount();
        QCoreApplication::processEvents();
        QVERIFY2(
            db.commitCount() - commits <= 1,
            qPrintable(u"turn %1 committed %2 times"_s.arg(turns).arg(db.commitCount() - commits)));
        ++turns;
    }
    QCOMPARE(started, kDue);
    QVERIFY(queue.isEmpty());
}

void Test_checktimer::tickComesAfterWholeSeconds_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<bool>("linkUp");
    QTest::addColumn<int>("interval");
    QTest::newRow("on a whole second") << u"10:00:05.000"_s << true << 1060;
    QTest::newRow("late in the second") << u"10:00:05.950"_s << true << 110;
    QTest::newRow("offline") << u"10:00:05.300"_s << false << 760;
}

// Rows fall due at whole seconds (stored dates carry no fraction): each tick is set to come just
// after the next whole second, so a due row waits a few milliseconds for its pass, not up to a
// second.
void Test_checktimer::tickComesAfterWholeSeconds()
{
    QFETCH(QString, moment);
    QFETCH(bool, linkUp);
    QFETCH(int, interval);
    QTimer checks;
    QTimer refresh;
    MonitoringEngine engine(m_monitor->window);
    engine.attachTimers(&checks, &refresh);
    NetworkState::setLinkOverride(linkUp);
    Clock::setFixedNow(
        QDateTime::fromString(u"2025-03-03 "_s + moment, u"yyyy-MM-dd HH:mm:ss.zzz"_s));
    engine.checkTick();
    QCOMPARE(checks.interval(), interval);
}

QTEST_GUILESS_MAIN(Test_checktimer)
#include "tst_checktimer.moc"
