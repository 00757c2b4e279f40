#include "app/App.h"

#include "checks/Checks.h"
#include "core/QuitRequest.h"
#include "monitor/Scheduler.h"
#include "ui/menu/MenuBarMain.h"
#include "texts/Texts.h"
#include "platform/BuiltInKey.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "store/Backups.h"
#include "store/ResourceOperations.h"
#include "store/WorkspaceDatabases.h"
#include "ui/dialogs/WGenericOneButtonNote.h"
#include "ui/dialogs/WSoftwareErrorMessage.h"
#include "ui/main/WMain.h"
#include "ui/security/WGetPassword.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace {

const QString kInstanceName = QStringLiteral("VLM198314122015");

void logInfo(const QString& message)
{
    MyLog::Write(MyLog::Info, message);
}

} // namespace

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Velmoran"));
    // Every quit goes through the quit sequence, never through the last window closing.
    setQuitOnLastWindowClosed(false);
    m_exitAction = [this] { exit(0); };
    QuitRequest::setHandler(
        [this] { QMetaObject::invokeMethod(this, &App::quitSequence, Qt::QueuedConnection); });
    Guard::setUnhandledErrorHandler([this](const QString& message) {
        Event_UnhandledException(message);
    });
    MyLog::setErrorWindowHandler(
        [](const QString& message) { WSoftwareErrorMessage::Instance()->ShowMe(message); });
    connect(this, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            Guard::run([this] { Event_Activate(); });
    });
    // The application carries the shared menu bar from the start; its commands come here.
    MenuBarMain::instance();
    RegisterMenuHandlers();
    Scheduler::setCheckStarter(&Checks::start);
}

App::~App()
{
    Scheduler::setCheckStarter(nullptr);
    Guard::setUnhandledErrorHandler(nullptr);
    MyLog::setErrorWindowHandler(nullptr);
    QuitRequest::setHandler(nullptr);
    MenuBarMain::release();
}

App* App::instance()
{
    return static_cast<App*>(QCoreApplication::instance());
}

bool App::startupStopped() const
{
    return QuitRequest::isQuitting();
}

QVariantMap App::BuildConfiguration()
{
    return buildConfiguration();
}

void App::Event_Open()
{
    m_closed = false;
    m_running = false;
    QuitRequest::reset();
    MyLog::Rotate();
    logInfo(QStringLiteral("Starting application. Hello :-)"));
    m_state.DataExchange = QVariantMap();
    m_state.ConfigDetails = BuildConfiguration();
    BuildPrerequisites();
    if (startupStopped())
        return;
    StartupTasks();
    if (startupStopped())
        return;
    MyIdentity::ConfigLoad();
    // After loading, so that the stored retention applies, not the default.
    GlobalFunctions::ResetCheckFlagsAndPurgeStatistics();
    InitialTasks();
    if (startupStopped())
        return;
    WMain::Instance()->show();
    m_running = true;
}

void App::BuildPrerequisites()
{
    if (!QFileInfo::exists(MyIdentity::settingsFile())) {
        logInfo(QStringLiteral("Database AppSettings.db does not exist; creating a new one."));
        MyIdentity::DatabaseCreate();
    }
    if (!QFileInfo(Paths::workspaceDir()).isDir()) {
        logInfo(QStringLiteral("The folder ./Workspace/ does not exist; creating a new one."));
        QDir().mkpath(Paths::workspaceDir());
    }
    m_state.MyInstance = std::make_unique<SingleInstanceLock>(kInstanceName);
    if (m_state.MyInstance->tryEnter()) {
        m_state.DataExchange.insert(ExchangeKey::MyInstanceStatus, QStringLiteral("single"));
        return;
    }
    m_state.DataExchange.insert(ExchangeKey::MyInstanceStatus, QStringLiteral("multiple"));
    logInfo(QStringLiteral("At least another instance of the software is already running."));
    WGenericOneButtonNote::Instance()->ShowMe(Say1::AlreadyRunningHeadline(),
                                              Say1::AlreadyRunningMessage(), Say1::QuitAppNow());
    QuitRequest::request();
}

void App::StartupTasks()
{
    if (!QFileInfo(Paths::databasesDir()).isDir()) {
        logInfo(QStringLiteral("The folder ./Workspace/Databases/ does not exist; creating a new one."));
        QDir().mkpath(Paths::databasesDir());
    }
    if (!QFileInfo(Paths::backupsDir()).isDir()) {
        logInfo(QStringLiteral(
            "The folder ./Workspace/Databases/Backups/ does not exist; creating a new one."));
        QDir().mkpath(Paths::backupsDir());
    }

    QByteArray key(kBuiltInDatabaseKey);
    const QString securityFile = Paths::databaseFile(QStringLiteral("Security.db"));
    if (QFileInfo::exists(securityFile)) {
        m_state.DBSecurity.close();
        m_state.DBSecurity.setFile(securityFile);
        m_state.DBSecurity.setKey(key);
        if (m_state.DBSecurity.connect()) {
            m_state.DataExchange.insert(ExchangeKey::SecurityLevel, QStringLiteral("Standard"));
            m_state.DBSecurity.close();
        } else {
            const QString password = WGetPassword::Instance()->ShowMe();
            if (password.isEmpty()) {
                m_state.DataExchange.insert(ExchangeKey::ForcedQuit, true);
                QuitRequest::request();
                return;
            }
            key = password.toUtf8();
            m_state.DataExchange.insert(ExchangeKey::SecurityLevel, QStringLiteral("Individual"));
        }
    }

    const std::array<std::pair<QString, Database*>, 3> databases = {{
        {QStringLiteral("Resources.db"), &m_state.DBResources},
        {QStringLiteral("ResourcesStats.db"), &m_state.DBResourcesStats},
        {QStringLiteral("Security.db"), &m_state.DBSecurity},
    }};
    for (const auto& [name, db] : databases) {
        const QString file = Paths::databaseFile(name);
        if (QFileInfo::exists(file))
            continue;
        logInfo(QStringLiteral("Database ") + name +
                QStringLiteral(" does not exist; creating a new one."));
        GlobalFunctions::CreateDatabase(name, file, key);
        if (name == QLatin1String("Security.db"))
            m_state.DataExchange.insert(ExchangeKey::SecurityLevel, QStringLiteral("Standard"));
    }

    for (const auto& [name, db] : databases) {
        db->close();
        db->setFile(Paths::databaseFile(name));
        db->setKey(key);
    }
    bool connected = true;
    for (const auto& [name, db] : databases) {
        if (!db->connect()) {
            connected = false;
            break;
        }
    }
    if (connected)
        logInfo(QStringLiteral("Successfully connected to all internal databases."));
    else
        MyLog::Write(MyLog::Error,
                     QStringLiteral("App.StartupTasks: Connection to the internal databases failed."),
                     true);
}

void App::InitialTasks()
{
    const QString location = QDir::toNativeSeparators(Paths::executablePath());
    const QString stored = Config::readText(ConfigKey::CurrentSoftwareLocation);
    if (!stored.isEmpty() && stored == location)
        return;
    Config::set(ConfigKey::CurrentSoftwareLocation, location);
    MyIdentity::ConfigSave(false);
    logInfo(QStringLiteral("My first time here... the software has been initialized successfully."));
}

bool App::Event_CancelClose()
{
    return CancelCloseTasks();
}

bool App::CancelCloseTasks()
{
    return false;
}

void App::quitSequence()
{
    if (m_closed)
        return;
    Event_CancelClose();
    closeAllWindows();
    Event_Close();
    if (m_exitAction)
        m_exitAction();
}

void App::Event_Close()
{
    if (m_closed)
        return;
    m_closed = true;
    Guard::run([this] { FinalTasks(); });
    logInfo(QStringLiteral("Goodbye."));
}

void App::FinalTasks()
{
    if (m_state.DataExchange.value(ExchangeKey::ForcedQuit, false).toBool() ||
        m_state.DataExchange.value(ExchangeKey::MyInstanceStatus, QStringLiteral("single")).toString() ==
            QLatin1String("multiple"))
        return;
    GlobalFunctions::ResetCheckFlagsAndPurgeStatistics();
    GlobalFunctions::BackupDatabases(false);
    m_state.DBResources.close();
    m_state.DBResourcesStats.close();
    m_state.DBSecurity.close();
    try {
        if (m_state.MyInstance)
            m_state.MyInstance->release();
    } catch (...) {
        // Releasing is best effort: the close event still writes its last line.
    }
}

bool App::Event_UnhandledException(const QString& message)
{
    MyLog::Write(MyLog::Error,
                 message.isEmpty()
                     ? QStringLiteral("App.UnhandledException. No detailed information is available.")
                     : QStringLiteral("App.UnhandledException: ") + message);
    WSoftwareErrorMessage::Instance()->ShowMe(QString());
    return true;
}

void App::Event_Activate()
{
    // Before the settings are loaded there is nothing to decide on.
    if (!m_running)
        return;
    if (!MyIdentity::UpdatesCheckDue(30))
        return;
    // The search offers no release yet, so the update window never has anything to show.
    MyIdentity::UpdatesCheck();
}

bool App::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    Guard::run([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
