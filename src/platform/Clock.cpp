#include "platform/Clock.h"

#include <QElapsedTimer>

namespace {

QDateTime g_fixedNow;
qint64 g_microsOffset = 0;

} // namespace

namespace Clock {

QDateTime now()
{
    return g_fixedNow.isValid() ? g_fixedNow : QDateTime::currentDateTime();
}

qint64 microseconds()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1000 + g_microsOffset;
}

void advanceMicroseconds(qint64 micros)
{
    g_microsOffset += micros;
}

void setFixedNow(const QDateTime& moment)
{
    g_fixedNow = moment;
}

void advance(qint64 seconds)
{
    g_fixedNow = now().addSecs(seconds);
}

void useSystemClock()
{
    g_fixedNow = QDateTime();
    g_microsOffset = 0;
}

} // namespace Clock
