#include "monitor/CheckResults.h"

#include "core/AppState.h"
#include "texts/Texts.h"
#include "monitor/Alerts.h"
#include "monitor/MonitorWindow.h"
#include "store/Selection.h"
#include "platform/Clock.h"
#include "platform/SqlDate.h"
#include "platform/TimeoutWatcher.h"
#include "settings/MyLog.h"

namespace {

const QString kTrue = QStringLiteral("TRUE");
const QString kFalse = QStringLiteral("FALSE");
const QString kStatistics = QStringLiteral("Statistics");
// The platform's line end, as in the log and the text exports.
const QChar kLineEnd = QLatin1Char('\n');

// A lost result write must at least leave a trace.
void reportWrite(bool written, const Database& db, const QString& what)
{
    if (!written)
        MyLog::Write(MyLog::Warning, QStringLiteral("GlobalFunctions.ProcessCheckResults: ") + what +
                                         QStringLiteral(" not written... ") + db.errorText());
}

int readInt(const RecordSet& rows, const QString& column)
{
    return rows.field(0, column).toInt();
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
    const QString hour =
        QStringLiteral("%1,").arg(outcome.instant.time().hour(), 2, 10, QLatin1Char('0'));
    const QString entry = SqlDate::dateTime(outcome.instant) + QLatin1Char(',') +
                          (outcome.success ? QLatin1Char('1') : QLatin1Char('0')) +
                          QLatin1Char(',') + QString::number(outcome.duration) + QLatin1Char('|');
    Database& db = AppState::current().DBResourcesStats;

    if (stats.isEmpty()) {
        const bool written = db.insertRecord(kStatistics, {{QStringLiteral("RecordID"), day + QLatin1Char('|') + idTag},
                                      {QStringLiteral("LogDate"), day},
                                      {QStringLiteral("Resource"), idTag},
                                      {QStringLiteral("ChecksTotal"), QStringLiteral("1")},
                                      {QStringLiteral("ChecksSuccesses"),
                                       outcome.success ? QStringLiteral("1") : QStringLiteral("0")},
                                      {QStringLiteral("ChecksErrors"),
                                       outcome.success ? QStringLiteral("0") : QStringLiteral("1")},
                                      {QStringLiteral("ChecksFatalErrors"),
                                       outcome.fatal ? QStringLiteral("1") : QStringLiteral("0")},
                                      {QStringLiteral("ChecksFatalErrorHours"),
                                       outcome.fatal ? hour : QString()},
                                      {QStringLiteral("RawLogs"), entry}});
        reportWrite(written, db, QStringLiteral("statistics of ") + idTag);
        return;
    }
    const auto increment = [&](const QString& column) {
        stats.setField(0, column, QString::number(readInt(stats, column) + 1));
    };
    increment(QStringLiteral("ChecksTotal"));
    if (outcome.success) {
        increment(QStringLiteral("ChecksSuccesses"));
    } else {
        increment(QStringLiteral("ChecksErrors"));
        if (outcome.fatal) {
            increment(QStringLiteral("ChecksFatalErrors"));
            stats.setField(0, QStringLiteral("ChecksFatalErrorHours"),
                           stats.field(0, QStringLiteral("ChecksFatalErrorHours")) + hour);
        }
    }
    stats.setField(0, QStringLiteral("RawLogs"),
                   stats.field(0, QStringLiteral("RawLogs")) + kLineEnd + entry);
    reportWrite(db.storeRow(kStatistics, QStringLiteral("RecordID"), stats, 0), db,
                QStringLiteral("statistics of ") + idTag);
}

QString activityText(const RecordSet& resource, bool success, const QString& message)
{
    QString text = resource.field(0, QStringLiteral("Label")) + QStringLiteral(" \u2192 ") +
                   (success ? SayProject::Online() : SayProject::Offline());
    if (!success && !message.isEmpty())
        text += QStringLiteral(" | ") + message;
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
        app.DBResources, QStringLiteral("SELECT * FROM Resources WHERE IDTag = ?"), {idTag});
    // The key besides the day and resource lets the lookup use the table's primary key.
    RecordSet stats = selectOrRaise(
        app.DBResourcesStats,
        QStringLiteral(
            "SELECT * FROM Statistics WHERE RecordID = ? AND Resource = ? AND LogDate = ?"),
        {SqlDate::date(outcome.instant.date()) + QLatin1Char('|') + idTag, idTag,
         SqlDate::date(outcome.instant.date())});
    if (resource.isEmpty())
        return;

    if (resultCode == 1) {
        const qint32 timeout = readInt(resource, QStringLiteral("Timeout"));
        if (outcome.duration < 0 || outcome.duration > timeout)
            outcome.duration = timeout;
    }

    MonitorWindow* window = MonitorWindow::current();
    if (window)
        window->appendActivity(activityText(resource, outcome.success, message), outcome.instant);

    Alerts::Decision decision;
    decision.success = outcome.success;
    decision.threshold = readInt(resource, QStringLiteral("CheckThresholdValue"));
    decision.previousCount = readInt(resource, QStringLiteral("ConsecutiveFailedChecks"));
    decision.previouslyNotified =
        resource.field(0, QStringLiteral("FatalErrorNotifiedFlag")) == kTrue;
    decision.fatal = !outcome.success && decision.threshold <= decision.previousCount + 1;
    outcome.fatal = decision.fatal;

    resource.setField(0, QStringLiteral("StatusFlag"),
                      withoutCheckNow(resource.field(0, QStringLiteral("StatusFlag"))));
    resource.setField(0, QStringLiteral("CheckRunningFlag"), kFalse);
    resource.setField(0, QStringLiteral("LastCheckResult"), outcome.success ? kTrue : kFalse);
    resource.setField(0, QStringLiteral("LastCheckErrorMessage"), message);
    resource.setField(0, QStringLiteral("LastCheckDuration"), QString::number(outcome.duration));
    resource.setField(0, QStringLiteral("FatalErrorNotifiedFlag"), outcome.fatal ? kTrue : kFalse);
    resource.setField(0, QStringLiteral("ConsecutiveFailedChecks"),
                      outcome.success ? QStringLiteral("0")
                                      : QString::number(decision.previousCount + 1));
    resource.setField(0, QStringLiteral("LastCheckDate"), SqlDate::dateTime(outcome.instant));
    reportWrite(app.DBResources.storeRow(QStringLiteral("Resources"), QStringLiteral("IDTag"),
                                         resource, 0),
                app.DBResources, QStringLiteral("result of ") + idTag);

    countStatistics(stats, resource.field(0, QStringLiteral("IDTag")), outcome);

    if (Alerts::isDue(decision, resource, 0))
        Alerts::dispatch(resource, 0, outcome.success ? 2 : 1);

    if (window)
        window->setResourcesChanged(true);
}

} // namespace GlobalFunctions
