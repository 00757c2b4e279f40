/*
 * Tracks one quit at a time in two flags and calls the installed handler for the first request
 * only. Later requests can just change the flags, until reset() allows a new quit.
 */
#include "core/QuitRequest.h"

namespace {

std::function<void()>& handler()
{
    static std::function<void()> current;
    return current;
}

bool g_quitting = false;
bool g_asksWindows = true;

void start(bool asksWindows)
{
    // Both flags are set before the handler runs, so code it calls already sees the quit.
    const bool first = !g_quitting;
    g_quitting = true;
    // A quit that asks nothing overrides one under way that still asks its windows.
    g_asksWindows = (first || g_asksWindows) && asksWindows;
    if (first && handler())
        handler()();
}

} // namespace

namespace QuitRequest {

void setHandler(std::function<void()> newHandler)
{
    handler() = std::move(newHandler);
}

void request()
{
    start(true);
}

void requestWithoutQuestions()
{
    start(false);
}

bool isQuitting()
{
    return g_quitting;
}

bool asksWindows()
{
    return g_asksWindows;
}

bool endsWithoutQuestions()
{
    return g_quitting && !g_asksWindows;
}

void reset()
{
    g_quitting = false;
    g_asksWindows = true;
}

} // namespace QuitRequest
