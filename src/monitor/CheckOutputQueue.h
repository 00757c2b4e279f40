#pragma once

#include "core/CheckOutputLine.h"

#include <QStringList>

namespace GlobalFunctions {

// Takes every queued line, newest first, and hands it to the function its first field
// names; unknown lines are dropped. The result writes of one drain share one commit per
// database, after the results that wait in memory (see UnwrittenResults), which go first. A
// drain that another program holds back keeps all its lines in order for the next drain; one
// whose writes the file refuses (a full disk) keeps its results in memory, as applied, and
// shows them. Returns true when nothing is left to do now: the queue is empty, and nothing
// waits in memory or it cannot be written now.
// With a budget, the drain stops taking lines once it has worked about that many
// milliseconds (after one line at least) and commits what it took; the rest wait.
// `applied`, when given, receives the resources whose results the drain has written or kept.
bool ProcessCheckOutputQueue(int budgetMs = -1, QStringList* applied = nullptr);

// Writes all results that wait in memory, at the quit. When they cannot be written, says once,
// as `operation`, how many are lost and why, and forgets them.
void WriteUnwrittenResults(const QString& operation);

} // namespace GlobalFunctions
