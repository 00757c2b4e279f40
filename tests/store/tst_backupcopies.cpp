#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "store/Backups.h"
#include "store/DamageMarks.h"
#include "store/WorkspaceDatabases.h"
#include "support/StoreFixture.h"

#include <QCryptographicHash>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kCompleted = u"Internal database backup successfully completed."_s;

// Name to digest of everything in the backup folder; a directory shows with an empty digest.
QMap<QString, QByteArray> backupFolder()
{
    QMap<QString, QByteArray> entries;
    const QDir dir(Paths::backupsDir());
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        entries.insert(entry.fileName(),
                       entry.isFile() && file.open(QIODevice::ReadOnly)
                           ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                           : QByteArray());
    }
    return entries;
}

// What becomes of a live file while the program has it open.
enum class Shape {
    CutToNothing,     // truncated to 0 octets in place
    EmptyUnderTheKey, // replaced by a database under the key that holds no table
    UnderAnotherKey,  // replaced by a database, its table included, under another key
};

// A database made beside the live file and moved over it, as a tool that replaces a file does:
// the program's connection keeps reading the file it opened, the path names the new one.
bool replace(const QString& name, const QByteArray& key, bool withTable)
{
    const QString live = Paths::databaseFile(name);
    const QString made = live + u".replacement"_s;
    if (withTable) {
        if (!GlobalFunctions::CreateDatabase(name, made, key))
            return false;
    } else {
        Database empty(made, key);
        if (!empty.create())
            return false;
    }
    return std::rename(QFile::encodeName(made).constData(), QFile::encodeName(live).constData()) ==
           0;
}

} // namespace

// The quit's backup of a workspace file that is no longer the database the program opened:
// each staged copy is read as the start reads the live files, with the key in use and for its
// table, before any generation moves. A copy that is not the database is named with the
// engine's words, the backup is not made, the generations stay byte for byte and nothing staged
// is left; the file is not taken for damaged.
class Test_backupcopies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copyThatIsNoSoundDatabaseKeepsTheGenerations_data();
    void copyThatIsNoSoundDatabaseKeepsTheGenerations();

private:
    std::unique_ptr<StoreFixture> m_store;
};

void Test_backupcopies::init()
{
    Clock::setFixedNow(QDateTime(QDate(2025, 3, 5), QTime(12, 0)));
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
    QVERIFY(MyIdentity::DatabaseCreate());
}

void Test_backupcopies::cleanup()
{
    m_store.reset();
    Clock::useSystemClock();
}

void Test_backupcopies::copyThatIsNoSoundDatabaseKeepsTheGenerations_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<bool>("ownThread"); // as the password change backs up, else as the quit
    QTest::addColumn<QString>("why");    // the engine's words

    const QString notADatabase = u"26: file is encrypted or is not a database"_s;
    for (const QString& name : StoreFixture::databaseNames()) {
        const QString noTable = u"12: no table "_s + workspaceTable(name);
        QTest::addRow("%s cut to nothing", qPrintable(name))
            << name << Shape::CutToNothing << false << noTable;
        QTest::addRow("%s replaced by an empty database under the key", qPrintable(name))
            << name << Shape::EmptyUnderTheKey << false << noTable;
        QTest::addRow("%s replaced by a database under another key", qPrintable(name))
            << name << Shape::UnderAnotherKey << false << notADatabase;
    }
    QTest::newRow("ResourcesStats.db cut to nothing, on a thread of its own")
        << u"ResourcesStats.db"_s << Shape::CutToNothing << true << u"12: no table Statistics"_s;
    QTest::newRow("Security.db replaced by an empty database under the key, on a thread of its own")
        << u"Security.db"_s << Shape::EmptyUnderTheKey << true << u"12: no table Security"_s;
}

void Test_backupcopies::copyThatIsNoSoundDatabaseKeepsTheGenerations()
{
    QFETCH(QString, name);
    QFETCH(Shape, shape);
    QFETCH(bool, ownThread);
    QFETCH(QString, why);
    AppState& app = m_store->app();
    app.ConfigDetails.insert(ConfigKey::DatabaseBackupInterval, 5);
    for (int run = 1; run <= 3; ++run) {
        QVERIFY(m_store->writeToEach(u"run "_s + QString::number(run)));
        QVERIFY(GlobalFunctions::BackupDatabases(true));
    }
    const auto folder = backupFolder();
    QCOMPARE(folder.size(), 9);
    const QVariant last = MyIdentity::ConfigRead().value(ConfigKey::LastDatabaseBackup);
    const QString file = Paths::databaseFile(name);
    switch (shape) {
    case Shape::CutToNothing:
        QVERIFY(QFile::resize(file, 0));
        break;
    case Shape::EmptyUnderTheKey:
        QVERIFY(replace(name, StoreFixture::builtInKey(), false));
        break;
    case Shape::UnderAnotherKey:
        QVERIFY(replace(name, "another key", true));
        break;
    }
    QStringList told;
    Database::setDamageObserver([&told](const QString& where, const QString& error) {
        told.append(where + u": "_s + error);
    });
    const auto forget = qScopeGuard([] { Database::setDamageObserver(nullptr); });
    const qsizetype linesBefore = m_store->workspace().logMessages().size();

    bool made = true;
    if (ownThread) {
        Backups::Run run;
        QVERIFY(run.begin(true));
        QString failure;
        const std::unique_ptr<QThread> thread(
            QThread::create([&run, &failure] { failure = run.make(); }));
        thread->start();
        thread->wait();
        made = run.end(failure);
    } else {
        made = GlobalFunctions::BackupDatabases(true);
    }

    const QStringList added = m_store->workspace().logMessages().mid(linesBefore);
    QVERIFY2(!made, qPrintable(added.join(u'\n')));
    QVERIFY2(!added.contains(kCompleted), qPrintable(added.join(u'\n')));
    QVERIFY2(added.contains(u"GlobalFunctions.BackupDatabases: "_s + name +
                            u" does not hold a sound database ("_s + why +
                            u"); the older backups are kept; the backup was not made."_s),
             qPrintable(added.join(u'\n')));
    QCOMPARE(backupFolder(), folder);
    QCOMPARE(MyIdentity::ConfigRead().value(ConfigKey::LastDatabaseBackup), last);
    // Nothing shows damage: the file is named, not marked.
    QCOMPARE(told, QStringList());
    QVERIFY(!DamageMarks::remembered(file));
}

QTEST_GUILESS_MAIN(Test_backupcopies)

#include "tst_backupcopies.moc"
