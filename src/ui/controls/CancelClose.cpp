/*
 * Runs a closing question under a flag that is cleared even if it throws.
 */
#include "ui/controls/CancelClose.h"

#include <QScopeGuard>

bool CancelClose::askOnce(const std::function<bool()>& question)
{
    if (m_asking)
        return true;
    m_asking = true;
    const auto asked = qScopeGuard([this] { m_asking = false; });
    return question();
}
