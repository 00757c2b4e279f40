#include "store/WorkspaceKey.h"

#include "core/AppState.h"
#include "platform/CrashPoint.h"
#include "platform/FileSync.h"
#include "platform/StagedReplace.h"
#include "store/WorkspaceDatabases.h"

#include <QFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace WorkspaceKey {

QString change(const QByteArray& key)
{
    const auto databases = workspaceDatabases(AppState::current());
    const QString keepFormer = u"; the databases keep their former key"_s;
    // A connection elsewhere would go on reading a replaced file: none may be open.
    for (const auto& [name, db] : databases) {
        const bool alone = db->beginExclusive();
        const QString error = db->errorString();
        db->rollback();
        if (!alone)
            return name + u" ("_s + error + u")"_s + keepFormer;
    }
    // The start-up opens all three with one key. Each file is copied and the copy re-encrypted;
    // the journal makes the three copies replace the files together, so that a crash at any
    // moment leaves all three under the former key or all three under the new one.
    StagedReplace replace(workspaceJournal(), u"keychange"_s);
    if (!replace.begin())
        return replace.errorString() + keepFormer;
    for (const auto& [name, db] : databases) {
        const QString staged = StagedReplace::stagedName(db->file());
        // The engine's journal of a copy changed by an interrupted run would be rolled into
        // this copy.
        QFile::remove(staged + u"-journal"_s);
        const QString file = db->file();
        if (!db->whileReading([&file, &staged] { return FileSync::copyFile(file, staged); }))
            return name + u" (cannot copy the file: "_s + db->errorString() + u")"_s + keepFormer;
        Database copy(staged, db->key());
        if (!copy.connect() || !copy.rekey(key))
            return name + u" ("_s + copy.errorString() + u")"_s + keepFormer;
        copy.close();
        if (!replace.stageWritten(file))
            return name + u" ("_s + replace.errorString() + u")"_s + keepFormer;
        CrashPoint::reached(("keychange-rekeyed-" + name.toUtf8()).constData());
    }
    // A connection reading a replaced file would still read the former one.
    for (const auto& [name, db] : databases)
        db->close();
    const bool replaced = replace.commit();
    QStringList unopened;
    for (const auto& [name, db] : databases) {
        if (replaced)
            db->setKey(key);
        if (!db->connect())
            unopened.append(name + u" ("_s + db->errorString() + u")"_s);
    }
    if (!replaced) {
        return replace.errorString() +
               u"; what is left of the change is settled at the next start"_s;
    }
    if (!unopened.isEmpty())
        return u"the new key is set but cannot open "_s + unopened.join(u", "_s);
    return QString();
}

} // namespace WorkspaceKey
