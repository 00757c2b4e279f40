/*
 * Turns stored statistics records and raw logs into display values, and those into text lines and
 * printout entries. `day` and `checks` prepare the values; the functions ending in "Lines" lay
 * them out as lines without line ends, and those ending in "Entries" produce pieces for paper that
 * carry their own line ends. `dayEntries` and `checksEntries` work on the finished lines and find
 * the heading and the figures or titles by position, so the first four lines of `dayLines` and
 * `checksLines` must keep their order.
 */
#include "rules/StatisticsReport.h"

#include "rules/StatisticsFormat.h"
#include "store/Schemas.h"
#include "texts/Texts.h"

#include <QDate>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace StatisticsReport {

namespace {

namespace S = Schemas::Statistics;

const QChar kLineEnd = QLatin1Char('\n');
// Five blanks part the figures on one line; the twenty below indent the lines under a date or an
// hour in printouts.
const QString kFive = QString(5, QLatin1Char(' '));
const QString kTwenty = QString(20, QLatin1Char(' '));

using Words = WStatisticsMainTexts;

QString heading(const QString& title, const QString& address)
{
    return title + u" ["_s + address + QLatin1Char(']');
}

} // namespace

// The order of `texts` is fixed: the layouts below pick the figures by index, 0 for the date up to
// 4 for the durations. `logDate` keeps the stored form beside the short local date, because
// `dayLines` parses it again to print the long one.
Day day(const RecordSet& records, int row)
{
    Day day;
    day.logDate = records.field(row, S::LogDate);
    const QString total = records.field(row, S::ChecksTotal);
    day.texts = {
        QLocale().toString(QDate::fromString(day.logDate, u"yyyy-MM-dd"_s), QLocale::ShortFormat),
        total, records.field(row, S::ChecksSuccesses),
        records.field(row, S::ChecksErrors) + u" ("_s + records.field(row, S::ChecksFatalErrors) +
            QLatin1Char(' ') + Words::SayFailures() + QLatin1Char(')'),
        StatisticsFormat::durationSummary(records.field(row, S::RawLogs),
                                          Words::SayMilliseconds())};
    day.rawLogs = records.field(row, S::RawLogs);
    day.fatalErrorHours = records.field(row, S::ChecksFatalErrorHours);
    return day;
}

QString fileName(const QString& label, const QString& suffix)
{
    // Without a "/" `lastIndexOf` gives -1, so the cut starts at 0 and the whole label stays;
    // "a/b" becomes "b".
    return label.mid(label.lastIndexOf(QLatin1Char('/')) + 1) + suffix;
}

QStringList hourlyLabels()
{
    // The order must match the rows of `StatisticsFormat::hourlyBreakdown`, since `dayLines` pairs
    // label and row by index.
    return {Words::SayLBHoursActivity2(), Words::SayLBHoursActivity3(),
            Words::SayLBHoursActivity4(), Words::SayLBHoursActivity5(),
            Words::SayLBHoursActivity6()};
}

QStringList allDaysLines(const QString& title, const QString& address, const QList<Day>& days)
{
    QStringList lines{heading(title, address), QString()};
    for (const Day& day : days) {
        lines.append(day.texts[0] + kFive + Words::SayStatsTotalChecks() + u": "_s + day.texts[1] +
                     kFive + Words::SayStatsSuccesses() + u": "_s + day.texts[2] + kFive +
                     Words::SayStatsErrors() + u": "_s + day.texts[3] + kFive +
                     Words::SayStatsDuration() + u": "_s + day.texts[4]);
    }
    return lines;
}

// Built from the days and not from `allDaysLines`, because the layout differs: each day is one
// entry holding the date, four indented figures and an empty line.
QStringList allDaysEntries(const QString& title, const QString& address, const QList<Day>& days)
{
    QStringList entries{heading(title, address) + kLineEnd + kLineEnd};
    for (const Day& day : days) {
        entries.append(day.texts[0] + kLineEnd + kTwenty + Words::SayStatsTotalChecks() + u": "_s +
                       day.texts[1] + kLineEnd + kTwenty + Words::SayStatsSuccesses() + u": "_s +
                       day.texts[2] + kLineEnd + kTwenty + Words::SayStatsErrors() + u": "_s +
                       day.texts[3] + kLineEnd + kTwenty + Words::SayStatsDuration() + u": "_s +
                       day.texts[4] + kLineEnd + kLineEnd);
    }
    return entries;
}

QStringList dayLines(const QString& label, const QString& address, const Day& day)
{
    QStringList lines{Words::SayDailyStatistics() + QLatin1Char(' ') +
                          QLocale().toString(QDate::fromString(day.logDate, u"yyyy-MM-dd"_s),
                                             QLocale::LongFormat) +
                          u": "_s + heading(label, address),
                      QString(),
                      Words::SayStatsTotalChecks() + u": "_s + day.texts[1] + kFive +
                          Words::SayStatsSuccesses() + u": "_s + day.texts[2] + kFive +
                          Words::SayStatsErrors() + u": "_s + day.texts[3] + kFive +
                          Words::SayStatsDuration() + u": "_s + day.texts[4],
                      QString()};
    const QStringList labels = hourlyLabels();
    const QList<QStringList> cells =
        StatisticsFormat::hourlyBreakdown(day.rawLogs, day.fatalErrorHours);
    for (int hour = 0; hour < 24; ++hour) {
        lines.append(QString::number(hour) + QLatin1Char(' ') + Words::SayOClock());
        // The cells are stored by row and then by hour, while the report goes hour by hour, so the
        // row index runs in the inner loop. The leading tab also tells `dayEntries` which lines to
        // indent.
        for (int row = 0; row < StatisticsFormat::kHourlyRows; ++row)
            lines.append(QLatin1Char('\t') + labels.at(row) + u": "_s + cells.at(row).at(hour));
        lines.append(QString());
    }
    return lines;
}

QStringList dayEntries(const QStringList& dayLines)
{
    if (dayLines.size() < 4)
        return {};
    QStringList entries{dayLines.at(0) + kLineEnd + kLineEnd, dayLines.at(2) + kLineEnd + kLineEnd};
    for (qsizetype at = 4; at < dayLines.size(); ++at) {
        const QString& line = dayLines.at(at);
        if (line.isEmpty())
            continue; // no empty line between the hours on paper
        // The tab is swapped for twenty blanks, so the indent on paper does not depend on tab
        // stops.
        entries.append((line.startsWith(QLatin1Char('\t')) ? kTwenty + line.mid(1) : line) +
                       kLineEnd);
    }
    return entries;
}

QStringList rawLogEntries(const QString& title, const QStringList& rawLogs)
{
    QStringList entries{title + kLineEnd + kLineEnd};
    for (const QString& rawLog : rawLogs)
        for (const QString& entry : StatisticsFormat::rawLogEntries(rawLog))
            entries.append(entry + kLineEnd);
    return entries;
}

QList<Check> checks(const QString& rawLogs)
{
    QList<Check> checks;
    int counter = 0;
    for (const StatisticsFormat::CheckEntry& entry : StatisticsFormat::checkEntries(rawLogs)) {
        ++counter;
        // The word stays empty for a result other than "1" or "0"; the stored digits still go into
        // the check's `result`.
        QString result;
        if (entry.result == u"1"_s)
            result = Say1::OK();
        else if (entry.result == u"0"_s)
            result = SayProject::ErrorCapitalLetters();
        // The text holds the grouped number with its unit, while the last field keeps the bare
        // digits. A duration of 0 shows just the blank and the unit, because `grouped` gives an
        // empty text for it.
        checks.append({{QString::number(counter), entry.time, result,
                        StatisticsFormat::grouped(entry.duration.toDouble()) + QLatin1Char(' ') +
                            WStatisticsDailyChecksTexts::SayMilliseconds()},
                       entry.result,
                       entry.duration});
    }
    return checks;
}

QStringList checksLines(const QString& headline, const QString& address, const QList<Check>& checks)
{
    using StatisticsFormat::padded;
    using Columns = WStatisticsDailyChecksTexts;
    // Titles and rows must use the same widths, 10, 20 and 20, or the columns no longer line up.
    // The last column needs no padding, and a text longer than its width is not cut but pushes the
    // rest to the right.
    QStringList lines{heading(headline, address), QString(),
                      padded(Columns::SayLBStatistics0(), 10) +
                          padded(Columns::SayLBStatistics1(), 20) +
                          padded(Columns::SayLBStatistics2(), 20) + Columns::SayLBStatistics3(),
                      QString()};
    for (const Check& check : checks)
        lines.append(padded(check.texts[0], 10) + padded(check.texts[1], 20) +
                     padded(check.texts[2], 20) + check.texts[3]);
    return lines;
}

QStringList checksEntries(const QStringList& checksLines)
{
    // Headline and heading are one entry each, with the empty line that follows them.
    QStringList entries{checksLines.at(0) + kLineEnd + kLineEnd,
                        checksLines.at(2) + kLineEnd + kLineEnd};
    for (qsizetype i = 4; i < checksLines.size(); ++i)
        entries.append(checksLines.at(i) + kLineEnd);
    return entries;
}

} // namespace StatisticsReport
