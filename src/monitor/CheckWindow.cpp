/*
 * Finds the first time range in a text by a pattern and turns it into minutes since midnight;
 * WeekText splits the day fields.
 */
#include "monitor/CheckWindow.h"

#include "store/WeekText.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QRegularExpression& rangePattern()
{
    static const QRegularExpression pattern(u"(\\d\\d):(\\d\\d)\\-(\\d\\d):(\\d\\d)"_s);
    return pattern;
}

// The minutes are taken from the group after `hoursGroup`: "08:30" gives 510.
int minutes(const QRegularExpressionMatch& match, int hoursGroup)
{
    return match.captured(hoursGroup).toInt() * 60 + match.captured(hoursGroup + 1).toInt();
}

} // namespace

namespace CheckWindow {

std::optional<std::array<QString, 7>> dayFields(const QString& checkWeekdays)
{
    return WeekText::dayFields(checkWeekdays);
}

std::optional<Range> firstRange(const QString& text)
{
    const QRegularExpressionMatch match = rangePattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // "22:00-06:00" gives 1320 and 360, a range that covers no minute.
    return Range{minutes(match, 1), minutes(match, 3)};
}

} // namespace CheckWindow
