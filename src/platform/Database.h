#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class EncryptedPages;
struct sqlite3;
struct sqlite3_stmt;

// Rows of a selection, every value as text (NULL reads as the empty text). A row can be
// edited and stored back through Database::storeRow.
class RecordSet
{
public:
    RecordSet() = default;
    RecordSet(QStringList columns, QList<QStringList> rows);

    const QStringList& columns() const { return m_columns; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    int columnIndex(const QString& column) const;
    QString field(int row, const QString& column) const;
    void setField(int row, const QString& column, const QString& value);
    const QStringList& row(int row) const { return m_rows.at(row); }
    QString selectedField(int row, int column) const { return m_selected.at(row).at(column); }

    // The fields set since the selection, in the order they were first set.
    QList<QPair<QString, QString>> changedFields(int row) const;

private:
    QStringList m_columns;
    QList<QStringList> m_rows;
    QList<QStringList> m_selected; // as selected, shared until a row is edited
    QList<QList<int>> m_changed;
};

using Record = QList<QPair<QString, QString>>;

// One connection to an encrypted SQLite database (SQLCipher). Values are always bound,
// never spliced into statement text.
class Database
{
public:
    // How long a statement waits for another connection's lock before it fails as busy: short,
    // because every connection lives on the window's thread.
    static constexpr int kBusyTimeoutMs = 250;

    Database() = default;
    Database(const QString& file, const QByteArray& key);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setFile(const QString& file) { m_file = file; }
    void setKey(const QByteArray& key) { m_key = key; }
    const QString& file() const { return m_file; }
    const QByteArray& key() const { return m_key; }

    // Opens an existing file with the key and proves the key by reading from it.
    bool connect();
    // The same for reading alone: nothing is written to the file (a copy that is only checked).
    bool connectReadOnly();
    // Derives the key the engine makes of `key` for the file as it is now (from the salt at its
    // start) and keeps it for the process: an opening or attaching of that file with that key
    // then spares the derivation, which is slow by design. Done on a thread that can wait,
    // before one that cannot opens the file. False when the file has no salt to read.
    static bool deriveKey(const QString& file, const QByteArray& key);
    // The kept derived key of the file with that key, in the engine's raw-key form ("x'…'");
    // empty when none is kept.
    static QByteArray derivedKey(const QString& file, const QByteArray& key);
    // The key of the file as the engine uses it, in its raw form ("x'…'"): given so, or derived
    // (once a process per file and key). Empty when the file has no salt to read.
    static QByteArray rawKey(const QString& file, const QByteArray& key);
    // The key derivations made in the process so far, the engine's of a key given to it
    // included: each takes a fifth of a second of processor or more, by design.
    static int keyDerivations();
    // What the file's pages, read as they lie on the disk (no lock is taken, so a file another
    // program holds is read as well), tell of a key:
    // - Proven: its first page, which the engine reads at every opening, authenticates with the
    //   key; or that page fails while another of its pages passes, which no other key makes
    //   (`firstPageDamaged`);
    // - Refuted: no page passes, and nothing tells why: the file is under another key, or not
    //   one of ours, or damaged where no sign shows (its salt gone with a first page overwritten);
    // - Unknown: no key can be tried on it: it is missing, empty or unreadable, or its salt is
    //   sixteen zero octets (`saltGone`), which the engine never writes and a zeroed disk block
    //   leaves.
    // Nothing derived here is kept, the built-in key's derivation aside: the key may be a wrong
    // password.
    enum class KeyProof { Proven, Refuted, Unknown };
    struct PagesUnderKey
    {
        KeyProof proof = KeyProof::Unknown;
        bool firstPageDamaged = false;
        bool saltGone = false;
    };
    static PagesUnderKey pagesUnderKey(const QString& file, const QByteArray& key);
    // Whether the database holds the table: proves that a file that opened is the expected
    // one and not an empty or foreign database.
    bool hasTable(const QString& table);
    // Whether the file holds no schema at all (no table, index or view): one whose first writes
    // never came, made by the engine with no octet or with its header alone. False when it
    // cannot be read. The connection's error stays as it was.
    bool holdsNothing();
    // Creates a new file encrypted with the key; fails when the file exists.
    bool create();
    // Removes a database file and the engine's journal beside it: a journal left of a removed
    // file is none of the next file of that name. False when either is still there.
    static bool removeWithJournal(const QString& file);
    void close();
    bool isConnected() const { return m_db != nullptr; }

    bool execute(const QString& sql, const QStringList& values = {});
    // No value: the statement failed (no result set). An empty RecordSet: no rows.
    std::optional<RecordSet> select(const QString& sql, const QStringList& values = {});
    bool insertRecord(const QString& table, const Record& fields);
    // Writes the changed fields of a selected row back, finding it by its key column. Each
    // pair of `appended` adds its text to the end of that column's stored text, where it is
    // stored, instead of carrying a long text here and back.
    bool storeRow(const QString& table, const QString& keyColumn, const RecordSet& records, int row,
                  const QList<std::pair<QString, QString>>& appended = {});

    // Opens another database file on this connection under the schema name, encrypted with
    // the key, so that one transaction can write both files (their commit is atomic). Does
    // nothing when the file is attached under that name with that key already, and attaches it
    // anew when either differs. The attachment ends when the connection closes. Refused inside
    // a transaction.
    bool attach(const QString& schema, const QString& file, const QByteArray& key);
    bool isAttached(const QString& schema, const QString& file, const QByteArray& key) const;
    bool detach(const QString& schema);

    // A transaction that the engine rolls back by itself after a failed statement (a full
    // disk) stays open for its owner: its writes are refused and its commit fails, with that
    // statement's reason, until the owner rolls back.
    bool beginTransaction();
    // Takes the write lock at once, waiting at most the busy time-out for other readers: once
    // it is held, no other connection can make the commit fail as busy.
    bool beginExclusive();
    // Takes the write lock of this connection's own file alone, through a write of `table` (one
    // of its tables) that changes nothing: an attached file joins the transaction only when a
    // statement writes it, so a commit that writes this file alone needs no super-journal. A
    // reader elsewhere is not kept out and can still make the commit fail as busy.
    bool beginWriting(const QString& table);
    bool inTransaction() const;
    bool commit();
    bool rollback();
    // Savepoints, named by the program: a rollback to one undoes what was written since it,
    // drops the effects queued since (afterCommit), tells the row observer (RolledBackInPart)
    // and leaves the savepoint open; a release ends it and every one made after it, keeping
    // what they wrote. Names may repeat: the latest open savepoint of the name counts, and a
    // name without one fails and changes nothing. Made outside a transaction, a savepoint
    // begins one, which its release commits. Savepoints are made through these alone: a
    // SAVEPOINT, RELEASE or ROLLBACK TO statement given as text is refused.
    bool savepoint(const QString& name);
    bool releaseSavepoint(const QString& name);
    bool rollbackToSavepoint(const QString& name);
    // Runs the effect once what this connection has written so far is committed: at once
    // outside a transaction, else when the transaction commits; a rollback drops it, and so
    // does closing the connection. For what the program keeps in memory about the rows, which
    // must follow them. A rollback to a savepoint drops the effects queued after it. An effect
    // must not use the connection.
    void afterCommit(std::function<void()> effect);
    // Encrypts the file with the new key and proves it by reopening: true when the new key
    // reads the file (the connection goes on with it). False when only the former key reads
    // it (the connection goes on with that one) or when neither does (the connection stays
    // closed); the error says which. Refused inside a transaction, which reopening would end.
    bool rekey(const QByteArray& newKey);

    // A transaction that its owner keeps open from one turn of the event loop to the next, so
    // that the steps of a long job commit together (KeptTransaction); `end` commits it or rolls
    // it back. Any other write through `execute`, a transaction that takes the write lock, and
    // attaching or detaching have the owner end it first, unless they come from the owner's
    // own step (`ownerStep`); reads run inside it. A commit, a rollback or closing let it go.
    void keepOpen(std::function<void()> end);
    // Ends the kept transaction through its owner now, unless the owner's step is under way.
    void endKept();
    bool isKept() const { return static_cast<bool>(m_kept); }
    void setOwnerStep(bool underWay) { m_ownerStep = underWay; }

    // Commits on this connection since it was opened, implicit ones of single statements
    // included; benchmarks read it to show what a batch costs.
    int commitCount() const { return m_commits; }
    // Runs the action while this connection holds a read lock on the file: no connection,
    // here or in another program, can commit meanwhile, so a copy of the file made by the
    // action is whole. Refused inside a transaction. False when the lock cannot be had or the
    // action fails.
    bool whileReading(const std::function<bool()>& action);

    // Rewrites the file without its free pages, as VACUUM does, but through a compacted copy
    // in the file `scratch` (beside the file, on the same disk): VACUUM builds its copy in
    // memory, or unencrypted in a temporary file. The copy is encrypted, made under a read lock
    // and written back page by page in one transaction, so memory stays within the page
    // caches. Fails when another connection committed to the file meanwhile, and leaves the
    // file as it was on any failure; `scratch` is gone afterwards. Refused inside a
    // transaction.
    bool compact(const QString& scratch);

    // Reads the pages of the file for damage for about `budgetMs` (no limit: the largest int).
    // A small file, or one without a limit, gets the engine's own check of the whole file; a
    // larger one is read row by row, newest first, as far as the time allows (Unfinished).
    // `schema` names an attached file instead of the connection's own. `progress`, when given,
    // is told how far a check of the whole file has come, in hundredths of its pages read (0 to
    // 99), each time that grows and, while it does not, again once a fifth of a second has
    // passed since it was last told (at the next page read), on the thread of the check; its
    // answer false ends the check there (Unfinished, SQLITE_INTERRUPT): the engine's check is
    // one step that nothing else interrupts. ReadRefused: the system refused to read a page of
    // the file (the error says which, "10: disk I/O error (the system refused to read page …)"):
    // the check could not read it, and tells nothing of the page or of those it did not reach.
    enum class Check { Passed, Damaged, Unfinished, ReadRefused };
    using CheckProgress = std::function<bool(int percent)>;
    Check quickCheck(int budgetMs, const QString& schema = QStringLiteral("main"),
                     const CheckProgress& progress = {});

    // A statement that finds a file damaged (the engine's "malformed" or "not a database" on a
    // connection that had opened it) closes the connection at once, so nothing more is written
    // to its files, and tells the observer the damaged file, the connection's own or an
    // attached one, and the error. The observer runs on the thread that found the damage.
    using DamageObserver = std::function<void(const QString& file, const QString& error)>;
    static void setDamageObserver(DamageObserver observer);
    // Tells the observer of damage found another way (in a copy of the file).
    static void reportDamage(const QString& file, const QString& error);
    static bool isDamageCode(int code);
    // The engine's answer to a key that does not read the file's first page: a wrong key and a
    // damaged first page read alike (SQLITE_NOTADB).
    static bool isKeyRefusalCode(int code);
    // The code says another connection holds the file's lock (busy or locked).
    static bool isBusyCode(int code);
    // The code says the disk refused a write or a sync (full, or an I/O error).
    static bool isDiskRefusalCode(int code);
    // The code says the system refused a read or a write of a file, a full disk aside
    // (SQLITE_IOERR): at a start, most often a read the disk refused.
    static bool isIoErrorCode(int code);

    // What happened to rows through this connection: a row written (inserted, changed or
    // deleted; `rowid` tells which), the rows written so far committed (told once the commit
    // has succeeded, also a single statement's own), or a transaction rolled back (the rows it
    // wrote are as before). `table` is empty but for a row written. Kept across connections;
    // every row of a deletion in the connection's own file is told (a table there cannot be
    // dropped then, but by dropTable).
    // RolledBackInPart: a rollback to a savepoint undid some of the rows written since the
    // last commit, which ones is not told.
    enum class RowEvent { Written, Committed, RolledBack, RolledBackInPart };
    using RowObserver = std::function<void(RowEvent event, const char* table, qint64 rowid)>;
    void setRowObserver(RowObserver observer);
    // Drops a table ("main.Name", "stats.Name"), also one of the connection's own file while
    // rows are observed; its rows are not told.
    bool dropTable(const QString& table);
    // Differs after every opening or closing of any connection in the process, and after a
    // VACUUM or a compaction: what was read before may not hold for the file connected now.
    quint64 connectionSerial() const { return m_serial; }
    // Bytes of the file's header that every commit rewrites (its change counter, encrypted with
    // the first page), read without taking the file's lock: while they are as before, no
    // connection has committed since, and `PRAGMA data_version`, which takes and gives back the
    // lock, would say the same. Empty when they cannot be read.
    QByteArray commitMark();

    int errorCode() const { return m_errorCode; }
    QString errorMessage() const { return m_errorMessage; }
    // "code: message", as the log lines show it.
    QString errorString() const;

private:
    bool open(int flags);
    // Opens with the key as the engine is given it: the key itself or its derived raw form.
    // Uses the file's kept derived key first, which spares the engine's derivation; the key
    // itself when none is kept or the kept one does not read the file.
    bool withKeptKey(const QString& file, const QByteArray& key,
                     const std::function<bool(const QByteArray&)>& use);
    bool openWith(int flags, const QByteArray& key);
    bool attachWith(const QString& schema, const QString& file, const QByteArray& key);
    void installRowHooks();
    // The engine's authorizer, asked as a statement is prepared: refuses savepoints made
    // elsewhere than by savepoint() and its kin, and keeps a deletion of every row of an
    // observed table from passing unseen.
    static int authorise(void* self, int action, const char* table, const char*, const char* schema,
                         const char*);
    // After a statement that succeeded: outside a transaction now, everything written is
    // committed.
    void noteCommitted();
    // Runs the engine's statement (RELEASE, ROLLBACK TO) on the latest open savepoint of the
    // name: its index, or -1 when none is open or the statement failed.
    qsizetype onSavepoint(const QString& verb, const QString& name);
    // Runs the engine's statement of a savepoint of the program's, the depth-th one open.
    bool savepointStatement(const QString& verb, qsizetype depth);
    void dropStatements();
    // The statement for the text, prepared once per connection and kept, with the values bound.
    int prepared(const QString& sql, const QStringList& values, sqlite3_stmt*& out);
    bool fail(int code);
    bool failWith(int code, const QString& message);
    // After the engine has rolled back the transaction by itself, until its owner rolls back:
    // a read runs, the owner's rollback ends the loss, and a statement that would write or
    // begin or end a transaction fails with the reason of the loss.
    enum class AfterLoss { Run, Ended, Refused };
    AfterLoss afterLoss(const QString& sql, sqlite3_stmt* statement);
    void noteLoss(bool wasInside);
    // Runs the statement to its end, each row handed to `row`, without the kept statements and
    // without closing on damage (the checks that find it run here). The engine's code: SQLITE_OK
    // at the end; `prepared` tells whether the failure, if any, came only while it ran.
    int eachRow(const QString& sql, const std::function<void(sqlite3_stmt*)>& row,
                bool* prepared = nullptr);
    // The engine's check of the whole file, which only the answer of `progress` interrupts.
    Check wholeCheck(const QString& schema, qint64 pageCount = 0,
                     const CheckProgress& progress = {});
    // Every table's rows and every index's entries, read until the budget is spent.
    Check readingCheck(int budgetMs, const QString& schema);
    // After a check's statement failed: a read of the file that the system refused since the
    // check began sets the error that names it and answers ReadRefused; else `otherwise`.
    Check unlessReadRefused(Check otherwise);
    // After a statement that was prepared failed while it ran: the engine's general error, or
    // its "malformed", is damage of the file whose page the statement read last when that page
    // fails its authentication (EncryptedPages); the error then says so, naming the page.
    void notePageMet();
    // The pages read last that fail their authentication, as the error names them, and the
    // files they are in; empty when none does.
    QString damagedPageMet(QStringList& files);
    // The page the engine read last from the schema's file when it fails its authentication,
    // else 0.
    qint64 lastPageDamaged(const QString& schema, EncryptedPages& pages);
    // After a failed statement has let go of its statement: a damaged file is closed.
    bool closeIfDamaged();
    // The files of the connection that the failed statement may have found damaged.
    QStringList damagedFiles();

    QString m_file;
    QByteArray m_key;
    sqlite3* m_db = nullptr;
    int m_errorCode = 0;
    QString m_errorMessage;
    int m_commits = 0;
    quint64 m_serial = 0;
    // The failure with which the engine rolled back a transaction that its owner has not ended
    // yet.
    struct Lost
    {
        int code;
        QString message;
    };
    std::optional<Lost> m_lost;
    RowObserver m_rowObserver;
    QList<std::function<void()>> m_afterCommit;
    // Ends the transaction kept open by its owner; empty when none is.
    std::function<void()> m_kept;
    bool m_ownerStep = false;
    // The open savepoints, innermost last, each with the number of effects queued before it.
    QList<std::pair<QString, qsizetype>> m_savepoints;
    // While a statement of savepoint() or its kin is prepared and run.
    bool m_ownSavepoint = false;
    // While dropTable() prepares its statement.
    bool m_droppingTable = false;
    QHash<QString, sqlite3_stmt*> m_statements;
    // The kept statements that may renumber rowids (a VACUUM), found as they are prepared.
    QSet<const sqlite3_stmt*> m_renumbering;
    struct Attachment
    {
        QString file;
        QByteArray key;
    };
    QHash<QString, Attachment> m_attached;
    Attachment fileOf(const QString& schema) const;
    // The connection's files by their schema names, its own ("main") first.
    QList<std::pair<QString, Attachment>> filesBySchema() const;
    // The files in which the failed statement met a damaged page.
    QStringList m_damaged;
};
