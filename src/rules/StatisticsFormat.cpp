/*
 * Works out the statistics figures from a day's raw log, a single text whose entries read like
 * "2000-01-05 13:00:07,1,250|": date, time, result digit, duration. The functions share no data;
 * each scans the whole text again with its own pattern, and text that does not fit that pattern is
 * passed over without an error. Numbers meant for display go through `grouped`, whose empty text
 * for 0 shows up in the results built from it.
 */
#include "rules/StatisticsFormat.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace StatisticsFormat {

QString grouped(double value)
{
    const double whole = std::round(value);
    // Anything that rounds to 0, such as 0.4, gives the empty text. NaN and the infinities must
    // leave here too, because casting them to an integer is undefined.
    if (whole == 0 || !std::isfinite(whole))
        return QString();
    return QLocale().toString(static_cast<qlonglong>(whole));
}

QString durationSummary(const QString& rawLogs, const QString& unit)
{
    // The option makes ".{1,}" lazy, so the fourth capture ends at the first "|" after it. Greedy,
    // it would run to the last "|" on the line and merge all entries into one.
    static const QRegularExpression entry(
        u"(\\d\\d\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d),(\\d),((.{1,})\\|)"_s,
        QRegularExpression::InvertedGreedinessOption);
    QList<qint64> durations;
    for (auto it = entry.globalMatch(rawLogs); it.hasNext();) {
        // Read like a number: what does not read as one counts as 0.
        const double value = it.next().captured(4).trimmed().toDouble();
        durations.append(static_cast<qint64>(value));
    }
    if (durations.isEmpty())
        return u"-"_s;
    // Sorting puts the minimum first and the maximum last. Durations 400, 100 and 250 give
    // "100/400 → 250 unit"; with 0 and 300 the minimum is blank: "/300 → 150 unit".
    std::sort(durations.begin(), durations.end());
    double sum = 0;
    for (qint64 duration : durations)
        sum += static_cast<double>(duration);
    const double average = sum / static_cast<double>(durations.size());
    return grouped(static_cast<double>(durations.first())) + QLatin1Char('/') +
           grouped(static_cast<double>(durations.last())) + u" \u2192 "_s + grouped(average) +
           QLatin1Char(' ') + unit;
}

QList<QStringList> hourlyBreakdown(const QString& rawLogs, const QString& fatalErrorHours)
{
    const auto count = [](int value) { return value == 0 ? u"-"_s : QString::number(value); };
    QList<QStringList> rows(kHourlyRows);
    for (int hour = 0; hour < 24; ++hour) {
        const QString hh = u"%1"_s.arg(hour, 2, 10, QLatin1Char('0'));
        int total = 0;
        int successes = 0;
        int errors = 0;
        const QRegularExpression checks(hh + u":\\d\\d:\\d\\d,(1|0)"_s);
        for (auto it = checks.globalMatch(rawLogs); it.hasNext();) {
            ++total;
            if (it.next().captured(1) == u"1"_s)
                ++successes;
            else
                ++errors;
        }
        // Each outage stands in the text as its hour and a comma, so "03,03,17," counts two for
        // hour 3 and one for hour 17.
        const int outages = static_cast<int>(fatalErrorHours.count(hh + QLatin1Char(',')));
        qint64 sum = 0;
        int durations = 0;
        // Needs unsigned digits up to the "|", unlike the pattern above. An entry ending in
        // ",0,-1|" therefore counts as a check and an error but stays out of the average.
        const QRegularExpression timed(hh + u":\\d\\d:\\d\\d,(1|0),(\\d+)\\|{1}"_s);
        for (auto it = timed.globalMatch(rawLogs); it.hasNext();) {
            sum += it.next().captured(2).toLongLong();
            ++durations;
        }
        rows[0].append(count(total));
        rows[1].append(count(successes));
        rows[2].append(count(errors));
        rows[3].append(count(outages));
        // "-" means that no duration was found; an average that rounds to 0 leaves the cell empty
        // instead.
        rows[4].append(durations == 0 ? u"-"_s : grouped(static_cast<double>(sum) / durations));
    }
    return rows;
}

QList<CheckEntry> checkEntries(const QString& rawLogs)
{
    // The optional minus stands outside the third capture, so a stored "-1" is handed on as "1".
    static const QRegularExpression entry(
        u"\\d\\d\\d\\d-\\d\\d-\\d\\d (\\d\\d:\\d\\d:\\d\\d)\\,(\\d+)\\,\\-{0,1}(\\d+)\\|"_s);
    QList<CheckEntry> entries;
    for (auto it = entry.globalMatch(rawLogs); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        entries.append({match.captured(1), match.captured(2), match.captured(3)});
    }
    return entries;
}

QStringList rawLogEntries(const QString& rawLogs)
{
    // Lazy matching again ends each entry at its own "|"; text after the last "|" is dropped.
    static const QRegularExpression entry(u"(.)+\\|"_s,
                                          QRegularExpression::InvertedGreedinessOption);
    QStringList entries;
    for (auto it = entry.globalMatch(rawLogs); it.hasNext();)
        entries.append(it.next().captured(0));
    return entries;
}

QString padded(const QString& text, int width)
{
    return text.size() >= width ? text : text.leftJustified(width, QLatin1Char(' '));
}

} // namespace StatisticsFormat
