#pragma once

#include <QDateTime>

// "Now" for the whole program. Tests fix it so that time windows and due dates can be
// checked at chosen moments.
namespace Clock {

QDateTime now();

// Microseconds since an arbitrary fixed point; only differences mean anything.
qint64 microseconds();
// Tests move the microsecond clock forward instead of waiting out long time limits.
void advanceMicroseconds(qint64 micros);

void setFixedNow(const QDateTime& moment);
void advance(qint64 seconds);
// Back to the system's date and time, and no offset on the microsecond clock.
void useSystemClock();

} // namespace Clock
