#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What survives a power loss: a file's contents reach the disk only once synced, and a name
// created, renamed or removed in a folder only once the folder is synced.
namespace FileSync {

// Forces the file's contents to the disk; false when it cannot be opened or synced.
bool syncFile(const QString& path);
// Forces the folder's entries (names made, renamed or removed in it) to the disk.
bool syncFolder(const QString& folder);
// Copies the source over the target (made anew, or emptied first) and syncs the copy. With a
// time given, the copy carries it as its modification time.
bool copyFile(const QString& source, const QString& target, const QDateTime& modified = {});
// Writes the contents to "<path>.part", syncs them, renames that file to the path and syncs
// the folder: a reader finds the old file whole or the new one whole.
bool writeFile(const QString& path, const QByteArray& contents);
// Removes the file (when it exists) and syncs its folder.
bool removeFile(const QString& path);
QString partName(const QString& path);

} // namespace FileSync
