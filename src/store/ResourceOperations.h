#pragma once

#include <QString>

// Row commands of the main window and the housekeeping at start and quit.
namespace GlobalFunctions {

bool DeleteResource(const QString& idTag);
bool ResetResource(const QString& idTag);
bool SwitchResourceStatus(const QString& idTag);
bool RequestImmediateCheck(const QString& idTag);
bool ResetCheckFlagsAndPurgeStatistics();

} // namespace GlobalFunctions
