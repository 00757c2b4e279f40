/*
 * Measures how long a job has run and how much of that the event loop held it up: ticks add their
 * lateness to m_heldUpMicros, which judgedMs() takes off the elapsed time.
 */
#include "platform/TimeoutWatcher.h"

#include "platform/Clock.h"

#include <cmath>
#include <limits>

namespace {

// A tick this much later than its period is lateness of the event loop, not timer jitter.
constexpr qint64 kToleratedLatenessMicros = 20000;

} // namespace

TimeoutWatcher::TimeoutWatcher(QObject* owner) : QObject(owner)
{
    m_timer.setInterval(PeriodMs);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &TimeoutWatcher::onTimeout);
    markStart();
}

void TimeoutWatcher::markStart()
{
    m_startMicros = Clock::microseconds();
    m_lastTickMicros = m_startMicros;
    m_heldUpMicros = 0;
}

void TimeoutWatcher::onTimeout()
{
    const qint64 now = Clock::microseconds();
    // A tick 350 ms after the last adds 250 ms; one after 115 ms is within tolerance and adds
    // nothing.
    const qint64 late = now - m_lastTickMicros - qint64(PeriodMs) * 1000;
    if (late > kToleratedLatenessMicros)
        m_heldUpMicros += late;
    m_lastTickMicros = now;
    emit tick();
}

void TimeoutWatcher::start()
{
    // Otherwise the first tick would count the time spent stopped as lateness.
    m_lastTickMicros = Clock::microseconds();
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

double TimeoutWatcher::judgedMs() const
{
    return elapsedMs() - static_cast<double>(m_heldUpMicros) / 1000.0;
}

qint32 TimeoutWatcher::wholeMs(double ms)
{
    const double whole = std::trunc(ms);
    // Negated so that NaN, which fails every comparison, ends here too.
    if (!(whole >= std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (whole > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    return static_cast<qint32>(whole);
}

bool TimeoutWatcher::exceeds(double elapsedMs, qint32 limitMs)
{
    // With a limit of 5000, 5000.9 does not exceed it and 5001.0 does.
    return limitMs < wholeMs(elapsedMs);
}
