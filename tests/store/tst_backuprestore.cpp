/*
 * Checks how a backup generation is put back over the live databases. A BackupRestore is built for
 * one generation number, stage() makes the copies beside the live files, and only then does
 * replace() put them in place of the live ones. Each test builds its own StoreFixture and writes
 * the generation it needs. Where the restore must fail, the bytes of the live files are taken
 * beforehand and compared afterwards, together with the folder's listing and the application's
 * connections.
 */
#include "platform/Paths.h"
#include "store/BackupRestore.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// In the order databaseFolder() lists them, since the lists are compared entry by entry: the dot
// in "Resources.db" sorts before the S in "ResourcesStats.db".
const QStringList kDatabaseFiles = {u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s};

// Contents by file name, so that comparing two of these maps compares all the live databases byte
// for byte.
QMap<QString, QByteArray> liveFiles()
{
    QMap<QString, QByteArray> files;
    for (const QString& name : BackupRestore::databaseNames())
        files.insert(name, StoreFixture::contents(Paths::databaseFile(name)));
    return files;
}

// Every entry of the databases folder besides the backups folder.
QStringList databaseFolder()
{
    // Sorted by name, because the order a file system lists its entries in is not fixed.
    QStringList names =
        QDir(Paths::databasesDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(u"Backups"_s);
    return names;
}

// The connections answer: each reads its own table.
bool connectionsWork(StoreFixture& fixture)
{
    AppState& app = fixture.app();
    // SELECT COUNT(*) gives exactly one row even for an empty table, so a size of 1 means that the
    // query ran, not that the table holds one record.
    return app.DBResources.isConnected() && app.DBResourcesStats.isConnected() &&
           app.DBSecurity.isConnected() &&
           StoreFixture::rows(app.DBResources, u"SELECT COUNT(*) FROM Resources"_s).size() == 1 &&
           StoreFixture::rows(app.DBResourcesStats, u"SELECT COUNT(*) FROM Statistics"_s).size() ==
               1 &&
           StoreFixture::rows(app.DBSecurity, u"SELECT COUNT(*) FROM Security"_s).size() == 1;
}

} // namespace

// A slot whose name ends in _data fills the table for the test of the same name, which then runs
// once for each row. The fixture is a local of the test body, so no row sees the files another one
// left.
class Test_backuprestore : public QObject
{
    Q_OBJECT

private slots:
    void eachGenerationReplacesAllThree_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("1") << 1 << StoreFixture::builtInKey();
        QTest::newRow("2") << 2 << StoreFixture::builtInKey();
        // The live files are under the built-in key here, so this row shows that a restore does
        // not need the backup to share their key.
        QTest::newRow("3, keyed with another password") << 3 << QByteArray("an older password");
    }

    void eachGenerationReplacesAllThree()
    {
        QFETCH(int, generation);
        QFETCH(QByteArray, key);
        StoreFixture fixture;
        QVERIFY(fixture.isReady());
        QVERIFY(fixture.addResource(u"live"_s));
        QVERIFY(StoreFixture::makeBackupGeneration(generation, key, u"restored"_s));
        // Taken before the restore, these bytes serve twice: the live files must become equal to
        // them, and the backup files must still be equal to them.
        QMap<QString, QByteArray> backups;
        for (const QString& name : BackupRestore::databaseNames())
            backups.insert(name,
                           StoreFixture::contents(StoreFixture::backupFile(name, generation)));

        BackupRestore restore(generation);
        QVERIFY(restore.isComplete());
        QVERIFY2(restore.stage(), qPrintable(restore.errorString()));
        // Staging alone must not empty or move the live file.
        QCOMPARE(liveFiles().value(u"Resources.db"_s).isEmpty(), false);
        QVERIFY2(restore.replace(), qPrintable(restore.errorString()));

        QCOMPARE(liveFiles(), backups);
        // The generation is copied, not moved, so it can be restored again.
        for (const QString& name : BackupRestore::databaseNames())
            QCOMPARE(StoreFixture::contents(StoreFixture::backupFile(name, generation)),
                     backups.value(name));
        // The restore object still exists here, so replace() itself has to clear away the staged
        // copies, not the destructor.
        QCOMPARE(databaseFolder(),
                 QStringList({u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s}));
        QVERIFY(!fixture.app().DBResources.isConnected());
        // The row "live" added at the start is gone and only the backup's row is there, read with
        // the generation's own key.
        QCOMPARE(
            readRows(Paths::databaseFile(u"Resources.db"_s), key, u"SELECT IDTag FROM Resources"_s),
            QList<QStringList>{{u"restored"_s}});
    }

    void incompleteGeneration_data()
    {
        QTest::addColumn<QString>("missing");
        for (const QString& name : BackupRestore::databaseNames())
            QTest::newRow(qPrintable(name)) << name;
    }

    void incompleteGeneration()
    {
        QFETCH(QString, missing);
        StoreFixture fixture;
        QVERIFY(fixture.isReady());
        QVERIFY(StoreFixture::makeBackupGeneration(2, StoreFixture::builtInKey(), u"b"_s));
        QVERIFY(QFile::remove(StoreFixture::backupFile(missing, 2)));
        // Generation 2 lacks one of its files; generation 1 was never made and lacks them all.
        // Both count as incomplete.
        QVERIFY(!BackupRestore(2).isComplete());
        QVERIFY(!BackupRestore(1).isComplete());
    }

    // Something in the way of a copy: nothing live is touched and nothing is left behind.
    void copyCannotBeMade_data()
    {
        QTest::addColumn<QString>("blocked");
        for (const QString& name : BackupRestore::databaseNames())
            QTest::newRow(qPrintable(name)) << name;
    }

    void copyCannotBeMade()
    {
        QFETCH(QString, blocked);
        StoreFixture fixture;
        QVERIFY(fixture.isReady());
        QVERIFY(StoreFixture::makeBackupGeneration(1, StoreFixture::builtInKey(), u"b"_s));
        // A directory under the staged copy's name keeps a file from being created there.
        QVERIFY(QDir().mkpath(BackupRestore::stagedFile(blocked)));
        const QMap<QString, QByteArray> before = liveFiles();
        {
            // The inner block ends the restore before the checks, so whatever its destructor
            // clears away or undoes is already done.
            BackupRestore restore(1);
            QVERIFY(!restore.stage());
            QVERIFY(restore.errorString().contains(BackupRestore::stagedFile(blocked)));
        }
        QCOMPARE(liveFiles(), before);
        QVERIFY(connectionsWork(fixture));
        // The obstacle belongs to the test and stays: with Resources.db blocked, the folder also
        // holds Resources.db.new. It is appended last, hence the sort.
        QStringList expected = {u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s,
                                blocked + u".new"_s};
        expected.sort();
        QCOMPARE(databaseFolder(), expected);
    }

    // A copy the disk has no room for is refused with the system's own words, and nothing of
    // it is left behind. The system's device that is always full stands in for the disk.
    void fullDiskIsNamed()
    {
        if (!QFileInfo(u"/dev/full"_s).exists())
            QSKIP("the system has no device that is always full");
        StoreFixture fixture;
        QVERIFY(fixture.isReady());
        QVERIFY(StoreFixture::makeBackupGeneration(1, StoreFixture::builtInKey(), u"b"_s));
        const QString staged = BackupRestore::stagedFile(u"ResourcesStats.db"_s);
        // Writing the staged copy through this link reaches the device, which refuses each write
        // with "No space left on device".
        QVERIFY(QFile::link(u"/dev/full"_s, staged));
        const QMap<QString, QByteArray> before = liveFiles();
        {
            BackupRestore restore(1);
            QVERIFY(!restore.stage());
            QCOMPARE(restore.errorString(),
                     u"Cannot copy "_s + restore.backupFile(u"ResourcesStats.db"_s) + u" to "_s +
                         staged + u" (No space left on device)"_s);
        }
        QCOMPARE(liveFiles(), before);
        QVERIFY(connectionsWork(fixture));
        QCOMPARE(databaseFolder(), QStringList(kDatabaseFiles));
    }

    // The journal that lists the copies cannot be written: nothing is replaced, the copies go
    // and the connections work again.
    void replacingCannotBegin()
    {
        StoreFixture fixture;
        QVERIFY(fixture.isReady());
        QVERIFY(fixture.addResource(u"live"_s));
        QVERIFY(StoreFixture::makeBackupGeneration(1, StoreFixture::builtInKey(), u"b"_s));
        const QMap<QString, QByteArray> before = liveFiles();
        {
            BackupRestore restore(1);
            QVERIFY(restore.stage());
            // Put in the way only after stage(), so that replace() is the step that fails. With a
            // directory inside it, the obstacle can be neither opened for writing as a file nor
            // removed by a plain remove.
            QVERIFY(QDir().mkpath(Paths::databaseFile(u"Workspace.journal.part/inside"_s)));
            QVERIFY(!restore.replace());
            QVERIFY2(restore.errorString().endsWith(u"the previous files are back"_s),
                     qPrintable(restore.errorString()));
        }
        QCOMPARE(liveFiles(), before);
        QVERIFY(connectionsWork(fixture));
        QCOMPARE(fixture.resourceField(u"live"_s, u"IDTag"_s), u"live"_s);
        QCOMPARE(databaseFolder(), QStringList({u"Resources.db"_s, u"ResourcesStats.db"_s,
                                                u"Security.db"_s, u"Workspace.journal.part"_s}));
    }

    // A file that another program reads or writes is never replaced under it: the restore says
    // so, nothing is replaced, no copy is left, and the connections are as they were. Once the
    // other program has let go, the same restore goes through.
    void fileHeldByAnotherProgramIsNotReplaced_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("statements");
        // BEGIN EXCLUSIVE takes its lock at once, without any further statement.
        for (const QString& name : BackupRestore::databaseNames())
            QTest::addRow("%s written by another program", qPrintable(name))
                << name << u"BEGIN EXCLUSIVE"_s;
        // A plain BEGIN locks nothing yet. The SELECT takes the shared lock, which the open
        // transaction then keeps.
        QTest::newRow("ResourcesStats.db read by another program")
            << u"ResourcesStats.db"_s << u"BEGIN; SELECT count(*) FROM Statistics"_s;
    }

    void fileHeldByAnotherProgramIsNotReplaced()
    {
        QFETCH(QString, held);
        QFETCH(QString, statements);
        StoreFixture fixture;
        QVERIFY(fixture.isReady());
        QVERIFY(fixture.addResource(u"live"_s));
        QVERIFY(StoreFixture::makeBackupGeneration(1, StoreFixture::builtInKey(), u"b"_s));
        const QMap<QString, QByteArray> before = liveFiles();
        HoldingProgram other(Paths::databaseFile(held), StoreFixture::builtInKey(), statements);
        QVERIFY(other.isHolding());
        {
            BackupRestore restore(1);
            // Staging succeeds although the file is held, as it only makes new files beside it;
            // the refusal comes from replace().
            QVERIFY2(restore.stage(), qPrintable(restore.errorString()));
            QVERIFY(!restore.replace());
            QCOMPARE(restore.errorString(), held + u" is in use by another program"_s);
        }
        QCOMPARE(liveFiles(), before);
        QCOMPARE(databaseFolder(), QStringList(kDatabaseFiles));
        // Released before the connections are tried, as an exclusive lock could keep them from
        // reading too.
        other.release();
        QVERIFY(connectionsWork(fixture));
        QCOMPARE(fixture.resourceField(u"live"_s, u"IDTag"_s), u"live"_s);

        BackupRestore restore(1);
        QVERIFY(restore.stage());
        QVERIFY2(restore.replace(), qPrintable(restore.errorString()));
        QCOMPARE(readRows(Paths::databaseFile(u"Resources.db"_s), StoreFixture::builtInKey(),
                          u"SELECT IDTag FROM Resources"_s),
                 QList<QStringList>{{u"b"_s}});
    }

    // A journal beside an old file would be rolled into the restored one at the next open.
    void staleJournalGoes()
    {
        StoreFixture fixture;
        QVERIFY(fixture.isReady());
        QVERIFY(StoreFixture::makeBackupGeneration(1, StoreFixture::builtInKey(), u"b"_s));
        // SQLite looks for a rollback journal under the database's own name with "-journal" added,
        // whichever file now bears that name.
        const QString journal = Paths::databaseFile(u"ResourcesStats.db"_s) + u"-journal"_s;
        QFile stale(journal);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("not a journal of the restored file");
        stale.close();
        BackupRestore restore(1);
        QVERIFY(restore.stage());
        QVERIFY(restore.replace());
        QVERIFY(!QFileInfo::exists(journal));
        QCOMPARE(databaseFolder(),
                 QStringList({u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s}));
    }
};

// Runs with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(Test_backuprestore)
#include "tst_backuprestore.moc"
