#include "platform/BuiltInKey.h"
#include "platform/Database.h"
#include "platform/EncryptedPages.h"
#include "platform/KeptTransaction.h"
#include "platform/Transaction.h"
#include "support/FullDisk.h"
#include "support/SteppedReader.h"
#include "support/TestWorkspace.h"

#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray kKey(kBuiltInDatabaseKey);
const QByteArray kOtherKey = QByteArrayLiteral("an entirely different key");
const QByteArray kPlainHeader("SQLite format 3\0", 16);

constexpr int kConstraint = 19;   // SQLITE_CONSTRAINT, what RAISE(ABORT) yields
constexpr int kNotADatabase = 26; // SQLITE_NOTADB

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

QByteArray fileContents(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// An encrypted file with three rows in "items", keyed by name.
bool makeItems(const QString& file, const QByteArray& key = kKey)
{
    Database db(file, key);
    return db.create() &&
           db.execute(s("CREATE TABLE items (name TEXT PRIMARY KEY, value TEXT, note TEXT)")) &&
           db.execute(s("INSERT INTO items VALUES ('a', '1', 'x'), ('b', '2', 'y'), "
                        "('c', '3', 'z')"));
}

// A workspace of its own holding the items table, and a connection to it.
struct ItemsDatabase
{
    ItemsDatabase() : file(ws.file(s("items.db"))), db(file, kKey)
    {
        ready = makeItems(file) && db.connect();
    }

    TestWorkspace ws;
    const QString file;
    Database db;
    bool ready = false;
};

// The same, with a second items file attached as "other".
struct TwoItemsFiles : ItemsDatabase
{
    TwoItemsFiles() : other(ws.file(s("other.db")))
    {
        ready = ready && makeItems(other) && db.attach(s("other"), other, kKey);
    }

    const QString other;
};

// A file larger than the engine's check of a whole file is left to (5 MiB): a table whose rows
// go on to further pages, with an index, and a table without row numbers.
bool makeLargeFile(const QString& file)
{
    Database db(file, kKey);
    return db.create() &&
           db.execute(s("CREATE TABLE log (key TEXT PRIMARY KEY, day TEXT, body TEXT)")) &&
           db.execute(s("CREATE INDEX byKeyAndDay ON log (key, day)")) &&
           db.execute(s("CREATE TABLE waiting (owner TEXT, seq INTEGER, PRIMARY KEY (owner, "
                        "seq)) WITHOUT ROWID")) &&
           db.execute(s("BEGIN")) &&
           db.execute(s("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE "
                        "n < 2000) INSERT INTO log SELECT printf('%05d|key', n), printf('day "
                        "%d', n % 30), printf('%.2500c', 'x') FROM k")) &&
           db.execute(s("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE "
                        "n < 500) INSERT INTO waiting SELECT printf('owner %d', n % 7), n FROM "
                        "k")) &&
           db.execute(s("COMMIT"));
}

// The file with the pages from `first` to `last` (counted from 0) damaged as a failing disk
// would leave them.
bool damagePages(const QString& file, qint64 first, qint64 last)
{
    constexpr qint64 kPageSize = 1024;
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    for (qint64 page = first; page <= last; ++page) {
        if (!f.seek(page * kPageSize + kPageSize / 2))
            return false;
        QByteArray bytes = f.read(16);
        for (char& byte : bytes)
            byte = static_cast<char>(~byte);
        if (!f.seek(page * kPageSize + kPageSize / 2) || f.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// A file of long values, each on a chain of some twenty further pages: 200 rows of 20 KB in
// "t", keyed by a five-digit number, written in key order: the pages near the start of the file
// hold the first rows.
bool makeLongRows(const QString& file, const QByteArray& key = kKey)
{
    Database db(file, key);
    return db.create() && db.execute(s("CREATE TABLE t (key TEXT PRIMARY KEY, body TEXT)")) &&
           db.execute(s("CREATE TABLE copies (key TEXT, body TEXT)")) &&
           db.execute(s("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE "
                        "n < 200) INSERT INTO t SELECT printf('%05d', n), printf('%.20000c', "
                        "'x') FROM k"));
}

// A page of the file, the engine's pages counted from 1, decrypted: empty when it cannot be.
QByteArray decryptedPage(const QString& file, qint64 page)
{
    EncryptedPages pages(file, Database::rawKey(file, kKey));
    return pages.read(page);
}

quint32 fourBytes(const QByteArray& bytes, qsizetype at)
{
    return (quint32(quint8(bytes.at(at))) << 24) | (quint32(quint8(bytes.at(at + 1))) << 16) |
           (quint32(quint8(bytes.at(at + 2))) << 8) | quint32(quint8(bytes.at(at + 3)));
}

// The files the damage observer is told of while it lives.
struct DamageTold
{
    DamageTold()
    {
        Database::setDamageObserver(
            [this](const QString& file, const QString&) { files.append(file); });
    }
    ~DamageTold() { Database::setDamageObserver(nullptr); }
    DamageTold(const DamageTold&) = delete;
    DamageTold& operator=(const DamageTold&) = delete;

    QStringList files;
};

QList<QStringList> allItems(const QString& file, const QByteArray& key = kKey)
{
    return readRows(file, key, s("SELECT name, value, note FROM items ORDER BY name"));
}

} // namespace

class Test_database : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(FullDisk::install()); }

    void createWritesAnEncryptedFile_data();
    void createWritesAnEncryptedFile();
    void connectNeedsTheKey_data();
    void connectNeedsTheKey();
    void connectToMissingFileCreatesNothing();
    void createRefusesAnExistingFile();
    void notConnectedFailsCleanly();

    void failedSelectDiffersFromNoRows_data();
    void failedSelectDiffersFromNoRows();
    void selectReadsNullAsEmptyWithColumnNames();
    void valuesAreBoundNeverSpliced_data();
    void valuesAreBoundNeverSpliced();
    void placeholderMismatchFails_data();
    void placeholderMismatchFails();

    void insertRecordOfNamedFields();
    void storeRowWritesOnlyEditedFields();
    void storeRowFindsRowByKeyAsSelected();
    void storeRowWithoutKeyColumnFails();

    void rollbackUndoesCommitKeeps();
    void failedStatementInsideTransaction();
    void transactionEndedByAFullDiskStaysEndedForItsOwner_data();
    void transactionEndedByAFullDiskStaysEndedForItsOwner();
    void rollbackWithoutTransactionIsHarmless();
    void effectsFollowTheCommit_data();
    void effectsFollowTheCommit();
    void savepointsByTheirNames_data();
    void savepointsByTheirNames();
    void rekeyReplacesTheKey();
    void rekeyIsProvenByReopening_data();
    void rekeyIsProvenByReopening();
    void rekeyRefusedInsideTransaction();
    void derivedKeyOpensAsTheKeyDoes_data();
    void derivedKeyOpensAsTheKeyDoes();

    void everyConnectionWaitsBriefly();
    void readerElsewhereRefusesTheWriteLock();
    void hasTableProvesTheFile_data();
    void hasTableProvesTheFile();
    void checkOfALargeFileKeepsItsBudget();
    void wholeCheckEndsWhereItsProgressSays();
    void wholeCheckAsksItsProgressWhileTheShareStandsStill();
    void checkOfALargeFileFindsADamagedPage_data();
    void checkOfALargeFileFindsADamagedPage();
    void checkOfALargeFileReadsTheUpperPagesFirst_data();
    void checkOfALargeFileReadsTheUpperPagesFirst();
    void pagesAreAuthenticatedAsTheEngineWroteThem_data();
    void pagesAreAuthenticatedAsTheEngineWroteThem();
    void pageTheEngineLocksIsNoDamage();
    void damagedPageMetByAStatementIsDamage_data();
    void damagedPageMetByAStatementIsDamage();
    void statementWrongForItsOwnReasonsIsNoDamage_data();
    void statementWrongForItsOwnReasonsIsNoDamage();
    void keptTransactionCommitsBeforeAnotherWriter_data();
    void keptTransactionCommitsBeforeAnotherWriter();

    void attachedFileIsWrittenInTheSameTransaction();
    void attachNeedsTheFilesKey();
    void attachmentFollowsFileKeyAndConnection();
    void attachedTableCanBeDroppedWhileRowsAreFollowed();
    void ownTableIsDroppedWhileRowsAreFollowed();
    void damageIsToldWithTheFileItIsIn_data();
    void damageIsToldWithTheFileItIsIn();

    void pagesWrittenBeforeTheCommitAreUndone_data();
    void pagesWrittenBeforeTheCommitAreUndone();
};

void Test_database::createWritesAnEncryptedFile_data()
{
    QTest::addColumn<bool>("withData");
    QTest::newRow("just created") << false;
    QTest::newRow("with a table and a row") << true;
}

void Test_database::createWritesAnEncryptedFile()
{
    QFETCH(bool, withData);
    TestWorkspace ws;
    const QString file = ws.file(s("new.db"));
    {
        Database db(file, kKey);
        QVERIFY2(db.create(), qPrintable(db.errorString()));
        QVERIFY(db.isConnected());
        if (withData) {
            QVERIFY(db.execute(s("CREATE TABLE t (v TEXT)")));
            QVERIFY(db.execute(s("INSERT INTO t VALUES ('plain-marker-text')")));
        }
    }
    const QByteArray contents = fileContents(file);
    // An empty file would open with any key and take the first key that writes to it.
    QVERIFY(contents.size() >= 16);
    QVERIFY(!contents.startsWith(kPlainHeader));
    QVERIFY(!contents.contains("plain-marker-text"));
    QVERIFY(!contents.contains("CREATE TABLE"));

    Database right(file, kKey);
    QVERIFY2(right.connect(), qPrintable(right.errorString()));
    Database wrong(file, kOtherKey);
    QVERIFY(!wrong.connect());
    QCOMPARE(wrong.errorCode(), kNotADatabase);
}

void Test_database::connectNeedsTheKey_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("code"); // 0: any failure code will do
    QTest::newRow("same key") << kKey << true << 0;
    QTest::newRow("other key") << kOtherKey << false << kNotADatabase;
    QTest::newRow("key differing in one byte")
        << QByteArray(kKey).replace('K', 'k') << false << kNotADatabase;
    // SQLCipher refuses an empty key before any read; still a failure with a code.
    QTest::newRow("empty key") << QByteArray() << false << 0;
}

void Test_database::connectNeedsTheKey()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, opens);
    QFETCH(int, code);
    TestWorkspace ws;
    const QString file = ws.file(s("items.db"));
    QVERIFY(makeItems(file));

    Database db(file, key);
    QCOMPARE(db.connect(), opens);
    QCOMPARE(db.isConnected(), opens);
    if (opens) {
        QCOMPARE(db.errorCode(), 0);
        const auto rows = db.select(s("SELECT count(*) FROM items"));
        QVERIFY(rows);
        QCOMPARE(rows->field(0, s("count(*)")), s("3"));
    } else {
        QVERIFY(db.errorCode() != 0);
        if (code != 0)
            QCOMPARE(db.errorCode(), code);
        QVERIFY(!db.errorMessage().isEmpty());
        QVERIFY2(db.errorMessage() != s("not an error"), qPrintable(db.errorString()));
        QVERIFY(!db.select(s("SELECT 1")));
    }
    // A failed attempt must not damage the file for the right key.
    QCOMPARE(allItems(file).size(), 3);
}

void Test_database::connectToMissingFileCreatesNothing()
{
    TestWorkspace ws;
    const QString file = ws.file(s("missing.db"));
    Database db(file, kKey);
    QVERIFY(!db.connect());
    QVERIFY(!db.isConnected());
    QVERIFY(db.errorCode() != 0);
    QVERIFY(!db.errorMessage().isEmpty());
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFile::exists(file + s("-journal")));
}

void Test_database::createRefusesAnExistingFile()
{
    TestWorkspace ws;
    const QString file = ws.file(s("items.db"));
    QVERIFY(makeItems(file));
    const QByteArray before = fileContents(file);

    for (const QByteArray& key : {kKey, kOtherKey}) {
        Database db(file, key);
        QVERIFY(!db.create());
        QVERIFY(!db.isConnected());
        QVERIFY(db.errorCode() != 0);
        QVERIFY(!db.errorMessage().isEmpty());
    }
    QCOMPARE(fileContents(file), before);
    QCOMPARE(allItems(file).size(), 3);
}

void Test_database::notConnectedFailsCleanly()
{
    Database db;
    QVERIFY(!db.execute(s("SELECT 1")));
    QVERIFY(!db.errorMessage().isEmpty());
    QVERIFY(!db.select(s("SELECT 1")));
    QVERIFY(!db.insertRecord(s("items"), {{s("name"), s("a")}}));
    QVERIFY(!db.beginTransaction());
    QVERIFY(!db.rekey(kOtherKey));
    QVERIFY(db.errorCode() != 0);
}

void Test_database::failedSelectDiffersFromNoRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("hasResult");
    QTest::newRow("no rows") << s("SELECT name, value FROM items WHERE name = 'none'") << true;
    QTest::newRow("syntax error") << s("SELEC name FROM items") << false;
    QTest::newRow("missing table") << s("SELECT name FROM nothing") << false;
    QTest::newRow("missing column") << s("SELECT nothing FROM items") << false;
    // Fails while stepping, after some rows were already read: no partial result.
    QTest::newRow("fails after rows")
        << s("SELECT CASE WHEN name = 'c' THEN abs(-9223372036854775807 - 1) ELSE name END "
             "FROM items ORDER BY name")
        << false;
}

void Test_database::failedSelectDiffersFromNoRows()
{
    QFETCH(QString, sql);
    QFETCH(bool, hasResult);
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;

    // A failure first, so that a later success must clear it.
    QVERIFY(!db.select(s("SELECT * FROM nothing")));
    QVERIFY(db.errorCode() != 0);

    const auto rows = db.select(sql);
    QCOMPARE(rows.has_value(), hasResult);
    if (hasResult) {
        QVERIFY(rows->isEmpty());
        QCOMPARE(rows->rowCount(), 0);
        QCOMPARE(rows->columns(), QStringList({s("name"), s("value")}));
        QCOMPARE(db.errorCode(), 0);
        QVERIFY(db.errorMessage().isEmpty());
    } else {
        QVERIFY(db.errorCode() != 0);
        QVERIFY(!db.errorMessage().isEmpty());
        QVERIFY(db.errorMessage() != s("not an error"));
    }
}

void Test_database::selectReadsNullAsEmptyWithColumnNames()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;
    QVERIFY(db.execute(s("INSERT INTO items (name) VALUES ('n')")));

    const auto rows =
        db.select(s("SELECT name AS Key, value, note, NULL AS nothing FROM items ORDER BY name"));
    QVERIFY(rows);
    QCOMPARE(rows->columns(), QStringList({s("Key"), s("value"), s("note"), s("nothing")}));
    QCOMPARE(rows->rowCount(), 4);
    QCOMPARE(rows->row(0), QStringList({s("a"), s("1"), s("x"), QString()}));
    QCOMPARE(rows->row(3), QStringList({s("n"), QString(), QString(), QString()}));
    // Fields by column name, case-insensitively as SQL names are.
    QCOMPARE(rows->field(1, s("key")), s("b"));
    QCOMPARE(rows->field(2, s("NOTE")), s("z"));
    QVERIFY(rows->field(3, s("value")).isEmpty());
    QVERIFY(rows->field(0, s("no such column")).isEmpty());
}

void Test_database::valuesAreBoundNeverSpliced_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("single quote") << s("O'Brien's");
    QTest::newRow("injection") << s("'; DROP TABLE items; --");
    QTest::newRow("double quote and placeholder") << s("\"?\" :name $x");
    QTest::newRow("non-ASCII") << s("Grüße, Ελληνικά, 日本語 \u2713 \U0001F600 \u00a7");
    QTest::newRow("leading zeros") << s("007");
    QTest::newRow("line breaks and tabs") << s("one\ntwo\r\nthree\tfour");
    QTest::newRow("empty") << QString();
}

void Test_database::valuesAreBoundNeverSpliced()
{
    QFETCH(QString, value);
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;

    QVERIFY2(db.execute(s("INSERT INTO items (name, value) VALUES (?, ?)"), {s("k1"), value}),
             qPrintable(db.errorString()));
    QVERIFY2(db.insertRecord(s("items"), {{s("name"), s("k2")}, {s("note"), value}}),
             qPrintable(db.errorString()));

    const auto byValue = db.select(s("SELECT name FROM items WHERE value = ?"), {value});
    QVERIFY(byValue);
    QCOMPARE(byValue->rowCount(), 1);
    QCOMPARE(byValue->field(0, s("name")), s("k1"));

    const auto rows = db.select(
        s("SELECT value, note FROM items WHERE name IN (?, ?) ORDER BY name"), {s("k1"), s("k2")});
    QVERIFY(rows);
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(rows->field(0, s("value")), value);
    QCOMPARE(rows->field(1, s("note")), value);
    QCOMPARE(allItems(items.file).size(), 5);
}

void Test_database::placeholderMismatchFails_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("too few values")
        << s("UPDATE items SET value = ? WHERE name = ?") << QStringList{s("9")};
    QTest::newRow("too many values")
        << s("UPDATE items SET value = '9' WHERE name = ?") << QStringList{s("a"), s("b")};
    QTest::newRow("values without placeholders")
        << s("UPDATE items SET value = '9'") << QStringList{s("a")};
    QTest::newRow("placeholder without values") << s("UPDATE items SET value = ?") << QStringList{};
}

void Test_database::placeholderMismatchFails()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, values);
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;

    QVERIFY(!db.execute(sql, values));
    QVERIFY(db.errorCode() != 0);
    QVERIFY(!db.errorMessage().isEmpty());
    QVERIFY2(db.errorMessage() != s("not an error"), qPrintable(db.errorString()));

    QVERIFY(!db.select(sql, values));
    QVERIFY(db.errorCode() != 0);

    // Nothing ran, and the connection still works.
    QCOMPARE(allItems(items.file),
             QList<QStringList>(
                 {{s("a"), s("1"), s("x")}, {s("b"), s("2"), s("y")}, {s("c"), s("3"), s("z")}}));
    QVERIFY(db.execute(s("UPDATE items SET value = ? WHERE name = ?"), {s("9"), s("a")}));
    QCOMPARE(allItems(items.file).at(0).at(1), s("9"));
}

void Test_database::insertRecordOfNamedFields()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;

    // Fields in any order; the ones not named stay NULL.
    QVERIFY(db.insertRecord(s("items"), {{s("note"), s("n-note")}, {s("name"), s("n")}}));
    QCOMPARE(readRows(items.file, kKey,
                      s("SELECT name, value IS NULL, note FROM items WHERE name = 'n'")),
             QList<QStringList>({{s("n"), s("1"), s("n-note")}}));

    // A duplicate key fails with the engine's code and message, and adds nothing.
    QVERIFY(!db.insertRecord(s("items"), {{s("name"), s("a")}, {s("value"), s("dup")}}));
    QCOMPARE(db.errorCode(), kConstraint);
    QVERIFY(db.errorMessage().contains(s("UNIQUE")));
    QVERIFY(!db.insertRecord(s("nothing"), {{s("name"), s("a")}}));
    QVERIFY(db.errorMessage().contains(s("nothing")));
    QCOMPARE(allItems(items.file).size(), 4);
}

void Test_database::storeRowWritesOnlyEditedFields()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;

    auto rows = db.select(s("SELECT name, value, note FROM items ORDER BY name"));
    QVERIFY(rows);
    // Another connection changes the note after the selection; an edit of the value alone must
    // not write the stale note back.
    {
        Database other(items.file, kKey);
        QVERIFY(other.connect());
        QVERIFY(other.execute(s("UPDATE items SET note = 'changed elsewhere' WHERE name = 'b'")));
    }
    rows->setField(1, s("value"), s("20"));
    rows->setField(1, s("value"), s("21"));
    QCOMPARE(rows->changedFields(1), Record({{s("value"), s("21")}}));
    QVERIFY(rows->changedFields(0).isEmpty());

    QVERIFY2(db.storeRow(s("items"), s("name"), *rows, 1), qPrintable(db.errorString()));
    // A row without edits stores nothing and succeeds.
    QVERIFY(db.storeRow(s("items"), s("name"), *rows, 0));

    QCOMPARE(allItems(items.file), QList<QStringList>({{s("a"), s("1"), s("x")},
                                                       {s("b"), s("21"), s("changed elsewhere")},
                                                       {s("c"), s("3"), s("z")}}));
}

void Test_database::storeRowFindsRowByKeyAsSelected()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;

    auto rows = db.select(s("SELECT name, value FROM items WHERE name = ?"), {s("b")});
    QVERIFY(rows);
    QCOMPARE(rows->rowCount(), 1);
    rows->setField(0, s("name"), s("b2"));
    rows->setField(0, s("value"), s("it's new"));
    QCOMPARE(rows->field(0, s("name")), s("b2"));
    QVERIFY2(db.storeRow(s("items"), s("name"), *rows, 0), qPrintable(db.errorString()));

    QCOMPARE(allItems(items.file), QList<QStringList>({{s("a"), s("1"), s("x")},
                                                       {s("b2"), s("it's new"), s("y")},
                                                       {s("c"), s("3"), s("z")}}));
}

void Test_database::storeRowWithoutKeyColumnFails()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;

    auto rows = db.select(s("SELECT value FROM items WHERE name = 'a'"));
    QVERIFY(rows);
    rows->setField(0, s("value"), s("99"));
    QVERIFY(!db.storeRow(s("items"), s("name"), *rows, 0));
    QVERIFY(db.errorCode() != 0);
    QVERIFY(!db.errorMessage().isEmpty());
    QCOMPARE(allItems(items.file).at(0).at(1), s("1"));
}

void Test_database::rollbackUndoesCommitKeeps()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;

    QVERIFY(db.beginTransaction());
    QVERIFY(db.insertRecord(s("items"), {{s("name"), s("undone")}}));
    QVERIFY(db.execute(s("DELETE FROM items WHERE name = 'a'")));
    QVERIFY(db.rollback());
    QCOMPARE(allItems(items.file).size(), 3);
    QCOMPARE(allItems(items.file).at(0).at(0), s("a"));

    QVERIFY(db.beginTransaction());
    QVERIFY(db.insertRecord(s("items"), {{s("name"), s("kept")}}));
    QVERIFY(db.execute(s("DELETE FROM items WHERE name = 'a'")));
    QVERIFY(db.commit());
    db.close();
    const auto rows = allItems(items.file);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).at(0), s("b"));
    QCOMPARE(rows.at(2).at(0), s("kept"));
}

void Test_database::failedStatementInsideTransaction()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;
    QVERIFY(db.execute(s("CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.name = 'bad' "
                         "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END")));

    QVERIFY(db.beginTransaction());
    QVERIFY(db.insertRecord(s("items"), {{s("name"), s("good")}}));
    QVERIFY(!db.insertRecord(s("items"), {{s("name"), s("bad")}}));
    QCOMPARE(db.errorCode(), kConstraint);
    QCOMPARE(db.errorMessage(), s("refused by trigger"));
    QCOMPARE(db.errorString(), s("19: refused by trigger"));
    // The whole transaction goes, not only the failed statement.
    QVERIFY(db.rollback());
    QCOMPARE(allItems(items.file).size(), 3);
    QVERIFY(db.insertRecord(s("items"), {{s("name"), s("after")}}));
    QCOMPARE(allItems(items.file).size(), 4);
}

// On a full disk the engine may roll the whole transaction back and go on in autocommit. Its
// owner, which has not seen that yet, must not have its later writes committed one by one:
// they are refused with the reason of the loss, the commit fails, and after the rollback the
// file holds none of the transaction.
void Test_database::transactionEndedByAFullDiskStaysEndedForItsOwner_data()
{
    QTest::addColumn<QString>("later");
    QTest::newRow("a write") << s("INSERT INTO items (name) VALUES ('after')");
    QTest::newRow("a transaction begun anew") << s("BEGIN");
}

void Test_database::transactionEndedByAFullDiskStaysEndedForItsOwner()
{
    QFETCH(QString, later);
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;
    QVERIFY(db.execute(s("CREATE TABLE other (v TEXT)")));
    QVERIFY(db.execute(s("INSERT INTO other VALUES ('before')")));

    QVERIFY(db.beginTransaction());
    QVERIFY(db.insertRecord(s("items"), {{s("name"), s("good")}}));
    {
        // The next page the transaction changes needs room in the journal.
        const FullDisk full(items.ws.path());
        QVERIFY(!db.execute(s("UPDATE other SET v = 'changed'")));
    }
    QCOMPARE(db.errorString(), s("13: database or disk is full"));
    QVERIFY(db.inTransaction());

    // There is room again, yet nothing of the transaction is written.
    QVERIFY(!db.execute(later));
    QCOMPARE(db.errorString(), s("13: database or disk is full"));
    QVERIFY(!db.commit());
    QCOMPARE(db.errorString(), s("13: database or disk is full"));
    QVERIFY(db.rollback());
    QVERIFY(!db.inTransaction());
    QCOMPARE(allItems(items.file).size(), 3);
    QCOMPARE(readRows(items.file, kKey, s("SELECT v FROM other")),
             QList<QStringList>{{s("before")}});
    // The next transaction is the owner's again.
    QVERIFY(db.beginTransaction());
    QVERIFY(db.insertRecord(s("items"), {{s("name"), s("next")}}));
    QVERIFY(db.commit());
    QCOMPARE(allItems(items.file).size(), 4);
}

void Test_database::rollbackWithoutTransactionIsHarmless()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;
    QVERIFY(db.rollback());
    QVERIFY(db.insertRecord(s("items"), {{s("name"), s("d")}}));
    QVERIFY(db.rollback());
    QCOMPARE(allItems(items.file).size(), 4);
    // Unlike a rollback, a commit without a transaction is an error.
    QVERIFY(!db.commit());
    QVERIFY(db.errorCode() != 0);
    QVERIFY(db.beginTransaction());
    QVERIFY(!db.beginTransaction());
    QVERIFY(db.rollback());
}

// What is kept in memory about rows follows the transaction that wrote them: an effect runs
// once its writes are committed, and never when they are not, however the transaction ends.
void Test_database::effectsFollowTheCommit_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("runs");
    QTest::newRow("no transaction: at once") << s("none") << true;
    QTest::newRow("committed") << s("commit") << true;
    QTest::newRow("rolled back") << s("rollback") << false;
    QTest::newRow("commit refused by a full disk") << s("full commit") << false;
    QTest::newRow("a later write refused by a full disk") << s("full write") << false;
    QTest::newRow("connection closed") << s("close") << false;
    // A rollback to a savepoint tells no hook: what was queued after the savepoint goes.
    QTest::newRow("rolled back to a savepoint") << s("to savepoint") << false;
    QTest::newRow("rolled back to a savepoint that began it") << s("to first savepoint") << false;
    QTest::newRow("savepoint released, committed") << s("released") << true;
}

void Test_database::effectsFollowTheCommit()
{
    QFETCH(QString, ending);
    QFETCH(bool, runs);
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;
    int ran = 0;
    const bool savepoint = ending.contains(s("savepoint")) || ending == s("released");
    if (ending != s("none") && ending != s("to first savepoint"))
        QVERIFY(db.beginTransaction());
    if (savepoint)
        QVERIFY(db.savepoint(s("fold")));
    QVERIFY(db.insertRecord(s("items"), {{s("name"), s("d")}}));
    db.afterCommit([&ran] { ++ran; });
    QCOMPARE(ran, ending == s("none") ? 1 : 0);
    if (savepoint) {
        if (ending != s("released"))
            QVERIFY(db.rollbackToSavepoint(s("fold")));
        QVERIFY(db.releaseSavepoint(s("fold")));
        if (db.inTransaction())
            QVERIFY(db.commit());
    } else if (ending == s("commit")) {
        QVERIFY(db.commit());
    } else if (ending == s("rollback")) {
        QVERIFY(db.rollback());
    } else if (ending == s("full commit")) {
        const FullDisk full(items.ws.path());
        QVERIFY(!db.commit());
        db.rollback();
    } else if (ending == s("full write")) {
        {
            const FullDisk full(items.ws.path());
            QVERIFY(!db.execute(s("UPDATE items SET note = zeroblob(50000)")));
        }
        QVERIFY(!db.commit());
        QVERIFY(db.rollback());
    } else if (ending == s("close")) {
        db.close();
        QVERIFY(db.connect());
    }
    QCOMPARE(ran, runs ? 1 : 0);
    QCOMPARE(allItems(items.file).size(), runs ? 4 : 3);
    // Each runs once: the next commit runs only its own.
    QVERIFY(db.beginTransaction());
    QVERIFY(db.insertRecord(s("items"), {{s("name"), s("e")}}));
    QVERIFY(db.commit());
    QCOMPARE(ran, runs ? 1 : 0);
}

// Savepoints are found by the names the program gives them, whatever their quotes or letter
// case, and only those it makes are followed. Each step of a script: "begin", "commit",
// "save <name>", "write <item>" (a row and its effect), "undo <name>" (a rollback to it),
// "release <name>", "statement <text>" (given as text), and "fails" after a step that must
// fail and change nothing. The rows and the effects that remain are compared at the end.
void Test_database::savepointsByTheirNames_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("quoted name")
        << QStringList{s("begin"),         s("save \"Fold\""),    s("write d"),
                       s("undo \"Fold\""), s("release \"Fold\""), s("write e"),
                       s("commit")}
        << QStringList{s("e")};
    QTest::newRow("names that differ in quotes or case")
        << QStringList{s("begin"),        s("save fold"), s("write d"), s("save \"fold\""),
                       s("write e"),      s("save Fold"), s("write f"), s("undo \"fold\""),
                       s("release fold"), s("commit")}
        << QStringList{s("d")};
    QTest::newRow("the same name twice: the latest counts")
        << QStringList{s("begin"),        s("save fold"), s("write d"),
                       s("save fold"),    s("write e"),   s("undo fold"),
                       s("release fold"), s("write f"),   s("commit")}
        << QStringList{s("d"), s("f")};
    QTest::newRow("released, then undone to the one before")
        << QStringList{s("begin"),      s("save outer"),    s("write d"),
                       s("save inner"), s("write e"),       s("release inner"),
                       s("undo outer"), s("release outer"), s("commit")}
        << QStringList{};
    QTest::newRow("a release ends the savepoints made after it")
        << QStringList{s("begin"),         s("save outer"), s("save inner"), s("write d"),
                       s("release outer"), s("undo inner"), s("fails"),      s("commit")}
        << QStringList{s("d")};
    QTest::newRow("outside a transaction: its release commits")
        << QStringList{s("save fold"), s("write d"), s("release fold")} << QStringList{s("d")};
    QTest::newRow("outside a transaction: undone, then released")
        << QStringList{s("save fold"), s("write d"), s("undo fold"), s("release fold")}
        << QStringList{};
    QTest::newRow("a name without a savepoint")
        << QStringList{s("begin"),     s("save fold"),    s("write d"),
                       s("undo Fold"), s("fails"),        s("release other"),
                       s("fails"),     s("release fold"), s("commit")}
        << QStringList{s("d")};
    QTest::newRow("none after the commit") << QStringList{s("begin"),  s("save fold"), s("write d"),
                                                          s("commit"), s("undo fold"), s("fails")}
                                           << QStringList{s("d")};
    QTest::newRow("savepoint statements given as text")
        << QStringList{s("begin"),
                       s("write d"),
                       s("statement SAVEPOINT \"Fold\""),
                       s("fails"),
                       s("save fold"),
                       s("write e"),
                       s("statement ROLLBACK TO fold"),
                       s("fails"),
                       s("statement ROLLBACK TRANSACTION TO SAVEPOINT fold"),
                       s("fails"),
                       s("statement RELEASE fold"),
                       s("fails"),
                       s("undo fold"),
                       s("release fold"),
                       s("commit")}
        << QStringList{s("d")};
}

void Test_database::savepointsByTheirNames()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, kept);
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;
    // The rows as the connection sees them, its transaction's writes included.
    const auto rows = [&db] {
        QStringList names;
        if (const auto selected = db.select(s("SELECT name FROM items ORDER BY name")))
            for (int row = 0; row < selected->rowCount(); ++row)
                names.append(selected->row(row).at(0));
        return names;
    };
    QStringList effects;
    bool done = true;
    int error = 0;
    for (const QString& step : std::as_const(script)) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString rest = step.section(QLatin1Char(' '), 1);
        if (verb == s("fails")) {
            QVERIFY2(!done, qPrintable(step));
            QVERIFY(error != 0);
            continue;
        }
        const QStringList before = rows();
        if (verb == s("begin")) {
            done = db.beginTransaction();
        } else if (verb == s("commit")) {
            done = db.commit();
        } else if (verb == s("save")) {
            done = db.savepoint(rest);
        } else if (verb == s("write")) {
            done = db.insertRecord(s("items"), {{s("name"), rest}});
            db.afterCommit([&effects, rest] { effects.append(rest); });
        } else if (verb == s("undo")) {
            done = db.rollbackToSavepoint(rest);
        } else if (verb == s("release")) {
            done = db.releaseSavepoint(rest);
        } else if (verb == s("statement")) {
            done = db.execute(rest);
        } else {
            QFAIL(qPrintable(step));
        }
        error = db.errorCode();
        if (!done)
            QCOMPARE(rows(), before);
    }
    QVERIFY(!db.inTransaction());
    QStringList names;
    for (const QStringList& row : allItems(items.file))
        names.append(row.at(0));
    QCOMPARE(names, QStringList({s("a"), s("b"), s("c")}) + kept);
    QCOMPARE(effects, kept);
}

void Test_database::everyConnectionWaitsBriefly()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    const auto timeout = items.db.select(s("PRAGMA busy_timeout"));
    QVERIFY(timeout && !timeout->isEmpty());
    QCOMPARE(timeout->row(0).at(0).toInt(), Database::kBusyTimeoutMs);
    QVERIFY(Database::kBusyTimeoutMs > 0);
}

// Another program reading the file (a backup tool, the sqlcipher shell) holds its read lock:
// the write lock is refused as busy at the begin, and granted once the reader is done.
void Test_database::readerElsewhereRefusesTheWriteLock()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database reader(items.file, kKey);
    QVERIFY(reader.connect());
    QVERIFY(reader.beginTransaction());
    QVERIFY(reader.select(s("SELECT * FROM items")));

    QVERIFY(!items.db.beginExclusive());
    QCOMPARE(items.db.errorCode(), 5); // SQLITE_BUSY
    QVERIFY(!items.db.inTransaction());

    QVERIFY(reader.rollback());
    QVERIFY2(items.db.beginExclusive(), qPrintable(items.db.errorString()));
    QVERIFY(items.db.inTransaction());
    QVERIFY(items.db.insertRecord(s("items"), {{s("name"), s("d")}}));
    QVERIFY(items.db.commit());
    QVERIFY(!items.db.inTransaction());
}

void Test_database::hasTableProvesTheFile_data()
{
    QTest::addColumn<bool>("empty");
    QTest::newRow("empty file") << true;
    QTest::newRow("another table") << false;
}

void Test_database::hasTableProvesTheFile()
{
    QFETCH(bool, empty);
    TestWorkspace ws;
    const QString file = ws.file(s("other.db"));
    if (empty) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(makeItems(file));
    }
    Database db(file, kKey);
    // Any key opens an empty file: only the table shows that it is not the database.
    QVERIFY(db.connect());
    QVERIFY(!db.hasTable(s("Resources")));
    QVERIFY(db.errorString().contains(s("Resources")));
    QCOMPARE(db.hasTable(s("items")), !empty);
    db.close();
    QCOMPARE(QFileInfo(file).size() == 0, empty);
}

// The engine's own check reads a whole file in one step that nothing interrupts; a large file
// is read row by row instead, so that the check ends when its time is spent.
void Test_database::checkOfALargeFileKeepsItsBudget()
{
    TestWorkspace ws;
    const QString file = ws.file(s("large.db"));
    QVERIFY(makeLargeFile(file));
    Database db(file, kKey);
    QVERIFY(db.connect());

    // Reading 5 MiB takes far longer than the millisecond the check waits for.
    QCOMPARE(db.quickCheck(0), Database::Check::Unfinished);
    QCOMPARE(db.quickCheck(600000), Database::Check::Passed);
    // The connection goes on as before.
    QCOMPARE(db.select(s("SELECT count(*) FROM log"))->row(0).at(0), s("2000"));
}

// The engine's check of a whole file is one step that neither its progress handler nor an
// interruption ends: it ends where its progress answers no, at once, without reading on, and
// without calling the file damaged for the page it was refused; the connection goes on.
void Test_database::wholeCheckEndsWhereItsProgressSays()
{
    TestWorkspace ws;
    const QString file = ws.file(s("large.db"));
    QVERIFY(makeLargeFile(file));
    Database db(file, kKey);
    QVERIFY(db.connect());

    QList<int> told;
    const Database::Check check =
        db.quickCheck(std::numeric_limits<int>::max(), s("main"), [&told](int percent) {
            told.append(percent);
            return percent < 10;
        });
    QCOMPARE(check, Database::Check::Unfinished);
    QCOMPARE(db.errorCode(), SQLITE_INTERRUPT);
    QCOMPARE(told.last(), 10);
    QCOMPARE(db.select(s("SELECT count(*) FROM log"))->row(0).at(0), s("2000"));
    told.clear();
    QCOMPARE(db.quickCheck(std::numeric_limits<int>::max(), s("main"),
                           [&told](int percent) {
                               told.append(percent);
                               return true;
                           }),
             Database::Check::Passed);
    // It goes on past where the first one stopped; the pages that one read are in the engine's
    // cache now and are not read again, so the share need not reach 99.
    QVERIFY(!told.isEmpty() && told.last() > 50);
}

// A hundredth of a file of gigabytes takes seconds to read on a busy disk: the progress is asked
// again, with the same share, once some time has passed since it was last asked, so that its
// answer ends the check soon. The first answer takes that long here; the next page asks again.
void Test_database::wholeCheckAsksItsProgressWhileTheShareStandsStill()
{
    TestWorkspace ws;
    const QString file = ws.file(s("large.db"));
    QVERIFY(makeLargeFile(file));
    QVERIFY(QFileInfo(file).size() / 1024 > 1000);
    Database db(file, kKey);
    QVERIFY(db.connect());

    QList<int> told;
    const Database::Check check =
        db.quickCheck(std::numeric_limits<int>::max(), s("main"), [&told](int percent) {
            told.append(percent);
            if (told.size() == 1)
                QThread::msleep(300);
            return told.size() < 2;
        });
    QCOMPARE(told, QList<int>({0, 0}));
    QCOMPARE(check, Database::Check::Unfinished);
    QCOMPARE(db.errorCode(), SQLITE_INTERRUPT);
}

// Read row by row, the check still meets every page of the tables and the indexes: a page
// damaged anywhere among them is found, whatever it holds.
void Test_database::checkOfALargeFileFindsADamagedPage_data()
{
    QTest::addColumn<double>("where"); // the damaged page's place in the file, 0 to 1
    QTest::newRow("the second page") << 0.0;
    QTest::newRow("a quarter into the file") << 0.25;
    QTest::newRow("in the middle") << 0.5;
    QTest::newRow("the last page") << 1.0;
}

void Test_database::checkOfALargeFileFindsADamagedPage()
{
    QFETCH(double, where);
    TestWorkspace ws;
    const QString file = ws.file(s("large.db"));
    QVERIFY(makeLargeFile(file));
    const qint64 pages = QFileInfo(file).size() / 1024;
    QVERIFY2(pages > 4096, "the file is small enough for the engine's check");
    QCOMPARE(readRows(file, kKey, s("PRAGMA freelist_count")), QList<QStringList>{{s("0")}});
    const qint64 page = std::clamp<qint64>(qint64(where * double(pages - 1)), 1, pages - 1);
    QVERIFY(damagePages(file, page, page));
    Database db(file, kKey);
    QVERIFY(db.connect());

    const Database::Check check = db.quickCheck(600000);
    QVERIFY2(Database::isDamageCode(db.errorCode()), qPrintable(db.errorString()));
    QCOMPARE(check, Database::Check::Damaged);
}

// Within its time the check reads first what few pages tell most: the roots of every table and
// index and their inner pages above the leaves. A damaged one is named with its page and what
// it belongs to, though the rows, which the check reads after them, fill most of the file.
void Test_database::checkOfALargeFileReadsTheUpperPagesFirst_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<bool>("inner"); // an inner page below the root rather than the root
    QTest::addColumn<QString>("named");
    QTest::newRow("the root of an index")
        << s("byKeyAndDay") << false << s("the index byKeyAndDay");
    QTest::newRow("the root of a key's index")
        << s("sqlite_autoindex_log_1") << false << s("the index sqlite_autoindex_log_1");
    QTest::newRow("the root of a table") << s("log") << false << s("the table log");
    QTest::newRow("an inner page of a table") << s("log") << true << s("the table log");
    QTest::newRow("the root of a table without row numbers")
        << s("waiting") << false << s("the table waiting");
}

void Test_database::checkOfALargeFileReadsTheUpperPagesFirst()
{
    QFETCH(QString, tree);
    QFETCH(bool, inner);
    QFETCH(QString, named);
    TestWorkspace ws;
    const QString file = ws.file(s("large.db"));
    QVERIFY(makeLargeFile(file));
    const auto roots =
        readRows(file, kKey, s("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(tree));
    QCOMPARE(roots.size(), 1);
    qint64 page = roots.first().first().toLongLong();
    if (inner) {
        const QByteArray root = decryptedPage(file, page);
        // An inner page of a table's tree: its last child follows the page's header.
        QCOMPARE(quint8(root.at(0)), quint8(0x05));
        page = fourBytes(root, 8);
        QCOMPARE(quint8(decryptedPage(file, page).at(0)), quint8(0x05));
    }
    QVERIFY(damagePages(file, page - 1, page - 1));
    Database db(file, kKey);
    QVERIFY(db.connect());

    QCOMPARE(db.quickCheck(600000), Database::Check::Damaged);
    QCOMPARE(db.errorString(), s("11: database disk image is malformed (page %1, an upper page of "
                                 "%2, fails its authentication)")
                                   .arg(page)
                                   .arg(named));
}

// The pages of a file authenticate with the key it was written with, every one of them, and one
// changed on the disk does not, whichever it is.
void Test_database::pagesAreAuthenticatedAsTheEngineWroteThem_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<double>("where"); // the damaged page's place in the file, 0 to 1; none: -1
    for (const bool large : {false, true}) {
        const char* size = large ? "large file" : "small file";
        QTest::addRow("%s, sound", size) << large << kKey << -1.0;
        QTest::addRow("%s with a password, sound", size) << large << kOtherKey << -1.0;
        QTest::addRow("%s, its second page damaged", size) << large << kKey << 0.0;
        QTest::addRow("%s, its last page damaged", size) << large << kKey << 1.0;
        QTest::addRow("%s with a password, a page in the middle damaged", size)
            << large << kOtherKey << 0.5;
    }
}

void Test_database::pagesAreAuthenticatedAsTheEngineWroteThem()
{
    QFETCH(bool, large);
    QFETCH(QByteArray, key);
    QFETCH(double, where);
    TestWorkspace ws;
    const QString file = ws.file(s("pages.db"));
    QVERIFY(large ? makeLongRows(file, key) : makeItems(file, key));
    const qint64 count = QFileInfo(file).size() / EncryptedPages::kPageSize;
    qint64 damaged = 0;
    if (where >= 0) {
        damaged = std::clamp<qint64>(qint64(where * double(count - 1)), 1, count - 1) + 1;
        QVERIFY(damagePages(file, damaged - 1, damaged - 1));
    }

    EncryptedPages pages(file, Database::rawKey(file, key));
    QVERIFY(pages.isUsable());
    QCOMPARE(pages.pageCount(), count);
    QElapsedTimer clock;
    clock.start();
    bool unfinished = true;
    QCOMPARE(pages.firstDamagedPage(clock, -1, &unfinished), damaged);
    QVERIFY(!unfinished);
    for (qint64 page = 1; page <= count; ++page)
        QCOMPARE(pages.check(page),
                 page == damaged ? EncryptedPages::Page::Damaged : EncryptedPages::Page::Authentic);
    QCOMPARE(pages.check(count + 1), EncryptedPages::Page::Absent);
    // Another key makes other codes: no page of the file is told damaged by it.
    EncryptedPages other(file, Database::rawKey(file, key == kKey ? kOtherKey : kKey));
    QVERIFY(!other.isUsable());
}

// The engine never writes the page that holds the bytes it locks (at 1 GiB): a file grown past
// it has zeros there, which no key authenticates. That page is no damage: moved to 64 KiB here,
// as a file of a gigabyte has it.
void Test_database::pageTheEngineLocksIsNoDamage()
{
    constexpr int kLockedAt = 0x10000;
    const int former = sqlite3_test_control(SQLITE_TESTCTRL_PENDING_BYTE, kLockedAt);
    const auto back =
        qScopeGuard([former] { sqlite3_test_control(SQLITE_TESTCTRL_PENDING_BYTE, former); });
    TestWorkspace ws;
    const QString file = ws.file(s("pages.db"));
    QVERIFY(makeLongRows(file));
    const qint64 page = kLockedAt / EncryptedPages::kPageSize + 1;
    QCOMPARE(
        fileContents(file).mid((page - 1) * EncryptedPages::kPageSize, EncryptedPages::kPageSize),
        QByteArray(EncryptedPages::kPageSize, '\0'));

    EncryptedPages pages(file, Database::rawKey(file, kKey));
    QVERIFY(pages.isUsable());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(pages.firstDamagedPage(clock, -1, nullptr), 0);
    QCOMPARE(pages.check(page), EncryptedPages::Page::Authentic);
    Database db(file, kKey);
    QVERIFY(db.connect());
    QCOMPARE(db.quickCheck(600000), Database::Check::Passed);
}

// A page whose code does not match reaches a statement sometimes as the engine's general error
// ("SQL logic error or missing database") rather than "malformed": a delete or a read of a row
// with such a page among those its long value goes on to. The page the statement read last
// tells: it is damage, named with the page, the file told, the connection closed, the file left
// as it is.
void Test_database::damagedPageMetByAStatementIsDamage_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<bool>("attached"); // the damaged file attached to another one's connection
    QTest::newRow("a delete of the old rows")
        << s("DELETE FROM t WHERE key <= '00050'") << false << false;
    QTest::newRow("a delete of one old row")
        << s("DELETE FROM t WHERE key = '00005'") << false << false;
    QTest::newRow("a delete in a transaction")
        << s("DELETE FROM t WHERE key <= '00050'") << true << false;
    QTest::newRow("a read of the old rows' values")
        << s("SELECT length(body) FROM t WHERE key <= '00050'") << false << false;
    QTest::newRow("a copy of the old rows' values into another table")
        << s("INSERT INTO copies SELECT * FROM t WHERE key <= '00050'") << true << false;
    QTest::newRow("an attached file's old rows deleted")
        << s("DELETE FROM other.t WHERE key <= '00050'") << true << true;
    QTest::newRow("an attached file's old rows copied into the own file")
        << s("INSERT INTO main.copies SELECT * FROM other.t WHERE key <= '00050'") << false << true;
}

void Test_database::damagedPageMetByAStatementIsDamage()
{
    QFETCH(QString, statement);
    QFETCH(bool, inTransaction);
    QFETCH(bool, attached);
    TestWorkspace ws;
    const QString own = ws.file(s("own.db"));
    const QString other = ws.file(s("other.db"));
    QVERIFY(makeLongRows(own));
    QVERIFY(makeLongRows(other));
    const QString damagedFile = attached ? other : own;
    // Some five rows into the file: a page of the fifth row's value.
    constexpr qint64 kPage = 100;
    QVERIFY(damagePages(damagedFile, kPage - 1, kPage - 1));
    const QByteArray damaged = fileContents(damagedFile);
    const QByteArray intact = fileContents(attached ? own : other);
    const DamageTold told;
    Database db(own, kKey);
    QVERIFY(db.connect());
    QVERIFY(!attached || db.attach(s("other"), other, kKey));
    if (inTransaction) {
        QVERIFY(db.beginTransaction());
        QVERIFY(db.execute(s("INSERT INTO main.copies VALUES ('new', 'row')")));
    }

    const bool succeeded = statement.startsWith(s("SELECT")) ? db.select(statement).has_value()
                                                             : db.execute(statement);

    QVERIFY(!succeeded);
    QCOMPARE(
        db.errorString(),
        s("11: database disk image is malformed (page %1 fails its authentication)").arg(kPage));
    QCOMPARE(told.files, QStringList{damagedFile});
    QVERIFY(!db.isConnected());
    QCOMPARE(fileContents(damagedFile), damaged);
    QCOMPARE(fileContents(attached ? own : other), intact);
}

// A statement that fails for a reason of its own, with the engine's general error code and its
// own words, on a sound file whose pages it read just before, is no damage: the connection goes
// on.
void Test_database::statementWrongForItsOwnReasonsIsNoDamage_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("a commit without a transaction") << s("COMMIT");
    QTest::newRow("a sum past the largest integer")
        << s("SELECT sum(v) FROM (SELECT 9223372036854775807 AS v UNION ALL SELECT length(body) "
             "FROM t WHERE key = '00005')");
    QTest::newRow("a rollback without a transaction") << s("ROLLBACK");
    QTest::newRow("a file never attached") << s("DETACH DATABASE nowhere");
}

void Test_database::statementWrongForItsOwnReasonsIsNoDamage()
{
    QFETCH(QString, statement);
    TestWorkspace ws;
    const QString file = ws.file(s("own.db"));
    QVERIFY(makeLongRows(file));
    const DamageTold told;
    Database db(file, kKey);
    QVERIFY(db.connect());
    QVERIFY(db.select(s("SELECT length(body) FROM t WHERE key <= '00050'")));

    const bool succeeded = statement.startsWith(s("SELECT")) ? db.select(statement).has_value()
                                                             : db.execute(statement);

    QVERIFY(!succeeded);
    QCOMPARE(db.errorCode(), 1);
    QVERIFY2(db.isConnected(), qPrintable(db.errorString()));
    QVERIFY(told.files.isEmpty());
    QCOMPARE(db.select(s("SELECT count(*) FROM t"))->row(0).at(0), s("200"));
}

// The steps of a long job keep their transaction open from one to the next: what they wrote is
// read inside it, but committed only together, or before another writer's own writes begin, so
// that a writer's transaction is its own.
void Test_database::keptTransactionCommitsBeforeAnotherWriter_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("a statement that writes") << s("execute");
    QTest::newRow("a transaction that takes the write lock") << s("exclusive");
    QTest::newRow("a transaction of its own file") << s("ownTable");
    QTest::newRow("attaching a file") << s("attach");
    QTest::newRow("the job's next step, once its time has come") << s("step");
}

void Test_database::keptTransactionCommitsBeforeAnotherWriter()
{
    QFETCH(QString, writer);
    ItemsDatabase items;
    QVERIFY(items.ready);
    Database& db = items.db;
    QList<bool> ended;
    KeptTransaction kept(db);
    kept.setOnEnd([&ended](bool committed) { ended.append(committed); });
    const auto names = [&items] {
        QStringList found;
        for (const QStringList& row : readRows(items.file, kKey, s("SELECT name FROM items")))
            found.append(row.first());
        return found;
    };

    const int commits = db.commitCount();
    QVERIFY(kept.beginStep());
    QVERIFY(db.insertRecord(s("items"), {{s("name"), s("d")}}));
    QVERIFY(kept.endStep());
    // Kept open: read inside it, not committed yet.
    QVERIFY(db.isKept());
    QVERIFY(db.inTransaction());
    QCOMPARE(db.select(s("SELECT count(*) FROM items"))->row(0).at(0), s("4"));
    QCOMPARE(db.commitCount(), commits);
    QVERIFY(ended.isEmpty());

    if (writer == s("execute")) {
        QVERIFY(db.execute(s("INSERT INTO items (name) VALUES ('e')")));
    } else if (writer == s("exclusive") || writer == s("ownTable")) {
        std::optional<Transaction> other;
        if (writer == s("exclusive"))
            other.emplace(db, Transaction::Lock::Exclusive);
        else
            other.emplace(db, s("items"));
        QVERIFY(other->isOpen());
        QCOMPARE(ended, QList<bool>{true});
        QCOMPARE(db.commitCount(), commits + 1);
        QVERIFY(db.insertRecord(s("items"), {{s("name"), s("e")}}));
        other->rollback();
    } else if (writer == s("attach")) {
        const QString second = items.ws.file(s("second.db"));
        QVERIFY(makeItems(second));
        QVERIFY(db.attach(s("second"), second, kKey));
    } else {
        QVERIFY(kept.beginStep());
        QVERIFY(db.insertRecord(s("items"), {{s("name"), s("e")}}));
        QVERIFY(kept.endStep(true));
    }

    QCOMPARE(ended, QList<bool>{true});
    QVERIFY(!db.isKept());
    QVERIFY(names().contains(s("d")));
    QCOMPARE(names().contains(s("e")), writer == s("execute") || writer == s("step"));
    QVERIFY(!db.inTransaction());
}

void Test_database::rekeyReplacesTheKey()
{
    TestWorkspace ws;
    const QString file = ws.file(s("items.db"));
    QVERIFY(makeItems(file));
    const QByteArray newKey = QByteArrayLiteral("n\xc3\xa9w key \xc2\xa7 2");
    {
        Database db(file, kKey);
        QVERIFY(db.connect());
        QVERIFY2(db.rekey(newKey), qPrintable(db.errorString()));
        // The same connection keeps working, and reconnects with the new key.
        QVERIFY(db.insertRecord(s("items"), {{s("name"), s("d")}}));
        db.close();
        QVERIFY2(db.connect(), qPrintable(db.errorString()));
    }
    Database old(file, kKey);
    QVERIFY(!old.connect());
    QCOMPARE(old.errorCode(), kNotADatabase);

    QCOMPARE(allItems(file, newKey), QList<QStringList>({{s("a"), s("1"), s("x")},
                                                         {s("b"), s("2"), s("y")},
                                                         {s("c"), s("3"), s("z")},
                                                         {s("d"), QString(), QString()}}));
    QVERIFY(!fileContents(file).startsWith(kPlainHeader));
}

void Test_database::derivedKeyOpensAsTheKeyDoes_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("built-in key") << kKey;
    QTest::newRow("three letters") << QByteArrayLiteral("abc");
    QTest::newRow("blanks only") << QByteArrayLiteral("   ");
    QTest::newRow("beyond ASCII, with a quote") << QByteArrayLiteral("n\xc3\xa9w 'key' \xc2\xa7 2");
}

// A key derived ahead reads the file on its own: it is the engine's own derivation. Openings
// and attachings with the key take it, and what they write opens with the key elsewhere.
void Test_database::derivedKeyOpensAsTheKeyDoes()
{
    QFETCH(QByteArray, key);
    TestWorkspace ws;
    const QString file = ws.file(s("items.db"));
    const QString other = ws.file(s("other.db"));
    QVERIFY(makeItems(file, key));
    QVERIFY(makeItems(other, key));
    QVERIFY(Database::derivedKey(file, key).isEmpty());

    QVERIFY(Database::deriveKey(file, key));
    QVERIFY(Database::deriveKey(other, key));
    const QByteArray derived = Database::derivedKey(file, key);
    QVERIFY(derived.startsWith("x'"));
    QVERIFY(Database::derivedKey(file, kOtherKey).isEmpty());
    // Each file has a salt of its own, and so a derived key of its own.
    QVERIFY(Database::derivedKey(other, key) != derived);
    {
        Database raw(file, derived);
        QVERIFY2(raw.connect(), qPrintable(raw.errorString()));
        Database wrong(other, derived);
        QVERIFY(!wrong.connect());
        QCOMPARE(wrong.errorCode(), kNotADatabase);
    }
    {
        Database db(file, key);
        QVERIFY2(db.connect(), qPrintable(db.errorString()));
        QVERIFY2(db.attach(s("other"), other, key), qPrintable(db.errorString()));
        QVERIFY(db.beginTransaction());
        QVERIFY(db.insertRecord(s("items"), {{s("name"), s("d")}}));
        QVERIFY(db.execute(s("INSERT INTO other.items (name) VALUES ('e')")));
        QVERIFY(db.commit());
    }
    QCOMPARE(readByCommandLine(file, key, s("SELECT name FROM items ORDER BY name")),
             s("a\nb\nc\nd\n"));
    QCOMPARE(readByCommandLine(other, key, s("SELECT name FROM items ORDER BY name")),
             s("a\nb\nc\ne\n"));
    for (const QString& each : {file, other})
        QCOMPARE(readByCommandLine(each, key, s("PRAGMA integrity_check")), s("ok\n"));
}

void Test_database::rekeyIsProvenByReopening_data()
{
    QTest::addColumn<QByteArray>("newKey");
    QTest::addColumn<bool>("readerHolds");
    QTest::addColumn<bool>("changed");
    QTest::newRow("no other connection") << kOtherKey << false << true;
    QTest::newRow("the same key again") << kKey << false << true;
    // The engine itself answers success here, while the file keeps the former key.
    QTest::newRow("another connection's unfinished read") << kOtherKey << true << false;
}

void Test_database::rekeyIsProvenByReopening()
{
    QFETCH(QByteArray, newKey);
    QFETCH(bool, readerHolds);
    QFETCH(bool, changed);
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    std::optional<SteppedReader> reader;
    if (readerHolds) {
        reader.emplace(items.file, kKey, s("SELECT name FROM items"));
        QVERIFY(reader->isHolding());
    }

    QCOMPARE(items.db.rekey(newKey), changed);
    QVERIFY(items.db.isConnected());
    const QByteArray fileKey = changed ? newKey : kKey;
    QCOMPARE(items.db.key(), fileKey);
    if (!changed) {
        QCOMPARE(items.db.errorCode(), 5); // SQLITE_BUSY, the lock that stopped it
        QVERIFY2(items.db.errorMessage().contains(s("former key")),
                 qPrintable(items.db.errorString()));
    }

    // The connection goes on writing under the key the file has, and the file stays whole.
    if (reader)
        reader->finish();
    QVERIFY2(items.db.insertRecord(s("items"), {{s("name"), s("d")}}),
             qPrintable(items.db.errorString()));
    QVERIFY(items.db.execute(s("UPDATE items SET value = 'v'")));
    items.db.close();
    QCOMPARE(integrityCheck(items.file, fileKey), s("ok"));
    QCOMPARE(allItems(items.file, fileKey).size(), 4);
    if (newKey != kKey)
        QVERIFY(allItems(items.file, changed ? kKey : newKey).isEmpty());
}

void Test_database::rekeyRefusedInsideTransaction()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    QVERIFY(items.db.beginTransaction());
    QVERIFY(items.db.insertRecord(s("items"), {{s("name"), s("d")}}));
    // Reopening to prove the key would silently drop the open transaction.
    QVERIFY(!items.db.rekey(kOtherKey));
    QVERIFY(items.db.inTransaction());
    QVERIFY(items.db.commit());
    items.db.close();
    QCOMPARE(allItems(items.file).size(), 4);
}

// Two files in one transaction: both keep what it wrote, or neither does.
void Test_database::attachedFileIsWrittenInTheSameTransaction()
{
    TwoItemsFiles items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    const QString& other = items.other;
    Database& db = items.db;
    QVERIFY(db.isAttached(s("other"), other, kKey));

    QVERIFY(db.beginExclusive());
    QVERIFY(db.execute(s("INSERT INTO items (name) VALUES ('main')")));
    QVERIFY(db.execute(s("INSERT INTO other.items (name) VALUES ('other')")));
    QVERIFY(db.rollback());
    QCOMPARE(allItems(items.file).size(), 3);
    QCOMPARE(allItems(other).size(), 3);

    QVERIFY(db.beginExclusive());
    QVERIFY(db.execute(s("INSERT INTO items (name) VALUES ('main')")));
    QVERIFY(db.execute(s("INSERT INTO other.items (name) VALUES ('other')")));
    QVERIFY(db.commit());
    QCOMPARE(allItems(items.file).size(), 4);
    QCOMPARE(allItems(other).last().at(0), s("other"));
}

void Test_database::attachNeedsTheFilesKey()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    const QString other = items.ws.file(s("other.db"));
    QVERIFY(makeItems(other, kOtherKey));
    Database& db = items.db;

    QVERIFY(!db.attach(s("other"), other, kKey));
    QCOMPARE(db.errorCode(), kNotADatabase);
    QVERIFY(!db.isAttached(s("other"), other, kKey));
    QVERIFY(!db.attach(s("missing"), items.ws.file(s("missing.db")), kKey));
    QVERIFY(!QFile::exists(items.ws.file(s("missing.db"))));
    // The connection goes on with its own file, and takes the right key.
    QCOMPARE(db.select(s("SELECT count(*) FROM items"))->row(0).at(0), s("3"));
    QVERIFY2(db.attach(s("other"), other, kOtherKey), qPrintable(db.errorString()));
    QCOMPARE(db.select(s("SELECT count(*) FROM other.items"))->row(0).at(0), s("3"));
}

void Test_database::attachmentFollowsFileKeyAndConnection()
{
    TwoItemsFiles items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    const QString& other = items.other;
    Database& db = items.db;

    // Attaching again is nothing; not inside a transaction, where it would be refused.
    QVERIFY(db.beginTransaction());
    QVERIFY(db.attach(s("other"), other, kKey));
    QVERIFY(!db.attach(s("other"), other, kOtherKey));
    QVERIFY(!db.detach(s("other")));
    QVERIFY(db.rollback());

    // Another key (the file's, after a password change) attaches it anew.
    Database owner(other, kKey);
    QVERIFY(owner.connect());
    QVERIFY(owner.rekey(kOtherKey));
    owner.close();
    QVERIFY2(db.attach(s("other"), other, kOtherKey), qPrintable(db.errorString()));
    QVERIFY(!db.isAttached(s("other"), other, kKey));
    QCOMPARE(db.select(s("SELECT count(*) FROM other.items"))->row(0).at(0), s("3"));

    // Closing ends it.
    db.close();
    QVERIFY(db.connect());
    QVERIFY(!db.isAttached(s("other"), other, kOtherKey));
    QVERIFY(!db.select(s("SELECT count(*) FROM other.items")));
}

// A connection that tells every row it deletes refuses to drop a table of its own file
// silently; a table of an attached file is dropped.
void Test_database::attachedTableCanBeDroppedWhileRowsAreFollowed()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    const QString other = items.ws.file(s("other.db"));
    QVERIFY(makeItems(other));
    Database& db = items.db;
    QStringList told;
    db.setRowObserver([&told](Database::RowEvent event, const char* table, qint64 rowid) {
        if (event == Database::RowEvent::Written)
            told.append(QString::fromUtf8(table) + QString::number(rowid));
    });
    QVERIFY(db.attach(s("other"), other, kKey));

    QVERIFY(db.execute(s("DELETE FROM items")));
    QCOMPARE(told, QStringList({s("items1"), s("items2"), s("items3")}));
    QVERIFY(db.execute(s("DROP TABLE other.items")));
    QCOMPARE(readRows(other, kKey, s("SELECT name FROM sqlite_master WHERE name = 'items'")),
             QList<QStringList>());
    db.setRowObserver({});
}

// The answer that makes a deletion tell every row would make a plain DROP of the connection's
// own table do nothing, silently: dropTable drops it, and rows are told as before afterwards.
void Test_database::ownTableIsDroppedWhileRowsAreFollowed()
{
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;
    QStringList told;
    db.setRowObserver([&told](Database::RowEvent event, const char* table, qint64 rowid) {
        if (event == Database::RowEvent::Written)
            told.append(QString::fromUtf8(table) + QString::number(rowid));
    });
    QVERIFY(db.execute(s("CREATE TABLE waiting (x)")));
    QVERIFY(db.execute(s("INSERT INTO waiting VALUES (1)")));
    const auto tables = [&db] {
        QStringList names;
        const auto rows = db.select(s("SELECT name FROM sqlite_master WHERE type = 'table'"));
        for (int i = 0; rows && i < rows->rowCount(); ++i)
            names.append(rows->row(i).at(0));
        return names;
    };

    QVERIFY(db.dropTable(s("main.waiting")));
    QCOMPARE(tables(), QStringList{s("items")});
    told.clear();
    QVERIFY(db.execute(s("DELETE FROM items")));
    QCOMPARE(told, QStringList({s("items1"), s("items2"), s("items3")}));
    QVERIFY(!db.dropTable(s("main.waiting")));
    QVERIFY(db.errorString().contains(s("no such table")));
    db.setRowObserver({});
}

// A connection reads an attached file as well as its own, and the engine's error does not say
// in which one it met a damaged page: the file told is the damaged one, whichever other file
// the failing statement read or wrote, never the intact one. The connection closes at once and
// neither file is written.
void Test_database::damageIsToldWithTheFileItIsIn_data()
{
    QTest::addColumn<bool>("attachedDamaged");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("own file, its table read") << false << s("SELECT * FROM main.items") << false;
    QTest::newRow("attached file, its table read")
        << true << s("SELECT * FROM other.items") << false;
    QTest::newRow("attached file, read into the own file")
        << true << s("INSERT INTO main.items SELECT name || '+', value, note FROM other.items")
        << false;
    QTest::newRow("own file, read into the attached file")
        << false << s("INSERT INTO other.items SELECT name || '+', value, note FROM main.items")
        << false;
    QTest::newRow("attached file, in a transaction that wrote the own file")
        << true << s("UPDATE other.items SET value = 'changed'") << true;
}

void Test_database::damageIsToldWithTheFileItIsIn()
{
    QFETCH(bool, attachedDamaged);
    QFETCH(QString, statement);
    QFETCH(bool, inTransaction);
    TwoItemsFiles items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    const QString& other = items.other;
    Database& db = items.db;
    const DamageTold told;
    // Opening and attaching read the schema alone, on the first page: every other page is
    // read from the file by the statement.
    const QString damagedFile = attachedDamaged ? other : items.file;
    const QString intactFile = attachedDamaged ? items.file : other;
    const QByteArray damaged = withDamagedPages(fileContents(damagedFile));
    {
        QFile file(damagedFile);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write(damaged) == damaged.size());
    }
    const QByteArray intact = fileContents(intactFile);
    if (inTransaction) {
        QVERIFY(db.beginTransaction());
        QVERIFY(db.execute(s("INSERT INTO main.items (name) VALUES ('d')")));
    }

    QVERIFY(!db.execute(statement));

    QVERIFY2(Database::isDamageCode(db.errorCode()), qPrintable(db.errorString()));
    QCOMPARE(told.files, QStringList{damagedFile});
    QVERIFY(!db.isConnected());
    QCOMPARE(fileContents(damagedFile), damaged);
    QCOMPARE(fileContents(intactFile), intact);
    QCOMPARE(allItems(intactFile).size(), 3);
}

// A transaction large enough to write changed pages into the file before its commit must still
// be undone whole, by a rollback or, after the process died, by the next connection from the
// journal on disk.
void Test_database::pagesWrittenBeforeTheCommitAreUndone_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("rolled back") << false;
    QTest::newRow("process killed before the commit") << true;
}

void Test_database::pagesWrittenBeforeTheCommitAreUndone()
{
    QFETCH(bool, killed);
    ItemsDatabase items;
    QVERIFY2(items.ready, qPrintable(items.db.errorString()));
    Database& db = items.db;
    // Rows of several pages each, more than the small cache below can hold.
    const QString bulk = QString(3000, QLatin1Char('v'));
    QVERIFY(db.execute(s("CREATE TABLE bulk (n INTEGER PRIMARY KEY, v TEXT)")));
    QVERIFY(db.execute(s("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k "
                         "WHERE n < 300) INSERT INTO bulk SELECT n, ? FROM k"),
                       {bulk}));
    db.close();
    const QList<QStringList> before = allItems(items.file);
    const QByteArray fileBefore = fileContents(items.file);

    const auto change = [&items](Database& connection) {
        return connection.connect() && connection.execute(s("PRAGMA cache_size = 10")) &&
               connection.execute(s("BEGIN")) &&
               connection.execute(s("UPDATE items SET value = 'changed'")) &&
               connection.execute(s("UPDATE bulk SET v = upper(v) || n"));
    };
    if (killed) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            Database writer(items.file, kKey);
            if (change(writer))
                raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the writer did not get far");
        // The changed pages did reach the file, with the journal that undoes them beside it.
        QVERIFY(QFile::exists(items.file + s("-journal")));
        QVERIFY(fileContents(items.file) != fileBefore);
    } else {
        QVERIFY2(change(db), qPrintable(db.errorString()));
        QVERIFY(fileContents(items.file) != fileBefore);
        QVERIFY(db.execute(s("ROLLBACK")));
        db.close();
    }

    QCOMPARE(allItems(items.file), before);
    QVERIFY(db.connect());
    QCOMPARE(db.select(s("SELECT count(*) FROM bulk WHERE v = ?"), {bulk})->row(0).at(0), s("300"));
    QCOMPARE(db.select(s("PRAGMA integrity_check"))->row(0).at(0), s("ok"));
}

QTEST_GUILESS_MAIN(Test_database)
#include "tst_database.moc"
