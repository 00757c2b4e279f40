#pragma once

#include "core/CheckOutputLine.h"

namespace GlobalFunctions {

// Takes every queued line, newest first, and hands it to the function its first field
// names; unknown lines are dropped. The result writes of one drain share one commit per
// database; a drain that cannot write them (another program reads a database, a write fails)
// keeps all its lines in order for the next drain. Returns true once the queue is empty.
bool ProcessCheckOutputQueue();

} // namespace GlobalFunctions
