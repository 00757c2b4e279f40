#include "core/UnwrittenResults.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"2025-03-01 08:00:00...123456"_s;
const QString kOther = u"2025-03-01 08:00:01...654321"_s;

QDateTime at(int minute, int second = 0)
{
    return QDateTime(QDate(2025, 3, 3), QTime(10, minute, second));
}

UnwrittenResults::Entry entry(const QString& idTag, int minute, bool success = true)
{
    return {idTag, at(minute), success, !success, success ? 12 : 30000};
}

// The entries as "tag time outcome duration", oldest first.
QStringList entries(const UnwrittenResults& waiting)
{
    QStringList out;
    for (qsizetype i = 0; i < waiting.entryCount(); ++i) {
        const UnwrittenResults::Entry e = waiting.entry(i);
        out.append(u"%1 %2 %3 %4"_s
                       .arg(e.idTag.right(6), e.instant.toString(u"HH:mm:ss"_s),
                            e.success ? u"ok"_s : (e.fatal ? u"fatal"_s : u"fail"_s))
                       .arg(e.durationMs));
    }
    return out;
}

} // namespace

// What waits in memory while the disk takes no write: entries in the order they came, each with
// its own time, bounded by dropping the oldest; rows as their last result left them, giving way
// to what a command writes after them.
class Test_unwrittenresults : public QObject
{
    Q_OBJECT

private slots:
    void entriesKeepTheirOrderAndTimesWithinTheirBound()
    {
        UnwrittenResults waiting(3);
        waiting.keepEntry(entry(kTag, 0));
        waiting.keepEntry(entry(kOther, 0, false));
        waiting.keepEntry(entry(kTag, 5, false));
        QCOMPARE(entries(waiting),
                 QStringList({u"123456 10:00:00 ok 12"_s, u"654321 10:00:00 fatal 30000"_s,
                              u"123456 10:05:00 fatal 30000"_s}));
        // Past the bound the oldest go first, and are counted.
        waiting.keepEntry(entry(kOther, 5));
        waiting.keepEntry(entry(kTag, 10));
        QCOMPARE(entries(waiting),
                 QStringList({u"123456 10:05:00 fatal 30000"_s, u"654321 10:05:00 ok 12"_s,
                              u"123456 10:10:00 ok 12"_s}));
        QCOMPARE(waiting.droppedCount(), 2);
        QCOMPARE(waiting.keptCount(), 5);
        QCOMPARE(waiting.entriesOf(kTag), 2);
        QCOMPARE(waiting.entriesOf(kOther), 1);

        // Written from the oldest; a reset resource's entries go wherever they stand.
        waiting.entriesWritten(1);
        waiting.forget(kOther);
        QCOMPARE(entries(waiting), QStringList({u"123456 10:10:00 ok 12"_s}));
        QCOMPARE(waiting.keptCount(), 4);
        waiting.entriesWritten(1);
        QVERIFY(waiting.isEmpty());
        waiting.clear();
        QCOMPARE(waiting.keptCount(), 0);
        QCOMPARE(waiting.droppedCount(), 0);
    }

    void rowsAreReadThroughWhatWaits()
    {
        UnwrittenResults waiting;
        waiting.keepRow(kTag, 7,
                        {{u"LastCheckResult"_s, u"FALSE"_s},
                         {u"CheckRunningFlag"_s, u"FALSE"_s},
                         {u"StatusFlag"_s, u"TRUE"_s}});
        // A later result sets what it sets; the rest stays.
        waiting.keepRow(kTag, 7, {{u"LastCheckResult"_s, u"TRUE"_s}});
        QVERIFY(!waiting.markRunning(kOther));
        QCOMPARE(waiting.markRunning(kTag).value_or(-1), 7);

        const UnwrittenResults::Layout layout(u"rowid, IDTag,StatusFlag,CheckRunningFlag,Label"_s);
        QStringList record{u"7"_s, kTag, u"TRUE_DONEXT"_s, u"FALSE"_s, u"Web"_s};
        waiting.applyTo(record, layout);
        QCOMPARE(record, QStringList({u"7"_s, kTag, u"TRUE"_s, u"TRUE"_s, u"Web"_s}));
        RecordSet rows({u"IDTag"_s, u"LastCheckResult"_s}, {{kTag, u"FALSE"_s}, {kOther, u""_s}});
        waiting.applyTo(rows, 0);
        waiting.applyTo(rows, 1);
        QCOMPARE(rows.row(0), QStringList({kTag, u"TRUE"_s}));
        QCOMPARE(rows.row(1), QStringList({kOther, QString()}));

        // A command wrote the status after them: that column waits no more.
        waiting.overwritten(kTag, {{u"StatusFlag"_s, u"FALSE"_s}});
        QVERIFY(*waiting.row(kTag) ==
                Record({{u"LastCheckResult"_s, u"TRUE"_s}, {u"CheckRunningFlag"_s, u"TRUE"_s}}));
        waiting.rowWritten(kTag);
        QVERIFY(!waiting.row(kTag));
        QVERIFY(waiting.isEmpty());
    }

    // What waits of a resource's day, counted as its row counts it, follows the entries: in
    // as they are kept, out as they are written, dropped or forgotten, each on its own day.
    void daysAreCountedAsTheyWait()
    {
        const auto counts = [](const DayCounts& day) {
            return QList<int>{day.total, day.successes, day.errors, day.fatal};
        };
        UnwrittenResults waiting(4);
        const QDate today(2025, 3, 3);
        waiting.keepEntry({kTag, QDateTime(today.addDays(-1), QTime(23, 59, 59)), true, false, 5});
        waiting.keepEntry(entry(kTag, 0));
        waiting.keepEntry({kTag, at(1), false, false, 7});
        waiting.keepEntry(entry(kTag, 2, false));
        QCOMPARE(counts(waiting.countsOf(kTag, today.addDays(-1))), QList<int>({1, 1, 0, 0}));
        QCOMPARE(counts(waiting.countsOf(kTag, today)), QList<int>({3, 1, 2, 1}));
        QCOMPARE(counts(waiting.countsOf(kOther, today)), QList<int>({0, 0, 0, 0}));
        // Past the bound the oldest goes, yesterday's.
        waiting.keepEntry(entry(kOther, 3, false));
        QCOMPARE(counts(waiting.countsOf(kTag, today.addDays(-1))), QList<int>({0, 0, 0, 0}));
        waiting.entriesWritten(1);
        QCOMPARE(counts(waiting.countsOf(kTag, today)), QList<int>({2, 0, 2, 1}));
        QCOMPARE(counts(waiting.countsOf(kOther, today)), QList<int>({1, 0, 1, 1}));
        waiting.forgetEntries(kTag);
        QCOMPARE(counts(waiting.countsOf(kTag, today)), QList<int>({0, 0, 0, 0}));
        waiting.entriesWritten(1);
        QVERIFY(waiting.isEmpty());
        // Counted afresh from the next entry on.
        waiting.keepEntry(entry(kTag, 4));
        QCOMPARE(counts(waiting.countsOf(kTag, today)), QList<int>({1, 1, 0, 0}));
    }

    // The quit writes whole resources: each in the order of its oldest waiting entry (a row
    // alone last), with its entries from the oldest, and afterwards nothing of it waits while
    // the others' entries keep their order.
    void wholeResourcesAreWrittenInTheOrderTheyWaited()
    {
        const QString third = u"2025-03-01 08:00:02...111111"_s;
        UnwrittenResults waiting;
        waiting.keepEntry(entry(kOther, 0));
        waiting.keepEntry(entry(kTag, 1, false));
        waiting.keepEntry(entry(kOther, 2, false));
        waiting.keepEntry(entry(kTag, 3));
        waiting.keepRow(kOther, 2, {{u"LastCheckResult"_s, u"FALSE"_s}});
        waiting.keepRow(third, 3, {{u"StatusFlag"_s, u"FALSE"_s}});
        QCOMPARE(waiting.resourcesInOrder(), QStringList({kOther, kTag, third}));
        QCOMPARE(waiting.entriesOfResources({kOther}), QList<qsizetype>({0, 2}));

        waiting.resourcesWritten({kOther, third});
        QCOMPARE(entries(waiting),
                 QStringList({u"123456 10:01:00 fatal 30000"_s, u"123456 10:03:00 ok 12"_s}));
        QVERIFY(!waiting.row(kOther));
        QVERIFY(!waiting.row(third));
        QCOMPARE(waiting.entriesOf(kOther), 0);
        QCOMPARE(waiting.countsOf(kOther, QDate(2025, 3, 3)).total, 0);
        QCOMPARE(waiting.resourcesInOrder(), QStringList{kTag});
        QCOMPARE(waiting.keptCount(), 4);
        waiting.resourcesWritten({kTag});
        QVERIFY(waiting.isEmpty());
    }
};

QTEST_GUILESS_MAIN(Test_unwrittenresults)
#include "tst_unwrittenresults.moc"
