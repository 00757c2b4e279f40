/*
 * Splits the text of a week's check window into seven day texts, splits one such text into start
 * and stop, and puts seven together again. The patterns test the shape alone, so "99:99-00:00"
 * passes both; whether the start lies before the stop is asked separately, through
 * startsBeforeStop.
 */
#include "store/WeekText.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace WeekText {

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
    static const QRegularExpression pattern(u"^(\\d\\d:\\d\\d)\\-(\\d\\d:\\d\\d)$"_s);
    return pattern;
}

} // namespace

std::optional<std::array<QString, 7>> dayFields(const QString& checkWeekdays)
{
    const QRegularExpressionMatch match = weekPattern().match(checkWeekdays);
    if (!match.hasMatch())
        return std::nullopt;
    std::array<QString, 7> fields;
    // Each day takes three capture groups, the whole field first, so the fields are groups 1, 4, 7
    // and on to 19. A group added to the pattern would shift them.
    for (int day = 0; day < 7; ++day)
        fields[std::size_t(day)] = match.captured(3 * day + 1);
    return fields;
}

std::optional<TimeRange> range(const QString& field)
{
    const QRegularExpressionMatch match = rangePattern().match(field);
    if (!match.hasMatch())
        return std::nullopt;
    return TimeRange{match.captured(1), match.captured(2)};
}

QString join(const std::array<QString, 7>& fields)
{
    return QStringList(fields.begin(), fields.end()).join(u'|');
}

bool startsBeforeStop(const QString& start, const QString& stop)
{
    QString startNumber = start;
    QString stopNumber = stop;
    // Two-digit minutes keep the decimals in clock order: 8.05 < 8.30. Equal times give false.
    return startNumber.replace(u':', u'.').toDouble() < stopNumber.replace(u':', u'.').toDouble();
}

} // namespace WeekText
