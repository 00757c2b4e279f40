#include "store/WorkspaceKey.h"

#include "core/AppState.h"
#include "platform/CrashPoint.h"
#include "platform/FileSync.h"
#include "store/WorkspaceDatabases.h"

#include <QFile>
#include <QScopeGuard>
#include <QStringList>

#include <limits>

using namespace Qt::StringLiterals;

namespace WorkspaceKey {

namespace {

const QString kKeepFormer = u"; the databases keep their former key"_s;

// A failure that is no one file's reads like a file's: "Cannot re-encrypt " comes before it.
QString ofAllThree(const QString& error)
{
    return u"the databases ("_s + error + u")"_s;
}

// The engine's check of a copy whose re-encryption failed runs to its end: it runs away from
// the window, and only after a failure.
constexpr int kCheckWithoutLimit = std::numeric_limits<int>::max();

// What failed on the file, through its own connection or its copy's. Damage found in the copy
// is the file's own: it is told, and named, as the file the user knows. A re-encryption that
// stopped at a damaged page, or at a page the system refused to read, only says the key stayed;
// the engine's check says why. A check that finds the file whole leaves the failure as the
// engine told it (a full disk, a lock).
QString failedOn(const QString& name, const QString& file, Database& db)
{
    QString error = db.errorString();
    if (!Database::isDamageCode(db.errorCode()) && db.isConnected()) {
        const Database::Check check = db.quickCheck(kCheckWithoutLimit);
        if ((check == Database::Check::Damaged && Database::isDamageCode(db.errorCode())) ||
            check == Database::Check::ReadRefused)
            error = db.errorString();
    }
    if (Database::isDamageCode(db.errorCode()))
        Database::reportDamage(file, error);
    return name + u" ("_s + error + u")"_s + kKeepFormer;
}

} // namespace

Change::Change(const QByteArray& key) : m_key(key), m_replace(workspaceJournal(), u"keychange"_s)
{
}

Change::~Change()
{
    release();
}

void Change::release()
{
    for (const auto& reader : m_readers) {
        reader->rollback();
        reader->close();
    }
    m_readers.clear();
}

QString Change::start()
{
    // A connection elsewhere would go on reading a replaced file: none may be open.
    for (const auto& [name, db] : workspaceDatabases(AppState::current())) {
        const bool alone = db->beginExclusive();
        const QString error = db->errorString();
        db->rollback();
        if (!alone)
            return name + u" ("_s + error + u")"_s + kKeepFormer;
        m_files.push_back({name, db->file(), db->key()});
    }
    // The start-up opens all three with one key. Each file is copied and the copy re-encrypted;
    // the journal makes the three copies replace the files together, so that a crash at any
    // moment leaves all three under the former key or all three under the new one.
    if (!m_replace.begin())
        return ofAllThree(m_replace.errorString()) + kKeepFormer;
    return QString();
}

QString Change::prepare()
{
    for (const File& file : m_files) {
        const QString staged = StagedReplace::stagedName(file.file);
        // The engine's journal of a copy changed by an interrupted run would be rolled into
        // this copy.
        QFile::remove(staged + u"-journal"_s);
        // The first read of the transaction takes the lock; it is held until `finish`.
        auto reader = std::make_unique<Database>(file.file, file.key);
        const bool opened = reader->connect();
        const bool locked = opened && reader->beginTransaction() &&
                            reader->select(u"SELECT count(*) FROM sqlite_master"_s).has_value();
        const QString lockError = reader->errorString();
        const bool damaged = Database::isDamageCode(reader->errorCode());
        m_readers.push_back(std::move(reader));
        if (!locked) {
            // A statement that finds damage tells it itself; an opening does not.
            if (!opened && damaged)
                Database::reportDamage(file.file, lockError);
            return file.name + u" ("_s + lockError + u")"_s + kKeepFormer;
        }
        // Until the journal knows the copy, it is this step's to remove.
        auto unstaged = qScopeGuard([&staged] { QFile::remove(staged); });
        QString why;
        if (!FileSync::copyFile(file.file, staged, {}, &why))
            return file.name + u" (cannot copy the file: "_s + why + u")"_s + kKeepFormer;
        {
            Database copy(staged, file.key);
            if (!copy.connect() || !copy.rekey(m_key))
                return failedOn(file.name, file.file, copy);
        }
        unstaged.dismiss();
        // The connections reopen the file on their own thread: with the key derived here,
        // that takes no derivation there.
        Database::deriveKey(staged, m_key);
        if (!m_replace.stageWritten(file.file))
            return file.name + u" ("_s + m_replace.errorString() + u")"_s + kKeepFormer;
        CrashPoint::reached(("keychange-rekeyed-" + file.name.toUtf8()).constData());
    }
    return QString();
}

QString Change::finish()
{
    release();
    const auto databases = workspaceDatabases(AppState::current());
    // A connection reading a replaced file would still read the former one.
    for (const auto& [name, db] : databases)
        db->close();
    bool replaced = false;
    {
        // Replacing a file frees the former one; with a large file that takes long, and it
        // is done away from this thread. The connections are closed: nothing locks the files.
        QStringList files;
        for (const File& file : m_files)
            files.append(file.file);
        const FileSync::HeldFiles former(files);
        replaced = m_replace.commit();
    }
    QStringList unopened;
    for (const auto& [name, db] : databases) {
        if (replaced)
            db->setKey(m_key);
        if (!db->connect())
            unopened.append(name + u" ("_s + db->errorString() + u")"_s);
    }
    if (!replaced) {
        return ofAllThree(m_replace.errorString()) +
               u"; what is left of the change is settled at the next start"_s;
    }
    if (!unopened.isEmpty())
        return ofAllThree(u"the new key is set but cannot open "_s + unopened.join(u", "_s));
    return QString();
}

QString change(const QByteArray& key)
{
    Change change(key);
    QString failure = change.start();
    if (failure.isEmpty())
        failure = change.prepare();
    if (failure.isEmpty())
        failure = change.finish();
    return failure;
}

} // namespace WorkspaceKey
