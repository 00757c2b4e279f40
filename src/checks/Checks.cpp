#include "checks/Checks.h"

namespace Checks {

bool start(const QString& connectionType, const QString& idTag)
{
    Q_UNUSED(connectionType)
    Q_UNUSED(idTag)
    // No check kinds are built in yet.
    return false;
}

} // namespace Checks
