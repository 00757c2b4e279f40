#include "platform/SingleInstanceLock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

SingleInstanceLock::SingleInstanceLock(const QString& name)
    : m_fileName(QDir(lockDirectory()).filePath(name + u".lock"_s)),
      m_lock(std::make_unique<QLockFile>(m_fileName))
{
    // Never stale by age: only a dead holder frees the lock.
    m_lock->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

namespace {

// Why no file can be written where the lock goes: the lock says only that it could not make its
// file, a file written beside it gives the system's reason.
QString writeFailure(const QString& lockFile)
{
    QFile probe(lockFile + u".probe"_s);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return probe.errorString();
    const bool written = probe.write("probe\n") == 6 && probe.flush();
    const QString error = probe.errorString();
    probe.close();
    probe.remove();
    return written ? u"the lock file cannot be made"_s : error;
}

} // namespace

bool SingleInstanceLock::tryEnter()
{
    if (m_held)
        return true;
    m_held = m_lock->tryLock(0);
    m_error.clear();
    if (!m_held && m_lock->error() != QLockFile::LockFailedError)
        m_error = writeFailure(m_fileName);
    return m_held;
}

void SingleInstanceLock::release()
{
    if (m_held) {
        m_lock->unlock();
        m_held = false;
    }
}

QString SingleInstanceLock::lockDirectory()
{
    const QString overridden = qEnvironmentVariable("VELMORAN_LOCK_DIR");
    if (!overridden.isEmpty())
        return overridden;
    // The user's own runtime folder: a file another user leaves in a shared folder cannot
    // block a start. Qt checks that it belongs to the user and nobody else may enter it.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const QString own = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                            .filePath(u"velmoran"_s);
    QDir().mkpath(own);
    QFile::setPermissions(own,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return own;
}
