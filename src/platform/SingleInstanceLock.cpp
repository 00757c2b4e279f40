#include "platform/SingleInstanceLock.h"

#include <QDir>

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
    return overridden.isEmpty() ? u"/tmp"_s : overridden;
}
