#pragma once

#include <QString>

namespace Backups {

// The backup of a workspace database's generation, 1 the newest to 3 the oldest.
QString generationFile(const QString& name, int number);

} // namespace Backups

namespace GlobalFunctions {

// Backs the three workspace databases up into "Backups" when due (or forced), keeping three
// generations. True when a backup was made.
bool BackupDatabases(bool force);

} // namespace GlobalFunctions
