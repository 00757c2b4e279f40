#pragma once

#include <QString>

class QObject;

// Creates and starts the check object for a resource by its connection type. Each check
// marks its row, runs its protocol and posts its result lines to the check output queue on
// its own. False for a connection type without a check.
namespace Checks {

bool start(const QString& connectionType, const QString& idTag);

// The parent of every check started from now on: destroying it ends the checks still
// running, a ping process included. The application installs it; with none, a started check
// lives until it has decided.
void setOwner(QObject* owner);
QObject* owner();

} // namespace Checks
