#pragma once

#include <QString>

// What an interrupted run leaves in the workspace is settled at the next start, before any
// workspace database is opened: a password change, a restore or a rotation of the backups
// whose journal lists its copies is finished, one whose journal does not is undone, and
// copies that no journal names are removed.
namespace Leftovers {

// The one log line that says what was settled; empty when nothing was left.
QString settle();

} // namespace Leftovers
