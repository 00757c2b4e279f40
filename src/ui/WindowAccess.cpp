/*
 * Opens windows for callers that need not know their classes. Windows with one instance are
 * fetched and brought forward, while new editors and statistics windows are created at each call.
 * An editor that cannot be filled with its resource is deleted here, unless it was already on
 * screen.
 */
#include "ui/WindowAccess.h"

#include "ui/editor/WManageResource.h"
#include "ui/maintenance/WAboutMe.h"
#include "ui/maintenance/WSoftwareHealthReport.h"
#include "ui/maintenance/WUpdatesCheck.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/security/WSetPassword.h"
#include "ui/statistics/WStatisticsMain.h"

using namespace Qt::StringLiterals;

namespace {

void toFront(QWidget* window)
{
    // Showing a window that is already visible does not lift it above others, hence the raise and
    // the request for focus.
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

namespace WindowAccess {

void showPreferences()
{
    toFront(WManageConfiguration::Instance());
}

void showPasswordChange(QWidget* parent)
{
    WSetPassword::Instance()->ShowMe(parent);
}

void showHealthReport()
{
    toFront(WSoftwareHealthReport::Instance());
}

void showAbout()
{
    toFront(WAboutMe::Instance());
}

void showUpdates()
{
    toFront(WUpdatesCheck::Instance());
}

void newResourceEditor()
{
    (new WManageResource())->ShowAsNewResourceWindow();
}

void newResourceEditor(const QString& idTag, bool clone)
{
    auto* editor = new WManageResource();
    // Once filled, the editor is on its own: no pointer to it is kept here.
    if (!editor->ShowAsEditCloneResourceWindows(idTag, clone))
        delete editor;
}

void sharedResourceEditor(const QString& idTag)
{
    WManageResource* editor = WManageResource::Instance();
    // Read before the filling below, which may change it.
    const bool shown = editor->isVisible();
    // Refilling an editor would lose its unsaved input: ask first, as closing it would.
    if (shown && !editor->mayDiscardInput()) {
        // The user kept the input, so the editor stays on its former resource and idTag is not
        // shown.
        editor->raise();
        editor->activateWindow();
        return;
    }
    // A failed filling deletes only an editor that was not visible before; one on screen stays
    // open.
    if (!editor->ShowAsEditCloneResourceWindows(idTag, false) && !shown)
        delete editor;
}

bool showStatistics(const QString& idTag)
{
    // A new window per call; without recorded days it closes itself and answers false.
    auto* window = new WStatisticsMain();
    return window->ShowStatisticsMain(idTag);
}

} // namespace WindowAccess
