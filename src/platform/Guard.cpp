#include "platform/Guard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace {

Guard::Handler& handler()
{
    static Guard::Handler current;
    return current;
}

void deliver(const QString& message)
{
    if (handler())
        handler()(message);
}

} // namespace

namespace Guard {

void setUnhandledErrorHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

void reportUnhandled(const QString& message)
{
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [message] { deliver(message); }, Qt::QueuedConnection);
        return;
    }
    // Never let the handler's own failure escape either.
    try {
        deliver(message);
    } catch (...) {
    }
}

} // namespace Guard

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
