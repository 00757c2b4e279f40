/*
 * Tests what holds for checks whatever their protocol: how a duration is cut to whole milliseconds
 * and compared with a limit, what Checks::start does with a type that has no check, a missing row
 * or a closed database, and that deleting the owner ends a running check. Tests that need a row
 * call makeStore, start the check and read the output queue through CheckLines. Where a check is
 * looked up as the owner's child, the owner has to be set before the start.
 */
#include "checks/CheckObject.h"
#include "checks/Checks.h"
#include "core/CheckOutputLine.h"
#include "platform/RuntimeError.h"
#include "platform/TimeoutWatcher.h"
#include "support/CheckLines.h"
#include "support/LoopbackServer.h"
#include "support/StandInPing.h"
#include "support/StoreFixture.h"

#include <QtTest>

#include <memory>

#include <cerrno>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"2025-03-01 08:00:00...111111"_s;
// makeStore adds a row for kTag only, so a check started with this tag finds its row gone.
const QString kOtherTag = u"2025-03-01 08:00:00...222222"_s;

} // namespace

class Test_checkcontract : public QObject
{
    Q_OBJECT

private slots:
    void wholeMilliseconds_data();
    void wholeMilliseconds();
    void timeLimitIsPassedOnlyBeyondIt_data();
    void timeLimitIsPassedOnlyBeyondIt();

    // Not a test: Qt Test calls this slot after every test function and every data row, failed
    // ones included.
    void cleanup();
    void typesWithoutACheckStartNothing_data();
    void typesWithoutACheckStartNothing();
    void vanishedRowIsLeftAlone_data();
    void vanishedRowIsLeftAlone();
    void failedSelectionIsAProgramError_data();
    void failedSelectionIsAProgramError();
    void failedRunningFlagWriteLeavesAWarning();
    void ownerEndsARunningPing();
    void ownerEndsARunningTcpCheck();

private:
    // Workspace databases with one resource, made only where a test needs them.
    bool makeStore();

    // Null in tests that never call makeStore. It holds the application state too, so a fresh one
    // starts with an empty output queue.
    std::unique_ptr<StoreFixture> m_store;
};

void Test_checkcontract::wholeMilliseconds_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<int>("whole");

    QTest::newRow("fraction cut off") << 153.9 << 153;
    QTest::newRow("under a millisecond") << 0.4 << 0;
    // A double beyond the range of int has no defined conversion in C++, so the result has to stop
    // at the largest int.
    QTest::newRow("beyond 32 bits") << 1e12 << 2147483647;
}

void Test_checkcontract::wholeMilliseconds()
{
    QFETCH(double, duration);
    QFETCH(int, whole);

    QCOMPARE(TimeoutWatcher::wholeMs(duration), whole);
}

void Test_checkcontract::timeLimitIsPassedOnlyBeyondIt_data()
{
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("passed");

    QTest::newRow("equal") << 153.0 << 153 << false;
    // The elapsed time is cut before it is compared: 153.9 becomes 153, which is not more than
    // 153.
    QTest::newRow("equal in whole milliseconds") << 153.9 << 153 << false;
    QTest::newRow("one millisecond more") << 154.0 << 153 << true;
    QTest::newRow("limit 0, under a millisecond") << 0.99 << 0 << false;
    // A limit of 0 is a real limit and does not mean unlimited: 0.99 is cut to 0 and stays within
    // it, 1.0 passes it.
    QTest::newRow("limit 0, a millisecond") << 1.0 << 0 << true;
}

void Test_checkcontract::timeLimitIsPassedOnlyBeyondIt()
{
    QFETCH(double, elapsed);
    QFETCH(int, limit);
    QFETCH(bool, passed);

    QCOMPARE(TimeoutWatcher::exceeds(elapsed, limit), passed);
}

// Returns its outcome instead of asserting, because QVERIFY holds a plain return that a bool
// method cannot contain. Callers wrap the call in QVERIFY, which also ends their own test on
// failure.
bool Test_checkcontract::makeStore()
{
    m_store = std::make_unique<StoreFixture>();
    return m_store->isReady() && m_store->addResource(kTag, {{u"CheckRunningFlag"_s, u"FALSE"_s},
                                                             {u"Address"_s, u"127.0.0.1"_s},
                                                             {u"Port"_s, u"1"_s},
                                                             {u"Timeout"_s, u"1000"_s}});
}

void Test_checkcontract::cleanup()
{
    // The owner tests set a local object that is gone by now, so the next test must not start with
    // it.
    Checks::setOwner(nullptr);
    m_store.reset();
}

void Test_checkcontract::typesWithoutACheckStartNothing_data()
{
    QTest::addColumn<QString>("connectionType");

    for (const char* type : {"HTTPS (TLS 1.3)", "POP3S", "SMTPS (TLS 1.3)", "", "Telnet"})
        QTest::newRow(type) << QString::fromLatin1(type);
}

void Test_checkcontract::typesWithoutACheckStartNothing()
{
    QFETCH(QString, connectionType);
    // Without any application state: a check made here would have nothing to work on.
    QVERIFY(!Checks::start(connectionType, kTag));
}

void Test_checkcontract::vanishedRowIsLeftAlone_data()
{
    QTest::addColumn<QString>("connectionType");
    QTest::addColumn<QStringList>("lines");

    // The ping, HTTP and HTTPS checks announce themselves before they look for their row.
    const QStringList announced{CheckOutput::RefreshWMainCheckStarted + u'\t' + kOtherTag};
    QTest::newRow("ping") << "Ping (ICMP 8)" << announced;
    QTest::newRow("HTTP") << "HTTP" << announced;
    QTest::newRow("HTTPS") << "HTTPS (TLS 1.2)" << announced;
    QTest::newRow("TCP") << "TCP" << QStringList();
}

void Test_checkcontract::vanishedRowIsLeftAlone()
{
    QFETCH(QString, connectionType);
    QVERIFY(makeStore());
    QFETCH(QStringList, lines);

    // A local, so it is gone before cleanup destroys the store that the checks work on.
    CheckOwner checks;
    QVERIFY(Checks::start(connectionType, kOtherTag));
    // Dropped at once: no check is left that could post later.
    QVERIFY(checks.holdsNoCheck());
    QCOMPARE(m_store->app().CheckOutputQueue, lines);
    QCOMPARE(StoreFixture::rows(m_store->app().DBResources, u"SELECT IDTag FROM Resources"_s),
             QList<QStringList>{QStringList{kTag}});
}

void Test_checkcontract::failedSelectionIsAProgramError_data()
{
    // The same connection types serve here; the lines column stays unread.
    vanishedRowIsLeftAlone_data();
}

void Test_checkcontract::failedSelectionIsAProgramError()
{
    QFETCH(QString, connectionType);
    QVERIFY(makeStore());

    // A selection that fails outright has to throw, unlike one that merely finds no row.
    m_store->app().DBResources.close();
    CheckOwner checks;
    QVERIFY_THROWS_EXCEPTION(RuntimeError, Checks::start(connectionType, kTag));
    QVERIFY(checks.holdsNoCheck());
    // Only result lines are ruled out, as some checks announce themselves before they select.
    QVERIFY(CheckLines::resultsOf(kTag).isEmpty());
}

void Test_checkcontract::failedRunningFlagWriteLeavesAWarning()
{
    QVERIFY(makeStore());
    // The row can still be read, but the flag cannot be written.
    QVERIFY(m_store->app().DBResources.execute(u"PRAGMA query_only = ON"_s));

    QVERIFY(Checks::start(u"TCP"_s, kTag));
    QVERIFY(!CheckLines::waitForResult(kTag).isEmpty());

    const QStringList warnings = m_store->workspace().logLines().filter(
        u" | Warning | CCheckTCPSocket: running flag of "_s + kTag + u" not written... "_s);
    QCOMPARE(warnings.size(), 1);
}

void Test_checkcontract::ownerEndsARunningPing()
{
    StandInPing ping;
    QVERIFY(ping.isReady());
    // With exec the shell becomes the sleep instead of starting it as a child, so ending this one
    // process leaves nothing behind.
    QVERIFY(ping.endWith(u"exec sleep 600"_s));
    QVERIFY(makeStore());
    QVERIFY(m_store->app().DBResources.execute(u"UPDATE Resources SET Timeout = '600000'"_s));
    auto owner = std::make_unique<QObject>();
    Checks::setOwner(owner.get());

    QVERIFY(Checks::start(u"Ping (ICMP 8)"_s, kTag));
    auto* check = owner->findChild<CheckObject*>();
    QVERIFY(check);
    auto* process = check->findChild<QProcess*>();
    QVERIFY(process);
    QTRY_COMPARE(process->state(), QProcess::Running);
    QTRY_COMPARE(ping.runs().size(), 1);
    const qint64 pid = process->processId();
    QVERIFY(pid > 0);
    QSignalSpy destroyed(check, &QObject::destroyed);

    owner.reset();

    // Deleting a QObject deletes its children at once, so no waiting is needed and check dangles
    // from here on.
    QCOMPARE(destroyed.count(), 1);
    // Killed and reaped: no process of that number is left.
    QCOMPARE(::kill(static_cast<pid_t>(pid), 0), -1);
    // Signal 0 only asks whether the process exists. An unreaped one would still be found, so
    // ESRCH proves both steps.
    QCOMPARE(errno, ESRCH);
    QVERIFY(CheckLines::resultsOf(kTag).isEmpty());
}

void Test_checkcontract::ownerEndsARunningTcpCheck()
{
    LoopbackServer server; // accepts and stays silent
    QVERIFY(server.isListening());
    QVERIFY(makeStore());
    // The server never sends the search text and the limit is ten minutes, so only the owner can
    // end this check.
    QVERIFY(m_store->app().DBResources.execute(
        u"UPDATE Resources SET Port = ?, Timeout = '600000', TCPSearchResponseData = 'never'"_s,
        {QString::number(server.port())}));
    auto owner = std::make_unique<QObject>();
    Checks::setOwner(owner.get());

    QVERIFY(Checks::start(u"TCP"_s, kTag));
    QVERIFY(server.waitForClient());
    auto* check = owner->findChild<CheckObject*>();
    QVERIFY(check);
    QSignalSpy destroyed(check, &QObject::destroyed);
    QSignalSpy disconnected(server.client(), &QTcpSocket::disconnected);

    owner.reset();

    QCOMPARE(destroyed.count(), 1);
    // The server's side learns of the close through the event loop, hence the wait here and none
    // above.
    QTRY_COMPARE(disconnected.count(), 1);
    QVERIFY(CheckLines::resultsOf(kTag).isEmpty());
}

QTEST_GUILESS_MAIN(Test_checkcontract)
#include "tst_checkcontract.moc"
