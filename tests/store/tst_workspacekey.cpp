#include "platform/CrashPoint.h"
#include "platform/Paths.h"
#include "store/Leftovers.h"
#include "store/WorkspaceDatabases.h"
#include "store/WorkspaceKey.h"
#include "support/FullDisk.h"
#include "support/SteppedReader.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kNewKey = QByteArrayLiteral("n\xc3\xa9w key ");

// Pages of the engine's default size for encrypted files.
constexpr qsizetype kPageSize = 1024;

// A few bytes in the middle of every page but the first (the schema) turned over, as a disk
// fault would: the file opens, and whatever is read beyond the schema is damaged.
bool damagePages(const QString& file)
{
    QFile out(file);
    if (!out.open(QIODevice::ReadWrite))
        return false;
    QByteArray contents = out.readAll();
    for (qsizetype page = kPageSize; page < contents.size(); page += kPageSize) {
        const qsizetype at = page + kPageSize / 2;
        for (qsizetype i = at; i < at + 16 && i < contents.size(); ++i)
            contents[i] = static_cast<char>(~contents.at(i));
    }
    return out.seek(0) && out.write(contents) == contents.size();
}

enum class Disk { FullForTheCopy, FullForTheJournal, RoomForPartOfTheJournal };

// About 256 KB more in the workspace file, in a table of its own.
bool growFile(StoreFixture& store, const QString& name)
{
    for (const auto& [each, db] : workspaceDatabases(store.app())) {
        if (each == name)
            return db->execute(u"CREATE TABLE Grown (Filler BLOB)"_s) &&
                   db->execute(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 64) INSERT INTO Grown SELECT randomblob(4000) FROM n"_s);
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Disk)

class Test_workspacekey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(FullDisk::install()); }

    void allThreeOrNone_data()
    {
        QTest::addColumn<QString>("locked");
        QTest::newRow("nothing in the way") << QString();
        QTest::newRow("first database read elsewhere") << u"Resources.db"_s;
        QTest::newRow("second database read elsewhere") << u"ResourcesStats.db"_s;
        QTest::newRow("third database read elsewhere") << u"Security.db"_s;
    }

    void allThreeOrNone()
    {
        QFETCH(QString, locked);
        StoreFixture store;
        QVERIFY(store.isReady());
        QVERIFY(store.writeToEach(u"before"_s));
        std::optional<SteppedReader> reader;
        if (!locked.isEmpty()) {
            reader.emplace(Paths::databaseFile(locked), StoreFixture::builtInKey(),
                           u"SELECT name FROM sqlite_master"_s);
            QVERIFY(reader->isHolding());
        }

        const QString failure = WorkspaceKey::change(kNewKey);

        QCOMPARE(failure.isEmpty(), locked.isEmpty());
        if (!locked.isEmpty()) {
            QVERIFY2(failure.startsWith(locked + u" (5: "_s), qPrintable(failure));
            QVERIFY2(failure.contains(u"database is locked"_s), qPrintable(failure));
            QVERIFY2(failure.endsWith(u"the databases keep their former key"_s),
                     qPrintable(failure));
        }
        reader.reset();

        // One key for all three, and the application's connections go on with it.
        const QByteArray key = locked.isEmpty() ? kNewKey : StoreFixture::builtInKey();
        const QByteArray other = locked.isEmpty() ? StoreFixture::builtInKey() : kNewKey;
        QVERIFY(store.writeToEach(u"after"_s));
        for (Database* db :
             {&store.app().DBResources, &store.app().DBResourcesStats, &store.app().DBSecurity}) {
            QCOMPARE(db->key(), key);
            db->close();
        }
        for (const QString& name : StoreFixture::databaseNames()) {
            const QString file = Paths::databaseFile(name);
            QCOMPARE(integrityCheck(file, key), u"ok"_s);
            QCOMPARE(integrityCheck(file, other), u"not readable with this key"_s);
        }
        QCOMPARE(
            readRows(Paths::databaseFile(u"Security.db"_s), key,
                     u"SELECT Identifier FROM Security WHERE Identifier IN ('after', 'before') "
                     u"ORDER BY Identifier"_s),
            QList<QStringList>({{u"after"_s}, {u"before"_s}}));
        QCOMPARE(readRows(Paths::databaseFile(u"ResourcesStats.db"_s), key,
                          u"SELECT count(*) FROM Statistics"_s),
                 QList<QStringList>({{u"2"_s}}));
    }

    // The copies are made on a thread of their own while the connections stay with theirs. A
    // write through them in the meantime fails as busy instead of going with the replaced
    // file; afterwards they work under the new key.
    void copiesMadeOnAnotherThread()
    {
        StoreFixture store;
        QVERIFY(store.isReady());
        QVERIFY(store.writeToEach(u"before"_s));
        WorkspaceKey::Change change(kNewKey);
        QCOMPARE(change.start(), QString());
        QString prepared = u"not run"_s;
        const std::unique_ptr<QThread> thread(
            QThread::create([&change, &prepared] { prepared = change.prepare(); }));
        thread->start();
        QVERIFY(thread->wait());
        QCOMPARE(prepared, QString());

        Database& security = store.app().DBSecurity;
        QVERIFY(!security.insertRecord(u"Security"_s,
                                       {{u"Identifier"_s, u"during"_s}, {u"Contents"_s, u"x"_s}}));
        QVERIFY2(security.errorString().contains(u"database is locked"_s),
                 qPrintable(security.errorString()));
        QCOMPARE(change.finish(), QString());

        QCOMPARE(security.key(), kNewKey);
        QVERIFY(store.writeToEach(u"after"_s));
        for (const QString& name : StoreFixture::databaseNames()) {
            const QString file = Paths::databaseFile(name);
            QCOMPARE(integrityCheck(file, kNewKey), u"ok"_s);
            QCOMPARE(integrityCheck(file, StoreFixture::builtInKey()),
                     u"not readable with this key"_s);
        }
        QCOMPARE(readRows(Paths::databaseFile(u"Security.db"_s), kNewKey,
                          u"SELECT Identifier FROM Security WHERE Identifier IN ('after', "
                          u"'before', 'during') ORDER BY Identifier"_s),
                 QList<QStringList>({{u"after"_s}, {u"before"_s}}));
        QCOMPARE(QDir(Paths::databasesDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s}));
    }

    // A file damaged behind its schema is found while it or its copy is read: the change says
    // it is damaged and names the file the user knows, never the copy, and tells the damage
    // under that name; nothing changes key, the damaged file is left as it was and no copy
    // stays behind.
    void damagedFileNamedAsItsOriginal_data()
    {
        QTest::addColumn<QString>("damaged");
        for (const QString& name : StoreFixture::databaseNames())
            QTest::newRow(qPrintable(name)) << name;
    }

    void damagedFileNamedAsItsOriginal()
    {
        QFETCH(QString, damaged);
        StoreFixture store;
        QVERIFY(store.isReady());
        QVERIFY(store.writeToEach(u"before"_s));
        QVERIFY(store.addStatistics(u"before"_s, u"2025-01-02"_s));
        const QString file = Paths::databaseFile(damaged);
        QVERIFY(damagePages(file));
        const QByteArray contents = StoreFixture::contents(file);
        QStringList told;
        Database::setDamageObserver(
            [&told](const QString& path, const QString&) { told.append(path); });

        const QString failure = WorkspaceKey::change(kNewKey);
        Database::setDamageObserver(nullptr);

        QVERIFY2(failure.startsWith(damaged + u" (11: "_s), qPrintable(failure));
        QVERIFY2(!failure.contains(u".new"_s), qPrintable(failure));
        QVERIFY2(failure.endsWith(u"the databases keep their former key"_s), qPrintable(failure));
        QCOMPARE(told, QStringList({file}));
        QCOMPARE(StoreFixture::contents(file), contents);
        for (const QString& name : StoreFixture::databaseNames()) {
            if (name != damaged)
                QCOMPARE(integrityCheck(Paths::databaseFile(name), StoreFixture::builtInKey()),
                         u"ok"_s);
        }
        QCOMPARE(QDir(Paths::databasesDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s}));
    }

    // A disk that fills while a copy is made or re-encrypted: the change says what the
    // system or the engine said, names the file the user knows, and leaves the three files
    // under their former key with nothing beside them. A disk with room for part of the
    // re-encryption's journal has that room again once the failed re-encryption is rolled
    // back; the reason is the one met while the room was wanting.
    void fullDiskNamedWithItsReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Disk>("disk");
        QTest::addColumn<QString>("reason");
        const QString fullWhileRekeyed =
            u"13: the file keeps its former key: database or disk is full"_s;
        for (const QString& name : StoreFixture::databaseNames()) {
            QTest::addRow("%s copied", qPrintable(name))
                << name << Disk::FullForTheCopy
                << u"cannot copy the file: No space left on device"_s;
            QTest::addRow("%s re-encrypted", qPrintable(name))
                << name << Disk::FullForTheJournal << fullWhileRekeyed;
            QTest::addRow("%s re-encrypted, room for part of its journal", qPrintable(name))
                << name << Disk::RoomForPartOfTheJournal << fullWhileRekeyed;
        }
    }

    void fullDiskNamedWithItsReason()
    {
        QFETCH(QString, name);
        QFETCH(Disk, disk);
        QFETCH(QString, reason);
        StoreFixture store;
        QVERIFY(store.isReady());
        QVERIFY(store.writeToEach(u"before"_s));
        const QString file = Paths::databaseFile(name);
        const QString staged = file + u".new"_s;
        std::optional<FullDisk> full;
        switch (disk) {
        case Disk::FullForTheCopy:
            QVERIFY(QFile::link(u"/dev/full"_s, staged));
            break;
        case Disk::FullForTheJournal:
            full.emplace(staged);
            break;
        case Disk::RoomForPartOfTheJournal:
            // A quarter of the copy: more than a small transaction's journal, less than that
            // of a re-encryption, which holds every page.
            QVERIFY(growFile(store, name));
            full.emplace(staged, QFileInfo(file).size() / 4);
            break;
        }
        QStringList told;
        Database::setDamageObserver(
            [&told](const QString& path, const QString&) { told.append(path); });

        const QString failure = WorkspaceKey::change(kNewKey);
        Database::setDamageObserver(nullptr);
        full.reset();

        QCOMPARE(failure, name + u" ("_s + reason + u"); the databases keep their former key"_s);
        QCOMPARE(told, QStringList());
        QVERIFY(store.writeToEach(u"after"_s));
        for (const QString& each : StoreFixture::databaseNames())
            QCOMPARE(integrityCheck(Paths::databaseFile(each), StoreFixture::builtInKey()),
                     u"ok"_s);
        QCOMPARE(QDir(Paths::databasesDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s}));
    }

    // A disk that refuses to read the copy while it is re-encrypted: the change says which page
    // the system refused, of the file the user knows, and neither calls it damaged nor takes the
    // engine's check cut short for a sound file; the three files keep their former key and
    // nothing stays beside them.
    void refusedReadNamedAsOne_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : StoreFixture::databaseNames())
            QTest::newRow(qPrintable(name)) << name;
    }

    void refusedReadNamedAsOne()
    {
        QFETCH(QString, name);
        StoreFixture store;
        QVERIFY(store.isReady());
        QVERIFY(store.writeToEach(u"before"_s));
        QVERIFY(growFile(store, name));
        const QString file = Paths::databaseFile(name);
        QStringList told;
        Database::setDamageObserver(
            [&told](const QString& path, const QString&) { told.append(path); });
        QString failure;
        {
            FullDisk disk(Paths::databasesDir(), qint64(1) << 40);
            disk.refuseReads(name + u".new"_s, QFileInfo(file).size() / 2);
            failure = WorkspaceKey::change(kNewKey);
        }
        Database::setDamageObserver(nullptr);

        QVERIFY2(failure.startsWith(name + u" (10: disk I/O error (the system refused to read "
                                           "page "_s) &&
                     failure.endsWith(u": Input/output error)); the databases keep their former "
                                      "key"_s),
                 qPrintable(failure));
        QCOMPARE(told, QStringList());
        for (const QString& each : StoreFixture::databaseNames())
            QCOMPARE(integrityCheck(Paths::databaseFile(each), StoreFixture::builtInKey()),
                     u"ok"_s);
        QCOMPARE(QDir(Paths::databasesDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s}));
    }

    // A journal that cannot be written, on a full disk or left by an unfinished run, stops the
    // change before any file: the failure names the three databases, as one file's names the
    // file ("Cannot re-encrypt " comes before it in the log).
    void journalFailureNamesTheDatabases_data()
    {
        QTest::addColumn<bool>("fullDisk"); // else an earlier journal is there
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << true << u"Cannot write %1 (No space left on device)"_s;
        QTest::newRow("earlier journal")
            << false << u"An unfinished replacement is recorded in %1"_s;
    }

    void journalFailureNamesTheDatabases()
    {
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        StoreFixture store;
        QVERIFY(store.isReady());
        const QString journal = Paths::databaseFile(u"Workspace.journal"_s);
        if (fullDisk)
            QVERIFY(QFile::link(u"/dev/full"_s, journal + u".part"_s));
        QFile earlier(journal);
        if (!fullDisk) {
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            QCOMPARE(earlier.write("# restore\n"), 10);
            earlier.close();
        }

        const QString failure = WorkspaceKey::change(kNewKey);

        QCOMPARE(failure, u"the databases ("_s + reason.arg(journal) +
                              u"); the databases keep their former key"_s);
        QVERIFY(store.writeToEach(u"after"_s));
    }

    // The process changing the key is killed (SIGKILL) at a named step; the next start
    // settles what it left before opening anything: all three files under the former key
    // or all three under the new one, whole, with every row, and nothing left beside them.
    void killedAtAnyStep_data()
    {
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<bool>("changed");
        QTest::newRow("journal begun") << QByteArray("keychange-begun") << false;
        QTest::newRow("first copy re-encrypted")
            << QByteArray("keychange-rekeyed-Resources.db") << false;
        QTest::newRow("second copy re-encrypted")
            << QByteArray("keychange-rekeyed-ResourcesStats.db") << false;
        QTest::newRow("all copies re-encrypted")
            << QByteArray("keychange-rekeyed-Security.db") << false;
        QTest::newRow("copies staged, not yet listed") << QByteArray("keychange-staged") << false;
        QTest::newRow("copies listed") << QByteArray("keychange-committed") << true;
        QTest::newRow("first file replaced") << QByteArray("keychange-replacing") << true;
        QTest::newRow("all files replaced, journal left")
            << QByteArray("keychange-replaced") << true;
    }

    void killedAtAnyStep()
    {
        QFETCH(QByteArray, step);
        QFETCH(bool, changed);
        StoreFixture store;
        QVERIFY(store.isReady());
        QVERIFY(store.writeToEach(u"before"_s));
        QVERIFY(store.addStatistics(u"before"_s, u"2025-01-02"_s));

        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            CrashPoint::setHandler([&step](const char* reached) {
                if (std::strcmp(reached, step.constData()) == 0)
                    std::raise(SIGKILL);
            });
            WorkspaceKey::change(kNewKey);
            // Not killed: the step was never reached.
            _exit(3);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, step.constData());

        // The next start: nothing is open while the leftovers are settled.
        for (Database* db :
             {&store.app().DBResources, &store.app().DBResourcesStats, &store.app().DBSecurity})
            db->close();
        QCOMPARE(
            Leftovers::settle(),
            u"Leftovers of an interrupted run settled: the interrupted password change was "_s +
                (changed ? u"completed."_s : u"undone."_s));
        const QByteArray key = changed ? kNewKey : StoreFixture::builtInKey();
        const QByteArray other = changed ? StoreFixture::builtInKey() : kNewKey;
        for (const QString& name : StoreFixture::databaseNames()) {
            const QString file = Paths::databaseFile(name);
            QCOMPARE(integrityCheck(file, key), u"ok"_s);
            QCOMPARE(integrityCheck(file, other), u"not readable with this key"_s);
        }
        QCOMPARE(readRows(Paths::databaseFile(u"Security.db"_s), key,
                          u"SELECT Identifier FROM Security WHERE Identifier = 'before'"_s),
                 QList<QStringList>({{u"before"_s}}));
        QCOMPARE(readRows(Paths::databaseFile(u"ResourcesStats.db"_s), key,
                          u"SELECT count(*) FROM Statistics"_s),
                 QList<QStringList>({{u"2"_s}}));
        QCOMPARE(readRows(Paths::databaseFile(u"Resources.db"_s), key,
                          u"SELECT count(*) FROM Resources WHERE IDTag = 'before'"_s),
                 QList<QStringList>({{u"1"_s}}));
        // Nothing beside the three files.
        QCOMPARE(QDir(Paths::databasesDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s}));
    }
};

QTEST_GUILESS_MAIN(Test_workspacekey)
#include "tst_workspacekey.moc"
