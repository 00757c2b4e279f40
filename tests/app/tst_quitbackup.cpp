#include "platform/Paths.h"
#include "support/RealProgram.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kConnected = u"Successfully connected to all internal databases."_s;
const QString kCompleted = u"Internal database backup successfully completed."_s;

// Name to contents of every file in the backup folder.
QMap<QString, QByteArray> backupFolder()
{
    QMap<QString, QByteArray> files;
    const QDir dir(Paths::backupsDir());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(name, StoreFixture::contents(dir.filePath(name)));
    return files;
}

} // namespace

// The real program's backup at the quit, of a workspace file that something else has cut to
// nothing while the program runs: the copy is no sound database, so the backup is not made and
// says why, and the generations it would have pushed out stay as they were.
class Test_quitbackup : public QObject
{
    Q_OBJECT

private slots:
    void statisticsCutToNothingKeepsTheGenerations();
};

void Test_quitbackup::statisticsCutToNothingKeepsTheGenerations()
{
    StoreFixture store;
    QVERIFY(store.isReady());
    QVERIFY(store.addResource(u"kept"_s));
    QVERIFY(store.addStatistics(u"kept"_s, u"2025-03-04"_s));
    for (Database* db :
         {&store.app().DBResources, &store.app().DBResourcesStats, &store.app().DBSecurity})
        db->close();
    // Three generations told apart by their one resource.
    for (int generation = 1; generation <= 3; ++generation)
        QVERIFY(StoreFixture::makeBackupGeneration(generation, StoreFixture::builtInKey(),
                                                   u"generation-%1"_s.arg(generation)));
    const auto generations = backupFolder();
    QCOMPARE(generations.size(), 9);
    RealProgram program(store.workspace(), QString::fromUtf8(VLM_PROGRAM),
                        QString::fromUtf8(VLM_RESOURCES));
    QVERIFY(program.install());

    // A backup is due (none was ever made) and is made as the program quits.
    QVERIFY(program.start());
    QVERIFY(program.waitForLogMessage(kConnected, 1));
    QVERIFY(QFile::resize(Paths::databaseFile(u"ResourcesStats.db"_s), 0));
    QVERIFY(program.quit());

    const QStringList messages = store.workspace().logMessages();
    QVERIFY2(!messages.contains(kCompleted), qPrintable(messages.join(u'\n')));
    QVERIFY2(messages.contains(u"GlobalFunctions.BackupDatabases: ResourcesStats.db does not hold "
                               "a sound database (12: no table Statistics); the older backups are "
                               "kept; the backup was not made."_s),
             qPrintable(messages.join(u'\n')));
    QCOMPARE(messages.last(), u"Goodbye."_s);
    QCOMPARE(backupFolder(), generations);
}

QTEST_GUILESS_MAIN(Test_quitbackup)

#include "tst_quitbackup.moc"
