#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The figures of the statistics windows, worked out from a day's stored texts: the duration
// summary of a day, its hourly breakdown and the number and column formats of the lists and
// reports.
namespace StatisticsFormat {

// "###,###,###": rounded half away from zero, grouped by the locale, minus kept; 0 is "".
QString grouped(double value);

// "min/max → average unit" over every entry of the raw log, or "-" when it holds none.
QString durationSummary(const QString& rawLogs, const QString& unit);

// Rows of the hourly grid: checks, successes, errors, outages and average duration, each
// with 24 cells for the hours 0 to 23.
constexpr int kHourlyRows = 5;
QList<QStringList> hourlyBreakdown(const QString& rawLogs, const QString& fatalErrorHours);

// One check of a day as the daily checks list shows it.
struct CheckEntry
{
    QString time;
    QString result;   // the stored result digits
    QString duration; // the stored duration digits, without a sign
};
QList<CheckEntry> checkEntries(const QString& rawLogs);

// The single entries of a raw log, each through its "|".
QStringList rawLogEntries(const QString& rawLogs);

// The text followed by blanks up to the width; a longer text stays as it is.
QString padded(const QString& text, int width);

} // namespace StatisticsFormat
