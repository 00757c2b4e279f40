#pragma once

namespace GlobalFunctions {

// Backs the three workspace databases up into "Backups" when due (or forced), keeping three
// generations. True when a backup was made.
bool BackupDatabases(bool force);

} // namespace GlobalFunctions
