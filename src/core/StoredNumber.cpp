/*
 * Converts stored texts to bounded integers. The timeout, period and size readers pass their own
 * ceiling and default to read(), while count() converts by itself, since it accepts negative
 * numbers.
 */
#include "core/StoredNumber.h"

#include <algorithm>
#include <limits>

namespace {

// About 3.15 trillion, beyond 32 bits, so the LL makes the whole product 64-bit.
constexpr qint64 kCenturyMs = 100LL * 365 * 24 * 60 * 60 * 1000;
constexpr qint64 kDefaultPeriodMs = 600000;
constexpr qint32 kDefaultPingTimeoutMs = 2000;
constexpr qint32 kDefaultTimeoutMs = 30000;

} // namespace

namespace StoredNumber {

qint64 read(const QString& text, qint64 largest, qint64 fallback)
{
    QStringView digits = QStringView(text).trimmed();
    if (digits.isEmpty())
        return 0;
    if (digits.front() == QLatin1Char('+'))
        digits = digits.mid(1);
    // A lone "+" is nonsense, not an empty text.
    if (digits.isEmpty())
        return fallback;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return fallback;
        const int digit = c.unicode() - '0';
        // Past the largest the field can mean, further digits only make it larger.
        if (value > (largest - digit) / 10)
            value = largest;
        else
            value = value * 10 + digit;
    }
    return value;
}

qint32 timeoutMs(const QString& text, const QString& connectionType)
{
    const qint32 fallback = connectionType == QLatin1String("Ping (ICMP 8)") ? kDefaultPingTimeoutMs
                                                                             : kDefaultTimeoutMs;
    // The cast loses nothing, as ceiling and fallback both fit 32 bits.
    return qint32(read(text, std::numeric_limits<qint32>::max(), fallback));
}

qint64 checkPeriodMs(const QString& text)
{
    return read(text, kCenturyMs, kDefaultPeriodMs);
}

int tcpSizeIndex(const QString& text)
{
    return int(read(text, std::numeric_limits<int>::max(), 0));
}

int httpSizeIndex(const QString& text)
{
    return int(read(text, std::numeric_limits<int>::max(), 1));
}

int count(const QString& text)
{
    // Clamped while still 64-bit: "3000000000" becomes 2147483647 instead of wrapping.
    return static_cast<int>(std::clamp<qint64>(text.toLongLong(), std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

int plusOne(int count)
{
    return count < std::numeric_limits<int>::max() ? count + 1 : count;
}

} // namespace StoredNumber
