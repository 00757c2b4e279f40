#include "ui/WindowAccess.h"

#include "settings/MyLog.h"
#include "ui/maintenance/WAboutMe.h"
#include "ui/maintenance/WSoftwareHealthReport.h"
#include "ui/maintenance/WUpdatesCheck.h"
#include "ui/preferences/WManageConfiguration.h"
#include "ui/security/WSetPassword.h"
#include "ui/statistics/WStatisticsMain.h"

using namespace Qt::StringLiterals;

namespace {

void notAvailable(const QString& window)
{
    MyLog::Write(MyLog::Warning, u"The "_s + window + u" is not available."_s);
}

void toFront(QWidget* window)
{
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
