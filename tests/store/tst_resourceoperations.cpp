/*
 * Checks the operations on a stored resource (delete, reset, switch, immediate check) and the
 * housekeeping that clears running flags and purges old statistics. They work on two databases,
 * the resources and their daily statistics, which the tests fill through the fixture and read back
 * as plain rows. An Operation value in a data table goes through run() to the matching function,
 * so one test body can serve several operations. The later tests make the writes fail, by a
 * read-only connection, a lock held elsewhere or a full disk, and compare the log lines that were
 * added.
 */
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "store/ResourceOperations.h"
#include "store/StatisticsWriter.h"
#include "support/FullDisk.h"
#include "support/StoreFixture.h"

#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Lets a data table hold the function to call as a column. A new enumerator also needs its case in
// run().
enum class Operation { Delete, Reset, Switch, Request, Housekeeping };

// Housekeeping works on the whole store and ignores idTag, so an empty string will do there.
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
    case Operation::Housekeeping:
        return GlobalFunctions::ResetCheckFlagsAndPurgeStatistics();
    }
    // Reached only by a value outside the enum. The switch has no default case, so a compiler can
    // warn about an enumerator without a branch.
    return false;
}

// A resource in the middle of its life: checked, failing, with statistics.
Record checkedResource(const QString& status)
{
    // The check columns are all filled, so it shows both when an operation clears one that it
    // should keep and when it keeps one that it should clear.
    return {{u"Label"_s, u"Web front"_s},
            {u"StatusFlag"_s, status},
            {u"CheckRunningFlag"_s, u"TRUE"_s},
            {u"LastCheckResult"_s, u"FALSE"_s},
            {u"LastCheckErrorMessage"_s, u"Connection refused"_s},
            {u"LastCheckDuration"_s, u"1234"_s},
            {u"FatalErrorNotifiedFlag"_s, u"TRUE"_s},
            {u"ConsecutiveFailedChecks"_s, u"3"_s},
            {u"LastCheckDate"_s, u"2025-03-04 10:00:00"_s}};
}

// The tags differ in the second, 08:00:00 against 08:00:01, so kTagA sorts first. The tests that
// take allResources().at(1) for the neighbour depend on this order.
const QString kTagA = u"2025-03-01 08:00:00...123456"_s;
const QString kTagB = u"2025-03-01 08:00:01...654321"_s;

// What keeps the workspace's writes out.
enum class Refusal {
    // Both connections write nothing, as on a read-only disk.
    ReadOnly,
    // Another connection, as another program would, holds a write transaction on Resources.db.
    LockedElsewhere,
    // No room left on the disk of the databases.
    FullDisk,
};

} // namespace

// Makes the enum a metatype that QTest::addColumn and QFETCH can carry. The macro has to stand at
// global scope, so it follows the end of the unnamed namespace.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Refusal)

class Test_resourceoperations : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init opens a database. If it fails, Qt Test runs none of the
    // tests.
    void initTestCase() { QVERIFY(FullDisk::install()); }
    void init();
    void cleanup();

    void deleteRemovesRowAndAllItsStatistics();
    void statisticsGoAsTheWholeTableReadingTookThem_data();
    void statisticsGoAsTheWholeTableReadingTookThem();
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
    void housekeepingOnAFullDiskSaysEachFailureOnce();
    void failedWritesLeaveAWarning_data();
    void failedWritesLeaveAWarning();
    void failedWritesNameTheirReason_data();
    void failedWritesNameTheirReason();

private:
    // The lines of the log that the operation on kTagA added.
    QStringList linesLoggedBy(Operation operation);
    // Rows come back as lists of column texts in key order, so two readings can be compared whole
    // and a change in a column nobody thought of still shows.
    QList<QStringList> allResources();
    QList<QStringList> allStatistics();

    std::unique_ptr<StoreFixture> m_store;
};

void Test_resourceoperations::init()
{
    // Each case starts with an empty store, data rows included. The clock is not fixed here: a
    // test in which the date matters has to set it before it runs the operation.
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
}

void Test_resourceoperations::cleanup()
{
    m_store.reset();
    // The clock is global. A fixed time left behind would move the purge cut-off of a later test.
    Clock::useSystemClock();
}

QStringList Test_resourceoperations::linesLoggedBy(Operation operation)
{
    // Counting first and skipping that many lines afterwards leaves what the operation added,
    // given that the log grows at its end. The return value of run() is dropped, since callers
    // judge the operation by its log.
    const qsizetype linesBefore = m_store->workspace().logLines().size();
    run(operation, kTagA);
    return m_store->workspace().logLines().mid(linesBefore);
}

QList<QStringList> Test_resourceoperations::allResources()
{
    // IDTag comes first among the columns, which lets a test read the key of a row with first().
    return StoreFixture::rows(m_store->app().DBResources,
                              u"SELECT * FROM Resources ORDER BY IDTag"_s);
}

QList<QStringList> Test_resourceoperations::allStatistics()
{
    // A RecordID is the day, a bar and the tag, for example "2025-03-01|" followed by kTagB, so
    // the rows are ordered by day and then by tag.
    return StoreFixture::rows(m_store->app().DBResourcesStats,
                              u"SELECT * FROM Statistics ORDER BY RecordID"_s);
}

void Test_resourceoperations::deleteRemovesRowAndAllItsStatistics()
{
    QVERIFY(m_store->addResource(kTagA, checkedResource(u"TRUE"_s)));
    QVERIFY(m_store->addResource(kTagB, checkedResource(u"TRUE"_s)));
    // kTagA gets one day of its own and two that it shares with kTagB. A delete that went by day
    // instead of by tag would take the neighbour's rows too.
    for (const QString& day : {u"2025-01-31"_s, u"2025-03-01"_s, u"2025-03-04"_s})
        QVERIFY(m_store->addStatistics(kTagA, day));
    QVERIFY(m_store->addStatistics(kTagB, u"2025-03-01"_s));
    QVERIFY(m_store->addStatistics(kTagB, u"2025-03-04"_s));

    QVERIFY(GlobalFunctions::DeleteResource(kTagA));

    const auto resources = allResources();
    QCOMPARE(resources.size(), 1);
    QCOMPARE(resources.first().first(), kTagB);
    QCOMPARE(StoreFixture::rows(m_store->app().DBResourcesStats,
                                u"SELECT RecordID FROM Statistics ORDER BY RecordID"_s),
             (QList<QStringList>{{u"2025-03-01|"_s + kTagB}, {u"2025-03-04|"_s + kTagB}}));
}

// Deletes, resets and the purge reach the rows they remove through the key's index; they remove
// exactly what the statements that read the whole table removed (`Resource = ?` for each
// selected resource, `LogDate <= ?` for the purge), also for keys that differ only in their end
// or hold the characters the key's order turns on.
void Test_resourceoperations::statisticsGoAsTheWholeTableReadingTookThem_data()
{
    // The last column is the reference statement. It runs once for each entry of the selection,
    // with that entry bound to its placeholder.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("selection"); // the purge: the day it purges up to
    QTest::addColumn<QString>("formerly");

    const QString byResource = u"DELETE FROM Statistics WHERE Resource = ?"_s;
    const QString byDay = u"DELETE FROM Statistics WHERE LogDate <= ?"_s;
    // With an empty selection neither side runs a statement, so this case checks that the copy and
    // the original agree to begin with.
    QTest::newRow("delete none") << Operation::Delete << QStringList() << byResource;
    QTest::newRow("delete one") << Operation::Delete << QStringList{kTagA} << byResource;
    // The tag "a" is also the beginning of "ab" and of "a|b". Their rows must stay, although a
    // match by prefix would take them.
    QTest::newRow("delete one whose key begins another's")
        << Operation::Delete << QStringList{u"a"_s} << byResource;
    // In ASCII the closing brace follows the bar directly, so "a|b" and "x}y" lie on both sides of
    // that border. O'Brien adds a quote.
    QTest::newRow("delete several")
        << Operation::Delete << QStringList{kTagB, u"a|b"_s, u"x}y"_s, u"O'Brien"_s} << byResource;
    QTest::newRow("delete every one")
        << Operation::Delete
        << QStringList{kTagA, kTagB, u"a"_s, u"ab"_s, u"a|b"_s, u"x}y"_s, u"O'Brien"_s}
        << byResource;
    // This tag is not among those the test stores, and the delete still has to return true.
    QTest::newRow("delete one without statistics")
        << Operation::Delete << QStringList{u"2025-03-05 09:00:00...111111"_s} << byResource;
    QTest::newRow("reset several")
        << Operation::Reset << QStringList{kTagA, u"ab"_s, u"x}y"_s} << byResource;
    // The day itself is included: rows dated 2025-02-28 go as well.
    QTest::newRow("purge up to a day with rows")
        << Operation::Housekeeping << QStringList{u"2025-02-28"_s} << byDay;
    // No row has this date, so the border falls between the rows of 2025-01-01, which go, and
    // those of 2025-02-28, which stay.
    QTest::newRow("purge up to a day without rows")
        << Operation::Housekeeping << QStringList{u"2025-01-15"_s} << byDay;
    // No row is later than this day, so the table ends up empty.
    QTest::newRow("purge up to the last day")
        << Operation::Housekeeping << QStringList{u"2025-03-04"_s} << byDay;
}

void Test_resourceoperations::statisticsGoAsTheWholeTableReadingTookThem()
{
    QFETCH(Operation, operation);
    QFETCH(QStringList, selection);
    QFETCH(QString, formerly);
    const QStringList tags{kTagA, kTagB, u"a"_s, u"ab"_s, u"a|b"_s, u"x}y"_s, u"O'Brien"_s};
    const QStringList days{u"2024-12-31"_s, u"2025-01-01"_s, u"2025-02-28"_s, u"2025-03-01"_s,
                           u"2025-03-04"_s};
    for (qsizetype t = 0; t < tags.size(); ++t) {
        QVERIFY(m_store->addResource(tags.at(t), checkedResource(u"TRUE"_s)));
        // Each resource on days of its own, most on several.
        for (qsizetype d = 0; d < days.size(); ++d) {
            // Leaves out every third day, shifted by one for each tag. kTagA (t = 0) misses the
            // first and fourth day and gets 2025-01-01, 2025-02-28 and 2025-03-04; kTagB (t = 1)
            // misses only 2025-02-28.
            if ((t + d) % 3 != 0)
                QVERIFY(m_store->addStatistics(tags.at(t), days.at(d)));
        }
    }
    // The former statements on a copy of the file.
    const QString copy = m_store->workspace().file(u"formerly.db"_s);
    // The copy is taken after the rows are in and before the operation runs, so both files start
    // with the same content.
    QVERIFY(QFile::copy(m_store->app().DBResourcesStats.file(), copy));
    {
        // The block ends the life of this connection before the copy is read through another one.
        Database former(copy, StoreFixture::builtInKey());
        QVERIFY(former.connect());
        for (const QString& value : selection)
            QVERIFY(former.execute(formerly, {value}));
    }
    const auto expected =
        readRows(copy, StoreFixture::builtInKey(), u"SELECT * FROM Statistics ORDER BY RecordID"_s);
    // sqlite_master keeps the SQL text of tables and indexes. Comparing it also catches an index
    // that was dropped and made again in a different form, or a helper table left behind.
    const QString schema = u"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"_s;
    const auto schemaBefore = StoreFixture::rows(m_store->app().DBResourcesStats, schema);

    // For the selection 2025-02-28 the clock stands at 2025-03-30, and 30 days back from there is
    // 2025-02-28 again. The period is not set in this test, so it relies on the store starting out
    // with 30 days.
    if (operation == Operation::Housekeeping) {
        // With 30 days kept, the day 30 days back goes with everything before it.
        Clock::setFixedNow(
            QDateTime(QDate::fromString(selection.first(), Qt::ISODate).addDays(30), QTime(12, 0)));
        QVERIFY(run(operation, QString()));
    } else {
        // The operations take a single tag, so the selection is worked off one call at a time, and
        // each call has to succeed.
        for (const QString& tag : selection)
            QVERIFY(run(operation, tag));
    }

    QCOMPARE(allStatistics(), expected);
    // The file keeps its tables and indexes as they were made.
    QCOMPARE(StoreFixture::rows(m_store->app().DBResourcesStats, schema), schemaBefore);
}

void Test_resourceoperations::resetClearsCheckStateOnly()
{
    // A pending check-now request and the last duration survive a reset.
    QVERIFY(m_store->addResource(kTagA, checkedResource(u"TRUE_DONEXT"_s)));
    QVERIFY(m_store->addResource(kTagB, checkedResource(u"TRUE"_s)));
    QVERIFY(m_store->addStatistics(kTagA, u"2025-03-01"_s));
    QVERIFY(m_store->addStatistics(kTagA, u"2025-03-04"_s));
    // kTagB has statistics on a day that kTagA has too, so the reset cannot pass by clearing whole
    // days.
    QVERIFY(m_store->addStatistics(kTagB, u"2025-03-04"_s));
    // Index 1 is kTagB, because the rows are sorted by tag.
    const QStringList otherBefore = allResources().at(1);

    QVERIFY(GlobalFunctions::ResetResource(kTagA));

    const auto field = [&](const char* column) {
        return m_store->resourceField(kTagA, QString::fromLatin1(column));
    };
    QCOMPARE(field("StatusFlag"), u"TRUE_DONEXT"_s);
    QCOMPARE(field("LastCheckDuration"), u"1234"_s);
    QCOMPARE(field("Label"), u"Web front"_s);
    // A reset goes further than saving the form, which keeps the last result, its message and the
    // notified flag. The result becomes empty and not FALSE, since FALSE is what a failed check
    // leaves.
    QCOMPARE(field("CheckRunningFlag"), u"FALSE"_s);
    QCOMPARE(field("LastCheckResult"), QString());
    QCOMPARE(field("LastCheckErrorMessage"), QString());
    QCOMPARE(field("FatalErrorNotifiedFlag"), u"FALSE"_s);
    QCOMPARE(field("ConsecutiveFailedChecks"), QString());
    QCOMPARE(field("LastCheckDate"), u"1977-09-01 12:30:00"_s);

    QCOMPARE(allResources().at(1), otherBefore);
    QCOMPARE(
        StoreFixture::rows(m_store->app().DBResourcesStats, u"SELECT Resource FROM Statistics"_s),
        QList<QStringList>{{kTagB}});
}

void Test_resourceoperations::statusTransitions_data()
{
    // Before and status are the status flag ahead of the call and after it; running is the check
    // flag expected after it.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("running");

    const QString t = u"TRUE"_s;
    const QString f = u"FALSE"_s;
    const QString tNext = u"TRUE_DONEXT"_s;
    const QString fNext = u"FALSE_DONEXT"_s;

    // The running flag is "TRUE" before every case: only a switch that changes the status clears
    // it.
    QTest::newRow("pause") << Operation::Switch << t << f << f;
    QTest::newRow("pause drops a request") << Operation::Switch << tNext << f << f;
    QTest::newRow("resume") << Operation::Switch << f << t << f;
    QTest::newRow("resume drops a request") << Operation::Switch << fNext << t << f;
    // Statuses are compared exactly. An empty, lower-case or cut-off text is neither on nor off,
    // so the row stays as it is. The call still returns true, whereas a missing row gives false in
    // unknownTagChangesNothing.
    QTest::newRow("switch empty") << Operation::Switch << QString() << QString() << t;
    QTest::newRow("switch lower case") << Operation::Switch << u"true"_s << u"true"_s << t;
    QTest::newRow("switch other") << Operation::Switch << u"TRUE_"_s << u"TRUE_"_s << t;

    // A request adds _DONEXT to the state it finds, so a paused resource stays paused underneath.
    QTest::newRow("check now, monitored") << Operation::Request << t << tNext << t;
    QTest::newRow("check now, paused") << Operation::Request << f << fNext << t;
    // The suffix is not added twice: a second request leaves the status as the first one made it.
    QTest::newRow("second request, monitored") << Operation::Request << tNext << tNext << t;
    QTest::newRow("second request, paused") << Operation::Request << fNext << fNext << t;
    QTest::newRow("check now, empty") << Operation::Request << QString() << QString() << t;
    QTest::newRow("check now, lower case") << Operation::Request << u"false"_s << u"false"_s << t;
}

void Test_resourceoperations::statusTransitions()
{
    QFETCH(Operation, operation);
    QFETCH(QString, before);
    QFETCH(QString, status);
    QFETCH(QString, running);
    QVERIFY(m_store->addResource(kTagA,
                                 {{u"StatusFlag"_s, before}, {u"CheckRunningFlag"_s, u"TRUE"_s}}));
    // A neighbour with the same state shows a statement that reaches beyond its row.
    QVERIFY(m_store->addResource(kTagB,
                                 {{u"StatusFlag"_s, before}, {u"CheckRunningFlag"_s, u"TRUE"_s}}));
    const QStringList neighbour = allResources().at(1);

    QVERIFY(run(operation, kTagA));

    QCOMPARE(m_store->resourceField(kTagA, u"StatusFlag"_s), status);
    QCOMPARE(m_store->resourceField(kTagA, u"CheckRunningFlag"_s), running);
    QCOMPARE(allResources().at(1), neighbour);
}

void Test_resourceoperations::unknownTagChangesNothing_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("idTag");
    QTest::addColumn<bool>("result");

    // Spliced into the statement, the second tag would match every row.
    const QString missing = u"2025-03-05 09:00:00...111111"_s;
    const QString quoted = u"x' OR '1'='1"_s;
    // Delete and reset return true when no row matches, while switch and request return false. A
    // caller can therefore not learn from the first two whether the resource existed.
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
    QVERIFY(m_store->addResource(kTagA, checkedResource(u"TRUE"_s)));
    // The two resources start with opposite statuses, so a switch that reached all rows would show
    // in both of them.
    QVERIFY(m_store->addResource(kTagB, checkedResource(u"FALSE"_s)));
    QVERIFY(m_store->addStatistics(kTagA, u"2025-03-04"_s));
    QVERIFY(m_store->addStatistics(kTagB, u"2025-03-04"_s));
    const auto resources = allResources();
    const auto statistics = allStatistics();

    QCOMPARE(run(operation, idTag), result);

    QCOMPARE(allResources(), resources);
    QCOMPARE(allStatistics(), statistics);
}

void Test_resourceoperations::tagWithQuoteIsAKeyLikeAnyOther()
{
    const QString tag = u"O'Brien's server"_s;
    QVERIFY(m_store->addResource(tag, checkedResource(u"TRUE"_s)));
    QVERIFY(m_store->addResource(kTagB, checkedResource(u"TRUE"_s)));
    QVERIFY(m_store->addStatistics(tag, u"2025-03-04"_s));
    QVERIFY(m_store->addStatistics(kTagB, u"2025-03-04"_s));

    // The steps build on one another. The request turns TRUE into TRUE_DONEXT, the switch drops
    // that and pauses, the reset removes the tag's statistics and leaves one row of kTagB, and the
    // delete removes the resource itself.
    QVERIFY(GlobalFunctions::RequestImmediateCheck(tag));
    QCOMPARE(m_store->resourceField(tag, u"StatusFlag"_s), u"TRUE_DONEXT"_s);
    QVERIFY(GlobalFunctions::SwitchResourceStatus(tag));
    QCOMPARE(m_store->resourceField(tag, u"StatusFlag"_s), u"FALSE"_s);
    QVERIFY(GlobalFunctions::ResetResource(tag));
    QCOMPARE(m_store->resourceField(tag, u"LastCheckDate"_s), u"1977-09-01 12:30:00"_s);
    QCOMPARE(allStatistics().size(), 1);
    QVERIFY(GlobalFunctions::DeleteResource(tag));

    QCOMPARE(StoreFixture::rows(m_store->app().DBResources,
                                u"SELECT IDTag, StatusFlag FROM Resources"_s),
             (QList<QStringList>{{kTagB, u"TRUE"_s}}));
    QCOMPARE(
        StoreFixture::rows(m_store->app().DBResourcesStats, u"SELECT Resource FROM Statistics"_s),
        QList<QStringList>{{kTagB}});
}

void Test_resourceoperations::housekeepingClearsRunningFlags()
{
    Database& db = m_store->app().DBResources;
    // Running, empty and never written all have to end as FALSE. Only the row that already holds
    // FALSE may be left out of the update.
    const Record running{{u"CheckRunningFlag"_s, u"TRUE"_s}};
    const Record empty{{u"CheckRunningFlag"_s, QString()}};
    const Record idle{{u"CheckRunningFlag"_s, u"FALSE"_s}};
    QVERIFY(m_store->addResource(u"a-running"_s, running));
    QVERIFY(m_store->addResource(u"b-empty"_s, empty));
    QVERIFY(m_store->addResource(u"c-idle"_s, idle));
    QVERIFY(m_store->addResource(u"d-never-written"_s)); // NULL reads as empty
    // Records every rewritten row, so that a needless rewrite of an idle row shows.
    QVERIFY(db.execute(u"CREATE TABLE Rewritten (IDTag VARCHAR)"_s));
    // SQLite fires this trigger for each row that an UPDATE touches, even if the new value equals
    // the old one. The final flags alone could not show such a rewrite.
    QVERIFY(db.execute(u"CREATE TRIGGER Audit AFTER UPDATE ON Resources BEGIN "
                       "INSERT INTO Rewritten VALUES (new.IDTag); END"_s));

    QVERIFY(GlobalFunctions::ResetCheckFlagsAndPurgeStatistics());

    // Read through a connection of its own: only committed changes show there.
    const QString file = Paths::databaseFile(u"Resources.db"_s);
    QCOMPARE(readRows(file, StoreFixture::builtInKey(),
                      u"SELECT IDTag, CheckRunningFlag FROM Resources ORDER BY IDTag"_s),
             (QList<QStringList>{{u"a-running"_s, u"FALSE"_s},
                                 {u"b-empty"_s, u"FALSE"_s},
                                 {u"c-idle"_s, u"FALSE"_s},
                                 {u"d-never-written"_s, u"FALSE"_s}}));
    // The missing c-idle is the point of this list: its flag was FALSE already, so its row was not
    // written.
    QCOMPARE(
        readRows(file, StoreFixture::builtInKey(), u"SELECT IDTag FROM Rewritten ORDER BY IDTag"_s),
        (QList<QStringList>{{u"a-running"_s}, {u"b-empty"_s}, {u"d-never-written"_s}}));
    // SQLite refuses to begin a transaction inside another, so a successful begin shows that none
    // was left open. The rollback then ends this probe.
    QVERIFY2(db.beginTransaction(), "the housekeeping left its transaction open");
    QVERIFY(db.rollback());
}

void Test_resourceoperations::housekeepingPurgesOldStatistics_data()
{
    // The period is a QVariant because both a number and a text have to lead to the same kind of
    // cut-off.
    QTest::addColumn<QVariant>("logPeriod");
    // The times 00:00:01 and 23:59:59 lie at the edges of a day and must not move the cut-off.
    // From 2025-03-05, five days back is 2025-02-28 and 25 more is 2025-02-03.
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QStringList>("kept");

    // With 30 days the cut-off falls on the day 30 days back, which goes with everything before.
    QTest::newRow("30 days, March of a common year")
        << QVariant(30) << QDateTime(QDate(2025, 3, 5), QTime(0, 0, 1))
        << QStringList{u"2024-12-31"_s, u"2025-02-02"_s, u"2025-02-03"_s}
        << QStringList{u"2025-02-04"_s, u"2025-03-04"_s, u"2025-03-05"_s};
    // February has 29 days in 2024, so 30 days before March 5 is February 4, one day later than in
    // 2025.
    QTest::newRow("30 days, March of a leap year")
        << QVariant(30) << QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59))
        << QStringList{u"2024-02-04"_s} << QStringList{u"2024-02-05"_s, u"2024-02-29"_s};
    // Ten days back is 2024-12-31, and 20 more is 2024-12-11.
    QTest::newRow("30 days, across the new year")
        << QVariant(30) << QDateTime(QDate(2025, 1, 10), QTime(12, 0))
        << QStringList{u"2024-12-11"_s} << QStringList{u"2024-12-12"_s, u"2025-01-01"_s};
    // After loading, every setting is the stored text.
    QTest::newRow("365 days as stored text")
        << QVariant(u"365"_s) << QDateTime(QDate(2025, 3, 5), QTime(12, 0))
        << QStringList{u"2024-02-29"_s, u"2024-03-05"_s}
        << QStringList{u"2024-03-06"_s, u"2025-03-05"_s};
    // Five days back is 2025-02-28, 28 more is 2025-01-31, 31 more is 2024-12-31, and the
    // remaining 26 lead to 2024-12-05.
    QTest::newRow("90 days as stored text")
        << QVariant(u"90"_s) << QDateTime(QDate(2025, 3, 5), QTime(12, 0))
        << QStringList{u"2024-12-05"_s} << QStringList{u"2024-12-06"_s};
}

void Test_resourceoperations::housekeepingPurgesOldStatistics()
{
    QFETCH(QVariant, logPeriod);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, kept);
    Clock::setFixedNow(now);
    m_store->app().ConfigDetails.insert(ConfigKey::LogPeriod, logPeriod);
    // Only kTagA gets a resource. The statistics of kTagB belong to no stored resource and still
    // have to follow the same cut-off, because the purge goes by date.
    QVERIFY(m_store->addResource(kTagA));
    for (const QString& day : deleted + kept) {
        QVERIFY(m_store->addStatistics(kTagA, day));
        QVERIFY(m_store->addStatistics(kTagB, day));
    }

    QVERIFY(GlobalFunctions::ResetCheckFlagsAndPurgeStatistics());

    QList<QStringList> expected;
    // Sorted as text, ISO dates are in order of time. With kTagA added before kTagB for each day,
    // the list matches the ORDER BY of the query below.
    kept.sort();
    for (const QString& day : kept)
        expected << QStringList{day, kTagA} << QStringList{day, kTagB};
    QCOMPARE(StoreFixture::rows(
                 m_store->app().DBResourcesStats,
                 u"SELECT LogDate, Resource FROM Statistics ORDER BY LogDate, Resource"_s),
             expected);
}

void Test_resourceoperations::housekeepingWithoutResourcesStillPurges()
{
    Clock::setFixedNow(QDateTime(QDate(2025, 3, 5), QTime(12, 0)));
    // Thirty days before 2025-03-05 is 2025-02-03, the last day to go; 2025-02-04 is the first to
    // stay. There is no resource and so no flag to clear, which must not end the housekeeping
    // before the purge.
    QVERIFY(m_store->addStatistics(kTagA, u"2025-02-03"_s));
    QVERIFY(m_store->addStatistics(kTagA, u"2025-02-04"_s));

    QVERIFY(GlobalFunctions::ResetCheckFlagsAndPurgeStatistics());

    QCOMPARE(
        StoreFixture::rows(m_store->app().DBResourcesStats, u"SELECT LogDate FROM Statistics"_s),
        QList<QStringList>{{u"2025-02-04"_s}});
    // The same probe as in housekeepingClearsRunningFlags, here for the path on which there was no
    // flag to write.
    QVERIFY2(m_store->app().DBResources.beginTransaction(),
             "the housekeeping left its transaction open");
    QVERIFY(m_store->app().DBResources.rollback());
}

void Test_resourceoperations::housekeepingWithoutConnectionsWarns_data()
{
    QTest::addColumn<bool>("resourcesOpen");

    // The statistics connection is closed in both cases; the column only tells whether the
    // resources connection stays open.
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

    // Catching the exception turns it into an ordinary failure of this case that carries its text.
    try {
        GlobalFunctions::ResetCheckFlagsAndPurgeStatistics();
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }

    const QStringList added = m_store->workspace().logLines().mid(linesBefore);
    // One warning is expected in both cases, so with neither database connected the function must
    // not complain about each of them in turn.
    QCOMPARE(added.size(), 1);
    QVERIFY2(added.first().contains(u" | Warning | "_s), qPrintable(added.first()));
}

// The quit's housekeeping on a full disk: the running flags are one transaction, and what it
// could not write is said once, with the reason; the purge after it says its own once.
void Test_resourceoperations::housekeepingOnAFullDiskSaysEachFailureOnce()
{
    // Three resources have the running flag set. Written and reported row by row, they would give
    // three warnings where one is expected.
    for (const QString& tag : {kTagA, kTagB, u"2025-03-01 08:00:02...111111"_s})
        QVERIFY(m_store->addResource(tag, checkedResource(u"TRUE"_s)));
    // This row is far older than the cut-off of 2025-02-03, so the purge has something to delete
    // and can run into the full disk.
    QVERIFY(m_store->addStatistics(kTagA, u"2024-03-01"_s));
    Clock::setFixedNow(QDateTime(QDate(2025, 3, 5), QTime(12, 0)));
    const qsizetype linesBefore = m_store->workspace().logLines().size();
    {
        // The disk counts as full while this object lives. Leaving the block gives the room back
        // for the second run.
        const FullDisk full(Paths::databasesDir());
        // The result is true although neither write went through, so the log is the place where
        // the failure can be seen.
        QVERIFY(GlobalFunctions::ResetCheckFlagsAndPurgeStatistics());
    }
    // The messages are cut at a count taken from logLines, which relies on one message for each
    // line.
    const QStringList added = m_store->workspace().logMessages().mid(linesBefore);
    // The failure of the running flags does not keep the purge from being tried, hence a second
    // message.
    QCOMPARE(added.size(), 2);
    QCOMPARE(added.at(0), u"GlobalFunctions.ResetCheckFlagsAndPurgeStatistics: running flags not "
                          "written... 13: database or disk is full"_s);
    QCOMPARE(added.at(1), u"GlobalFunctions.ResetCheckFlagsAndPurgeStatistics: statistics purge "
                          "not written... 13: database or disk is full"_s);

    // With room again, the next housekeeping does it all.
    QVERIFY(GlobalFunctions::ResetCheckFlagsAndPurgeStatistics());
    // The total has not grown, so the second run logged nothing.
    QCOMPARE(m_store->workspace().logMessages().size(), added.size() + linesBefore);
    for (const QStringList& row : StoreFixture::rows(m_store->app().DBResources,
                                                     u"SELECT CheckRunningFlag FROM Resources"_s))
        QCOMPARE(row.value(0), u"FALSE"_s);
    QVERIFY(allStatistics().isEmpty());
}

void Test_resourceoperations::failedWritesLeaveAWarning_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("operationName");

    // Housekeeping is not in this table, because its warnings name no tag while the test looks for
    // kTagA in each line.
    QTest::newRow("delete") << Operation::Delete << u"GlobalFunctions.DeleteResource"_s;
    QTest::newRow("reset") << Operation::Reset << u"GlobalFunctions.ResetResource"_s;
    QTest::newRow("switch") << Operation::Switch << u"GlobalFunctions.SwitchResourceStatus"_s;
    QTest::newRow("request") << Operation::Request << u"GlobalFunctions.RequestImmediateCheck"_s;
}

void Test_resourceoperations::failedWritesLeaveAWarning()
{
    QFETCH(Operation, operation);
    QFETCH(QString, operationName);
    QVERIFY(m_store->addResource(kTagA, checkedResource(u"TRUE"_s)));
    QVERIFY(m_store->addStatistics(kTagA, u"2025-03-01"_s));
    // Both connections refuse every write from here on, as a full disk or a locked file would.
    QVERIFY(m_store->app().DBResources.execute(u"PRAGMA query_only = ON"_s));
    QVERIFY(m_store->app().DBResourcesStats.execute(u"PRAGMA query_only = ON"_s));

    const QStringList added = linesLoggedBy(operation);

    // The loop below would pass on an empty list, so at least one line is demanded first. If an
    // operation logs several, each has to name the operation and the tag.
    QVERIFY(!added.isEmpty());
    for (const QString& line : added) {
        QVERIFY2(line.contains(u" | Warning | "_s + operationName + u": "_s), qPrintable(line));
        QVERIFY2(line.contains(kTagA + u" not written... "_s), qPrintable(line));
    }
}

// Each warning of a write that failed ends with the reason the engine gave when it failed,
// also where a transaction or an attachment was undone after the failure (which leaves the
// connection itself without an error). The statistics file is attached at the first write of
// the run, or was already.
void Test_resourceoperations::failedWritesNameTheirReason_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("operationName");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<bool>("attachedBefore");

    const QList<std::pair<Operation, QString>> operations{
        {Operation::Delete, u"GlobalFunctions.DeleteResource"_s},
        {Operation::Reset, u"GlobalFunctions.ResetResource"_s},
        {Operation::Switch, u"GlobalFunctions.SwitchResourceStatus"_s},
        {Operation::Request, u"GlobalFunctions.RequestImmediateCheck"_s},
        {Operation::Housekeeping, u"GlobalFunctions.ResetCheckFlagsAndPurgeStatistics"_s}};
    // Five operations, two states of the attachment and three refusals make 5 x 2 x 3 = 30 cases.
    for (const auto& [operation, name] : operations) {
        for (const bool attached : {false, true}) {
            const char* when = attached ? "attached before" : "attached now";
            QTest::addRow("%s, read-only, %s", qPrintable(name), when)
                << operation << name << Refusal::ReadOnly << attached;
            QTest::addRow("%s, locked elsewhere, %s", qPrintable(name), when)
                << operation << name << Refusal::LockedElsewhere << attached;
            QTest::addRow("%s, full disk, %s", qPrintable(name), when)
                << operation << name << Refusal::FullDisk << attached;
        }
    }
}

void Test_resourceoperations::failedWritesNameTheirReason()
{
    QFETCH(Operation, operation);
    QFETCH(QString, operationName);
    QFETCH(Refusal, refusal);
    QFETCH(bool, attachedBefore);
    // Puts the cut-off at 2025-02-03, between the two statistics rows added below, so that
    // housekeeping has one to purge and one to keep.
    Clock::setFixedNow(QDateTime(QDate(2025, 3, 5), QTime(12, 0)));
    QVERIFY(m_store->addResource(kTagA, checkedResource(u"TRUE"_s)));
    QVERIFY(m_store->addStatistics(kTagA, u"2024-03-01"_s));
    QVERIFY(m_store->addStatistics(kTagA, u"2025-03-01"_s));
    if (attachedBefore) {
        // The writer itself goes at the end of this block. The case relies on the attachment
        // staying with the workspace's connection.
        StatisticsWriter writer = StatisticsWriter::ofWorkspace();
        QVERIFY2(writer.attach(), qPrintable(writer.errorString()));
    }
    // This connection and the full disk are declared outside the switch, because the lock and the
    // lack of room have to last until the operation has run. The connection is opened only in the
    // locked case.
    Database other(Paths::databaseFile(u"Resources.db"_s), StoreFixture::builtInKey());
    std::optional<FullDisk> full;
    QString reason;
    switch (refusal) {
    case Refusal::ReadOnly:
        QVERIFY(m_store->app().DBResources.execute(u"PRAGMA query_only = ON"_s));
        QVERIFY(m_store->app().DBResourcesStats.execute(u"PRAGMA query_only = ON"_s));
        reason = u"8: attempt to write a readonly database"_s;
        break;
    case Refusal::LockedElsewhere:
        QVERIFY(other.connect());
        // SQLite lets one connection at a time write to a file, so this open transaction is enough
        // to refuse the workspace's own write.
        QVERIFY(other.beginWriting(u"Resources"_s));
        reason = u"5: database is locked"_s;
        break;
    case Refusal::FullDisk:
        // The disk becomes full only here, after the rows were stored and the statistics file
        // possibly attached, so that those preparations cannot fail with it.
        full.emplace(Paths::databasesDir());
        reason = u"13: database or disk is full"_s;
        break;
    }

    const QStringList added = linesLoggedBy(operation);

    // Without this check an operation that failed silently would pass, since the loop would have
    // no line to look at.
    QVERIFY(!added.isEmpty());
    for (const QString& line : added) {
        QVERIFY2(line.contains(u" | Warning | "_s + operationName + u": "_s), qPrintable(line));
        // Nothing may follow the reason. What stands before "not written" is left open, because it
        // is the tag for the operations on a resource and a description, such as "running flags",
        // for housekeeping.
        QVERIFY2(line.endsWith(u" not written... "_s + reason), qPrintable(line));
    }
}

// The tests run without a GUI, on a QCoreApplication. The moc output has to be included below, as
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(Test_resourceoperations)
#include "tst_resourceoperations.moc"
