#include "platform/Clock.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "store/Backups.h"
#include "support/StoreFixture.h"

#include <QtTest>

namespace {

const QString kCompleted = QStringLiteral("Internal database backup successfully completed.");
const QStringList kNames = {QStringLiteral("Resources.db"), QStringLiteral("ResourcesStats.db"),
                            QStringLiteral("Security.db")};

QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Name to contents of everything in the backup folder; a directory shows with empty contents.
QMap<QString, QByteArray> backupFolder()
{
    QMap<QString, QByteArray> entries;
    const QDir dir(Paths::backupsDir());
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        entries.insert(entry.fileName(), entry.isFile() && file.open(QIODevice::ReadOnly)
                                             ? file.readAll()
                                             : QByteArray());
    }
    return entries;
}

QStringList generationNames(int generations)
{
    QStringList names;
    for (const QString& name : kNames) {
        for (int generation = 1; generation <= generations; ++generation)
            names.append(name + QStringLiteral(".backup") + QString::number(generation));
    }
    names.sort();
    return names;
}

} // namespace

class Test_backups : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void disabledMakesNoBackup_data();
    void disabledMakesNoBackup();
    void dueOnlyOnceTheIntervalHasPassed_data();
    void dueOnlyOnceTheIntervalHasPassed();
    void keepsThreeGenerations();
    void forcedBackupPostponesTheNextOne();
    void failedCopyKeepsEverything_data();
    void failedCopyKeepsEverything();

private:
    // Inserts a row tagged with the backup run into each of the three databases.
    void addMarker(int run);
    int completedLines() const;

    std::unique_ptr<StoreFixture> m_store;
};

void Test_backups::init()
{
    Clock::setFixedNow(at(2025, 3, 5, 12, 0, 0));
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
    QVERIFY(MyIdentity::DatabaseCreate());
    // Each test counts the lines it causes itself.
    QVERIFY(QFile::remove(MyLog_file()));
}

void Test_backups::cleanup()
{
    m_store.reset();
    Clock::useSystemClock();
}

void Test_backups::addMarker(int run)
{
    AppState& app = m_store->app();
    const QString marker = QStringLiteral("marker ") + QString::number(run);
    QVERIFY(m_store->addResource(marker));
    QVERIFY(m_store->addStatistics(marker, QStringLiteral("2025-03-05")));
    QVERIFY(app.DBSecurity.insertRecord(QStringLiteral("Security"),
                                        {{QStringLiteral("Identifier"), marker}}));
}

int Test_backups::completedLines() const
{
    return static_cast<int>(m_store->workspace().logMessages().count(kCompleted));
}
