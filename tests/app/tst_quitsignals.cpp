#include "platform/BuiltInKey.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/SingleInstanceLock.h"
#include "store/DamageMarks.h"
#include "support/RealProgram.h"
#include "support/TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <optional>

#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

const QString kLockName = u"VLM198314122015"_s;
const QString kFirstStart =
    u"My first time here... the software has been initialized successfully."_s;
const QString kConnected = u"Successfully connected to all internal databases."_s;
const QString kSystemQuit = u"Quit requested by the system (SIGTERM)."_s;
const QString kBackedUp = u"Internal database backup successfully completed."_s;
const QString kGoodbye = u"Goodbye."_s;

QProcessEnvironment drive(const QString& words)
{
    QProcessEnvironment environment;
    environment.insert(u"VELMORAN_DRIVE"_s, words);
    return environment;
}

} // namespace

// The real program in an application folder of its own, ended by a signal as a logout or
// `kill` would end it.
class TestQuitSignals : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_workspace = std::make_unique<TestWorkspace>();
        m_program = std::make_unique<RealProgram>(*m_workspace, QString::fromUtf8(VLM_PROGRAM),
                                                  QString::fromUtf8(VLM_RESOURCES));
        QVERIFY(m_program->install());
        m_runtime = m_workspace->file(u"runtime"_s);
        QVERIFY(QDir().mkpath(m_runtime));
        QVERIFY(QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
    }
    void cleanup()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
        m_program.reset();
        m_workspace.reset();
    }

    void signalQuitsInOrder_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("TERM") << int(SIGTERM) << u"SIGTERM"_s;
        QTest::newRow("INT") << int(SIGINT) << u"SIGINT"_s;
        QTest::newRow("HUP") << int(SIGHUP) << u"SIGHUP"_s;
    }

    void signalQuitsInOrder()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // The lock goes to the user's runtime folder when nothing moves it.
        environment.remove(u"VELMORAN_LOCK_DIR"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(m_workspace->file(u"velmoran"_s), {});
        QVERIFY(m_process.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_workspace->logMessages().contains(
                u"My first time here... the software has been initialized successfully."_s),
            60000);
        QVERIFY(QFile::exists(QDir(m_runtime).filePath(kLockName + u".lock"_s)));

        QCOMPARE(::kill(static_cast<pid_t>(m_process.processId()), signal), 0);
        QVERIFY(m_process.waitForFinished(60000));
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_process.exitCode(), 0);

        const QStringList messages = m_workspace->logMessages();
        const qsizetype quit =
            messages.indexOf(u"Quit requested by the system ("_s + name + u")."_s);
        QVERIFY2(quit >= 0, qPrintable(messages.join(u'\n')));
        // Housekeeping and the first backup run as at a confirmed quit; "Goodbye." is last.
        QCOMPARE(messages.mid(quit),
                 QStringList({u"Quit requested by the system ("_s + name + u")."_s,
                              u"Internal database backup successfully "
                              "completed."_s,
                              u"Goodbye."_s}));
        qputenv("VELMORAN_LOCK_DIR", m_runtime.toLocal8Bit());
        SingleInstanceLock next(kLockName);
        QVERIFY(next.tryEnter());
    }

    // A quit signal ends the program whatever modal question is open, also one asked by a
    // confirmed quit: the question goes unanswered, nothing unsaved is saved, the shutdown
    // runs as at a confirmed quit, and the next start finds every file whole.
    void signalEndsAnyQuestion_data()
    {
        QTest::addColumn<QString>("question");
        // What the program logs from the signal on: the backup is due at the first quit only,
        // and a start that did not get through opened no database.
        QTest::addColumn<QStringList>("ending");
        const QStringList backedUp = {kSystemQuit, kBackedUp, kGoodbye};
        const QStringList plain = {kSystemQuit, kGoodbye};
        QTest::newRow("quit confirmation") << u"quit"_s << backedUp;
        QTest::newRow("preferences: save changes?") << u"preferences-save"_s << backedUp;
        QTest::newRow("preferences: incomplete") << u"preferences-incomplete"_s << backedUp;
        QTest::newRow("editor: discard input?") << u"editor-discard"_s << backedUp;
        QTest::newRow("restore: confirmation") << u"restore"_s << plain;
        QTest::newRow("password window") << u"password-window"_s << backedUp;
        QTest::newRow("start: password prompt") << u"password-prompt"_s << plain;
        QTest::newRow("start: already running") << u"already-running"_s << plain;
    }

    void signalEndsAnyQuestion()
    {
        QFETCH(QString, question);
        QFETCH(QStringList, ending);
        // The program's lock and the test's in this test's own folder.
        qputenv("VELMORAN_LOCK_DIR", m_runtime.toLocal8Bit());
        RealProgram& program = *m_program;
        // What the next start needs to get through.
        QProcessEnvironment again;
        std::optional<SingleInstanceLock> other;
        if (question == u"password-prompt") {
            QVERIFY(program.start(drive(u"keychange:secret"_s)));
            QVERIFY(program.waitForOutput("Driven keychange done"));
            QVERIFY(program.quit());
            again = drive(u"password:secret"_s);
        } else if (question == u"restore") {
            // A first run makes the backup to restore.
            QVERIFY(program.start());
            QVERIFY(program.waitForLogMessage(kFirstStart, 1));
            QVERIFY(program.quit());
        }
        if (question == u"already-running") {
            other.emplace(kLockName);
            QVERIFY(other->tryEnter());
        }

        QVERIFY(program.start(drive(u"question:"_s + question)));
        QVERIFY(program.waitForOutput("Driven question " + question.toUtf8() + " open"));
        const qsizetype before = m_workspace->logMessages().size();
        QVERIFY(program.quit(30000));

        const QStringList run = m_workspace->logMessages().mid(before);
        const qsizetype quit = run.indexOf(kSystemQuit);
        QVERIFY2(quit >= 0, qPrintable(run.join(u'\n')));
        QCOMPARE(run.mid(quit), ending);
        // The unsaved edits were not saved.
        QVERIFY(run.filter(u"Software configuration saved"_s).isEmpty());
        if (other)
            other->release();

        // Every file whole, the lock free.
        const qsizetype restarted = m_workspace->logMessages().size();
        const qsizetype connected = m_workspace->logMessages().count(kConnected);
        QVERIFY(program.start(again));
        QVERIFY(program.waitForLogMessage(kConnected, connected + 1));
        QVERIFY(program.quit());
        QVERIFY(m_workspace->logMessages().mid(restarted).filter(u"cannot be used"_s).isEmpty());
    }

    // A quit signal while the start reads a file whole, remembered as damaged without a page
    // (minutes on a file of gigabytes): the reading ends, the start goes no further, and the
    // program ends at once without writing to the files it had opened; the damage stays
    // remembered. The next start reads the file whole again.
    void signalDuringTheStartsWholeReadEndsIt()
    {
        qputenv("VELMORAN_LOCK_DIR", m_runtime.toLocal8Bit());
        RealProgram& program = *m_program;
        QVERIFY(program.start());
        QVERIFY(program.waitForLogMessage(kFirstStart, 1));
        QVERIFY(program.quit());
        // Rows enough for the reading to go on long after the step where it stops.
        const QString stats = Paths::databaseFile(u"ResourcesStats.db"_s);
        {
            Database db(stats, QByteArray(kBuiltInDatabaseKey));
            QVERIFY(db.connect());
            QVERIFY(db.execute(
                u"WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 2000) "
                "INSERT INTO Statistics (RecordID, LogDate, Resource, RawLogs) SELECT "
                "'2025-01-01|' || n, '2025-01-01', n, printf('%.2500c', '1') FROM k"_s));
        }
        QVERIFY(DamageMarks::remember(stats, u"11: database disk image is malformed"_s));

        const qsizetype before = m_workspace->logMessages().size();
        QProcessEnvironment stop;
        stop.insert(u"VELMORAN_STOP_AT"_s, u"whole-read-under-way"_s);
        QVERIFY(program.start(stop));
        QVERIFY(program.waitForOutput("Stopped at whole-read-under-way"));
        // The signal waits while the program stands still, and comes as it goes on reading.
        QVERIFY(program.requestQuit());
        QVERIFY(program.resume());
        QVERIFY(program.waitForExit());

        const QStringList run = m_workspace->logMessages().mid(before);
        const qsizetype quit = run.indexOf(kSystemQuit);
        QVERIFY2(quit >= 0, qPrintable(run.join(u'\n')));
        const QStringList ending = run.mid(quit);
        QVERIFY2(ending.size() == 3 && ending.last() == kGoodbye &&
                     ending.at(1).contains(QRegularExpression(
                         u"^App\\.StartupTasks: The reading of ResourcesStats\\.db ends at "
                         "[0-9]+ % for the quit; the damage found before is still "
                         "remembered\\.$"_s)),
                 qPrintable(run.join(u'\n')));
        QVERIFY(DamageMarks::remembered(stats));

        const qsizetype restarted = m_workspace->logMessages().size();
        const qsizetype connected = m_workspace->logMessages().count(kConnected);
        QVERIFY(program.start());
        QVERIFY(program.waitForLogMessage(kConnected, connected + 1));
        QVERIFY(program.quit());
        const QStringList next = m_workspace->logMessages().mid(restarted);
        QVERIFY2(next.contains(u"App.StartupTasks: ResourcesStats.db was read whole and found "
                               "sound; the damage found before is forgotten."_s),
                 qPrintable(next.join(u'\n')));
    }

private:
    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<RealProgram> m_program;
    QString m_runtime;
    // The program started by hand, for what `RealProgram` does not do: another signal than
    // SIGTERM, and an environment without the lock folder's variable.
    QProcess m_process;
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
