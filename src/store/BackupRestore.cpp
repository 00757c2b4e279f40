#include "store/BackupRestore.h"

#include "core/AppState.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "store/Backups.h"
#include "store/WorkspaceDatabases.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// One step, whatever was at the target: a rename within the same folder.
bool moveFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool sameContents(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!a.atEnd()) {
        const QByteArray left = a.read(kChunk);
        if (left.isEmpty() || left != b.read(kChunk))
            return false;
    }
    return true;
}

QString journalOf(const QString& file)
{
    return file + u"-journal"_s;
}

} // namespace

BackupRestore::BackupRestore(int generation) : m_generation(generation)
{
}

BackupRestore::~BackupRestore()
{
    dropStaged();
}

const QStringList& BackupRestore::databaseNames()
{
    return workspaceDatabaseNames();
}

QString BackupRestore::backupFile(const QString& name) const
{
    return Backups::generationFile(name, m_generation);
}

QString BackupRestore::stagedFile(const QString& name)
{
    return Paths::databaseFile(name) + u".restore"_s;
}

QString BackupRestore::asideFile(const QString& name)
{
    return Paths::databaseFile(name) + u".replaced"_s;
}

bool BackupRestore::fail(const QString& message)
{
    m_error = message;
    return false;
}

bool BackupRestore::isComplete() const
{
    for (const QString& name : databaseNames())
        if (!QFileInfo(backupFile(name)).isFile())
            return false;
    return true;
}

void BackupRestore::dropStaged()
{
    if (!m_staged)
        return;
    m_staged = false;
    for (const QString& name : databaseNames())
        if (QFileInfo(stagedFile(name)).isFile())
            QFile::remove(stagedFile(name));
}

bool BackupRestore::stage()
{
    m_staged = true;
    for (const QString& name : databaseNames()) {
        const QString staged = stagedFile(name);
        const QFileInfo existing(staged);
        // Something other than a file of ours in the way is left alone.
        if (existing.exists() && (!existing.isFile() || !QFile::remove(staged))) {
            dropStaged();
            return fail(u"Cannot copy "_s + backupFile(name) + u" to "_s + staged);
        }
        if (!QFile::copy(backupFile(name), staged) || !PrivateFiles::makePrivate(staged)) {
            dropStaged();
            return fail(u"Cannot copy "_s + backupFile(name) + u" to "_s + staged);
        }
        if (!sameContents(backupFile(name), staged)) {
            dropStaged();
            return fail(u"The copy "_s + staged + u" differs from "_s + backupFile(name));
        }
    }
    return true;
}

bool BackupRestore::putBack(const QList<Moved>& moved)
{
    bool ok = true;
    for (auto step = moved.crbegin(); step != moved.crend(); ++step)
        ok = moveFile(step->to, step->from) && ok;
    for (const auto& [name, db] : workspaceDatabases(AppState::current()))
        ok = db->connect() && ok;
    return ok;
}

bool BackupRestore::replace()
{
    if (!m_staged)
        return fail(u"Nothing staged"_s);
    for (const auto& [name, db] : workspaceDatabases(AppState::current()))
        db->close();

    // Every rename done so far, so that a failure can undo them in reverse.
    QList<Moved> moved;
    const auto move = [&moved](const QString& from, const QString& to) {
        if (!moveFile(from, to))
            return false;
        moved.append({from, to});
        return true;
    };
    for (const QString& name : databaseNames()) {
        const QString live = Paths::databaseFile(name);
        // A journal left beside the old file would be rolled into the restored one.
        const bool ok = (!QFileInfo::exists(live) || move(live, asideFile(name))) &&
                        (!QFileInfo::exists(journalOf(live)) ||
                         move(journalOf(live), journalOf(asideFile(name)))) &&
                        move(stagedFile(name), live);
        if (!ok) {
            const QString message = u"Cannot put "_s + stagedFile(name) + u" in place of "_s + live;
            if (!putBack(moved))
                return fail(message + u"; the previous files could not all be put back"_s);
            return fail(message + u"; the previous files are back"_s);
        }
    }
    for (const QString& name : databaseNames()) {
        QFile::remove(asideFile(name));
        QFile::remove(journalOf(asideFile(name)));
    }
    m_staged = false;
    return true;
}
