#include "ui/WindowAccess.h"

#include "settings/MyLog.h"
#include "ui/editor/WManageResource.h"
#include "ui/maintenance/WAboutMe.h"
#include "ui/maintenance/WSoftwareHealthReport.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/security/WSetPassword.h"
#include "ui/statistics/WStatisticsMain.h"

using namespace Qt::StringLiterals;

namespace {

void notAvailable(const QString& window)
{
    MyLog::Write(MyLog::Warning, u"The "_s + window + u" is not available."_s);
}

} // namespace

namespace WindowAccess {

void showPreferences()
{
    WManageConfiguration* window = WManageConfiguration::Instance();
    window->show();
    window->raise();
    window->activateWindow();
}

void showPasswordChange(QWidget* parent)
{
    WSetPassword::Instance()->ShowMe(parent);
}

void showHealthReport()
{
    WSoftwareHealthReport* window = WSoftwareHealthReport::Instance();
    window->show();
    window->raise();
    window->activateWindow();
}

void showAbout()
{
    WAboutMe* window = WAboutMe::Instance();
    window->show();
    window->raise();
    window->activateWindow();
}

void showUpdates()
{
    notAvailable(u"update window"_s);
}

void newResourceEditor()
{
    (new WManageResource())->ShowAsNewResourceWindow();
}

void newResourceEditor(const QString& idTag, bool clone)
{
    auto* editor = new WManageResource();
    if (!editor->ShowAsEditCloneResourceWindows(idTag, clone))
        delete editor;
}

void sharedResourceEditor(const QString& idTag)
{
    WManageResource* editor = WManageResource::Instance();
    const bool shown = editor->isVisible();
    // Refilling an editor would lose its unsaved input: ask first, as closing it would.
    if (shown && editor->FlagUnsavedModifications && !editor->FlagRecordSaved &&
        !editor->askDiscardInput()) {
        editor->raise();
        editor->activateWindow();
        return;
    }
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
