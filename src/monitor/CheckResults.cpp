#include "monitor/CheckResults.h"

#include "core/AppState.h"
#include "monitor/Alerts.h"
#include "monitor/DrainBatch.h"
#include "monitor/MonitorWindow.h"
#include "platform/Clock.h"
#include "platform/SqlDate.h"
#include "platform/TimeoutWatcher.h"
#include "settings/MyLog.h"
#include "store/Selection.h"
#include "texts/Texts.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kTrue = u"TRUE"_s;
const QString kFalse = u"FALSE"_s;
const QString kStatistics = u"Statistics"_s;
// The platform's line end, as in the log and the text exports.
const QChar kLineEnd = QLatin1Char('\n');

// Inside a drain a failed write keeps the whole batch for the next drain, which reports it
// once; a result applied on its own must at least leave a trace.
void reportWrite(bool written, const Database& db, const QString& what)
{
    if (DrainBatch::noteWrite(written, db))
        return;
    if (!written)
        MyLog::Write(MyLog::Warning, u"GlobalFunctions.ProcessCheckResults: "_s + what +
                                         u" not written... "_s + db.errorText());
}

// Counts are read as 32-bit numbers; one beyond that range reads as the largest.
int readInt(const RecordSet& rows, const QString& column)
{
    const qint64 value = rows.field(0, column).toLongLong();
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

// A count that has reached the largest number stays there instead of wrapping to a negative
// one, which would never reach the alert threshold again.
int plusOne(int count)
{
    return count < std::numeric_limits<int>::max() ? count + 1 : count;
}

QString withoutCheckNow(const QString& status)
{
    if (status == QLatin1String("TRUE_DONEXT"))
        return kTrue;
    if (status == QLatin1String("FALSE_DONEXT"))
        return kFalse;
    return status;
}

struct Outcome
{
    bool success;
    bool fatal;
    qint32 duration;
    QDateTime instant;
};

void countStatistics(RecordSet& stats, const QString& idTag, const Outcome& outcome)
{
    const QString day = SqlDate::date(outcome.instant.date());
    const QString hour = u"%1,"_s.arg(outcome.instant.time().hour(), 2, 10, QLatin1Char('0'));
    const QString entry = SqlDate::dateTime(outcome.instant) + QLatin1Char(',') +
                          (outcome.success ? QLatin1Char('1') : QLatin1Char('0')) +
                          QLatin1Char(',') + QString::number(outcome.duration) + QLatin1Char('|');
    Database& db = AppState::current().DBResourcesStats;

    if (stats.isEmpty()) {
        const bool written = db.insertRecord(
            kStatistics, {{u"RecordID"_s, day + QLatin1Char('|') + idTag},
                          {u"LogDate"_s, day},
                          {u"Resource"_s, idTag},
                          {u"ChecksTotal"_s, u"1"_s},
                          {u"ChecksSuccesses"_s, outcome.success ? u"1"_s : u"0"_s},
                          {u"ChecksErrors"_s, outcome.success ? u"0"_s : u"1"_s},
                          {u"ChecksFatalErrors"_s, outcome.fatal ? u"1"_s : u"0"_s},
                          {u"ChecksFatalErrorHours"_s, outcome.fatal ? hour : QString()},
                          {u"RawLogs"_s, entry}});
        reportWrite(written, db, u"statistics of "_s + idTag);
        return;
    }
    const auto increment = [&](const QString& column) {
        stats.setField(0, column, QString::number(plusOne(readInt(stats, column))));
    };
    increment(u"ChecksTotal"_s);
    if (outcome.success) {
        increment(u"ChecksSuccesses"_s);
    } else {
        increment(u"ChecksErrors"_s);
        if (outcome.fatal) {
            increment(u"ChecksFatalErrors"_s);
            stats.setField(0, u"ChecksFatalErrorHours"_s,
                           stats.field(0, u"ChecksFatalErrorHours"_s) + hour);
        }
    }
    stats.setField(0, u"RawLogs"_s, stats.field(0, u"RawLogs"_s) + kLineEnd + entry);
    reportWrite(db.storeRow(kStatistics, u"RecordID"_s, stats, 0), db, u"statistics of "_s + idTag);
}

QString activityText(const RecordSet& resource, bool success, const QString& message)
{
    QString text = resource.field(0, u"Label"_s) + u" \u2192 "_s +
                   (success ? SayProject::Online() : SayProject::Offline());
    if (!success && !message.isEmpty())
        text += u" | "_s + message;
    return text;
}

} // namespace

namespace GlobalFunctions {

void ProcessCheckResults(const QString& idTag, qint32 resultCode, double durationMs,
                         const QString& message)
{
    AppState& app = AppState::current();
    Outcome outcome{resultCode == 0, false, TimeoutWatcher::wholeMs(durationMs), Clock::now()};

    RecordSet resource =
        selectOrRaise(app.DBResources, u"SELECT * FROM Resources WHERE IDTag = ?"_s, {idTag});
    // The key besides the day and resource lets the lookup use the table's primary key.
    RecordSet stats = selectOrRaise(
        app.DBResourcesStats,

        u"SELECT * FROM Statistics WHERE RecordID = ? AND Resource = ? AND LogDate = ?"_s,
        {SqlDate::date(outcome.instant.date()) + QLatin1Char('|') + idTag, idTag,
         SqlDate::date(outcome.instant.date())});
    if (resource.isEmpty())
        return;

    if (resultCode == 1) {
        const qint32 timeout = readInt(resource, u"Timeout"_s);
        if (outcome.duration < 0 || outcome.duration > timeout)
            outcome.duration = timeout;
    }

    // Shown once the result is written: a drain that keeps its batch applies it again later.
    DrainBatch::afterCommit(
        [text = activityText(resource, outcome.success, message), instant = outcome.instant] {
            if (MonitorWindow* window = MonitorWindow::current())
                window->appendActivity(text, instant);
        });

    Alerts::Decision decision;
    decision.success = outcome.success;
    decision.threshold = readInt(resource, u"CheckThresholdValue"_s);
    decision.previousCount = readInt(resource, u"ConsecutiveFailedChecks"_s);
    decision.previouslyNotified = resource.field(0, u"FatalErrorNotifiedFlag"_s) == kTrue;
    decision.fatal = !outcome.success && decision.threshold <= plusOne(decision.previousCount);
    outcome.fatal = decision.fatal;

    resource.setField(0, u"StatusFlag"_s, withoutCheckNow(resource.field(0, u"StatusFlag"_s)));
    resource.setField(0, u"CheckRunningFlag"_s, kFalse);
    resource.setField(0, u"LastCheckResult"_s, outcome.success ? kTrue : kFalse);
    resource.setField(0, u"LastCheckErrorMessage"_s, message);
    resource.setField(0, u"LastCheckDuration"_s, QString::number(outcome.duration));
    resource.setField(0, u"FatalErrorNotifiedFlag"_s, outcome.fatal ? kTrue : kFalse);
    resource.setField(0, u"ConsecutiveFailedChecks"_s,
                      outcome.success ? u"0"_s : QString::number(plusOne(decision.previousCount)));
    resource.setField(0, u"LastCheckDate"_s, SqlDate::dateTime(outcome.instant));
    reportWrite(app.DBResources.storeRow(u"Resources"_s, u"IDTag"_s, resource, 0), app.DBResources,
                u"result of "_s + idTag);

    countStatistics(stats, resource.field(0, u"IDTag"_s), outcome);

    DrainBatch::afterCommit([decision, resource, kind = outcome.success ? 2 : 1] {
        if (Alerts::isDue(decision, resource, 0))
            Alerts::dispatch(resource, 0, kind);
        if (MonitorWindow* window = MonitorWindow::current())
            window->setResourcesChanged(true);
    });
}

} // namespace GlobalFunctions
