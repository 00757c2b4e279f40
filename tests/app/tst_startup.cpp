#include "app/App.h"
#include "checks/Checks.h"
#include "core/CheckOutputLine.h"
#include "core/QuitRequest.h"
#include "monitor/CheckResults.h"
#include "platform/BuiltInKey.h"
#include "platform/Clock.h"
#include "platform/CrashPoint.h"
#include "platform/Guard.h"
#include "platform/HttpsClient.h"
#include "platform/MakerSite.h"
#include "platform/NetworkState.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/SingleInstanceLock.h"
#include "platform/SqlDate.h"
#include "platform/TlsRecords.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/UpdateSearch.h"
#include "store/BackupRestore.h"
#include "store/DamageMarks.h"
#include "store/ResourceOperations.h"
#include "store/StatisticsRecords.h"
#include "store/WorkspaceDatabases.h"
#include "support/CheckLines.h"
#include "support/FullDisk.h"
#include "support/LoopbackServer.h"
#include "support/StoreFixture.h"
#include "support/TestCertificates.h"
#include "support/TestShard.h"
#include "support/TestWorkspace.h"
#include "support/TlsLoopbackServer.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/dialogs/WAppQuitConfirmation.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericOneButtonNote.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/dialogs/WSoftwareErrorMessage.h"
#include "ui/editor/WManageResource.h"
#include "ui/main/ResourceCommands.h"
#include "ui/main/WMain.h"
#include "ui/maintenance/WUpdatesCheck.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/security/WGetPassword.h"
#include "ui/security/WSetPassword.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QWheelEvent>
#include <QtTest>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QStringList kDatabases = {u"Resources.db"_s, u"ResourcesStats.db"_s, u"Security.db"_s};

// Page: every page but the first; NewestPages: the last pages of a statistics file larger than
// the engine's check of a whole file is left to, where its newest rows are.
enum class Damage { Empty, Garbage, Page, NewestPages };

void clickButton(QWidget* window, const QString& name)
{
    auto* button = window->findChild<QPushButton*>(name);
    QVERIFY2(button, qPrintable(name));
    button->click();
}

// Answers the next sign-in with the password, or gives up at once without one: `prompts` gets
// "shown", then the status line of a refusal, after which it gives up.
void answerSignIn(QStringList& prompts, const QString& typed)
{
    ModalSeam::queue<WGetPassword>([&prompts, typed](QWidget* prompt) {
        prompts.append(u"shown"_s);
        if (!typed.isEmpty()) {
            prompt->findChild<QLineEdit*>(u"TFPassword"_s)->setText(typed);
            clickButton(prompt, u"BBAction1"_s);
        }
        if (prompt->isVisible()) {
            prompts.append(prompt->findChild<QLabel*>(u"LStatus"_s)->text());
            clickButton(prompt, u"BBAction2"_s);
        }
    });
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

// Writes a row through a connection of its own, as another program would (the program's
// connections read the file afresh from then on), then damages every page but the first. The
// damaged contents; empty when a step failed.
QByteArray damageAfterAnotherWrite(const QString& path, const QString& tag)
{
    {
        Database other(path, QByteArray(kBuiltInDatabaseKey));
        if (!other.connect())
            return {};
        const QString name = QFileInfo(path).fileName();
        if (name == QLatin1String("Resources.db") &&
            !other.insertRecord(
                u"Resources"_s,
                {{u"IDTag"_s, tag}, {u"Label"_s, u"damaged"_s}, {u"StatusFlag"_s, u"FALSE"_s}}))
            return {};
        if (name == QLatin1String("ResourcesStats.db") &&
            !other.insertRecord(u"Statistics"_s, {{u"RecordID"_s, u"x|"_s + tag},
                                                  {u"LogDate"_s, u"2025-01-01"_s},
                                                  {u"Resource"_s, tag}}))
            return {};
    }
    const QByteArray damaged = withDamagedPages(StoreFixture::contents(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.write(damaged) != damaged.size())
        return {};
    return damaged;
}

// Statistics rows of `size` characters each, through a connection of its own: 2,000 of 2,500
// make the file larger than the engine's check of a whole file is left to (5 MiB).
bool addManyStatistics(const QString& path, int rows = 2000, int size = 2500)
{
    Database db(path, QByteArray(kBuiltInDatabaseKey));
    return db.connect() &&
           db.execute(u"WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < "
                      "%1) INSERT INTO Statistics (RecordID, LogDate, Resource, RawLogs) SELECT "
                      "'2025-01-01|' || n, '2025-01-01', n, printf('%.%2c', '1') FROM k"_s.arg(rows)
                          .arg(size));
}

// A digest of a file's contents, read a part at a time: files of a hundred megabytes compared.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !digest.addData(&file))
        return {};
    return digest.result();
}

// The digests of everything in the backup folder, by name.
QMap<QString, QByteArray> backupDigests()
{
    QMap<QString, QByteArray> digests;
    const QDir folder(Paths::backupsDir());
    for (const QString& name : folder.entryList(QDir::Files))
        digests.insert(name, digestOf(folder.filePath(name)));
    return digests;
}

QStringList messagesFrom(const QStringList& messages, const QString& first)
{
    const qsizetype start = messages.lastIndexOf(first);
    return start < 0 ? QStringList() : messages.mid(start);
}

// What the start shows, in order, as it paints it: the text of the whole read's window each time
// it is painted, and "WMain" when the main window is shown.
class StartWindows : public QObject
{
public:
    StartWindows() { qApp->installEventFilter(this); }
    ~StartWindows() override { qApp->removeEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        if (event->type() == QEvent::Show && widget->objectName() == QLatin1String("WMain"))
            seen.append(widget->objectName());
        if (event->type() == QEvent::Paint && widget->objectName() == QLatin1String("LReading") &&
            widget->window()->objectName() == QLatin1String("WDatabaseReading"))
            seen.append(static_cast<QLabel*>(widget)->text());
        return false;
    }
};

// Runs an action once, when the start's whole read first paints its window: before the reading
// begins, which waits for that.
class OnReadingShown : public QObject
{
public:
    explicit OnReadingShown(std::function<void()> action) : m_action(std::move(action))
    {
        qApp->installEventFilter(this);
    }
    ~OnReadingShown() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_action && event->type() == QEvent::Paint &&
            watched->objectName() == QLatin1String("WDatabaseReading"))
            std::exchange(m_action, nullptr)();
        return false;
    }

private:
    std::function<void()> m_action;
};

// The names a screen reader finds in the application's window of that name, the window's
// first, as the accessibility bus gives them.
QStringList accessibleNamesOf(const QString& window)
{
    QStringList names;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        names.append(node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* child = node->child(i))
                walk(child);
    };
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; application && i < application->childCount(); ++i) {
        QAccessibleInterface* top = application->child(i);
        if (top && top->text(QAccessible::Name) == window && !top->state().invisible)
            walk(top);
    }
    return names;
}

} // namespace

class Test_startup : public QObject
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
        QTRY_VERIFY(!workspaceMessages().isEmpty() &&
                    workspaceMessages().last() == QLatin1String("Goodbye."));
    }
    QStringList workspaceMessages() const
    {
        return m_workspace ? m_workspace->logMessages() : QStringList();
    }

    // A window that asks before it closes: the preferences, incomplete or with a change not
    // saved yet, or an editor with unsaved input.
    enum class Asks { Incomplete, UnsavedChanges };
    static QWidget* openAskingWindow(const QString& window, Asks asks)
    {
        if (window == u"preferences"_s) {
            if (asks == Asks::Incomplete)
                Config::set(ConfigKey::MailGatewayStatus, true);
            WindowAccess::showPreferences();
            WManageConfiguration* preferences = WManageConfiguration::Instance();
            if (asks == Asks::UnsavedChanges)
                preferences->findChild<QComboBox*>(u"PMLogPeriod"_s)->setCurrentText(u"90 days"_s);
            return preferences;
        }
        WindowAccess::newResourceEditor();
        auto* editor = WManageResource::Instance();
        QTest::keyClicks(editor->TFLabel(), u"Web"_s);
        return editor;
    }

    // Fetches a page over TLS `connections` times, each session kept by the test from being
    // followed for `reason`; `port` is the server's.
    static void fetchUnfollowed(const QString& reason, int connections, quint16* port = nullptr)
    {
        const QByteArray page = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nwhole";
        TlsLoopbackServer server(TestCertificates::instance().localhostFile(),
                                 TlsLoopbackServer::replyOnRequest(page));
        QVERIFY(server.start());
        if (port)
            *port = server.port();
        TlsRecords::refuseFollowingForTests(reason);
        const auto restore = qScopeGuard([] { TlsRecords::refuseFollowingForTests({}); });
        for (int connection = 0; connection < connections; ++connection) {
            HttpsClient client;
            QSignalSpy pages(&client, &HttpClient::pageReceived);
            client.get(u"https://127.0.0.1:"_s + QString::number(server.port()) + u"/"_s);
            QTRY_COMPARE(pages.size(), 1);
            QCOMPARE(pages.first().at(3).toByteArray(), QByteArray("whole"));
        }
    }

    std::unique_ptr<TestWorkspace> m_workspace;
    int m_urlsOpened = 0;

private slots:
    // A due search must never leave the machine: no link, and the maker's site on loopback.
    void initTestCase()
    {
        QVERIFY(FullDisk::install());
        QVERIFY2(TestCertificates::trustInProcess(),
                 qPrintable(TestCertificates::instance().errorString()));
        NetworkState::setLinkOverride(false);
        MakerSite::setAddress(u"https://127.0.0.1:1"_s);
    }

    void init()
    {
        Clock::useSystemClock();
        ModalSeam::clear();
        SystemDialogs::clearSeams();
        m_urlsOpened = 0;
        m_workspace = std::make_unique<TestWorkspace>();
    }

    void cleanup()
    {
        // Whatever the case left open, the next one starts from a quiet application.
        if (!QuitRequest::isQuitting())
            QuitRequest::request();
        QCoreApplication::processEvents();
        QApplication::closeAllWindows();
        // A search outlives the window that started it; it ends once its server has gone.
        QTRY_VERIFY(qApp->findChildren<UpdateSearch*>().isEmpty());
        state().MyInstance.reset();
        for (Database* db : {&state().DBResources, &state().DBResourcesStats, &state().DBSecurity})
            db->close();
        m_workspace.reset();
    }

    void firstStartCreatesWorkspace()
    {
        start();
        const QStringList expected = {
            u"MyLog.Rotate: Just created this log file (and ./System folder)."_s,
            u"Starting application. Hello :-)"_s,
            u"Database AppSettings.db does not exist; creating a new one."_s,
            u"AppSettings.db successfully created."_s,
            u"The folder ./Workspace/ does not exist; creating a new one."_s,
            u"The folder ./Workspace/Databases/ does not exist; creating a new one."_s,

            u"The folder ./Workspace/Databases/Backups/ does not exist; creating a new one."_s,
            u"Database Resources.db does not exist; creating a new one."_s,
            u"Resources.db successfully created."_s,
            u"Database ResourcesStats.db does not exist; creating a new one."_s,
            u"ResourcesStats.db successfully created."_s,
            u"Database Security.db does not exist; creating a new one."_s,
            u"Security.db successfully created."_s,
            u"Successfully connected to all internal databases."_s,
            u"Software configuration loaded successfully."_s,
            u"Software configuration saved successfully (28 records)."_s,
            u"My first time here... the software has been initialized successfully."_s,
        };
        QCOMPARE(workspaceMessages(), expected);
        for (const QString& generation : {u"AppLog1.dat"_s, u"AppLog2.dat"_s, u"AppLog3.dat"_s})
            QVERIFY(QFileInfo::exists(m_workspace->file(u"System/"_s + generation)));
        QVERIFY(QFileInfo(m_workspace->file(u"Workspace/Databases/Backups"_s)).isDir());

        // Encrypted: no plain SQLite header, and only the built-in key opens them.
        const QStringList files = QStringList(kDatabases) << u"../../System/AppSettings.db"_s;
        for (const QString& name : files) {
            QFile file(Paths::databaseFile(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            QVERIFY(!file.read(16).startsWith("SQLite format 3"));
            Database other(file.fileName(), QByteArrayLiteral("another key"));
            QVERIFY(!other.connect());
        }
        QCOMPARE(state().DataExchange.value(ExchangeKey::SecurityLevel).toString(), u"Standard"_s);
        QCOMPARE(state().DataExchange.value(ExchangeKey::MyInstanceStatus).toString(), u"single"_s);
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
        const QStringList tail = messagesFrom(
            workspaceMessages(), u"Internal database backup successfully completed."_s);
        QCOMPARE(tail, QStringList(
                           {u"Internal database backup successfully completed."_s, u"Goodbye."_s}));
        for (const QString& name : kDatabases)
            QVERIFY(QFileInfo::exists(Paths::backupFile(name + u".backup1"_s)));
        QVERIFY(!state().DBResources.isConnected());
        SingleInstanceLock next(u"VLM198314122015"_s);
        QVERIFY(next.tryEnter());
    }

    void secondStartIsQuiet()
    {
        start();
        quit();
        const qsizetype before = workspaceMessages().size();
        start();
        const QStringList second = workspaceMessages().mid(before);
        QCOMPARE(second, QStringList({u"Starting application. Hello :-)"_s,
                                      u"Successfully connected to all internal databases."_s,
                                      u"Software configuration loaded successfully."_s}));
        QCOMPARE(state().DataExchange.value(ExchangeKey::SecurityLevel).toString(), u"Standard"_s);
    }

    void movedFolderRunsFirstRunStepAgain()
    {
        start();
        quit();
        QTemporaryDir moved;
        copyFolder(m_workspace->path(), moved.path());
        Paths::setApplicationDir(moved.path());
        start();
        QFile log(QDir(moved.path()).filePath(u"System/AppLog.dat"_s));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(log.readAll()).trimmed().split(QLatin1Char('\n'));
        lines = lines.mid(lines.lastIndexOf(QRegularExpression(u".*Starting application.*"_s)));
        QVERIFY(lines.filter(u"creating a new one"_s).isEmpty());
        QVERIFY(lines.last().endsWith(
            u"My first time here... the software has been initialized successfully."_s));
        QCOMPARE(Config::readText(ConfigKey::CurrentSoftwareLocation),
                 QDir::toNativeSeparators(QDir(moved.path()).filePath(u"velmoran"_s)));
        QuitRequest::request();
        QTRY_VERIFY(QString::fromUtf8([&] {
                        QFile again(log.fileName());
                        again.open(QIODevice::ReadOnly);
                        return again.readAll();
                    }())
                        .trimmed()
                        .endsWith(u"Goodbye."_s));
        Paths::setApplicationDir(m_workspace->path());
    }

    void secondInstanceTouchesNothing()
    {
        SingleInstanceLock first(u"VLM198314122015"_s);
        QVERIFY(first.tryEnter());
        QString headline;
        ModalSeam::queue<WGenericOneButtonNote>([&headline](QWidget* note) {
            headline = note->findChild<QLabel*>(u"LHeadline"_s)->text();
            clickButton(note, u"BBAction"_s);
        });
        start();
        QCOMPARE(headline, u"Software already running !"_s);
        QCOMPARE(state().DataExchange.value(ExchangeKey::MyInstanceStatus).toString(),
                 u"multiple"_s);
        QVERIFY(workspaceMessages().contains(
            u"At least another instance of the software is already running."_s));
        // No workspace database is created or opened.
        QVERIFY(!QFileInfo::exists(Paths::databasesDir()));
        QTRY_COMPARE(workspaceMessages().last(), u"Goodbye."_s);
        QVERIFY(first.isHeld());
        QVERIFY(
            !workspaceMessages().contains(u"Internal database backup successfully completed."_s));
    }

    // A second instance appends its own lines to the log and leaves the running instance's
    // log generations as they are, though the log is due to rotate.
    void secondInstanceLeavesTheLogGenerations()
    {
        m_workspace->makeFolders();
        QMap<QString, QByteArray> generations;
        for (int generation = 0; generation <= 3; ++generation) {
            const QString name = generation == 0
                                     ? u"System/AppLog.dat"_s
                                     : u"System/AppLog"_s + QString::number(generation) + u".dat"_s;
            QFile log(m_workspace->file(name));
            QVERIFY(log.open(QIODevice::WriteOnly));
            const QByteArray lines =
                QByteArray(generation == 0 ? 102401 : 10, char('a' + generation)) + '\n';
            QVERIFY(log.write(lines) == lines.size());
            generations.insert(log.fileName(), lines);
        }
        SingleInstanceLock first(u"VLM198314122015"_s);
        QVERIFY(first.tryEnter());
        ModalSeam::queue<WGenericOneButtonNote>(
            [](QWidget* note) { clickButton(note, u"BBAction"_s); });
        start();
        QTRY_COMPARE(workspaceMessages().last(), u"Goodbye."_s);
        for (auto file = generations.cbegin(); file != generations.cend(); ++file) {
            const QByteArray now = StoreFixture::contents(file.key());
            if (file.key().endsWith(u"AppLog.dat"_s))
                QVERIFY2(now.startsWith(file.value()) && now.size() > file.value().size(),
                         qPrintable(file.key()));
            else
                QVERIFY2(now == file.value(), qPrintable(file.key()));
        }
        QVERIFY(workspaceMessages().contains(
            u"At least another instance of the software is already running."_s));
        QVERIFY(first.isHeld());
    }

    // A lock that cannot be made in its folder is said as it is, with the system's reason: no
    // other instance is running. The start goes no further and touches no workspace file.
    void unwritableLockFolderIsNamed()
    {
        // A file where the lock's folder would be.
        const QString blocked = m_workspace->file(u"blocked"_s);
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QByteArray lockDir = qgetenv("VELMORAN_LOCK_DIR");
        qputenv("VELMORAN_LOCK_DIR", QFile::encodeName(blocked + u"/locks"_s));
        const auto restoreLockDir = qScopeGuard([&] { qputenv("VELMORAN_LOCK_DIR", lockDir); });
        QString headline;
        QString message;
        ModalSeam::queue<WGenericOneButtonNote>([&](QWidget* note) {
            headline = note->findChild<QLabel*>(u"LHeadline"_s)->text();
            message = note->findChild<QLabel*>(u"LMessage"_s)->text();
            clickButton(note, u"BBAction"_s);
        });
        start();
        QCOMPARE(headline, u"Software cannot start !"_s);
        QVERIFY2(message.contains(u"Not a directory"_s), qPrintable(message));
        const QStringList said = workspaceMessages();
        QVERIFY(said.filter(u"another instance"_s).isEmpty());
        const QStringList lock = said.filter(u"App.BuildPrerequisites"_s);
        QCOMPARE(lock.size(), 1);
        QVERIFY2(lock.first().contains(blocked + u"/locks/VLM198314122015.lock"_s) &&
                     lock.first().contains(u"(Not a directory)"_s),
                 qPrintable(lock.first()));
        QVERIFY(!QFileInfo::exists(Paths::databasesDir()));
        QTRY_COMPARE(workspaceMessages().last(), u"Goodbye."_s);
    }

    // A first-run step whose settings cannot be saved (the disk is full) claims no success.
    void firstRunStepOnAFullDiskClaimsNoSuccess()
    {
        start();
        quit();
        state().MyInstance.reset();
        {
            Database settings(MyIdentity::settingsFile(), QByteArray(kBuiltInDatabaseKey));
            QVERIFY(settings.connect());
            QVERIFY(settings.execute(u"UPDATE Configuration SET Value = 'elsewhere' WHERE "
                                     "Label = 'CurrentSoftwareLocation'"_s));
        }
        const qsizetype before = workspaceMessages().size();
        {
            const FullDisk full(Paths::systemDir());
            start();
            QVERIFY(full.refused());
        }
        const QStringList second = workspaceMessages().mid(before);
        QVERIFY2(!second.filter(u"MyIdentity.ConfigSave"_s).isEmpty(),
                 qPrintable(second.join(u'\n')));
        QVERIFY2(second.filter(u"My first time here"_s).isEmpty(), qPrintable(second.join(u'\n')));
    }

    // A first start on a disk without room: every file the start must make is refused. The
    // log and the error window name the full disk, not merely a file that cannot be opened,
    // and the main window claims no readiness: it does not say it is ready to use, and no
    // resource can be added.
    void firstStartOnAFullDiskNamesIt()
    {
        {
            const FullDisk full(m_workspace->path());
            start();
            QVERIFY(full.refused());
        }
        const QStringList log = workspaceMessages();
        QVERIFY(!log.contains(u"Successfully connected to all internal databases."_s));
        QCOMPARE(
            log.filter(u"App.StartupTasks: Connection"_s),
            QStringList(u"App.StartupTasks: Connection to the internal databases failed. "
                        "Resources.db could not be created (13: database or disk is full)."_s));
        QCOMPARE(log.filter(u"MyIdentity.ConfigLoad"_s),
                 QStringList(u"MyIdentity.ConfigLoad: DB engine error... 13: database or disk is "
                             "full (AppSettings.db could not be created)"_s));
        QVERIFY2(log.filter(u"unable to open"_s).isEmpty(), qPrintable(log.join(u'\n')));
        auto* error = WSoftwareErrorMessage::Instance();
        QVERIFY(error->isVisible());
        const QString shown = error->findChild<QLabel*>(u"LMessage"_s)->text();
        QVERIFY2(shown.contains(u"database or disk is full"_s), qPrintable(shown));

        WMain* main = WMain::Instance();
        QVERIFY(main->isVisible());
        QTRY_VERIFY(main->activityText().contains(SayProject::OverallStatsDatabasesUnusable()));
        // Newest on top: nothing of this start says it is ready.
        const QString activity = main->activityText();
        const qsizetype ready = activity.indexOf(SayProject::OverallStatsReadyToUse());
        QVERIFY(ready < 0 || ready > activity.indexOf(SayProject::OverallStatsDatabasesUnusable()));
        QAction* add = MenuBarMain::instance()->item(MenuBarMain::Item::MIResourcesAdd);
        QAction* addTool = main->findChild<QAction*>(u"TIResourceAdd"_s);
        QVERIFY(!add->isEnabled());
        QVERIFY(!addTool->isEnabled());
        // Nor later: opening the menu (or a shortcut) enables the menus' items anew, and a
        // change of the list's selection the toolbar's.
        auto* menu = qobject_cast<QMenu*>(add->parent());
        QVERIFY(menu);
        emit menu->aboutToShow();
        QVERIFY(!add->isEnabled());
        auto* list = main->findChild<QAbstractItemView*>(u"LBRecords"_s);
        QVERIFY(list);
        emit list->selectionModel()->selectionChanged({}, {});
        QVERIFY(!addTool->isEnabled());
        // Nor does the list's hint ask the user to add one.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(list, &enter);
        QCOMPARE(main->findChild<QLabel*>(u"LInfoMessages"_s)->text(), QString());
    }

    // A quit while results wait in memory for room on the disk says once how many are lost,
    // and why; with room again it writes them and says so. Either way the line names the quit.
    void quitWithResultsWaitingSaysSo_data()
    {
        QTest::addColumn<bool>("entriesForgotten");
        QTest::addColumn<bool>("roomAtQuit");
        // As a pattern: how often the drain was refused before the quit is not known.
        QTest::addColumn<QString>("said");
        QTest::newRow("results") << false << false
                                 << u"2 check results kept in memory cannot be written \\(13: "
                                    "database or disk is full\\); they are lost\\."_s;
        // A reset committed while the disk was full forgot the resource's entries; its row's
        // last result still waits.
        QTest::newRow("a row alone")
            << true << false
            << u"the last results of 1 resources kept in memory cannot be written \\(13: "
               "database or disk is full\\); they are lost\\."_s;
        QTest::newRow("room again")
            << false << true
            << u"the 2 check results kept in memory are written, after \\d+ failed attempts\\."_s;
    }

    void quitWithResultsWaitingSaysSo()
    {
        QFETCH(bool, entriesForgotten);
        QFETCH(bool, roomAtQuit);
        QFETCH(QString, said);
        start();
        const QString tag = u"2025-03-01 08:00:00...123456"_s;
        QVERIFY(
            state().DBResources.insertRecord(u"Resources"_s, {{u"IDTag"_s, tag},
                                                              {u"Label"_s, u"Web server"_s},
                                                              {u"StatusFlag"_s, u"TRUE"_s},
                                                              {u"CheckRunningFlag"_s, u"TRUE"_s},
                                                              {u"ConnectionType"_s, u"TCP"_s},
                                                              {u"CheckThresholdValue"_s, u"1"_s}}));
        std::optional<FullDisk> full(std::in_place, Paths::databasesDir());
        CheckOutput::postResult(tag, 1, 100, u"refused"_s);
        CheckOutput::postResult(tag, 1, 100, u"refused"_s);
        QTRY_VERIFY(
            !workspaceMessages().filter(u"check results cannot be written now"_s).isEmpty());
        if (entriesForgotten) {
            state().Unwritten.forgetEntries(tag);
            QCOMPARE(state().Unwritten.rowCount(), 1);
        }
        // Room again just before the quit, with no drain between: the quit writes what waits.
        if (roomAtQuit)
            full.reset();
        quit();
        full.reset();
        const QStringList lines = workspaceMessages()
                                      .filter(u"kept in memory"_s)
                                      .filter(QRegularExpression(u"are lost|are written"_s));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QRegularExpression(u"^App\\.FinalTasks: "_s + said + u"$"_s)
                     .match(lines.first())
                     .hasMatch(),
                 qPrintable(lines.first()));
    }

    // The note of a second instance runs no command, whatever is pressed in it: the running
    // instance's settings stay as they are to the byte, and the log gets only the lines of a
    // second start. No other window opens, the main window neither.
    void secondInstanceNoteRunsNoCommand()
    {
        SystemDialogs::setOpenUrlRecorder([this](const QUrl&) { ++m_urlsOpened; });
        // The running instance's own settings, as its user left them.
        start();
        Config::set(ConfigKey::MainWindowVisibility, false);
        Config::set(ConfigKey::SMSGatewayAddress, u"https://127.0.0.1:9/sms"_s);
        QVERIFY(MyIdentity::ConfigSave(true));
        quit();
        state().MyInstance.reset();
        SingleInstanceLock first(u"VLM198314122015"_s);
        QVERIFY(first.tryEnter());
        const QString logFile = Paths::systemFile(u"AppLog.dat"_s);
        const QByteArray settings = StoreFixture::contents(MyIdentity::settingsFile());
        QVERIFY(!settings.isEmpty());

        QByteArray logAtNote;
        QStringList shownBesideNote;
        ModalSeam::queue<WGenericOneButtonNote>([&](QWidget* note) {
            logAtNote = StoreFixture::contents(logFile);
            // What a command would open, not a window the runs before this one left to close.
            QList<QWidget*> shownBefore;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    shownBefore.append(window);
            const auto press = [note](Qt::Key key, Qt::KeyboardModifiers modifiers) {
                QWidget* to = QApplication::activePopupWidget();
                if (!to)
                    to = note->focusWidget() ? note->focusWidget() : note;
                QTest::keyClick(to, key, modifiers);
            };
            for (const Qt::Key key : {Qt::Key_N, Qt::Key_E, Qt::Key_P, Qt::Key_Q})
                press(key, Qt::ControlModifier);
            for (const Qt::Key key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4})
                press(key, Qt::NoModifier);
            press(Qt::Key_F10, Qt::NoModifier);
            if (QApplication::activePopupWidget())
                press(Qt::Key_Escape, Qt::NoModifier);
            for (QMenu* menu : MenuBarMain::instance()->menus())
                for (QAction* action : menu->actions())
                    if (!action->isSeparator())
                        action->trigger();
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window != note && window->isVisible() && !qobject_cast<QMenu*>(window) &&
                    !shownBefore.contains(window))
                    shownBesideNote.append(window->objectName());
            clickButton(note, u"BBAction"_s);
        });
        // Only reached while a command still runs behind the note: each question is answered
        // as a hurried user would, saving and proceeding.
        for (int i = 0; i < 6; ++i) {
            ModalSeam::queue<WGenericTwoButtonDialogue>(
                [](QWidget* window) { clickButton(window, u"BBAction1"_s); });
            ModalSeam::queue<WGenericOneButtonDialogue>(
                [](QWidget* window) { clickButton(window, u"BBAction"_s); });
            ModalSeam::queue<WAppQuitConfirmation>(
                [](QWidget* window) { clickButton(window, u"BBQuit"_s); });
            ModalSeam::queue<WSoftwareErrorMessage>(
                [](QWidget* window) { clickButton(window, u"BBCancel"_s); });
            SystemDialogs::queuePrintAnswer([](QPrinter&) { return false; });
        }
        start();
        QTRY_COMPARE(workspaceMessages().last(), u"Goodbye."_s);
        QVERIFY(!logAtNote.isEmpty());
        QCOMPARE(shownBesideNote, QStringList());
        QCOMPARE(m_urlsOpened, 0);
        QCOMPARE(StoreFixture::contents(MyIdentity::settingsFile()), settings);
        const QByteArray log = StoreFixture::contents(logFile);
        QVERIFY(log.startsWith(logAtNote));
        QCOMPARE(messagesFrom(workspaceMessages(),
                              u"At least another instance of the software is already running."_s),
                 QStringList({u"At least another instance of the software is already running."_s,
                              u"Goodbye."_s}));
        QVERIFY(first.isHeld());
    }

    void passwordPromptOpensIndividualDatabases_data()
    {
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<bool>("givesUp");
        QTest::newRow("right at once") << QStringList{u"s3cret pass"_s} << false;
        QTest::newRow("wrong, then right")
            << QStringList{u"S3CRET PASS"_s, u"s3cret pass"_s} << false;
        QTest::newRow("wrong, then quit") << QStringList{u"nope"_s} << true;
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
        ModalSeam::queue<WGetPassword>([attempts, givesUp, &statuses](QWidget* prompt) {
            auto* field = prompt->findChild<QLineEdit*>(u"TFPassword"_s);
            auto* status = prompt->findChild<QLabel*>(u"LStatus"_s);
            for (const QString& attempt : attempts) {
                field->setText(attempt);
                clickButton(prompt, u"BBAction1"_s);
                if (prompt->isVisible())
                    statuses.append(status->text());
            }
            if (givesUp)
                clickButton(prompt, u"BBAction2"_s);
        });
        start();

        if (givesUp) {
            // Nothing tells of damage: a wrong password, in its one line.
            QCOMPARE(statuses, QStringList({u"Unfortunately, the password does not match. Please "
                                            "try again."_s}));
            QVERIFY(state().DataExchange.value(ExchangeKey::ForcedQuit).toBool());
            QTRY_COMPARE(workspaceMessages().last(), u"Goodbye."_s);
            // No housekeeping, no backup, no lock release.
            QCOMPARE(workspaceMessages().mid(before),
                     QStringList({u"Starting application. Hello :-)"_s, u"Goodbye."_s}));
            QVERIFY(state().MyInstance && state().MyInstance->isHeld());
            return;
        }
        QCOMPARE(statuses.size(), attempts.size() - 1);
        QCOMPARE(state().DataExchange.value(ExchangeKey::SecurityLevel).toString(),
                 u"Individual"_s);
        QVERIFY(state().DBResources.isConnected());
        QVERIFY(state().DBResourcesStats.isConnected());
        QVERIFY(state().DBSecurity.isConnected());
        QVERIFY(
            workspaceMessages().contains(u"Successfully connected to all internal databases."_s));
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
        QFile::remove(Paths::databaseFile(u"Security.db"_s));
        start();
        QVERIFY(workspaceMessages().contains(u"Security.db successfully created."_s));
        QVERIFY(!workspaceMessages()
                     .filter(u"App.StartupTasks: Connection to the internal databases failed. "
                             "Resources.db cannot be used"_s)
                     .isEmpty());
        QCOMPARE(state().DataExchange.value(ExchangeKey::SecurityLevel).toString(), u"Standard"_s);
        QVERIFY(!state().DBResources.isConnected());
        // The housekeeping is skipped with its own line instead of failing.
        QVERIFY(!workspaceMessages().filter(u"housekeeping skipped"_s).isEmpty());
        QVERIFY(!workspaceMessages().filter(u"App.UnhandledException"_s).size());
        auto* error = qobject_cast<WSoftwareErrorMessage*>(WSoftwareErrorMessage::Instance());
        QVERIFY(error && error->isVisible());
        QVERIFY(
            error->findChild<QLabel*>(u"LMessage"_s)
                ->text()
                .startsWith(u"App.StartupTasks: Connection to the internal databases failed."_s));
        QVERIFY(WMain::Instance()->isVisible());
    }

    // A damaged or empty file is found when it is opened: the log and the window name it and
    // its backups, the file stays as it is, the program can be quit as usual and starts
    // again once the file is restored. Damaged pages behind the schema count as much as a
    // damaged header. (An empty settings file, which has no backup, is made again:
    // settingsThatHoldNothingAreMadeAgain.)
    void unusableDatabaseIsNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("damage");
        for (const QString& name : kDatabases)
            QTest::addRow("%s empty", qPrintable(name)) << name << int(Damage::Empty);
        // A damaged header reads like one with another key; the other files tell that the
        // workspace has none (no password prompt).
        for (const QString& name : kDatabases)
            QTest::addRow("%s damaged", qPrintable(name)) << name << int(Damage::Garbage);
        for (const QString& name : kDatabases)
            QTest::addRow("%s with damaged pages", qPrintable(name)) << name << int(Damage::Page);
        // Larger than the engine checks whole in the start's time, the file is read newest
        // rows first.
        QTest::newRow("large ResourcesStats.db, its newest pages damaged")
            << u"ResourcesStats.db"_s << int(Damage::NewestPages);
        QTest::newRow("AppSettings.db damaged") << u"AppSettings.db"_s << int(Damage::Garbage);
        QTest::newRow("AppSettings.db with damaged pages")
            << u"AppSettings.db"_s << int(Damage::Page);
    }

    void unusableDatabaseIsNamed()
    {
        QFETCH(QString, name);
        QFETCH(int, damage);
        const bool settings = name == QLatin1String("AppSettings.db");
        start();
        quit();
        const QString path = settings ? MyIdentity::settingsFile() : Paths::databaseFile(name);
        const QString saved = m_workspace->file(u"saved.db"_s);
        if (damage == int(Damage::NewestPages))
            QVERIFY(addManyStatistics(path));
        QVERIFY(QFile::copy(path, saved));
        QByteArray contents;
        if (damage == int(Damage::Garbage))
            contents = QByteArray(8192, 'x');
        else if (damage == int(Damage::Page))
            contents = withDamagedPages(StoreFixture::contents(saved));
        else if (damage == int(Damage::NewestPages))
            contents = withDamagedPages(StoreFixture::contents(saved), 64);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(contents);
        }
        const qsizetype before = workspaceMessages().size();

        start();

        const QStringList run = workspaceMessages().mid(before);
        const QStringList named = run.filter(name + u" cannot be used"_s);
        QVERIFY2(!named.isEmpty(), qPrintable(run.join(u'\n')));
        if (!settings) {
            QVERIFY(
                named.first().endsWith(u"Its backups are in ./Workspace/Databases/Backups/."_s));
            QVERIFY(!run.contains(u"Successfully connected to all internal databases."_s));
        }
        QVERIFY(run.filter(u"App.UnhandledException"_s).isEmpty());
        auto* error = WSoftwareErrorMessage::Instance();
        QVERIFY(error->findChild<QLabel*>(u"LMessage"_s)->text().contains(name));
        QVERIFY(WMain::Instance()->isVisible());
        // The main window opened after the report; the report stays in front.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(error));
        quit();
        QCOMPARE(StoreFixture::contents(path), contents);
        SingleInstanceLock next(u"VLM198314122015"_s);
        QVERIFY(next.tryEnter());
        next.release();

        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(saved, path));
        const qsizetype restored = workspaceMessages().size();
        start();
        QVERIFY(workspaceMessages().mid(restored).contains(
            u"Successfully connected to all internal databases."_s));
        QVERIFY(workspaceMessages().mid(restored).filter(u"cannot be used"_s).isEmpty());
    }

    // A settings file that holds nothing, as a first start killed while it made the file leaves
    // it, is made again at the next start, which says so and goes on as after a first start; a
    // journal left beside it goes with it.
    void settingsThatHoldNothingAreMadeAgain_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("journal");
        QTest::newRow("no octet") << false << false;
        QTest::newRow("its header alone") << true << false;
        QTest::newRow("its header and a journal") << true << true;
    }

    void settingsThatHoldNothingAreMadeAgain()
    {
        QFETCH(bool, header);
        QFETCH(bool, journal);
        start();
        quit();
        const QString path = MyIdentity::settingsFile();
        QVERIFY(QFile::remove(path));
        if (header) {
            Database made(path, QByteArray(kBuiltInDatabaseKey));
            QVERIFY(made.create());
        } else {
            QFile empty(path);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        // What the engine leaves of a transaction cut short before its commit.
        if (journal) {
            QFile left(path + u"-journal"_s);
            QVERIFY(left.open(QIODevice::WriteOnly));
            QVERIFY(left.write(QByteArray(2048, '\0')) == 2048);
        }
        const qsizetype before = workspaceMessages().size();

        start();

        const QStringList run = workspaceMessages().mid(before);
        QVERIFY2(run.filter(u"MyIdentity."_s).isEmpty(), qPrintable(run.join(u'\n')));
        QCOMPARE(messagesFrom(run, u"Starting application. Hello :-)"_s).mid(1, 2),
                 QStringList({u"Database AppSettings.db holds nothing: a start that never "
                              "finished left it; it is made again."_s,
                              u"AppSettings.db successfully created."_s}));
        QVERIFY(run.contains(u"Software configuration loaded successfully."_s));
        QVERIFY(!QFileInfo::exists(path + u"-journal"_s));
        QCOMPARE(readRows(path, QByteArray(kBuiltInDatabaseKey),
                          u"SELECT Value FROM Configuration WHERE Label = 'ID'"_s),
                 QList<QStringList>{{u"Velmoran"_s}});
        quit();
    }

    // A page damaged while the program runs is found when it is read: the database is
    // closed at once and named with its backups, the window says so last (after any error
    // it caused), the file is never written, and the program stays usable and quits as usual.
    void damagedPageFoundWhileRunning_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("Resources.db, read to pause a resource") << u"Resources.db"_s;
        QTest::addRow("ResourcesStats.db, read by a statistics window") << u"ResourcesStats.db"_s;
        QTest::addRow("AppSettings.db, read to save the settings") << u"AppSettings.db"_s;
    }

    void damagedPageFoundWhileRunning()
    {
        QFETCH(QString, name);
        const bool settings = name == QLatin1String("AppSettings.db");
        const QString tag = u"2025-01-01 00:00:00...123456"_s;
        start();
        const QString path = settings ? MyIdentity::settingsFile() : Paths::databaseFile(name);
        const QByteArray damaged = damageAfterAnotherWrite(path, tag);
        QVERIFY(!damaged.isEmpty());
        const qsizetype before = workspaceMessages().size();

        // As the program's commands run: an error goes to the unhandled-error handling.
        if (name == QLatin1String("Resources.db")) {
            Guard::run([&tag] { GlobalFunctions::SwitchResourceStatus(tag); });
        } else if (name == QLatin1String("ResourcesStats.db")) {
            Guard::run([&tag] { WindowAccess::showStatistics(tag); });
        } else {
            MyIdentity::ConfigSave(false);
        }

        QTRY_VERIFY(!workspaceMessages().mid(before).filter(name + u" cannot be used"_s).isEmpty());
        const QString named =
            workspaceMessages().mid(before).filter(name + u" cannot be used"_s).first();
        if (!settings) {
            QVERIFY2(named.endsWith(u"Its backups are in ./Workspace/Databases/Backups/."_s),
                     qPrintable(named));
            // Nothing more is written to any of the three.
            QVERIFY(!state().DBResources.isConnected());
            QVERIFY(!state().DBResourcesStats.isConnected());
            QVERIFY(!state().DBSecurity.isConnected());
        }
        auto* error = WSoftwareErrorMessage::Instance();
        QTRY_VERIFY(error->findChild<QLabel*>(u"LMessage"_s)->text().contains(name));
        QVERIFY(WMain::Instance()->isVisible());
        QCOMPARE(state().DataExchange.value(ExchangeKey::SecurityLevel).toString(), u"Standard"_s);
        quit();
        QCOMPARE(StoreFixture::contents(path), damaged);
        SingleInstanceLock next(u"VLM198314122015"_s);
        QVERIFY(next.tryEnter());
        next.release();
    }

    // While results wait to be folded, the statistics file is attached to the resource
    // connection, which reads both files: damage is named by the file whose page is damaged,
    // never by the intact one, whether a statistics window reads it or the quit's own work
    // meets it. At the quit too the report comes before the last line and the window shows
    // it; the results still waiting stay waiting, the files as they are.
    void damageIsNamedByItsFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("atQuit");
        for (const QString& name : {u"Resources.db"_s, u"ResourcesStats.db"_s}) {
            QTest::addRow("%s, read by a statistics window", qPrintable(name)) << name << false;
            QTest::addRow("%s, met by the quit", qPrintable(name)) << name << true;
        }
    }

    void damageIsNamedByItsFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, atQuit);
        const QString tag = u"2025-01-01 00:00:00...654321"_s;
        start();
        QVERIFY(state().DBResources.insertRecord(
            u"Resources"_s, StoreFixture::tcpResource(u"waiting"_s, {{u"IDTag"_s, tag}})));
        Guard::run([&tag] {
            GlobalFunctions::ProcessCheckResults(tag, 0, 120, QString());
            GlobalFunctions::ProcessCheckResults(tag, 1, 3000, u"refused"_s);
        });
        const QString pending = u"SELECT Entry FROM PendingStatistics"_s;
        const QByteArray key(kBuiltInDatabaseKey);
        const QString resources = Paths::databaseFile(u"Resources.db"_s);
        QCOMPARE(readRows(resources, key, pending).size(), 2);
        const QString path = Paths::databaseFile(name);
        const QByteArray damaged = damageAfterAnotherWrite(path, u"written elsewhere"_s);
        QVERIFY(!damaged.isEmpty());
        const qsizetype before = workspaceMessages().size();

        QStringList run;
        if (atQuit) {
            quit();
            run = workspaceMessages().mid(before);
        } else {
            Guard::run([&tag] { WindowAccess::showStatistics(tag); });
            QTRY_VERIFY(!workspaceMessages().mid(before).filter(u" cannot be used"_s).isEmpty());
            QCoreApplication::processEvents();
            run = workspaceMessages().mid(before);
        }

        const QString report = name + u" cannot be used ("_s;
        const QStringList named = run.filter(report);
        QVERIFY2(named.size() == 1, qPrintable(run.join(u'\n')));
        QVERIFY(named.first().startsWith(report));
        QVERIFY(named.first().endsWith(u"Its backups are in ./Workspace/Databases/Backups/."_s));
        for (const QString& intact : kDatabases) {
            if (intact != name)
                QVERIFY2(run.filter(intact + u" cannot be used"_s).isEmpty(),
                         qPrintable(run.join(u'\n')));
        }
        if (atQuit)
            QVERIFY(run.indexOf(named.first()) < run.indexOf(u"Goodbye."_s));
        QVERIFY(!state().DBResources.isConnected());
        QVERIFY(!state().DBResourcesStats.isConnected());
        QVERIFY(!state().DBSecurity.isConnected());
        auto* error = WSoftwareErrorMessage::Instance();
        QVERIFY(error->findChild<QLabel*>(u"LMessage"_s)->text().startsWith(report));
        if (!atQuit)
            quit();
        QCOMPARE(StoreFixture::contents(path), damaged);
        if (name != QLatin1String("Resources.db"))
            QCOMPARE(readRows(resources, key, pending).size(), 2);
    }

    // A statistics file of a hundred megabytes is read at the start for a quarter of a second,
    // but what few pages tell most comes first: the roots and inner pages of its table and
    // indexes. A damaged one is named with its page at the start; the file is remembered as
    // damaged, read whole at the next start and named again, until a restore replaces it. A
    // sound file of the same size is never named.
    void damagedUpperPageOfALargeFileIsNamedUntilRestored_data()
    {
        QTest::addColumn<QString>("tree"); // whose root is damaged; none when empty
        QTest::addColumn<QString>("named");
        QTest::newRow("the root of an index") << u"Index1"_s << u"the index Index1"_s;
        QTest::newRow("the root of the key's index")
            << u"sqlite_autoindex_Statistics_1"_s << u"the index sqlite_autoindex_Statistics_1"_s;
        QTest::newRow("the root of the table") << u"Statistics"_s << u"the table Statistics"_s;
        QTest::newRow("a sound file of the same size") << QString() << QString();
    }

    void damagedUpperPageOfALargeFileIsNamedUntilRestored()
    {
        QFETCH(QString, tree);
        QFETCH(QString, named);
        start();
        quit();
        const QString path = Paths::databaseFile(u"ResourcesStats.db"_s);
        QVERIFY(addManyStatistics(path, 10000, 10000));
        qint64 page = 0;
        if (!tree.isEmpty()) {
            const auto roots =
                readRows(path, QByteArray(kBuiltInDatabaseKey),
                         u"SELECT rootpage FROM sqlite_master WHERE name = '%1'"_s.arg(tree));
            QCOMPARE(roots.size(), 1);
            page = roots.first().first().toLongLong();
            QVERIFY(damagePage(path, page));
        }
        const QByteArray digest = digestOf(path);
        const qsizetype before = workspaceMessages().size();

        start();

        QStringList run = workspaceMessages().mid(before);
        if (tree.isEmpty()) {
            QVERIFY2(run.contains(u"Successfully connected to all internal databases."_s),
                     qPrintable(run.join(u'\n')));
            QVERIFY(run.filter(u"cannot be used"_s).isEmpty());
            QVERIFY(state().DBResourcesStats.isConnected());
            return;
        }
        const QString error = u"11: database disk image is malformed (page %1, an upper page of "
                              "%2, fails its authentication)"_s.arg(page)
                                  .arg(named);
        QVERIFY2(run.contains(u"App.StartupTasks: Connection to the internal databases failed. "
                              "ResourcesStats.db cannot be used ("_s +
                              error +
                              u"); the file is left as it is. Its backups are in "
                              "./Workspace/Databases/Backups/."_s),
                 qPrintable(run.join(u'\n')));
        quit();

        const qsizetype second = workspaceMessages().size();
        start();
        run = workspaceMessages().mid(second);
        const QStringList remembered = run.filter(u"App.StartupTasks: ResourcesStats.db was found "
                                                  "damaged on "_s);
        QCOMPARE(remembered.size(), 1);
        QVERIFY2(remembered.first().endsWith(u" ("_s + error + u"); its page "_s +
                                             QString::number(page) + u" was read again first."_s),
                 qPrintable(remembered.first()));
        QVERIFY2(!run.filter(u"ResourcesStats.db cannot be used (11: database disk image is "
                             "malformed (page "_s)
                      .isEmpty(),
                 qPrintable(run.join(u'\n')));
        QVERIFY(!state().DBResourcesStats.isConnected());
        quit();
        QCOMPARE(digestOf(path), digest);

        // The first quit's backup, restored, is a sound file: nothing is remembered of it.
        BackupRestore restore(1);
        QVERIFY2(restore.stage(), qPrintable(restore.errorString()));
        QVERIFY2(restore.replace(), qPrintable(restore.errorString()));
        const qsizetype third = workspaceMessages().size();
        start();
        run = workspaceMessages().mid(third);
        QVERIFY2(run.contains(u"Successfully connected to all internal databases."_s),
                 qPrintable(run.join(u'\n')));
        QVERIFY(run.filter(u"damaged"_s).isEmpty());
    }

    // A file remembered as damaged has the page found damaged read again first at the next
    // start: while it fails, the file is named at once by that page, without the whole file
    // being read (which would meet the damaged root of its table first). A file replaced since
    // (a sound copy put in its place) loses the mark with the start's usual check; where the
    // page authenticates in the very file found damaged, or the free list lists it (as an
    // earlier release's backup remembered a leaf of it), the file is read whole, and loses the
    // mark once that reading finds it sound. Each says so in a line; the start goes on, every
    // row reads, and the quit backs the files up.
    void rememberedDamageIsReadByItsPageFirst_data()
    {
        QTest::addColumn<QString>("page"); // "row", "replaced", "sound", "free"
        QTest::newRow("a row's page, still damaged") << u"row"_s;
        QTest::newRow("the file replaced by a sound copy") << u"replaced"_s;
        QTest::newRow("a page that authenticates, the file the same") << u"sound"_s;
        QTest::newRow("a leaf of the free list") << u"free"_s;
    }

    void rememberedDamageIsReadByItsPageFirst()
    {
        QFETCH(QString, page);
        start();
        quit();
        const QString path = Paths::databaseFile(u"ResourcesStats.db"_s);
        const QByteArray key(kBuiltInDatabaseKey);
        QVERIFY(addManyStatistics(path));
        const QString copy = m_workspace->file(u"copy.db"_s);
        QVERIFY(QFile::copy(path, copy));
        {
            Database db(path, key);
            QVERIFY(db.connect());
            QVERIFY(db.execute(u"DELETE FROM Statistics WHERE CAST(Resource AS INTEGER) BETWEEN "
                               "100 AND 150"_s));
        }
        const auto [trunk, leaves] = freeListOf(path, key);
        QVERIFY(leaves.size() > 20);
        qint64 marked = QFileInfo(path).size() / 1024 * 3 / 4;
        while (marked == trunk || leaves.contains(marked))
            ++marked;
        if (page == u"free"_s)
            marked = leaves.at(leaves.size() / 2);
        if (page == u"row"_s || page == u"free"_s)
            QVERIFY(damagePage(path, marked));
        if (page == u"row"_s) {
            const auto roots = readRows(path, key,
                                        u"SELECT rootpage FROM sqlite_master WHERE name = "
                                        "'Statistics'"_s);
            QCOMPARE(roots.size(), 1);
            QVERIFY(damagePage(path, roots.first().first().toLongLong()));
        }
        const QString error =
            u"11: database disk image is malformed (page %1 fails its authentication)"_s.arg(
                marked);
        QVERIFY(DamageMarks::remember(path, error));
        if (page == u"replaced"_s) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(copy, path));
        }
        const QString rows = u"SELECT count(*), sum(length(RawLogs)) FROM Statistics"_s;
        const auto before = page == u"row"_s ? QList<QStringList>() : readRows(path, key, rows);
        const qsizetype first = workspaceMessages().size();

        start();
        // Due: the quit would back the files up.
        Config::set(ConfigKey::LastDatabaseBackup, u"2000-01-01 00:00:00"_s);

        const QStringList run = workspaceMessages().mid(first);
        const QStringList remembered = run.filter(u"App.StartupTasks: ResourcesStats.db was found "
                                                  "damaged on "_s);
        QCOMPARE(remembered.size(), 1);
        const QHash<QString, QString> found = {
            {u"row"_s, QString()},
            {u"replaced"_s, u": the file has been replaced since"_s},
            {u"sound"_s,
             u": it authenticates, but the file is the one found damaged; it is read whole now"_s},
            {u"free"_s, u": the free list lists it; it is read whole now"_s}};
        QVERIFY2(remembered.first().endsWith(u" ("_s + error + u"); its page "_s +
                                             QString::number(marked) + u" was read again first"_s +
                                             found.value(page) + u"."_s),
                 qPrintable(remembered.first()));
        if (page == u"row"_s) {
            QVERIFY2(run.contains(u"App.StartupTasks: Connection to the internal databases "
                                  "failed. ResourcesStats.db cannot be used ("_s +
                                  error +
                                  u"); the file is left as it is. Its backups are in "
                                  "./Workspace/Databases/Backups/."_s),
                     qPrintable(run.join(u'\n')));
            QVERIFY(!state().DBResourcesStats.isConnected());
            QVERIFY(DamageMarks::remembered(path));
            // The databases closed for it, the list's refresh says nothing more.
            WMain::Instance()->RefreshWMainAllResources();
            const QStringList engine = workspaceMessages().mid(first).filter(u"DB engine"_s);
            QVERIFY2(engine.isEmpty(), qPrintable(engine.join(u'\n')));
            quit();
            return;
        }
        const QString forgotten =
            page == u"replaced"_s
                ? u"App.StartupTasks: ResourcesStats.db has been replaced since it was found "
                  "damaged; the damage found before is forgotten."_s
                : u"App.StartupTasks: ResourcesStats.db was read whole and found sound; the "
                  "damage found before is forgotten."_s;
        QVERIFY2(run.contains(forgotten), qPrintable(run.join(u'\n')));
        QVERIFY2(run.contains(u"Successfully connected to all internal databases."_s),
                 qPrintable(run.join(u'\n')));
        QVERIFY(!DamageMarks::remembered(path));
        const auto after = state().DBResourcesStats.select(rows);
        QVERIFY(after && after->rowCount() == 1);
        QCOMPARE(after->row(0), before.first());
        quit();
        QVERIFY(workspaceMessages().mid(first).contains(
            u"Internal database backup successfully completed."_s));
    }

    // Damage whose words do not say that one page of this file fails its authentication keeps
    // no page: the engine's check of the whole file naming tree pages (as a failed password
    // change remembers it), one message naming pages of two files, a page past the file's end;
    // also in a mark as an earlier release wrote it, with the first page its words named. The
    // file, whose structure is damaged while every page authenticates (its free list lists a
    // page of rows as well), is read whole at every start and refused; no quit backs it up.
    void damageNamedInOtherWordsIsNotForgotten_data()
    {
        QTest::addColumn<QString>("words"); // "check", "two files", "past the end"
        QTest::addColumn<bool>("earlier");  // the mark as an earlier release wrote it
        QTest::newRow("the engine's check of the whole file") << u"check"_s << false;
        QTest::newRow("pages of two files in one message") << u"two files"_s << false;
        QTest::newRow("a page past the file's end") << u"past the end"_s << false;
        QTest::newRow("the engine's check, marked by an earlier release") << u"check"_s << true;
    }

    void damageNamedInOtherWordsIsNotForgotten()
    {
        QFETCH(QString, words);
        QFETCH(bool, earlier);
        start();
        quit();
        const QString path = Paths::databaseFile(u"ResourcesStats.db"_s);
        const QByteArray key(kBuiltInDatabaseKey);
        QVERIFY(addManyStatistics(path));
        {
            Database db(path, key);
            QVERIFY(db.connect());
            QVERIFY(db.execute(u"DELETE FROM Statistics WHERE CAST(Resource AS INTEGER) BETWEEN "
                               "100 AND 110"_s));
        }
        QVERIFY(listRowsPageAsFree(path, key, u"Statistics"_s) > 0);
        QString check;
        {
            Database db(path, key);
            QVERIFY(db.connect());
            QCOMPARE(db.quickCheck(std::numeric_limits<int>::max()), Database::Check::Damaged);
            check = db.errorString();
        }
        QVERIFY2(check.contains(u"On tree page "_s), qPrintable(check));
        const qint64 pages = QFileInfo(path).size() / 1024;
        const QString malformed = u"11: database disk image is malformed"_s;
        const QString error =
            words == u"check"_s
                ? check
                : (words == u"two files"_s
                       ? malformed + u" (page 5 of Resources.db and page 7 of ResourcesStats.db "
                                     "fail their authentication)"_s
                       : malformed + u" (page %1 fails its authentication)"_s.arg(pages + 100));
        if (earlier) {
            const QString page =
                QRegularExpression(u"\\bpage (\\d+)\\b"_s).match(error).captured(1);
            QFile mark(DamageMarks::markFile(path));
            QVERIFY(mark.open(QIODevice::WriteOnly));
            mark.write((u"2026-12-01 10:00:00|"_s + page + u"|"_s + error + u"\n"_s).toUtf8());
        } else {
            QVERIFY(DamageMarks::remember(path, error));
        }
        const QByteArray digest = digestOf(path);
        const QMap<QString, QByteArray> backups = backupDigests();
        QVERIFY(!backups.isEmpty());

        for (int run = 1; run <= 3; ++run) {
            const qsizetype first = workspaceMessages().size();
            start();
            const QStringList lines = workspaceMessages().mid(first);
            QVERIFY2(!lines.filter(u"App.StartupTasks: ResourcesStats.db was found damaged on "_s)
                          .filter(u"it is read whole now."_s)
                          .isEmpty(),
                     qPrintable(lines.join(u'\n')));
            QVERIFY2(lines.contains(u"App.StartupTasks: Connection to the internal databases "
                                    "failed. ResourcesStats.db cannot be used ("_s +
                                    check +
                                    u"); the file is left as it is. Its backups are in "
                                    "./Workspace/Databases/Backups/."_s),
                     qPrintable(lines.join(u'\n')));
            QVERIFY(lines.filter(u"forgotten"_s).isEmpty());
            QVERIFY(!state().DBResourcesStats.isConnected());
            QCOMPARE(DamageMarks::remembered(path)->error, error);
            if (run == 3)
                Config::set(ConfigKey::LastDatabaseBackup, u"2000-01-01 00:00:00"_s);
            quit();
            if (run == 3)
                QVERIFY2(workspaceMessages().mid(first).contains(
                             u"GlobalFunctions.BackupDatabases: ResourcesStats.db was found "
                             "damaged; backup skipped, the older backups are kept."_s),
                         qPrintable(workspaceMessages().mid(first).join(u'\n')));
        }
        QCOMPARE(backupDigests(), backups);
        QCOMPARE(digestOf(path), digest);
    }

    // A first page damaged reads to the engine like a file under another key. Where the key in
    // use tells them apart (the file's other pages authenticate with it; with its salt gone, the
    // other workspace files open with it), it is damage named as any other: a workspace without
    // a password is never asked for one, the main window opens and the preferences restore a
    // backup. With a password set, the sign-in takes the right one and the file is named; a
    // wrong one is refused as wrong.
    void damagedFirstPageIsNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sector");      // its first 4 KiB zeros, else a few bytes of page 1
        QTest::addColumn<QString>("password"); // set before; none when empty
        QTest::addColumn<QString>("typed");    // at the sign-in
        QTest::addColumn<QString>("error");    // named; none when empty
        const QString page1 =
            u"11: database disk image is malformed (page 1 fails its authentication)"_s;
        QTest::newRow("Security.db, its first page")
            << u"Security.db"_s << false << QString() << QString() << page1;
        // Its salt gone with the sector, no key can be tried on it: zeros where the engine
        // writes a random salt are a sign of damage of their own.
        QTest::newRow("Security.db, its first sector zeros")
            << u"Security.db"_s << true << QString() << QString() << page1;
        QTest::newRow("Resources.db, its first page")
            << u"Resources.db"_s << false << QString() << QString() << page1;
        QTest::newRow("ResourcesStats.db, its first page")
            << u"ResourcesStats.db"_s << false << QString() << QString() << page1;
        QTest::newRow("Security.db under a password, the right one typed")
            << u"Security.db"_s << false << u"s3cret pass"_s << u"s3cret pass"_s << page1;
        QTest::newRow("Security.db under a password, a wrong one typed")
            << u"Security.db"_s << false << u"s3cret pass"_s << u"wrong"_s << QString();
    }

    void damagedFirstPageIsNamed()
    {
        QFETCH(QString, name);
        QFETCH(bool, sector);
        QFETCH(QString, password);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        start();
        quit();
        if (!password.isEmpty()) {
            for (const QString& each : kDatabases)
                QVERIFY(GlobalFunctions::CreateDatabase(each, Paths::databaseFile(each),
                                                        password.toUtf8()));
        }
        const QString path = Paths::databaseFile(name);
        if (sector) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(QByteArray(4096, '\0')), 4096);
        } else {
            QVERIFY(damagePage(path, 1));
        }
        const QByteArray damaged = StoreFixture::contents(path);
        QStringList prompts;
        answerSignIn(prompts, typed);
        const qsizetype first = workspaceMessages().size();

        start();

        const QStringList run = workspaceMessages().mid(first);
        if (error.isEmpty()) {
            // Nothing that the wrong password opens tells of the damage.
            QCOMPARE(prompts, QStringList({u"shown"_s, u"Unfortunately, the password does not "
                                                       "match. Please try again."_s}));
            QTRY_COMPARE(workspaceMessages().last(), u"Goodbye."_s);
            return;
        }
        QCOMPARE(prompts, password.isEmpty() ? QStringList() : QStringList{u"shown"_s});
        QCOMPARE(state().DataExchange.value(ExchangeKey::SecurityLevel).toString(),
                 password.isEmpty() ? u"Standard"_s : u"Individual"_s);
        QVERIFY2(run.contains(u"App.StartupTasks: Connection to the internal databases failed. "_s +
                              name + u" cannot be used ("_s + error +
                              u"); the file is left as it is. Its backups are in "
                              "./Workspace/Databases/Backups/."_s),
                 qPrintable(run.join(u'\n')));
        QVERIFY(WMain::Instance()->isVisible());
        QVERIFY(!state().DBResources.isConnected());
        if (!password.isEmpty()) {
            quit();
            QCOMPARE(StoreFixture::contents(path), damaged);
            return;
        }

        // The way back: the first quit's backup, restored from the preferences.
        WindowAccess::showPreferences();
        WManageConfiguration* preferences = WManageConfiguration::Instance();
        ModalSeam::queue<WGenericTwoButtonDialogue>(
            [](QWidget* question) { clickButton(question, u"BBAction1"_s); });
        ModalSeam::queue<WGenericOneButtonDialogue>(
            [](QWidget* note) { clickButton(note, u"BBAction"_s); });
        clickButton(preferences, u"BBRestoreBackup1"_s);
        QTRY_COMPARE(workspaceMessages().last(), u"Goodbye."_s);
        QVERIFY(workspaceMessages().mid(first).contains(
            u"Internal databases successfully restored from backup."_s));
        const qsizetype restored = workspaceMessages().size();
        start();
        const QStringList after = workspaceMessages().mid(restored);
        QVERIFY2(after.contains(u"Successfully connected to all internal databases."_s),
                 qPrintable(after.join(u'\n')));
        QCOMPARE(prompts, QStringList());
        QVERIFY(!DamageMarks::remembered(path));
    }

    // A workspace under a password with one file put back by hand from a generation under
    // another key (the built-in one, made before the password; an older password): one file that
    // opens with a key proves nothing of the others. The sign-in is asked for, an older password
    // that opens only the odd file is refused, and once the workspace's password is typed the odd
    // file is the one named, as one that does not open with the key; no file is marked.
    void workspaceUnderTwoKeys_data()
    {
        QTest::addColumn<QString>("odd");       // the file put back
        QTest::addColumn<QString>("oddKey");    // its key; the built-in one when empty
        QTest::addColumn<QStringList>("typed"); // at the sign-in, in turn
        QTest::newRow("Resources.db under the built-in key")
            << u"Resources.db"_s << QString() << QStringList{u"s3cret pass"_s};
        QTest::newRow("ResourcesStats.db under the built-in key")
            << u"ResourcesStats.db"_s << QString() << QStringList{u"s3cret pass"_s};
        QTest::newRow("Resources.db under an older password, typed first")
            << u"Resources.db"_s << u"older pass"_s
            << QStringList{u"older pass"_s, u"s3cret pass"_s};
    }

    void workspaceUnderTwoKeys()
    {
        QFETCH(QString, odd);
        QFETCH(QString, oddKey);
        QFETCH(QStringList, typed);
        start();
        quit();
        const QString oddFile = Paths::databaseFile(odd);
        const QString generation = m_workspace->file(u"generation.db"_s);
        if (oddKey.isEmpty())
            QVERIFY(QFile::copy(oddFile, generation));
        else
            QVERIFY(GlobalFunctions::CreateDatabase(odd, generation, oddKey.toUtf8()));
        for (const QString& name : kDatabases)
            QVERIFY(GlobalFunctions::CreateDatabase(name, Paths::databaseFile(name),
                                                    QByteArrayLiteral("s3cret pass")));
        QVERIFY(QFile::remove(oddFile));
        QVERIFY(QFile::copy(generation, oddFile));
        QMap<QString, QByteArray> files;
        for (const QString& name : kDatabases)
            files.insert(name, StoreFixture::contents(Paths::databaseFile(name)));
        QStringList statuses;
        bool asked = false;
        ModalSeam::queue<WGetPassword>([&](QWidget* prompt) {
            asked = true;
            for (const QString& attempt : typed) {
                prompt->findChild<QLineEdit*>(u"TFPassword"_s)->setText(attempt);
                clickButton(prompt, u"BBAction1"_s);
                if (!prompt->isVisible())
                    return;
                statuses.append(prompt->findChild<QLabel*>(u"LStatus"_s)->text());
            }
            clickButton(prompt, u"BBAction2"_s);
        });
        const qsizetype first = workspaceMessages().size();

        start();

        const QStringList run = workspaceMessages().mid(first);
        QVERIFY(asked);
        // The older password opens the odd file, which may be the only sound one: refused, with
        // what it opens and the word that Security.db may be damaged.
        QCOMPARE(statuses.size(), typed.size() - 1);
        for (const QString& status : std::as_const(statuses))
            QCOMPARE(status, u"Unfortunately, the password does not match. Please try again.\nIt "
                             "opens "_s +
                                 odd +
                                 u" alone: Security.db may also be damaged. Its backups are in "
                                 "./Workspace/Databases/Backups/."_s);
        QCOMPARE(state().DataExchange.value(ExchangeKey::SecurityLevel).toString(),
                 u"Individual"_s);
        QVERIFY2(run.contains(u"App.StartupTasks: Connection to the internal databases failed. "_s +
                              odd +
                              u" cannot be used (26: file is encrypted or is not a database; it "
                              "does not open with the key in use: it may have been put back from "
                              "a generation under another key, or be damaged); the file is left "
                              "as it is. Its backups are in ./Workspace/Databases/Backups/."_s),
                 qPrintable(run.join(u'\n')));
        QCOMPARE(run.filter(u" cannot be used"_s).size(), 1);
        // The odd file shows no sign of damage either: none is marked.
        for (const QString& name : kDatabases)
            QVERIFY2(!DamageMarks::remembered(Paths::databaseFile(name)), qPrintable(name));
        QVERIFY(WMain::Instance()->isVisible());
        quit();
        for (const QString& name : kDatabases)
            QCOMPARE(StoreFixture::contents(Paths::databaseFile(name)), files.value(name));
    }

    // Two faults at once. What each file is comes from its own pages and the engine's answer,
    // never from the other files alone: the user gets in with the workspace's own answer (none,
    // or its password) and hears what is true of each file; only a file with a sign of damage is
    // marked, and none is changed.
    void twoFaultsAtOnce_data()
    {
        QTest::addColumn<QString>("password"); // set before; none when empty
        // Each file: "zeroed" (its first 1,024 octets, the salt with them), "built-in" (put back
        // from before the password), "busy" (held by another connection) or "" (as it is).
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("named"); // the log's line, after "…failed. "
        QTest::addColumn<QStringList>("marked");
        const QString page1 = u"Resources.db cannot be used (11: database disk image is malformed "
                              "(page 1 fails its authentication)); the file is left as it is. Its "
                              "backups are in ./Workspace/Databases/Backups/."_s;
        QTest::newRow("Security.db and Resources.db zeroed")
            << QString() << QStringList{u"zeroed"_s, QString(), u"zeroed"_s} << false << page1
            << QStringList{u"Resources.db"_s};
        QTest::newRow("Security.db and Resources.db zeroed, under a password")
            << u"s3cret pass"_s << QStringList{u"zeroed"_s, QString(), u"zeroed"_s} << true << page1
            << QStringList{u"Resources.db"_s};
        QTest::newRow("both data files put back from before the password")
            << u"s3cret pass"_s << QStringList{u"built-in"_s, u"built-in"_s, QString()} << false
            << u"Security.db cannot be used (26: file is encrypted or is not a database; it does "
               "not open with the key in use: it may have been put back from a generation under "
               "another key, or be damaged); the file is left as it is. Its backups are in "
               "./Workspace/Databases/Backups/."_s
            << QStringList();
        QTest::newRow("Security.db held by another program, the right password typed")
            << u"s3cret pass"_s << QStringList{QString(), QString(), u"busy"_s} << true
            << u"Security.db cannot be used (5: database is locked): another program holds it. "
               "The file is left as it is; it is opened again at the next start."_s
            << QStringList();
    }

    void twoFaultsAtOnce()
    {
        QFETCH(QString, password);
        QFETCH(QStringList, files);
        QFETCH(bool, asked);
        QFETCH(QString, named);
        QFETCH(QStringList, marked);
        start();
        quit();
        const QByteArray key =
            password.isEmpty() ? QByteArray(kBuiltInDatabaseKey) : password.toUtf8();
        for (qsizetype i = 0; i < kDatabases.size(); ++i) {
            const QString path = Paths::databaseFile(kDatabases.at(i));
            const QString before = m_workspace->file(kDatabases.at(i));
            QVERIFY(QFile::copy(path, before));
            if (!password.isEmpty())
                QVERIFY(GlobalFunctions::CreateDatabase(kDatabases.at(i), path, key));
            if (files.at(i) == u"built-in"_s) {
                QVERIFY(QFile::remove(path));
                QVERIFY(QFile::copy(before, path));
            }
            if (files.at(i) == u"zeroed"_s) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QCOMPARE(file.write(QByteArray(1024, '\0')), 1024);
            }
        }
        QMap<QString, QByteArray> contents;
        for (const QString& name : kDatabases)
            contents.insert(name, StoreFixture::contents(Paths::databaseFile(name)));
        Database other(Paths::databaseFile(kDatabases.at(
                           files.indexOf(u"busy"_s) < 0 ? 0 : files.indexOf(u"busy"_s))),
                       key);
        if (files.contains(u"busy"_s))
            QVERIFY(other.connect() && other.execute(u"BEGIN EXCLUSIVE"_s));
        QStringList prompts;
        answerSignIn(prompts, password);
        const qsizetype first = workspaceMessages().size();

        start();

        const QStringList run = workspaceMessages().mid(first);
        ModalSeam::clear();
        QCOMPARE(prompts, asked ? QStringList{u"shown"_s} : QStringList());
        QVERIFY2(WMain::Instance()->isVisible(), qPrintable(run.join(u'\n')));
        const QStringList failures = run.filter(u" cannot be used ("_s);
        QCOMPARE(failures,
                 QStringList{u"App.StartupTasks: Connection to the internal databases failed. "_s +
                             named});
        QVERIFY(!state().DBResources.isConnected());
        quit();
        if (files.contains(u"busy"_s)) {
            QVERIFY(other.execute(u"ROLLBACK"_s));
            other.close();
        }
        for (const QString& name : kDatabases) {
            QCOMPARE(DamageMarks::remembered(Paths::databaseFile(name)).has_value(),
                     marked.contains(name));
            QVERIFY2(StoreFixture::contents(Paths::databaseFile(name)) == contents.value(name),
                     qPrintable(name));
        }
    }

    // A mark whose words named no page has the file read whole at the start, tens of seconds for
    // a file of gigabytes: a window says first which file is read and how far, painted as the
    // reading goes on, and goes when it ends. A sound file loses its mark and the start goes
    // on; a damaged one is named with its page.
    void wholeReadShowsWhatItReads_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("a sound file") << false;
        QTest::newRow("a page damaged late in the file") << true;
    }

    void wholeReadShowsWhatItReads()
    {
        QFETCH(bool, damaged);
        start();
        quit();
        const QString path = Paths::databaseFile(u"ResourcesStats.db"_s);
        QVERIFY(addManyStatistics(path));
        const qint64 page = QFileInfo(path).size() / 1024 * 9 / 10;
        if (damaged)
            QVERIFY(damagePage(path, page));
        QVERIFY(DamageMarks::remember(path, u"11: database disk image is malformed"_s));
        QCOMPARE(DamageMarks::remembered(path)->page, 0);
        const qsizetype first = workspaceMessages().size();

        StartWindows windows;
        start();

        const QStringList run = workspaceMessages().mid(first);
        QVERIFY2(!run.filter(u"ResourcesStats.db was found damaged on "_s)
                      .filter(u"; it is read whole now."_s)
                      .isEmpty(),
                 qPrintable(run.join(u'\n')));
        const QString reading = u"Reading ResourcesStats.db to find the damage found before: "_s;
        QVERIFY2(windows.seen.size() > 2 && windows.seen.first() == reading + u"0 %"_s,
                 qPrintable(windows.seen.join(u'\n')));
        // A share of the file read is shown while the reading goes on, before the main window.
        const qsizetype share = windows.seen.indexOf(
            QRegularExpression(QRegularExpression::escape(reading) + u"([1-9][0-9]?) %"_s));
        QVERIFY2(share > 0, qPrintable(windows.seen.join(u'\n')));
        const qsizetype main = windows.seen.indexOf(u"WMain"_s);
        QVERIFY2(main == -1 || main > share, qPrintable(windows.seen.join(u'\n')));
        const auto open = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(open.cbegin(), open.cend(), [](const QWidget* window) {
            return window->objectName() == QLatin1String("WDatabaseReading") && window->isVisible();
        }));
        if (damaged) {
            QVERIFY2(!run.filter(u"ResourcesStats.db cannot be used (11: database disk image is "
                                 "malformed (page "_s)
                          .isEmpty(),
                     qPrintable(run.join(u'\n')));
            QVERIFY(!state().DBResourcesStats.isConnected());
            QVERIFY(DamageMarks::remembered(path));
            quit();
            return;
        }
        QVERIFY2(run.contains(u"App.StartupTasks: ResourcesStats.db was read whole and found "
                              "sound; the damage found before is forgotten."_s),
                 qPrintable(run.join(u'\n')));
        QVERIFY2(run.contains(u"Successfully connected to all internal databases."_s),
                 qPrintable(run.join(u'\n')));
        QVERIFY(main > share);
        QVERIFY(!DamageMarks::remembered(path));
        QVERIFY(state().DBResourcesStats.isConnected());
        quit();
    }

    // While the start reads a file whole, its window is all that runs on the window's thread.
    // A screen reader's question, which comes from the accessibility bus' own thread, is
    // answered while the reading goes on, with the window and the share it shows; a timer due
    // before the reading runs only after it, as would anything else of the program's.
    void wholeReadAnswersAScreenReaderAndNothingElse()
    {
        start();
        quit();
        const QString path = Paths::databaseFile(u"ResourcesStats.db"_s);
        QVERIFY(addManyStatistics(path));
        QVERIFY(DamageMarks::remember(path, u"11: database disk image is malformed"_s));

        bool timerRan = false;
        QTimer due;
        due.setSingleShot(true);
        connect(&due, &QTimer::timeout, this, [&timerRan] { timerRan = true; });
        due.start(0);
        struct Answer
        {
            bool given = false;
            bool timerRan = false;
            QStringList names;
        };
        const auto answer = std::make_shared<Answer>();
        CrashPoint::setHandler([answer, &timerRan](const char* step) {
            if (qstrcmp(step, "whole-read-under-way") != 0)
                return;
            // Asked on the window's own thread, nothing could answer until the reading ends.
            if (QThread::currentThread() == qApp->thread())
                return;
            auto answered = std::make_shared<QSemaphore>();
            QMetaObject::invokeMethod(
                qApp,
                [answer, answered, &timerRan] {
                    answer->names = accessibleNamesOf(u"Velmoran | Reading a Database"_s);
                    answer->timerRan = timerRan;
                    answered->release();
                },
                Qt::QueuedConnection);
            answer->given = answered->tryAcquire(1, 120000);
        });
        const auto noHandler = qScopeGuard([] { CrashPoint::setHandler(nullptr); });
        const qsizetype first = workspaceMessages().size();

        start();

        const QStringList run = workspaceMessages().mid(first);
        QVERIFY2(run.contains(u"Successfully connected to all internal databases."_s),
                 qPrintable(run.join(u'\n')));
        QVERIFY2(answer->given, "the question waited for the end of the reading");
        QVERIFY(!answer->timerRan);
        const QStringList shares = answer->names.filter(QRegularExpression(
            u"^Reading ResourcesStats\\.db to find the damage found before: [1-9][0-9]? %$"_s));
        QVERIFY2(shares.size() == 1, qPrintable(answer->names.join(u'\n')));
        QTRY_VERIFY(timerRan);
        quit();
    }

    // A whole read that stops before its end for another reason than a quit has not found the
    // file sound: another program takes the file as the reading begins and holds it past the
    // engine's time-out, or the disk refuses to read a page half way. The mark stays as it was;
    // the file is named as one that cannot be used now, with what stopped the reading and how far
    // it had come, neither as damaged nor with its backups, and the databases close. The next
    // start, the file free again, reads it whole and forgets the mark.
    void wholeReadStoppedBeforeItsEndKeepsTheMark_data()
    {
        QTest::addColumn<bool>("busy"); // else a read refused
        QTest::addColumn<QString>("named");
        const QString failed = u"App\\.StartupTasks: Connection to the internal databases "
                               "failed\\. ResourcesStats\\.db cannot be used "_s;
        QTest::newRow("another program holds the file")
            << true
            << failed + u"\\(5: database is locked; its reading ended at 0 %, and the damage "
                        "found before is still remembered\\): another program holds it\\. The "
                        "file is left as it is; it is opened again at the next start\\."_s;
        QTest::newRow("the disk refuses a read half way")
            << false
            << failed + u"\\(10: disk I/O error \\(the system refused to read page \\d+: "
                        "Input/output error\\); its reading ended at \\d+ %, and the damage "
                        "found before is still remembered\\); the file is left as it is, and read "
                        "again at the next start\\."_s;
    }

    void wholeReadStoppedBeforeItsEndKeepsTheMark()
    {
        QFETCH(bool, busy);
        QFETCH(QString, named);
        start();
        quit();
        const QString path = Paths::databaseFile(u"ResourcesStats.db"_s);
        QVERIFY(addManyStatistics(path));
        const QString words = u"11: database disk image is malformed"_s;
        QVERIFY(DamageMarks::remember(path, words));
        const QByteArray mark = StoreFixture::contents(DamageMarks::markFile(path));
        QVERIFY(!mark.isEmpty());
        Database other(path, QByteArray(kBuiltInDatabaseKey));
        bool locked = false;
        const qsizetype first = workspaceMessages().size();
        {
            std::optional<FullDisk> disk;
            if (!busy) {
                disk.emplace(Paths::databasesDir(), qint64(1) << 40);
                disk->refuseReads(u"ResourcesStats.db"_s, QFileInfo(path).size() / 2);
            }
            const OnReadingShown taking([&] {
                locked = !busy || (other.connect() && other.execute(u"BEGIN EXCLUSIVE"_s));
            });
            start();
        }

        QVERIFY2(locked, qPrintable(other.errorString()));
        const QStringList run = workspaceMessages().mid(first);
        QVERIFY2(run.indexOf(QRegularExpression(u"^"_s + named + u"$"_s)) >= 0,
                 qPrintable(run.join(u'\n')));
        QVERIFY(run.filter(u"forgotten"_s).isEmpty());
        QVERIFY(!run.contains(u"Successfully connected to all internal databases."_s));
        QVERIFY(!state().DBResourcesStats.isConnected());
        QCOMPARE(StoreFixture::contents(DamageMarks::markFile(path)), mark);
        const QString shown =
            WSoftwareErrorMessage::Instance()->findChild<QLabel*>(u"LMessage"_s)->text();
        QVERIFY2(shown.contains(QRegularExpression(named)), qPrintable(shown));
        QVERIFY(WMain::Instance()->isVisible());
        quit();
        if (busy) {
            QVERIFY(other.execute(u"ROLLBACK"_s));
            other.close();
        }

        const qsizetype next = workspaceMessages().size();
        start();
        const QStringList again = workspaceMessages().mid(next);
        QVERIFY2(again.contains(u"App.StartupTasks: ResourcesStats.db was read whole and found "
                                "sound; the damage found before is forgotten."_s),
                 qPrintable(again.join(u'\n')));
        QVERIFY(again.contains(u"Successfully connected to all internal databases."_s));
        QVERIFY(!DamageMarks::remembered(path));
        quit();
    }

    // A read the disk refuses, met by the start's own check of a file (the engine's check of a
    // small file, the quarter second's reading of a large one) or by its opening, tells nothing
    // of the file's pages: the file is named with the page the system refused, neither as
    // damaged nor with its backups, it is not used now, no mark is left beside it, and the next
    // start reads it again; never "Successfully connected".
    void refusedReadIsNamedAsOne_data()
    {
        QTest::addColumn<QString>("name");
        // Statistics rows of 2,500 octets written into the file first.
        QTest::addColumn<int>("rows");
        // Where the disk starts refusing: an octet, or a share of the file's size in percent
        // when negative.
        QTest::addColumn<qint64>("from");
        QTest::newRow("a statistics file under 4 MiB, past its third KiB")
            << u"ResourcesStats.db"_s << 400 << qint64(3 * 1024);
        QTest::newRow("a statistics file over 4 MiB, past its middle")
            << u"ResourcesStats.db"_s << 2000 << qint64(-50);
        QTest::newRow("Resources.db from its first octet") << u"Resources.db"_s << 0 << qint64(0);
    }

    void refusedReadIsNamedAsOne()
    {
        QFETCH(QString, name);
        QFETCH(int, rows);
        QFETCH(qint64, from);
        start();
        quit();
        const QString path = Paths::databaseFile(name);
        if (rows > 0)
            QVERIFY(addManyStatistics(path, rows));
        const QByteArray before = StoreFixture::contents(path);
        const qsizetype first = workspaceMessages().size();
        {
            FullDisk disk(Paths::databasesDir(), qint64(1) << 40);
            disk.refuseReads(name, from >= 0 ? from : QFileInfo(path).size() * -from / 100);
            start();
        }

        const QStringList run = workspaceMessages().mid(first);
        using Pattern = QRegularExpression;
        const Pattern named(
            u"^"_s +
            Pattern::escape(u"App.StartupTasks: Connection to the internal databases failed. "_s +
                            name +
                            u" cannot be used (10: disk I/O error (the system refused to read "_s) +
            u"(page \\d+|the file)"_s +
            Pattern::escape(u": Input/output error)); the file is left as it is, and read again "
                            "at the next start."_s) +
            u"$"_s);
        QVERIFY2(run.indexOf(named) >= 0, qPrintable(run.join(u'\n')));
        QVERIFY(!run.contains(u"Successfully connected to all internal databases."_s));
        QVERIFY(!DamageMarks::remembered(path));
        QVERIFY(!QFileInfo::exists(DamageMarks::markFile(path)));
        for (Database* db : {&state().DBResources, &state().DBResourcesStats, &state().DBSecurity})
            QVERIFY(!db->isConnected());
        const QString shown =
            WSoftwareErrorMessage::Instance()->findChild<QLabel*>(u"LMessage"_s)->text();
        QVERIFY2(shown.contains(u" cannot be used (10: disk I/O error (the system refused to "_s),
                 qPrintable(shown));
        QVERIFY(!shown.contains(u"Backups"_s));
        quit();
        QCOMPARE(StoreFixture::contents(path), before);

        // The disk reads again: the file is read again, and found sound.
        const qsizetype next = workspaceMessages().size();
        start();
        const QStringList again = workspaceMessages().mid(next);
        QVERIFY2(again.contains(u"Successfully connected to all internal databases."_s),
                 qPrintable(again.join(u'\n')));
        quit();
    }

    // A damaged page in a statistics row, met while the program runs by the delete of its
    // resource or by the purge of its day: the engine may tell it only as its general error
    // there. It is damage all the same: the file named with the page, the databases closed, the
    // file left as it is; the quit's backup copies nothing and keeps the older generations; the
    // next start reads the file whole and names it again. A sound row of the same size goes
    // without a word, and the quit backs the files up.
    void damagedRowMetWhileRunningIsNamedAndRemembered_data()
    {
        QTest::addColumn<QString>("metBy"); // "delete" of its resource, "purge", "window"
        QTest::addColumn<bool>("damaged");
        QTest::newRow("met by the delete of its resource") << u"delete"_s << true;
        QTest::newRow("met by the purge of its day") << u"purge"_s << true;
        QTest::newRow("met by a statistics window's reading") << u"window"_s << true;
        QTest::newRow("a sound row, its resource deleted") << u"delete"_s << false;
        QTest::newRow("a sound row, its day purged") << u"purge"_s << false;
    }

    void damagedRowMetWhileRunningIsNamedAndRemembered()
    {
        QFETCH(QString, metBy);
        QFETCH(bool, damaged);
        const bool purged = metBy == u"purge"_s;
        start();
        quit();
        start();
        QTRY_VERIFY(!GlobalFunctions::PurgeInProgress());
        const QString tag = u"2025-01-01 00:00:00...777777"_s;
        QVERIFY(state().DBResources.insertRecord(
            u"Resources"_s,
            StoreFixture::tcpResource(u"long row"_s,
                                      {{u"IDTag"_s, tag}, {u"StatusFlag"_s, u"FALSE"_s}})));
        const QString path = Paths::databaseFile(u"ResourcesStats.db"_s);
        const QString day = purged ? u"2020-01-01"_s : SqlDate::date(Clock::now().date());
        // A row of some two hundred pages, written elsewhere: the pages the file grows by are
        // its own.
        const qint64 pagesBefore = QFileInfo(path).size() / 1024;
        {
            Database other(path, QByteArray(kBuiltInDatabaseKey));
            QVERIFY(other.connect());
            QVERIFY(other.insertRecord(u"Statistics"_s, {{u"RecordID"_s, day + u'|' + tag},
                                                         {u"LogDate"_s, day},
                                                         {u"Resource"_s, tag},
                                                         {u"RawLogs"_s, QString(200000, u'1')}}));
        }
        const qint64 pagesAfter = QFileInfo(path).size() / 1024;
        QVERIFY(pagesAfter > pagesBefore + 150);
        const qint64 page = (pagesBefore + pagesAfter) / 2;
        if (damaged)
            QVERIFY(damagePage(path, page));
        const QByteArray digest = digestOf(path);
        // Due: the quit would back the files up.
        Config::set(ConfigKey::LastDatabaseBackup, u"2000-01-01 00:00:00"_s);
        const auto backups = backupDigests();
        QCOMPARE(backups.size(), 3);
        const qsizetype before = workspaceMessages().size();

        if (purged) {
            GlobalFunctions::PurgeStatisticsInSteps();
        } else if (metBy == u"window"_s) {
            QVERIFY(!Guard::run([&tag] { StatisticsRecords::days(tag); }));
        } else {
            WMain* main = WMain::Instance();
            main->RefreshWMainAllResources();
            auto* list = main->findChild<QAbstractItemView*>(u"LBRecords"_s);
            QVERIFY(list);
            int row = 0;
            while (row < main->rowCount() && main->rowTag(row) != tag)
                ++row;
            QVERIFY(row < main->rowCount());
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
            ModalSeam::queue<WGenericTwoButtonDialogue>(
                [](QWidget* question) { clickButton(question, u"BBAction1"_s); });
            GlobalFunctions::DeleteSelectedResources();
        }
        QTRY_VERIFY(!GlobalFunctions::PurgeInProgress() && !GlobalFunctions::CommandInProgress());
        QCoreApplication::processEvents();
        QStringList run = workspaceMessages().mid(before);

        if (!damaged) {
            QVERIFY2(run.filter(u"cannot be used"_s).isEmpty(), qPrintable(run.join(u'\n')));
            QVERIFY(readRows(path, QByteArray(kBuiltInDatabaseKey),
                             u"SELECT 1 FROM Statistics WHERE Resource = '%1'"_s.arg(tag))
                        .isEmpty());
            quit();
            QVERIFY(workspaceMessages().mid(before).contains(
                u"Internal database backup successfully completed."_s));
            return;
        }
        const QString named =
            u"ResourcesStats.db cannot be used (11: database disk image is "
            "malformed (page %1 fails its authentication)); the file is left "
            "as it is and the internal databases are closed until the next "
            "start. Its backups are in ./Workspace/Databases/Backups/."_s.arg(page);
        QTRY_VERIFY2(workspaceMessages().mid(before).contains(named),
                     qPrintable(workspaceMessages().mid(before).join(u'\n')));
        // Named once, in its own words; what fails after only because the databases are
        // closed says nothing: the list's refresh, a statistics window's reading.
        const QStringList told = workspaceMessages().mid(before).filter(u"authentication"_s);
        QVERIFY2(told == QStringList{named}, qPrintable(told.join(u'\n')));
        const qsizetype afterNamed = workspaceMessages().size();
        WMain::Instance()->RefreshWMainAllResources();
        QVERIFY(!Guard::run([&tag] { StatisticsRecords::days(tag); }));
        QCoreApplication::processEvents();
        const QStringList again =
            workspaceMessages()
                .mid(afterNamed)
                .filter(QRegularExpression(u"DB engine|not connected|Unhandled|authentication"_s));
        QVERIFY2(again.isEmpty(), qPrintable(again.join(u'\n')));
        QVERIFY(!state().DBResources.isConnected());
        QVERIFY(!state().DBResourcesStats.isConnected());
        QVERIFY(!state().DBSecurity.isConnected());
        QVERIFY(WSoftwareErrorMessage::Instance()
                    ->findChild<QLabel*>(u"LMessage"_s)
                    ->text()
                    .contains(u"ResourcesStats.db"_s));

        quit();
        run = workspaceMessages().mid(before);
        QVERIFY(!run.contains(u"Internal database backup successfully completed."_s));
        QCOMPARE(backupDigests(), backups);
        QCOMPARE(digestOf(path), digest);

        const qsizetype second = workspaceMessages().size();
        start();
        run = workspaceMessages().mid(second);
        QVERIFY2(
            !run.filter(u"App.StartupTasks: ResourcesStats.db was found damaged on "_s).isEmpty(),
            qPrintable(run.join(u'\n')));
        QVERIFY2(run.contains(
                     u"App.StartupTasks: Connection to the internal databases failed. "
                     "ResourcesStats.db cannot be used (11: database disk image is "
                     "malformed (page %1 fails its authentication)); the file is left "
                     "as it is. Its backups are in ./Workspace/Databases/Backups/."_s.arg(page)),
                 qPrintable(run.join(u'\n')));
        quit();
        QCOMPARE(backupDigests(), backups);
        QCOMPARE(digestOf(path), digest);
    }

    // A restore of an earlier release cut short between two files left one database set
    // aside and its copy beside it: the start completes that restore instead of creating an
    // empty database, and says so once.
    void restoreOfAnEarlierReleaseIsCompleted()
    {
        start();
        quit();
        const QByteArray key(kBuiltInDatabaseKey);
        for (const QString& name : kDatabases)
            QVERIFY(
                QFile::copy(Paths::databaseFile(name), Paths::databaseFile(name) + u".restore"_s));
        {
            Database copy(Paths::databaseFile(u"Resources.db"_s) + u".restore"_s, key);
            QVERIFY(copy.connect());
            QVERIFY(copy.insertRecord(u"Resources"_s, {{u"IDTag"_s, u"restored"_s},
                                                       {u"Label"_s, u"restored"_s},
                                                       {u"StatusFlag"_s, u"FALSE"_s}}));
        }
        QVERIFY(QFile::rename(Paths::databaseFile(u"Resources.db"_s),
                              Paths::databaseFile(u"Resources.db"_s) + u".replaced"_s));
        const qsizetype before = workspaceMessages().size();

        start();

        const QStringList run = workspaceMessages().mid(before);
        QCOMPARE(run.filter(u"Leftovers"_s),
                 QStringList({u"Leftovers of an interrupted run settled: the interrupted restore "
                              u"from backup was completed."_s}));
        QVERIFY(run.contains(u"Successfully connected to all internal databases."_s));
        QVERIFY(run.filter(u"creating a new one"_s).isEmpty());
        QCOMPARE(StoreFixture::rows(state().DBResources, u"SELECT IDTag FROM Resources"_s),
                 QList<QStringList>{{u"restored"_s}});
        const QStringList left =
            QDir(Paths::databasesDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(left, kDatabases);
    }

    // Files and folders hold passwords that the built-in key opens: owner only, also those
    // an earlier release left readable to others, and the backups made at quit.
    void filesAreTheOwnersOnly()
    {
        m_workspace->makeFolders();
        for (const QString& relative : {u"System"_s, u"Workspace/Databases/Backups"_s})
            QVERIFY(QFile::setPermissions(m_workspace->file(relative),
                                          QFileDevice::Permissions(0x7755)));
        {
            QFile log(m_workspace->file(u"System/AppLog.dat"_s));
            QVERIFY(log.open(QIODevice::WriteOnly));
            QVERIFY(log.setPermissions(QFileDevice::Permissions(0x6644)));
        }
        start();
        quit();
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        int files = 0;
        for (const QString& relative : {u"System"_s, u"Workspace"_s, u"Workspace/Databases"_s,
                                        u"Workspace/Databases/Backups"_s}) {
            const QFileInfo folder(m_workspace->file(relative));
            QVERIFY2(!(folder.permissions() & others), qPrintable(relative));
            for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files)) {
                QVERIFY2(!(file.permissions() & others), qPrintable(file.filePath()));
                ++files;
            }
        }
        // Four logs, the settings, three databases and their first backups.
        QCOMPARE(files, 11);
    }

    void largeLogRotatesAtStart()
    {
        m_workspace->makeFolders();
        QFile log(m_workspace->file(u"System/AppLog.dat"_s));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(QByteArray(102401, 'x'));
        log.close();
        start();
        QCOMPARE(QFileInfo(m_workspace->file(u"System/AppLog1.dat"_s)).size(), 102401);
        QCOMPARE(workspaceMessages().first(), u"MyLog.Rotate: Just created this log file."_s);
        QCOMPARE(workspaceMessages().at(1), u"Starting application. Hello :-)"_s);
    }

    void unhandledErrorIsLoggedAndShown_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("with message")
            << u"boom: the list broke"_s << u"App.UnhandledException: boom: the list broke"_s;
        QTest::newRow("empty message")
            << QString() << u"App.UnhandledException. No detailed information is available."_s;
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
        QVERIFY(error->findChild<QLabel*>(u"LMessage"_s)
                    ->text()
                    .startsWith(u"Internal error detected !\n\n"_s));
        QVERIFY(!QuitRequest::isQuitting());
    }

    void errorWindowQuitIsForced()
    {
        start();
        Guard::run([] { throw RuntimeError(u"fatal"_s); });
        clickButton(WSoftwareErrorMessage::Instance(), u"BBQuit"_s);
        QTRY_COMPARE(workspaceMessages().last(), u"Goodbye."_s);
        const QStringList tail = messagesFrom(
            workspaceMessages(),
            u"Runtime exception... a serious application error occurred. Please excuse, but I have to quit."_s);
        QCOMPARE(tail.size(), 2);
        QVERIFY(state().DataExchange.value(ExchangeKey::ForcedQuit).toBool());
    }

    void closingMainWindowAsksFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("quits");
        QTest::newRow("quit") << u"BBQuit"_s << true;
        QTest::newRow("cancel") << u"BBCancel"_s << false;
    }

    void closingMainWindowAsksFirst()
    {
        QFETCH(QString, button);
        QFETCH(bool, quits);
        start();
        ModalSeam::queue<WAppQuitConfirmation>(
            [button](QWidget* dialog) { clickButton(dialog, button); });
        WMain::Instance()->close();
        if (!quits) {
            QCoreApplication::processEvents();
            QVERIFY(WMain::Instance()->isVisible());
            QVERIFY(
                !workspaceMessages().contains(u"User confirmed to quit the application now."_s));
            return;
        }
        QTRY_COMPARE(workspaceMessages().last(), u"Goodbye."_s);
        QVERIFY(workspaceMessages().contains(u"User confirmed to quit the application now."_s));
    }

    void refusedCloseStopsTheQuit_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("keep");  // the button that keeps the window
        QTest::addColumn<QString>("letGo"); // the button that lets it close
        QTest::addColumn<QString>("how");   // how the keeping answer is given
        QTest::newRow("incomplete preferences, click")
            << u"preferences"_s << u"BBAction1"_s << u"BBAction2"_s << u"click"_s;
        QTest::newRow("incomplete preferences, Return")
            << u"preferences"_s << u"BBAction1"_s << u"BBAction2"_s << u"Return"_s;
        QTest::newRow("editor with unsaved input, click")
            << u"editor"_s << u"BBAction2"_s << u"BBAction1"_s << u"click"_s;
        QTest::newRow("editor with unsaved input, Tab and Space")
            << u"editor"_s << u"BBAction2"_s << u"BBAction1"_s << u"Space"_s;
    }

    // A window asked before the quit may keep itself open: then nothing closes, nothing is
    // lost and the program runs on; the next quit asks again.
    void refusedCloseStopsTheQuit()
    {
        QFETCH(QString, window);
        QFETCH(QString, keep);
        QFETCH(QString, letGo);
        QFETCH(QString, how);
        start();
        // Should the case fail half-way, the windows left open close without questions.
        const auto quietEnd =
            qScopeGuard([this] { state().DataExchange.insert(ExchangeKey::ForcedQuit, true); });
        QWidget* asking = openAskingWindow(window, Asks::Incomplete);
        QVERIFY(asking->isVisible());
        int questions = 0;
        QString pressedOn; // the control that took the answering key
        ModalSeam::queue<WGenericTwoButtonDialogue>([&](QWidget* dialogue) {
            ++questions;
            // The keys go where a user's keys go: to the focus of the active question.
            if (how == u"click"_s || !QTest::qWaitForWindowActive(dialogue) ||
                !dialogue->focusWidget()) {
                clickButton(dialogue, keep);
                return;
            }
            if (how == u"Space"_s)
                QTest::keyClick(dialogue->focusWidget(), Qt::Key_Tab);
            pressedOn = dialogue->focusWidget()->objectName();
            QTest::keyClick(dialogue->focusWidget(),
                            how == u"Space"_s ? Qt::Key_Space : Qt::Key_Return);
        });
        QuitRequest::request();
        QTRY_COMPARE(questions, 1);
        if (how == u"Space"_s)
            QCOMPARE(pressedOn, keep);
        else if (how == u"Return"_s)
            QVERIFY(!pressedOn.isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(!QuitRequest::isQuitting());
        QVERIFY(asking->isVisible());
        QVERIFY(WMain::Instance()->isVisible());
        QVERIFY(!workspaceMessages().contains(u"Goodbye."_s));
        if (auto* editor = qobject_cast<WManageResource*>(asking))
            QCOMPARE(editor->TFLabel()->text(), u"Web"_s);

        ModalSeam::queue<WGenericTwoButtonDialogue>([&](QWidget* dialogue) {
            ++questions;
            clickButton(dialogue, letGo);
        });
        quit();
        QCOMPARE(questions, 2);
    }

    void closeQuestionIsAskedOnce_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("quitBy"); // how a quit is asked for while the question waits
        QTest::addColumn<QString>("letGo");  // the button that lets the window close
        QTest::addColumn<int>("confirmed");  // quit confirmations shown meanwhile
        QTest::newRow("preferences, Ctrl+Q in the question")
            << u"preferences"_s << u"Ctrl+Q"_s << u"BBAction2"_s << 0;
        QTest::newRow("preferences, the main window's close box")
            << u"preferences"_s << u"main window"_s << u"BBAction2"_s << 1;
        QTest::newRow("editor, Ctrl+Q in the question")
            << u"editor"_s << u"Ctrl+Q"_s << u"BBAction1"_s << 0;
        QTest::newRow("editor, the main window's close box")
            << u"editor"_s << u"main window"_s << u"BBAction1"_s << 1;
    }

    // A window that asks its closing question is not asked it a second time by a quit that
    // comes while it waits: the quit stops, the one question stays on top and the keys answer
    // it.
    void closeQuestionIsAskedOnce()
    {
        QFETCH(QString, window);
        QFETCH(QString, quitBy);
        QFETCH(QString, letGo);
        QFETCH(int, confirmed);
        start();
        const auto quietEnd =
            qScopeGuard([this] { state().DataExchange.insert(ExchangeKey::ForcedQuit, true); });
        const QPointer<QWidget> asking = openAskingWindow(window, Asks::UnsavedChanges);
        QVERIFY(asking->isVisible());
        int questions = 0;
        int confirmations = 0;
        bool activeAfterQuit = false;
        ModalSeam::queue<WGenericTwoButtonDialogue>([&](QWidget* dialogue) {
            ++questions;
            QPointer<QWidget> question(dialogue);
            QVERIFY(QTest::qWaitForWindowActive(dialogue));
            if (quitBy == u"Ctrl+Q"_s)
                QTest::keyClick(dialogue->focusWidget() ? dialogue->focusWidget() : dialogue,
                                Qt::Key_Q, Qt::ControlModifier);
            else
                WMain::Instance()->close();
            // A quit requested meanwhile asks its windows now.
            QCoreApplication::processEvents();
            if (!question)
                return;
            // The keys go to the question, however the quit was asked for.
            activeAfterQuit =
                QTest::qWaitFor([&question] { return QApplication::activeWindow() == question; });
            if (!question)
                return;
            // Return answers with the first button, Tab and Space with the second.
            QWidget* to = question->focusWidget() ? question->focusWidget() : question.data();
            if (letGo == u"BBAction1"_s) {
                QTest::keyClick(to, Qt::Key_Return);
                return;
            }
            QTest::keyClick(to, Qt::Key_Tab);
            QCOMPARE(question->focusWidget()->objectName(), letGo);
            QTest::keyClick(question->focusWidget(), Qt::Key_Space);
        });
        ModalSeam::queue<WAppQuitConfirmation>([&](QWidget* dialogue) {
            ++confirmations;
            clickButton(dialogue, u"BBQuit"_s);
        });
        // Only reached when the quit asks the window a second time.
        ModalSeam::queue<WGenericTwoButtonDialogue>([&](QWidget* dialogue) {
            ++questions;
            clickButton(dialogue, letGo);
        });
        asking->close();
        QCOMPARE(questions, 1);
        QCOMPARE(confirmations, confirmed);
        QVERIFY(activeAfterQuit);
        QCoreApplication::processEvents();
        QVERIFY(!asking || !asking->isVisible());
        QVERIFY(!QuitRequest::isQuitting());
        QVERIFY(WMain::Instance()->isVisible());
        QVERIFY(!workspaceMessages().contains(u"Goodbye."_s));
    }

    // A wheel turned over a menu that has not got the focus (the page scrolled past it) leaves
    // the menu as it is; once the menu has the focus, the wheel chooses.
    void wheelTurnsOnlyAFocusedMenu()
    {
        start();
        WindowAccess::newResourceEditor();
        WManageResource* editor = WManageResource::Instance();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QComboBox* menu = editor->PMConnectionType();
        editor->TFLabel()->setFocus();
        const auto turn = [menu] {
            const QPointF at(menu->width() / 2.0, menu->height() / 2.0);
            QWheelEvent notch(at, menu->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(menu, &notch);
        };
        turn();
        QCOMPARE(menu->currentIndex(), 0);
        QCOMPARE(QApplication::focusWidget(), editor->TFLabel());
        QVERIFY(menu->focusPolicy() != Qt::WheelFocus);
        menu->setFocus(Qt::TabFocusReason);
        turn();
        QCOMPARE(menu->currentIndex(), 1);
        ModalSeam::queue<WGenericTwoButtonDialogue>(
            [](QWidget* dialogue) { clickButton(dialogue, u"BBAction1"_s); });
        quit();
    }

    void dueSearchRunsWhenTheMainWindowAppears_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("nothing before the main window") << QString();
        QTest::newRow("password prompt first") << u"password prompt"_s;
        QTest::newRow("error window first") << u"error window"_s;
    }

    // Whatever start-up showed first, the main window appearing is the activation that runs a
    // due search: no further change of focus is needed.
    void dueSearchRunsWhenTheMainWindowAppears()
    {
        QFETCH(QString, before);
        start();
        quit();
        Config::set(ConfigKey::UpdateAutoSearch, true);
        Config::set(ConfigKey::LastUpdateSearchDate, u"2000-01-01 00:00:00"_s);
        QVERIFY(MyIdentity::ConfigSave(true));
        if (!before.isEmpty()) {
            for (const QString& name : kDatabases)
                QVERIFY(GlobalFunctions::CreateDatabase(name, Paths::databaseFile(name),
                                                        QByteArrayLiteral("s3cret")));
        }
        if (before == QLatin1String("password prompt")) {
            ModalSeam::queue<WGetPassword>([](QWidget* prompt) {
                prompt->findChild<QLineEdit*>(u"TFPassword"_s)->setText(u"s3cret"_s);
                clickButton(prompt, u"BBAction1"_s);
            });
        } else if (before == QLatin1String("error window")) {
            // Connecting the other databases then fails, and the error window opens first.
            QFile::remove(Paths::databaseFile(u"Security.db"_s));
        }
        start();
        QVERIFY(WMain::Instance()->isVisible());
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::ranges::any_of(windows,
                                     [](QWidget* window) {
                                         return qobject_cast<WSoftwareErrorMessage*>(window) &&
                                                window->isVisible();
                                     }),
                 before == QLatin1String("error window"));
        QTRY_VERIFY(workspaceMessages().contains(u"Searching for new software releases."_s));
        QCOMPARE(workspaceMessages().count(u"Searching for new software releases."_s), 1);
    }

    // A password set in the preferences is what the next start asks for; the factory default
    // takes the question away again.
    void passwordSetInTheProgramGuardsTheNextStart()
    {
        const auto level = [this] {
            return state().DataExchange.value(ExchangeKey::SecurityLevel).toString();
        };
        const auto change = [](const QString& button, const QString& password) {
            ModalSeam::queue<WSetPassword>([button, password](QWidget* window) {
                window->findChild<QLineEdit*>(u"TFPassword"_s)->setText(password);
                clickButton(window, button);
            });
            ModalSeam::queue<WGenericOneButtonDialogue>(
                [](QWidget* sheet) { clickButton(sheet, u"BBAction"_s); });
            WManageConfiguration* preferences = WManageConfiguration::Instance();
            clickButton(preferences, u"BBPasswordProtection"_s);
            preferences->FlagCloseWindowImmediately = true;
            preferences->close();
        };
        QStringList prompts;
        const auto answerPrompt = [&prompts](QWidget* prompt) {
            prompts.append(u"shown"_s);
            prompt->findChild<QLineEdit*>(u"TFPassword"_s)->setText(u"abc"_s);
            clickButton(prompt, u"BBAction1"_s);
        };

        start();
        QCOMPARE(level(), u"Standard"_s);
        change(u"BBAction1"_s, u"abc"_s);
        QCOMPARE(level(), u"Individual"_s);
        quit();

        ModalSeam::queue<WGetPassword>(answerPrompt);
        start();
        QCOMPARE(prompts, QStringList({u"shown"_s}));
        QCOMPARE(level(), u"Individual"_s);
        QVERIFY(state().DBResources.isConnected());
        QVERIFY(state().DBResourcesStats.isConnected());
        QVERIFY(state().DBSecurity.isConnected());

        change(u"BBAction2"_s, QString());
        QCOMPARE(level(), u"Standard"_s);
        quit();

        // A prompt now would be answered too, and counted.
        ModalSeam::queue<WGetPassword>(answerPrompt);
        start();
        QCOMPARE(prompts, QStringList({u"shown"_s}));
        QCOMPARE(level(), u"Standard"_s);
        QVERIFY(state().DBSecurity.isConnected());
    }

    void activationSearchesOnlyWhenDue()
    {
        start();
        Config::set(ConfigKey::UpdateAutoSearch, false);
        Config::set(ConfigKey::LastUpdateSearchDate, u"2000-01-01 00:00:00"_s);
        app()->Event_Activate();
        QVERIFY(!workspaceMessages().contains(u"Searching for new software releases."_s));

        Config::set(ConfigKey::UpdateAutoSearch, true);
        app()->Event_Activate();
        app()->Event_Activate();
        QCOMPARE(workspaceMessages().count(u"Searching for new software releases."_s), 1);
        // The time of the search is kept in the settings database at once.
        QCOMPARE(MyIdentity::ConfigRead().value(ConfigKey::LastUpdateSearchDate).toString(),
                 Config::readText(ConfigKey::LastUpdateSearchDate));
    }

    // A due activation that finds a newer release opens the update window, which searches
    // again; asking once more only brings that window to the front.
    void dueActivationOpensOneUpdateWindow()
    {
        const QByteArray page = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nVLM2001";
        TlsLoopbackServer server(TestCertificates::instance().localhostFile(),
                                 TlsLoopbackServer::replyOnRequest(page));
        QVERIFY(server.start());
        start();
        NetworkState::setLinkOverride(true);
        MakerSite::setAddress(u"https://127.0.0.1:"_s + QString::number(server.port()));
        const auto restore = qScopeGuard([] {
            NetworkState::setLinkOverride(false);
            MakerSite::setAddress(u"https://127.0.0.1:1"_s);
        });
        const auto updateWindows = [] {
            return std::ranges::count_if(QApplication::topLevelWidgets(), [](QWidget* window) {
                return qobject_cast<WUpdatesCheck*>(window) != nullptr;
            });
        };
        const QString searching = u"Searching for new software releases."_s;
        Config::set(ConfigKey::UpdateAutoSearch, true);
        Config::set(ConfigKey::LastUpdateSearchDate, u"2000-01-01 00:00:00"_s);

        app()->Event_Activate();
        QCOMPARE(updateWindows(), 1);
        QPointer<WUpdatesCheck> window = WUpdatesCheck::Instance();
        QVERIFY(window->isVisible());
        QTRY_COMPARE(window->WorkflowStatus(), int(WUpdatesCheck::UpdateFound));
        QCOMPARE(workspaceMessages().count(searching), 2);
        QCOMPARE(server.received().count("GET /Software/Velmoran/"), 2);

        app()->Event_Activate();
        WindowAccess::showUpdates();
        QCoreApplication::processEvents();
        QCOMPARE(WUpdatesCheck::Instance(), window.data());
        QCOMPARE(updateWindows(), 1);
        QCOMPARE(workspaceMessages().count(searching), 2);
        QCOMPARE(window->WorkflowStatus(), int(WUpdatesCheck::UpdateFound));
    }

    // A TLS check against a port that speaks no TLS fails in its handshake: there was no
    // record to follow, and the log says nothing of following records. A session that cannot
    // be followed afterwards is still told, after anything the check could have said.
    void tlsChecksAgainstPlainPortsSayNothingOfRecords_data()
    {
        QTest::addColumn<QString>("connectionType");
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");

        QTest::newRow("HTTPS to an HTTP port")
            << u"HTTPS (SSL 2/3)"_s << QByteArray()
            << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n")
            << u"Error code: 108"_s;
        QTest::newRow("SMTPS to an SMTP port")
            << u"SMTPS (SSL 2/3)"_s << QByteArray("220 mail.example.org ESMTP\r\n")
            << QByteArray("500 5.5.2 Error: bad syntax\r\n") << u"Error code: 108"_s;
        QTest::newRow("POP3S to a POP3 port")
            << u"POP3S (TLS 1.2)"_s << QByteArray("+OK Dovecot ready.\r\n")
            << QByteArray("-ERR Unknown command.\r\n")
            << u"Server response: 108 - Error code: 108"_s;
    }

    void tlsChecksAgainstPlainPortsSayNothingOfRecords()
    {
        QFETCH(QString, connectionType);
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        // As a plain server: it greets, if its protocol does, answers whatever comes, and an
        // HTTP server closes after its answer.
        const bool http = answer.startsWith("HTTP/");
        LoopbackServer plain([greeting, answer, http](QTcpSocket* client) {
            client->write(greeting);
            QObject::connect(client, &QTcpSocket::readyRead, client, [client, answer, http] {
                client->write(answer);
                if (http)
                    client->disconnectFromHost();
            });
        });
        QVERIFY(plain.isListening());
        start();
        const QString tag = u"2025-03-01 08:00:00...730004"_s;
        QVERIFY(state().DBResources.insertRecord(
            u"Resources"_s,
            StoreFixture::tcpResource(
                u"Plain port"_s, {{u"IDTag"_s, tag},
                                  {u"StatusFlag"_s, u"FALSE"_s},
                                  {u"ConnectionType"_s, connectionType},
                                  {u"Address"_s, http ? u"https://127.0.0.1/"_s : u"127.0.0.1"_s},
                                  {u"Port"_s, QString::number(plain.port())},
                                  // The long limit shows that the failure comes from the handshake.
                                  {u"Timeout"_s, u"600000"_s},
                                  {u"HTTPRequestDataType"_s, u"GET"_s},
                                  {u"HTTPMaxResponseSize"_s, u"6"_s},
                                  {u"MailAccountUserName"_s, u"alice"_s},
                                  {u"MailAccountPassword"_s, u"secret"_s},
                                  {u"TestMailSender"_s, u"monitor@example.org"_s},
                                  {u"TestMailRecipient"_s, u"ops@example.org"_s}})));
        CheckOwner checks;
        QVERIFY(Checks::start(connectionType, tag));
        QVERIFY(checks.waitUntilEmpty());
        QCOMPARE(plain.connectionCount(), 1);
        const auto lastError = [this, &tag] {
            return StoreFixture::rows(
                       state().DBResources,
                       u"SELECT LastCheckErrorMessage FROM Resources WHERE IDTag = ?"_s, {tag})
                .value(0)
                .value(0);
        };
        QTRY_COMPARE(lastError(), failure);

        const QString refused =
            u"refused by the test after "_s + QLatin1String(QTest::currentDataTag());
        fetchUnfollowed(refused, 1);
        if (QTest::currentTestFailed())
            return;
        const auto told = [this] { return workspaceMessages().filter(u"TlsRecords: "_s); };
        QTRY_VERIFY2(!told().filter(refused).isEmpty(), qPrintable(told().join(u'\n')));
        QVERIFY2(told().size() == 1, qPrintable(told().join(u'\n')));
    }

    // Where a TLS session cannot be followed, its connections are read as before such
    // following existed, and the log says why, once for each cause, with the peer where it
    // was seen first.
    void tlsSessionsThatCannotBeFollowedAreLoggedOnce()
    {
        start();
        quint16 port = 0;
        fetchUnfollowed(u"refused by the test"_s, 2, &port);
        if (QTest::currentTestFailed())
            return;
        const QStringList told = workspaceMessages().filter(u"TlsRecords: "_s);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(u"cannot be followed (refused by the test, first with "
                                       "127.0.0.1:"_s +
                                       QString::number(port) + u"); "_s) &&
                     told.first().endsWith(u"Said once for this cause."_s),
                 qPrintable(told.first()));
    }
};

int main(int argc, char* argv[])
{
    App app(argc, argv);
    app.setExitAction([] {});
    Test_startup test;
    return QTest::qExec(&test, TestShard::arguments(test, argc, argv));
}

#include "tst_startup.moc"
