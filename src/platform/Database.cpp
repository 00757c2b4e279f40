#include "platform/Database.h"

#include "platform/BuiltInKey.h"
#include "platform/CrashPoint.h"
#include "platform/EncryptedPages.h"
#include "platform/EngineFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The page cache of each file, in KiB (negative: a size, not a number of pages).
const QByteArray kCacheSize = QByteArrayLiteral("-8192");

// Different texts a connection keeps prepared at most; beyond, the kept ones are let go.
constexpr qsizetype kKeptStatements = 200;

// How long a failed statement's connection reads each of its files to learn which one is
// damaged: a small file is read whole, a large one as far as this allows.
constexpr int kDamageCheckMs = 1000;

// The largest file, in pages, that a check with a budget leaves to the engine's own check of the
// whole file: 4 MiB at the engine's 1-KiB pages, read in about 40 ms on a quiet machine of the
// kind the program runs on, 200 ms on a busy one.
constexpr sqlite3_int64 kWholeCheckPages = 4096;

// How long the engine's check of a whole file reads before its progress is asked again when the
// share has not grown: a hundredth of a file of gigabytes takes seconds to read on a busy disk,
// and an answer to end it must not wait for that.
constexpr qint64 kProgressAskedMs = 200;

// A kept statement is reset when its use ends, so that it holds no lock and no old values.
struct StatementReset
{
    void operator()(sqlite3_stmt* statement) const
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementReset>;

quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

Database::DamageObserver& damageObserver()
{
    static Database::DamageObserver observer;
    return observer;
}

// The engine encrypts with AES-256 under a key it derives by PBKDF2-HMAC-SHA1 from the key it
// is given and the random salt that starts the file.
constexpr qsizetype kSaltSize = 16;
constexpr int kDerivedKeySize = 32;

QByteArray saltOf(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray salt = in.read(kSaltSize);
    return salt.size() == kSaltSize ? salt : QByteArray();
}

// Key derivations made in the process, ours and those the engine makes of a key it is given.
std::atomic<int>& derivationCount()
{
    static std::atomic<int> count = 0;
    return count;
}

// The engine's rounds of derivation, as it uses them for every connection.
int derivationRounds()
{
    static const int rounds = [] {
        sqlite3* db = nullptr;
        int found = 0;
        if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
            sqlite3_exec(
                db, "PRAGMA cipher_default_kdf_iter",
                [](void* out, int columns, char** values, char**) {
                    if (columns > 0 && values[0])
                        *static_cast<int*>(out) = QByteArray(values[0]).toInt();
                    return 0;
                },
                &found, nullptr);
        }
        sqlite3_close(db);
        return found;
    }();
    return rounds;
}

// Derived keys by salt and key, in the engine's raw-key form; shared by every thread.
struct DerivedKeys
{
    QMutex mutex;
    QHash<QByteArray, QByteArray> bySaltAndKey;
    // The same keys, oldest first.
    QList<QByteArray> order;
};

DerivedKeys& derivedKeys()
{
    static DerivedKeys keys;
    return keys;
}

void forgetDerivedKey(const QString& file, const QByteArray& key)
{
    const QByteArray salt = saltOf(file);
    DerivedKeys& keys = derivedKeys();
    const QMutexLocker lock(&keys.mutex);
    keys.bySaltAndKey.remove(salt + key);
    keys.order.removeOne(salt + key);
}

// The read that the system refused since it was last forgotten, in words: which page, and the
// system's reason. Empty when none was refused.
QString readRefusal()
{
    const EngineFiles::ReadFailure refused = EngineFiles::readFailure();
    if (refused.code == SQLITE_OK)
        return QString();
    return (refused.page > 0
                ? u" (the system refused to read page "_s + QString::number(refused.page)
                : u" (the system refused to read the file"_s) +
           (refused.systemError != 0 ? u": "_s + qt_error_string(refused.systemError) : QString()) +
           u")"_s;
}

// Before a statement or an opening: what the system refused before is not this one's reason.
void forgetRefusals()
{
    EngineFiles::forgetFailure();
    EngineFiles::forgetReadFailure();
}

// The system's reason for a refused write or sync, which the engine's message lacks: a sync
// that a full disk refuses reads "disk I/O error" alone; and for a refused read, which page.
// Empty when the system gave none.
QString systemReason(int code)
{
    const int primary = code & 0xff;
    if (primary != SQLITE_IOERR && primary != SQLITE_FULL)
        return QString();
    const EngineFiles::Failure refused = EngineFiles::failure();
    if (refused.code == SQLITE_OK && primary == SQLITE_IOERR)
        return readRefusal();
    if (refused.code == SQLITE_OK || refused.systemError == 0)
        return QString();
    return u" ("_s + qt_error_string(refused.systemError) + u")"_s;
}

QString columnText(sqlite3_stmt* row, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, column)));
}

QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

RecordSet::RecordSet(QStringList columns, QList<QStringList> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)), m_selected(m_rows),
      m_changed(m_rows.size())
{
}

int RecordSet::columnIndex(const QString& column) const
{
    // The program names columns as the table does: an exact match is found without comparing
    // letter case, which a result's fields asked for dozens of times.
    const int exact = static_cast<int>(m_columns.indexOf(column));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString RecordSet::field(int row, const QString& column) const
{
    const int index = columnIndex(column);
    if (index < 0 || row < 0 || row >= m_rows.size())
        return QString();
    return m_rows.at(row).at(index);
}

void RecordSet::setField(int row, const QString& column, const QString& value)
{
    const int index = columnIndex(column);
    if (index < 0 || row < 0 || row >= m_rows.size())
        return;
    m_rows[row][index] = value;
    if (!m_changed[row].contains(index))
        m_changed[row].append(index);
}

QList<QPair<QString, QString>> RecordSet::changedFields(int row) const
{
    QList<QPair<QString, QString>> fields;
    for (int index : m_changed.at(row))
        fields.append({m_columns.at(index), m_rows.at(row).at(index)});
    return fields;
}

Database::Database(const QString& file, const QByteArray& key) : m_file(file), m_key(key)
{
}

Database::~Database()
{
    close();
}

QString Database::errorString() const
{
    return QString::number(m_errorCode) + u": "_s + m_errorMessage;
}

bool Database::fail(int code)
{
    m_errorCode = code;
    // The connection's message describes only an error the engine itself recorded; a code found
    // here (a placeholder count, a refused key) would otherwise read "not an error".
    m_errorMessage =
        (m_db && sqlite3_errcode(m_db) == code ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                               : QString::fromUtf8(sqlite3_errstr(code))) +
        systemReason(code);
    return false;
}

bool Database::failWith(int code, const QString& message)
{
    m_errorCode = code;
    m_errorMessage = message;
    return false;
}

namespace {

// The key the engine derives from `key` and the salt, in its raw-key form; empty when it cannot.
QByteArray derivedFrom(const QByteArray& salt, const QByteArray& key)
{
    const int rounds = derivationRounds();
    if (salt.isEmpty() || key.isEmpty() || rounds <= 0)
        return {};
    QByteArray derived(kDerivedKeySize, Qt::Uninitialized);
    ++derivationCount();
    if (PKCS5_PBKDF2_HMAC_SHA1(key.constData(), static_cast<int>(key.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()),
                               static_cast<int>(salt.size()), rounds, kDerivedKeySize,
                               reinterpret_cast<unsigned char*>(derived.data())) != 1)
        return {};
    return "x'" + derived.toHex() + "'";
}

// The raw key of the file: given so, kept, or derived for this use alone (a key that may be a
// wrong password is not kept). The built-in key is no secret: its derivation is kept, so that
// every refused password asks the files under it again without deriving it again.
QByteArray rawKeyOnce(const QString& file, const QByteArray& key)
{
    if (key.startsWith("x'"))
        return key;
    const QByteArray kept = Database::derivedKey(file, key);
    if (!kept.isEmpty())
        return kept;
    if (key == QByteArrayView(kBuiltInDatabaseKey) && Database::deriveKey(file, key))
        return Database::derivedKey(file, key);
    return derivedFrom(saltOf(file), key);
}

} // namespace

bool Database::deriveKey(const QString& file, const QByteArray& key)
{
    const QByteArray salt = saltOf(file);
    const QByteArray derived = derivedFrom(salt, key);
    if (derived.isEmpty())
        return false;
    DerivedKeys& keys = derivedKeys();
    const QMutexLocker lock(&keys.mutex);
    // A few files change their key in a run; what an earlier change left is not needed.
    // Every file opened keeps its key, and a few files change their key in a run: the oldest
    // go.
    constexpr qsizetype kKeptKeys = 64;
    keys.order.removeOne(salt + key);
    while (keys.order.size() >= kKeptKeys)
        keys.bySaltAndKey.remove(keys.order.takeFirst());
    keys.order.append(salt + key);
    keys.bySaltAndKey.insert(salt + key, derived);
    return true;
}

Database::PagesUnderKey Database::pagesUnderKey(const QString& file, const QByteArray& key)
{
    PagesUnderKey found;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() == 0)
        return found;
    // Shorter than a page: no file the engine wrote, and none that any key opens.
    if (in.size() < EncryptedPages::kPageSize) {
        found.proof = KeyProof::Refuted;
        return found;
    }
    const QByteArray salt = in.read(kSaltSize);
    if (salt.size() != kSaltSize)
        return found;
    if (salt.count('\0') == kSaltSize) {
        found.saltGone = true;
        return found;
    }
    in.close();
    EncryptedPages pages(file, rawKeyOnce(file, key));
    if (pages.isUsable()) {
        found.proof = KeyProof::Proven;
        return found;
    }
    found.proof = KeyProof::Refuted;
    // Read again: a first page that another program was rewriting as it was read first is
    // whole now, and proves the key as well.
    const EncryptedPages::Page first = pages.check(1);
    if (first == EncryptedPages::Page::Authentic)
        found.proof = KeyProof::Proven;
    if (first != EncryptedPages::Page::Damaged)
        return found;
    // A key that is not the file's makes no page's code: one page that passes proves it.
    constexpr qint64 kPagesTried = 1000;
    for (qint64 page = 2; page <= std::min(pages.pageCount(), kPagesTried); ++page) {
        if (pages.check(page) == EncryptedPages::Page::Authentic) {
            found.proof = KeyProof::Proven;
            found.firstPageDamaged = true;
            return found;
        }
    }
    return found;
}

int Database::keyDerivations()
{
    return derivationCount();
}

QByteArray Database::derivedKey(const QString& file, const QByteArray& key)
{
    const QByteArray salt = saltOf(file);
    if (salt.isEmpty())
        return QByteArray();
    DerivedKeys& keys = derivedKeys();
    const QMutexLocker lock(&keys.mutex);
    return keys.bySaltAndKey.value(salt + key);
}

QByteArray Database::rawKey(const QString& file, const QByteArray& key)
{
    if (key.startsWith("x'"))
        return key;
    QByteArray raw = derivedKey(file, key);
    if (raw.isEmpty() && deriveKey(file, key))
        raw = derivedKey(file, key);
    return raw;
}

bool Database::withKeptKey(const QString& file, const QByteArray& key,
                           const std::function<bool(const QByteArray&)>& use)
{
    QByteArray derived = derivedKey(file, key);
    const bool kept = !derived.isEmpty();
    // Derived here rather than by the engine, at the same cost, and kept: the authentication of
    // the file's pages needs it too.
    if (!kept && !key.startsWith("x'") && deriveKey(file, key))
        derived = derivedKey(file, key);
    if (!derived.isEmpty()) {
        if (use(derived))
            return true;
        if (m_errorCode != SQLITE_NOTADB)
            return false;
        forgetDerivedKey(file, key);
        // Derived just now as the engine derives it: the key does not read the file.
        if (!kept)
            return false;
        // The kept key does not read the file after all: the engine derives it anew.
    }
    if (!key.startsWith("x'"))
        ++derivationCount();
    return use(key);
}

bool Database::open(int flags)
{
    return withKeptKey(m_file, m_key,
                       [this, flags](const QByteArray& key) { return openWith(flags, key); });
}

bool Database::openWith(int flags, const QByteArray& key)
{
    close();
    m_errorCode = SQLITE_OK;
    m_errorMessage.clear();
    forgetRefusals();
    const QByteArray path = m_file.toUtf8();
    const int rc = sqlite3_open_v2(path.constData(), &m_db, flags, EngineFiles::vfsName());
    if (rc != SQLITE_OK) {
        fail(rc);
        close();
        return false;
    }
    m_serial = nextSerial();
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    installRowHooks();
    m_commits = 0;
    sqlite3_commit_hook(
        m_db,
        [](void* self) {
            ++static_cast<Database*>(self)->m_commits;
            return 0;
        },
        this);
    const int keyed = sqlite3_key(m_db, key.constData(), static_cast<int>(key.size()));
    if (keyed != SQLITE_OK) {
        fail(keyed);
        close();
        return false;
    }
    // The key is only proven by a read: a wrong one shows as "file is not a database".
    const int probe =
        sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (probe != SQLITE_OK) {
        fail(probe);
        close();
        return false;
    }
    // Pages are decrypted as they enter the cache: a cache that holds the resource table
    // whole spares decrypting it again at every read of all rows.
    sqlite3_exec(m_db, QByteArray("PRAGMA cache_size = " + kCacheSize).constData(), nullptr,
                 nullptr, nullptr);
    return true;
}

bool Database::connect()
{
    if (m_file.isEmpty() || !QFileInfo(m_file).isFile())
        return failWith(SQLITE_CANTOPEN, u"unable to open database file"_s);
    return open(SQLITE_OPEN_READWRITE);
}

bool Database::connectReadOnly()
{
    if (m_file.isEmpty() || !QFileInfo(m_file).isFile())
        return failWith(SQLITE_CANTOPEN, u"unable to open database file"_s);
    return open(SQLITE_OPEN_READONLY);
}

bool Database::create()
{
    if (m_file.isEmpty() || QFileInfo::exists(m_file))
        return failWith(SQLITE_CANTOPEN, u"database file already exists"_s);
    // The engine writes nothing until the first change, and an empty file opens with any key
    // and takes the key of whoever writes first: write the encrypted header now.
    const QByteArray name = QFileInfo(m_file).fileName().toUtf8();
    const bool opened = open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (opened)
        CrashPoint::reached(("create-made-" + name).constData());
    if (!opened || !execute(u"PRAGMA user_version = 0"_s)) {
        close();
        QFile::remove(m_file);
        return false;
    }
    CrashPoint::reached(("create-header-" + name).constData());
    return true;
}

bool Database::removeWithJournal(const QString& file)
{
    // The file first: a journal left alone by a kill between the two is garbage, which the next
    // removal or the engine's opening of an empty file takes away.
    for (const QString& each : {file, file + u"-journal"_s}) {
        if (QFileInfo::exists(each) && !QFile::remove(each))
            return false;
    }
    return true;
}

void Database::dropStatements()
{
    for (sqlite3_stmt* statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
    m_renumbering.clear();
}

void Database::close()
{
    dropStatements();
    m_attached.clear();
    m_lost.reset();
    m_afterCommit.clear();
    m_savepoints.clear();
    m_kept = {};
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_serial = nextSerial();
    }
}

QByteArray Database::commitMark()
{
    // Where the engine itself looks to learn whether the file changed under its cache.
    constexpr int kChangeCounterOffset = 24;
    constexpr int kMarkSize = 16;
    sqlite3_file* file = nullptr;
    if (!m_db ||
        sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        return {};
    QByteArray mark(kMarkSize, Qt::Uninitialized);
    if (file->pMethods->xRead(file, mark.data(), kMarkSize, kChangeCounterOffset) != SQLITE_OK)
        return {};
    return mark;
}

void Database::setRowObserver(RowObserver observer)
{
    m_rowObserver = std::move(observer);
    installRowHooks();
}

bool Database::dropTable(const QString& table)
{
    if (!m_db)
        return failWith(SQLITE_MISUSE, u"database is not connected"_s);
    // The row hooks' answer to deleting a table's rows at once would turn the drop into a
    // statement that silently does nothing: the drop is prepared without it.
    m_droppingTable = true;
    const bool dropped = execute(u"DROP TABLE "_s + table);
    m_droppingTable = false;
    installRowHooks();
    return dropped;
}

void Database::installRowHooks()
{
    if (!m_db)
        return;
    // Effects waiting for a commit go with a rollback, observed or not.
    sqlite3_rollback_hook(
        m_db,
        [](void* self) {
            auto* db = static_cast<Database*>(self);
            db->m_afterCommit.clear();
            db->m_savepoints.clear();
            db->m_kept = {};
            if (db->m_rowObserver)
                db->m_rowObserver(RowEvent::RolledBack, "", 0);
        },
        this);
    sqlite3_set_authorizer(m_db, &Database::authorise, this);
    if (!m_rowObserver) {
        sqlite3_update_hook(m_db, nullptr, nullptr);
        return;
    }
    sqlite3_update_hook(
        m_db,
        [](void* self, int, const char*, const char* table, sqlite3_int64 rowid) {
            static_cast<Database*>(self)->m_rowObserver(RowEvent::Written, table, rowid);
        },
        this);
    // Statements prepared before were authorised without an observer.
    dropStatements();
}

int Database::authorise(void* self, int action, const char* table, const char*, const char* schema,
                        const char*)
{
    const auto* db = static_cast<const Database*>(self);
    // A savepoint made elsewhere would escape what follows the savepoints: the effects
    // queued after it, the rows told.
    if (action == SQLITE_SAVEPOINT)
        return db->m_ownSavepoint ? SQLITE_OK : SQLITE_DENY;
    if (action != SQLITE_DELETE || !db->m_rowObserver || db->m_droppingTable)
        return SQLITE_OK;
    // A deletion of all rows would otherwise empty the table at once, telling no row; the
    // engine's own tables keep their way (a dropped table is deleted from them). Only the
    // connection's own file is followed this way: a table of an attached file can be dropped,
    // which the same answer would silently refuse.
    const bool engine = table && std::strncmp(table, "sqlite_", 7) == 0;
    const bool own = !schema || std::strcmp(schema, "main") == 0;
    return own && !engine ? SQLITE_IGNORE : SQLITE_OK;
}

int Database::prepared(const QString& sql, const QStringList& values, sqlite3_stmt*& out)
{
    out = m_statements.value(sql);
    if (!out) {
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()),
                                          &out, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(out);
            out = nullptr;
            return rc;
        }
        if (!out)
            return SQLITE_MISUSE; // empty statement text
        if (m_statements.size() >= kKeptStatements)
            dropStatements();
        m_statements.insert(sql, out);
        // A VACUUM may renumber rowids and tells no hook; known from its text once, here,
        // rather than at every run of every statement.
        if (QStringView(sql).trimmed().startsWith(u"VACUUM", Qt::CaseInsensitive))
            m_renumbering.insert(out);
    }
    if (sqlite3_bind_parameter_count(out) != values.size())
        return SQLITE_RANGE;
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray value = values.at(i).toUtf8();
        const int rc = sqlite3_bind_text(out, i + 1, value.constData(),
                                         static_cast<int>(value.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

bool Database::execute(const QString& sql, const QStringList& values)
{
    if (!m_db)
        return failWith(SQLITE_MISUSE, u"database is not connected"_s);
    if (m_kept && !m_ownerStep)
        endKept();
    forgetRefusals();
    const bool inside = !sqlite3_get_autocommit(m_db);
    int rc = SQLITE_OK;
    bool renumbers = false;
    bool ran = false;
    {
        sqlite3_stmt* raw = nullptr;
        rc = prepared(sql, values, raw);
        const Statement statement(raw);
        renumbers = rc == SQLITE_OK && !m_renumbering.isEmpty() && m_renumbering.contains(raw);
        if (rc == SQLITE_OK && m_lost) {
            switch (afterLoss(sql, statement.get())) {
            case AfterLoss::Run:
                break;
            case AfterLoss::Ended:
                return true;
            case AfterLoss::Refused:
                return false;
            }
        }
        if (rc == SQLITE_OK) {
            ran = true;
            while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            }
        }
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        fail(rc);
        if (ran)
            notePageMet();
        noteLoss(inside);
        return closeIfDamaged();
    }
    // Readers that keep rows by rowid must take the connection as a new one after a VACUUM,
    // and read everything again.
    if (renumbers)
        m_serial = nextSerial();
    m_errorCode = SQLITE_OK;
    m_errorMessage.clear();
    if (sqlite3_get_autocommit(m_db)) {
        // Outside a transaction now: no savepoint is open, and a kept transaction has ended.
        m_savepoints.clear();
        m_kept = {};
    }
    noteCommitted();
    return true;
}

bool Database::savepoint(const QString& name)
{
    if (!savepointStatement(u"SAVEPOINT"_s, m_savepoints.size()))
        return false;
    m_savepoints.append({name, m_afterCommit.size()});
    return true;
}

bool Database::releaseSavepoint(const QString& name)
{
    const qsizetype at = onSavepoint(u"RELEASE"_s, name);
    if (at < 0)
        return false;
    // Releasing the savepoint that began the transaction committed it, which ended them all.
    m_savepoints.resize(std::min(at, m_savepoints.size()));
    return true;
}

bool Database::rollbackToSavepoint(const QString& name)
{
    const qsizetype at = onSavepoint(u"ROLLBACK TO"_s, name);
    if (at < 0)
        return false;
    // What was written after the savepoint is undone, which no hook tells: its effects go, and
    // the rows written are changed again for whoever read them meanwhile.
    m_afterCommit.resize(m_savepoints.at(at).second);
    m_savepoints.resize(at + 1);
    if (m_rowObserver)
        m_rowObserver(RowEvent::RolledBackInPart, "", 0);
    return true;
}

qsizetype Database::onSavepoint(const QString& verb, const QString& name)
{
    qsizetype at = m_savepoints.size() - 1;
    while (at >= 0 && m_savepoints.at(at).first != name)
        --at;
    if (at < 0) {
        failWith(SQLITE_ERROR, u"no such savepoint: "_s + name);
        return -1;
    }
    return savepointStatement(verb, at) ? at : -1;
}

bool Database::savepointStatement(const QString& verb, qsizetype depth)
{
    // The engine's savepoints are named by their depth: the program's names never reach a
    // statement, so no quoting or letter case can make the two disagree.
    m_ownSavepoint = true;
    const bool done = execute(verb + u" vlm_savepoint_"_s + QString::number(depth));
    m_ownSavepoint = false;
    return done;
}

void Database::noteCommitted()
{
    if (!m_db || !sqlite3_get_autocommit(m_db) || m_lost)
        return;
    m_savepoints.clear();
    if (m_rowObserver)
        m_rowObserver(RowEvent::Committed, "", 0);
    if (m_afterCommit.isEmpty())
        return;
    const auto effects = std::exchange(m_afterCommit, {});
    for (const auto& effect : effects)
        effect();
    // What the effects did is theirs: the statement succeeded.
    m_errorCode = SQLITE_OK;
    m_errorMessage.clear();
}

void Database::afterCommit(std::function<void()> effect)
{
    if (inTransaction())
        m_afterCommit.append(std::move(effect));
    else
        effect();
}

void Database::keepOpen(std::function<void()> end)
{
    if (m_db && !sqlite3_get_autocommit(m_db) && !m_lost)
        m_kept = std::move(end);
}

void Database::endKept()
{
    if (!m_kept || m_ownerStep)
        return;
    const auto end = std::exchange(m_kept, {});
    end();
}

Database::AfterLoss Database::afterLoss(const QString& sql, sqlite3_stmt* statement)
{
    const QStringList words = sql.simplified().toUpper().split(QLatin1Char(' '));
    // The owner's rollback ends what the engine ended already; a rollback to a savepoint
    // cannot, the savepoint went with the transaction.
    if (words.value(0) == QLatin1String("ROLLBACK") && !words.contains(u"TO"_s)) {
        m_lost.reset();
        m_afterCommit.clear();
        m_errorCode = SQLITE_OK;
        m_errorMessage.clear();
        return AfterLoss::Ended;
    }
    // A read sees the files as they are; a write or a new transaction would be committed
    // apart from the transaction its owner still holds.
    static const QStringList kTransactionWords{u"BEGIN"_s,     u"COMMIT"_s,  u"END"_s,
                                               u"SAVEPOINT"_s, u"RELEASE"_s, u"ROLLBACK"_s};
    if (sqlite3_stmt_readonly(statement) && !kTransactionWords.contains(words.value(0)))
        return AfterLoss::Run;
    failWith(m_lost->code, m_lost->message);
    return AfterLoss::Refused;
}

void Database::noteLoss(bool wasInside)
{
    // On a full disk, an I/O error or want of memory the engine may roll the whole
    // transaction back and go on in autocommit: the transaction's later statements would each
    // commit by themselves, half of what its owner meant to commit or roll back as a whole.
    if (wasInside && m_db && sqlite3_get_autocommit(m_db) && !m_lost)
        m_lost = Lost{m_errorCode, m_errorMessage};
}

std::optional<RecordSet> Database::select(const QString& sql, const QStringList& values)
{
    if (!m_db) {
        failWith(SQLITE_MISUSE, u"database is not connected"_s);
        return std::nullopt;
    }
    forgetRefusals();
    const bool inside = !sqlite3_get_autocommit(m_db);
    int rc = SQLITE_OK;
    bool ran = false;
    QStringList columns;
    QList<QStringList> rows;
    {
        sqlite3_stmt* raw = nullptr;
        rc = prepared(sql, values, raw);
        const Statement statement(raw);
        if (rc == SQLITE_OK && m_lost && afterLoss(sql, statement.get()) != AfterLoss::Run)
            return std::nullopt;
        if (rc == SQLITE_OK) {
            ran = true;
            const int columnCount = sqlite3_column_count(statement.get());
            for (int i = 0; i < columnCount; ++i)
                columns.append(QString::fromUtf8(sqlite3_column_name(statement.get(), i)));
            while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
                QStringList row;
                row.reserve(columnCount);
                for (int i = 0; i < columnCount; ++i) {
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), i));
                    const int size = sqlite3_column_bytes(statement.get(), i);
                    row.append(text ? QString::fromUtf8(text, size) : QString());
                }
                rows.append(row);
            }
        }
    }
    if (rc != SQLITE_DONE) {
        fail(rc);
        if (ran)
            notePageMet();
        noteLoss(inside);
        closeIfDamaged();
        return std::nullopt;
    }
    m_errorCode = SQLITE_OK;
    m_errorMessage.clear();
    return RecordSet(columns, rows);
}

bool Database::insertRecord(const QString& table, const Record& fields)
{
    QStringList names;
    QStringList marks;
    QStringList values;
    for (const auto& [name, value] : fields) {
        names.append(quoteIdentifier(name));
        marks.append(u"?"_s);
        values.append(value);
    }
    const QString sql = u"INSERT INTO "_s + quoteIdentifier(table) + u" ("_s + names.join(u", "_s) +
                        u") VALUES ("_s + marks.join(u", "_s) + u")"_s;
    return execute(sql, values);
}

bool Database::storeRow(const QString& table, const QString& keyColumn, const RecordSet& records,
                        int row, const QList<std::pair<QString, QString>>& appended)
{
    const auto changed = records.changedFields(row);
    if (changed.isEmpty() && appended.isEmpty())
        return true;
    const int keyIndex = records.columnIndex(keyColumn);
    if (keyIndex < 0)
        return failWith(SQLITE_MISUSE, u"the selection lacks its key column"_s);
    QStringList assignments;
    QStringList values;
    for (const auto& [name, value] : changed) {
        assignments.append(quoteIdentifier(name) + u" = ?"_s);
        values.append(value);
    }
    for (const auto& [name, text] : appended) {
        assignments.append(quoteIdentifier(name) + u" = COALESCE("_s + quoteIdentifier(name) +
                           u", '') || ?"_s);
        values.append(text);
    }
    // The key as selected: a changed key field would otherwise miss its row.
    values.append(records.selectedField(row, keyIndex));
    const QString sql = u"UPDATE "_s + quoteIdentifier(table) + u" SET "_s +
                        assignments.join(u", "_s) + u" WHERE "_s + quoteIdentifier(keyColumn) +
                        u" = ?"_s;
    return execute(sql, values);
}

bool Database::attach(const QString& schema, const QString& file, const QByteArray& key)
{
    if (!m_db)
        return failWith(SQLITE_MISUSE, u"database is not connected"_s);
    if (isAttached(schema, file, key))
        return true;
    endKept();
    if (inTransaction())
        return failWith(SQLITE_MISUSE, u"cannot attach a database inside a transaction"_s);
    if (!detach(schema))
        return false;
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return failWith(SQLITE_CANTOPEN, u"unable to open database file"_s);
    if (!withKeptKey(file, key, [this, &schema, &file](const QByteArray& given) {
            return attachWith(schema, file, given);
        }))
        return false;
    m_attached.insert(schema, {file, key});
    return true;
}

bool Database::attachWith(const QString& schema, const QString& file, const QByteArray& key)
{
    // The key is bound as it is, bytes and all, as the connection's own key was given.
    forgetRefusals();
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "ATTACH DATABASE ?1 AS ?2 KEY ?3", -1, &raw, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (rc != SQLITE_OK)
        return fail(rc);
    const QByteArray path = file.toUtf8();
    const QByteArray name = schema.toUtf8();
    sqlite3_bind_text(raw, 1, path.constData(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(raw, 2, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(raw, 3, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(raw);
    if (rc != SQLITE_DONE)
        return fail(rc);
    m_attached.insert(schema, {file, key});
    // The attached file's pages are decrypted into a cache of the same size as the own file's.
    sqlite3_exec(m_db, QByteArray("PRAGMA \"" + name + "\".cache_size = " + kCacheSize).constData(),
                 nullptr, nullptr, nullptr);
    // As with the connection's own file, only a read proves the key.
    if (!select(u"SELECT count(*) FROM \"%1\".sqlite_master"_s.arg(schema))) {
        const int code = m_errorCode;
        const QString message = m_errorMessage;
        detach(schema);
        return failWith(code, message);
    }
    return true;
}

bool Database::isAttached(const QString& schema, const QString& file, const QByteArray& key) const
{
    const auto attached = m_attached.constFind(schema);
    return attached != m_attached.cend() && attached->file == file && attached->key == key;
}

bool Database::detach(const QString& schema)
{
    if (!m_attached.contains(schema))
        return true;
    endKept();
    if (inTransaction())
        return failWith(SQLITE_MISUSE, u"cannot detach a database inside a transaction"_s);
    // Statements prepared on the attached file would keep it open.
    dropStatements();
    if (!execute(u"DETACH DATABASE ?"_s, {schema}))
        return false;
    m_attached.remove(schema);
    return true;
}

bool Database::beginTransaction()
{
    return execute(u"BEGIN TRANSACTION"_s);
}

bool Database::beginExclusive()
{
    return execute(u"BEGIN EXCLUSIVE TRANSACTION"_s);
}

bool Database::beginWriting(const QString& table)
{
    if (!beginTransaction())
        return false;
    if (execute(u"UPDATE main.\""_s + table + u"\" SET rowid = rowid WHERE 0"_s))
        return true;
    const int code = m_errorCode;
    const QString message = m_errorMessage;
    rollback();
    return failWith(code, message);
}

bool Database::inTransaction() const
{
    return m_db && (!sqlite3_get_autocommit(m_db) || m_lost);
}

bool Database::hasTable(const QString& table)
{
    const auto rows =
        select(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"_s, {table});
    if (!rows)
        return false;
    if (rows->isEmpty())
        return failWith(SQLITE_NOTFOUND, u"no table "_s + table);
    return true;
}

bool Database::holdsNothing()
{
    const int code = m_errorCode;
    const QString message = m_errorMessage;
    const auto rows = select(u"SELECT count(*) FROM sqlite_master"_s);
    failWith(code, message);
    return rows && !rows->isEmpty() && rows->row(0).constFirst() == u"0"_s;
}

bool Database::commit()
{
    return execute(u"COMMIT"_s);
}

bool Database::rollback()
{
    if (!m_db || sqlite3_get_autocommit(m_db)) {
        m_lost.reset();
        m_afterCommit.clear();
        return true;
    }
    return execute(u"ROLLBACK"_s);
}

bool Database::rekey(const QByteArray& newKey)
{
    if (!m_db)
        return failWith(SQLITE_MISUSE, u"database is not connected"_s);
    if (inTransaction())
        return failWith(SQLITE_MISUSE, u"cannot change the key inside a transaction"_s);
    const QByteArray formerKey = m_key;
    // Every page is written again under the new key; nothing prepared stays in the way.
    dropStatements();
    // The engine answers SQLITE_OK even when another connection's lock kept the file under the
    // former key; this connection would then write pages under the new one and spoil the file.
    // Only a fresh connection tells which key the file has.
    EngineFiles::forgetFailure();
    const int rc = sqlite3_rekey(m_db, newKey.constData(), static_cast<int>(newKey.size()));
    // Nor does it tell that a page could not be written again (a full disk). It is known only
    // now: the rollback has freed the journal's room, and a write made to ask would succeed.
    const EngineFiles::Failure refused = EngineFiles::failure();
    close();
    m_key = newKey;
    if (open(SQLITE_OPEN_READWRITE))
        return true;
    m_key = formerKey;
    if (!open(SQLITE_OPEN_READWRITE))
        return failWith(m_errorCode,
                        u"neither key opens the file after the rekey: "_s + m_errorMessage);
    if (rc != SQLITE_OK)
        return fail(rc);
    if (refused.code != SQLITE_OK) {
        const int code = refused.code & 0xff;
        QString message = QString::fromUtf8(sqlite3_errstr(code));
        if (refused.systemError != 0)
            message += u" ("_s + qt_error_string(refused.systemError) + u")"_s;
        return failWith(code, u"the file keeps its former key: "_s + message);
    }
    // Else most often another connection's lock stopped it: asking for the write lock names
    // that.
    if (!beginExclusive())
        return failWith(m_errorCode, u"the file keeps its former key: "_s + m_errorMessage);
    rollback();
    return failWith(SQLITE_ERROR, u"the file keeps its former key"_s);
}

bool Database::whileReading(const std::function<bool()>& action)
{
    if (!m_db)
        return failWith(SQLITE_MISUSE, u"database is not connected"_s);
    if (inTransaction())
        return failWith(SQLITE_MISUSE, u"cannot take a read lock inside a transaction"_s);
    // The first read of the transaction takes the lock; it is held until the transaction ends.
    if (!beginTransaction())
        return false;
    if (!select(u"SELECT count(*) FROM sqlite_master"_s)) {
        const int code = m_errorCode;
        const QString message = m_errorMessage;
        rollback();
        return failWith(code, message);
    }
    const bool ok = action();
    rollback();
    return ok;
}

bool Database::compact(const QString& scratch)
{
    if (!m_db)
        return failWith(SQLITE_MISUSE, u"database is not connected"_s);
    if (inTransaction())
        return failWith(SQLITE_MISUSE, u"cannot compact inside a transaction"_s);
    const QString scratchJournal = scratch + u"-journal"_s;
    const auto removeScratch = [&scratch, &scratchJournal] {
        QFile::remove(scratch);
        QFile::remove(scratchJournal);
    };
    // What an interrupted compaction left. The copy starts as an empty file of the owner's
    // alone, which the engine then fills: this connection may not create files.
    removeScratch();
    {
        QFile made(scratch);
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            !made.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return failWith(SQLITE_CANTOPEN,
                            u"cannot make "_s + scratch + u": "_s + made.errorString());
    }
    // The copy lives only as long as this: a random key of the engine's raw form spares the
    // slow derivation.
    QByteArray randomKey(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(randomKey.begin(), randomKey.end());
    const QByteArray copyKey = "x'" + randomKey.toHex() + "'";
    const QString schema = u"vlm_compact"_s;
    // The copy's rows are no rows of this file: nobody is told of them.
    sqlite3_update_hook(m_db, nullptr, nullptr);
    sqlite3_rollback_hook(m_db, nullptr, nullptr);
    const auto restoreHooks = qScopeGuard([this] { installRowHooks(); });
    // The schema and every row copied under one read lock, so the copy is the file at one
    // moment; the file's commit mark then tells whether anything was committed since.
    QByteArray before;
    {
        EngineFiles::forgetFailure();
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(m_db, "ATTACH DATABASE ?1 AS ?2 KEY ?3", -1, &raw, nullptr);
        const QByteArray path = scratch.toUtf8();
        const QByteArray name = schema.toUtf8();
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(raw, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(raw, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(raw, 3, copyKey.constData(), int(copyKey.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(raw);
        }
        sqlite3_finalize(raw);
        if (rc != SQLITE_DONE) {
            fail(rc);
            removeScratch();
            return false;
        }
        m_attached.insert(schema, {scratch, copyKey});
        const auto version = select(u"PRAGMA main.user_version"_s);
        const bool copied = version && beginTransaction() &&
                            select(u"SELECT count(*) FROM main.sqlite_master"_s) &&
                            !(before = commitMark()).isEmpty() &&
                            select(u"SELECT sqlcipher_export(?)"_s, {schema}) &&
                            execute(u"PRAGMA vlm_compact.user_version = %1"_s.arg(
                                version->isEmpty() ? 0 : version->row(0).value(0).toLongLong())) &&
                            commit();
        const int code = m_errorCode;
        const QString message = m_errorMessage;
        rollback();
        detach(schema);
        if (!copied) {
            removeScratch();
            return before.isEmpty() && code == SQLITE_OK
                       ? failWith(SQLITE_IOERR, u"the file's header cannot be read"_s)
                       : failWith(code, message);
        }
    }
    // Read from the copy, written into this file in one transaction of this connection.
    sqlite3* copy = nullptr;
    const QByteArray copyPath = scratch.toUtf8();
    int rc =
        sqlite3_open_v2(copyPath.constData(), &copy, SQLITE_OPEN_READONLY, EngineFiles::vfsName());
    if (rc == SQLITE_OK)
        rc = sqlite3_key(copy, copyKey.constData(), int(copyKey.size()));
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(copy, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // The copy stays readable through its open file; gone from the folder, nothing is left of
    // it should the program end now.
    removeScratch();
    const auto closeCopy = qScopeGuard([&copy] { sqlite3_close_v2(copy); });
    if (rc != SQLITE_OK) {
        const QString message =
            copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QString::fromUtf8(sqlite3_errstr(rc));
        return failWith(rc, message);
    }
    dropStatements();
    EngineFiles::forgetFailure();
    sqlite3_backup* backup = sqlite3_backup_init(m_db, "main", copy, "main");
    if (!backup)
        return fail(sqlite3_errcode(m_db));
    // No page is copied yet: this takes the file's write lock, which keeps every other writer
    // out until the end.
    rc = sqlite3_backup_step(backup, 0);
    if (rc == SQLITE_OK && commitMark() != before) {
        sqlite3_backup_finish(backup);
        return failWith(SQLITE_BUSY, u"the file changed while it was being compacted"_s);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return fail(rc == SQLITE_OK ? finished : rc);
    if (finished != SQLITE_OK)
        return fail(finished);
    // Rowids may have been renumbered, as by a VACUUM.
    m_serial = nextSerial();
    m_errorCode = SQLITE_OK;
    m_errorMessage.clear();
    return true;
}

Database::Check Database::quickCheck(int budgetMs, const QString& schema,
                                     const CheckProgress& progress)
{
    if (!m_db) {
        failWith(SQLITE_MISUSE, u"database is not connected"_s);
        return Check::Damaged;
    }
    // The engine's own check reads the whole file in one step, which its progress handler
    // cannot interrupt: it runs on a small file, and where no budget is set.
    sqlite3_int64 pages = 0;
    EngineFiles::forgetReadFailure();
    const int rc = eachRow(u"PRAGMA "_s + quoteIdentifier(schema) + u".page_count"_s,
                           [&pages](sqlite3_stmt* row) { pages = sqlite3_column_int64(row, 0); });
    if (rc != SQLITE_OK) {
        fail(rc);
        return isDamageCode(rc) ? Check::Damaged : unlessReadRefused(Check::Unfinished);
    }
    if (pages <= kWholeCheckPages || budgetMs == std::numeric_limits<int>::max())
        return wholeCheck(schema, pages, progress);
    return readingCheck(budgetMs, schema);
}

int Database::eachRow(const QString& sql, const std::function<void(sqlite3_stmt*)>& row,
                      bool* prepared)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, text.constData(), -1, &statement, nullptr);
    if (prepared)
        *prepared = rc == SQLITE_OK;
    while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        row(statement);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

Database::Check Database::wholeCheck(const QString& schema, qint64 pageCount,
                                     const CheckProgress& progress)
{
    // How far the engine has come: the pages it has read from the disk since the check began
    // (each once, but for a few inner pages read again), against the file's pages.
    struct Reading
    {
        qint64 pages;
        const CheckProgress* progress;
        qint64 read = 0;
        int told = -1;
        bool ended = false;
        QElapsedTimer asked{};
    } reading{std::max<qint64>(pageCount, 1), &progress};
    const auto noProgress = qScopeGuard([&progress] {
        if (progress)
            EngineFiles::observePageReads(nullptr, nullptr);
    });
    if (progress)
        EngineFiles::observePageReads(
            [](void* data) {
                auto* now = static_cast<Reading*>(data);
                if (now->ended)
                    return false;
                const int percent =
                    static_cast<int>(std::min<qint64>(99, ++now->read * 100 / now->pages));
                if (percent > now->told || now->asked.hasExpired(kProgressAskedMs)) {
                    now->told = percent;
                    now->asked.start();
                    now->ended = !(*now->progress)(percent);
                }
                return !now->ended;
            },
            &reading);
    QString found;
    const int rc = eachRow(u"PRAGMA "_s + quoteIdentifier(schema) + u".quick_check(1)"_s,
                           [&found](sqlite3_stmt* row) { found = columnText(row, 0); });
    const EngineFiles::ReadFailure refused = EngineFiles::readFailure();
    // The engine's words then tell only the page it was refused.
    if (reading.ended) {
        failWith(SQLITE_INTERRUPT, QString::fromUtf8(sqlite3_errstr(SQLITE_INTERRUPT)));
        return Check::Unfinished;
    }
    if (rc == SQLITE_OK && found == QLatin1String("ok")) {
        m_errorCode = SQLITE_OK;
        m_errorMessage.clear();
        return Check::Passed;
    }
    // A page that fails its authentication is named by its number; the engine's own words
    // name the page it could not get after it.
    const Attachment own = fileOf(schema);
    EncryptedPages pages(own.file, rawKey(own.file, own.key));
    const qint64 page = pages.isUsable() ? lastPageDamaged(schema, pages) : 0;
    const QString malformed = QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT));
    if (page > 0) {
        failWith(SQLITE_CORRUPT, malformed + u" (page "_s + QString::number(page) +
                                     u" fails its authentication)"_s);
        return Check::Damaged;
    }
    // The engine's check puts a page the disk would not give among what it found: that tells
    // nothing of the page, and the check has not read the file to its end.
    if (refused.code != SQLITE_OK)
        return unlessReadRefused(Check::Unfinished);
    if (rc != SQLITE_OK) {
        fail(rc);
        return isDamageCode(rc) ? Check::Damaged : Check::Unfinished;
    }
    found.remove(u"*** in database "_s + schema + u" ***"_s);
    failWith(SQLITE_CORRUPT, malformed + u" ("_s + found.simplified() + u")"_s);
    return Check::Damaged;
}

Database::Check Database::readingCheck(int budgetMs, const QString& schema)
{
    // What the engine's check reads and this one leaves: the free pages, and whether every page
    // belongs to exactly one table or index. What this one reads, in this order: the schema; the
    // upper pages of every table and index, their roots and the inner pages above their leaves
    // (a few hundred pages of a file of gigabytes), each page's code checked against the key
    // (EncryptedPages); every row of every table, newest first (the rows written last), each
    // whole with the pages its long values go on to; then every entry of every index. The engine
    // tests each page as it reads it (its code and its place in the tree). It stops when the
    // budget is spent, between two pages or two steps of the engine; a page left unread is tested
    // when something reads it: on a file of hundreds of megabytes, the leaves of the older rows
    // and of the indexes.
    QElapsedTimer clock;
    clock.start();
    struct Budget
    {
        QElapsedTimer* clock;
        qint64 ms;
    } budget{&clock, budgetMs};
    const auto noProgress =
        qScopeGuard([this] { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); });
    sqlite3_progress_handler(
        m_db, 1000,
        [](void* data) {
            const auto* limit = static_cast<Budget*>(data);
            return limit->clock->elapsed() > limit->ms ? 1 : 0;
        },
        &budget);
    const Attachment own = fileOf(schema);
    EncryptedPages pages(own.file, rawKey(own.file, own.key));
    const QString malformed = QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT));
    // A page that the engine cannot decrypt, as one further page of a long value, may fail the
    // reading with the engine's general error: the page it read last tells. Where that cannot
    // be told, a statement of plain reading that was prepared fails for no other reason.
    int rc = SQLITE_OK;
    bool prepared = true;
    bool damaged = false;
    const auto read = [&](const QString& sql, const std::function<void(sqlite3_stmt*)>& row) {
        rc = eachRow(sql, row, &prepared);
        const bool general = rc == SQLITE_ERROR && prepared;
        if (!general && !isDamageCode(rc))
            return;
        const QString engine = QString::fromUtf8(sqlite3_errmsg(m_db));
        const qint64 page = pages.isUsable() ? lastPageDamaged(schema, pages) : 0;
        if (page > 0) {
            damaged = true;
            failWith(SQLITE_CORRUPT, malformed + u" (page "_s + QString::number(page) +
                                         u" fails its authentication)"_s);
        } else if (isDamageCode(rc)) {
            damaged = true;
            fail(rc);
        } else if (!pages.isUsable()) {
            damaged = true;
            failWith(SQLITE_CORRUPT, malformed + u" ("_s + engine + u")"_s);
        }
    };
    const auto skip = [](sqlite3_stmt*) {};
    const QString prefix = quoteIdentifier(schema) + QLatin1Char('.');
    QList<EncryptedPages::Tree> trees{{u"table"_s, u"sqlite_master"_s, 1}};
    QStringList tables;
    QList<std::pair<QString, QString>> indexes;
    read(u"SELECT type, name, tbl_name, rootpage FROM "_s + prefix +
             u"sqlite_master WHERE type IN ('table', 'index') AND rootpage > 0"_s,
         [&](sqlite3_stmt* row) {
             trees.append({columnText(row, 0), columnText(row, 1), sqlite3_column_int64(row, 3)});
             if (columnText(row, 0) == QLatin1String("table"))
                 tables.append(columnText(row, 1));
             else
                 indexes.append({columnText(row, 1), columnText(row, 2)});
         });
    if (rc == SQLITE_OK && pages.isUsable()) {
        const EncryptedPages::UpperPages upper = pages.readUpperPages(trees, clock, budgetMs);
        if (upper.outcome == EncryptedPages::UpperPages::Unfinished)
            return Check::Unfinished;
        if (upper.outcome == EncryptedPages::UpperPages::Damaged) {
            failWith(SQLITE_CORRUPT, malformed + u" (page "_s + QString::number(upper.page) +
                                         u", an upper page of "_s + upper.tree +
                                         u", fails its authentication)"_s);
            return Check::Damaged;
        }
    }
    for (const QString& table : std::as_const(tables)) {
        if (rc != SQLITE_OK)
            break;
        const QString all = u"SELECT * FROM "_s + prefix + quoteIdentifier(table);
        // A table without row numbers reads in the order of its key.
        read(all + u" ORDER BY rowid DESC"_s, skip);
        if (rc == SQLITE_ERROR && !prepared)
            read(all, skip);
    }
    for (const auto& [index, table] : std::as_const(indexes)) {
        if (rc != SQLITE_OK)
            break;
        // Selected through the index, its own columns are read from it alone.
        QStringList columns;
        bool named = true;
        read(u"PRAGMA "_s + prefix + u"index_info("_s + quoteIdentifier(index) + QLatin1Char(')'),
             [&](sqlite3_stmt* row) {
                 named = named && sqlite3_column_type(row, 2) != SQLITE_NULL;
                 columns.append(quoteIdentifier(columnText(row, 2)));
             });
        if (rc != SQLITE_OK || !named || columns.isEmpty())
            continue;
        read(u"SELECT "_s + columns.join(u", "_s) + u" FROM "_s + prefix + quoteIdentifier(table) +
                 u" INDEXED BY "_s + quoteIdentifier(index),
             skip);
        // An index that the engine cannot read alone is left to the statements that use it.
        if (!prepared)
            rc = SQLITE_OK;
    }
    if (damaged)
        return Check::Damaged;
    if (rc == SQLITE_INTERRUPT)
        return Check::Unfinished;
    if (rc != SQLITE_OK) {
        fail(rc);
        return unlessReadRefused(Check::Unfinished);
    }
    m_errorCode = SQLITE_OK;
    m_errorMessage.clear();
    return Check::Passed;
}

Database::Check Database::unlessReadRefused(Check otherwise)
{
    const QString refused = readRefusal();
    if (refused.isEmpty())
        return otherwise;
    failWith(SQLITE_IOERR, QString::fromUtf8(sqlite3_errstr(SQLITE_IOERR)) + refused);
    return Check::ReadRefused;
}

bool Database::isDamageCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool Database::isKeyRefusalCode(int code)
{
    return (code & 0xff) == SQLITE_NOTADB;
}

bool Database::isBusyCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool Database::isDiskRefusalCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

bool Database::isIoErrorCode(int code)
{
    return (code & 0xff) == SQLITE_IOERR;
}

void Database::setDamageObserver(DamageObserver observer)
{
    damageObserver() = std::move(observer);
}

void Database::reportDamage(const QString& file, const QString& error)
{
    if (damageObserver())
        damageObserver()(file, error);
}

bool Database::closeIfDamaged()
{
    if (!m_db || !isDamageCode(m_errorCode))
        return false;
    const int code = m_errorCode;
    const QString message = m_errorMessage;
    const QString error = errorString();
    const QStringList met = std::exchange(m_damaged, {});
    const QStringList files = met.isEmpty() ? damagedFiles() : met;
    close();
    m_errorCode = code;
    m_errorMessage = message;
    for (const QString& file : files)
        reportDamage(file, error);
    return false;
}

QStringList Database::damagedFiles()
{
    if (m_attached.isEmpty())
        return {m_file};
    // The engine's error does not say in which of the connection's files the statement met the
    // damaged page; a check of each file does. Rolled back first, the connection reads every
    // page afresh from the files: it is closed right after anyway.
    if (inTransaction())
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    QStringList damaged;
    QStringList unchecked;
    QList<std::pair<QString, QString>> schemas{{u"main"_s, m_file}};
    for (auto attached = m_attached.cbegin(); attached != m_attached.cend(); ++attached)
        schemas.append({attached.key(), attached->file});
    for (const auto& [schema, file] : schemas) {
        const Check check = quickCheck(kDamageCheckMs, schema);
        // A read the system refused tells nothing of the file's pages either.
        if (check == Check::Damaged)
            damaged.append(file);
        else if (check == Check::Unfinished || check == Check::ReadRefused)
            unchecked.append(file);
    }
    // A large file read only in part is the likelier one when every file read whole passed.
    if (!damaged.isEmpty())
        return damaged;
    return unchecked.isEmpty() ? QStringList{m_file} : unchecked;
}

Database::Attachment Database::fileOf(const QString& schema) const
{
    return schema == QLatin1String("main") ? Attachment{m_file, m_key} : m_attached.value(schema);
}

QList<std::pair<QString, Database::Attachment>> Database::filesBySchema() const
{
    QList<std::pair<QString, Attachment>> files{{u"main"_s, {m_file, m_key}}};
    for (auto attached = m_attached.cbegin(); attached != m_attached.cend(); ++attached)
        files.append({attached.key(), *attached});
    return files;
}

qint64 Database::lastPageDamaged(const QString& schema, EncryptedPages& pages)
{
    sqlite3_file* handle = nullptr;
    const QByteArray name = schema.toUtf8();
    if (!m_db || sqlite3_file_control(m_db, name.constData(), SQLITE_FCNTL_FILE_POINTER, &handle) !=
                     SQLITE_OK)
        return 0;
    const qint64 page = EngineFiles::lastPageRead(handle);
    return page > 0 && pages.check(page) == EncryptedPages::Page::Damaged ? page : 0;
}

QString Database::damagedPageMet(QStringList& files)
{
    files.clear();
    QStringList pages;
    for (const auto& [schema, attachment] : filesBySchema()) {
        EncryptedPages file(attachment.file, rawKey(attachment.file, attachment.key));
        const qint64 page = file.isUsable() ? lastPageDamaged(schema, file) : 0;
        if (page == 0)
            continue;
        files.append(attachment.file);
        pages.append(u"page "_s + QString::number(page));
    }
    if (files.isEmpty())
        return QString();
    // The report names the file; two files damaged at once are told apart here.
    if (files.size() > 1) {
        for (qsizetype i = 0; i < files.size(); ++i)
            pages[i] += u" of "_s + QFileInfo(files.at(i)).fileName();
        return pages.join(u" and "_s) + u" fail their authentication"_s;
    }
    return pages.first() + u" fails its authentication"_s;
}

void Database::notePageMet()
{
    m_damaged.clear();
    // The engine's general error comes with its general text when a page could not be read;
    // a statement that is wrong for its own reasons says which.
    const bool general = (m_errorCode & 0xff) == SQLITE_ERROR &&
                         m_errorMessage == QString::fromUtf8(sqlite3_errstr(SQLITE_ERROR));
    if (!m_db || (!general && !isDamageCode(m_errorCode)))
        return;
    QStringList files;
    const QString page = damagedPageMet(files);
    if (page.isEmpty())
        return;
    m_damaged = files;
    failWith(SQLITE_CORRUPT,
             QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)) + u" ("_s + page + u")"_s);
}
