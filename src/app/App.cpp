#include "app/App.h"

#include "app/DrivenRun.h"
#include "checks/Checks.h"
#include "core/QuitRequest.h"
#include "monitor/BenchProbe.h"
#include "monitor/CheckOutputQueue.h"
#include "monitor/Scheduler.h"
#include "platform/BuiltInKey.h"
#include "platform/Clock.h"
#include "platform/CrashPoint.h"
#include "platform/EncryptedPages.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/QuitSignals.h"
#include "platform/SqlDate.h"
#include "platform/TlsRecords.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "store/Backups.h"
#include "store/DamageMarks.h"
#include "store/FilesUnderKey.h"
#include "store/Leftovers.h"
#include "store/ResourceOperations.h"
#include "store/StatisticsWriter.h"
#include "store/WorkspaceDatabases.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/alerts/WorkstationAlerts.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/controls/CancelClose.h"
#include "ui/controls/ModalFocus.h"
#include "ui/controls/WheelNeedsFocus.h"
#include "ui/dialogs/WDatabaseReading.h"
#include "ui/dialogs/WGenericOneButtonNote.h"
#include "ui/dialogs/WSoftwareErrorMessage.h"
#include "ui/main/ResourceCommands.h"
#include "ui/main/WMain.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/security/WGetPassword.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kInstanceName = u"VLM198314122015"_s;
// How long the start spends reading each workspace database for damaged pages: a small file is
// read whole, a large one as far as this allows; a page missed here is found when it is read.
constexpr int kStartCheckMs = 250;
constexpr int kWholeCheck = std::numeric_limits<int>::max();
// How long a whole read waits for its window to be on the screen; it begins all the same after
// that, on a window system that does not show it.
constexpr int kReadingWindowWaitMs = 5000;
// A quit waits for the modal waits it has ended to return to their callers: it looks again
// this often, and ends a wait that is no window (the update search) after the limit.
constexpr int kModalWaitRetryMs = 50;
constexpr int kModalWaitLimitMs = 2000;

void logInfo(const QString& message)
{
    MyLog::Write(MyLog::Info, message);
}

// Makes a folder the start needs; when the system refuses (a full disk), says why, in the log
// and the error window, and returns the reason.
QString makeFolder(const QString& operation, const QString& dir, const QString& shown)
{
    const QString refused = Paths::makeFolder(dir);
    if (refused.isEmpty())
        return refused;
    const QString cannot = u" cannot be created ("_s + refused + u")"_s;
    MyLog::Write(MyLog::Error, operation + u": The folder "_s + shown + cannot + QLatin1Char('.'),
                 true);
    return u"the folder "_s + shown + cannot;
}

// Closes the menus and modal windows open now, so that their waits end and their callers read
// no answer. True when a modal window stays open: its work must not be cut off (a password
// change), and it closes by itself when done.
bool closeModalWindows()
{
    for (int menus = 0; menus < 16 && QApplication::activePopupWidget(); ++menus)
        QApplication::activePopupWidget()->close();
    QList<QPointer<QWidget>> modal;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isModal())
            modal.append(window);
    bool staysOpen = false;
    for (const QPointer<QWidget>& window : modal) {
        if (window)
            window->close();
        staysOpen = staysOpen || (window && window->isVisible());
    }
    return staysOpen;
}

// What the page once found damaged in a file tells, read again first at the start: the file is
// still damaged (a page of the database's content fails), it has been replaced since, or the
// file is read whole. A page that authenticates in the very file found damaged tells nothing of
// it (the words may have named another page), nor does one that the free list lists (a list
// gone wrong may list a page a table holds) or one past the database's end.
struct RememberedPage
{
    enum Verdict { Damaged, Replaced, ReadWhole } verdict = ReadWhole;
    // What reading the page found, for the log; empty when the page was not read.
    QString found;
};

RememberedPage rememberedPage(Database& db, const DamageMarks::Mark& mark)
{
    if (mark.page <= 0)
        return {};
    EncryptedPages pages(db.file(), Database::rawKey(db.file(), db.key()));
    // Another layout of the engine's pages: these keys cannot tell.
    if (!pages.isUsable())
        return {};
    const EncryptedPages::Page page = pages.check(mark.page);
    const EncryptedPages::Place place = pages.placeOf(mark.page);
    if (page == EncryptedPages::Page::Damaged && place == EncryptedPages::Place::Content)
        return {RememberedPage::Damaged, {}};
    if (DamageMarks::replaced(db.file(), mark))
        return {RememberedPage::Replaced, u"the file has been replaced since"_s};
    if (page == EncryptedPages::Page::Absent || place == EncryptedPages::Place::PastEnd)
        return {RememberedPage::ReadWhole, u"it lies past the database's end"_s};
    if (page == EncryptedPages::Page::Authentic)
        return {RememberedPage::ReadWhole,
                u"it authenticates, but the file is the one found damaged"_s};
    return {RememberedPage::ReadWhole, u"the free list lists it"_s};
}

// Reads the file whole, which takes tens of seconds for a file of gigabytes: a window says
// meanwhile which file it reads and how far it has come, so the start is not taken for a hang.
// The engine reads on a thread of its own, and the window's thread serves the window alone
// meanwhile (its painting, a screen reader's questions): no timer, no user input and no quit
// signal run while the start stands halfway, with some files open. A quit signal ends the
// reading and is taken once it has stopped; the start then goes no further (Unfinished). A
// reading that stops for another reason (the file busy past the time-out, Unfinished; a read the
// system refused, ReadRefused) tells nothing of the damage: `stopped` then says what stopped it,
// and how far it had come.
Database::Check readWhole(Database& db, const QString& name, QString& stopped)
{
    const QPointer<WDatabaseReading> window = new WDatabaseReading(name);
    const auto closing = qScopeGuard([&window] {
        if (window)
            window->close();
    });
    const QuitSignals::Hold quitWaits;
    QEventLoop serving;
    // The reading begins once the window is on the screen, so that it shows from the start.
    QSemaphore shown;
    QObject::connect(window, &WDatabaseReading::painted, &serving, [&shown] { shown.release(); });
    QObject::connect(window, &QObject::destroyed, &serving, [&shown] { shown.release(); });
    std::atomic<int> share = 0;
    std::atomic<bool> done = false;
    std::atomic<bool> abandoned = false;
    Database::Check check = Database::Check::Unfinished;
    std::exception_ptr failure;
    const std::unique_ptr<QThread> reader(QThread::create([&] {
        shown.tryAcquire(1, kReadingWindowWaitMs);
        bool going = false;
        try {
            check = db.quickCheck(kWholeCheck, u"main"_s, [&](int percent) {
                // Also asked while the share stands still, so that a quit is taken soon.
                if (share.exchange(percent) != percent)
                    QMetaObject::invokeMethod(
                        &serving,
                        [&window, percent] {
                            if (window)
                                window->showShare(percent);
                        },
                        Qt::QueuedConnection);
                if (percent > 0 && !std::exchange(going, true))
                    CrashPoint::reached("whole-read-under-way");
                return !abandoned && !QuitSignals::pending();
            });
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    }));
    reader->setObjectName(u"ThreadReadingWhole"_s);
    QObject::connect(reader.get(), &QThread::finished, &serving, &QEventLoop::quit);
    reader->start();
    serving.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                 QEventLoop::X11ExcludeTimers);
    // Before its end only when the application is told to exit (the session's end): the
    // reading ends as for a quit.
    abandoned = !done;
    reader->wait();
    if (failure)
        std::rethrow_exception(failure);
    QuitSignals::takePending();
    if (abandoned)
        QuitRequest::requestWithoutQuestions();
    if (!QuitRequest::isQuitting()) {
        if (check == Database::Check::Unfinished || check == Database::Check::ReadRefused)
            stopped = db.errorString() + u"; its reading ended at "_s + QString::number(share) +
                      u" %, and the damage found before is still remembered"_s;
        return check;
    }
    logInfo(u"App.StartupTasks: The reading of "_s + name + u" ends at "_s +
            QString::number(share) +
            u" % for the quit; the damage found before is still remembered."_s);
    return Database::Check::Unfinished;
}

} // namespace

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(u"Velmoran"_s);
    PrivateFiles::restrictNewFiles();
    // Every quit goes through the quit sequence, never through the last window closing.
    setQuitOnLastWindowClosed(false);
    m_exitAction = [this] { exit(0); };
    QuitRequest::setHandler(
        [this] { QMetaObject::invokeMethod(this, &App::quitSequence, Qt::QueuedConnection); });
    Guard::setUnhandledErrorHandler(
        [this](const QString& message) { Event_UnhandledException(message); });
    MyLog::setErrorWindowHandler(
        [](const QString& message) { WSoftwareErrorMessage::Instance()->ShowMe(message); });
    // Told on the window's thread once whatever found the damage has ended, so the report
    // naming the file is what the error window shows last.
    Database::setDamageObserver([this](const QString& file, const QString& error) {
        // What the statement that found it closed fails for it alone until then: say nothing.
        if (QThread::currentThread() == thread())
            noteClosedForDamage(m_state);
        QMetaObject::invokeMethod(
            m_damageReports.get(),
            [file, error] { Guard::run([&] { reportDamagedDatabase(file, error); }); },
            Qt::QueuedConnection);
    });
    TlsRecords::setUnfollowedObserver([](const QString& cause, const QString& peer) {
        MyLog::Write(MyLog::Warning,
                     u"TlsRecords: the records of a TLS connection cannot be followed ("_s + cause +
                         u", first with "_s + peer +
                         u"); a connection of this kind that closes in the middle of a record "
                         u"is read as closed between two records. Said once for this cause."_s);
    });
    connect(this, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    Guard::run([this] { Event_Activate(); });
            });
    WheelNeedsFocus::install(this);
    ModalFocus::install(this);
    AccessibleNames::install();
    // The application carries the shared menu bar from the start; its commands come here.
    MenuBarMain::instance();
    RegisterMenuHandlers();
    Checks::setOwner(m_runningChecks.get());
    Scheduler::setCheckStarter(&Checks::start);
    Notifications::setLocalAlerts(std::make_unique<WorkstationAlerts>());
    BenchProbe::installFromEnvironment(this);
    DrivenRun::prepare();
}

App::~App()
{
    Database::setDamageObserver(nullptr);
    TlsRecords::setUnfollowedObserver(nullptr);
    Notifications::setLocalAlerts(nullptr);
    Scheduler::setCheckStarter(nullptr);
    Checks::setOwner(nullptr);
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
    // Asked before the log is touched: a second instance appends its own lines and leaves the
    // running instance's log generations as they are.
    m_state.MyInstance = std::make_unique<SingleInstanceLock>(kInstanceName);
    if (m_state.MyInstance->tryEnter())
        MyLog::Rotate();
    else
        QDir().mkpath(Paths::systemDir());
    logInfo(u"Starting application. Hello :-)"_s);
    m_state.DataExchange = QVariantMap();
    m_state.ConfigDetails = BuildConfiguration();
    BuildPrerequisites();
    if (startupStopped())
        return;
    StartupTasks();
    if (startupStopped())
        return;
    MyIdentity::ConfigLoad();
    // No check runs yet: the running flags go before monitoring starts. The purge of the
    // statistics past the period kept (after loading, so that the stored period applies) waits
    // for the window: on a large file it takes long, and goes in steps.
    GlobalFunctions::ResetCheckFlags();
    InitialTasks();
    if (startupStopped())
        return;
    WMain::Instance()->show();
    GlobalFunctions::PurgeStatisticsInSteps();
    // An error reported during the start (a damaged database) must not hide behind the main
    // window that opened after it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<WSoftwareErrorMessage*>(window) && window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
    m_running = true;
    QTimer::singleShot(0, this, [] { Guard::run(&DrivenRun::begin); });
    // A password prompt or error window shown during start-up has made the application active
    // already, and moving on to the main window is no new activation: it counts as one, once
    // the main window is on the screen.
    if (applicationState() == Qt::ApplicationActive)
        QTimer::singleShot(0, this, [this] { Guard::run([this] { Event_Activate(); }); });
}

void App::BuildPrerequisites()
{
    if (!QFileInfo::exists(MyIdentity::settingsFile())) {
        logInfo(u"Database AppSettings.db does not exist; creating a new one."_s);
        MyIdentity::DatabaseCreate();
    } else if (m_state.MyInstance && m_state.MyInstance->isHeld()) {
        MyIdentity::MakeAgainIfUnfinished();
    }
    if (!QFileInfo(Paths::workspaceDir()).isDir()) {
        logInfo(u"The folder ./Workspace/ does not exist; creating a new one."_s);
        makeFolder(u"App.BuildPrerequisites"_s, Paths::workspaceDir(), u"./Workspace/"_s);
    }
    // Tried by the open event, before the log rotates.
    if (m_state.MyInstance && m_state.MyInstance->isHeld()) {
        m_state.DataExchange.insert(ExchangeKey::MyInstanceStatus, u"single"_s);
        return;
    }
    // Not the one instance: the start touches nothing shared, and the quit skips its tasks.
    m_state.DataExchange.insert(ExchangeKey::MyInstanceStatus, u"multiple"_s);
    const QString unwritable = m_state.MyInstance->errorString();
    if (!unwritable.isEmpty()) {
        // No other instance holds the lock: it cannot be made, so no start can know whether
        // another runs.
        const QString file = QDir::toNativeSeparators(m_state.MyInstance->fileName());
        MyLog::Write(MyLog::Error, u"App.BuildPrerequisites: The single-instance lock "_s + file +
                                       u" cannot be written ("_s + unwritable +
                                       u"); the software cannot start."_s);
        WGenericOneButtonNote::Instance()->ShowMe(Say1::LockUnwritableHeadline(),
                                                  Say1::LockUnwritableMessage() + u"\n"_s + file +
                                                      u" ("_s + unwritable + u")"_s,
                                                  Say1::QuitAppNow());
        QuitRequest::request();
        return;
    }
    logInfo(u"At least another instance of the software is already running."_s);
    WGenericOneButtonNote::Instance()->ShowMe(Say1::AlreadyRunningHeadline(),
                                              Say1::AlreadyRunningMessage(), Say1::QuitAppNow());
    QuitRequest::request();
}

void App::StartupTasks()
{
    const QString operation = u"App.StartupTasks"_s;
    // Why a database could not be made: said again when it cannot be opened after.
    QString folderRefused;
    if (!QFileInfo(Paths::databasesDir()).isDir()) {
        logInfo(u"The folder ./Workspace/Databases/ does not exist; creating a new one."_s);
        folderRefused = makeFolder(operation, Paths::databasesDir(), u"./Workspace/Databases/"_s);
    }
    if (!QFileInfo(Paths::backupsDir()).isDir()) {
        logInfo(u"The folder ./Workspace/Databases/Backups/ does not exist; creating a new one."_s);
        makeFolder(operation, Paths::backupsDir(), u"./Workspace/Databases/Backups/"_s);
    }

    for (const QString& folder :
         {Paths::systemDir(), Paths::workspaceDir(), Paths::databasesDir(), Paths::backupsDir()})
        PrivateFiles::makeFolderPrivate(folder);
    // Before any database opens: a password change, restore or backup cut short by a crash is
    // finished or undone, so the files opened next are those of one side of it.
    const QString settled = Leftovers::settle();
    if (!settled.isEmpty())
        logInfo(settled);

    QByteArray key(kBuiltInDatabaseKey);
    const QString securityFile = Paths::databaseFile(u"Security.db"_s);
    if (QFileInfo::exists(securityFile)) {
        m_state.DBSecurity.close();
        m_state.DBSecurity.setFile(securityFile);
        // The built-in key is taken where Security.db proves it, or where Security.db cannot
        // tell and the other files do (FilesUnderKey): then no password is asked for, and a
        // file that does not open with the key is named below.
        if (FilesUnderKey::tryKey(m_state.DBSecurity, key).taken) {
            m_state.DataExchange.insert(ExchangeKey::SecurityLevel, u"Standard"_s);
            m_state.DBSecurity.close();
        } else {
            const QString password = WGetPassword::Instance()->ShowMe();
            if (password.isEmpty()) {
                m_state.DataExchange.insert(ExchangeKey::ForcedQuit, true);
                QuitRequest::request();
                return;
            }
            key = password.toUtf8();
            m_state.DataExchange.insert(ExchangeKey::SecurityLevel, u"Individual"_s);
        }
    }

    const auto databases = workspaceDatabases(m_state);
    QHash<QString, QString> notCreated;
    for (const auto& [name, db] : databases) {
        const QString file = Paths::databaseFile(name);
        if (QFileInfo::exists(file))
            continue;
        logInfo(u"Database "_s + name + u" does not exist; creating a new one."_s);
        QString error;
        if (!GlobalFunctions::CreateDatabase(name, file, key, &error))
            notCreated.insert(name, folderRefused.isEmpty() ? error : folderRefused);
        if (name == QLatin1String("Security.db"))
            m_state.DataExchange.insert(ExchangeKey::SecurityLevel, u"Standard"_s);
    }

    for (const auto& [name, db] : databases) {
        db->close();
        db->setFile(Paths::databaseFile(name));
        db->setKey(key);
    }
    // Opening proves the key; reading the table's schema proves that the file is the
    // expected database and not an empty one; a quick read of its pages finds most damage. A
    // file found damaged before, in this run or an earlier one, has that page read first.
    for (const auto& [name, db] : databases) {
        const std::optional<DamageMarks::Mark> mark = DamageMarks::remembered(db->file());
        const bool opened = db->connect();
        const bool usable = opened && (db->hasTable(workspaceTable(name)) ||
                                       GlobalFunctions::MakeAgainIfUnfinished(name, *db, key));
        // The page found damaged is read again first: while it fails, the file is named at
        // once. A file replaced since has the start's usual check; any other is read whole, and
        // the mark goes only when that reading finds it sound.
        const RememberedPage again = usable && mark ? rememberedPage(*db, *mark) : RememberedPage();
        const bool wholeRead = mark && again.verdict == RememberedPage::ReadWhole;
        if (mark) {
            const QString page = u"; its page "_s + QString::number(mark->page) +
                                 u" was read again first"_s +
                                 (again.found.isEmpty() ? QString() : u": "_s + again.found);
            logInfo(
                operation + u": "_s + name + u" was found damaged"_s +
                (mark->found.isValid() ? u" on "_s + SqlDate::dateTime(mark->found) : QString()) +
                (mark->error.isEmpty() ? QString() : u" ("_s + mark->error + u")"_s) +
                (!usable                 ? u"; it cannot be read now."_s
                 : !wholeRead            ? page + u"."_s
                 : again.found.isEmpty() ? u"; it is read whole now."_s
                                         : page + u"; it is read whole now."_s));
        }
        // What the reading of its pages answered: the page found damaged before, read again,
        // a whole reading, or the start's quarter second. A whole reading that stopped before its
        // end, a quit aside, says what stopped it (`words`): it has not found the file sound, so
        // the mark stays, and the file is not used now, to be read again next time.
        QString words;
        Database::Check check = Database::Check::Passed;
        if (again.verdict == RememberedPage::Damaged) {
            check = Database::Check::Damaged;
            words = u"11: database disk image is malformed (page "_s + QString::number(mark->page) +
                    u" fails its authentication)"_s;
        } else if (usable) {
            check = wholeRead ? readWhole(*db, name, words) : db->quickCheck(kStartCheckMs);
        }
        // A quit that came during the reading ended it: the start goes no further, and the quit
        // writes nothing to the files opened so far.
        if (startupStopped()) {
            for (const auto& [unused, each] : databases)
                each->close();
            m_state.DataExchange.insert(ExchangeKey::ForcedQuit, true);
            return;
        }
        // What the quarter second did not reach of a large file is checked when something reads
        // it; a read the system refused leaves the file unknown, as a whole reading cut short.
        if (usable && (check == Database::Check::Passed ||
                       (check == Database::Check::Unfinished && !wholeRead))) {
            if (mark && DamageMarks::forget(db->file()))
                logInfo(operation + u": "_s + name +
                        (wholeRead ? u" was read whole and found sound; the damage found before "
                                     "is forgotten."_s
                                   : u" has been replaced since it was found damaged; the damage "
                                     "found before is forgotten."_s));
            continue;
        }
        // What the file is, as it is named: only damage is marked and sent to the backups.
        const FilesUnderKey::File found = opened ? FilesUnderKey::judge(name, *db, check, words)
                                                 : FilesUnderKey::judge(name, *db, false);
        for (const auto& [unused, each] : databases)
            each->close();
        const QString failed = u"App.StartupTasks: Connection to the internal databases failed. "_s;
        const QString cannot = failed + name + u" cannot be used ("_s + found.error;
        const QString backups = u"; the file is left as it is. Its backups are in "
                                "./Workspace/Databases/Backups/."_s;
        // A file that was never made has nothing to leave or restore: why it was not made.
        if (notCreated.contains(name) && !QFileInfo::exists(Paths::databaseFile(name))) {
            MyLog::Write(MyLog::Error,
                         failed + name + u" could not be created ("_s + notCreated.value(name) +
                             u")."_s,
                         true);
            return;
        }
        switch (found.state) {
        case FilesUnderKey::State::Damaged:
            // Found damaged, the file is remembered as such: the next start reads that page first.
            DamageMarks::remember(db->file(), found.error);
            closeForDamage(m_state);
            MyLog::Write(MyLog::Error, cannot + u")"_s + backups, true);
            break;
        case FilesUnderKey::State::Busy:
            // Nothing is known of a file another program holds: neither damage nor a backup to
            // put in its place.
            MyLog::Write(MyLog::Error,
                         cannot + u"): another program holds it. The file is left as it is; it is "
                                  "opened again at the next start."_s,
                         true);
            break;
        case FilesUnderKey::State::Unread:
            // A read the disk refused tells nothing of the file's pages either.
            MyLog::Write(MyLog::Error,
                         cannot + u"); the file is left as it is, and read again at the next "
                                  "start."_s,
                         true);
            break;
        case FilesUnderKey::State::Closed:
            MyLog::Write(MyLog::Error,
                         cannot +
                             u"; it does not open with the key in use: it may have been put "
                             "back from a generation under another key, or be damaged)"_s +
                             backups,
                         true);
            break;
        default:
            MyLog::Write(MyLog::Error, cannot + u")"_s + backups, true);
            break;
        }
        return;
    }
    // Only now: the opening has rolled back what needed it, so what the engine left is garbage.
    const QString journals = Leftovers::settleJournals();
    if (!journals.isEmpty())
        logInfo(journals);
    logInfo(u"Successfully connected to all internal databases."_s);
}

void App::InitialTasks()
{
    const QString location = QDir::toNativeSeparators(Paths::executablePath());
    const QString stored = Config::readText(ConfigKey::CurrentSoftwareLocation);
    if (!stored.isEmpty() && stored == location)
        return;
    Config::set(ConfigKey::CurrentSoftwareLocation, location);
    // A save that fails has said why; the next start tries again.
    if (MyIdentity::ConfigSave(false))
        logInfo(u"My first time here... the software has been initialized successfully."_s);
}

int App::run()
{
    m_mainLoopLevel = QThread::currentThread()->loopLevel() + 1;
    return exec();
}

void App::installQuitSignals()
{
    // A logout or `kill` ends the program as a confirmed quit does, without questions: also
    // while a question is open, and while a confirmed quit still asks its windows.
    QuitSignals::install(
        [](int signal) {
            if (QuitRequest::endsWithoutQuestions())
                return;
            logInfo(u"Quit requested by the system ("_s + QuitSignals::signalName(signal) +
                    u")."_s);
            QuitRequest::requestWithoutQuestions();
            // The question open now goes unanswered; the quit under way, or the one just
            // requested, goes on once its wait has returned.
            closeModalWindows();
        },
        this);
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
    // Every window is asked before any closes: one that keeps itself open stops the quit, and
    // the program goes on as it was; unless a quit signal came meanwhile, which asks nothing.
    if (Event_CancelClose() ||
        (QuitRequest::asksWindows() && windowKeepsOpen() && QuitRequest::asksWindows())) {
        QuitRequest::reset();
        return;
    }
    closeAndExit();
}

void App::closeAndExit()
{
    if (m_closed)
        return;
    // A modal wait still on the stack returns to its caller first, so that no caller of a
    // question goes on after the databases have closed; a wait that is no window is ended by
    // the exit once the limit has passed.
    const bool windowStaysOpen = closeModalWindows();
    if (!m_modalWait.isValid())
        m_modalWait.start();
    if (QThread::currentThread()->loopLevel() > m_mainLoopLevel &&
        (windowStaysOpen || !m_modalWait.hasExpired(kModalWaitLimitMs))) {
        QTimer::singleShot(kModalWaitRetryMs, this,
                           [this] { Guard::run([this] { closeAndExit(); }); });
        return;
    }
    closeAllWindows();
    Event_Close();
    if (m_exitAction)
        m_exitAction();
}

bool App::windowKeepsOpen()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : topLevelWidgets())
        if (window->isVisible() && dynamic_cast<CancelClose*>(window))
            windows.append(window);
    // A question may run events: a window may go meanwhile, and a quit signal may end the
    // asking.
    for (const QPointer<QWidget>& window : windows) {
        if (!QuitRequest::asksWindows())
            return false;
        bool keeps = false;
        if (window)
            Guard::run([&] {
                keeps = dynamic_cast<CancelClose*>(window.data())->Event_CancelClose(true);
            });
        if (keeps) {
            // The window that stops the quit comes to the front; while it still asks its
            // question, the question takes the keyboard.
            if (window) {
                window->raise();
                window->activateWindow();
            }
            return true;
        }
    }
    return false;
}

void App::Event_Close()
{
    if (m_closed)
        return;
    m_closed = true;
    // The settings are no longer there to decide on a search.
    m_running = false;
    // Ends the checks still running before their databases close under them.
    m_runningChecks.reset();
    Guard::run([this] { FinalTasks(); });
    // No event is served after the close: damage that the quit's own work met is reported
    // now, as it would be while the program runs.
    QCoreApplication::sendPostedEvents(m_damageReports.get(), QEvent::MetaCall);
    logInfo(u"Goodbye."_s);
}

void App::FinalTasks()
{
    // Results that wait in memory for room on the disk are written now, or said lost: also at
    // a forced quit, which writes nothing else.
    GlobalFunctions::WriteUnwrittenResults(u"App.FinalTasks"_s);
    if (m_state.DataExchange.value(ExchangeKey::ForcedQuit, false).toBool() ||
        MyIdentity::secondInstance())
        return;
    GlobalFunctions::ResetCheckFlagsAndPurgeStatistics();
    // Every result in its day's row: the files are left as they always were at rest. A backup
    // that is due folds them first and says itself what it could not fold: said here as well,
    // the one reason would stand twice in the log.
    if (!Backups::isDue(false, Clock::now())) {
        StatisticsWriter statistics = StatisticsWriter::ofWorkspace();
        if (!statistics.settleAll())
            MyLog::Write(MyLog::Warning, u"App.FinalTasks: pending statistics cannot be folded "
                                         "into their rows ("_s +
                                             statistics.errorString() +
                                             u"); the next run folds them."_s);
    }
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
                     ? u"App.UnhandledException. No detailed information is available."_s
                     : u"App.UnhandledException: "_s + message);
    WSoftwareErrorMessage::Instance()->ShowMe(QString());
    return true;
}

void App::Event_Activate()
{
    // Before the settings are loaded there is nothing to decide on.
    if (!m_running)
        return;
    // The search waits in a loop of its own: behind a question, the question's answer would
    // wait for it. The next activation searches.
    if (MenuBarMain::CommandHold::inForce())
        return;
    if (!MyIdentity::UpdatesCheckDue(30))
        return;
    if (MyIdentity::UpdatesCheck().value(u"UpdateAvailable"_s).toBool())
        WindowAccess::showUpdates();
}

bool App::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    Guard::run([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
