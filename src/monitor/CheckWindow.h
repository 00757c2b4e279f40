#pragma once

#include <QString>

#include <array>
#include <optional>

// The stored forms of a resource's weekly check window ("CheckWeekdays": seven day fields,
// Monday first, joined by "|") and of its daily maintenance window ("DailyMaintenance"),
// as the scheduler reads them.
namespace CheckWindow {

// A range of the time of day in minutes since midnight ("24:00" is 1440), start included,
// stop excluded; a range whose start is not before its stop covers nothing.
struct Range
{
    int start = 0;
    int stop = 0;

    bool covers(int minuteOfDay) const { return start <= minuteOfDay && minuteOfDay < stop; }
};

// The seven day fields of a "CheckWeekdays" text; none when the text breaks the format.
std::optional<std::array<QString, 7>> dayFields(const QString& checkWeekdays);

// The first "hh:mm-hh:mm" found anywhere in the text; none when there is none.
std::optional<Range> firstRange(const QString& text);

} // namespace CheckWindow
