#include "store/Leftovers.h"

#include "core/AppState.h"
#include "platform/Database.h"
#include "platform/FileSync.h"
#include "platform/Paths.h"
#include "platform/StagedReplace.h"
#include "store/Backups.h"
#include "store/WorkspaceDatabases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString operationName(const QString& operation)
{
    if (operation == QLatin1String("keychange"))
        return u"password change"_s;
    if (operation == QLatin1String("restore"))
        return u"restore from backup"_s;
    if (operation == QLatin1String("backup"))
        return u"backup"_s;
    return u"replacement of files"_s;
}

// `fallback` names the operation when the journal does not (one of an earlier release).
QString describe(StagedReplace::Recovery recovery, const QString& journal,
                 const QString& fallback = QString())
{
    using Outcome = StagedReplace::Outcome;
    if (recovery.operation.isEmpty())
        recovery.operation = fallback;
    switch (recovery.outcome) {
    case Outcome::Nothing:
        return QString();
    case Outcome::Finished:
        return u"the interrupted "_s + operationName(recovery.operation) + u" was completed"_s;
    case Outcome::Undone:
        if (recovery.operation.isEmpty())
            return u"unfinished copies were removed"_s;
        return u"the interrupted "_s + operationName(recovery.operation) + u" was undone"_s;
    case Outcome::Unsettled:
        return u"the interrupted "_s + operationName(recovery.operation) +
               u" could not be settled and is tried again at the next start ("_s + journal + u")"_s;
    }
    return QString();
}

bool moveOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// An earlier release restored a generation by moving each live file aside (".replaced") and
// its copy (".restore") into place, with no journal. Its copies were complete before the first
// file moved, so a file set aside means that restore is finished; copies alone are dropped.
QString settleEarlierRestore()
{
    const QStringList files = workspaceDatabaseFiles();
    bool aside = false;
    bool copies = false;
    for (const QString& file : files) {
        aside = aside || QFileInfo::exists(file + u".replaced"_s);
        copies = copies || QFileInfo::exists(file + u".restore"_s);
    }
    if (!aside && !copies)
        return QString();
    bool ok = true;
    for (const QString& file : files) {
        const QString copy = file + u".restore"_s;
        if (aside && QFileInfo::exists(copy)) {
            // A journal of the old file would be rolled into the restored one.
            QFile::remove(file + u"-journal"_s);
            ok = moveOver(copy, file) && ok;
        } else {
            QFile::remove(copy);
        }
        QFile::remove(file + u".replaced"_s);
        QFile::remove(file + u".replaced-journal"_s);
    }
    FileSync::syncFolder(Paths::databasesDir());
    if (!ok)
        return u"the interrupted restore from backup could not be completed"_s;
    return aside ? u"the interrupted restore from backup was completed"_s
                 : u"the interrupted restore from backup was undone"_s;
}

// Copies of an earlier release were made through temporary files of this name.
QString removeStrayCopies()
{
    bool removed = false;
    for (const QString& folder : {Paths::databasesDir(), Paths::backupsDir()}) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({u"qt_temp.*"_s}, QDir::Files | QDir::Hidden))
            removed = QFile::remove(dir.filePath(name)) || removed;
    }
    return removed ? u"unfinished copies were removed"_s : QString();
}

// A super-journal lists the journals of its transaction, each ended by a zero byte. Each of
// them names it while its transaction may still be rolled back; gone, they name nothing.
bool journalsAreGone(const QString& superJournal)
{
    QFile file(superJournal);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& journal : file.readAll().split('\0')) {
        if (!journal.isEmpty() && QFileInfo::exists(QFile::decodeName(journal)))
            return false;
    }
    return true;
}

} // namespace

namespace Leftovers {

bool journalHeaderIsZero(const QString& journal)
{
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray magic = file.read(8);
    return magic.count('\0') == magic.size();
}

QString settle()
{
    QStringList done = {
        describe(StagedReplace::recover(workspaceJournal(), workspaceDatabaseFiles()),
                 workspaceJournal()),
        settleEarlierRestore(),
        describe(StagedReplace::recover(Backups::rotationJournal(), Backups::generationFiles()),
                 Backups::rotationJournal(), u"backup"_s),
        removeStrayCopies(),
    };
    done.removeAll(QString());
    done.removeDuplicates();
    if (done.isEmpty())
        return QString();
    return u"Leftovers of an interrupted run settled: "_s + done.join(u"; "_s) + u"."_s;
}

QString settleJournals()
{
    // The write lock on every file: taking it rolls back a journal that needs it, and while it
    // is held no transaction, here or in another process, has a journal of its own open.
    std::vector<Database*> locked;
    const auto release = qScopeGuard([&locked] {
        for (Database* db : locked)
            db->rollback();
    });
    for (const auto& [name, db] : workspaceDatabases(AppState::current())) {
        if (!db->isConnected() || !db->beginExclusive())
            return QString();
        locked.push_back(db);
    }
    bool removed = false;
    const QDir folder(Paths::databasesDir());
    for (const QString& name : workspaceDatabaseNames()) {
        const QString journal = folder.filePath(name + u"-journal"_s);
        if (QFileInfo::exists(journal) && journalHeaderIsZero(journal))
            removed = FileSync::removeFile(journal) || removed;
    }
    // After the journals: one just removed may have been the last to list a super-journal.
    for (const QString& name : workspaceDatabaseNames()) {
        for (const QString& entry : folder.entryList({name + u"-mj*"_s}, QDir::Files)) {
            const QString superJournal = folder.filePath(entry);
            if (journalsAreGone(superJournal))
                removed = FileSync::removeFile(superJournal) || removed;
        }
    }
    if (!removed)
        return QString();
    return u"Leftovers of an interrupted run settled: journals of transactions cut short were "
           "removed."_s;
}

} // namespace Leftovers
