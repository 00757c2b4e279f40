#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// What survives a power loss: a file's contents reach the disk only once synced, and a name
// created, renamed or removed in a folder only once the folder is synced.
namespace FileSync {

// Forces the file's contents to the disk; false when it cannot be opened or synced.
bool syncFile(const QString& path);
// Forces the folder's entries (names made, renamed or removed in it) to the disk.
bool syncFolder(const QString& folder);
// Copies the source over the target (made anew, or emptied first) and syncs the copy. With a
// time given, the copy carries it as its modification time. On failure `why` (when given)
// receives the system's reason ("No space left on device").
// Each chunk read (whole pages of a database: 1 MiB, the last one shorter) goes to `inspect`
// with its place in the file, when given, before it is written; when it answers false the copy
// stops there and fails.
using ChunkInspector = std::function<bool(const QByteArray& chunk, qint64 offset)>;
bool copyFile(const QString& source, const QString& target, const QDateTime& modified = {},
              QString* why = nullptr, const ChunkInspector& inspect = {});
// Writes the contents to "<path>.part", syncs them, renames that file to the path and syncs
// the folder: a reader finds the old file whole or the new one whole. `why` as above.
bool writeFile(const QString& path, const QByteArray& contents, QString* why = nullptr);
// Removes the file (when it exists) and syncs its folder.
bool removeFile(const QString& path);
QString partName(const QString& path);

// Holds files open while they are replaced or removed, so that the space of one no longer
// named anywhere is freed when it is let go, on a thread of its own: the file system takes
// long to free a large file. Closing any descriptor of a file drops every lock the process
// holds on it: hold files only while no database connection has them open.
class HeldFiles
{
public:
    explicit HeldFiles(const QStringList& paths);
    // Lets go of them: here those still named, on a thread of their own the others.
    ~HeldFiles();
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;

private:
    std::vector<int> m_descriptors;
};

} // namespace FileSync
