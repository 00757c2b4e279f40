/*
 * Pins down how StatisticsFormat turns a day's raw log into display text. rawLog builds logs in
 * the stored form, and the data tables pair such logs with the expected summary or the expected
 * cells of one hour. The remaining tests cover number grouping, splitting a log into its entries
 * and padding. The expected texts hold English digit grouping, so the locale set in initTestCase
 * has to be in place before the tests run.
 */
#include "rules/StatisticsFormat.h"

#include <QLocale>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The engine's form of a day's raw log: one entry a line, each through its "|".
QString rawLog(const QStringList& checks)
{
    QStringList entries;
    for (const QString& check : checks)
        entries.append(u"2026-12-10 "_s + check + QLatin1Char('|'));
    return entries.join(QLatin1Char('\n'));
}

// Three checks of 4, 12 and 8 ms: the average is 24 / 3 = 8 for the whole day and (4 + 12) / 2 = 8
// for hour 7 alone. Several tables below depend on these figures.
const QString kDay = rawLog({u"07:05:00,1,4"_s, u"07:35:00,0,12"_s, u"13:00:00,1,8"_s});

} // namespace

class Test_statisticsformat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. Without it the separators in texts such as
    // "1,234" would follow the machine's own locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void grouped_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << QString();
        // What counts is the rounded value: 0.4 becomes 0 and so gives an empty text, like zero
        // itself.
        QTest::newRow("rounds to zero") << 0.4 << QString();
        QTest::newRow("half up") << 0.5 << u"1"_s;
        QTest::newRow("half away from zero") << -0.5 << u"-1"_s;
        QTest::newRow("average") << 7.5 << u"8"_s;
        QTest::newRow("thousands") << 1234.0 << u"1,234"_s;
        QTest::newRow("millions") << 1234567.0 << u"1,234,567"_s;
        QTest::newRow("negative grouped") << -1234.5 << u"-1,235"_s;
    }
    void grouped()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(StatisticsFormat::grouped(value), text);
    }

    void durationSummary_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("summary");
        QTest::newRow("day") << kDay << u"4/12 \u2192 8 ms"_s;
        QTest::newRow("three") << rawLog({u"01:00:00,1,5"_s, u"02:00:00,0,12"_s, u"03:00:00,1,7"_s})
                               << u"5/12 \u2192 8 ms"_s;
        // The minimum 0 is grouped to an empty text, which leaves nothing before the slash. The
        // zero still counts in the average: (0 + 12) / 2 = 6.
        QTest::newRow("0 ms minimum shows empty")
            << rawLog({u"01:00:00,1,0"_s, u"02:00:00,1,12"_s}) << u"/12 \u2192 6 ms"_s;
        QTest::newRow("grouped") << rawLog({u"01:00:00,1,1234"_s})
                                 << u"1,234/1,234 \u2192 1,234 ms"_s;
        QTest::newRow("negative only") << rawLog({u"01:00:00,0,-7"_s}) << u"-7/-7 \u2192 -7 ms"_s;
        QTest::newRow("failed entries count")
            << rawLog({u"01:00:00,0,30"_s}) << u"30/30 \u2192 30 ms"_s;
        QTest::newRow("no entry") << QString() << u"-"_s;
        // Text that yields no entry gives the same dash as an empty log.
        QTest::newRow("not the stored form") << u"garbage|"_s << u"-"_s;
    }
    void durationSummary()
    {
        QFETCH(QString, raw);
        QFETCH(QString, summary);
        QCOMPARE(StatisticsFormat::durationSummary(raw, u"ms"_s), summary);
    }

    void hourlyBreakdown_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("fatalHours");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QStringList>("column");
        // The column reads from top to bottom: checks, successes, errors, outages and average
        // duration for the hour. Zero counts show as "-".
        QTest::newRow("07") << kDay << u"07,"_s << 7
                            << QStringList{u"2"_s, u"1"_s, u"1"_s, u"1"_s, u"8"_s};
        QTest::newRow("13") << kDay << u"07,"_s << 13
                            << QStringList{u"1"_s, u"1"_s, u"-"_s, u"-"_s, u"8"_s};
        QTest::newRow("empty hour")
            << kDay << u"07,"_s << 0 << QStringList{u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s};
        // The hours text may name an hour repeatedly, and each mention is one outage: "07,07,13,"
        // gives 2 for hour 7. The error count beside it stays 1, as it comes from the log.
        QTest::newRow("outages counted per hour")
            << kDay << u"07,07,13,"_s << 7 << QStringList{u"2"_s, u"1"_s, u"1"_s, u"2"_s, u"8"_s};
        // The last cell is empty and not "-": the hour has checks, but their average of 0 is
        // formatted as an empty text. A dash there stands for an hour without a usable duration.
        QTest::newRow("all durations zero")
            << rawLog({u"09:00:00,1,0"_s, u"09:30:00,1,0"_s}) << QString() << 9
            << QStringList{u"2"_s, u"2"_s, u"-"_s, u"-"_s, QString()};
        // The check still counts as one check and one error, while its duration of -5 is left out
        // of the average, so the last cell is a dash.
        QTest::newRow("negative duration counts in rows 0 to 2 only")
            << rawLog({u"10:00:00,0,-5"_s}) << QString() << 10
            << QStringList{u"1"_s, u"-"_s, u"1"_s, u"-"_s, u"-"_s};
        QTest::newRow("last second of the day")
            << rawLog({u"23:59:59,1,3"_s}) << QString() << 23
            << QStringList{u"1"_s, u"1"_s, u"-"_s, u"-"_s, u"3"_s};
        QTest::newRow("midnight") << rawLog({u"00:00:00,1,3"_s}) << QString() << 0
                                  << QStringList{u"1"_s, u"1"_s, u"-"_s, u"-"_s, u"3"_s};
    }
    void hourlyBreakdown()
    {
        QFETCH(QString, raw);
        QFETCH(QString, fatalHours);
        QFETCH(int, hour);
        QFETCH(QStringList, column);
        const QList<QStringList> rows = StatisticsFormat::hourlyBreakdown(raw, fatalHours);
        // The row count and, in the loop, the 24 hours of each row are checked before row.at(hour)
        // is reached, since at() needs a valid index.
        QCOMPARE(rows.size(), StatisticsFormat::kHourlyRows);
        QStringList cells;
        // Turns the table on its side: one cell from each row at the chosen hour makes the column
        // that the data row spells out.
        for (const QStringList& row : rows) {
            QCOMPARE(row.size(), 24);
            cells.append(row.at(hour));
        }
        QCOMPARE(cells, column);
    }

    void checkEntries()
    {
        // The third entry has no valid time and is dropped, so the result 7 moves up to index 2. A
        // result other than 0 or 1 is kept as it stands, the duration -25 loses its sign, and 1204
        // stays ungrouped.
        const auto entries = StatisticsFormat::checkEntries(
            rawLog({u"07:05:00,1,4"_s, u"07:06:00,0,-25"_s, u"bad,1,3"_s, u"07:07:00,7,1204"_s}));
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).time, u"07:05:00"_s);
        QCOMPARE(entries.at(1).result, u"0"_s);
        QCOMPARE(entries.at(1).duration, u"25"_s);
        QCOMPARE(entries.at(2).result, u"7"_s);
        QCOMPARE(entries.at(2).duration, u"1204"_s);
    }

    void rawLogEntries()
    {
        // The line ends separate the entries and are removed, while the closing bar stays part of
        // each entry.
        QCOMPARE(StatisticsFormat::rawLogEntries(kDay),
                 QStringList({u"2026-12-10 07:05:00,1,4|"_s, u"2026-12-10 07:35:00,0,12|"_s,
                              u"2026-12-10 13:00:00,1,8|"_s}));
        // An empty log gives an empty list, not a list with one empty string.
        QVERIFY(StatisticsFormat::rawLogEntries(QString()).isEmpty());
    }

    void padded()
    {
        QCOMPARE(StatisticsFormat::padded(u"OK"_s, 5), u"OK   "_s);
        // The width is a minimum: a longer text comes back whole, never cut.
        QCOMPARE(StatisticsFormat::padded(u"ABCDEF"_s, 5), u"ABCDEF"_s);
    }
};

QTEST_GUILESS_MAIN(Test_statisticsformat)
#include "tst_statisticsformat.moc"
