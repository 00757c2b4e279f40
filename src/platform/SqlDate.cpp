#include "platform/SqlDate.h"

#include "platform/Clock.h"

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

const QString kDateTimeFormat = u"yyyy-MM-dd HH:mm:ss"_s;
const QString kDateFormat = u"yyyy-MM-dd"_s;

// The digits at `from`, `count` of them, or -1 if any is not a digit.
int digitsAt(const QString& text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The stored form read directly: the general parser costs ten times as much, and every
// resource's date is read again and again. Anything else is left to the general parser.
std::optional<QDateTime> parseStoredForm(const QString& text)
{
    if (text.size() != 19 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' ||
        text.at(13) != u':' || text.at(16) != u':')
        return std::nullopt;
    const int parts[] = {digitsAt(text, 0, 4),  digitsAt(text, 5, 2),  digitsAt(text, 8, 2),
                         digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2)};
    if (std::any_of(std::begin(parts), std::end(parts), [](int part) { return part < 0; }))
        return std::nullopt;
    const QDate day(parts[0], parts[1], parts[2]);
    const QTime time(parts[3], parts[4], parts[5]);
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime moment(day, time);
    // A time the clocks skip (the hour of a spring change) is the general parser's to judge.
    if (!moment.isValid() || moment.date() != day || moment.time() != time)
        return std::nullopt;
    return moment;
}

// Writes `value` as `count` digits, zeros in front.
void putDigits(QChar*& out, int value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = QLatin1Char(char('0' + value % 10));
        value /= 10;
    }
    out += count;
}

// The stored forms written directly: the general formatter reads its format anew each time,
// and every applied result writes three dates. Years outside 0 to 9999 (never stored) go to
// the general formatter.
bool writableYear(const QDate& day)
{
    return day.isValid() && day.year() >= 0 && day.year() <= 9999;
}

void putDate(QChar*& out, const QDate& day)
{
    putDigits(out, day.year(), 4);
    *out++ = QLatin1Char('-');
    putDigits(out, day.month(), 2);
    *out++ = QLatin1Char('-');
    putDigits(out, day.day(), 2);
}

} // namespace

namespace SqlDate {

QString dateTime(const QDateTime& moment)
{
    const QDate day = moment.date();
    const QTime time = moment.time();
    if (!writableYear(day) || !time.isValid())
        return moment.toString(kDateTimeFormat);
    QString text(19, Qt::Uninitialized);
    QChar* out = text.data();
    putDate(out, day);
    *out++ = QLatin1Char(' ');
    putDigits(out, time.hour(), 2);
    *out++ = QLatin1Char(':');
    putDigits(out, time.minute(), 2);
    *out++ = QLatin1Char(':');
    putDigits(out, time.second(), 2);
    return text;
}

QString date(const QDate& day)
{
    if (!writableYear(day))
        return day.toString(kDateFormat);
    QString text(10, Qt::Uninitialized);
    QChar* out = text.data();
    putDate(out, day);
    return text;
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
    if (const auto moment = parseStoredForm(text))
        return moment;
    const QDateTime parsed = QDateTime::fromString(text, kDateTimeFormat);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace SqlDate
