#include "monitor/CheckOutputQueue.h"

#include "core/AppState.h"
#include "monitor/CheckResults.h"
#include "monitor/DrainBatch.h"
#include "monitor/MonitorWindow.h"
#include "platform/TimeoutWatcher.h"
#include "settings/FailureLog.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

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

// Lines taken newest first go back in front of the queue in their first order, before any
// line appended since, so the next drain takes them as this one did.
void putBack(QStringList& queue, const QStringList& taken)
{
    QStringList kept(taken.crbegin(), taken.crend());
    queue = kept + queue;
}

const QString kOperation = u"GlobalFunctions.ProcessCheckOutputQueue: "_s;

FailureLog& keptBatches()
{
    static FailureLog log(
        kOperation + u"check results cannot be written now and wait for the next attempt"_s,
        kOperation + u"check results are written again after %1 failed attempts."_s);
    return log;
}

// Applying such results again would count them twice in the rows.
FailureLog& lostStatistics()
{
    static FailureLog log(kOperation + u"check results reached the resources but not the "
                                       "statistics"_s,
                          kOperation + u"statistics are written again after %1 failed attempts."_s);
    return log;
}

// What the last commit cost per applied line: a drain with a budget leaves room for its own
// commit, which writes every page the lines changed (most of the cost when the day's
// statistics rows are long).
double& commitMsPerLine()
{
    static double estimate = 0.0;
    return estimate;
}

} // namespace

namespace GlobalFunctions {

bool ProcessCheckOutputQueue(int budgetMs)
{
    AppState& app = AppState::current();
    QStringList& queue = app.CheckOutputQueue;
    DrainBatch batch(app.DBResources, app.DBResourcesStats);
    // Another program reading a database holds the whole drain back: the lines wait.
    if (!batch.isOpen()) {
        keptBatches().failed(batch.errorString());
        return queue.isEmpty();
    }
    QStringList taken;
    QElapsedTimer worked;
    worked.start();
    try {
        while (!queue.isEmpty() &&
               (budgetMs < 0 || taken.isEmpty() ||
                double(worked.elapsed()) + double(taken.size()) * commitMsPerLine() <
                    double(budgetMs))) {
            taken.append(queue.takeLast());
            dispatch(taken.constLast());
        }
    } catch (...) {
        putBack(queue, taken);
        throw;
    }
    QElapsedTimer committing;
    committing.start();
    const DrainBatch::Outcome outcome = batch.commit();
    if (!taken.isEmpty())
        commitMsPerLine() = double(committing.nsecsElapsed()) / 1e6 / double(taken.size());
    switch (outcome) {
    case DrainBatch::Outcome::Committed:
        keptBatches().recovered();
        lostStatistics().recovered();
        break;
    case DrainBatch::Outcome::Kept:
        putBack(queue, taken);
        keptBatches().failed(batch.errorString());
        break;
    case DrainBatch::Outcome::RowsOnly:
        lostStatistics().failed(batch.errorString());
        break;
    }
    return queue.isEmpty();
}

} // namespace GlobalFunctions
