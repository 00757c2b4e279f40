#pragma once

#include "platform/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// The statistics windows' rows and reports, worked out from the stored records: what the lists
// show and what their text files and printouts say. The reports are built from these values,
// never read back out of a list.
namespace StatisticsReport {

// One recorded day as the list of days shows it.
struct Day
{
    QString logDate; // as stored: "yyyy-MM-dd"
    // The date, the checks, the successes, the errors with the outages, the durations.
    std::array<QString, 5> texts;
    QString rawLogs;
    QString fatalErrorHours;
};
// The day in row `row` of a selection of the `Statistics` table.
Day day(const RecordSet& records, int row);

// The name a save dialogue suggests for a file of a resource's statistics: the label after its
// last "/", then the suffix. A label is no path: "../x" or "/home/y" must not choose the folder
// the dialogue opens in, only the name in the folder the user chose.
QString fileName(const QString& label, const QString& suffix);

// The labels of the hourly breakdown's five rows.
QStringList hourlyLabels();

// Every listed day: the heading (the title and the address), an empty line, a line per day.
QStringList allDaysLines(const QString& title, const QString& address, const QList<Day>& days);
// The same as the entries of a printout: the heading, then a block per day.
QStringList allDaysEntries(const QString& title, const QString& address, const QList<Day>& days);

// One day: the heading, its figures and, per hour, the five rows of the hourly breakdown.
QStringList dayLines(const QString& label, const QString& address, const Day& day);
// The same as the entries of a printout, without the empty lines between the hours.
QStringList dayEntries(const QStringList& dayLines);

// A printout of raw logs: the title, then every entry of each raw log.
QStringList rawLogEntries(const QString& title, const QStringList& rawLogs);

// One check of a day as the list of checks shows it.
struct Check
{
    std::array<QString, 4> texts; // number, time, result word, duration
    QString result;               // the stored result digit
    QString duration;             // the stored duration digits
};
QList<Check> checks(const QString& rawLogs);

// The list of checks: the heading (the headline and the address), the column titles, a line
// per check.
QStringList checksLines(const QString& headline, const QString& address,
                        const QList<Check>& checks);
// The same as the entries of a printout.
QStringList checksEntries(const QStringList& checksLines);

} // namespace StatisticsReport
