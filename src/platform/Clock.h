#pragma once

#include <QDateTime>

// "Now" for the whole program. Tests fix it so that time windows and due dates can be
// checked at chosen moments.
namespace Clock {

QDateTime now();

// Microseconds since an arbitrary fixed point; only differences mean anything.
qint64 microseconds();
// Microseconds of processor time the calling thread has used; only differences mean anything.
qint64 threadCpuMicroseconds();

void setFixedNow(const QDateTime& moment);
void advance(qint64 seconds);

// Holds the monotonic clock at its current reading until advanced or released, so that
// durations and time limits can be tested at chosen points.
void freezeMicroseconds();
void advanceMicroseconds(qint64 micros);

// Back to the system's wall and monotonic clocks.
void useSystemClock();

// Names the system's zone file to the C library once, for the whole run. Called at start-up,
// before any other thread exists.
void pinSystemTimeZone();

} // namespace Clock
