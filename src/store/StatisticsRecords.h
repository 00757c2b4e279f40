#pragma once

#include "platform/Database.h"

#include <QString>

// What the statistics windows read of the workspace: a resource's recorded days and its label
// and address. A read the database refuses raises.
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

} // namespace StatisticsRecords
