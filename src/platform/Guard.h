#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

class QTimer;

// No exception may cross a Qt frame: slots and timer actions that can fail run through
// Guard::run, which hands the error to the application's unhandled-error handling.
namespace Guard {

using Handler = std::function<void(const QString& message)>;

void setUnhandledErrorHandler(Handler handler);
// Calls the handler on the main thread (queued when called from another thread).
void reportUnhandled(const QString& message);

template <typename Action> bool run(Action&& action)
{
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        reportUnhandled(QString::fromUtf8(error.what()));
    } catch (...) {
        reportUnhandled(QString());
    }
    return false;
}

} // namespace Guard

// An error raised by the program's own code; its message reaches the log.
class RuntimeError : public std::runtime_error
{
public:
    explicit RuntimeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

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
