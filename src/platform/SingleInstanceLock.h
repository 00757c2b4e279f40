#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// A system-wide lock by name, held for the life of the process. A holder that died without
// releasing it (kill -9) does not block the next start.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const QString& name);
    ~SingleInstanceLock();

    // False when another process holds the lock, or when the lock cannot be made at all (its
    // folder is full or cannot be written): errorString() tells the two apart.
    bool tryEnter();
    void release();
    bool isHeld() const { return m_held; }
    QString fileName() const { return m_fileName; }
    // Why the last tryEnter() could not make the lock, in the system's words; empty when it
    // was entered, or when another process holds it.
    QString errorString() const { return m_error; }

    // The user's runtime folder (XDG_RUNTIME_DIR, else a private one); VELMORAN_LOCK_DIR moves
    // it (tests run in parallel).
    static QString lockDirectory();

private:
    QString m_fileName;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
    QString m_error;
};
