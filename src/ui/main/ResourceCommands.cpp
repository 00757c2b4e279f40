#include "ui/main/ResourceCommands.h"

#include "core/AppState.h"
#include "platform/Transaction.h"
#include "settings/MyLog.h"
#include "settings/WriteReport.h"
#include "store/ResourceOperations.h"
#include "store/StatisticsWriter.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/main/WMain.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The writes of one command on both databases land together or not at all: the resource
// connection writes the statistics file too, in one transaction. The write locks are taken
// first, so a reader elsewhere stops the command before it changes anything instead of failing
// its commit halfway; a write that fails drops every write of the command.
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

    // Commits all or, after a failure, nothing, and tells the user what was not saved.
    void commit()
    {
        if (m_writes && m_writes->failed())
            m_error = m_writes->errorString();
        m_writes.reset();
        if (m_error.isEmpty() && !m_transaction->commit())
            m_error = m_transaction->errorString();
        if (m_error.isEmpty())
            return;
        if (m_transaction)
            m_transaction->rollback();
        MyLog::Write(MyLog::Warning, m_command + u": the changes were not saved... "_s + m_error,
                     true);
    }

private:
    QString m_command;
    std::optional<Transaction> m_transaction;
    std::optional<WriteBatch> m_writes;
    QString m_error;
};

void confirmThenEach(const QString& command, const QString& message,
                     bool (*operation)(const QString&))
{
    WMain* main = WMain::Instance();
    if (!main)
        return;
    // The rows the user was asked about: the selection may move while the question waits.
    const QStringList selected = main->selectedResourceTags();
    const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
        main, SayProject::ConfirmActionHeadline(), message, Say1::Proceed(), Say1::Cancel());
    const QStringList tags = answer.toInt() == 1 ? selected : QStringList();
    if (!tags.isEmpty()) {
        CommandTransaction transaction(command);
        if (transaction.isOpen()) {
            for (const QString& tag : tags)
                operation(tag);
        }
        transaction.commit();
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
                    SayProject::ConfirmResourcesDeletionMessage(), &DeleteResource);
}

void SwitchSelectedResourcesStatus()
{
    confirmThenEach(u"GlobalFunctions.SwitchSelectedResourcesStatus"_s,
                    SayProject::ConfirmResourcesSwitchStatus(), &SwitchResourceStatus);
}

void ResetSelectedResources()
{
    confirmThenEach(u"GlobalFunctions.ResetSelectedResources"_s,
                    SayProject::ConfirmResourcesReset(), &ResetResource);
}

void CheckSelectedResourcesNow()
{
    confirmThenEach(u"GlobalFunctions.CheckSelectedResourcesNow"_s,
                    SayProject::ConfirmResourcesCheckImmediatelyMessage(), &RequestImmediateCheck);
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
