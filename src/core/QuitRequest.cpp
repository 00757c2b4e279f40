#include "core/QuitRequest.h"

namespace {

std::function<void()>& handler()
{
    static std::function<void()> current;
    return current;
}

bool g_quitting = false;

} // namespace

namespace QuitRequest {

void setHandler(std::function<void()> newHandler)
{
    handler() = std::move(newHandler);
}

void request()
{
    const bool first = !g_quitting;
    g_quitting = true;
    if (first && handler())
        handler()();
}

bool isQuitting()
{
    return g_quitting;
}

void reset()
{
    g_quitting = false;
}

} // namespace QuitRequest
