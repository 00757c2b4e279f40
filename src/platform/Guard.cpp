/*
 * Passes error messages to one process-wide handler on the application's thread, queued when
 * called from another; without a handler they are dropped.
 */
#include "platform/Guard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace {

Guard::Handler& handler()
{
    // Made at first use, so it is ready even during static initialisation.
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
    // Without an application object the handler runs on the calling thread.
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
