#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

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
// Analyses each database on its connection and compacts it where at least a tenth of the file
// holds no page in use (free pages, or room past its last page), moves its generations on (each
// keeps its time) and copies the file into generation 1 while the connection holds a read lock: all
// three databases or none, and none unless each copy opens with the key and holds its table.
// Touches only the given connections and the files, so it runs on any thread. Empty when the
// generation was made, else why not; `uncompacted` gets each file that was to be compacted and
// could not be, with why.
QString makeGeneration(const std::array<std::pair<QString, Database*>, 3>& databases,
                       QStringList& uncompacted);
// A backup in three steps, so that the copying, the long one, can run away from the
// connections' thread:
// - `begin`, on the connections' thread: whether a backup is made now (`isDue`; never while a
//   connection is closed), and every pending result folded into its day's row first;
// - `make`, on any thread, nothing else of the backup running meanwhile: the generation made
//   through connections of its own to the three files (or `makeThrough` the application's
//   connections, on their thread);
// - `end`, on the connections' thread: the backup recorded, or logged with why it failed, and
//   results that could not be folded and files that could not be compacted told with what
//   became of them.
class Run
{
public:
    bool begin(bool force);
    // Empty when the generation was made, else why not.
    QString make();
    QString makeThrough(const std::array<std::pair<QString, Database*>, 3>& databases);
    // True when the generation was made.
    bool end(const QString& failure) const;

private:
    struct File
    {
        QString name;
        QString file;
        QByteArray key;
    };
    QDateTime m_start;
    std::vector<File> m_files;
    // Why the results still pending could not be folded at the start: empty when they were.
    QString m_unfolded;
    // The files that were to be compacted and could not be, with why.
    QStringList m_uncompacted;
};

} // namespace Backups

namespace GlobalFunctions {

// Backs the three workspace databases up into "Backups" when due (or forced), keeping three
// generations. True when a backup was made.
bool BackupDatabases(bool force);

} // namespace GlobalFunctions
