#include "monitor/CheckOutputQueue.h"

#include "core/AppState.h"
#include "monitor/CheckResults.h"
#include "monitor/MonitorWindow.h"
#include "monitor/Transaction.h"
#include "platform/TimeoutWatcher.h"

#include <QStringList>

#include <cmath>

namespace {

const QChar kTab = QLatin1Char('\t');

// A code that is no number, or a fraction that would cut to 0, cannot count as success.
qint32 resultCode(const QString& field)
{
    bool ok = false;
    const double code = field.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(code))
        return 1;
    if (std::trunc(code) == 0.0 && code != 0.0)
        return 1;
    return TimeoutWatcher::wholeMs(code);
}

double duration(const QString& field)
{
    bool ok = false;
    const double value = field.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

void dispatch(const QString& line)
{
    const QStringList fields = line.split(kTab);
    const QString& command = fields.at(0);
    const auto field = [&](int n) { return n <= fields.size() ? fields.at(n - 1) : QString(); };
    MonitorWindow* window = MonitorWindow::current();

    if (command == CheckOutput::RefreshWMainAllResources) {
        if (window)
            window->RefreshWMainAllResources();
    } else if (command == CheckOutput::RefreshWMainCheckStarted) {
        if (window)
            window->RefreshWMainCheckStarted(field(2));
    } else if (command == CheckOutput::ProcessCheckResults) {
        // A TAB inside the message would otherwise cut it: the rest of the line belongs to it.
        const QString message = fields.mid(4).join(QLatin1Char(' '));
        GlobalFunctions::ProcessCheckResults(field(2), resultCode(field(3)), duration(field(4)),
                                             message);
    }
}

} // namespace

namespace GlobalFunctions {

bool ProcessCheckOutputQueue()
{
    AppState& app = AppState::current();
    Transaction resources(app.DBResources);
    Transaction statistics(app.DBResourcesStats);
    while (!app.CheckOutputQueue.isEmpty())
        dispatch(app.CheckOutputQueue.takeLast());
    return true;
}

} // namespace GlobalFunctions
