#pragma once

#include <QDate>
#include <QString>

// Row commands of the main window and the housekeeping at start and quit.
namespace GlobalFunctions {

bool DeleteResource(const QString& idTag);
bool ResetResource(const QString& idTag);
bool SwitchResourceStatus(const QString& idTag);
bool RequestImmediateCheck(const QString& idTag);
// The housekeeping of the start and the quit: the running flags set back (no check runs
// before monitoring starts, none after it ends) and the statistics of the days before the
// period kept removed. The start purges in steps once its window shows (PurgeStatisticsInSteps),
// the quit whole.
bool ResetCheckFlagsAndPurgeStatistics();
// The running flags alone; false when the databases are not connected (said in the log).
bool ResetCheckFlags();
// The last day whose statistics go.
QDate StatisticsPurgeDay();
// Says in the log that the purge failed, with why; returns `purged`.
bool ReportStatisticsPurge(bool purged, const QString& error);

} // namespace GlobalFunctions
