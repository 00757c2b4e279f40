#pragma once

#include <QString>

// Folders beside the application: "System" and "Workspace", with "Databases" in the
// workspace and "Backups" in "Databases". Tests point the application folder elsewhere.
namespace Paths {

QString applicationDir();
QString executablePath();
void setApplicationDir(const QString& dir, const QString& executable = QString());

QString systemDir();
QString workspaceDir();
QString databasesDir();
QString backupsDir();

QString systemFile(const QString& name);
QString databaseFile(const QString& name);
QString backupFile(const QString& name);

QString desktopDir();

// Makes the folder, with those above it that are missing. Empty when the folder is there, else
// the system's reason ("No space left on device").
QString makeFolder(const QString& dir);

} // namespace Paths
