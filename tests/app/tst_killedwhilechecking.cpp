#include "platform/Database.h"
#include "support/LoopbackServer.h"
#include "support/RealProgram.h"
#include "support/StoreFixture.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kResources = 24;

QString tag(int n)
{
    return u"2025-03-01 08:00:00...%1"_s.arg(100000 + n);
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

private:
    // The rows of a statement, read through a connection of the test's own.
    QList<QStringList> read(const QString& name, const QString& sql);
    int checkedResources();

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
    for (int n = 0; n < kResources; ++n) {
        const quint16 port = n % 2 ? LoopbackServer::closedPort() : m_server->port();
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

QTEST_GUILESS_MAIN(Test_killedwhilechecking)
#include "tst_killedwhilechecking.moc"
