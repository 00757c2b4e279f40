#include "ui/main/ResourceCommands.h"

#include "core/AppState.h"
#include "platform/CrashPoint.h"
#include "platform/Guard.h"
#include "platform/Transaction.h"
#include "settings/MyLog.h"
#include "settings/WriteReport.h"
#include "store/ResourceOperations.h"
#include "store/StatisticsWriter.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/controls/MonitoringPause.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/main/WMain.h"
#include "ui/menu/MenuBarMain.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The writes of a command's step on both databases land together or not at all: the resource
// connection writes the statistics file too, in one transaction. The write locks are taken
// first, so a reader elsewhere stops the step before it changes anything instead of failing
// its commit halfway; a write that fails drops every write of the step.
class CommandTransaction
{
public:
    explicit CommandTransaction(const QString& command) : m_command(command)
    {
        // Attaching is refused inside a transaction: it comes first.
        StatisticsWriter writer = StatisticsWriter::ofWorkspace();
        if (!writer.attach()) {
            m_error = writer.errorString();
            return;
        }
        m_transaction.emplace(AppState::current().DBResources, Transaction::Lock::Exclusive);
        if (!m_transaction->isOpen())
            m_error = m_transaction->errorString();
        else
            m_writes.emplace();
    }
    CommandTransaction(const CommandTransaction&) = delete;
    CommandTransaction& operator=(const CommandTransaction&) = delete;

    bool isOpen() const { return m_error.isEmpty(); }

    // Commits all or, after a failure, nothing, and tells the user what was not saved. True
    // when everything was saved.
    bool commit()
    {
        if (m_writes && m_writes->failed())
            m_error = m_writes->errorString();
        m_writes.reset();
        if (m_error.isEmpty() && !m_transaction->commit())
            m_error = m_transaction->errorString();
        if (m_error.isEmpty())
            return true;
        if (m_transaction)
            m_transaction->rollback();
        MyLog::Write(MyLog::Warning, m_command + u": the changes were not saved... "_s + m_error,
                     true);
        return false;
    }

private:
    QString m_command;
    std::optional<Transaction> m_transaction;
    std::optional<WriteBatch> m_writes;
    QString m_error;
};

using Operation = bool (*)(const QString&);
// A text of the window, in the user's language when given none.
using Text = QString (*)(const QString& language);

// How long one turn of the event loop works on a command's resources before the window has its
// turn again; the commit comes on top: 25 to 40 ms for such a step on this kind of machine, up to
// twice the work where each resource frees megabytes of statistics (a month at a 30-s period),
// whose pages the engine overwrites. At least one resource is done in each turn.
constexpr qint64 kStepMs = 40;
qint64 g_stepMs = kStepMs;
// How soon a command that waits for the workspace looks again.
constexpr int kWaitMs = 100;

// Acts on the resources from `next` on, in one transaction, for about kStepMs: the number of
// resources done, or -1 when their writes were not saved (the user has been told).
int oneStep(const QString& command, Operation operation, const QStringList& tags, qsizetype next)
{
    CommandTransaction transaction(command);
    int done = 0;
    if (transaction.isOpen()) {
        QElapsedTimer working;
        working.start();
        // The next resource only when it is likely to end within the time, as the ones before
        // took on average: a resource with a month of large statistics rows takes tens of
        // milliseconds by itself.
        while (next + done < tags.size() &&
               (done == 0 || (g_stepMs > 0 && working.elapsed() * (done + 1) <= g_stepMs * done))) {
            operation(tags.at(next + done));
            ++done;
        }
        CrashPoint::reached("command-step-written");
    }
    return transaction.commit() ? done : -1;
}

// A confirmed command on more resources than one turn of the event loop does goes on in later
// turns, a step at a time: each step is one transaction over whole resources, so a resource's
// row and its statistics go together, and so does a step's work or nothing of it. Between the
// steps the window is painted and answers, monitoring goes on, and the main window's hint line
// and bar say how far the command has come. Meanwhile the commands wait (the menus are held and
// the main window offers none), and the steps wait while the workspace files are being replaced
// or re-encrypted. A quit, or files opened anew meanwhile, end the command after the step
// done; what is left stays as it was, and the log says so.
class CommandSteps : public QObject
{
public:
    CommandSteps(WMain* main, const QString& command, Text doing, Operation operation,
                 const QStringList& tags, qsizetype done)
        : QObject(main), m_main(main), m_command(command), m_doing(doing), m_operation(operation),
          m_tags(tags), m_done(done),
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
        MyLog::Write(MyLog::Warning, m_command + u": ended by "_s + reason + u" after "_s +
                                         QString::number(m_done) + u" of "_s +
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
        if (MonitoringPause::inForce() || app.DBResources.inTransaction())
            return m_next.start(kWaitMs);
        const int done = oneStep(m_command, m_operation, m_tags, m_done);
        if (done < 0)
            return stop(u"a write that failed"_s);
        m_done += done;
        if (m_done >= m_tags.size())
            return end();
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
    qsizetype m_done;
    quint64 m_connection;
    QTimer m_next;
    // The menus' commands wait for this one.
    MenuBarMain::CommandHold m_hold;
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
    const int done = tags.isEmpty() ? 0 : oneStep(command, operation, tags, 0);
    if (done > 0 && done < tags.size()) {
        new CommandSteps(main, command, doing, operation, tags, done);
        return;
    }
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
