/*
 * Keeps a pointer to the newest application state, through which current() reaches it. States
 * nest: each remembers its predecessor and restores it, so they must be destroyed in reverse order
 * of creation.
 */
#include "core/AppState.h"

#include "platform/RuntimeError.h"

using namespace Qt::StringLiterals;

namespace {

AppState* g_current = nullptr;

} // namespace

AppState::AppState() : m_previous(g_current)
{
    g_current = this;
}

AppState::~AppState()
{
    g_current = m_previous;
}

AppState& AppState::current()
{
    if (!g_current)
        throw RuntimeError(u"The application object does not exist."_s);
    return *g_current;
}

bool AppState::exists()
{
    return g_current != nullptr;
}
