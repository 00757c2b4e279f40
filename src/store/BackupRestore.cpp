#include "store/BackupRestore.h"

#include "core/AppState.h"
#include "platform/EngineFiles.h"
#include "platform/Paths.h"
#include "platform/StagedReplace.h"
#include "store/Backups.h"
#include "store/DamageMarks.h"
#include "store/WorkspaceDatabases.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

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

} // namespace

BackupRestore::BackupRestore(int generation) : m_generation(generation)
{
}

BackupRestore::~BackupRestore() = default;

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
    return StagedReplace::stagedName(Paths::databaseFile(name));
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

bool BackupRestore::stage()
{
    m_copies = std::make_unique<StagedReplace>(workspaceJournal(), u"restore"_s);
    for (const QString& name : databaseNames()) {
        const QString backup = backupFile(name);
        const QString staged = stagedFile(name);
        // A missing backup would remove the live file rather than replace it.
        if (!QFileInfo(backup).isFile()) {
            m_copies.reset();
            return fail(u"Cannot copy "_s + backup + u" to "_s + staged);
        }
        // The copy says why it failed, in the system's words ("No space left on device").
        if (!m_copies->stageCopy(backup, Paths::databaseFile(name))) {
            const QString why = m_copies->errorString();
            m_copies.reset();
            return fail(why);
        }
        if (!sameContents(backup, staged)) {
            m_copies.reset();
            return fail(u"The copy "_s + staged + u" differs from "_s + backup);
        }
    }
    return true;
}

bool BackupRestore::reconnect()
{
    bool ok = true;
    for (const auto& [name, db] : workspaceDatabases(AppState::current()))
        ok = db->connect() && ok;
    return ok;
}

bool BackupRestore::replace()
{
    if (!m_copies)
        return fail(u"Nothing staged"_s);
    // A file that another program reads or writes now is never replaced under it: that program
    // would go on with a file no longer there, or write over the copy. The program's own
    // connections hold no lock outside a transaction; one kept open ends first, as before any
    // other writer.
    for (const auto& [name, db] : workspaceDatabases(AppState::current()))
        db->endKept();
    for (const QString& name : databaseNames()) {
        if (EngineFiles::heldElsewhere(Paths::databaseFile(name))) {
            m_copies.reset();
            return fail(name + u" is in use by another program"_s);
        }
    }
    for (const auto& [name, db] : workspaceDatabases(AppState::current())) {
        // A journal left beside an old file would be rolled into the restored one.
        const QString journal = db->file() + u"-journal"_s;
        db->close();
        if (QFileInfo::exists(journal))
            m_copies->stageRemoval(journal);
        // The damage found in the old file is no damage of its copy.
        const QString mark = DamageMarks::markFile(Paths::databaseFile(name));
        if (QFileInfo::exists(mark))
            m_copies->stageRemoval(mark);
    }
    const std::unique_ptr<StagedReplace> copies = std::move(m_copies);
    if (copies->commit())
        return true;
    const QString message = u"Cannot put the copies of "_s + Paths::backupsDir() +
                            u" in place ("_s + copies->errorString() + u")"_s;
    if (QFileInfo::exists(workspaceJournal()))
        return fail(message + u"; the restore is completed at the next start"_s);
    if (!reconnect())
        return fail(message + u"; the previous files could not all be connected again"_s);
    return fail(message + u"; the previous files are back"_s);
}
