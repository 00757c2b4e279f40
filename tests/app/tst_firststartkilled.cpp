#include "platform/BuiltInKey.h"
#include "platform/Paths.h"
#include "settings/MyLog.h"
#include "store/Backups.h"
#include "store/WorkspaceDatabases.h"
#include "support/RealProgram.h"
#include "support/TestShard.h"
#include "support/TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kConnected = u"Successfully connected to all internal databases."_s;
const QString kGoodbye = u"Goodbye."_s;
const QString kSettings = u"AppSettings.db"_s;
const QStringList kWorkspaceFiles = {u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s};

// The steps of a file's first writes: the file made by the engine (no octet yet), its encrypted
// header written (one page), and its schema half written.
enum class Step { Made, Header, Schema };

QString stepName(Step step, const QString& name)
{
    static const char* const steps[] = {"create-made-", "create-header-", "create-schema-"};
    return QString::fromLatin1(steps[int(step)]) + name;
}

QByteArray builtInKey()
{
    return QByteArray(kBuiltInDatabaseKey);
}

QString fileOf(const QString& name)
{
    return name == kSettings ? Paths::systemFile(name) : Paths::databaseFile(name);
}

QProcessEnvironment stoppingAt(const QString& step)
{
    QProcessEnvironment environment;
    environment.insert(u"VELMORAN_STOP_AT"_s, step);
    return environment;
}

QString madeAgain(const QString& name)
{
    return name == kSettings
               ? u"Database AppSettings.db holds nothing: a start that never finished left it; "
                 "it is made again."_s
               : u"Database "_s + name +
                     u" holds nothing and has no backup: a start that never finished left it; "
                     "it is made again."_s;
}

QStringList errorLines(const QStringList& lines)
{
    QStringList errors;
    for (const QString& line : lines) {
        if (MyLog::levelOf(line) == MyLog::Error)
            errors.append(line);
    }
    return errors;
}

// What the file holds under the built-in key: its schema (type and name of each entry but the
// engine's own) and, for the two files whose rows are written with it, those rows.
QList<QStringList> contentsOf(const QString& name)
{
    const QString file = fileOf(name);
    QList<QStringList> contents =
        readRows(file, builtInKey(),
                 u"SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite^_%' ESCAPE '^' "
                 "ORDER BY name"_s);
    if (name == QLatin1String("Security.db"))
        contents += readRows(file, builtInKey(), u"SELECT * FROM Security"_s);
    if (name == kSettings)
        contents +=
            readRows(file, builtInKey(), u"SELECT Value FROM Configuration WHERE Label = 'ID'"_s);
    return contents;
}

} // namespace

// The real program's first start, on an application folder without a workspace, killed
// (SIGKILL) at each of the first writes of each file it makes, then started again: a file that
// the kill left holding nothing, and of which no backup exists, is made again and the log says
// so; every file then holds its whole schema under the built-in key, the main window opens and
// the program quits cleanly. A file that holds nothing while a backup of it exists is named
// with its backups, as any file that cannot be used, and left as it is.
class Test_firststartkilled : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settingsKilledAtEachStep_data();
    void settingsKilledAtEachStep();
    void workspaceKilledAtEachStep_data();
    void workspaceKilledAtEachStep();
    void killedBesideABackup_data();
    void killedBesideABackup();

private:
    // Starts the program stopping at the step, and kills it there.
    void killAt(const QString& step);
    // Starts it again: the start goes on to the main window, the log says that the file was
    // made again (and no other), and the program quits cleanly; every file is whole.
    void verifyStartsAgain(const QString& name);
    void killedAtEachStep_data(const QStringList& names);
    void killedAtEachStep();

    std::unique_ptr<TestWorkspace> m_folder;
    std::unique_ptr<RealProgram> m_program;
};

void Test_firststartkilled::init()
{
    m_folder = std::make_unique<TestWorkspace>();
    m_program = std::make_unique<RealProgram>(*m_folder, QString::fromUtf8(VLM_PROGRAM),
                                              QString::fromUtf8(VLM_RESOURCES));
    QVERIFY(m_program->install());
    QVERIFY(!QFileInfo::exists(Paths::workspaceDir()));
}

void Test_firststartkilled::cleanup()
{
    m_program.reset();
    m_folder.reset();
}

void Test_firststartkilled::killAt(const QString& step)
{
    QVERIFY(m_program->start(stoppingAt(step)));
    QVERIFY(m_program->waitForOutput("Stopped at " + step.toUtf8()));
    QVERIFY(m_program->kill());
}

void Test_firststartkilled::verifyStartsAgain(const QString& name)
{
    const qsizetype before = m_folder->logLines().size();
    // The quit question, asked through the main window's menu, shows that its start is done.
    QProcessEnvironment drive;
    drive.insert(u"VELMORAN_DRIVE"_s, u"question:quit"_s);
    QVERIFY(m_program->start(drive));
    QVERIFY(m_program->waitForOutput("Driven question quit open"));
    QVERIFY(m_program->quit());

    const QStringList lines = m_folder->logLines().mid(before);
    const QStringList run = m_folder->logMessages().mid(before);
    QVERIFY2(errorLines(lines).isEmpty(), qPrintable(lines.join(u'\n')));
    QVERIFY2(run.contains(kConnected), qPrintable(lines.join(u'\n')));
    QCOMPARE(run.last(), kGoodbye);

    // Whole under the built-in key.
    const QStringList index = {u"index"_s, u"Index1"_s};
    QCOMPARE(contentsOf(u"Resources.db"_s),
             QList<QStringList>({index, {u"table"_s, u"Resources"_s}}));
    QCOMPARE(contentsOf(u"ResourcesStats.db"_s),
             QList<QStringList>({index, {u"table"_s, u"Statistics"_s}}));
    QCOMPARE(contentsOf(u"Security.db"_s),
             QList<QStringList>({{u"table"_s, u"Security"_s}, {u"Kelvor"_s, u"1977-09-01"_s}}));
    QCOMPARE(contentsOf(kSettings),
             QList<QStringList>({{u"table"_s, u"Configuration"_s}, {u"Velmoran"_s}}));
    // Nothing left beside the files: an engine journal of the file made before least of all.
    QCOMPARE(QDir(Paths::databasesDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             kWorkspaceFiles);
    QVERIFY(!QFileInfo::exists(fileOf(kSettings) + u"-journal"_s));
    // The log says which file was made again, and only that one.
    QCOMPARE(run.filter(u"it is made again"_s), QStringList(madeAgain(name)));
    QVERIFY(run.contains(name + u" successfully created."_s));
}

void Test_firststartkilled::killedAtEachStep_data(const QStringList& names)
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("step");
    // The octets the kill leaves in the file; -1 where that is not told.
    QTest::addColumn<qint64>("octets");
    for (const QString& name : names) {
        QTest::addRow("%s made", qPrintable(name)) << name << int(Step::Made) << qint64(0);
        QTest::addRow("%s header written", qPrintable(name))
            << name << int(Step::Header) << qint64(1024);
        QTest::addRow("%s schema half written", qPrintable(name))
            << name << int(Step::Schema) << qint64(-1);
    }
}

void Test_firststartkilled::killedAtEachStep()
{
    QFETCH(QString, name);
    QFETCH(int, step);
    QFETCH(qint64, octets);

    killAt(stepName(Step(step), name));
    if (octets >= 0)
        QCOMPARE(QFileInfo(fileOf(name)).size(), octets);

    verifyStartsAgain(name);
}

void Test_firststartkilled::settingsKilledAtEachStep_data()
{
    killedAtEachStep_data({kSettings});
}

void Test_firststartkilled::settingsKilledAtEachStep()
{
    killedAtEachStep();
}

void Test_firststartkilled::workspaceKilledAtEachStep_data()
{
    killedAtEachStep_data(kWorkspaceFiles);
}

void Test_firststartkilled::workspaceKilledAtEachStep()
{
    killedAtEachStep();
}

void Test_firststartkilled::killedBesideABackup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("generation");
    int generation = 0;
    for (const QString& name : kWorkspaceFiles) {
        for (const Step step : {Step::Made, Step::Header}) {
            generation = generation % 3 + 1;
            QTest::addRow("%s %s, generation %d", qPrintable(name),
                          step == Step::Made ? "made" : "header written", generation)
                << name << int(step) << generation;
        }
    }
}

void Test_firststartkilled::killedBesideABackup()
{
    QFETCH(QString, name);
    QFETCH(int, step);
    QFETCH(int, generation);
    killAt(stepName(Step(step), name));
    // A generation of that file alone, as a user may have put back by hand: the file that holds
    // nothing may be the one a backup was to replace.
    QVERIFY(GlobalFunctions::CreateDatabase(name, Backups::generationFile(name, generation),
                                            builtInKey()));
    const QByteArray left = [&] {
        QFile file(fileOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }();
    const qsizetype before = m_folder->logMessages().size();

    QVERIFY(m_program->start());
    const QString named = u"App.StartupTasks: Connection to the internal databases failed. "_s +
                          name + u" cannot be used (12: no table "_s + workspaceTable(name) +
                          u"); the file is left as it is. Its backups are in "
                          "./Workspace/Databases/Backups/."_s;
    QVERIFY(m_program->waitForLogMessage(named, 1));
    QVERIFY(m_program->quit());

    const QStringList run = m_folder->logMessages().mid(before);
    QVERIFY2(!run.contains(kConnected), qPrintable(run.join(u'\n')));
    QVERIFY2(run.filter(u"made again"_s).isEmpty(), qPrintable(run.join(u'\n')));
    QFile file(fileOf(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), left);
}

VLM_TEST_MAIN_SHARDED(Test_firststartkilled)
#include "tst_firststartkilled.moc"
