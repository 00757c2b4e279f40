#include "monitor/CheckResults.h"

#include "core/AppState.h"
#include "core/StoredFlag.h"
#include "core/StoredNumber.h"
#include "monitor/Alerts.h"
#include "monitor/DrainBatch.h"
#include "monitor/MonitorWindow.h"
#include "platform/Clock.h"
#include "platform/DisplayText.h"
#include "platform/SqlDate.h"
#include "platform/TimeoutWatcher.h"
#include "settings/WriteReport.h"
#include "store/ResourceChanges.h"
#include "store/Schemas.h"
#include "store/Selection.h"
#include "store/StatisticsWriter.h"
#include "texts/Texts.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

namespace R = Schemas::Resources;
// What an activity line shows of a label and of a message.
constexpr qsizetype kShownLabelLength = 200;
constexpr qsizetype kShownMessageLength = DisplayText::LineLength - kShownLabelLength - 50;

const QString kOperation = u"GlobalFunctions.ProcessCheckResults"_s;

// What applying a result reads of the row and writes back: the whole row is read only for an
// alert, whose texts may name any column.
const QString kResultColumns =
    u"IDTag,Label,Timeout,ConnectionType,CheckThresholdValue,ConsecutiveFailedChecks,"
    "FatalErrorNotifiedFlag,StatusFlag,CheckRunningFlag,LastCheckResult,LastCheckErrorMessage,"
    "LastCheckDuration,LastCheckDate,RepeatAlertDuringDowntime,AlertWhenBackAvailable"_s;

QString withoutCheckNow(const QString& status)
{
    if (status == StoredFlag::TrueCheckNow)
        return StoredFlag::True;
    if (status == StoredFlag::FalseCheckNow)
        return StoredFlag::False;
    return status;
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
    StatisticsWriter::Result outcome{idTag, Clock::now(), resultCode == 0, false,
                                     TimeoutWatcher::wholeMs(durationMs)};

    RecordSet resource = selectOrRaise(
        app.DBResources,
        u"SELECT %1,rowid FROM %2 WHERE %3 = ?"_s.arg(kResultColumns, R::Table, R::IDTag), {idTag});
    if (resource.isEmpty())
        return;
    // The row as the results applied so far left it, written or not.
    app.Unwritten.applyTo(resource, 0);
    DrainBatch::applyNoted(idTag, resource, 0);

    if (resultCode == 1) {
        const qint32 timeout = StoredNumber::timeoutMs(resource.field(0, u"Timeout"_s),
                                                       resource.field(0, u"ConnectionType"_s));
        if (outcome.durationMs < 0 || outcome.durationMs > timeout)
            outcome.durationMs = timeout;
    }

    // Shown once the batch has ended with the result written or kept: a batch held back is
    // applied again later.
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

    const Record written = {
        {R::StatusFlag, withoutCheckNow(resource.field(0, R::StatusFlag))},
        {R::CheckRunningFlag, StoredFlag::False},
        {R::LastCheckResult, StoredFlag::of(outcome.success)},
        {R::LastCheckErrorMessage, message},
        {R::LastCheckDuration, QString::number(outcome.durationMs)},
        {R::FatalErrorNotifiedFlag, StoredFlag::of(outcome.fatal)},
        {R::ConsecutiveFailedChecks,
         outcome.success ? u"0"_s : QString::number(StoredNumber::plusOne(decision.previousCount))},
        {R::LastCheckDate, SqlDate::dateTime(outcome.instant)},
    };
    for (const auto& [column, value] : written)
        resource.setField(0, column, value);

    // The day's row counts the result when it is next folded (see StatisticsWriter); the
    // result itself is written now, in the same transaction as the resource row. While earlier
    // results of the resource wait in memory, its entry waits behind theirs, and its row with
    // it: a row never holds a result whose entry is not written.
    outcome.idTag = resource.field(0, R::IDTag);
    const bool statisticsWait = DrainBatch::statisticsWait(app.Unwritten, outcome.idTag);
    // Once the file has refused a write of the batch, the rest would be refused as well.
    if (!DrainBatch::writesRefused() && !statisticsWait) {
        reportWrite(app.DBResources.storeRow(R::Table, R::IDTag, resource, 0), app.DBResources,
                    kOperation, u"result of "_s + idTag);
        StatisticsWriter writer(app.DBResources, app.DBResourcesStats);
        const bool appended = writer.append(outcome);
        reportWrite(appended, writer.errorString(), kOperation, u"statistics of "_s + idTag);
    }

    // The row as it is now, every column, for an alert's texts.
    std::optional<RecordSet> alerted;
    if (Alerts::isDue(decision, resource, 0)) {
        alerted = selectOrRaise(
            app.DBResources, u"SELECT * FROM %1 WHERE %2 = ?"_s.arg(R::Table, R::IDTag), {idTag});
        if (alerted->isEmpty())
            alerted.reset();
        for (const auto& [column, value] : written) {
            if (alerted)
                alerted->setField(0, column, value);
        }
    }

    const DrainBatch::Applied applied{resource.field(0, u"rowid"_s).toLongLong(), written, outcome,
                                      statisticsWait};
    if (!DrainBatch::noteResult(applied) && statisticsWait) {
        app.Unwritten.keepRow(outcome.idTag, applied.rowid, written);
        app.Unwritten.keepEntry(outcome);
        ResourceChanges::noteUnwritten(app.DBResources, {applied.rowid});
    }
    DrainBatch::afterCommit(
        [alerted, kind = outcome.success ? AlertKind::Recovery : AlertKind::Failure] {
            if (alerted)
                Alerts::dispatch(*alerted, 0, kind);
            if (MonitorWindow* window = MonitorWindow::current())
                window->setResourcesChanged(true);
        });
}

} // namespace GlobalFunctions
