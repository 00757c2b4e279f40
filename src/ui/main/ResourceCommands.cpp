#include "ui/main/ResourceCommands.h"

#include "core/AppState.h"
#include "settings/MyLog.h"
#include "store/ResourceOperations.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/main/WMain.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The writes of one command on both databases land together or not at all.
class CommandTransaction
{
public:
    explicit CommandTransaction(const QString& command)
        : m_command(command), m_exceptions(std::uncaught_exceptions())
    {
        AppState& app = AppState::current();
        for (Database* db : {&app.DBResources, &app.DBResourcesStats}) {
            if (db->isConnected() && db->beginTransaction())
                m_open.append(db);
        }
    }
    ~CommandTransaction()
    {
        // A walk ended by an error keeps nothing of what it did.
        const bool failed = std::uncaught_exceptions() > m_exceptions;
        for (Database* db : std::as_const(m_open)) {
            if (failed) {
                db->rollback();
                continue;
            }
            if (db->commit())
                continue;
            const QString error = db->errorText();
            db->rollback();
            MyLog::Write(MyLog::Warning, m_command + u": the changes were not saved... "_s + error,
                         true);
        }
    }
    CommandTransaction(const CommandTransaction&) = delete;
    CommandTransaction& operator=(const CommandTransaction&) = delete;

private:
    QString m_command;
    int m_exceptions;
    QList<Database*> m_open;
};

void confirmThenEach(const QString& command, const QString& message,
                     bool (*operation)(const QString&))
{
    WMain* main = WMain::Instance();
    if (!main)
        return;
    const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
        main, SayProject::ConfirmActionHeadline(), message, Say1::Proceed(), Say1::Cancel());
    if (answer.toInt() == 1) {
        // The rows are read after the answer: the list may have changed while it was asked.
        const QStringList tags = main->selectedResourceTags();
        const CommandTransaction transaction(command);
        for (const QString& tag : tags)
            operation(tag);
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
