#pragma once

#include "platform/Database.h"

#include <QString>

// What the program reads of the workspace's statistics: a resource's recorded days (for the
// statistics windows, with its label and address) and its counters of a day (for the
// placeholders). Each read first folds the results still waiting for the rows it reads (see
// StatisticsWriter), so that it sees every result applied. A read the database refuses raises.
namespace StatisticsRecords {

struct ResourceNames
{
    QString label;
    QString address;
};
// Empty when the resource's row is gone while its statistics remain.
ResourceNames resourceNames(const QString& idTag);

// Every recorded day of the resource, in stored order.
RecordSet days(const QString& idTag);
// The recorded day; no rows when there is none.
RecordSet day(const QString& idTag, const QString& logDate);
// The day's counters (ChecksTotal, ChecksSuccesses, ChecksErrors, ChecksFatalErrors), without
// the raw log, which grows all day; no rows when there is none or the database refuses.
RecordSet counters(const QString& idTag, const QString& logDate);

} // namespace StatisticsRecords
