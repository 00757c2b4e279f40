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

bool SingleInstanceLock::tryEnter()
{
    if (!m_held)
        m_held = m_lock->tryLock(0);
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
