#include "../monitor/MonitorFixture.h"
#include "texts/Texts.h"
#include "monitor/MonitoringEngine.h"
#include "checks/Checks.h"
#include "monitor/Scheduler.h"
#include "platform/Clock.h"
#include "support/LoopbackServer.h"

#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kDay = QStringLiteral("2025-03-03");
const QString kTcpUp = QStringLiteral("2025-03-01 08:00:00...100001");
const QString kTcpRefused = QStringLiteral("2025-03-01 08:00:00...100002");
const QString kPing = QStringLiteral("2025-03-01 08:00:00...100003");

} // namespace

// The monitoring engine with its real timers runs the real checks on resources in the
// encrypted workspace databases, against peers on loopback.
class Test_monitoredchecks : public QObject
{
    Q_OBJECT

private slots:
    void resultsLandInRowsAndStatistics();
};

void Test_monitoredchecks::resultsLandInRowsAndStatistics()
{
    MonitorFixture monitor;
    QVERIFY(monitor.isReady());
    Scheduler::setCheckStarter(&Checks::start);
    LoopbackServer server(LoopbackServer::send("+OK ready\r\n"));

    const Record tcp{{QStringLiteral("ConnectionType"), QStringLiteral("TCP")},
                     {QStringLiteral("Address"), QStringLiteral("127.0.0.1")},
                     {QStringLiteral("Timeout"), QStringLiteral("10000")},
                     {QStringLiteral("TCPLineEndingsType"), QStringLiteral("0")},
                     {QStringLiteral("TCPMaxResponseSize"), QStringLiteral("5")},
                     {QStringLiteral("TCPSearchResponseData"), QStringLiteral("+OK")},
                     {QStringLiteral("TCPSearchResponseDataOptionRegEx"), QStringLiteral("FALSE")}};
    Record up = tcp;
    up.append({QStringLiteral("Port"), QString::number(server.port())});
    Record refused = tcp;
    refused.append({QStringLiteral("Port"), QString::number(LoopbackServer::closedPort())});
    QVERIFY(monitor.addResource(kTcpUp, up));
    QVERIFY(monitor.addResource(kTcpRefused, refused));
    QVERIFY(monitor.addResource(
        kPing, {{QStringLiteral("ConnectionType"), QStringLiteral("Ping (ICMP 8)")},
                {QStringLiteral("Address"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("Timeout"), QStringLiteral("10000")}}));

    QTimer checks;
    QTimer refresh;
    MonitoringEngine engine(monitor.window);
    engine.attachTimers(&checks, &refresh);
    engine.windowOpened();

    const QStringList tags{kTcpUp, kTcpRefused, kPing};
    auto totals = [&] {
        QStringList counts;
        for (const QString& tag : tags)
            counts.append(monitor.statistics(tag, kDay).value(0));
        return counts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(totals(), (QStringList{u"1"_s, u"1"_s, u"1"_s}), 30000);

    QCOMPARE(monitor.field(kTcpUp, QStringLiteral("LastCheckResult")), QStringLiteral("TRUE"));
    QCOMPARE(monitor.field(kPing, QStringLiteral("LastCheckResult")), QStringLiteral("TRUE"));
    QCOMPARE(monitor.field(kTcpRefused, QStringLiteral("LastCheckResult")),
             QStringLiteral("FALSE"));
    QCOMPARE(monitor.field(kTcpRefused, QStringLiteral("LastCheckErrorMessage")),
             SayProject::LogMessageConnectionRefused());
    for (const QString& tag : tags)
        QCOMPARE(monitor.field(tag, QStringLiteral("CheckRunningFlag")), QStringLiteral("FALSE"));
    QCOMPARE(monitor.statistics(kTcpUp, kDay).mid(1, 2), (QStringList{u"1"_s, u"0"_s}));
    QCOMPARE(monitor.statistics(kTcpRefused, kDay).mid(1, 2), (QStringList{u"0"_s, u"1"_s}));
    QVERIFY(
        monitor.statistics(kPing, kDay).value(5).startsWith(kDay + QStringLiteral(" 10:00:00,1,")));

    // Not due again within the five-minute period; due once it has passed.
    QTest::qWait(2500);
    QCOMPARE(totals(), (QStringList{u"1"_s, u"1"_s, u"1"_s}));
    Clock::advance(301);
    QTRY_COMPARE_WITH_TIMEOUT(totals(), (QStringList{u"2"_s, u"2"_s, u"2"_s}), 30000);
    QCOMPARE(server.connectionCount(), 2);

    engine.windowClosed();
}

QTEST_GUILESS_MAIN(Test_monitoredchecks)
#include "tst_monitoredchecks.moc"
