/*
 * Makes file changes last through a power loss by pairing writes, renames and removals with syncs
 * of the file or its folder. Contents are synced before a name is made to point at them, and the
 * folder after that. Failures come back as false, with the reason taken from Qt's file error or
 * else from errno. HeldFiles stands apart: it only keeps descriptors open to choose when and where
 * the space is freed.
 */
#include "platform/FileSync.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool syncPath(const QString& path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    // A signal can interrupt the call before it does anything, so EINTR means try again, not
    // failure.
    do {
        fd = ::open(name.constData(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    int rc = -1;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    ::close(fd);
    return rc == 0;
}

// The reason of a failed call on a file, from the file's own error or else the system's.
bool failed(QString* why, const QFileDevice* file = nullptr)
{
    // Taken first, since the calls below may change errno.
    const int error = errno;
    if (why)
        *why = file && file->error() != QFileDevice::NoError ? file->errorString()
                                                             : qt_error_string(error);
    return false;
}

} // namespace

namespace FileSync {

bool syncFile(const QString& path)
{
    return syncPath(path, O_RDONLY);
}

bool syncFolder(const QString& folder)
{
    return syncPath(folder, O_RDONLY | O_DIRECTORY);
}

// Syncs the contents of the copy but not the folder entry of a newly made target; syncFolder()
// does that.
bool copyFile(const QString& source, const QString& target, const QDateTime& modified, QString* why,
              const ChunkInspector& inspect)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly))
        return failed(why, &in);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(why, &out);
    constexpr qint64 kChunk = 1 << 20;
    qint64 offset = 0;
    // A source of 2.5 MiB gives chunks at offsets 0, 1048576 and 2097152, the last of 524288
    // bytes. An empty read before the end is a failure, or the loop would never finish.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty())
            return failed(why, &in);
        if (inspect && !inspect(chunk, offset)) {
            if (why)
                *why = u"the copy was stopped"_s;
            return false;
        }
        offset += chunk.size();
        if (out.write(chunk) != chunk.size())
            return failed(why, &out);
    }
    // Qt may still hold bytes in its own buffer, which a sync of the descriptor would not cover.
    if (!out.flush())
        return failed(why, &out);
    if (::fsync(out.handle()) != 0)
        return failed(why);
    // Set last: writing would move the time again.
    if (modified.isValid() && !out.setFileTime(modified, QFileDevice::FileModificationTime))
        return failed(why, &out);
    return true;
}

QString partName(const QString& path)
{
    return path + u".part"_s;
}

bool writeFile(const QString& path, const QByteArray& contents, QString* why)
{
    // Beside the target, so on the same file system, where a rename can replace the old file in
    // one step.
    const QString part = partName(path);
    {
        QFile out(part);
        const bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                             out.write(contents) == contents.size() && out.flush();
        if (!written || ::fsync(out.handle()) != 0) {
            failed(why, written ? nullptr : &out);
            QFile::remove(part);
            return false;
        }
    }
    // The block above has closed the file, and its contents are synced: the name never moves to
    // data that is not yet on the disk.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) !=
        0) {
        failed(why);
        QFile::remove(part);
        return false;
    }
    // False here means only that the new name may not last: the file is already in place.
    return syncFolder(QFileInfo(path).absolutePath()) || failed(why);
}

bool removeFile(const QString& path)
{
    // A file already gone is no failure, and its folder is still synced.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return false;
    return syncFolder(QFileInfo(path).absolutePath());
}

HeldFiles::HeldFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // A path that cannot be opened is passed over, so the list may be shorter than the paths
        // given.
        if (fd >= 0)
            m_descriptors.push_back(fd);
    }
}

HeldFiles::~HeldFiles()
{
    std::vector<int> unnamed;
    for (const int fd : m_descriptors) {
        struct stat status = {};
        // No links left means that closing the last descriptor frees the space, the slow part. A
        // file that still has a name loses only a descriptor and is closed here.
        if (::fstat(fd, &status) == 0 && status.st_nlink == 0)
            unnamed.push_back(fd);
        else
            ::close(fd);
    }
    if (unnamed.empty())
        return;
    const auto letGo = [](const std::vector<int>& descriptors) {
        for (const int fd : descriptors)
            ::close(fd);
    };
    try {
        // A process that ends first takes the thread with it; the system closes the rest.
        std::thread(letGo, unnamed).detach();
    } catch (const std::system_error&) {
        // When no thread can be started the files are closed here, slower but without a leak.
        letGo(unnamed);
    }
}

} // namespace FileSync
