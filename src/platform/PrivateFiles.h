#pragma once

#include <QString>

// The databases, their backups, the settings, exports and logs hold passwords that the
// built-in key would open for anyone: they are readable by their owner only (files 0600,
// folders 0700).
namespace PrivateFiles {

// Every file and folder the program creates from now on is its owner's only.
void restrictNewFiles();
// Makes one file (0600) or folder (0700) its owner's only; false when that fails.
bool makePrivate(const QString& path);
// Makes a folder and the files directly in it its owner's only: files made by an earlier
// release followed the user's umask.
void makeFolderPrivate(const QString& folder);

} // namespace PrivateFiles
