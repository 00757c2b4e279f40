#include "ui/WindowAccess.h"

#include "settings/MyLog.h"
#include "ui/preferences/WManageConfiguration.h"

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

void showPasswordChange(QWidget*)
{
    notAvailable(u"password window"_s);
}

void showHealthReport()
{
    notAvailable(u"software health report"_s);
}

void showAbout()
{
    notAvailable(u"about window"_s);
}

void showUpdates()
{
    notAvailable(u"update window"_s);
}

void newResourceEditor()
{
    notAvailable(u"resource editor"_s);
}

} // namespace WindowAccess
