#include "monitor/CheckResults.h"

#include "core/AppState.h"
#include "core/StoredFlag.h"
#include "core/StoredNumber.h"
#include "monitor/Alerts.h"
#include "monitor/DrainBatch.h"
#include "monitor/MonitorWindow.h"
#include "monitor/Scheduler.h"
#include "platform/Clock.h"
#include "platform/DisplayText.h"
#include "platform/SqlDate.h"
#include "platform/TimeoutWatcher.h"
#include "settings/WriteReport.h"
#include "store/Schemas.h"
#include "store/Selection.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace {

namespace R = Schemas::Resources;
namespace S = Schemas::Statistics;

// The platform's line end, as in the log and the text exports.
const QChar kLineEnd = QLatin1Char('\n');
// What an activity line shows of a label and of a message.
constexpr qsizetype kShownLabelLength = 200;
constexpr qsizetype kShownMessageLength = DisplayText::LineLength - kShownLabelLength - 50;

const QString kOperation = u"GlobalFunctions.ProcessCheckResults"_s;

QString withoutCheckNow(const QString& status)
{
    if (status == StoredFlag::TrueCheckNow)
        return StoredFlag::True;
    if (status == StoredFlag::FalseCheckNow)
        return StoredFlag::False;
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
        const bool written =
            db.insertRecord(S::Table, {{S::RecordID, day + QLatin1Char('|') + idTag},
                                       {S::LogDate, day},
                                       {S::Resource, idTag},
                                       {S::ChecksTotal, u"1"_s},
                                       {S::ChecksSuccesses, outcome.success ? u"1"_s : u"0"_s},
                                       {S::ChecksErrors, outcome.success ? u"0"_s : u"1"_s},
                                       {S::ChecksFatalErrors, outcome.fatal ? u"1"_s : u"0"_s},
                                       {S::ChecksFatalErrorHours, outcome.fatal ? hour : QString()},
                                       {S::RawLogs, entry}});
        reportWrite(written, db, kOperation, u"statistics of "_s + idTag);
        return;
    }
    const auto increment = [&](const QString& column) {
        stats.setField(
            0, column,
            QString::number(StoredNumber::plusOne(StoredNumber::count(stats.field(0, column)))));
    };
    increment(S::ChecksTotal);
    if (outcome.success) {
        increment(S::ChecksSuccesses);
    } else {
        increment(S::ChecksErrors);
        if (outcome.fatal) {
            increment(S::ChecksFatalErrors);
            stats.setField(0, S::ChecksFatalErrorHours,
                           stats.field(0, S::ChecksFatalErrorHours) + hour);
        }
    }
    // The day's entries grow all day: the new one is appended where they are stored, instead
    // of carrying the whole text here and back.
    reportWrite(db.storeRow(S::Table, S::RecordID, stats, 0, {{S::RawLogs, kLineEnd + entry}}), db,
                kOperation, u"statistics of "_s + idTag);
}

QString activityText(const RecordSet& resource, bool success, const QString& message)
{
    // Each part cut by itself, so that a huge label cannot push the status word out of the
    // line; the message stays whole in the row.
    QString text = DisplayText::shortened(resource.field(0, R::Label), kShownLabelLength) +
                   u" \u2192 "_s + (success ? SayProject::Online() : SayProject::Offline());
    if (!success && !message.isEmpty())
        text += u" | "_s + DisplayText::shortened(message, kShownMessageLength);
    return text;
}

} // namespace

namespace GlobalFunctions {

void ProcessCheckResults(const QString& idTag, qint32 resultCode, double durationMs,
                         const QString& message)
{
    AppState& app = AppState::current();
    Outcome outcome{resultCode == 0, false, TimeoutWatcher::wholeMs(durationMs), Clock::now()};

    RecordSet resource = selectOrRaise(
        app.DBResources, u"SELECT * FROM %1 WHERE %2 = ?"_s.arg(R::Table, R::IDTag), {idTag});
    // The key besides the day and resource lets the lookup use the table's primary key.
    // Everything but the day's raw log, which only grows (see countStatistics).
    RecordSet stats = selectOrRaise(
        app.DBResourcesStats,
        u"SELECT %1, %2, %3, %4, %5, %6 FROM %7 WHERE %1 = ? AND %8 = ? AND %9 = ?"_s.arg(
            S::RecordID, S::ChecksTotal, S::ChecksSuccesses, S::ChecksErrors, S::ChecksFatalErrors,
            S::ChecksFatalErrorHours, S::Table, S::Resource, S::LogDate),
        {SqlDate::date(outcome.instant.date()) + QLatin1Char('|') + idTag, idTag,
         SqlDate::date(outcome.instant.date())});
    if (resource.isEmpty())
        return;

    if (resultCode == 1) {
        const qint32 timeout = StoredNumber::timeoutMs(resource.field(0, u"Timeout"_s),
                                                       resource.field(0, u"ConnectionType"_s));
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
    decision.threshold = StoredNumber::count(resource.field(0, u"CheckThresholdValue"_s));
    decision.previousCount = StoredNumber::count(resource.field(0, R::ConsecutiveFailedChecks));
    decision.previouslyNotified = resource.field(0, R::FatalErrorNotifiedFlag) == StoredFlag::True;
    decision.fatal =
        !outcome.success && decision.threshold <= StoredNumber::plusOne(decision.previousCount);
    outcome.fatal = decision.fatal;

    resource.setField(0, R::StatusFlag, withoutCheckNow(resource.field(0, R::StatusFlag)));
    resource.setField(0, R::CheckRunningFlag, StoredFlag::False);
    resource.setField(0, R::LastCheckResult, StoredFlag::of(outcome.success));
    resource.setField(0, R::LastCheckErrorMessage, message);
    resource.setField(0, R::LastCheckDuration, QString::number(outcome.duration));
    resource.setField(0, R::FatalErrorNotifiedFlag, StoredFlag::of(outcome.fatal));
    resource.setField(
        0, R::ConsecutiveFailedChecks,
        outcome.success ? u"0"_s : QString::number(StoredNumber::plusOne(decision.previousCount)));
    resource.setField(0, R::LastCheckDate, SqlDate::dateTime(outcome.instant));
    reportWrite(app.DBResources.storeRow(R::Table, R::IDTag, resource, 0), app.DBResources,
                kOperation, u"result of "_s + idTag);

    countStatistics(stats, resource.field(0, R::IDTag), outcome);

    DrainBatch::afterCommit([idTag, decision, resource,
                             kind = outcome.success ? AlertKind::Recovery : AlertKind::Failure] {
        Scheduler::resultApplied(idTag);
        if (Alerts::isDue(decision, resource, 0))
            Alerts::dispatch(resource, 0, kind);
        if (MonitorWindow* window = MonitorWindow::current())
            window->setResourcesChanged(true);
    });
}

} // namespace GlobalFunctions
