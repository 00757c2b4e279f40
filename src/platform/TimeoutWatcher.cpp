#include "platform/TimeoutWatcher.h"

#include "platform/Clock.h"

#include <cmath>
#include <limits>

TimeoutWatcher::TimeoutWatcher(QObject* owner) : QObject(owner)
{
    m_timer.setInterval(PeriodMs);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &TimeoutWatcher::tick);
    m_startMicros = Clock::microseconds();
}

void TimeoutWatcher::markStart()
{
    m_startMicros = Clock::microseconds();
}

void TimeoutWatcher::start()
{
    m_timer.start();
}

void TimeoutWatcher::stop()
{
    m_timer.stop();
}

double TimeoutWatcher::elapsedMs() const
{
    return static_cast<double>(Clock::microseconds() - m_startMicros) / 1000.0;
}

qint32 TimeoutWatcher::wholeMs(double ms)
{
    const double whole = std::trunc(ms);
    if (!(whole >= std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (whole > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    return static_cast<qint32>(whole);
}

bool TimeoutWatcher::exceeds(double elapsedMs, qint32 limitMs)
{
    return limitMs < wholeMs(elapsedMs);
}
