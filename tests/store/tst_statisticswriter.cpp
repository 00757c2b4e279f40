#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "platform/Transaction.h"
#include "store/ResourceChanges.h"
#include "store/StatisticsWriter.h"
#include "support/FullDisk.h"
#include "support/StoreFixture.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kDay = u"2025-03-03"_s;
const QString kYesterday = u"2025-03-02"_s;
const QString kFirst = u"2025-03-01 08:00:00...111111"_s;
const QString kSecond = u"2025-03-01 08:00:00...222222"_s;
const QString kThird = u"2025-03-01 08:00:00...333333"_s;
// Stands for NULL in a stored row of the tables below.
const QString kNull = u"<NULL>"_s;

QDateTime at(const QString& sqlDateTime)
{
    return *SqlDate::parseDateTime(sqlDateTime);
}

// "10:00:00 S 153": a success of 153 ms at 10:00:00 today; "F" a failure, "X" a fatal one.
// A time with a date in front is taken as it stands.
StatisticsWriter::Result result(const QString& idTag, const QString& text)
{
    const QStringList parts = text.split(u' ');
    const QString when =
        parts.size() == 4 ? parts.at(0) + u' ' + parts.at(1) : kDay + u' ' + parts.at(0);
    const QString kind = parts.at(parts.size() - 2);
    return {idTag, at(when), kind == u"S", kind == u"X", parts.last().toInt()};
}

} // namespace

// The one writer of the Statistics table: results wait in a table of their own and are folded
// into their day's row, which then holds what it would have held had each result been added
// by itself.
class Test_statisticswriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(FullDisk::install()); }
    void init();
    void cleanup();

    void foldedRowIsTheRowOfSingleResults_data();
    void foldedRowIsTheRowOfSingleResults();
    void settleFoldsTheResourcesDaysOldestFirst();
    void resultsAfterASettleJoinTheirRow();
    void settlingEverythingLeavesTheFileAsItWas();
    void pendingResultsSurviveTheConnections();
    void resultsLeftInTheStatisticsFileAreFolded();
    void removalAndPurgeTakePendingResultsAlong();
    void foldingFoldsPastDaysAndResultsWaitingAnHour();
    void foldingAlwaysMovesOn();
    void foldingAsksForStepsOnlyWhenDue();
    void failedFoldLeavesEverythingAsItWas();
    void settlingOnAFullDiskSaysWhy_data();
    void settlingOnAFullDiskSaysWhy();
    void deletionsOutsideFoldingStillZeroTheirPages_data();
    void deletionsOutsideFoldingStillZeroTheirPages();

private:
    AppState& app() { return m_store->app(); }
    StatisticsWriter writer() { return StatisticsWriter::ofWorkspace(); }
    bool append(const QString& idTag, const QString& text)
    {
        StatisticsWriter w = writer();
        return w.append(result(idTag, text));
    }
    // The stored row: ChecksTotal to RawLogs, NULL as kNull; empty without a row.
    QStringList row(const QString& idTag, const QString& day = kDay)
    {
        const auto rows = StoreFixture::rows(
            app().DBResourcesStats,
            u"SELECT ifnull(ChecksTotal, '<NULL>'), ifnull(ChecksSuccesses, '<NULL>'), "
            "ifnull(ChecksErrors, '<NULL>'), ifnull(ChecksFatalErrors, '<NULL>'), "
            "ifnull(ChecksFatalErrorHours, '<NULL>'), ifnull(RawLogs, '<NULL>') FROM Statistics "
            "WHERE RecordID = ?"_s,
            {day + u'|' + idTag});
        return rows.isEmpty() ? QStringList() : rows.first();
    }
    // The results still waiting, as "resource day entry".
    QStringList pending()
    {
        QStringList waiting;
        for (const QStringList& r : StoreFixture::rows(
                 app().DBResources, u"SELECT Resource, LogDate, Entry FROM PendingStatistics ORDER "
                                    "BY Resource, LogDate, Seq"_s))
            waiting.append(r.join(u' '));
        return waiting;
    }
    // Both files' tables and indexes.
    QStringList schema()
    {
        QStringList tables;
        for (Database* db : {&app().DBResources, &app().DBResourcesStats}) {
            for (const QStringList& r :
                 StoreFixture::rows(*db, u"SELECT type, name, sql FROM sqlite_master ORDER BY "
                                         "name"_s))
                tables.append(db->file() + u'|' + r.join(u'|'));
        }
        return tables;
    }

    std::unique_ptr<StoreFixture> m_store;
};

void Test_statisticswriter::init()
{
    Clock::setFixedNow(at(kDay + u" 10:40:00"_s));
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
}

void Test_statisticswriter::cleanup()
{
    m_store.reset();
    Clock::useSystemClock();
}

void Test_statisticswriter::foldedRowIsTheRowOfSingleResults_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QStringList>("expected");

    const QString e1 = kDay + u" 10:00:00,1,7|"_s;
    QTest::newRow("first result of the day")
        << QStringList() << QStringList{u"10:00:00 S 153"_s}
        << QStringList{u"1"_s, u"1"_s, u"0"_s, u"0"_s, u""_s, kDay + u" 10:00:00,1,153|"_s};
    QTest::newRow("day of failures, fatal and not, and a negative duration")
        << QStringList()
        << QStringList{u"09:59:00 F 30000"_s, u"09:59:30 X 30000"_s, u"10:01:00 X 5"_s,
                       u"10:02:00 S -3"_s}
        << QStringList{u"4"_s,
                       u"1"_s,
                       u"3"_s,
                       u"2"_s,
                       u"09,10,"_s,
                       kDay + u" 09:59:00,0,30000|\n"_s + kDay + u" 09:59:30,0,30000|\n"_s + kDay +
                           u" 10:01:00,0,5|\n"_s + kDay + u" 10:02:00,1,-3|"_s};
    QTest::newRow("row of the day")
        << QStringList{u"5"_s, u"4"_s, u"1"_s, u"0"_s, u""_s, u"earlier|"_s}
        << QStringList{u"10:00:00 S 7"_s}
        << QStringList{u"6"_s, u"5"_s, u"1"_s, u"0"_s, u""_s, u"earlier|\n"_s + e1};
    QTest::newRow("a counter no result touches keeps its text")
        << QStringList{u"007"_s, u"007"_s, u"007"_s, u"007"_s, u"08,"_s, u"earlier|"_s}
        << QStringList{u"10:00:00 S 7"_s}
        << QStringList{u"8"_s, u"8"_s, u"007"_s, u"007"_s, u"08,"_s, u"earlier|\n"_s + e1};
    QTest::newRow("a failure that is not fatal")
        << QStringList{u"007"_s, u"007"_s, u"007"_s, u"007"_s, u"08,"_s, u"earlier|"_s}
        << QStringList{u"10:00:00 F 7"_s}
        << QStringList{u"8"_s,   u"007"_s, u"8"_s,
                       u"007"_s, u"08,"_s, u"earlier|\n"_s + kDay + u" 10:00:00,0,7|"_s};
    QTest::newRow("counters stop at the largest number")
        << QStringList{u"2147483647"_s, u"0"_s, u"2147483647"_s, u"2147483647"_s, u""_s, u""_s}
        << QStringList{u"10:00:00 X 1"_s, u"11:00:00 X 1"_s}
        << QStringList{u"2147483647"_s,
                       u"0"_s,
                       u"2147483647"_s,
                       u"2147483647"_s,
                       u"10,11,"_s,
                       u"\n"_s + kDay + u" 10:00:00,0,1|\n"_s + kDay + u" 11:00:00,0,1|"_s};
    QTest::newRow("empty and missing texts")
        << QStringList{kNull, u""_s, kNull, u""_s, kNull, kNull}
        << QStringList{u"10:00:00 S 7"_s, u"10:30:00 X 9"_s}
        << QStringList{u"2"_s, u"1"_s,   u"1"_s,
                       u"1"_s, u"10,"_s, u"\n"_s + e1 + u"\n"_s + kDay + u" 10:30:00,0,9|"_s};
}

void Test_statisticswriter::foldedRowIsTheRowOfSingleResults()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, results);
    QFETCH(QStringList, expected);

    if (!stored.isEmpty()) {
        QStringList values{kDay + u'|' + kFirst, kDay, kFirst};
        QStringList marks{u"?"_s, u"?"_s, u"?"_s};
        for (const QString& value : stored) {
            if (value == kNull) {
                marks.append(u"NULL"_s);
            } else {
                marks.append(u"?"_s);
                values.append(value);
            }
        }
        QVERIFY(app().DBResourcesStats.execute(
            u"INSERT INTO Statistics VALUES (%1)"_s.arg(marks.join(u", "_s)), values));
    }
    for (const QString& text : results)
        QVERIFY(append(kFirst, text));
    // Not in the row before it is folded.
    QCOMPARE(row(kFirst).value(5), stored.value(5));

    StatisticsWriter w = writer();
    QVERIFY2(w.settle(kFirst), qPrintable(w.errorString()));
    QCOMPARE(row(kFirst), expected);
    QVERIFY(pending().isEmpty());
    // Every value is stored as text, as it always was.
    QCOMPARE(StoreFixture::rows(app().DBResourcesStats,
                                u"SELECT DISTINCT typeof(RecordID) || typeof(LogDate) || "
                                "typeof(Resource) || typeof(ChecksTotal) || "
                                "typeof(ChecksSuccesses) || typeof(ChecksErrors) || "
                                "typeof(ChecksFatalErrors) || typeof(ChecksFatalErrorHours) || "
                                "typeof(RawLogs) FROM Statistics"_s),
             QList<QStringList>{{QString(u"text"_s).repeated(9)}});
}

void Test_statisticswriter::settleFoldsTheResourcesDaysOldestFirst()
{
    QVERIFY(append(kFirst, kYesterday + u" 23:59:59 S 1"_s));
    QVERIFY(append(kSecond, u"00:00:01 S 2"_s));
    QVERIFY(append(kFirst, u"00:00:02 F 3"_s));

    StatisticsWriter w = writer();
    QVERIFY(w.settle(kFirst));
    QCOMPARE(row(kFirst, kYesterday).value(5), kYesterday + u" 23:59:59,1,1|"_s);
    QCOMPARE(row(kFirst).value(5), kDay + u" 00:00:02,0,3|"_s);
    // The rows come back in the order they were made: the earlier day first.
    QCOMPARE(StoreFixture::rows(app().DBResourcesStats,
                                u"SELECT LogDate FROM Statistics WHERE Resource = ?"_s, {kFirst}),
             (QList<QStringList>{{kYesterday}, {kDay}}));
    // Another resource's results wait for its own readers.
    QVERIFY(row(kSecond).isEmpty());
    QCOMPARE(pending(), QStringList{kSecond + u' ' + kDay + u' ' + kDay + u" 00:00:01,1,2|"_s});
}

void Test_statisticswriter::resultsAfterASettleJoinTheirRow()
{
    QVERIFY(append(kFirst, u"10:00:00 S 1"_s));
    QVERIFY(writer().settle(kFirst));
    QVERIFY(append(kFirst, u"10:01:00 S 2"_s));
    QVERIFY(append(kFirst, u"10:02:00 S 3"_s));
    QVERIFY(writer().settle(kFirst));
    QCOMPARE(row(kFirst), (QStringList{u"3"_s, u"3"_s, u"0"_s, u"0"_s, u""_s,
                                       kDay + u" 10:00:00,1,1|\n"_s + kDay + u" 10:01:00,1,2|\n"_s +
                                           kDay + u" 10:02:00,1,3|"_s}));
}

// Before a backup and at quit: every row complete, and the file holds its own tables alone.
void Test_statisticswriter::settlingEverythingLeavesTheFileAsItWas()
{
    // Followed row by row as the scheduler and the list follow it.
    ResourceChanges::now(app().DBResources);
    const QStringList before = schema();
    QVERIFY(append(kFirst, u"10:00:00 S 1"_s));
    QVERIFY(append(kSecond, kYesterday + u" 12:00:00 X 2"_s));
    QVERIFY(append(kThird, u"10:00:01 F 3"_s));
    QVERIFY(schema() != before);

    StatisticsWriter w = writer();
    QVERIFY2(w.settleAll(), qPrintable(w.errorString()));
    QCOMPARE(schema(), before);
    QCOMPARE(row(kFirst).value(0), u"1"_s);
    QCOMPARE(row(kSecond, kYesterday).value(4), u"12,"_s);
    QCOMPARE(row(kThird).value(2), u"1"_s);
    // Nothing waits: settling again changes nothing and needs no table.
    QVERIFY(w.settleAll());
    QCOMPARE(schema(), before);

    // Monitoring goes on after a backup.
    QVERIFY(append(kFirst, u"10:01:00 S 4"_s));
    QVERIFY(writer().settleAll());
    QCOMPARE(row(kFirst).value(0), u"2"_s);
    QCOMPARE(schema(), before);
}

// A result committed with its resource row is kept when the program dies before folding it:
// the next run's connections fold it.
void Test_statisticswriter::pendingResultsSurviveTheConnections()
{
    // As a drain writes a result: its resource row and its statistics in one transaction.
    StatisticsWriter w = writer();
    QVERIFY(w.attach());
    Transaction drain(app().DBResources, u"Resources"_s);
    QVERIFY(drain.isOpen());
    QVERIFY(app().DBResources.execute(u"INSERT INTO Resources (IDTag) VALUES (?)"_s, {kFirst}));
    QVERIFY(w.append(result(kFirst, u"10:00:00 S 1"_s)));
    QVERIFY(drain.commit());
    QVERIFY(append(kFirst, u"10:00:30 S 2"_s));

    for (Database* db : {&app().DBResources, &app().DBResourcesStats}) {
        db->close();
        QVERIFY(db->connect());
    }
    QCOMPARE(pending().size(), 2);
    QVERIFY(writer().settle(kFirst));
    QCOMPARE(row(kFirst).value(0), u"2"_s);
    QCOMPARE(m_store->resourceField(kFirst, u"IDTag"_s), kFirst);
}

// Earlier runs kept pending results in the statistics file: a run that ended before folding
// them left them there. They are folded in their order, before those waiting in the resource
// file for the same row, and the statistics file goes back to its own tables.
void Test_statisticswriter::resultsLeftInTheStatisticsFileAreFolded()
{
    Database& stats = app().DBResourcesStats;
    const QStringList before = schema();
    QVERIFY(stats.execute(u"CREATE TABLE PendingStatistics (Resource VARCHAR NOT NULL, LogDate "
                          "VARCHAR NOT NULL, Seq INTEGER NOT NULL, Entry VARCHAR NOT NULL, "
                          "Outcome INTEGER NOT NULL, PRIMARY KEY (Resource, LogDate, Seq)) "
                          "WITHOUT ROWID"_s));
    const QList<QStringList> left{
        {kFirst, kYesterday, u"1"_s, kYesterday + u" 23:59:00,0,5|"_s, u"2"_s},
        {kFirst, kDay, u"1"_s, kDay + u" 09:00:00,1,7|"_s, u"0"_s},
        {kFirst, kDay, u"2"_s, kDay + u" 09:30:00,0,9|"_s, u"1"_s},
        {kSecond, kDay, u"1"_s, kDay + u" 09:10:00,1,3|"_s, u"0"_s}};
    for (const QStringList& r : left)
        QVERIFY(stats.execute(u"INSERT INTO PendingStatistics VALUES (?, ?, ?, ?, ?)"_s, r));
    // Nothing has attached yet: a reader's settling finds them.
    QVERIFY(writer().settle(kSecond));
    QCOMPARE(row(kSecond).mid(0, 2), (QStringList{u"1"_s, u"1"_s}));

    QVERIFY(append(kFirst, u"10:00:00 S 11"_s));
    QCOMPARE(pending().size(), 4);
    StatisticsWriter w = writer();
    QVERIFY2(w.settleAll(), qPrintable(w.errorString()));
    QCOMPARE(row(kFirst, kYesterday),
             (QStringList{u"1"_s, u"0"_s, u"1"_s, u"1"_s, u"23,"_s, left.at(0).at(3)}));
    QCOMPARE(row(kFirst), (QStringList{u"3"_s, u"2"_s, u"1"_s, u"0"_s, u""_s,
                                       left.at(1).at(3) + u'\n' + left.at(2).at(3) + u'\n' + kDay +
                                           u" 10:00:00,1,11|"_s}));
    QCOMPARE(schema(), before);
}

void Test_statisticswriter::removalAndPurgeTakePendingResultsAlong()
{
    for (const QString& tag : {kFirst, kSecond}) {
        QVERIFY(append(tag, kYesterday + u" 10:00:00 S 1"_s));
        QVERIFY(writer().settle(tag));
        QVERIFY(append(tag, kYesterday + u" 11:00:00 S 2"_s));
        QVERIFY(append(tag, u"10:00:00 S 3"_s));
        QVERIFY(writer().settle(tag));
        QVERIFY(append(tag, u"10:30:00 S 4"_s));
        QVERIFY(append(tag, kYesterday + u" 12:00:00 S 5"_s));
    }

    QVERIFY(writer().removeResource(kFirst));
    QVERIFY(row(kFirst, kYesterday).isEmpty());
    QVERIFY(row(kFirst).isEmpty());
    QCOMPARE(pending().filter(kFirst), QStringList());
    QCOMPARE(pending().filter(kSecond).size(), 2);

    QVERIFY(writer().purgeUpTo(QDate(2025, 3, 2)));
    QVERIFY(row(kSecond, kYesterday).isEmpty());
    QCOMPARE(pending(), QStringList{kSecond + u' ' + kDay + u' ' + kDay + u" 10:30:00,1,4|"_s});
    QVERIFY(writer().settle(kSecond));
    QCOMPARE(row(kSecond).value(0), u"2"_s);
}

void Test_statisticswriter::foldingFoldsPastDaysAndResultsWaitingAnHour()
{
    QVERIFY(append(kFirst, kYesterday + u" 23:59:00 S 1"_s));
    QVERIFY(append(kSecond, u"09:40:00 S 2"_s));
    QVERIFY(append(kSecond, u"10:20:00 S 3"_s));
    QVERIFY(append(kThird, u"09:40:01 S 4"_s));

    StatisticsWriter::Folding folding;
    StatisticsWriter w = writer();
    // 10:40:00: the first resource's day is over and the second's oldest result waited an hour.
    QVERIFY(!folding.step(w, 1000));
    QCOMPARE(row(kFirst, kYesterday).value(0), u"1"_s);
    QCOMPARE(row(kSecond).value(0), u"2"_s);
    QCOMPARE(pending(), QStringList{kThird + u' ' + kDay + u' ' + kDay + u" 09:40:01,1,4|"_s});

    // A round through the results is followed by a pause.
    const QDateTime nextRound =
        at(kDay + u" 10:40:00"_s).addSecs(StatisticsWriter::Folding::kRoundPauseSecs);
    Clock::setFixedNow(nextRound.addSecs(-1));
    QVERIFY(!folding.step(w, 1000));
    QCOMPARE(pending().size(), 1);
    Clock::setFixedNow(nextRound);
    QVERIFY(!folding.step(w, 1000));
    QVERIFY(pending().isEmpty());
    QCOMPARE(row(kThird).value(0), u"1"_s);
}

void Test_statisticswriter::foldingAlwaysMovesOn()
{
    for (const QString& tag : {kFirst, kSecond})
        QVERIFY(append(tag, kYesterday + u" 12:00:00 S 1"_s));
    StatisticsWriter::Folding folding;
    StatisticsWriter w = writer();
    // Without time to spare a step still folds a row; the next one goes on from there.
    QVERIFY(folding.step(w, 0));
    QCOMPARE(pending().size(), 1);
    QVERIFY(folding.step(w, 0));
    QVERIFY(pending().isEmpty());
    QVERIFY(!folding.step(w, 0));
}

// The engine gives folding a turn of its own only when a step would do anything: not in the
// pause after a round, but at once on another connection (a restore), which folds what it finds.
void Test_statisticswriter::foldingAsksForStepsOnlyWhenDue()
{
    QVERIFY(append(kFirst, kYesterday + u" 12:00:00 S 1"_s));
    StatisticsWriter::Folding folding;
    StatisticsWriter w = writer();
    QVERIFY(folding.wantsStep(w));
    QVERIFY(!folding.step(w, 1000));
    QVERIFY(pending().isEmpty());
    QVERIFY(!folding.wantsStep(w));

    const QDateTime nextRound =
        at(kDay + u" 10:40:00"_s).addSecs(StatisticsWriter::Folding::kRoundPauseSecs);
    Clock::setFixedNow(nextRound.addSecs(-1));
    QVERIFY(!folding.wantsStep(w));
    QVERIFY(append(kSecond, kYesterday + u" 12:00:00 S 2"_s));
    app().DBResources.close();
    QVERIFY(app().DBResources.connect());
    QVERIFY(folding.wantsStep(w));
    QVERIFY(!folding.step(w, 1000));
    QVERIFY(pending().isEmpty());
    QCOMPARE(row(kSecond, kYesterday).value(0), u"1"_s);
    QVERIFY(!folding.wantsStep(w));
    Clock::setFixedNow(nextRound.addSecs(StatisticsWriter::Folding::kRoundPauseSecs - 1));
    QVERIFY(folding.wantsStep(w));
}

// A row that cannot be written keeps its pending results and its text; once it can, they are
// folded exactly once.
void Test_statisticswriter::failedFoldLeavesEverythingAsItWas()
{
    QVERIFY(append(kFirst, u"10:00:00 S 1"_s));
    QVERIFY(writer().settle(kFirst));
    QVERIFY(append(kFirst, u"10:01:00 F 2"_s));
    QVERIFY(app().DBResourcesStats.execute(u"CREATE TRIGGER refuse BEFORE UPDATE ON Statistics "
                                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"_s));
    StatisticsWriter w = writer();
    QVERIFY(!w.settle(kFirst));
    QVERIFY(w.errorString().contains(u"disk is full"_s));
    QCOMPARE(row(kFirst).value(0), u"1"_s);
    QCOMPARE(pending().size(), 1);

    QVERIFY(app().DBResourcesStats.execute(u"DROP TRIGGER refuse"_s));
    QVERIFY(writer().settle(kFirst));
    QCOMPARE(row(kFirst).mid(0, 3), (QStringList{u"2"_s, u"1"_s, u"1"_s}));
    QVERIFY(pending().isEmpty());
}

// Folding need not zero the pages it frees (what they held is in the row written anew); a
// resource removed or a purge afterwards still zero theirs.
void Test_statisticswriter::deletionsOutsideFoldingStillZeroTheirPages_data()
{
    QTest::addColumn<bool>("byFolding");
    QTest::newRow("a reader's settling") << false;
    QTest::newRow("a step of folding") << true;
}

void Test_statisticswriter::deletionsOutsideFoldingStillZeroTheirPages()
{
    QFETCH(bool, byFolding);
    QVERIFY(append(kFirst, kYesterday + u" 12:00:00 S 1"_s));
    StatisticsWriter w = writer();
    if (byFolding) {
        StatisticsWriter::Folding folding;
        folding.step(w, 0);
    } else {
        QVERIFY(w.settle(kFirst));
    }
    QVERIFY(pending().isEmpty());
    QCOMPARE(StoreFixture::rows(app().DBResources, u"PRAGMA stats.secure_delete"_s),
             QList<QStringList>{{u"1"_s}});
}

// The backup and the quit log why the results still wait: the reason must outlive the
// rollback of the transaction that met it.
void Test_statisticswriter::settlingOnAFullDiskSaysWhy_data()
{
    QTest::addColumn<QStringList>("waiting");
    QTest::newRow("results waiting") << QStringList{kFirst, kSecond, kThird};
    QTest::newRow("only their empty table") << QStringList();
}

void Test_statisticswriter::settlingOnAFullDiskSaysWhy()
{
    QFETCH(QStringList, waiting);
    QVERIFY(append(kFirst, u"09:00:00 S 1"_s));
    QVERIFY(writer().settle(kFirst));
    for (const QString& idTag : waiting)
        QVERIFY(append(idTag, u"10:00:00 S 1"_s));
    StatisticsWriter w = writer();
    {
        const FullDisk full(Paths::databasesDir());
        QVERIFY(!w.settleAll());
    }
    QVERIFY2(w.errorString().contains(u"full"_s), qPrintable(w.errorString()));
    QCOMPARE(pending().size(), waiting.size());
    StatisticsWriter after = writer();
    QVERIFY2(after.settleAll(), qPrintable(after.errorString()));
    QVERIFY(pending().isEmpty());
}

QTEST_GUILESS_MAIN(Test_statisticswriter)
#include "tst_statisticswriter.moc"
