#include "platform/Clock.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "store/ResourceOperations.h"
#include "support/StoreFixture.h"

#include <QtTest>

namespace {

enum class Operation { Delete, Reset, Switch, Request };

bool run(Operation operation, const QString& idTag)
{
    switch (operation) {
    case Operation::Delete:
        return GlobalFunctions::DeleteResource(idTag);
    case Operation::Reset:
        return GlobalFunctions::ResetResource(idTag);
    case Operation::Switch:
        return GlobalFunctions::SwitchResourceStatus(idTag);
    case Operation::Request:
        return GlobalFunctions::RequestImmediateCheck(idTag);
    }
    return false;
}

// A resource in the middle of its life: checked, failing, with statistics.
Record checkedResource(const QString& status)
{
    return {{QStringLiteral("Label"), QStringLiteral("Web front")},
            {QStringLiteral("StatusFlag"), status},
            {QStringLiteral("CheckRunningFlag"), QStringLiteral("TRUE")},
            {QStringLiteral("LastCheckResult"), QStringLiteral("FALSE")},
            {QStringLiteral("LastCheckErrorMessage"), QStringLiteral("Connection refused")},
            {QStringLiteral("LastCheckDuration"), QStringLiteral("1234")},
            {QStringLiteral("FatalErrorNotifiedFlag"), QStringLiteral("TRUE")},
            {QStringLiteral("ConsecutiveFailedChecks"), QStringLiteral("3")},
            {QStringLiteral("LastCheckDate"), QStringLiteral("2025-03-04 10:00:00")}};
}

const QString kTagA = QStringLiteral("2025-03-01 08:00:00...123456");
const QString kTagB = QStringLiteral("2025-03-01 08:00:01...654321");

} // namespace

Q_DECLARE_METATYPE(Operation)

class Test_resourceoperations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deleteRemovesRowAndAllItsStatistics();
    void resetClearsCheckStateOnly();
    void statusTransitions_data();
    void statusTransitions();
    void unknownTagChangesNothing_data();
    void unknownTagChangesNothing();
    void tagWithQuoteIsAKeyLikeAnyOther();

    void housekeepingClearsRunningFlags();
    void housekeepingPurgesOldStatistics_data();
    void housekeepingPurgesOldStatistics();
    void housekeepingWithoutResourcesStillPurges();
    void housekeepingWithoutConnectionsWarns_data();
    void housekeepingWithoutConnectionsWarns();

private:
    QList<QStringList> allResources();
    QList<QStringList> allStatistics();

    std::unique_ptr<StoreFixture> m_store;
};

void Test_resourceoperations::init()
{
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
}

void Test_resourceoperations::cleanup()
{
    m_store.reset();
    Clock::useSystemClock();
}

QList<QStringList> Test_resourceoperations::allResources()
{
    return StoreFixture::rows(m_store->app().DBResources,
                              QStringLiteral("SELECT * FROM Resources ORDER BY IDTag"));
}

QList<QStringList> Test_resourceoperations::allStatistics()
{
    return StoreFixture::rows(m_store->app().DBResourcesStats,
                              QStringLiteral("SELECT * FROM Statistics ORDER BY RecordID"));
}

void Test_resourceoperations::deleteRemovesRowAndAllItsStatistics()
{
    QVERIFY(m_store->addResource(kTagA, checkedResource(QStringLiteral("TRUE"))));
    QVERIFY(m_store->addResource(kTagB, checkedResource(QStringLiteral("TRUE"))));
    for (const QString& day :
         {QStringLiteral("2025-01-31"), QStringLiteral("2025-03-01"), QStringLiteral("2025-03-04")})
        QVERIFY(m_store->addStatistics(kTagA, day));
    QVERIFY(m_store->addStatistics(kTagB, QStringLiteral("2025-03-01")));
    QVERIFY(m_store->addStatistics(kTagB, QStringLiteral("2025-03-04")));

    QVERIFY(GlobalFunctions::DeleteResource(kTagA));

    const auto resources = allResources();
    QCOMPARE(resources.size(), 1);
    QCOMPARE(resources.first().first(), kTagB);
    QCOMPARE(
        StoreFixture::rows(m_store->app().DBResourcesStats,
                           QStringLiteral("SELECT RecordID FROM Statistics ORDER BY RecordID")),
        (QList<QStringList>{{QStringLiteral("2025-03-01|") + kTagB},
                            {QStringLiteral("2025-03-04|") + kTagB}}));
}

void Test_resourceoperations::resetClearsCheckStateOnly()
{
    // A pending check-now request and the last duration survive a reset.
    QVERIFY(m_store->addResource(kTagA, checkedResource(QStringLiteral("TRUE_DONEXT"))));
    QVERIFY(m_store->addResource(kTagB, checkedResource(QStringLiteral("TRUE"))));
    QVERIFY(m_store->addStatistics(kTagA, QStringLiteral("2025-03-01")));
    QVERIFY(m_store->addStatistics(kTagA, QStringLiteral("2025-03-04")));
    QVERIFY(m_store->addStatistics(kTagB, QStringLiteral("2025-03-04")));
    const QStringList otherBefore = allResources().at(1);

    QVERIFY(GlobalFunctions::ResetResource(kTagA));

    const auto field = [&](const char* column) {
        return m_store->resourceField(kTagA, QString::fromLatin1(column));
    };
    QCOMPARE(field("StatusFlag"), QStringLiteral("TRUE_DONEXT"));
    QCOMPARE(field("LastCheckDuration"), QStringLiteral("1234"));
    QCOMPARE(field("Label"), QStringLiteral("Web front"));
    QCOMPARE(field("CheckRunningFlag"), QStringLiteral("FALSE"));
    QCOMPARE(field("LastCheckResult"), QString());
    QCOMPARE(field("LastCheckErrorMessage"), QString());
    QCOMPARE(field("FatalErrorNotifiedFlag"), QStringLiteral("FALSE"));
    QCOMPARE(field("ConsecutiveFailedChecks"), QString());
    QCOMPARE(field("LastCheckDate"), QStringLiteral("1977-09-01 12:30:00"));

    QCOMPARE(allResources().at(1), otherBefore);
    QCOMPARE(StoreFixture::rows(m_store->app().DBResourcesStats,
                                QStringLiteral("SELECT Resource FROM Statistics")),
             QList<QStringList>{{kTagB}});
}

void Test_resourceoperations::statusTransitions_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("running");

    const QString t = QStringLiteral("TRUE");
    const QString f = QStringLiteral("FALSE");
    const QString tNext = QStringLiteral("TRUE_DONEXT");
    const QString fNext = QStringLiteral("FALSE_DONEXT");

    // The running flag is "TRUE" before every case: only a switch that changes the status clears
    // it.
    QTest::newRow("pause") << Operation::Switch << t << f << f;
    QTest::newRow("pause drops a request") << Operation::Switch << tNext << f << f;
    QTest::newRow("resume") << Operation::Switch << f << t << f;
    QTest::newRow("resume drops a request") << Operation::Switch << fNext << t << f;
    QTest::newRow("switch empty") << Operation::Switch << QString() << QString() << t;
    QTest::newRow("switch lower case")
        << Operation::Switch << QStringLiteral("true") << QStringLiteral("true") << t;
    QTest::newRow("switch other") << Operation::Switch << QStringLiteral("TRUE_")
                                  << QStringLiteral("TRUE_") << t;

    QTest::newRow("check now, monitored") << Operation::Request << t << tNext << t;
    QTest::newRow("check now, paused") << Operation::Request << f << fNext << t;
    QTest::newRow("second request, monitored") << Operation::Request << tNext << tNext << t;
    QTest::newRow("second request, paused") << Operation::Request << fNext << fNext << t;
    QTest::newRow("check now, empty") << Operation::Request << QString() << QString() << t;
    QTest::newRow("check now, lower case")
        << Operation::Request << QStringLiteral("false") << QStringLiteral("false") << t;
}

void Test_resourceoperations::statusTransitions()
{
    QFETCH(Operation, operation);
    QFETCH(QString, before);
    QFETCH(QString, status);
    QFETCH(QString, running);
    QVERIFY(m_store->addResource(kTagA,
                                 {{QStringLiteral("StatusFlag"), before},
                                  {QStringLiteral("CheckRunningFlag"), QStringLiteral("TRUE")}}));
    // A neighbour with the same state shows a statement that reaches beyond its row.
    QVERIFY(m_store->addResource(kTagB,
                                 {{QStringLiteral("StatusFlag"), before},
                                  {QStringLiteral("CheckRunningFlag"), QStringLiteral("TRUE")}}));
    const QStringList neighbour = allResources().at(1);

    QVERIFY(run(operation, kTagA));

    QCOMPARE(m_store->resourceField(kTagA, QStringLiteral("StatusFlag")), status);
    QCOMPARE(m_store->resourceField(kTagA, QStringLiteral("CheckRunningFlag")), running);
    QCOMPARE(allResources().at(1), neighbour);
}

void Test_resourceoperations::unknownTagChangesNothing_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("idTag");
    QTest::addColumn<bool>("result");

    // Spliced into the statement, the second tag would match every row.
    const QString missing = QStringLiteral("2025-03-05 09:00:00...111111");
    const QString quoted = QStringLiteral("x' OR '1'='1");
    QTest::newRow("delete, missing") << Operation::Delete << missing << true;
    QTest::newRow("delete, quoted") << Operation::Delete << quoted << true;
    QTest::newRow("reset, missing") << Operation::Reset << missing << true;
    QTest::newRow("reset, quoted") << Operation::Reset << quoted << true;
    QTest::newRow("switch, missing") << Operation::Switch << missing << false;
    QTest::newRow("switch, quoted") << Operation::Switch << quoted << false;
    QTest::newRow("request, missing") << Operation::Request << missing << false;
    QTest::newRow("request, quoted") << Operation::Request << quoted << false;
}

void Test_resourceoperations::unknownTagChangesNothing()
{
    QFETCH(Operation, operation);
    QFETCH(QString, idTag);
    QFETCH(bool, result);
    QVERIFY(m_store->addResource(kTagA, checkedResource(QStringLiteral("TRUE"))));
    QVERIFY(m_store->addResource(kTagB, checkedResource(QStringLiteral("FALSE"))));
    QVERIFY(m_store->addStatistics(kTagA, QStringLiteral("2025-03-04")));
    QVERIFY(m_store->addStatistics(kTagB, QStringLiteral("2025-03-04")));
    const auto resources = allResources();
    const auto statistics = allStatistics();

    QCOMPARE(run(operation, idTag), result);

    QCOMPARE(allResources(), resources);
    QCOMPARE(allStatistics(), statistics);
}

void Test_resourceoperations::tagWithQuoteIsAKeyLikeAnyOther()
{
    const QString tag = QStringLiteral("O'Brien's server");
    QVERIFY(m_store->addResource(tag, checkedResource(QStringLiteral("TRUE"))));
    QVERIFY(m_store->addResource(kTagB, checkedResource(QStringLiteral("TRUE"))));
    QVERIFY(m_store->addStatistics(tag, QStringLiteral("2025-03-04")));
    QVERIFY(m_store->addStatistics(kTagB, QStringLiteral("2025-03-04")));

    QVERIFY(GlobalFunctions::RequestImmediateCheck(tag));
    QCOMPARE(m_store->resourceField(tag, QStringLiteral("StatusFlag")),
             QStringLiteral("TRUE_DONEXT"));
    QVERIFY(GlobalFunctions::SwitchResourceStatus(tag));
    QCOMPARE(m_store->resourceField(tag, QStringLiteral("StatusFlag")), QStringLiteral("FALSE"));
    QVERIFY(GlobalFunctions::ResetResource(tag));
    QCOMPARE(m_store->resourceField(tag, QStringLiteral("LastCheckDate")),
             QStringLiteral("1977-09-01 12:30:00"));
    QCOMPARE(allStatistics().size(), 1);
    QVERIFY(GlobalFunctions::DeleteResource(tag));

    QCOMPARE(StoreFixture::rows(m_store->app().DBResources,
                                QStringLiteral("SELECT IDTag, StatusFlag FROM Resources")),
             (QList<QStringList>{{kTagB, QStringLiteral("TRUE")}}));
    QCOMPARE(StoreFixture::rows(m_store->app().DBResourcesStats,
                                QStringLiteral("SELECT Resource FROM Statistics")),
             QList<QStringList>{{kTagB}});
}

void Test_resourceoperations::housekeepingClearsRunningFlags()
{
    Database& db = m_store->app().DBResources;
    const Record running{{QStringLiteral("CheckRunningFlag"), QStringLiteral("TRUE")}};
    const Record empty{{QStringLiteral("CheckRunningFlag"), QString()}};
    const Record idle{{QStringLiteral("CheckRunningFlag"), QStringLiteral("FALSE")}};
    QVERIFY(m_store->addResource(QStringLiteral("a-running"), running));
    QVERIFY(m_store->addResource(QStringLiteral("b-empty"), empty));
    QVERIFY(m_store->addResource(QStringLiteral("c-idle"), idle));
    QVERIFY(m_store->addResource(QStringLiteral("d-never-written"))); // NULL reads as empty
    // Records every rewritten row, so that a needless rewrite of an idle row shows.
    QVERIFY(db.execute(QStringLiteral("CREATE TABLE Rewritten (IDTag VARCHAR)")));
    QVERIFY(db.execute(QStringLiteral("CREATE TRIGGER Audit AFTER UPDATE ON Resources BEGIN "
                                      "INSERT INTO Rewritten VALUES (new.IDTag); END")));

    QVERIFY(GlobalFunctions::ResetCheckFlagsAndPurgeStatistics());

    // Read through a connection of its own: only committed changes show there.
    const QString file = Paths::databaseFile(QStringLiteral("Resources.db"));
    QCOMPARE(
        readRows(file, StoreFixture::builtInKey(),
                 QStringLiteral("SELECT IDTag, CheckRunningFlag FROM Resources ORDER BY IDTag")),
        (QList<QStringList>{{QStringLiteral("a-running"), QStringLiteral("FALSE")},
                            {QStringLiteral("b-empty"), QStringLiteral("FALSE")},
                            {QStringLiteral("c-idle"), QStringLiteral("FALSE")},
                            {QStringLiteral("d-never-written"), QStringLiteral("FALSE")}}));
    QCOMPARE(readRows(file, StoreFixture::builtInKey(),
                      QStringLiteral("SELECT IDTag FROM Rewritten ORDER BY IDTag")),
             (QList<QStringList>{{QStringLiteral("a-running")},
                                 {QStringLiteral("b-empty")},
                                 {QStringLiteral("d-never-written")}}));
    QVERIFY2(db.beginTransaction(), "the housekeeping left its transaction open");
    QVERIFY(db.rollback());
}

void Test_resourceoperations::housekeepingPurgesOldStatistics_data()
{
    QTest::addColumn<QVariant>("logPeriod");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QStringList>("kept");

    // With 30 days the cut-off falls on the day 30 days back, which goes with everything before.
    QTest::newRow("30 days, March of a common year")
        << QVariant(30) << QDateTime(QDate(2025, 3, 5), QTime(0, 0, 1))
        << QStringList{QStringLiteral("2024-12-31"), QStringLiteral("2025-02-02"),
                       QStringLiteral("2025-02-03")}
        << QStringList{QStringLiteral("2025-02-04"), QStringLiteral("2025-03-04"),
                       QStringLiteral("2025-03-05")};
    QTest::newRow("30 days, March of a leap year")
        << QVariant(30) << QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59))
        << QStringList{QStringLiteral("2024-02-04")}
        << QStringList{QStringLiteral("2024-02-05"), QStringLiteral("2024-02-29")};
    QTest::newRow("30 days, across the new year")
        << QVariant(30) << QDateTime(QDate(2025, 1, 10), QTime(12, 0))
        << QStringList{QStringLiteral("2024-12-11")}
        << QStringList{QStringLiteral("2024-12-12"), QStringLiteral("2025-01-01")};
    // After loading, every setting is the stored text.
    QTest::newRow("365 days as stored text")
        << QVariant(QStringLiteral("365")) << QDateTime(QDate(2025, 3, 5), QTime(12, 0))
        << QStringList{QStringLiteral("2024-02-29"), QStringLiteral("2024-03-05")}
        << QStringList{QStringLiteral("2024-03-06"), QStringLiteral("2025-03-05")};
    QTest::newRow("90 days as stored text")
        << QVariant(QStringLiteral("90")) << QDateTime(QDate(2025, 3, 5), QTime(12, 0))
        << QStringList{QStringLiteral("2024-12-05")} << QStringList{QStringLiteral("2024-12-06")};
}

void Test_resourceoperations::housekeepingPurgesOldStatistics()
{
    QFETCH(QVariant, logPeriod);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, kept);
    Clock::setFixedNow(now);
    m_store->app().ConfigDetails.insert(ConfigKey::LogPeriod, logPeriod);
    QVERIFY(m_store->addResource(kTagA));
    for (const QString& day : deleted + kept) {
        QVERIFY(m_store->addStatistics(kTagA, day));
        QVERIFY(m_store->addStatistics(kTagB, day));
    }

    QVERIFY(GlobalFunctions::ResetCheckFlagsAndPurgeStatistics());

    QList<QStringList> expected;
    kept.sort();
    for (const QString& day : kept)
        expected << QStringList{day, kTagA} << QStringList{day, kTagB};
    QCOMPARE(
        StoreFixture::rows(
            m_store->app().DBResourcesStats,
            QStringLiteral("SELECT LogDate, Resource FROM Statistics ORDER BY LogDate, Resource")),
        expected);
}

void Test_resourceoperations::housekeepingWithoutResourcesStillPurges()
{
    Clock::setFixedNow(QDateTime(QDate(2025, 3, 5), QTime(12, 0)));
    QVERIFY(m_store->addStatistics(kTagA, QStringLiteral("2025-02-03")));
    QVERIFY(m_store->addStatistics(kTagA, QStringLiteral("2025-02-04")));

    QVERIFY(GlobalFunctions::ResetCheckFlagsAndPurgeStatistics());

    QCOMPARE(StoreFixture::rows(m_store->app().DBResourcesStats,
                                QStringLiteral("SELECT LogDate FROM Statistics")),
             QList<QStringList>{{QStringLiteral("2025-02-04")}});
    QVERIFY2(m_store->app().DBResources.beginTransaction(),
             "the housekeeping left its transaction open");
    QVERIFY(m_store->app().DBResources.rollback());
}

void Test_resourceoperations::housekeepingWithoutConnectionsWarns_data()
{
    QTest::addColumn<bool>("resourcesOpen");

    QTest::newRow("none connected") << false;
    QTest::newRow("statistics not connected") << true;
}

void Test_resourceoperations::housekeepingWithoutConnectionsWarns()
{
    QFETCH(bool, resourcesOpen);
    if (!resourcesOpen)
        m_store->app().DBResources.close();
    m_store->app().DBResourcesStats.close();
    const int linesBefore = m_store->workspace().logLines().size();

    try {
        GlobalFunctions::ResetCheckFlagsAndPurgeStatistics();
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }

    const QStringList added = m_store->workspace().logLines().mid(linesBefore);
    QCOMPARE(added.size(), 1);
    QVERIFY2(added.first().contains(QStringLiteral(" | Warning | ")), qPrintable(added.first()));
}

QTEST_GUILESS_MAIN(Test_resourceoperations)
#include "tst_resourceoperations.moc"
