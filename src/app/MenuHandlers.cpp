// The application object's menu handlers: each command of the shared menu bar ends here,
// whichever window it was chosen in.

#include "app/App.h"

#include "platform/MakerSite.h"
#include "platform/RuntimeError.h"
#include "settings/MyStaticBasisTools.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/dialogs/WAppQuitConfirmation.h"
#include "ui/main/ResourceCommands.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/resources/ProjectResources.h"

#include <QDir>
#include <QFile>
#include <QUrl>

using namespace Qt::StringLiterals;

// Ties each menu item to a member function of this object. A new command needs its handler
// declared with the same signature and a line here.
void App::RegisterMenuHandlers()
{
    MenuBarMain* bar = MenuBarMain::instance();
    using Item = MenuBarMain::Item;
    const auto add = [this, bar](Item item, bool (App::*handler)()) {
        // The member pointer is copied, as the parameter ends with this call while the handler
        // runs whenever the item is chosen. The application object is held by plain pointer and so
        // must outlive any use of the menu bar's handlers.
        bar->registerHandler(item, [this, handler] { return (this->*handler)(); });
    };
    add(Item::MIAssistanceUpdates, &App::MIAssistanceUpdates_Action);
    add(Item::MIAssistanceAbout, &App::MIAssistanceAbout_Action);
    add(Item::MIAssistanceWebHelp, &App::MIAssistanceWebHelp_Action);
    add(Item::MISoftwareHealthReport, &App::MISoftwareHealthReport_Action);
    add(Item::MIMyPreferences, &App::MIMyPreferences_Action);
    add(Item::MIAppQuit, &App::MIAppQuit_Action);
    add(Item::MIResourcesPrintOverview, &App::MIResourcesPrintOverview_Action);
    add(Item::MIResourcesAdd, &App::MIResourcesAdd_Action);
    add(Item::MIResourcesClone, &App::MIResourcesClone_Action);
    add(Item::MIResourcesDelete, &App::MIResourcesDelete_Action);
    add(Item::MIResourcesEdit, &App::MIResourcesEdit_Action);
    add(Item::MIResourcesReset, &App::MIResourcesReset_Action);
    add(Item::MIResourcesStatusFlagSwitch, &App::MIResourcesStatusFlagSwitch_Action);
    add(Item::MIAssistanceDocumentation, &App::MIAssistanceDocumentation_Action);
}

bool App::MIAssistanceUpdates_Action()
{
    WindowAccess::showUpdates();
    return true;
}

bool App::MIAssistanceAbout_Action()
{
    WindowAccess::showAbout();
    return true;
}

bool App::MIAssistanceWebHelp_Action()
{
    SystemDialogs::openUrl(MakerSite::helpPage());
    return true;
}

bool App::MISoftwareHealthReport_Action()
{
    WindowAccess::showHealthReport();
    return true;
}

bool App::MIMyPreferences_Action()
{
    WindowAccess::showPreferences();
    return true;
}

bool App::MIAppQuit_Action()
{
    // An answer that is empty or not a number converts to 0 and counts as handled, so the program
    // stays open. "1" converts to 1, the comparison gives false, and the quit goes ahead.
    const QVariant answer =
        WAppQuitConfirmation::Instance()->ShowMe(QString(), QString(), QString());
    // Not handled on "1": the quit item's own action then quits the application.
    return answer.toInt() == 0;
}

bool App::MIResourcesPrintOverview_Action()
{
    GlobalFunctions::PrintResourcesOverview();
    return true;
}

bool App::MIResourcesAdd_Action()
{
    WindowAccess::newResourceEditor();
    return true;
}

bool App::MIResourcesClone_Action()
{
    GlobalFunctions::CloneSelectedResource();
    return true;
}

bool App::MIResourcesDelete_Action()
{
    GlobalFunctions::DeleteSelectedResources();
    return true;
}

bool App::MIResourcesEdit_Action()
{
    GlobalFunctions::EditSelectedResources();
    return true;
}

bool App::MIResourcesReset_Action()
{
    GlobalFunctions::ResetSelectedResources();
    return true;
}

bool App::MIResourcesStatusFlagSwitch_Action()
{
    GlobalFunctions::SwitchSelectedResourcesStatus();
    return true;
}

// Writes the built-in guide in the program's language to a file in the temporary folder and opens
// that file. Failures are thrown as RuntimeError, not reported through the return value.
bool App::MIAssistanceDocumentation_Action()
{
    // Qt names no folder when the temporary one is missing; the guide must not land elsewhere.
    const QString folder = QDir::tempPath();
    // QDir takes an empty path for the current directory, so without this check the guide would be
    // written there.
    if (folder.isEmpty())
        throw RuntimeError(u"Cannot write the user guide: there is no temporary folder."_s);
    const QString target = QDir(folder).filePath(
        u"VLM_UserGuide_"_s + MyStaticBasisTools::MakeIdentifier(false, true, false) + u".pdf"_s);
    // The language is settled before the file is opened, so one without a guide ends the command
    // quietly and leaves no empty file behind.
    const QString language = SayMe::SoftwareLanguage();
    QByteArray guide;
    if (language == QLatin1String("deutsch"))
        guide = ProjectResources::UserGuide_deutsch();
    else if (language == QLatin1String("english"))
        guide = ProjectResources::UserGuide_english();
    else
        return true;

    QFile file(target);
    // Builds the error only when called, so errorString() describes the step that has just failed.
    // It refers to the local file and target and must not be used beyond this function.
    const auto failure = [&] {
        return RuntimeError(u"Cannot write the user guide "_s + target + u": "_s +
                            file.errorString());
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw failure();
    // A short write would open a damaged guide; it fails like a file that cannot be made.
    if (file.write(guide) != guide.size() || !file.flush())
        throw failure();
    // Closed before the address is handed on, so that the viewer finds a complete file. It is not
    // deleted here, because the viewer may still be reading it after this function returns.
    file.close();
    SystemDialogs::openUrl(QUrl::fromLocalFile(target));
    return true;
}
