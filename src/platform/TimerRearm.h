#pragma once

#include <functional>

class QTimer;

// Re-arms a timer that stopped itself for the length of its action, whatever the action did,
// unless `keepRunning` (when given) says the timer's owner has stopped meanwhile.
class TimerRearm
{
public:
    explicit TimerRearm(QTimer* timer, std::function<bool()> keepRunning = {});
    ~TimerRearm();
    TimerRearm(const TimerRearm&) = delete;
    TimerRearm& operator=(const TimerRearm&) = delete;

private:
    QTimer* m_timer;
    std::function<bool()> m_keepRunning;
};
