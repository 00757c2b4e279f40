#include "monitor/CheckWindow.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QRegularExpression& weekPattern()
{
    static const QRegularExpression pattern(
        u"^((\\d\\d:\\d\\d\\-\\d\\d:\\d\\d)|(.){0})\\|((\\d\\d:\\d\\d\\-\\d\\d:\\d\\d)|(.){0})\\|"
        "((\\d\\d:\\d\\d\\-\\d\\d:\\d\\d)|(.){0})\\|((\\d\\d:\\d\\d\\-\\d\\d:\\d\\d)|(.){0})\\|"
        "((\\d\\d:\\d\\d\\-\\d\\d:\\d\\d)|(.){0})\\|((\\d\\d:\\d\\d\\-\\d\\d:\\d\\d)|(.){0})\\|"
        "((\\d\\d:\\d\\d\\-\\d\\d:\\d\\d)|(.){0})$"_s);
    return pattern;
}

const QRegularExpression& rangePattern()
{
    static const QRegularExpression pattern(u"(\\d\\d):(\\d\\d)\\-(\\d\\d):(\\d\\d)"_s);
    return pattern;
}

int minutes(const QRegularExpressionMatch& match, int hoursGroup)
{
    return match.captured(hoursGroup).toInt() * 60 + match.captured(hoursGroup + 1).toInt();
}

} // namespace

namespace CheckWindow {

std::optional<std::array<QString, 7>> dayFields(const QString& checkWeekdays)
{
    const QRegularExpressionMatch match = weekPattern().match(checkWeekdays);
    if (!match.hasMatch())
        return std::nullopt;
    std::array<QString, 7> fields;
    for (int day = 0; day < 7; ++day)
        fields[day] = match.captured(3 * day + 1);
    return fields;
}

std::optional<Range> firstRange(const QString& text)
{
    const QRegularExpressionMatch match = rangePattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return Range{minutes(match, 1), minutes(match, 3)};
}

} // namespace CheckWindow
