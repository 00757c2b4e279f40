/*
 * Exercises file handling on a real temporary folder: a staged replacement of backup generations
 * with its journal, descriptors held across a replacement, permissions, failure counting, the lock
 * folder and quit signals. The rotation tests share one fixture: writeGenerations() lays out the
 * files, rotate() moves them on by one, and contents() and leftovers() read the result back. An
 * interruption is either watched from inside through CrashPoint's handler, or laid out by hand as
 * the files a killed process leaves behind and then given to StagedReplace::recover().
 */
#include "platform/CrashPoint.h"
#include "platform/FailureEpisode.h"
#include "platform/FileSync.h"
#include "platform/PrivateFiles.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstanceLock.h"
#include "platform/StagedReplace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A mask to AND with a file's permissions: an empty result means that neither the group nor others
// have a right to it. The owner's bits are left out, so they are checked separately where they
// matter.
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteOther | QFileDevice::ExeOther;

// The check inside returns from this helper only, so after a failed open the calling test runs on,
// already marked as failed.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(contents);
}

// The descriptors the process has open.
int openDescriptors()
{
    // Listing the folder may itself hold a descriptor, so only the difference between two calls
    // means anything. QDir::System is needed because entries for sockets and pipes are links to no
    // real path, which QDir otherwise leaves out.
    return int(QDir(u"/proc/self/fd"_s)
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that is not there apart from one that is there but empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Restores an environment variable when the test ends.
class EnvironmentGuard
{
public:
    // Only the pointer to the name is kept, so the name must outlive the guard, as a string
    // literal does.
    explicit EnvironmentGuard(const char* name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
    }
    ~EnvironmentGuard()
    {
        // qgetenv() gives an empty array for an unset variable as well as for an empty one. The
        // flag keeps the two apart, so that a variable that was unset does not come back as set
        // but empty.
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_value;
};

} // namespace

class Test_files : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init() and cleanup() around each data row too, so no row sees the files of
        // the one before.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    void stagedReplaceMovesEveryGeneration();
    void stagedReplaceLeavesAllWhenATargetIsBlocked();
    void stagedReplaceRecordsBeforeEachStep();
    void stagedReplaceWaitsForAnEarlierJournal();
    void interruptedBeforeJournalStartsAgain_data();
    void interruptedBeforeJournalStartsAgain();
    void interruptedAfterJournalIsFinished_data();
    void interruptedAfterJournalIsFinished();
    void heldFilesAreLetGo_data();
    void heldFilesAreLetGo();
    void privateFiles();
    void failureEpisodeCountsOnce();
    void lockLivesInTheUsersOwnFolder();
    void quitSignalsReachTheEventLoop_data();
    void quitSignalsReachTheEventLoop();

private:
    QString file(const QString& name) const { return m_dir->filePath(name); }
    QString journal() const { return file(u"Rotation.journal"_s); }
    // Newest first. contents() returns its texts in this order, so an expected list reads g1, g2,
    // g3.
    QStringList generations() const { return {file(u"g1"_s), file(u"g2"_s), file(u"g3"_s)}; }
    // Live "new" and three generations g1 (newest) to g3.
    void writeGenerations()
    {
        writeFile(file(u"live"_s), "new");
        writeFile(file(u"g1"_s), "one");
        writeFile(file(u"g2"_s), "two");
        writeFile(file(u"g3"_s), "three");
    }
    bool rotate()
    {
        // Stages from the oldest target to the newest, g2 to g3, g1 to g2 and live to g1, which is
        // also the order the journal lists. The first step that fails stops the chain, so commit()
        // is reached only with all three copies staged.
        StagedReplace rotation(journal(), u"test"_s);
        return rotation.stageCopy(file(u"g2"_s), file(u"g3"_s), true) &&
               rotation.stageCopy(file(u"g1"_s), file(u"g2"_s), true) &&
               rotation.stageCopy(file(u"live"_s), file(u"g1"_s)) && rotation.commit();
    }
    QStringList contents() const
    {
        QStringList result;
        for (const QString& path : generations())
            result.append(QString::fromUtf8(readFile(path)));
        return result;
    }
    QStringList leftovers() const
    {
        // Finds what a replacement keeps beside the targets while it runs: staged copies, the
        // journal and a half-written journal. Sorting by name makes the list comparable, with
        // "Rotation.journal" ahead of "g1.new" because capitals sort first.
        return QDir(m_dir->path())
            .entryList({u"*.new"_s, u"*.journal"_s, u"*.part"_s}, QDir::AllEntries, QDir::Name);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void Test_files::stagedReplaceMovesEveryGeneration()
{
    writeGenerations();
    // A gap in the middle: g1 moves to g2, but nothing is there to move to g3, whose "three" must
    // go all the same.
    QFile::remove(file(u"g2"_s));
    const QDateTime older(QDate(2024, 5, 6), QTime(7, 8, 9));
    {
        // The scope closes the file before the rotation, so that the time set here is not
        // disturbed by a later close.
        QFile first(file(u"g1"_s));
        QVERIFY(first.open(QIODevice::ReadWrite));
        QVERIFY(first.setFileTime(older, QFileDevice::FileModificationTime));
    }
    QVERIFY(rotate());
    // The missing second generation leaves the third empty rather than an older run's file.
    QCOMPARE(contents(), QStringList({u"new"_s, u"one"_s, u"<missing>"_s}));
    QVERIFY(leftovers().isEmpty());
    for (const QString& path : {file(u"g1"_s), file(u"g2"_s)})
        QVERIFY(!(QFileInfo(path).permissions() & kOthers));
    // A generation moving on keeps the time of the backup that made it.
    QCOMPARE(QFileInfo(file(u"g2"_s)).lastModified(), older);
    // g1 now comes from the live file, which writeGenerations() wrote a moment ago, long after the
    // date given to the former g1.
    QVERIFY(QFileInfo(file(u"g1"_s)).lastModified() > older);
}

void Test_files::stagedReplaceLeavesAllWhenATargetIsBlocked()
{
    writeGenerations();
    QFile::remove(file(u"g3"_s));
    // A folder with something in it cannot be replaced by renaming a file over it, so the oldest
    // target blocks the whole rotation. g1 and g2 must then keep their contents, and the copies
    // must be gone.
    QVERIFY(QDir().mkpath(file(u"g3/inside"_s)));
    QVERIFY(!rotate());
    QCOMPARE(readFile(file(u"g1"_s)), QByteArray("one"));
    QCOMPARE(readFile(file(u"g2"_s)), QByteArray("two"));
    QVERIFY(QFileInfo(file(u"g3"_s)).isDir());
    QVERIFY(leftovers().isEmpty());
}

// The journal records the operation before the first copy is made, and lists the targets
// only once every copy is made: at each step an interruption leaves one side whole.
void Test_files::stagedReplaceRecordsBeforeEachStep()
{
    writeGenerations();
    QMap<QString, QStringList> seen;
    // Each snapshot is one flat list: the journal's text with its line ends turned into blanks,
    // then the leftovers, then the three contents. A step reached again overwrites its earlier
    // snapshot.
    CrashPoint::setHandler([this, &seen](const char* step) {
        seen.insert(
            QString::fromLatin1(step),
            QStringList{QString::fromUtf8(readFile(journal())).replace(u'\n', u' ').trimmed()} +
                leftovers() + contents());
    });
    QVERIFY(rotate());
    // The handler refers to the local map, so it must not stay installed after this test.
    CrashPoint::setHandler(nullptr);
    const QStringList old = {u"one"_s, u"two"_s, u"three"_s};
    const QString listed = u"# test R g3 R g2 R g1"_s;
    const QStringList staged = {u"Rotation.journal"_s, u"g1.new"_s, u"g2.new"_s, u"g3.new"_s};
    // Only the operation's name is in the journal and no copy exists yet, so an interruption here
    // has nothing to finish.
    QCOMPARE(seen.value(u"test-begun"_s),
             QStringList{u"# test"_s} + QStringList{u"Rotation.journal"_s} + old);
    QCOMPARE(seen.value(u"test-staged"_s), QStringList{u"# test"_s} + staged + old);
    QCOMPARE(seen.value(u"test-committed"_s), QStringList{listed} + staged + old);
    // The third generation is replaced first.
    QCOMPARE(seen.value(u"test-replacing"_s),
             QStringList({listed, u"Rotation.journal"_s, u"g1.new"_s, u"g2.new"_s, u"one"_s,
                          u"two"_s, u"two"_s}));
    // All targets are new while the journal is still there: it goes last, since until then it is
    // what tells recovery to finish.
    QCOMPARE(seen.value(u"test-replaced"_s),
             QStringList({listed, u"Rotation.journal"_s, u"new"_s, u"one"_s, u"two"_s}));
    QVERIFY(leftovers().isEmpty());
}

// A journal of an earlier run is settled first: a new replacement does not write over it.
void Test_files::stagedReplaceWaitsForAnEarlierJournal()
{
    writeGenerations();
    // This journal lists a target, so the replacement is committed and g1.new is its only copy of
    // the new content. Overwriting either would lose it.
    writeFile(journal(), "# test\nR g1");
    writeFile(file(u"g1.new"_s), "earlier");
    QVERIFY(!rotate());
    QCOMPARE(readFile(journal()), QByteArray("# test\nR g1"));
    QCOMPARE(readFile(file(u"g1.new"_s)), QByteArray("earlier"));
    QCOMPARE(contents(), QStringList({u"one"_s, u"two"_s, u"three"_s}));
}

// Killed while the copies were being made: the old generations are untouched, the copies
// are dropped, and the next rotation runs as if nothing had happened.
void Test_files::interruptedBeforeJournalStartsAgain_data()
{
    QTest::addColumn<QByteArray>("journalText"); // empty: no journal at all
    QTest::addColumn<QByteArray>("partText");    // empty: no half-written journal
    QTest::addColumn<QString>("operation");
    QTest::newRow("copies of an earlier release, no journal")
        << QByteArray() << QByteArray() << QString();
    QTest::newRow("journal names the operation only")
        << QByteArray("# test\n") << QByteArray() << u"test"_s;
    // The complete journal still names no target. The half-written one beside it lists some, but
    // must not count, or recovery would finish a replacement that was never committed.
    QTest::newRow("listing journal cut short while written")
        << QByteArray("# test\n") << QByteArray("# test\nR g3\nR g") << u"test"_s;
    QTest::newRow("first journal cut short while written")
        << QByteArray() << QByteArray("# test\n") << u"test"_s;
}

void Test_files::interruptedBeforeJournalStartsAgain()
{
    QFETCH(QByteArray, journalText);
    QFETCH(QByteArray, partText);
    QFETCH(QString, operation);
    writeGenerations();
    // The state after two of three copies: g1.new had not been made yet.
    writeFile(file(u"g3.new"_s), "two");
    writeFile(file(u"g2.new"_s), "one");
    if (!journalText.isEmpty())
        writeFile(journal(), journalText);
    if (!partText.isEmpty())
        writeFile(journal() + u".part"_s, partText);
    const StagedReplace::Recovery recovery = StagedReplace::recover(journal(), generations());
    QCOMPARE(recovery.outcome, StagedReplace::Outcome::Undone);
    QCOMPARE(recovery.operation, operation);
    QVERIFY(leftovers().isEmpty());
    QCOMPARE(contents(), QStringList({u"one"_s, u"two"_s, u"three"_s}));
    QVERIFY(rotate());
    QCOMPARE(contents(), QStringList({u"new"_s, u"one"_s, u"two"_s}));
    // The rotation in between took its journal away, so a further recovery finds no work.
    QCOMPARE(StagedReplace::recover(journal(), generations()).outcome,
             StagedReplace::Outcome::Nothing);
}

// Killed while the generations were being replaced: the journal finishes the rotation, so no
// generation is lost or mixed with another run.
void Test_files::interruptedAfterJournalIsFinished_data()
{
    QTest::addColumn<QByteArray>("journalText");
    QTest::addColumn<QString>("operation");
    QTest::newRow("journal of this release") << QByteArray("# test\nR g3\nR g2\nR g1") << u"test"_s;
    // Without the leading "#" line the targets are still read and finished; only the operation's
    // name stays empty.
    QTest::newRow("journal of an earlier release") << QByteArray("R g3\nR g2\nR g1") << QString();
}

void Test_files::interruptedAfterJournalIsFinished()
{
    QFETCH(QByteArray, journalText);
    QFETCH(QString, operation);
    writeGenerations();
    // The third generation was already replaced; the other two not yet.
    writeFile(file(u"g3"_s), "two");
    // g3 is listed in the journal but has no g3.new any more. Recovery must take that as already
    // replaced and go on with g2 and g1, not fail or remove g3.
    writeFile(file(u"g2.new"_s), "one");
    writeFile(file(u"g1.new"_s), "new");
    writeFile(journal(), journalText);
    const StagedReplace::Recovery recovery = StagedReplace::recover(journal(), generations());
    QCOMPARE(recovery.outcome, StagedReplace::Outcome::Finished);
    QCOMPARE(recovery.operation, operation);
    QCOMPARE(contents(), QStringList({u"new"_s, u"one"_s, u"two"_s}));
    QVERIFY(leftovers().isEmpty());
    // Finishing again changes nothing.
    StagedReplace::recover(journal(), generations());
    QCOMPARE(contents(), QStringList({u"new"_s, u"one"_s, u"two"_s}));
}

void Test_files::heldFilesAreLetGo_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("still named") << false;
    QTest::newRow("replaced") << true;
}

void Test_files::heldFilesAreLetGo()
{
    QFETCH(bool, replaced);
    const QString held = file(u"held"_s);
    writeFile(held, "former");
    // Taken after writeFile() has closed its file, so that one more descriptor is the held file's
    // alone. The missing path adds none.
    const int before = openDescriptors();
    {
        const FileSync::HeldFiles files({held, file(u"missing"_s)});
        QCOMPARE(openDescriptors(), before + 1);
        if (replaced) {
            writeFile(held + u".new"_s, "next");
            // QFile::rename() refuses an existing target, while std::rename() replaces it in one
            // step. The former file then has no name left and lives on only through the held
            // descriptor.
            QVERIFY(std::rename(QFile::encodeName(held + u".new"_s).constData(),
                                QFile::encodeName(held).constData()) == 0);
        }
    }
    // A file still named is closed at once: a connection opening it next keeps its locks.
    if (!replaced)
        QCOMPARE(openDescriptors(), before);
    // After a replacement the descriptor may be closed a little later, so this waits. For a file
    // still named, the check before has already demanded it at once.
    QTRY_COMPARE(openDescriptors(), before);
    QCOMPARE(readFile(held), replaced ? QByteArray("next") : QByteArray("former"));
}

void Test_files::privateFiles()
{
    const QString folder = file(u"folder"_s);
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + u"/old"_s, "secret");
    // Qt's permission digits stand for owner, user, group and other: 0x6644 lets the group and
    // others read, and 0x7755 lets them also enter the folder. Both start open, so that the call
    // has something to take away.
    QVERIFY(QFile::setPermissions(folder + u"/old"_s, QFileDevice::Permissions(0x6644)));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
    PrivateFiles::makeFolderPrivate(folder);
    QCOMPARE(QFileInfo(folder).permissions() & kOthers, QFileDevice::Permissions());
    // Without the owner's execute bit the folder could no longer be entered.
    QVERIFY(QFileInfo(folder).permissions() & QFileDevice::ExeOwner);
    QCOMPARE(QFileInfo(folder + u"/old"_s).permissions() & kOthers, QFileDevice::Permissions());

    // The file and folder below are made with plain Qt calls that ask for no permissions, so the
    // restriction must reach them without their help.
    PrivateFiles::restrictNewFiles();
    writeFile(file(u"new"_s), "secret");
    QVERIFY(QDir().mkpath(file(u"newfolder"_s)));
    QCOMPARE(QFileInfo(file(u"new"_s)).permissions() & kOthers, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(file(u"newfolder"_s)).permissions() & kOthers, QFileDevice::Permissions());
}

void Test_files::failureEpisodeCountsOnce()
{
    FailureEpisode episode;
    // Nothing has failed yet, so there is nothing to recover from. Afterwards only the first of
    // three failures returns true, recover() returns their count of 3, and the next failure opens
    // a new episode with true again.
    QCOMPARE(episode.recover(), 0);
    QVERIFY(episode.fail());
    QVERIFY(!episode.fail());
    QVERIFY(!episode.fail());
    QVERIFY(episode.isFailing());
    QCOMPARE(episode.recover(), 3);
    QVERIFY(!episode.isFailing());
    QVERIFY(episode.fail());
}

void Test_files::lockLivesInTheUsersOwnFolder()
{
    const EnvironmentGuard lockDir("VELMORAN_LOCK_DIR");
    const EnvironmentGuard runtime("XDG_RUNTIME_DIR");
    // Unset so that XDG_RUNTIME_DIR alone decides the folder here; the guards above put both
    // variables back, also when a check returns early.
    qunsetenv("VELMORAN_LOCK_DIR");

    const QString own = file(u"runtime"_s);
    QVERIFY(QDir().mkpath(own));
    QVERIFY(QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", own.toLocal8Bit());
    QCOMPARE(SingleInstanceLock::lockDirectory(), own);
    SingleInstanceLock lock(u"velmoran-files-test"_s);
    // The slash is part of the comparison, so a sibling folder whose name merely begins with
    // "runtime" does not pass.
    QVERIFY(lock.fileName().startsWith(own + u'/'));
    QVERIFY(lock.tryEnter());

    // Without a runtime folder still a folder of the user's own, never the shared one.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = SingleInstanceLock::lockDirectory();
    QVERIFY(!fallback.isEmpty());
    QVERIFY(fallback != u"/tmp"_s);
    const QFileInfo info(fallback);
    QVERIFY(info.isDir());
    QCOMPARE(info.ownerId(), ::getuid());
    QCOMPARE(info.permissions() & kOthers, QFileDevice::Permissions());
}

void Test_files::quitSignalsReachTheEventLoop_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("TERM") << int(SIGTERM) << u"SIGTERM"_s;
    QTest::newRow("INT") << int(SIGINT) << u"SIGINT"_s;
    QTest::newRow("HUP") << int(SIGHUP) << u"SIGHUP"_s;
}

void Test_files::quitSignalsReachTheEventLoop()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    QObject owner;
    QList<int> received;
    // raise() returns only after the handler has run, so the empty list that follows shows that
    // the action was not called from within the handler. QTRY_COMPARE then runs the event loop,
    // which delivers the number.
    QVERIFY(QuitSignals::install([&](int number) { received.append(number); }, &owner));
    ::raise(signal);
    // The handler only notes it; the action runs from the event loop.
    QVERIFY(received.isEmpty());
    QTRY_COMPARE(received, QList<int>{signal});
    QCOMPARE(QuitSignals::signalName(signal), name);
}

// Gives the tests a QCoreApplication, whose event loop the waiting checks need, without a display.
QTEST_GUILESS_MAIN(Test_files)
#include "tst_files.moc"
