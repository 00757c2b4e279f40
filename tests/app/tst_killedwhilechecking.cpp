#include "platform/Database.h"
#include "support/LoopbackServer.h"
#include "support/RealProgram.h"
#include "support/StoreFixture.h"
#include "support/TestShard.h"

#include "core/AppState.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kResources = 24;
// For the cases of a full disk: more resources that answer, and the checks that pile up in
// memory, more than the drain writes in one turn and the quit in one part (whole resources
// holding at least 2,000 results).
constexpr int kMore = 776;
constexpr int kPiledUp = 3000;
constexpr int kQuitPart = 2000;

QString tag(int n)
{
    return u"2025-03-01 08:00:00...%1"_s.arg(100000 + n);
}

QProcessEnvironment stoppingAt(const QString& steps)
{
    QProcessEnvironment environment;
    environment.insert(u"VELMORAN_STOP_AT"_s, steps);
    return environment;
}

} // namespace

// The real program in an application folder of its own, killed (SIGKILL) while it checks and
// applies results, then started again and quit: every resource's statistics count exactly
// the entries they hold, and the last result each resource row shows, applied in the seconds
// before the kill, is among its entries.
class Test_killedwhilechecking : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void appliedResultsSurviveAKill();
    void killBetweenTurnsLeavesNoRowAhead();
    void quitKilledWhileWritingKeepsItsParts();

private:
    // The rows of a statement, read through a connection of the test's own.
    QList<QStringList> read(const QString& name, const QString& sql);
    int checkedResources();
    // A TCP resource checked every second on the port, expecting the server's greeting.
    void addResource(int n, quint16 port);
    // More resources like the answering half, so that results pile up quickly.
    void addAnsweringResources(int count);
    // Checked all, then a disk that takes nothing until the server has answered `checks` more.
    void fillTheDiskFor(int checks);
    QString databasesDir() const;

    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<RealProgram> m_program;
};

void Test_killedwhilechecking::init()
{
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
    m_program = std::make_unique<RealProgram>(m_store->workspace(), QString::fromUtf8(VLM_PROGRAM),
                                              QString::fromUtf8(VLM_RESOURCES));
    QVERIFY(m_program->install());

    // Half of them answer, half are refused; each is due every second.
    m_server = std::make_unique<LoopbackServer>(LoopbackServer::send("+OK ready\r\n"));
    for (int n = 0; n < kResources; ++n)
        addResource(n, n % 2 ? LoopbackServer::closedPort() : m_server->port());
    // The program opens the files alone.
    for (Database* db : {&m_store->app().DBResources, &m_store->app().DBResourcesStats,
                         &m_store->app().DBSecurity})
        db->close();
}

void Test_killedwhilechecking::cleanup()
{
    m_program.reset();
    m_server.reset();
    m_store.reset();
}

QString Test_killedwhilechecking::databasesDir() const
{
    return m_store->workspace().file(u"Workspace/Databases"_s);
}

void Test_killedwhilechecking::addResource(int n, quint16 port)
{
    QVERIFY(m_store->addResource(
        tag(n), StoreFixture::tcpResource(
                    u"Resource %1"_s.arg(n),
                    {{u"Address"_s, u"127.0.0.1"_s},
                     {u"Port"_s, QString::number(port)},
                     {u"CheckPeriod"_s, u"1000"_s},
                     {u"CheckThresholdValue"_s, u"2"_s},
                     {u"Timeout"_s, u"5000"_s},
                     {u"TCPLineEndingsType"_s, u"0"_s},
                     {u"TCPMaxResponseSize"_s, u"5"_s},
                     {u"TCPSearchResponseData"_s, u"+OK"_s},
                     {u"TCPSearchResponseDataOptionRegEx"_s, u"FALSE"_s},
                     {u"CheckWeekdays"_s, QStringList(7, u"00:00-24:00"_s).join(u'|')},
                     {u"DailyMaintenance"_s, QString()}})));
}

void Test_killedwhilechecking::addAnsweringResources(int count)
{
    AppState& app = m_store->app();
    QVERIFY(app.DBResources.connect());
    QVERIFY(app.DBResources.beginTransaction());
    for (int n = kResources; n < kResources + count; ++n)
        addResource(n, m_server->port());
    QVERIFY(app.DBResources.commit());
    app.DBResources.close();
}

void Test_killedwhilechecking::fillTheDiskFor(int checks)
{
    const int resources =
        int(read(u"Resources.db"_s, u"SELECT count(*) FROM Resources"_s).value(0).value(0).toInt());
    QTRY_COMPARE_WITH_TIMEOUT(checkedResources(), resources, 60000);
    QVERIFY(m_program->setDiskFull(true));
    // The log cannot take the line either: it goes to the error output.
    QVERIFY(m_program->waitForOutputContaining("check results cannot be written now"));
    const int before = m_server->connectionCount();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->connectionCount() >= before + checks, 60000);
}

QList<QStringList> Test_killedwhilechecking::read(const QString& name, const QString& sql)
{
    return readRows(m_store->workspace().file(u"Workspace/Databases/"_s + name),
                    StoreFixture::builtInKey(), sql);
}

int Test_killedwhilechecking::checkedResources()
{
    const auto rows = read(u"Resources.db"_s, u"SELECT count(*) FROM Resources WHERE "
                                              "LastCheckDate <> '1977-09-01 12:30:00'"_s);
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

void Test_killedwhilechecking::appliedResultsSurviveAKill()
{
    QVERIFY(m_program->start());
    // Every resource checked, then a few more rounds.
    QTRY_COMPARE_WITH_TIMEOUT(checkedResources(), kResources, 60000);
    QTest::qWait(3000);
    QVERIFY(m_program->kill());

    // What the resource rows say was applied last, as the next start will find it.
    QHash<QString, QString> lastEntries;
    for (const QStringList& row :
         read(u"Resources.db"_s, u"SELECT IDTag, LastCheckDate, LastCheckResult, "
                                 "LastCheckDuration FROM Resources"_s)) {
        lastEntries.insert(row.at(0), row.at(1) + QLatin1Char(',') +
                                          (row.at(2) == u"TRUE"_s ? u"1"_s : u"0"_s) +
                                          QLatin1Char(',') + row.at(3) + QLatin1Char('|'));
    }
    QCOMPARE(lastEntries.size(), kResources);

    QVERIFY(m_program->start());
    QVERIFY(m_program->waitForLogMessage(u"Successfully connected to all internal databases."_s, 2,
                                         60000));
    QVERIFY(m_program->quit());

    const QString statistics = u"ResourcesStats.db"_s;
    QCOMPARE(read(statistics, u"PRAGMA integrity_check"_s), QList<QStringList>{{u"ok"_s}});
    // Settled at quit: the file holds its own table alone again (and the engine's statistics
    // of the backup's ANALYZE).
    QCOMPARE(read(statistics, u"SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                              "NOT LIKE 'sqlite%'"_s),
             QList<QStringList>{{u"Statistics"_s}});
    QHash<QString, QStringList> entriesOf;
    static const QRegularExpression entry(
        u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,[01],-?\\d+\\|$"_s);
    for (const QStringList& row :
         read(statistics, u"SELECT Resource, ChecksTotal, ChecksSuccesses, ChecksErrors, "
                          "ChecksFatalErrors, ChecksFatalErrorHours, RawLogs FROM Statistics"_s)) {
        const QStringList entries = row.at(6).split(u'\n');
        for (const QString& one : entries)
            QVERIFY2(entry.match(one).hasMatch(), qPrintable(one));
        const auto count = [&](const QString& mark) {
            return QString::number(entries.filter(mark).size());
        };
        QCOMPARE(row.at(1), QString::number(entries.size()));
        QCOMPARE(row.at(2), count(u",1,"_s));
        QCOMPARE(row.at(3), count(u",0,"_s));
        QCOMPARE(row.at(4), QString::number(row.at(5).count(u',')));
        entriesOf[row.at(0)] += entries;
    }
    for (auto last = lastEntries.cbegin(); last != lastEntries.cend(); ++last)
        QVERIFY2(entriesOf.value(last.key()).contains(last.value()), qPrintable(last.value()));
}

// Results kept in memory while the disk was full are written, once there is room, over the
// drain's turns, while new results come. Killed between two turns: no resource row shows a
// result whose statistics entry the files lack, and the next start and quit count every entry
// once.
void Test_killedwhilechecking::killBetweenTurnsLeavesNoRowAhead()
{
    addAnsweringResources(kMore);
    QVERIFY(m_program->start(stoppingAt(u"waiting-written-in-part"_s)));
    fillTheDiskFor(kPiledUp);
    const qsizetype written = StoreFixture::entriesInFiles(databasesDir());

    QVERIFY(m_program->setDiskFull(false));
    QVERIFY(m_program->waitForOutput("Stopped at waiting-written-in-part"));
    QVERIFY(m_program->kill());
    QVERIFY(StoreFixture::entriesInFiles(databasesDir()) > written);
    QCOMPARE(StoreFixture::rowsAheadOfTheirEntries(databasesDir()), QStringList());

    QVERIFY(m_program->start());
    QVERIFY(m_program->waitForLogMessage(u"Successfully connected to all internal databases."_s, 2,
                                         60000));
    QVERIFY(m_program->quit());
    QCOMPARE(StoreFixture::rowsAheadOfTheirEntries(databasesDir()), QStringList());
}

// A quit while results wait in memory says how many it writes, then writes them a part at a
// time, each part committed by itself: killed after the first part (a logout that would not
// wait), the files keep what it wrote, and no row runs ahead of its entries.
void Test_killedwhilechecking::quitKilledWhileWritingKeepsItsParts()
{
    addAnsweringResources(kMore);
    QVERIFY(m_program->start(stoppingAt(u"quit-writing-waiting,quit-waiting-written"_s)));
    fillTheDiskFor(kPiledUp);
    QVERIFY(m_program->requestQuit());
    QVERIFY(m_program->waitForOutput("Stopped at quit-writing-waiting"));
    static const QRegularExpression said(
        u"App\\.FinalTasks: writing the (\\d+) check results kept in memory\\."_s);
    const QRegularExpressionMatch writing = said.match(QString::fromUtf8(m_program->output()));
    QVERIFY(writing.hasMatch());
    const qsizetype waiting = writing.captured(1).toLongLong();
    QVERIFY2(waiting > kQuitPart, qPrintable(QString::number(waiting)));
    const qsizetype written = StoreFixture::entriesInFiles(databasesDir());

    // Room again for the quit's writing.
    QVERIFY(m_program->setDiskFull(false));
    QVERIFY(m_program->resume());
    QVERIFY(m_program->waitForOutput("Stopped at quit-waiting-written"));
    QVERIFY(m_program->kill());
    const qsizetype kept = StoreFixture::entriesInFiles(databasesDir()) - written;
    QVERIFY2(kept > 0 && kept < waiting, qPrintable(u"%1 of %2"_s.arg(kept).arg(waiting)));
    QCOMPARE(StoreFixture::rowsAheadOfTheirEntries(databasesDir()), QStringList());
}

VLM_TEST_MAIN_SHARDED(Test_killedwhilechecking)
#include "tst_killedwhilechecking.moc"
