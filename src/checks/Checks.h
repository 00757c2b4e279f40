#pragma once

#include <QString>

// Creates and starts the check object for a resource by its connection type. Each check
// marks its row, runs its protocol and posts its result lines to the check output queue on
// its own; nobody keeps a reference to it. False for a connection type without a check.
namespace Checks {

bool start(const QString& connectionType, const QString& idTag);

} // namespace Checks
