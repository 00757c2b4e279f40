/*
 * Derives the program's folders and files from one application folder, each folder building on the
 * one above it, so an override of the root moves them all. Paths are worked out anew on each call,
 * and asking for one creates nothing on disk: makeFolder does that separately. The desktop folder
 * comes from the system instead.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

QString g_applicationDir;
QString g_executablePath;

} // namespace

namespace Paths {

QString applicationDir()
{
    if (!g_applicationDir.isEmpty())
        return g_applicationDir;
    return QCoreApplication::applicationDirPath();
}

QString executablePath()
{
    if (!g_executablePath.isEmpty())
        return g_executablePath;
    return QCoreApplication::applicationFilePath();
}

void setApplicationDir(const QString& dir, const QString& executable)
{
    g_applicationDir = QDir::cleanPath(dir);
    // With "/tmp/t/" and no executable the two become "/tmp/t" and "/tmp/t/velmoran". With both
    // arguments empty both stay empty, and the getters ask Qt again.
    g_executablePath = executable.isEmpty() && !dir.isEmpty()
                           ? QDir(g_applicationDir).filePath(u"velmoran"_s)
                           : executable;
}

QString systemDir()
{
    return QDir(applicationDir()).filePath(u"System"_s);
}

QString workspaceDir()
{
    return QDir(applicationDir()).filePath(u"Workspace"_s);
}

QString databasesDir()
{
    return QDir(workspaceDir()).filePath(u"Databases"_s);
}

QString backupsDir()
{
    return QDir(databasesDir()).filePath(u"Backups"_s);
}

QString systemFile(const QString& name)
{
    return QDir(systemDir()).filePath(name);
}

QString databaseFile(const QString& name)
{
    return QDir(databasesDir()).filePath(name);
}

QString backupFile(const QString& name)
{
    return QDir(backupsDir()).filePath(name);
}

QString makeFolder(const QString& dir)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(dir.toStdString()), error);
    // An error does not count when the folder is there after all, for instance because another
    // process made it meanwhile.
    if (!error || QFileInfo(dir).isDir())
        return QString();
    return QString::fromStdString(error.message());
}

QString desktopDir()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return desktop.isEmpty() ? QDir::homePath() : desktop;
}

} // namespace Paths
