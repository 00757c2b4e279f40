#include "ui/WindowAccess.h"

#include "settings/MyLog.h"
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
    notAvailable(u"resource editor"_s);
}

void newResourceEditor(const QString& idTag, bool clone)
{
    Q_UNUSED(idTag)
    Q_UNUSED(clone)
    notAvailable(u"resource editor"_s);
}

void sharedResourceEditor(const QString& idTag)
{
    Q_UNUSED(idTag)
    notAvailable(u"resource editor"_s);
}

bool showStatistics(const QString& idTag)
{
    // A new window per call; without recorded days it closes itself and answers false.
    auto* window = new WStatisticsMain();
    return window->ShowStatisticsMain(idTag);
}

} // namespace WindowAccess
