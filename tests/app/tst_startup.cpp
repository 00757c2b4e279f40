#include "app/App.h"
#include "core/QuitRequest.h"
#include "platform/BuiltInKey.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/SingleInstanceLock.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "store/WorkspaceDatabases.h"
#include "support/TestWorkspace.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/WSoftwareErrorMessage.h"
#include "ui/main/WMain.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QStringList kDatabases = {QStringLiteral("Resources.db"), QStringLiteral("ResourcesStats.db"),
                                QStringLiteral("Security.db")};

void clickButton(QWidget* window, const QString& name)
{
    auto* button = window->findChild<QPushButton*>(name);
    QVERIFY2(button, qPrintable(name));
    button->click();
}

// Copies a whole application folder, as a user moving the program would.
void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir())
            copyFolder(entry.filePath(), target);
        else
            QFile::copy(entry.filePath(), target);
    }
}

QStringList messagesFrom(const QStringList& messages, const QString& first)
{
    const qsizetype start = messages.lastIndexOf(first);
    return start < 0 ? QStringList() : messages.mid(start);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    App* app() { return App::instance(); }
    AppState& state() { return App::instance()->state(); }

    void start() { app()->Event_Open(); }
    // The quit as the platform runs it, without ending the test's event loop.
    void quit()
    {
        QuitRequest::request();
        QTRY_VERIFY(!workspaceMessages().isEmpty() && workspaceMessages().last() ==
                                                          QLatin1String("Goodbye."));
    }
    QStringList workspaceMessages() const { return m_workspace ? m_workspace->logMessages() : QStringList(); }

    std::unique_ptr<TestWorkspace> m_workspace;

private slots:
    void init()
    {
        Clock::useSystemClock();
        ModalSeam::clear();
        m_workspace = std::make_unique<TestWorkspace>();
    }

    void cleanup()
    {
        // Whatever the case left open, the next one starts from a quiet application.
        if (!QuitRequest::isQuitting())
            QuitRequest::request();
        QCoreApplication::processEvents();
        QApplication::closeAllWindows();
        state().MyInstance.reset();
        for (Database* db : {&state().DBResources, &state().DBResourcesStats, &state().DBSecurity})
            db->close();
        m_workspace.reset();
    }

    void firstStartCreatesWorkspace()
    {
        start();
        const QStringList expected = {
            QStringLiteral("MyLog.Rotate: Just created this log file (and ./System folder)."),
            QStringLiteral("Starting application. Hello :-)"),
            QStringLiteral("Database AppSettings.db does not exist; creating a new one."),
            QStringLiteral("AppSettings.db successfully created."),
            QStringLiteral("The folder ./Workspace/ does not exist; creating a new one."),
            QStringLiteral("The folder ./Workspace/Databases/ does not exist; creating a new one."),
            QStringLiteral(
                "The folder ./Workspace/Databases/Backups/ does not exist; creating a new one."),
            QStringLiteral("Database Resources.db does not exist; creating a new one."),
            QStringLiteral("Resources.db successfully created."),
            QStringLiteral("Database ResourcesStats.db does not exist; creating a new one."),
            QStringLiteral("ResourcesStats.db successfully created."),
            QStringLiteral("Database Security.db does not exist; creating a new one."),
            QStringLiteral("Security.db successfully created."),
            QStringLiteral("Successfully connected to all internal databases."),
            QStringLiteral("Software configuration loaded successfully."),
            QStringLiteral("Software configuration saved successfully (28 records)."),
            QStringLiteral("My first time here... the software has been initialized successfully."),
        };
        QCOMPARE(workspaceMessages(), expected);
        for (const QString& generation : {QStringLiteral("AppLog1.dat"), QStringLiteral("AppLog2.dat"),
                                          QStringLiteral("AppLog3.dat")})
            QVERIFY(QFileInfo::exists(m_workspace->file(QStringLiteral("System/") + generation)));
        QVERIFY(QFileInfo(m_workspace->file(QStringLiteral("Workspace/Databases/Backups"))).isDir());

        // Encrypted: no plain SQLite header, and only the built-in key opens them.
        const QStringList files = QStringList(kDatabases) << QStringLiteral("../../System/AppSettings.db");
        for (const QString& name : files) {
            QFile file(Paths::databaseFile(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            QVERIFY(!file.read(16).startsWith("SQLite format 3"));
            Database other(file.fileName(), QByteArrayLiteral("another key"));
            QVERIFY(!other.connect());
        }
        QCOMPARE(state().DataExchange.value(ExchangeKey::SecurityLevel).toString(),
                 QStringLiteral("Standard"));
        QCOMPARE(state().DataExchange.value(ExchangeKey::MyInstanceStatus).toString(),
                 QStringLiteral("single"));
        QCOMPARE(Config::readText(ConfigKey::CurrentSoftwareLocation),
                 QDir::toNativeSeparators(Paths::executablePath()));
        QVERIFY(state().DBResources.isConnected());
        QVERIFY(state().DBResourcesStats.isConnected());
        QVERIFY(state().DBSecurity.isConnected());
        QVERIFY(WMain::Instance()->isVisible());
    }

    // The first quit finds no earlier backup, so one is made before the last line.
    void quitMakesBackupAndReleasesLock()
    {
        start();
        quit();
        const QStringList tail = messagesFrom(workspaceMessages(),
                                              QStringLiteral("Internal database backup successfully completed."));
        QCOMPARE(tail, QStringList({QStringLiteral("Internal database backup successfully completed."),
                                    QStringLiteral("Goodbye.")}));
        for (const QString& name : kDatabases)
            QVERIFY(QFileInfo::exists(Paths::backupFile(name + QStringLiteral(".backup1"))));
        QVERIFY(!state().DBResources.isConnected());
        SingleInstanceLock next(QStringLiteral("VLM198314122015"));
        QVERIFY(next.tryEnter());
    }

    void secondStartIsQuiet()
    {
        start();
        quit();
        const qsizetype before = workspaceMessages().size();
        start();
        const QStringList second = workspaceMessages().mid(before);
        QCOMPARE(second, QStringList({QStringLiteral("Starting application. Hello :-)"),
                                      QStringLiteral("Successfully connected to all internal databases."),
                                      QStringLiteral("Software configuration loaded successfully.")}));
        QCOMPARE(state().DataExchange.value(ExchangeKey::SecurityLevel).toString(),
                 QStringLiteral("Standard"));
    }

    void movedFolderRunsFirstRunStepAgain()
    {
        start();
        quit();
        QTemporaryDir moved;
        copyFolder(m_workspace->path(), moved.path());
        Paths::setApplicationDir(moved.path());
        start();
        QFile log(QDir(moved.path()).filePath(QStringLiteral("System/AppLog.dat")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(log.readAll()).trimmed().split(QLatin1Char('\n'));
        lines = lines.mid(lines.lastIndexOf(QRegularExpression(QStringLiteral(".*Starting application.*"))));
        QVERIFY(lines.filter(QStringLiteral("creating a new one")).isEmpty());
        QVERIFY(lines.last().endsWith(
            QStringLiteral("My first time here... the software has been initialized successfully.")));
        QCOMPARE(Config::readText(ConfigKey::CurrentSoftwareLocation),
                 QDir::toNativeSeparators(QDir(moved.path()).filePath(QStringLiteral("velmoran"))));
        QuitRequest::request();
        QTRY_VERIFY(QString::fromUtf8([&] {
                        QFile again(log.fileName());
                        again.open(QIODevice::ReadOnly);
                        return again.readAll();
                    }())
                        .trimmed()
                        .endsWith(QStringLiteral("Goodbye.")));
        Paths::setApplicationDir(m_workspace->path());
    }

    void secondInstanceTouchesNothing()
    {
        SingleInstanceLock first(QStringLiteral("VLM198314122015"));
        QVERIFY(first.tryEnter());
        QString headline;
        ModalSeam::queue(QStringLiteral("WGenericOneButtonNote"), [&headline](QWidget* note) {
            headline = note->findChild<QLabel*>(QStringLiteral("LHeadline"))->text();
            clickButton(note, QStringLiteral("BBAction"));
        });
        start();
        QCOMPARE(headline, QStringLiteral("Software already running !"));
        QCOMPARE(state().DataExchange.value(ExchangeKey::MyInstanceStatus).toString(),
                 QStringLiteral("multiple"));
        QVERIFY(workspaceMessages().contains(
            QStringLiteral("At least another instance of the software is already running.")));
        // No workspace database is created or opened.
        QVERIFY(!QFileInfo::exists(Paths::databasesDir()));
        QTRY_COMPARE(workspaceMessages().last(), QStringLiteral("Goodbye."));
        QVERIFY(first.isHeld());
        QVERIFY(!workspaceMessages().contains(QStringLiteral("Internal database backup successfully completed.")));
    }

    void passwordPromptOpensIndividualDatabases_data()
    {
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<bool>("givesUp");
        QTest::newRow("right at once") << QStringList{QStringLiteral("s3cret pass")} << false;
        QTest::newRow("wrong, then right")
            << QStringList{QStringLiteral("S3CRET PASS"), QStringLiteral("s3cret pass")} << false;
        QTest::newRow("wrong, then quit") << QStringList{QStringLiteral("nope")} << true;
    }

    void passwordPromptOpensIndividualDatabases()
    {
        QFETCH(QStringList, attempts);
        QFETCH(bool, givesUp);
        // A workspace protected by a password: prepared by a first run, then re-created.
        start();
        quit();
        for (const QString& name : kDatabases)
            QVERIFY(GlobalFunctions::CreateDatabase(name, Paths::databaseFile(name),
                                                    QByteArrayLiteral("s3cret pass")));
        const qsizetype before = workspaceMessages().size();

        QStringList statuses;
        ModalSeam::queue(QStringLiteral("WGetPassword"), [attempts, givesUp, &statuses](QWidget* prompt) {
            auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("TFPassword"));
            auto* status = prompt->findChild<QLabel*>(QStringLiteral("LStatus"));
            for (const QString& attempt : attempts) {
                field->setText(attempt);
                clickButton(prompt, QStringLiteral("BBAction1"));
                if (prompt->isVisible())
                    statuses.append(status->text());
            }
            if (givesUp)
                clickButton(prompt, QStringLiteral("BBAction2"));
        });
        start();

        if (givesUp) {
            QCOMPARE(statuses, QStringList({QStringLiteral(
                                   "Unfortunately, the password does not match. Please try again.")}));
            QVERIFY(state().DataExchange.value(ExchangeKey::ForcedQuit).toBool());
            QTRY_COMPARE(workspaceMessages().last(), QStringLiteral("Goodbye."));
            // No housekeeping, no backup, no lock release.
            QCOMPARE(workspaceMessages().mid(before),
                     QStringList({QStringLiteral("Starting application. Hello :-)"),
                                  QStringLiteral("Goodbye.")}));
            QVERIFY(state().MyInstance && state().MyInstance->isHeld());
            return;
        }
        QCOMPARE(statuses.size(), attempts.size() - 1);
        QCOMPARE(state().DataExchange.value(ExchangeKey::SecurityLevel).toString(),
                 QStringLiteral("Individual"));
        QVERIFY(state().DBResources.isConnected());
        QVERIFY(state().DBResourcesStats.isConnected());
        QVERIFY(state().DBSecurity.isConnected());
        QVERIFY(workspaceMessages().contains(QStringLiteral("Successfully connected to all internal databases.")));
    }

    // "Security.db" lost while the others carry a password: it comes back with the built-in
    // key, and the other databases then cannot be connected.
    void lostSecurityDatabaseReportsConnectionFailure()
    {
        start();
        quit();
        for (const QString& name : kDatabases)
            QVERIFY(GlobalFunctions::CreateDatabase(name, Paths::databaseFile(name),
                                                    QByteArrayLiteral("s3cret")));
        QFile::remove(Paths::databaseFile(QStringLiteral("Security.db")));
        start();
        QVERIFY(workspaceMessages().contains(QStringLiteral("Security.db successfully created.")));
        QVERIFY(workspaceMessages().contains(
            QStringLiteral("App.StartupTasks: Connection to the internal databases failed.")));
        QCOMPARE(state().DataExchange.value(ExchangeKey::SecurityLevel).toString(),
                 QStringLiteral("Standard"));
        QVERIFY(!state().DBResources.isConnected());
        // The housekeeping is skipped with its own line instead of failing.
        QVERIFY(!workspaceMessages().filter(QStringLiteral("housekeeping skipped")).isEmpty());
        QVERIFY(!workspaceMessages().filter(QStringLiteral("App.UnhandledException")).size());
        auto* error = qobject_cast<WSoftwareErrorMessage*>(WSoftwareErrorMessage::Instance());
        QVERIFY(error && error->isVisible());
        QVERIFY(error->findChild<QLabel*>(QStringLiteral("LMessage"))
                    ->text()
                    .startsWith(QStringLiteral("App.StartupTasks: Connection to the internal databases failed.")));
        QVERIFY(WMain::Instance()->isVisible());
    }

    void largeLogRotatesAtStart()
    {
        m_workspace->makeFolders();
        QFile log(m_workspace->file(QStringLiteral("System/AppLog.dat")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(QByteArray(102401, 'x'));
        log.close();
        start();
        QCOMPARE(QFileInfo(m_workspace->file(QStringLiteral("System/AppLog1.dat"))).size(), 102401);
        QCOMPARE(workspaceMessages().first(), QStringLiteral("MyLog.Rotate: Just created this log file."));
        QCOMPARE(workspaceMessages().at(1), QStringLiteral("Starting application. Hello :-)"));
    }

    void unhandledErrorIsLoggedAndShown_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("with message") << QStringLiteral("boom: the list broke")
                                      << QStringLiteral("App.UnhandledException: boom: the list broke");
        QTest::newRow("empty message")
            << QString() << QStringLiteral("App.UnhandledException. No detailed information is available.");
    }

    void unhandledErrorIsLoggedAndShown()
    {
        QFETCH(QString, message);
        QFETCH(QString, line);
        start();
        bool after = false;
        Guard::run([&] {
            if (message.isEmpty())
                throw 42;
            throw RuntimeError(message);
        });
        after = true;
        QVERIFY(after);
        QCOMPARE(workspaceMessages().last(), line);
        auto* error = WSoftwareErrorMessage::Instance();
        QVERIFY(error->isVisible());
        QVERIFY(error->findChild<QLabel*>(QStringLiteral("LMessage"))
                    ->text()
                    .startsWith(QStringLiteral("Internal error detected !\n\n")));
        QVERIFY(!QuitRequest::isQuitting());
    }

    void errorWindowQuitIsForced()
    {
        start();
        Guard::run([] { throw RuntimeError(QStringLiteral("fatal")); });
        clickButton(WSoftwareErrorMessage::Instance(), QStringLiteral("BBQuit"));
        QTRY_COMPARE(workspaceMessages().last(), QStringLiteral("Goodbye."));
        const QStringList tail = messagesFrom(
            workspaceMessages(),
            QStringLiteral("Runtime exception... a serious application error occurred. Please excuse, but I have to quit."));
        QCOMPARE(tail.size(), 2);
        QVERIFY(state().DataExchange.value(ExchangeKey::ForcedQuit).toBool());
    }

    void closingMainWindowAsksFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("quits");
        QTest::newRow("quit") << QStringLiteral("BBQuit") << true;
        QTest::newRow("cancel") << QStringLiteral("BBCancel") << false;
    }

    void closingMainWindowAsksFirst()
    {
        QFETCH(QString, button);
        QFETCH(bool, quits);
        start();
        ModalSeam::queue(QStringLiteral("WAppQuitConfirmation"),
                         [button](QWidget* dialog) { clickButton(dialog, button); });
        WMain::Instance()->close();
        if (!quits) {
            QCoreApplication::processEvents();
            QVERIFY(WMain::Instance()->isVisible());
            QVERIFY(!workspaceMessages().contains(QStringLiteral("User confirmed to quit the application now.")));
            return;
        }
        QTRY_COMPARE(workspaceMessages().last(), QStringLiteral("Goodbye."));
        QVERIFY(workspaceMessages().contains(QStringLiteral("User confirmed to quit the application now.")));
    }

    void activationSearchesOnlyWhenDue()
    {
        start();
        Config::set(ConfigKey::UpdateAutoSearch, false);
        Config::set(ConfigKey::LastUpdateSearchDate, QStringLiteral("2000-01-01 00:00:00"));
        app()->Event_Activate();
        QVERIFY(!workspaceMessages().contains(QStringLiteral("Searching for new software releases.")));

        Config::set(ConfigKey::UpdateAutoSearch, true);
        app()->Event_Activate();
        app()->Event_Activate();
        QCOMPARE(workspaceMessages().count(QStringLiteral("Searching for new software releases.")), 1);
        // The time of the search is kept in the settings database at once.
        QCOMPARE(MyIdentity::ConfigRead().value(ConfigKey::LastUpdateSearchDate).toString(),
                 Config::readText(ConfigKey::LastUpdateSearchDate));
    }
};

int main(int argc, char* argv[])
{
    App app(argc, argv);
    app.setExitAction([] {});
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
