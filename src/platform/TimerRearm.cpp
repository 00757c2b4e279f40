/*
 * Stops the timer on construction and starts it again on destruction, so the timer must outlive
 * the object.
 */
#include "platform/TimerRearm.h"

#include <QTimer>

TimerRearm::TimerRearm(QTimer* timer, std::function<bool()> keepRunning)
    : m_timer(timer), m_keepRunning(std::move(keepRunning))
{
    if (m_timer)
        m_timer->stop();
}

TimerRearm::~TimerRearm()
{
    if (m_timer && (!m_keepRunning || m_keepRunning()))
        m_timer->start();
}
