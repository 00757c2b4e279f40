#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/SqlDate.h"
#include "store/Leftovers.h"
#include "store/StatisticsWriter.h"
#include "support/RealProgram.h"
#include "support/StoreFixture.h"
#include "support/TestShard.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The password the user sets; the drive of the program takes words without blanks.
const QByteArray kPassword = "Kill-9-proof";
const QString kConnected = u"Successfully connected to all internal databases."_s;
const QString kSettled = u"Leftovers of an interrupted run settled: "_s;
const QStringList kTables = {u"Resources"_s, u"Statistics"_s, u"Security"_s};

// Every row of the three databases, as text, in key order.
using Contents = QList<QList<QStringList>>;

QString databaseFile(const QString& name)
{
    return Paths::databaseFile(name);
}

int environmentNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// The steps every replacement of files goes through, and whether the files are replaced once
// the program is killed there.
void addReplacementSteps(const QString& operation, const char* outcome)
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>(outcome);
    QTest::newRow("journal begun") << operation + u"-begun"_s << false;
    QTest::newRow("copies staged") << operation + u"-staged"_s << false;
    QTest::newRow("copies listed") << operation + u"-committed"_s << true;
    QTest::newRow("first file replaced") << operation + u"-replacing"_s << true;
    QTest::newRow("journal left") << operation + u"-replaced"_s << true;
}

QProcessEnvironment environment(const QString& stopAt, const QString& drive)
{
    QProcessEnvironment environment;
    if (!stopAt.isEmpty())
        environment.insert(u"VELMORAN_STOP_AT"_s, stopAt);
    if (!drive.isEmpty())
        environment.insert(u"VELMORAN_DRIVE"_s, drive);
    return environment;
}

} // namespace

// The real program, killed (SIGKILL) in the middle of an operation that replaces the three
// workspace databases (a password change, a restore, a backup), at each of its named steps and
// at random moments, then started again: every file opens under one key the user knows and is
// whole, the files hold exactly one side of the operation, the start settles what was left and
// says so in one log line, and nothing is left beside the files.
class Test_killedinthemiddle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void passwordChangeKilledAtEachStep_data();
    void passwordChangeKilledAtEachStep();
    void restoreKilledAtEachStep_data();
    void restoreKilledAtEachStep();
    void backupKilledAtEachStep_data();
    void backupKilledAtEachStep();
    void passwordChangeKilledAtRandomMoments();
    void quitFoldKilledWithItsSuperJournal();
    void deleteKilledInsideAStep();

private:
    // Paused resources (never checked while the program runs), `days` days of statistics
    // each and a security row, written through the fixture's connections.
    bool populate(const QString& tag, int resources, int days);
    void closeConnections();
    // The key among those the user knows that opens the file; empty when none or both do.
    static QByteArray keyOf(const QString& file);
    static Contents contentsOf(const QStringList& files, const QByteArray& key);
    static Contents liveContents(const QByteArray& key);
    static QString integrity(const QString& file, const QByteArray& key);
    // Files of the databases' and the backups' folders that are not databases or backups.
    static QStringList leftovers();
    int settledLines() const;
    // Starts the program again, answers the prompt if there is one, and quits it once the
    // databases are connected (the `starts`-th time in the log).
    void restartAndQuit(qsizetype starts);
    // Both folders' databases open under the one key and are whole.
    void verifyWholeUnder(const QByteArray& key);
    // The one log line of the start that settled the operation.
    void verifySettledOnce(const QString& operation, bool completed);

    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<RealProgram> m_program;
};

void Test_killedinthemiddle::init()
{
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
    m_program = std::make_unique<RealProgram>(m_store->workspace(), QString::fromUtf8(VLM_PROGRAM),
                                              QString::fromUtf8(VLM_RESOURCES));
    QVERIFY(m_program->install());
}

void Test_killedinthemiddle::cleanup()
{
    m_program.reset();
    m_store.reset();
}

bool Test_killedinthemiddle::populate(const QString& tag, int resources, int days)
{
    AppState& app = m_store->app();
    const QDate today = QDate::currentDate();
    if (!app.DBResources.beginTransaction() || !app.DBResourcesStats.beginTransaction())
        return false;
    for (int n = 0; n < resources; ++n) {
        const QString idTag = u"%1-%2"_s.arg(tag).arg(n, 5, 10, QLatin1Char('0'));
        QString lastCheck;
        for (int day = days - 1; day >= 0; --day) {
            const QString date = today.addDays(-day).toString(Qt::ISODate);
            QStringList entries;
            for (int hour = 8; hour < 11; ++hour) {
                lastCheck = u"%1 %2:00:00"_s.arg(date).arg(hour, 2, 10, QLatin1Char('0'));
                entries.append(lastCheck + (hour == 9 ? u",0,-1|"_s : u",1,%1|"_s.arg(n + hour)));
            }
            if (!app.DBResourcesStats.insertRecord(u"Statistics"_s,
                                                   {{u"RecordID"_s, date + u'|' + idTag},
                                                    {u"LogDate"_s, date},
                                                    {u"Resource"_s, idTag},
                                                    {u"ChecksTotal"_s, u"3"_s},
                                                    {u"ChecksSuccesses"_s, u"2"_s},
                                                    {u"ChecksErrors"_s, u"1"_s},
                                                    {u"ChecksFatalErrors"_s, u"0"_s},
                                                    {u"ChecksFatalErrorHours"_s, QString()},
                                                    {u"RawLogs"_s, entries.join(u'\n')}}))
                return false;
        }
        Record fields = StoreFixture::tcpResource(
            u"Resource "_s + idTag,
            {{u"StatusFlag"_s, u"FALSE"_s},
             {u"LastCheckResult"_s, u"TRUE"_s},
             {u"ConsecutiveFailedChecks"_s, u"0"_s},
             {u"LastCheckDate"_s,
              lastCheck.isEmpty() ? QString::fromLatin1(SqlDate::NeverChecked) : lastCheck}});
        if (!m_store->addResource(idTag, fields))
            return false;
    }
    return app.DBResources.commit() && app.DBResourcesStats.commit() &&
           app.DBSecurity.insertRecord(u"Security"_s,
                                       {{u"Identifier"_s, tag}, {u"Contents"_s, tag}});
}

void Test_killedinthemiddle::closeConnections()
{
    for (Database* db : {&m_store->app().DBResources, &m_store->app().DBResourcesStats,
                         &m_store->app().DBSecurity})
        db->close();
}

QByteArray Test_killedinthemiddle::keyOf(const QString& file)
{
    QByteArray found;
    for (const QByteArray& key : {StoreFixture::builtInKey(), kPassword}) {
        if (readRows(file, key, u"SELECT count(*) FROM sqlite_master"_s).isEmpty())
            continue;
        if (!found.isEmpty())
            return QByteArray();
        found = key;
    }
    return found;
}

Contents Test_killedinthemiddle::contentsOf(const QStringList& files, const QByteArray& key)
{
    Contents contents;
    for (qsizetype i = 0; i < files.size(); ++i)
        contents.append(
            readRows(files.at(i), key, u"SELECT * FROM %1 ORDER BY 1"_s.arg(kTables.at(i))));
    return contents;
}

Contents Test_killedinthemiddle::liveContents(const QByteArray& key)
{
    QStringList files;
    for (const QString& name : StoreFixture::databaseNames())
        files.append(databaseFile(name));
    return contentsOf(files, key);
}

QString Test_killedinthemiddle::integrity(const QString& file, const QByteArray& key)
{
    const auto rows = readRows(file, key, u"PRAGMA integrity_check"_s);
    return rows.isEmpty() ? u"not readable"_s : rows.first().join(u' ');
}

QStringList Test_killedinthemiddle::leftovers()
{
    QStringList found;
    const QStringList databases = StoreFixture::databaseNames();
    for (const QString& name :
         QDir(Paths::databasesDir()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!databases.contains(name))
            found.append(name);
    }
    static const QRegularExpression backup(
        u"^(Resources|ResourcesStats|Security)\\.db\\.backup[123]$"_s);
    for (const QString& name :
         QDir(Paths::backupsDir()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!backup.match(name).hasMatch())
            found.append(u"Backups/"_s + name);
    }
    return found;
}

int Test_killedinthemiddle::settledLines() const
{
    return int(m_store->workspace().logMessages().filter(kSettled).size());
}

void Test_killedinthemiddle::restartAndQuit(qsizetype starts)
{
    QVERIFY(
        m_program->start(environment(QString(), u"password:"_s + QString::fromUtf8(kPassword))));
    QVERIFY(m_program->waitForLogMessage(kConnected, starts));
    QVERIFY(m_program->quit());
}

void Test_killedinthemiddle::verifyWholeUnder(const QByteArray& key)
{
    for (const QString& name : StoreFixture::databaseNames()) {
        const QString file = databaseFile(name);
        QVERIFY2(keyOf(file) == key, qPrintable(name));
        QCOMPARE(integrity(file, key), u"ok"_s);
    }
    // A generation keeps the one key of the files it copied, one the user knew then.
    for (int generation = 1; generation <= 3; ++generation) {
        QByteArray generationKey;
        for (const QString& name : StoreFixture::databaseNames()) {
            const QString file = StoreFixture::backupFile(name, generation);
            if (!QFileInfo::exists(file))
                continue;
            const QByteArray backupKey = keyOf(file);
            QVERIFY2(!backupKey.isEmpty(), qPrintable(file));
            QVERIFY2(generationKey.isEmpty() || backupKey == generationKey, qPrintable(file));
            generationKey = backupKey;
            QCOMPARE(integrity(file, backupKey), u"ok"_s);
        }
    }
    QCOMPARE(leftovers(), QStringList());
}

void Test_killedinthemiddle::verifySettledOnce(const QString& operation, bool completed)
{
    QCOMPARE(m_store->workspace().logMessages().filter(kSettled),
             QStringList(kSettled + u"the interrupted "_s + operation + u" was "_s +
                         (completed ? u"completed."_s : u"undone."_s)));
}

void Test_killedinthemiddle::passwordChangeKilledAtEachStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("changed");
    QTest::newRow("journal begun") << u"keychange-begun"_s << false;
    QTest::newRow("first copy re-encrypted") << u"keychange-rekeyed-Resources.db"_s << false;
    QTest::newRow("second copy re-encrypted") << u"keychange-rekeyed-ResourcesStats.db"_s << false;
    QTest::newRow("third copy re-encrypted") << u"keychange-rekeyed-Security.db"_s << false;
    QTest::newRow("copies staged") << u"keychange-staged"_s << false;
    QTest::newRow("copies listed") << u"keychange-committed"_s << true;
    QTest::newRow("first file replaced") << u"keychange-replacing"_s << true;
    QTest::newRow("journal left") << u"keychange-replaced"_s << true;
}

void Test_killedinthemiddle::passwordChangeKilledAtEachStep()
{
    QFETCH(QString, step);
    QFETCH(bool, changed);
    QVERIFY(populate(u"kept"_s, 20, 7));
    closeConnections();
    const Contents before = liveContents(StoreFixture::builtInKey());
    QCOMPARE(before.at(0).size(), 20);

    QVERIFY(m_program->start(environment(step, u"keychange:"_s + QString::fromUtf8(kPassword))));
    QVERIFY(m_program->waitForOutput("Stopped at " + step.toUtf8()));
    QVERIFY(m_program->kill());

    restartAndQuit(2);
    const QByteArray key = changed ? kPassword : StoreFixture::builtInKey();
    verifyWholeUnder(key);
    QCOMPARE(liveContents(key), before);
    verifySettledOnce(u"password change"_s, changed);
}

void Test_killedinthemiddle::restoreKilledAtEachStep_data()
{
    addReplacementSteps(u"restore"_s, "restored");
}

void Test_killedinthemiddle::restoreKilledAtEachStep()
{
    QFETCH(QString, step);
    QFETCH(bool, restored);
    // The backup holds what the files held before rows were added to each of them.
    QVERIFY(populate(u"kept"_s, 20, 7));
    closeConnections();
    for (const QString& name : StoreFixture::databaseNames())
        QVERIFY(QFile::copy(databaseFile(name), StoreFixture::backupFile(name, 1)));
    const Contents backup = liveContents(StoreFixture::builtInKey());
    for (Database* db : {&m_store->app().DBResources, &m_store->app().DBResourcesStats,
                         &m_store->app().DBSecurity})
        QVERIFY(db->connect());
    QVERIFY(populate(u"added"_s, 5, 2));
    closeConnections();
    const Contents live = liveContents(StoreFixture::builtInKey());
    QCOMPARE(live.at(0).size(), 25);

    QVERIFY(m_program->start(environment(step, u"restore:1"_s)));
    QVERIFY(m_program->waitForOutput("Stopped at " + step.toUtf8()));
    QVERIFY(m_program->kill());

    restartAndQuit(2);
    verifyWholeUnder(StoreFixture::builtInKey());
    QCOMPARE(liveContents(StoreFixture::builtInKey()), restored ? backup : live);
    verifySettledOnce(u"restore from backup"_s, restored);
}

void Test_killedinthemiddle::backupKilledAtEachStep_data()
{
    addReplacementSteps(u"backup"_s, "made");
}

void Test_killedinthemiddle::backupKilledAtEachStep()
{
    QFETCH(QString, step);
    QFETCH(bool, made);
    QVERIFY(populate(u"kept"_s, 20, 7));
    closeConnections();
    const Contents live = liveContents(StoreFixture::builtInKey());
    // Three generations told apart by their one resource.
    QHash<QString, QByteArray> generations;
    for (int generation = 1; generation <= 3; ++generation) {
        QVERIFY(StoreFixture::makeBackupGeneration(generation, StoreFixture::builtInKey(),
                                                   u"generation-%1"_s.arg(generation)));
        for (const QString& name : StoreFixture::databaseNames())
            generations.insert(StoreFixture::backupFile(name, generation),
                               StoreFixture::contents(StoreFixture::backupFile(name, generation)));
    }

    // A backup is due (none was ever made) and is made as the program quits.
    QVERIFY(m_program->start(environment(step, QString())));
    QVERIFY(m_program->waitForLogMessage(kConnected, 1));
    QVERIFY(m_program->requestQuit());
    QVERIFY(m_program->waitForOutput("Stopped at " + step.toUtf8()));
    QVERIFY(m_program->kill());

    // The backups as the next start leaves them, before it quits and makes one again.
    QVERIFY(m_program->start());
    QVERIFY(m_program->waitForLogMessage(kConnected, 2));
    QCOMPARE(leftovers(), QStringList());
    for (const QString& name : StoreFixture::databaseNames()) {
        for (int generation = made ? 2 : 1; generation <= 3; ++generation) {
            const QString file = StoreFixture::backupFile(name, generation);
            const QString was = StoreFixture::backupFile(name, made ? generation - 1 : generation);
            QVERIFY2(StoreFixture::contents(file) == generations.value(was), qPrintable(file));
        }
    }
    // The newest generation, once made, is a copy of the live files.
    if (made) {
        QStringList newest;
        for (const QString& name : StoreFixture::databaseNames())
            newest.append(StoreFixture::backupFile(name, 1));
        QCOMPARE(contentsOf(newest, StoreFixture::builtInKey()), live);
    }
    QVERIFY(m_program->quit());

    verifyWholeUnder(StoreFixture::builtInKey());
    QCOMPARE(liveContents(StoreFixture::builtInKey()), live);
    verifySettledOnce(u"backup"_s, made);
}

// Killed while the quit folds a waiting result into its day's row, one transaction across the
// two statistics files, as soon as the engine has made the super-journal: the next start
// removes what the engine left (the super-journal, the journals that never got to name it)
// and says so in one line; the result is still waiting and that run's quit folds it.
void Test_killedinthemiddle::quitFoldKilledWithItsSuperJournal()
{
    const QString step = u"engine-super-journal-made"_s;
    QVERIFY(populate(u"kept"_s, 2, 2));
    AppState& app = m_store->app();
    StatisticsWriter writer(app.DBResources, app.DBResourcesStats);
    QVERIFY(writer.attach());
    QVERIFY(writer.append({u"kept-00001"_s, QDateTime::currentDateTime(), true, false, 12}));
    closeConnections();
    const Contents before = liveContents(StoreFixture::builtInKey());

    QVERIFY(m_program->start(environment(step, QString())));
    QVERIFY(m_program->waitForLogMessage(kConnected, 1));
    QVERIFY(m_program->requestQuit());
    QVERIFY(m_program->waitForOutput("Stopped at " + step.toUtf8()));
    QVERIFY(m_program->kill());
    const QStringList left = leftovers();
    QVERIFY2(!left.filter(QRegularExpression(u"^Resources\\.db-mj"_s)).isEmpty(),
             qPrintable(left.join(u", "_s)));

    QVERIFY(m_program->start());
    QVERIFY(m_program->waitForLogMessage(kConnected, 2));
    QCOMPARE(leftovers(), QStringList());
    QCOMPARE(m_store->workspace().logMessages().filter(kSettled),
             QStringList(kSettled + u"journals of transactions cut short were removed."_s));
    // Nothing of the fold reached either file.
    QCOMPARE(liveContents(StoreFixture::builtInKey()), before);
    QVERIFY(m_program->quit());

    verifyWholeUnder(StoreFixture::builtInKey());
    // Two days of three checks each, and the one that waited.
    QCOMPARE(readRows(databaseFile(u"ResourcesStats.db"_s), StoreFixture::builtInKey(),
                      u"SELECT sum(ChecksTotal) FROM Statistics WHERE Resource = 'kept-00001'"_s),
             QList<QStringList>({{u"7"_s}}));
}

// Kills at moments drawn at random over the time a change takes, changing to the password and
// back. VLM_KILL_RESOURCES, VLM_KILLS and VLM_KILL_SEED set the size, the number of kills and
// the seed (bench/killed_in_the_middle.sh runs the full size).
void Test_killedinthemiddle::passwordChangeKilledAtRandomMoments()
{
    const int resources = environmentNumber("VLM_KILL_RESOURCES", 200);
    const int kills = environmentNumber("VLM_KILLS", 3);
    const quint32 seed = quint32(
        environmentNumber("VLM_KILL_SEED", int(QRandomGenerator::global()->bounded(1 << 30))));
    qInfo("Random kills: seed %u (VLM_KILL_SEED), %d resources, %d kills", seed, resources, kills);
    QRandomGenerator random(seed);

    QVERIFY(populate(u"kept"_s, resources, 7));
    closeConnections();
    const Contents before = liveContents(StoreFixture::builtInKey());
    QCOMPARE(before.at(0).size(), resources);
    const QString password = QString::fromUtf8(kPassword);

    // One change left to end, for how long a change takes.
    QVERIFY(m_program->start(environment(QString(), u"keychange:"_s + password)));
    QVERIFY(m_program->waitForOutput("Driven keychange begun"));
    QElapsedTimer changing;
    changing.start();
    QVERIFY(m_program->waitForOutput("Driven keychange done"));
    const qint64 changeMs = std::max<qint64>(changing.elapsed(), 1);
    qInfo("An uninterrupted change took %lld ms", changeMs);
    QVERIFY(m_program->quit());
    QByteArray key = kPassword;
    qsizetype starts = 1;

    for (int kill = 1; kill <= kills; ++kill) {
        // To the password from the built-in key, to the factory default from the password.
        const QString target = key == kPassword ? QString() : password;
        QVERIFY(m_program->start(
            environment(QString(), u"password:"_s + password + u" keychange:"_s + target)));
        QVERIFY(m_program->waitForOutput("Driven keychange begun"));
        ++starts;
        const int delayMs = int(random.bounded(quint32(changeMs + changeMs / 10 + 1)));
        QTest::qWait(delayMs);
        QVERIFY(m_program->kill());
        // The engine's own journal beside a live file is rolled back when the file opens; one
        // killed before its header was written is no journal to the engine, and the start
        // removes it as it settles any other file left, and says so.
        bool left = false;
        const QStringList leftBehind = leftovers();
        for (const QString& file : leftBehind) {
            const bool engineJournal = file.endsWith(u"-journal"_s) &&
                                       StoreFixture::databaseNames().contains(file.chopped(8));
            left = left || !engineJournal || Leftovers::journalHeaderIsZero(databaseFile(file));
        }

        const int settledBefore = settledLines();
        restartAndQuit(++starts);
        key = keyOf(databaseFile(u"Security.db"_s));
        // The start settles the files it finds before it opens the databases, and the journals
        // cut short once they are open: a line for each that found something (a kill inside the
        // forced backup, with a journal just begun, leaves work for both).
        QStringList settledNow =
            m_store->workspace().logMessages().filter(kSettled).mid(settledBefore);
        qInfo("Kill %d after %d ms: %s left; %s; the files are under the %s", kill, delayMs,
              leftBehind.isEmpty() ? "nothing" : qPrintable(leftBehind.join(u", "_s)),
              settledNow.isEmpty() ? "nothing settled" : qPrintable(settledNow.join(u" "_s)),
              key == kPassword ? "password" : "built-in key");
        QVERIFY(!key.isEmpty());
        verifyWholeUnder(key);
        QCOMPARE(liveContents(key), before);
        QCOMPARE(!settledNow.isEmpty(), left);
        QVERIFY2(settledNow.size() <= 2 && settledNow.removeDuplicates() == 0,
                 qPrintable(settledNow.join(u" "_s)));
        if (QTest::currentTestFailed())
            return;
    }
}

// A command on the selected resources writes both files in one transaction a step: killed with
// a step's rows and statistics written and not committed, the program starts again with every
// file whole and every resource as it was, with its statistics.
void Test_killedinthemiddle::deleteKilledInsideAStep()
{
    QVERIFY(populate(u"kept"_s, 20, 7));
    closeConnections();
    const Contents live = liveContents(StoreFixture::builtInKey());

    QVERIFY(m_program->start(environment(u"command-step-written"_s, u"delete:all"_s)));
    QVERIFY(m_program->waitForOutput("Stopped at command-step-written"));
    QVERIFY(m_program->kill());

    restartAndQuit(2);
    verifyWholeUnder(StoreFixture::builtInKey());
    QCOMPARE(liveContents(StoreFixture::builtInKey()), live);
}

VLM_TEST_MAIN_SHARDED(Test_killedinthemiddle)
#include "tst_killedinthemiddle.moc"
