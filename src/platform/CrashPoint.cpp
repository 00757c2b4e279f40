#include "platform/CrashPoint.h"

#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

std::function<void(const char*)>& handler()
{
    static std::function<void(const char*)> current;
    return current;
}

} // namespace

namespace CrashPoint {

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
    static const QByteArray stopAt = qgetenv("VELMORAN_STOP_AT");
    if (stopAt.isEmpty() || std::strcmp(stopAt.constData(), step) != 0)
        return;
    std::fprintf(stderr, "Stopped at %s\n", step);
    std::fflush(stderr);
    std::raise(SIGSTOP);
}

} // namespace CrashPoint
