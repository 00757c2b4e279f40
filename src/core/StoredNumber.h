#pragma once

#include <QString>

// Whole numbers that a resource row stores as text, read by one rule for the whole program:
// an empty text is 0, as it always counted; digits (blanks around them and a leading "+"
// allowed) are their value, or the largest value the field can mean when they are more;
// anything else (a minus sign, a fraction, letters) is the field's default. No text ever
// reads as 0 just because it could not be converted.
namespace StoredNumber {

qint64 read(const QString& text, qint64 largest, qint64 fallback);

// `Timeout` in milliseconds: at most what 32 bits hold; the editor's default for the
// connection type (2000 for ping, 30000 for the others) for nonsense.
qint32 timeoutMs(const QString& text, const QString& connectionType);
// `CheckPeriod` in milliseconds: at most a century, which never comes due; 10 minutes,
// the editor's default, for nonsense.
qint64 checkPeriodMs(const QString& text);
// `TCPMaxResponseSize` and `HTTPMaxResponseSize`: more than an int is unlimited anyway;
// nonsense is the editor's first size, "10 KB" (TCP index 0, HTTP index 1).
int tcpSizeIndex(const QString& text);
int httpSizeIndex(const QString& text);

// A count stored by the program (failures in a row, a day's checks): its decimal text as a
// 32-bit number, one beyond that range as the nearest end of it, and 0 for no number.
int count(const QString& text);
// The count after one more; one that has reached the largest number stays there instead of
// wrapping to a negative one, which would never reach an alert threshold again.
int plusOne(int count);

} // namespace StoredNumber
