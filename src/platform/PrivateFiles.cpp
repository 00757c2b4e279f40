/*
 * Narrows access to the owner in two ways: a umask for what is created later, and changed
 * permissions for what exists already.
 */
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace PrivateFiles {

void restrictNewFiles()
{
    ::umask(S_IRWXG | S_IRWXO);
}

bool makePrivate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Without the execute bit even the owner could not enter the folder.
    if (info.isDir())
        owner |= QFileDevice::ExeOwner;
    return QFile::setPermissions(path, owner);
}

void makeFolderPrivate(const QString& folder)
{
    if (!makePrivate(folder))
        return;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        // Setting permissions follows a link and would change its target, which may lie elsewhere.
        if (!file.isSymLink())
            makePrivate(file.filePath());
    }
}

} // namespace PrivateFiles
