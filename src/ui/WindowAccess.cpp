#include "ui/WindowAccess.h"

#include "core/AppState.h"
#include "settings/MyLog.h"
#include "ui/maintenance/WAboutMe.h"
#include "ui/maintenance/WSoftwareHealthReport.h"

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
    notAvailable(u"preferences window"_s);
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
    const auto found = AppState::current().DBResourcesStats.select(
        u"SELECT RecordID FROM Statistics WHERE Resource = ? LIMIT 1"_s, {idTag});
    if (!found || found->isEmpty())
        return false;
    notAvailable(u"statistics window"_s);
    return true;
}

} // namespace WindowAccess
