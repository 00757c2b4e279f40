/*
 * Runs the monitoring engine end to end: resources go into a fixture's workspace, two timers drive
 * the engine, and the tests read the outcome back from the resource fields and the day's
 * statistics. Each engine test builds its own fixture, registers the check starter, adds its
 * resources and only then attaches the timers and opens the window. Waiting goes through the QTRY
 * macros, which keep the event loop turning; a blocking wait would hold up the timers too. The
 * common question is whether a check, passed or failed, is counted exactly once.
 */
#include "checks/Checks.h"
#include "monitor/MonitoringEngine.h"
#include "monitor/Scheduler.h"
#include "platform/Clock.h"
#include "support/CheckLines.h"
#include "support/LoopbackServer.h"
#include "support/MonitorFixture.h"
#include "support/TestCertificates.h"
#include "support/TlsLoopbackServer.h"
#include "texts/Texts.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Statistics are read per day, and this is the day the fixture's clock has to show: the ping entry
// is expected to begin with 2025-03-03 10:00:00. The tags below carry an earlier date and serve
// here as keys, so each must differ from the others.
const QString kDay = u"2025-03-03"_s;
const QString kTcpUp = u"2025-03-01 08:00:00...100001"_s;
const QString kTcpRefused = u"2025-03-01 08:00:00...100002"_s;
const QString kPing = u"2025-03-01 08:00:00...100003"_s;
const QString kHttps = u"2025-03-01 08:00:00...100004"_s;
const QString kMarker = u"2025-03-01 08:00:00...100005"_s;

} // namespace

// The monitoring engine with its real timers runs the real checks on resources in the
// encrypted workspace databases, against peers on loopback.
class Test_monitoredchecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resultsLandInRowsAndStatistics();
    void failedSecureCheckCountsOnce_data();
    void failedSecureCheckCountsOnce();
    void failingMailChecksCountOnceEach();
};

// Qt Test calls this once before the test functions and runs none of them if it fails. The trust
// has to be in place before the first TLS connection, so that the handshake row depends on the
// protocol versions and not on an unknown certificate.
void Test_monitoredchecks::initTestCase()
{
    QVERIFY2(TestCertificates::trustInProcess(),
             qPrintable(TestCertificates::instance().errorString()));
}

void Test_monitoredchecks::resultsLandInRowsAndStatistics()
{
    MonitorFixture monitor;
    QVERIFY(monitor.isReady());
    // The starter is set on the class, not on an engine, so it has to be registered before
    // windowOpened() can lead to a first check.
    Scheduler::setCheckStarter(&Checks::start);
    LoopbackServer server(LoopbackServer::send("+OK ready\r\n"));

    // Common to both TCP resources, which differ only in the port appended below. The search text
    // +OK occurs in the server's greeting "+OK ready", so the reachable resource ends with TRUE.
    const Record tcp{{u"ConnectionType"_s, u"TCP"_s},
                     {u"Address"_s, u"127.0.0.1"_s},
                     {u"Timeout"_s, u"10000"_s},
                     {u"TCPLineEndingsType"_s, u"0"_s},
                     {u"TCPMaxResponseSize"_s, u"5"_s},
                     {u"TCPSearchResponseData"_s, u"+OK"_s},
                     {u"TCPSearchResponseDataOptionRegEx"_s, u"FALSE"_s}};
    Record up = tcp;
    up.append({u"Port"_s, QString::number(server.port())});
    Record refused = tcp;
    refused.append({u"Port"_s, QString::number(LoopbackServer::closedPort())});
    QVERIFY(monitor.addResource(kTcpUp, up));
    QVERIFY(monitor.addResource(kTcpRefused, refused));
    QVERIFY(monitor.addResource(kPing, {{u"ConnectionType"_s, u"Ping (ICMP 8)"_s},
                                        {u"Address"_s, u"127.0.0.1"_s},
                                        {u"Timeout"_s, u"10000"_s}}));

    // Declared ahead of the engine: locals are destroyed in reverse order, so the timers outlive
    // the engine that was given pointers to them.
    QTimer checks;
    QTimer refresh;
    MonitoringEngine engine(monitor.window);
    engine.attachTimers(&checks, &refresh);
    engine.windowOpened();

    const QStringList tags{kTcpUp, kTcpRefused, kPing};
    // Field 0 is the day's number of checks. QTRY_COMPARE evaluates this anew on each try, and
    // comparing the whole list makes it wait for all three resources. value(0) gives an empty
    // string for an empty list, where at(0) would assert.
    auto totals = [&] {
        QStringList counts;
        for (const QString& tag : tags)
            counts.append(monitor.statistics(tag, kDay).value(0));
        return counts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(totals(), (QStringList{u"1"_s, u"1"_s, u"1"_s}), 30000);

    QCOMPARE(monitor.field(kTcpUp, u"LastCheckResult"_s), u"TRUE"_s);
    QCOMPARE(monitor.field(kPing, u"LastCheckResult"_s), u"TRUE"_s);
    QCOMPARE(monitor.field(kTcpRefused, u"LastCheckResult"_s), u"FALSE"_s);
    QCOMPARE(monitor.field(kTcpRefused, u"LastCheckErrorMessage"_s),
             SayProject::LogMessageConnectionRefused());
    // A started check marks its row as running; once the result is counted the mark must be gone,
    // after a failure as well as after a success.
    for (const QString& tag : tags)
        QCOMPARE(monitor.field(tag, u"CheckRunningFlag"_s), u"FALSE"_s);
    // Fields 1 and 2 split the count into successes and failures: 1 and 0 for the port that
    // answers, 0 and 1 for the closed one.
    QCOMPARE(monitor.statistics(kTcpUp, kDay).mid(1, 2), (QStringList{u"1"_s, u"0"_s}));
    QCOMPARE(monitor.statistics(kTcpRefused, kDay).mid(1, 2), (QStringList{u"0"_s, u"1"_s}));
    QVERIFY(monitor.statistics(kPing, kDay).value(5).startsWith(kDay + u" 10:00:00,1,"_s));

    // Not due again within the five-minute period: two more passes start nothing.
    QSignalSpy passes(&checks, &QTimer::timeout);
    // The spy was created after the first results, so it counts only later ticks. Two of them rule
    // out that the totals are unchanged merely because no pass has happened yet.
    QTRY_VERIFY(passes.count() >= 2);
    QCOMPARE(totals(), (QStringList{u"1"_s, u"1"_s, u"1"_s}));
    for (const QString& tag : tags) // a started check would have marked its row at once
        QCOMPARE(monitor.field(tag, u"CheckRunningFlag"_s), u"FALSE"_s);
    // Due once it has passed.
    Clock::advance(301);
    // 301 seconds is one more than 5 × 60 = 300, so all three resources fall due and each total
    // goes from 1 to 2. Only the clock jumps; the checks themselves still run in real time.
    QTRY_COMPARE_WITH_TIMEOUT(totals(), (QStringList{u"2"_s, u"2"_s, u"2"_s}), 30000);
    // One connection for each of the two rounds of kTcpUp. A third would mean a check that the
    // statistics did not show.
    QCOMPARE(server.connectionCount(), 2);

    engine.windowClosed();
}

// The situation strings are matched by literal comparison in the test, and one it does not know
// falls back to the closed port. A new row therefore needs its own branch there.
void Test_monitoredchecks::failedSecureCheckCountsOnce_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");

    QTest::newRow("refused") << "refused" << SayProject::LogMessageConnectionRefused();
    QTest::newRow("time-out") << "silent" << SayProject::LogMessageTimeout();
    QTest::newRow("handshake failure")
        << "TLS 1.3 only" << SayProject::LogMessageCode() + u": 108"_s;
}

// A failed HTTPS check is one check in the day's statistics: nothing more is posted when
// the check object goes.
void Test_monitoredchecks::failedSecureCheckCountsOnce()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);

    MonitorFixture monitor;
    QVERIFY(monitor.isReady());
    Scheduler::setCheckStarter(&Checks::start);
    LoopbackServer silent;
    TlsLoopbackServer tls13(TestCertificates::instance().localhostFile(), {});
    tls13.setProtocol(QSsl::TlsV1_3OrLater);
    QVERIFY(tls13.start());
    // The closed port serves the "refused" row and is replaced for the other two. The silent
    // server lets the 500 ms limit run out, and the TLS 1.3 server shares no protocol version with
    // a check made for TLS 1.2.
    quint16 port = LoopbackServer::closedPort();
    if (situation == u"silent")
        port = silent.port();
    else if (situation == u"TLS 1.3 only")
        port = tls13.port();
    QVERIFY(monitor.addResource(kHttps, {{u"ConnectionType"_s, u"HTTPS (TLS 1.2)"_s},
                                         {u"Address"_s, u"https://127.0.0.1/"_s},
                                         {u"Port"_s, QString::number(port)},
                                         {u"Timeout"_s, u"500"_s},
                                         {u"HTTPRequestDataType"_s, u"GET"_s},
                                         {u"HTTPMaxResponseSize"_s, u"6"_s}}));

    QTimer checks;
    QTimer refresh;
    MonitoringEngine engine(monitor.window);
    engine.attachTimers(&checks, &refresh);
    engine.windowOpened();
    QTRY_COMPARE_WITH_TIMEOUT(monitor.statistics(kHttps, kDay).value(0), u"1"_s, 30000);
    QCOMPARE(monitor.field(kHttps, u"LastCheckErrorMessage"_s), message);

    // A check started after that one has ended reports after anything it could still post.
    QVERIFY(
        monitor.addResource(kMarker, {{u"Address"_s, u"127.0.0.1"_s},
                                      {u"Port"_s, QString::number(LoopbackServer::closedPort())},
                                      {u"Timeout"_s, u"10000"_s}}));
    // The marker's own result does not matter: its port is closed, and field 0 counts failed
    // checks too. Its count of 1 shows that the lines posted before it have been taken up.
    QTRY_COMPARE_WITH_TIMEOUT(monitor.statistics(kMarker, kDay).value(0), u"1"_s, 30000);
    // Total, successes and failures. A second result posted for the same check would make this 2,
    // 0, 2 and raise the run of consecutive failures to 2.
    QCOMPARE(monitor.statistics(kHttps, kDay).mid(0, 3), (QStringList{u"1"_s, u"0"_s, u"1"_s}));
    QCOMPARE(monitor.field(kHttps, u"ConsecutiveFailedChecks"_s), u"1"_s);

    engine.windowClosed();
}

// Four mail types meet the same closed port, so each check fails on connecting. The totals are
// compared twice: when the first results are in, and again after the checks have gone and one more
// refresh has passed.
void Test_monitoredchecks::failingMailChecksCountOnceEach()
{
    MonitorFixture monitor;
    QVERIFY(monitor.isReady());
    Scheduler::setCheckStarter(&Checks::start);
    CheckOwner checkOwner;
    const quint16 closed = LoopbackServer::closedPort();
    const QList<QPair<QString, QString>> resources{
        {u"2025-03-01 08:00:00...200001"_s, u"POP3"_s},
        {u"2025-03-01 08:00:00...200002"_s, u"POP3S (TLS 1.2)"_s},
        {u"2025-03-01 08:00:00...200003"_s, u"SMTP"_s},
        {u"2025-03-01 08:00:00...200004"_s, u"SMTPS (SSL 2/3)"_s},
    };
    for (const auto& [tag, type] : resources) {
        QVERIFY(monitor.addResource(tag, {{u"ConnectionType"_s, type},
                                          {u"Address"_s, u"127.0.0.1"_s},
                                          {u"Port"_s, QString::number(closed)},
                                          {u"TestMailSender"_s, u"monitor@example.org"_s},
                                          {u"TestMailRecipient"_s, u"ops@example.org"_s}}));
    }

    QTimer checks;
    QTimer refresh;
    MonitoringEngine engine(monitor.window);
    engine.attachTimers(&checks, &refresh);
    engine.windowOpened();

    auto totals = [&] {
        QStringList counts;
        for (const auto& resource : resources)
            counts.append(monitor.statistics(resource.first, kDay).value(0));
        return counts;
    };
    const QStringList once{u"1"_s, u"1"_s, u"1"_s, u"1"_s};
    QTRY_COMPARE_WITH_TIMEOUT(totals(), once, 30000);
    // Once the checks are gone nothing can post for them; the next drain takes up whatever
    // they posted after their first line.
    QVERIFY(checkOwner.waitUntilEmpty());
    // Created only now, so a refresh that ran while a check was still alive cannot satisfy the
    // wait.
    QSignalSpy drains(&refresh, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(drains.count() >= 1, 10000);
    QCOMPARE(totals(), once);
    // The same refusal is worded differently by type: the two POP3 variants give the code with the
    // text, the two SMTP variants the code alone.
    QCOMPARE(monitor.field(resources.at(0).first, u"LastCheckErrorMessage"_s),
             u"Server response: 103 - "_s + SayProject::LogMessageConnectionRefused());
    QCOMPARE(monitor.field(resources.at(1).first, u"LastCheckErrorMessage"_s),
             u"Server response: 103 - "_s + SayProject::LogMessageConnectionRefused());
    QCOMPARE(monitor.field(resources.at(2).first, u"LastCheckErrorMessage"_s),
             u"Error code: 103"_s);
    QCOMPARE(monitor.field(resources.at(3).first, u"LastCheckErrorMessage"_s),
             u"Error code: 103"_s);

    engine.windowClosed();
}

QTEST_GUILESS_MAIN(Test_monitoredchecks)
#include "tst_monitoredchecks.moc"
