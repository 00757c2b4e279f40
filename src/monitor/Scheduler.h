#pragma once

#include <QString>

#include <functional>

// One scheduler pass: reads the resource table once, collects the due resources and starts
// their checks.
namespace Scheduler {

// Starts the check of one resource; the check marks its row and posts its own lines.
using CheckStarter = std::function<void(const QString& connectionType, const QString& idTag)>;

// Tests put a fake check here; an empty function restores the real checks.
void setCheckStarter(CheckStarter starter);

// One pass at Clock::now(): every row that is free, not paused and either asked to be
// checked now or inside its windows with its period passed gets its check, in table order.
// All check starts of the pass share one transaction. Raises when the table cannot be read.
// Returns the number of checks started (with a stand-in starter: handed to it).
int ThreadPerformChecks_Run();

} // namespace Scheduler
