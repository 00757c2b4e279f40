#include "monitor/CheckOutputQueue.h"

#include "core/AppState.h"
#include "core/UnwrittenResults.h"
#include "monitor/CheckResults.h"
#include "monitor/DrainBatch.h"
#include "monitor/MonitorWindow.h"
#include "platform/Clock.h"
#include "platform/CrashPoint.h"
#include "platform/TimeoutWatcher.h"
#include "settings/FailureLog.h"
#include "settings/MyLog.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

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

// Lines are taken newest first, so a check's start line may still wait in the queue when its
// result has been applied, and the list may have shown the result since. Such a start is
// stale: a resource runs one check at a time, and the next one starts only after this result
// has been applied, so its start line comes after the result's. The queue keeps its lines in
// the order they were posted, each at its place from the front, so it is enough to note, per
// resource, how many lines at the front were queued before its applied result.
class StaleStarts
{
public:
    void resultApplied(const QString& idTag, qsizetype olderLines)
    {
        if (olderLines <= 0)
            return;
        qsizetype& older = m_olderLines[idTag];
        older = std::max(older, olderLines);
    }
    bool isStale(const QString& idTag, qsizetype place) const
    {
        return place < m_olderLines.value(idTag, 0);
    }
    // Notes belong to the one queue they were taken from.
    void draining(const QStringList& queue)
    {
        if (&queue != m_queue)
            m_olderLines.clear();
        m_queue = &queue;
    }
    // Lines posted after a drain take places from its shortest queue on, and are newer than
    // every result applied so far.
    void drained(qsizetype shortest)
    {
        for (auto entry = m_olderLines.begin(); entry != m_olderLines.end();) {
            entry.value() = std::min(entry.value(), shortest);
            entry = entry.value() > 0 ? std::next(entry) : m_olderLines.erase(entry);
        }
    }

private:
    const QStringList* m_queue = nullptr;
    QHash<QString, qsizetype> m_olderLines;
};

StaleStarts& staleStarts()
{
    static StaleStarts starts;
    return starts;
}

bool isResult(const QString& line)
{
    const qsizetype end = line.indexOf(kTab);
    return QStringView(line).first(end < 0 ? line.size() : end) == CheckOutput::ProcessCheckResults;
}

// `place` is the line's place from the front of the queue: every line still queued is older.
void dispatch(const QString& line, qsizetype place)
{
    const QStringList fields = line.split(kTab);
    const QString& command = fields.at(0);
    const auto field = [&](int n) { return n <= fields.size() ? fields.at(n - 1) : QString(); };
    MonitorWindow* window = MonitorWindow::current();

    if (command == CheckOutput::RefreshWMainAllResources) {
        if (window)
            window->RefreshWMainAllResources();
    } else if (command == CheckOutput::RefreshWMainCheckStarted) {
        if (window && !staleStarts().isStale(field(2), place))
            window->RefreshWMainCheckStarted(field(2));
    } else if (command == CheckOutput::ProcessCheckResults) {
        // A TAB inside the message would otherwise cut it: the rest of the line belongs to it.
        const QString message = fields.mid(4).join(QLatin1Char(' '));
        GlobalFunctions::ProcessCheckResults(field(2), resultCode(field(3)), duration(field(4)),
                                             message);
        staleStarts().resultApplied(field(2), place);
    }
}

// Lines taken newest first go back in front of the queue in their first order, before any
// line appended since, so the next drain takes them as this one did.
void putBack(QStringList& queue, const QStringList& taken)
{
    QStringList kept(taken.crbegin(), taken.crend());
    queue = kept + queue;
}

const QString kDrain = u"GlobalFunctions.ProcessCheckOutputQueue"_s;
const QString kOperation = kDrain + u": "_s;

// The quit writes what waits in memory in parts of whole resources holding at least this many
// results, or a hundredth of all when that is more: each resource's pages are written once, as
// in one transaction, and a hundred commits cost little. What is left after the limit is given
// up: a quit must end, and a logout would end it anyway.
constexpr qsizetype kQuitPartEntries = 2000;
constexpr qsizetype kQuitParts = 100;
constexpr qint64 kQuitWritingLimitMs = 120000;

FailureLog& keptBatches()
{
    static FailureLog log(
        kOperation + u"check results cannot be written now and wait for the next attempt"_s,
        kOperation + u"check results are written again after %1 failed attempts."_s);
    return log;
}

// Results whose writes the file refuses (a full disk) are shown and kept in memory: said once
// when that begins, and once when all of them are written, or lost.
namespace KeptInMemory {

QString dropped(const UnwrittenResults& waiting)
{
    if (waiting.droppedCount() == 0)
        return QString();
    return u"; the statistics entries of %1 older results were dropped to keep the memory "
           "bounded"_s.arg(waiting.droppedCount());
}

void refused(UnwrittenResults& waiting, const QString& error)
{
    if (waiting.noteRefusal() == 1)
        MyLog::Write(MyLog::Warning, kOperation +
                                         u"check results cannot be written now; they are "
                                         "shown and kept in memory until they can "
                                         "be... "_s +
                                         error);
}

// What waits may be resources' last results alone, their entries gone with a reset: those
// are named then, not "0 check results". Said by the operation that wrote the last of them: the
// drain, or the quit.
void written(UnwrittenResults& waiting, const QString& operation)
{
    if (!waiting.isEmpty() || waiting.refusals() == 0)
        return;
    const qsizetype results = waiting.keptCount() - waiting.droppedCount();
    const QString what = results > 0 ? u"the %1 check results kept in memory"_s.arg(results)
                                     : u"the last results kept in memory"_s;
    MyLog::Write(MyLog::Info, operation +
                                  u": %1 are written, after %2 failed attempts"_s.arg(
                                      what, QString::number(waiting.refusals())) +
                                  dropped(waiting) + QLatin1Char('.'));
    waiting.clear();
}

void lost(UnwrittenResults& waiting, const QString& operation, const QString& error)
{
    const QString what =
        waiting.entryCount() > 0
            ? u"%1 check results kept in memory"_s.arg(waiting.entryCount())
            : u"the last results of %1 resources kept in memory"_s.arg(waiting.rowCount());
    MyLog::Write(MyLog::Warning,
                 operation + u": %1 cannot be written (%2); they are lost"_s.arg(what, error) +
                     dropped(waiting) + QLatin1Char('.'));
    waiting.clear();
}

} // namespace KeptInMemory

// What the last commit cost per applied line, in processor time: a drain with a budget leaves
// room for its own commit, which encrypts and writes every page the lines changed. The time it
// waits for the disk is the same however many lines it holds; counted per line, a slow disk
// made every drain take fewer lines and commit all the more often.
double& commitMsPerLine()
{
    static double estimate = 0.0;
    return estimate;
}

} // namespace

namespace GlobalFunctions {

bool ProcessCheckOutputQueue(int budgetMs, QStringList* applied)
{
    AppState& app = AppState::current();
    QStringList& queue = app.CheckOutputQueue;
    UnwrittenResults& waiting = app.Unwritten;
    // Only results write: lines of started checks alone need no transaction, whose commit
    // across both files would cost its syncs though it wrote nothing.
    std::optional<DrainBatch> batch;
    if (!waiting.isEmpty() || std::any_of(queue.cbegin(), queue.cend(), isResult)) {
        batch.emplace(app.DBResources, app.DBResourcesStats, waiting);
        // Another program writing a database holds the whole drain back: the lines wait.
        if (batch->isHeldBack()) {
            keptBatches().failed(batch->errorString());
            return queue.isEmpty() && waiting.isEmpty();
        }
        // What waits in memory is older than every line: it goes first, in part of the time
        // when lines wait too.
        batch->writeWaiting(budgetMs < 0 || queue.isEmpty() ? budgetMs : budgetMs / 2);
    }
    QStringList taken;
    QElapsedTimer worked;
    worked.start();
    // The lines taken and put back again return to their places.
    qsizetype shortest = queue.size();
    staleStarts().draining(queue);
    const auto settle = qScopeGuard([&shortest] { staleStarts().drained(shortest); });
    try {
        while (!queue.isEmpty() &&
               (budgetMs < 0 || taken.isEmpty() ||
                double(worked.elapsed()) + double(taken.size()) * commitMsPerLine() <
                    double(budgetMs))) {
            taken.append(queue.takeLast());
            shortest = queue.size();
            dispatch(taken.constLast(), shortest);
        }
    } catch (...) {
        putBack(queue, taken);
        throw;
    }
    if (!batch)
        return queue.isEmpty();
    const qint64 committing = Clock::threadCpuMicroseconds();
    const DrainBatch::Outcome outcome = batch->commit();
    if (!taken.isEmpty())
        commitMsPerLine() =
            double(Clock::threadCpuMicroseconds() - committing) / 1e3 / double(taken.size());
    switch (outcome) {
    case DrainBatch::Outcome::Committed:
        keptBatches().recovered();
        // Between two turns that write what waited: the files hold a part of it.
        if (batch->wroteWaiting() && !waiting.isEmpty())
            CrashPoint::reached("waiting-written-in-part");
        KeptInMemory::written(waiting, kDrain);
        break;
    case DrainBatch::Outcome::HeldBack:
        putBack(queue, taken);
        keptBatches().failed(batch->errorString());
        break;
    case DrainBatch::Outcome::Refused:
        KeptInMemory::refused(waiting, batch->errorString());
        break;
    }
    if (applied)
        *applied += batch->appliedResults();
    // Results that cannot be written now wait for the next tick.
    return queue.isEmpty() && (waiting.isEmpty() || outcome != DrainBatch::Outcome::Committed);
}

void WriteUnwrittenResults(const QString& operation)
{
    AppState& app = AppState::current();
    UnwrittenResults& waiting = app.Unwritten;
    if (waiting.isEmpty())
        return;
    // Said first: a kill during the writing (a logout) leaves no line after it.
    if (waiting.entryCount() > 0)
        MyLog::Write(MyLog::Info,
                     operation + u": writing the %1 check results kept in memory."_s.arg(
                                     waiting.entryCount()));
    CrashPoint::reached("quit-writing-waiting");
    // A part at a time, each committed by itself: a kill keeps every part written before it,
    // each resource whole or not at all.
    const QStringList order = waiting.resourcesInOrder();
    const qsizetype perPart = std::max(kQuitPartEntries, waiting.entryCount() / kQuitParts);
    qsizetype next = 0;
    QElapsedTimer writing;
    writing.start();
    QString error;
    while (!waiting.isEmpty() && next < order.size()) {
        if (writing.elapsed() >= kQuitWritingLimitMs) {
            error = u"the quit's limit of %1 s has passed"_s.arg(kQuitWritingLimitMs / 1000);
            break;
        }
        DrainBatch batch(app.DBResources, app.DBResourcesStats, waiting);
        batch.writeResources(order, next, perPart);
        if (batch.commit() != DrainBatch::Outcome::Committed) {
            error = batch.errorString();
            break;
        }
        CrashPoint::reached("quit-waiting-written");
    }
    if (waiting.isEmpty())
        KeptInMemory::written(waiting, operation);
    else
        KeptInMemory::lost(waiting, operation,
                           error.isEmpty() ? u"no part of them could be written"_s : error);
}

} // namespace GlobalFunctions
