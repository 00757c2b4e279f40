#include "ui/main/ResourceCommands.h"

#include "core/AppState.h"
#include "platform/CrashPoint.h"
#include "platform/Guard.h"
#include "platform/KeptTransaction.h"
#include "settings/MyLog.h"
#include "settings/WriteReport.h"
#include "store/ResourceOperations.h"
#include "store/StatisticsWriter.h"
#include "store/WorkspaceDatabases.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/controls/MonitoringPause.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/main/WMain.h"
#include "ui/menu/MenuBarMain.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Operation = bool (*)(const QString&);
// A text of the window, in the user's language when given none.
using Text = QString (*)(const QString& language);

// How long one turn of the event loop works on a command's resources, or on the purge, before
// the window has its turn again: 25 to 40 ms for such a step on this kind of machine, up to
// twice the work where each resource frees megabytes of statistics (a month at a 30-s period),
// whose pages the engine overwrites. At least one resource is done in each turn. The commit
// comes every so many steps (KeptTransaction).
constexpr qint64 kStepMs = 40;
qint64 g_stepMs = kStepMs;
// How soon a job that waits for the workspace looks again.
constexpr int kWaitMs = 100;

// The writes of a command's steps on both databases: the resource connection writes the
// statistics file too, in one transaction, so a resource's row and its statistics land together;
// the steps' writes are committed together once they have worked a while, each commit over
// whole resources (KeptTransaction). The write locks are taken first, so a reader elsewhere
// stops a step before it changes anything instead of failing its commit halfway; a write that
// fails drops every write since the last commit.
class CommandWrites
{
public:
    explicit CommandWrites(const QString& command)
        : m_command(command), m_kept(AppState::current().DBResources)
    {
        m_kept.setOnEnd([this](bool committed) {
            if (committed)
                m_committed += std::exchange(m_waiting, 0);
            else
                m_lost = m_waiting > 0 || m_lost;
            m_waiting = 0;
        });
    }
    CommandWrites(const CommandWrites&) = delete;
    CommandWrites& operator=(const CommandWrites&) = delete;
    ~CommandWrites() { commit(); }

    // Acts on the resources from `next` on, for about the step's time; with `last`, the commit
    // follows at once. The number of resources done, or -1 when their writes were not saved (the
    // user has been told).
    qsizetype step(Operation operation, const QStringList& tags, qsizetype next)
    {
        if (!saved())
            return -1;
        // Attaching is refused inside a transaction: what the steps wrote is committed first.
        StatisticsWriter writer = StatisticsWriter::ofWorkspace();
        if (!writer.attach())
            return notSaved(writer.errorString());
        if (!m_kept.beginStep())
            return notSaved(m_kept.errorString());
        qsizetype done = 0;
        {
            // A resource that throws halfway takes the group's writes since the last commit
            // with it, as a failed write does.
            auto undo = qScopeGuard([this] { m_kept.failStep(); });
            WriteBatch writes;
            QElapsedTimer working;
            working.start();
            // The next resource only when it is likely to end within the time, as the ones
            // before took on average: a resource with a month of large statistics rows takes
            // tens of milliseconds by itself.
            while (next + done < tags.size() &&
                   (done == 0 ||
                    (g_stepMs > 0 && working.elapsed() * (done + 1) <= g_stepMs * done))) {
                operation(tags.at(next + done));
                ++done;
            }
            CrashPoint::reached("command-step-written");
            if (writes.failed())
                return notSaved(writes.errorString());
            undo.dismiss();
        }
        m_waiting += done;
        const bool last = next + done >= tags.size() || g_stepMs == 0;
        if (!m_kept.endStep(last))
            return notSaved(m_kept.errorString());
        return done;
    }

    // Commits what the steps wrote; false when it was not saved (the user has been told).
    bool commit()
    {
        if (!m_kept.commit())
            return notSaved(m_kept.errorString()) >= 0;
        return saved();
    }

    // Resources whose writes are committed.
    qsizetype committed() const { return m_committed; }

private:
    // False once a commit that another writer asked for failed: the steps since the one before
    // are undone.
    bool saved()
    {
        if (!m_lost)
            return true;
        m_lost = false;
        notSaved(m_kept.errorString());
        return false;
    }

    qsizetype notSaved(const QString& error)
    {
        m_waiting = 0;
        // Damage met by the command is named by itself, once, in the engine's words.
        const AppState& app = AppState::current();
        const bool damage =
            failsForNamedDamage(app.DBResources) || failsForNamedDamage(app.DBResourcesStats);
        MyLog::Write(MyLog::Warning,
                     m_command + u": the changes were not saved"_s +
                         (damage ? u", because a damaged database was met and the internal "
                                   "databases are closed."_s
                                 : u"... "_s + error),
                     true);
        return -1;
    }

    QString m_command;
    KeptTransaction m_kept;
    qsizetype m_committed = 0;
    qsizetype m_waiting = 0;
    bool m_lost = false;
};

// A confirmed command on more resources than one turn of the event loop does goes on in later
// turns, a step at a time: each step works on whole resources, so a resource's row and its
// statistics go together, and the steps commit together every second or so. Between the steps
// the window is painted and answers, monitoring goes on, and the main window's hint line and
// bar say how far the command has come. Meanwhile the commands wait (the menus are held and
// the main window offers none), and the steps wait while the workspace files are being
// replaced or re-encrypted. A quit, or files opened anew meanwhile, end the command after the
// step done, its writes committed; what is left stays as it was, and the log says so.
class CommandSteps : public QObject
{
public:
    CommandSteps(WMain* main, const QString& command, Text doing, Operation operation,
                 const QStringList& tags, qsizetype done, std::unique_ptr<CommandWrites> writes)
        : QObject(main), m_main(main), m_command(command), m_doing(doing), m_operation(operation),
          m_tags(tags), m_done(done), m_writes(std::move(writes)),
          m_connection(AppState::current().DBResources.connectionSerial())
    {
        g_running = this;
        m_next.setSingleShot(true);
        connect(&m_next, &QTimer::timeout, this, [this] {
            if (!Guard::run([this] { step(); }))
                stop(u"an error"_s);
        });
        tell();
        m_next.start(0);
    }
    static CommandSteps* running() { return g_running; }

    // Ends the command after the last step done, for the reason given.
    void stop(const QString& reason)
    {
        m_next.stop();
        m_writes->commit();
        MyLog::Write(MyLog::Warning, m_command + u": ended by "_s + reason + u" after "_s +
                                         QString::number(m_writes->committed()) + u" of "_s +
                                         QString::number(m_tags.size()) +
                                         u" resources; the others are left as they were."_s);
        end();
    }

private:
    void step()
    {
        AppState& app = AppState::current();
        // A restore or a password change opened the files anew: what was asked about may no
        // longer be there.
        if (app.DBResources.connectionSerial() != m_connection)
            return stop(u"the workspace files opened anew"_s);
        if (MonitoringPause::inForce()) {
            m_writes->commit();
            return m_next.start(kWaitMs);
        }
        if (app.DBResources.inTransaction() && !app.DBResources.isKept())
            return m_next.start(kWaitMs);
        const qsizetype done = m_writes->step(m_operation, m_tags, m_done);
        if (done < 0)
            return stop(u"a write that failed"_s);
        m_done += done;
        if (m_done >= m_tags.size()) {
            if (!m_writes->commit())
                return stop(u"a write that failed"_s);
            return end();
        }
        tell();
        m_next.start(0);
    }

    void tell()
    {
        if (m_main)
            m_main->showCommandProgress(m_doing(QString()).arg(m_done).arg(m_tags.size()),
                                        int(m_done * 100 / m_tags.size()));
    }

    void end()
    {
        g_running = nullptr;
        if (m_main) {
            m_main->showCommandProgress(QString(), 0);
            m_main->RefreshWMainAllResources();
        }
        deleteLater();
    }

    static inline QPointer<CommandSteps> g_running;

    QPointer<WMain> m_main;
    QString m_command;
    Text m_doing;
    Operation m_operation;
    QStringList m_tags;
    // Resources done, their writes committed or waiting for the group's commit.
    qsizetype m_done;
    std::unique_ptr<CommandWrites> m_writes;
    quint64 m_connection;
    QTimer m_next;
    // The menus' commands wait for this one.
    MenuBarMain::CommandHold m_hold;
};

// The purge of the statistics of the days before the period kept, which the start leaves until
// its window shows: a day of a thousand resources at a 30-s period is 75 MB of rows, whose pages
// the engine overwrites and journals, half a minute on a busy machine. It goes in steps of whole
// rows, like a command's, committed together every second or so; it waits while a command or
// a pause runs, and ends when the files are opened anew (the next start purges what is left).
// A quit commits what it did; the quit's housekeeping purges the rest whole.
class PurgeSteps : public QObject
{
public:
    explicit PurgeSteps(QObject* owner)
        : QObject(owner), m_kept(AppState::current().DBResources),
          m_lastDay(GlobalFunctions::StatisticsPurgeDay()),
          m_connection(AppState::current().DBResources.connectionSerial())
    {
        g_running = this;
        m_next.setSingleShot(true);
        connect(&m_next, &QTimer::timeout, this, [this] {
            if (!Guard::run([this] { step(); }))
                end();
        });
        m_next.start(0);
    }
    ~PurgeSteps() override
    {
        if (g_running == this)
            g_running = nullptr;
    }
    static PurgeSteps* running() { return g_running; }

    // Commits what the steps did and ends.
    void end()
    {
        m_next.stop();
        if (!m_kept.commit())
            GlobalFunctions::ReportStatisticsPurge(false, m_kept.errorString());
        g_running = nullptr;
        deleteLater();
    }

private:
    void step()
    {
        Database& db = AppState::current().DBResources;
        if (!db.isConnected() || db.connectionSerial() != m_connection)
            return end();
        // A command on the selected resources goes first: the user waits for it.
        if (MonitoringPause::inForce() || CommandSteps::running()) {
            if (!m_kept.commit())
                return failed(m_kept.errorString());
            return m_next.start(kWaitMs);
        }
        if (db.inTransaction() && !db.isKept())
            return m_next.start(kWaitMs);
        StatisticsWriter writer = StatisticsWriter::ofWorkspace();
        if (!writer.attach())
            return failed(writer.errorString());
        if (!m_kept.beginStep())
            return failed(m_kept.errorString());
        bool done = false;
        if (!writer.purgeSome(m_lastDay, g_stepMs, done)) {
            m_kept.failStep();
            return failed(writer.errorString());
        }
        if (!m_kept.endStep(done))
            return failed(m_kept.errorString());
        if (done)
            return end();
        m_next.start(0);
    }

    void failed(const QString& error)
    {
        GlobalFunctions::ReportStatisticsPurge(false, error);
        end();
    }

    static inline QPointer<PurgeSteps> g_running;

    KeptTransaction m_kept;
    QDate m_lastDay;
    quint64 m_connection;
    QTimer m_next;
};

void confirmThenEach(const QString& command, const QString& message, Text doing,
                     Operation operation)
{
    WMain* main = WMain::Instance();
    // One command at a time: the window offers none while one goes on.
    if (!main || CommandSteps::running())
        return;
    // The rows the user was asked about: the selection may move while the question waits.
    const QStringList selected = main->selectedResourceTags();
    const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
        main, SayProject::ConfirmActionHeadline(), message, Say1::Proceed(), Say1::Cancel());
    const QStringList tags = answer.toInt() == 1 ? selected : QStringList();
    // The first step in this turn: most commands are done with it.
    auto writes = std::make_unique<CommandWrites>(command);
    const qsizetype done = tags.isEmpty() ? 0 : writes->step(operation, tags, 0);
    if (done > 0 && done < tags.size()) {
        new CommandSteps(main, command, doing, operation, tags, done, std::move(writes));
        return;
    }
    writes.reset();
    main->RefreshWMainAllResources();
}

} // namespace

namespace GlobalFunctions {

void AddResource()
{
    WindowAccess::newResourceEditor();
}

void EditSelectedResources()
{
    if (WMain* main = WMain::Instance()) {
        for (const QString& tag : main->selectedResourceTags())
            WindowAccess::newResourceEditor(tag, false);
    }
}

void CloneSelectedResource()
{
    WMain* main = WMain::Instance();
    // Offered only with a current row; without one there is nothing to copy.
    if (!main || main->ListIndex() < 0)
        return;
    WindowAccess::newResourceEditor(main->rowTag(main->ListIndex()), true);
}

void DeleteSelectedResources()
{
    confirmThenEach(u"GlobalFunctions.DeleteSelectedResources"_s,
                    SayProject::ConfirmResourcesDeletionMessage(), &WMain::SayDeleting,
                    &DeleteResource);
}

void SwitchSelectedResourcesStatus()
{
    confirmThenEach(u"GlobalFunctions.SwitchSelectedResourcesStatus"_s,
                    SayProject::ConfirmResourcesSwitchStatus(), &WMain::SaySwitching,
                    &SwitchResourceStatus);
}

void ResetSelectedResources()
{
    confirmThenEach(u"GlobalFunctions.ResetSelectedResources"_s,
                    SayProject::ConfirmResourcesReset(), &WMain::SayResetting, &ResetResource);
}

void CheckSelectedResourcesNow()
{
    confirmThenEach(u"GlobalFunctions.CheckSelectedResourcesNow"_s,
                    SayProject::ConfirmResourcesCheckImmediatelyMessage(),
                    &WMain::SayRequestingChecks, &RequestImmediateCheck);
}

void setCommandStepForTests(int ms)
{
    g_stepMs = ms < 0 ? kStepMs : ms;
}

bool CommandInProgress()
{
    return CommandSteps::running() != nullptr;
}

void PurgeStatisticsInSteps()
{
    const AppState& app = AppState::current();
    if (PurgeSteps::running() || !app.DBResources.isConnected() ||
        !app.DBResourcesStats.isConnected())
        return;
    new PurgeSteps(QCoreApplication::instance());
}

bool PurgeInProgress()
{
    return PurgeSteps::running() != nullptr;
}

void EndPurgeInProgress()
{
    if (PurgeSteps* steps = PurgeSteps::running())
        steps->end();
}

void EndCommandInProgress(const QString& reason)
{
    if (CommandSteps* steps = CommandSteps::running())
        steps->stop(reason);
}

void ShowSelectedResourcesStatistics()
{
    WMain* main = WMain::Instance();
    if (!main)
        return;
    for (const QString& tag : main->selectedResourceTags()) {
        if (WindowAccess::showStatistics(tag))
            continue;
        WGenericOneButtonDialogue::Instance()->ShowMe(
            main, SayProject::WindowNotificationNoDataHeadline(),
            SayProject::WindowNotificationNoStatisticsFoundMessage(), Say1::Okay());
    }
}

} // namespace GlobalFunctions
