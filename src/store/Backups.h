#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>

class Database;

namespace Backups {

// The backup of a workspace database's generation, 1 the newest to 3 the oldest.
QString generationFile(const QString& name, int number);
// The journal of a rotation, and the nine generation files a rotation replaces.
QString rotationJournal();
QStringList generationFiles();

// Whether a backup is to be made now: never while backups are off, always when forced,
// otherwise once the interval has passed since the last backup.
bool isDue(bool force, const QDateTime& now);
// Analyses each database on its connection, moves its generations on (each keeps its time)
// and copies the file into generation 1 while the connection holds a read lock: all three
// databases or none. Touches only the given connections and the files, so it runs on any
// thread. Empty when the generation was made, else why not.
QString makeGeneration(const std::array<std::pair<QString, Database*>, 3>& databases);
// A backup begun at `start` is recorded: the setting, saved quietly, and the log line.
void recordMade(const QDateTime& start);
// A backup that could not be made is logged with why.
void recordFailed(const QString& failure);

} // namespace Backups

namespace GlobalFunctions {

// Backs the three workspace databases up into "Backups" when due (or forced), keeping three
// generations. True when a backup was made.
bool BackupDatabases(bool force);

} // namespace GlobalFunctions
