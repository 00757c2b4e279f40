/*
 * Feeds two stored days to StatisticsReport and checks the texts it makes of them. storedDays
 * builds a RecordSet like the statistics table; day and checks turn its fields into display rows,
 * and the report functions turn those rows into lists of lines and lists of entries. A line list
 * keeps its blank lines as items, whereas an entry list folds them into other entries, so the two
 * differ in size. The expected dates and numbers rely on the US English locale set first.
 */
#include "rules/StatisticsReport.h"
#include "store/Schemas.h"

#include <QLocale>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

namespace S = Schemas::Statistics;

// Stored days as the statistics table holds them; each raw log entry is "hh:mm:ss,result,ms".
RecordSet storedDays(const QList<QStringList>& days)
{
    QList<QStringList> rows;
    for (const QStringList& day : days) {
        QStringList entries;
        // The first five items of a day are its date and four counts; whatever follows is a check.
        // The day's date goes before each one, so "07:05:00,1,4" is stored as "2026-12-08
        // 07:05:00,1,4|".
        for (const QString& check : day.mid(5))
            entries.append(day.at(0) + u" "_s + check + u"|"_s);
        // The values must stand in the order of the field names below. The outage hours are "07,"
        // for each day, whatever its outage count says.
        rows.append(
            {day.at(0), day.at(1), day.at(2), day.at(3), day.at(4), u"07,"_s, entries.join(u'\n')});
    }
    return RecordSet({S::LogDate, S::ChecksTotal, S::ChecksSuccesses, S::ChecksErrors,
                      S::ChecksFatalErrors, S::ChecksFatalErrorHours, S::RawLogs},
                     rows);
}

// The first day's durations of 4, 12 and 1208 ms average 1224 / 3 = 408, and two of its three
// checks fall in hour 7. The second day has a single check, so its minimum, maximum and average
// are all 950.
const RecordSet kDays =
    storedDays({{u"2026-12-08"_s, u"3"_s, u"2"_s, u"1"_s, u"1"_s, u"07:05:00,1,4"_s,
                 u"07:35:00,0,12"_s, u"13:00:00,1,1208"_s},
                {u"2026-12-09"_s, u"1"_s, u"1"_s, u"0"_s, u"0"_s, u"01:00:00,1,950"_s}});

} // namespace

// The statistics windows' rows and reports come from the stored records alone.
class Test_statisticsreport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void dayRow()
    {
        // The date and the numbers are already formatted here, while logDate keeps the stored
        // form.
        const StatisticsReport::Day day = StatisticsReport::day(kDays, 0);
        QCOMPARE(day.logDate, u"2026-12-08"_s);
        QCOMPARE(day.texts,
                 (std::array<QString, 5>{u"12/8/26"_s, u"3"_s, u"2"_s, u"1 (1 outages)"_s,
                                         u"4/1,208 \u2192 408 ms"_s}));
    }

    void everyDay()
    {
        const QList<StatisticsReport::Day> days = {StatisticsReport::day(kDays, 0),
                                                   StatisticsReport::day(kDays, 1)};
        const QStringList lines = StatisticsReport::allDaysLines(u"Title"_s, u"host"_s, days);
        // The title, a blank line and one line for each of the two days.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), u"Title [host]"_s);
        QCOMPARE(lines.at(1), QString());
        QCOMPARE(lines.at(3),
                 u"12/9/26     Total checks: 1     Successes: 1     Errors: 0 (0 "
                 u"outages)     Duration (min/max \u2192 \u00f8): 950/950 \u2192 950 ms"_s);
        const QStringList entries = StatisticsReport::allDaysEntries(u"Title"_s, u"host"_s, days);
        // One entry fewer than there are lines: the blank line has become the second line end of
        // the title entry.
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0), u"Title [host]\n\n"_s);
        QVERIFY(entries.at(1).startsWith(u"12/8/26\n                    Total checks: 3\n"_s));
    }

    void oneDay()
    {
        const QStringList lines =
            StatisticsReport::dayLines(u"Router"_s, u"host"_s, StatisticsReport::day(kDays, 0));
        // Four heading lines, then seven for each hour: the hour itself, five values and a blank
        // line.
        QCOMPARE(lines.size(), 4 + 24 * 7);
        QCOMPARE(lines.at(0), u"Daily statistics for Tuesday, December 8, 2026: Router [host]"_s);
        const qsizetype seven = 4 + 7 * 7;
        QCOMPARE(
            lines.mid(seven, 7),
            QStringList({u"7 o'clock"_s, u"\t\u2211 Checks total: 2"_s, u"\t\u2192 Successes: 1"_s,
                         u"\t\u2192 Errors: 1"_s, u"\t  \u21b3 Outages: 1"_s,
                         u"\t\u00f8 Duration (ms): 8"_s, QString()}));
        const QStringList entries = StatisticsReport::dayEntries(lines);
        // Each hour gives six entries here, as its blank line has none of its own, and the four
        // heading lines shrink to two entries.
        QCOMPARE(entries.size(), 2 + 24 * 6);
        // Entry 2 is the heading of hour 0 and entry 3 its number of checks, a dash because
        // nothing ran in that hour. The tab of the line form has become blanks.
        QCOMPARE(entries.at(3), u"                    \u2211 Checks total: -\n"_s);
    }

    void checks()
    {
        const QList<StatisticsReport::Check> checks =
            StatisticsReport::checks(kDays.field(0, S::RawLogs));
        QCOMPARE(checks.size(), 3);
        QCOMPARE(checks.at(1).texts,
                 (std::array<QString, 4>{u"2"_s, u"07:35:00"_s, u"ERROR"_s, u"12 ms"_s}));
        // The duration field keeps the bare digits for further use; only the display text gets the
        // grouping and the unit, as in "1,208 ms" below.
        QCOMPARE(checks.at(2).duration, u"1208"_s);
        const QStringList lines = StatisticsReport::checksLines(u"All checks"_s, u"host"_s, checks);
        QCOMPARE(lines.size(), 4 + 3);
        QCOMPARE(lines.at(2), u"No.       Time stamp          Result              Duration"_s);
        QCOMPARE(lines.at(6), u"3         13:00:00            OK                  1,208 ms"_s);
        const QStringList entries = StatisticsReport::checksEntries(lines);
        QCOMPARE(entries.size(), 2 + 3);
        QCOMPARE(entries.at(0), u"All checks [host]\n\n"_s);
    }

    void rawLogs()
    {
        const QStringList entries = StatisticsReport::rawLogEntries(
            u"Title"_s, {kDays.field(0, S::RawLogs), kDays.field(1, S::RawLogs)});
        // The title, then three entries from the first day and one from the second: the logs are
        // split into single checks, not passed on a day at a time.
        QCOMPARE(entries.size(), 1 + 3 + 1);
        QCOMPARE(entries.at(0), u"Title\n\n"_s);
    }
};

QTEST_GUILESS_MAIN(Test_statisticsreport)
#include "tst_statisticsreport.moc"
