#include "ui/main/ResourceCommands.h"

#include "store/ResourceOperations.h"
#include "texts/Texts.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/main/WMain.h"

namespace {

void confirmThenEach(const QString& message, bool (*operation)(const QString&))
{
    WMain* main = WMain::Instance();
    const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
        main, SayProject::ConfirmActionHeadline(), message, Say1::Proceed(), Say1::Cancel());
    if (answer.toInt() == 1) {
        for (const QString& tag : GlobalFunctions::SelectedResourceTags())
            operation(tag);
    }
    main->RefreshWMainAllResources();
}

} // namespace

namespace GlobalFunctions {

QStringList SelectedResourceTags()
{
    // The main window shows no resource list yet, so nothing can be selected.
    return {};
}

void EditSelectedResources()
{
    // Editors for the selection arrive with the resource editor; with no selection there is
    // nothing to open.
}

void CloneSelectedResource()
{
    // Needs a current row of the resource list, which the main window does not show yet.
}

void DeleteSelectedResources()
{
    confirmThenEach(SayProject::ConfirmResourcesDeletionMessage(), &DeleteResource);
}

void SwitchSelectedResourcesStatus()
{
    confirmThenEach(SayProject::ConfirmResourcesSwitchStatus(), &SwitchResourceStatus);
}

void ResetSelectedResources()
{
    confirmThenEach(SayProject::ConfirmResourcesReset(), &ResetResource);
}

void PrintResourcesOverview()
{
    // The overview is printed from the resource list, which the main window does not show yet.
}

} // namespace GlobalFunctions
