#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The text forms of a resource's weekly check window ("CheckWeekdays": seven day fields, Monday
// first, joined by "|"; each field a range "hh:mm-hh:mm" or empty) and of one range, as the
// resource store writes them.
namespace WeekText {

struct TimeRange
{
    QString start;
    QString stop;
};

// The seven day fields; none when the text breaks the format.
std::optional<std::array<QString, 7>> dayFields(const QString& checkWeekdays);
// A whole field "hh:mm-hh:mm"; none for anything else.
std::optional<TimeRange> range(const QString& field);
// The seven fields joined by "|".
QString join(const std::array<QString, 7>& fields);
// A time "hh:mm" read as hours.minutes ("08:30" is 8.30, "24:00" is 24.0); a range holds when
// its start reads below its stop.
bool startsBeforeStop(const QString& start, const QString& stop);

} // namespace WeekText
