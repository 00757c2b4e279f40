#pragma once

#include <QDateTime>

// "Now" for the whole program. Tests fix it so that time windows and due dates can be
// checked at chosen moments.
namespace Clock {

QDateTime now();

// Microseconds since an arbitrary fixed point; only differences mean anything.
qint64 microseconds();

void setFixedNow(const QDateTime& moment);
void advance(qint64 seconds);
void useSystemClock();

} // namespace Clock
