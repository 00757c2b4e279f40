#include "platform/Clock.h"

#include <QElapsedTimer>

namespace {

QDateTime g_fixedNow;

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
    return timer.nsecsElapsed() / 1000;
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
}

} // namespace Clock
