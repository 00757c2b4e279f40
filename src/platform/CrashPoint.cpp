/*
 * Halts the program or calls a test's handler at named steps; a handler, when set, takes
 * precedence over the environment.
 */
#include "platform/CrashPoint.h"

#include <QByteArray>
#include <QList>

#include <csignal>
#include <cstdio>

namespace {

std::function<void(const char*)>& handler()
{
    static std::function<void(const char*)> current;
    return current;
}

} // namespace

namespace CrashPoint {

// An empty function removes the handler, and the environment counts again.
void setHandler(std::function<void(const char* step)> newHandler)
{
    handler() = std::move(newHandler);
}

void reached(const char* step)
{
    if (handler()) {
        handler()(step);
        return;
    }
    // Read once, at the first step reached without a handler. Names must match exactly: "a, b"
    // does not stop at "b", as the space stays.
    static const QList<QByteArray> stopAt = qgetenv("VELMORAN_STOP_AT").split(',');
    if (!stopAt.contains(QByteArray(step)))
        return;
    std::fprintf(stderr, "Stopped at %s\n", step);
    std::fflush(stderr);
    std::raise(SIGSTOP);
}

} // namespace CrashPoint
