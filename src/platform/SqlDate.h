#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The text forms of dates used in tables, logs and statements:
// "yyyy-MM-dd HH:mm:ss" (local time) and its date part.
namespace SqlDate {

inline constexpr char NeverChecked[] = "1977-09-01 12:30:00";
// Stands for "never" where a date is due to be compared: anything is later.
inline constexpr char LongAgo[] = "1977-09-01 12:30:24";

QString dateTime(const QDateTime& moment);
QString date(const QDate& day);
QString nowDateTime();
QString today();
std::optional<QDateTime> parseDateTime(const QString& text);

} // namespace SqlDate
