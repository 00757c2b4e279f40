#include "ui/WindowAccess.h"

#include "settings/MyLog.h"

namespace {

void notAvailable(const QString& window)
{
    MyLog::Write(MyLog::Warning,
                 QStringLiteral("The ") + window + QStringLiteral(" is not available."));
}

} // namespace

namespace WindowAccess {

void showPreferences()
{
    notAvailable(QStringLiteral("preferences window"));
}

void showHealthReport()
{
    notAvailable(QStringLiteral("software health report"));
}

void showAbout()
{
    notAvailable(QStringLiteral("about window"));
}

void showUpdates()
{
    notAvailable(QStringLiteral("update window"));
}

void newResourceEditor()
{
    notAvailable(QStringLiteral("resource editor"));
}

} // namespace WindowAccess
