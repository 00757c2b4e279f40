#pragma once

#include "core/CheckOutputLine.h"

#include <QStringList>

namespace GlobalFunctions {

// Takes every queued line, newest first, and hands it to the function its first field
// names; unknown lines are dropped. The result writes of one drain share one commit per
// database; a drain that cannot write them (another program reads a database, a write fails)
// keeps all its lines in order for the next drain. Returns true once the queue is empty.
// With a budget, the drain stops taking lines once it has worked about that many
// milliseconds (after one line at least) and commits what it took; the rest wait.
// `applied`, when given, receives the resources whose results the drain has written.
bool ProcessCheckOutputQueue(int budgetMs = -1, QStringList* applied = nullptr);

} // namespace GlobalFunctions
