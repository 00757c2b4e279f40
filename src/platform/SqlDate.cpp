#include "platform/SqlDate.h"

#include "platform/Clock.h"

using namespace Qt::StringLiterals;

namespace {

const QString kDateTimeFormat = u"yyyy-MM-dd HH:mm:ss"_s;
const QString kDateFormat = u"yyyy-MM-dd"_s;

} // namespace

namespace SqlDate {

QString dateTime(const QDateTime& moment)
{
    return moment.toString(kDateTimeFormat);
}

QString date(const QDate& day)
{
    return day.toString(kDateFormat);
}

QString nowDateTime()
{
    return dateTime(Clock::now());
}

QString today()
{
    return date(Clock::now().date());
}

std::optional<QDateTime> parseDateTime(const QString& text)
{
    const QDateTime parsed = QDateTime::fromString(text, kDateTimeFormat);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace SqlDate
