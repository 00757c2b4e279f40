/*
 * Builds the folder an interrupted run would leave, lets Leftovers settle it, and compares what is
 * then on disk, file by file. settle() is tried on plain text files whose contents only mark the
 * old or the new side, while settleJournals() is tried on real encrypted databases, with
 * transactions cut short through a second connection. The order is that of a program start:
 * settle() before the databases are opened, settleJournals() once they are open. Both return a
 * line that says what was done, or an empty string when there was nothing to do.
 */
#include "platform/Paths.h"
#include "store/Leftovers.h"
#include "support/SteppedReader.h"
#include "support/StoreFixture.h"
#include "support/TestWorkspace.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Files = QMap<QString, QByteArray>;

const QString kSettled = u"Leftovers of an interrupted run settled: "_s;

// Every file under "Databases", by its path relative to that folder.
Files databaseFolder()
{
    Files files;
    const QDir base(Paths::databasesDir());
    // Hidden files and subfolders count too, so a leftover in "Backups" fails a comparison just as
    // one beside the databases does.
    QDirIterator entries(base.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QFile file(path);
        // A file that cannot be read stays in the map as "?", so it shows up as a difference
        // instead of looking as if it were absent.
        files.insert(base.relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return files;
}

// Opening for writing truncates, so a file already there is replaced whole. No folder is created:
// a key such as "Backups/Rotation.journal" needs its folder in place. A failed check returns from
// this helper only; the test is marked as failed, but its caller runs on.
void writeFiles(const Files& files)
{
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QFile file(Paths::databaseFile(it.key()));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(it.key()));
        file.write(it.value());
    }
}

// The contents are markers, not databases: they tell which side of the operation each file ended
// on.
const Files kOld = {
    {u"Resources.db"_s, "old R"}, {u"ResourcesStats.db"_s, "old S"}, {u"Security.db"_s, "old K"}};
const Files kNew = {
    {u"Resources.db"_s, "new R"}, {u"ResourcesStats.db"_s, "new S"}, {u"Security.db"_s, "new K"}};

// Entries of `more` win over those of `files`: with(kOld, {Resources.db: "new R"}) gives a folder
// where that one file is already replaced and the other two are still old.
Files with(Files files, const Files& more)
{
    for (auto it = more.constBegin(); it != more.constEnd(); ++it)
        files.insert(it.key(), it.value());
    return files;
}

// A connection of the engine's own beside the program's, as another process would hold one.
class OtherConnection
{
public:
    // Without the create flag a missing file is an error, not a new empty database. The engine can
    // hand out a handle even when opening fails, so a failure goes through close(), which leaves a
    // null handle that makes execute() and flush() return false. Setting the key does not check
    // it: a wrong one shows only when the file is first read.
    OtherConnection(const QString& file, const QByteArray& key)
    {
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
                SQLITE_OK ||
            sqlite3_key(m_db, key.constData(), static_cast<int>(key.size())) != SQLITE_OK)
            close();
    }
    ~OtherConnection() { close(); }
    // A copy would own the same handle and close it a second time.
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    bool execute(const char* sql)
    {
        return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The transaction's pages go into the file, after its journal is made hot.
    bool flush() { return m_db && sqlite3_db_cacheflush(m_db) == SQLITE_OK; }
    // Can be called repeatedly: the engine ignores a null handle, so the destructor may follow an
    // explicit close(). A transaction still open is rolled back by closing.
    void close()
    {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

// The identifier 'cut short' is what cutShortRows() looks for afterwards, so the two texts must
// stay the same.
const char* const kCutShortRow =
    "INSERT INTO Security (Identifier, Contents) VALUES ('cut short', 'x')";

// "Security.db" and its journal as a process killed in the middle of a transaction leaves
// them: with `written` the engine had made the journal hot and written the file, else the
// journal had only begun (its header still zero).
Files cutShort(bool written)
{
    // The transaction is really run, both files are read while it is open, and then it is rolled
    // back. The cut short state therefore exists only in the returned map, and the caller puts it
    // on disk with writeFiles(). An empty map means that a step of the transaction failed.
    const QString file = Paths::databaseFile(u"Security.db"_s);
    OtherConnection other(file, StoreFixture::builtInKey());
    Files left;
    if (other.execute("BEGIN IMMEDIATE") && other.execute(kCutShortRow) &&
        (!written || other.flush())) {
        // Both must be read before the ROLLBACK below, which restores the file and ends the
        // journal. The keys are bare file names, as writeFiles() takes them.
        const QString journal = file + u"-journal"_s;
        left.insert(QFileInfo(file).fileName(), StoreFixture::contents(file));
        left.insert(QFileInfo(journal).fileName(), StoreFixture::contents(journal));
    }
    other.execute("ROLLBACK");
    return left;
}

// Gives the first row found, or an empty list when the insert is not in the database.
QStringList cutShortRows()
{
    return readRows(Paths::databaseFile(u"Security.db"_s), StoreFixture::builtInKey(),
                    u"SELECT Identifier FROM Security WHERE Identifier = 'cut short'"_s)
        .value(0);
}

} // namespace

// What an interrupted password change, restore or backup left is settled at the next start:
// one side of the operation whole, nothing left behind, one line that says what was done.
class Test_leftovers : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row, so no row sees files that another one left.
    void init()
    {
        m_workspace = std::make_unique<TestWorkspace>();
        m_workspace->makeFolders();
    }
    void cleanup() { m_workspace.reset(); }

    // "line" holds only the middle of the message: settlesOneSide() puts kSettled before it and a
    // full stop after it. An empty one stands for no message at all.
    void settlesOneSide_data()
    {
        QTest::addColumn<Files>("left");
        QTest::addColumn<Files>("settled");
        QTest::addColumn<QString>("line");

        QTest::newRow("nothing left") << kOld << kOld << QString();
        // An "R" line names a file that its ".new" copy replaces. Resources.db is listed but has
        // no copy any more, because it was already moved into place; that has to count as done.
        // The other two copies follow, and the three files end as kNew.
        QTest::newRow("password change with its copies listed, one already in place")
            << with(kOld, {{u"Workspace.journal"_s,
                            "# keychange\nR Resources.db\nR ResourcesStats.db\nR Security.db"},
                           {u"Resources.db"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "new S"},
                           {u"Security.db.new"_s, "new K"}})
            << kNew << u"the interrupted password change was completed"_s;
        // The journal holds its first line and no list, so nothing tells whether the copies are
        // whole: ResourcesStats.db.new is just "new" here. The old files are untouched, and going
        // back is the only side that is sure to be complete.
        QTest::newRow("password change before its copies were listed")
            << with(kOld, {{u"Workspace.journal"_s, "# keychange\n"},
                           {u"Resources.db.new"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "new"}})
            << kOld << u"the interrupted password change was undone"_s;
        // The copy has a journal of its own, "ResourcesStats.db.new-journal", which must go
        // together with the copy.
        QTest::newRow("password change stopped while a copy was re-encrypted")
            << with(kOld, {{u"Workspace.journal"_s, "# keychange\n"},
                           {u"Resources.db.new"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "half"},
                           {u"ResourcesStats.db.new-journal"_s, "hot"}})
            << kOld << u"the interrupted password change was undone"_s;
        // The list counts only under the journal's final name. The ".part" file breaks off at "R
        // Re", so although all three copies are whole, the change is undone.
        QTest::newRow("password change whose listing was cut short while written")
            << with(kOld, {{u"Workspace.journal"_s, "# keychange\n"},
                           {u"Workspace.journal.part"_s, "# keychange\nR Resources.db\nR Re"},
                           {u"Resources.db.new"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "new S"},
                           {u"Security.db.new"_s, "new K"}})
            << kOld << u"the interrupted password change was undone"_s;
        // No journal has its final name yet, but the first line of the ".part" file still tells
        // which operation to report.
        QTest::newRow("password change whose first journal was cut short while written")
            << with(kOld, {{u"Workspace.journal.part"_s, "# keychange\n"}}) << kOld
            << u"the interrupted password change was undone"_s;
        QTest::newRow("backup whose first journal was cut short while written")
            << with(kOld, {{u"Backups/Rotation.journal.part"_s, "# backup\n"}}) << kOld
            << u"the interrupted backup was undone"_s;
        // A "D" line names a file to delete. The hot journal belongs to the old ResourcesStats.db;
        // left beside the new file, it could be rolled back into it by the engine and damage it.
        QTest::newRow("restore listed, with the old file's journal to go")
            << with(kOld, {{u"Workspace.journal"_s, "# restore\nD ResourcesStats.db-journal\n"
                                                    "R Resources.db\nR ResourcesStats.db\n"
                                                    "R Security.db"},
                           {u"ResourcesStats.db-journal"_s, "hot"},
                           {u"Resources.db.new"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "new S"},
                           {u"Security.db.new"_s, "new K"}})
            << kNew << u"the interrupted restore from backup was completed"_s;
        QTest::newRow("restore before its copies were listed")
            << with(kOld,
                    {{u"Workspace.journal"_s, "# restore\n"}, {u"Resources.db.new"_s, "new R"}})
            << kOld << u"the interrupted restore from backup was undone"_s;
        // With no journal to name the operation, the message speaks of copies only.
        QTest::newRow("copies no journal names") << with(kOld, {{u"Security.db.new"_s, "new K"}})
                                                 << kOld << u"unfinished copies were removed"_s;
        // There is no journal here, so the file names tell how far the restore came. Resources.db
        // is exchanged, ResourcesStats.db is moved aside with its replacement waiting, and
        // Security.db is untouched. One file has already been replaced, so the restore goes
        // forward for all three, and the journals of the old files go too.
        QTest::newRow("restore of an earlier release cut short between two files")
            << Files{{u"Resources.db"_s, "new R"},
                     {u"Resources.db.replaced"_s, "old R"},
                     {u"ResourcesStats.db.replaced"_s, "old S"},
                     {u"ResourcesStats.db.replaced-journal"_s, "hot"},
                     {u"ResourcesStats.db.restore"_s, "new S"},
                     {u"Security.db"_s, "old K"},
                     {u"Security.db-journal"_s, "hot"},
                     {u"Security.db.restore"_s, "new K"}}
            << kNew << u"the interrupted restore from backup was completed"_s;
        // Nothing has been set aside as ".replaced", so the originals are all in place, while a
        // ".restore" copy may be partial, as "ne" is. This restore is therefore undone.
        QTest::newRow("restore of an earlier release cut short while copying")
            << with(kOld,
                    {{u"Resources.db.restore"_s, "new R"}, {u"ResourcesStats.db.restore"_s, "ne"}})
            << kOld << u"the interrupted restore from backup was undone"_s;
        // Names in this journal are relative to "Backups", where it lies. The copy "one" becomes
        // backup2 and the copy "new" becomes backup1, so the former first backup moves down one
        // place and is not lost.
        QTest::newRow("backup rotation listed")
            << with(kOld, {{u"Backups/Rotation.journal"_s,
                            "# backup\nR Resources.db.backup2\nR Resources.db.backup1"},
                           {u"Backups/Resources.db.backup1"_s, "one"},
                           {u"Backups/Resources.db.backup1.new"_s, "new"},
                           {u"Backups/Resources.db.backup2.new"_s, "one"}})
            << with(kOld, {{u"Backups/Resources.db.backup1"_s, "new"},
                           {u"Backups/Resources.db.backup2"_s, "one"}})
            << u"the interrupted backup was completed"_s;
        // A ".new" copy inside "Backups" is reported as a backup even without a journal, unlike
        // the one beside the databases above. The finished backup1 is kept.
        QTest::newRow("backup copies of an earlier release, made before its journal")
            << with(kOld, {{u"Backups/Resources.db.backup1"_s, "one"},
                           {u"Backups/Resources.db.backup2.new"_s, "one"}})
            << with(kOld, {{u"Backups/Resources.db.backup1"_s, "one"}})
            << u"the interrupted backup was undone"_s;
        // Files in both folders give one common message.
        QTest::newRow("temporary files of copies cut short")
            << with(kOld, {{u"qt_temp.AbCdEf"_s, "half"}, {u"Backups/qt_temp.XyZaBc"_s, "half"}})
            << kOld << u"unfinished copies were removed"_s;
        // The two journals are settled independently, one forward and one back, and share a single
        // message with the password change first.
        QTest::newRow("a password change and a backup, both cut short")
            << with(kOld, {{u"Workspace.journal"_s, "# keychange\nR Resources.db\n"
                                                    "R ResourcesStats.db\nR Security.db"},
                           {u"Resources.db.new"_s, "new R"},
                           {u"ResourcesStats.db.new"_s, "new S"},
                           {u"Security.db.new"_s, "new K"},
                           {u"Backups/Rotation.journal"_s, "# backup\n"},
                           {u"Backups/Security.db.backup1.new"_s, "K"}})
            << kNew
            << u"the interrupted password change was completed; the interrupted backup was "
               u"undone"_s;
    }

    void settlesOneSide()
    {
        QFETCH(Files, left);
        QFETCH(Files, settled);
        QFETCH(QString, line);
        writeFiles(left);
        QCOMPARE(Leftovers::settle(), line.isEmpty() ? QString() : kSettled + line + u"."_s);
        // The whole folder is compared, so a file too many fails the test as surely as a wrong or
        // missing one.
        QCOMPARE(databaseFolder(), settled);
        // Settled once: the next start finds nothing.
        QCOMPARE(Leftovers::settle(), QString());
    }

    // What the engine leaves of a transaction cut short goes once the databases are open and
    // have rolled back what needed it, never before; a journal or super-journal that may still
    // count stays. Super-journals list their journals by full path ("{dir}" below).
    void engineLeftoversAfterOpening_data()
    {
        // "left" is written as it stands, while "interrupted" has cutShort() add a real journal
        // for Security.db. "kept" lists the names that must remain beside the three databases, and
        // "removed" tells whether a message is expected.
        QTest::addColumn<Files>("left");
        QTest::addColumn<QString>("interrupted"); // "hot", "begun" or none
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<bool>("removed");

        const QString superJournal = u"Resources.db-mj3F2A1C9B7"_s;
        const QByteArray both = "{dir}/Resources.db-journal\0{dir}/ResourcesStats.db-journal\0";
        QTest::newRow("nothing left") << Files() << QString() << QStringList() << false;
        QTest::newRow("super-journal whose journals are gone")
            << Files{{superJournal, both}} << QString() << QStringList() << true;
        QTest::newRow("super-journal cut short while written")
            << Files{{superJournal, "{dir}/Resources.db-jour"}} << QString() << QStringList()
            << true;
        QTest::newRow("empty super-journal")
            << Files{{superJournal, ""}} << QString() << QStringList() << true;
        // Other.db-journal does not start with a zero byte, so it may still be needed, and the
        // super-journal that lists it stays as well. No message is due.
        QTest::newRow("super-journal still named by a journal")
            << Files{{superJournal, "{dir}/Other.db-journal\0"},
                     {u"Other.db-journal"_s, QByteArray("\xd9\xd5\x05\xf9 \xa1\x63\xd7", 8)}}
            << QString() << QStringList({superJournal, u"Other.db-journal"_s}) << false;
        QTest::newRow("journal whose header is zero")
            << Files() << u"begun"_s << QStringList() << true;
        QTest::newRow("empty journal")
            << Files{{u"Resources.db-journal"_s, ""}} << QString() << QStringList() << true;
        // The listed journal never became hot, so it does not hold the super-journal back: both
        // go.
        QTest::newRow("journal whose header is zero, listed by a super-journal")
            << Files{{u"Resources.db-mj0A1B2C9D3"_s, "{dir}/Security.db-journal\0"}} << u"begun"_s
            << QStringList() << true;
        // Rolled back and removed by the engine itself: nothing is left to settle.
        QTest::newRow("hot journal") << Files() << u"hot"_s << QStringList() << false;
    }

    void engineLeftoversAfterOpening()
    {
        QFETCH(Files, left);
        QFETCH(QString, interrupted);
        QFETCH(QStringList, kept);
        QFETCH(bool, removed);
        // The workspace from init() goes before the fixture is built, so the two never exist side
        // by side. cleanup() then resets an empty pointer, which does nothing.
        m_workspace.reset();
        StoreFixture store;
        QVERIFY(store.isReady());
        QVERIFY(store.writeToEach(u"before"_s));
        const auto databases = {&store.app().DBResources, &store.app().DBResourcesStats,
                                &store.app().DBSecurity};
        // The files are about to be replaced from outside, so no connection may still hold locks
        // or cached pages of them.
        for (Database* db : databases)
            db->close();
        const QString journal = Paths::databaseFile(u"Security.db"_s) + u"-journal"_s;
        if (!interrupted.isEmpty()) {
            const Files files = cutShort(interrupted == u"hot"_s);
            // Fewer files mean that cutShort() failed; without this check the row would pass
            // without testing an interrupted transaction.
            QCOMPARE(files.size(), 2);
            // The engine's sign of a journal to roll back, or none.
            const QByteArray header = files.value(u"Security.db-journal"_s);
            // Checks the set-up itself: a flushed transaction must have a first byte that is not
            // zero, one that only began a zero. The test for emptiness comes first because at(0)
            // needs a byte to read.
            QVERIFY(!header.isEmpty());
            QCOMPARE(header.at(0) != 0, interrupted == u"hot"_s);
            writeFiles(files);
        }
        // The data function runs before the fixture is built, so the folder is filled in here.
        // Only contents are changed, not file names.
        for (auto it = left.begin(); it != left.end(); ++it)
            it->replace("{dir}", QFile::encodeName(Paths::databasesDir()));
        writeFiles(left);
        const Files before = databaseFolder();

        // The start settles what replaced files before it opens them: it leaves these alone.
        QCOMPARE(Leftovers::settle(), QString());
        QCOMPARE(databaseFolder(), before);
        for (Database* db : databases)
            QVERIFY2(db->connect(), qPrintable(db->errorString()));
        // For the "hot" row no message is expected, because opening the databases has already
        // dealt with the journal.
        QCOMPARE(Leftovers::settleJournals(),
                 removed ? u"Leftovers of an interrupted run settled: journals of transactions "
                           u"cut short were removed."_s
                         : QString());

        // Sorted because the keys of a QMap come in ascending order.
        QStringList expected = {u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s};
        expected += kept;
        expected.sort();
        QCOMPARE(databaseFolder().keys(), expected);
        // Holds for both kinds of interruption: a hot journal is rolled back, and one that had
        // only begun belongs to a file that was not yet written.
        QCOMPARE(cutShortRows(), QStringList());
        for (const QString& name : StoreFixture::databaseNames())
            QCOMPARE(integrityCheck(Paths::databaseFile(name), StoreFixture::builtInKey()),
                     u"ok"_s);
        // The databases still take writes, and a second call has nothing to report, even in the
        // row whose journals are kept.
        QVERIFY(store.writeToEach(u"after"_s));
        QCOMPARE(Leftovers::settleJournals(), QString());
    }

    // A journal of a transaction another connection has open looks like one whose
    // transaction was cut short before it wrote the file: it stays, and that transaction
    // commits whole.
    void journalOfATransactionElsewhereStays()
    {
        m_workspace.reset();
        StoreFixture store;
        QVERIFY(store.isReady());
        const QString journal = Paths::databaseFile(u"Security.db"_s) + u"-journal"_s;
        OtherConnection other(Paths::databaseFile(u"Security.db"_s), StoreFixture::builtInKey());
        // BEGIN IMMEDIATE takes the write lock at once, and the insert starts the journal. Without
        // a flush the database file is still unwritten, just as in the "begun" case above.
        QVERIFY(other.execute("BEGIN IMMEDIATE"));
        QVERIFY(other.execute(kCutShortRow));
        QVERIFY(QFileInfo::exists(journal));

        // Here the lock held by `other` is what tells a living transaction from one cut short.
        QCOMPARE(Leftovers::settleJournals(), QString());

        QVERIFY(QFileInfo::exists(journal));
        // The commit must succeed and the row must be there afterwards; only then was the journal
        // left alone in a way that did the transaction no harm.
        QVERIFY(other.execute("COMMIT"));
        other.close();
        QCOMPARE(cutShortRows(), QStringList({u"cut short"_s}));
        QVERIFY(!QFileInfo::exists(journal));
    }

private:
    std::unique_ptr<TestWorkspace> m_workspace;
};

QTEST_GUILESS_MAIN(Test_leftovers)
#include "tst_leftovers.moc"
