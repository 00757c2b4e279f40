#include "store/ResourceOperations.h"

#include "core/AppState.h"
#include "core/StoredFlag.h"
#include "platform/Clock.h"
#include "platform/RuntimeError.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "settings/WriteReport.h"
#include "store/Schemas.h"
#include "store/Selection.h"
#include "store/StatisticsWriter.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace {

namespace R = Schemas::Resources;

const QString kHousekeeping = u"GlobalFunctions.ResetCheckFlagsAndPurgeStatistics"_s;

// What waits in memory for room on the disk follows the command's writes: changed once they
// are committed, as it was when they roll back (a later write of the command failed, or the
// commit was refused).
void onceCommitted(std::function<void(UnwrittenResults&)> change)
{
    AppState& app = AppState::current();
    app.DBResources.afterCommit([&app, change = std::move(change)] { change(app.Unwritten); });
}

bool deleteStatistics(const QString& operation, const QString& idTag)
{
    StatisticsWriter writer = StatisticsWriter::ofWorkspace();
    const bool removed = writer.removeResource(idTag);
    return reportWrite(removed, writer.errorString(), operation,
                       u"statistics removal of "_s + idTag);
}

} // namespace

namespace GlobalFunctions {

bool DeleteResource(const QString& idTag)
{
    const QString operation = u"GlobalFunctions.DeleteResource"_s;
    Database& db = AppState::current().DBResources;
    // Results of the resource that wait for room on the disk go with it.
    if (reportWrite(db.execute(u"DELETE FROM %1 WHERE %2 = ?"_s.arg(R::Table, R::IDTag), {idTag}),
                    db, operation, u"removal of "_s + idTag))
        onceCommitted([idTag](UnwrittenResults& waiting) { waiting.forget(idTag); });
    deleteStatistics(operation, idTag);
    return true;
}

bool ResetResource(const QString& idTag)
{
    Database& db = AppState::current().DBResources;
    RecordSet rows =
        selectOrRaise(db,
                      u"SELECT %1 FROM %2 WHERE %3 = ?"_s.arg(
                          QStringList{R::IDTag, R::Label, R::CheckRunningFlag, R::LastCheckResult,
                                      R::LastCheckErrorMessage, R::FatalErrorNotifiedFlag,
                                      R::ConsecutiveFailedChecks, R::LastCheckDate}
                              .join(QLatin1Char(',')),
                          R::Table, R::IDTag),
                      {idTag});
    // A tag without a row changes nothing, not even the statistics of that tag.
    if (rows.isEmpty())
        return true;
    rows.setField(0, R::CheckRunningFlag, StoredFlag::False);
    rows.setField(0, R::LastCheckResult, QString());
    rows.setField(0, R::LastCheckErrorMessage, QString());
    rows.setField(0, R::FatalErrorNotifiedFlag, StoredFlag::False);
    rows.setField(0, R::ConsecutiveFailedChecks, QString());
    rows.setField(0, R::LastCheckDate, QString::fromLatin1(SqlDate::NeverChecked));
    const QString operation = u"GlobalFunctions.ResetResource"_s;
    // What waits for room on the disk loses the columns the reset wrote and the entries of the
    // statistics it deletes; the rest (a pause the waiting result brought back) is still due.
    if (reportWrite(db.storeRow(R::Table, R::IDTag, rows, 0), db, operation,
                    u"reset of "_s + idTag))
        onceCommitted([idTag, written = rows.changedFields(0)](UnwrittenResults& waiting) {
            waiting.overwritten(idTag, written);
        });
    if (deleteStatistics(operation, idTag))
        onceCommitted([idTag](UnwrittenResults& waiting) { waiting.forgetEntries(idTag); });
    return true;
}

bool SwitchResourceStatus(const QString& idTag)
{
    Database& db = AppState::current().DBResources;
    RecordSet rows = selectOrRaise(db,
                                   u"SELECT %1,%2,%3 FROM %4 WHERE %1 = ?"_s.arg(
                                       R::IDTag, R::StatusFlag, R::CheckRunningFlag, R::Table),
                                   {idTag});
    if (rows.isEmpty())
        return false;
    // The status as results that wait for room on the disk left it.
    AppState::current().Unwritten.applyTo(rows, 0);
    const QString status = rows.field(0, R::StatusFlag);
    if (status == StoredFlag::True || status == StoredFlag::TrueCheckNow) {
        rows.setField(0, R::StatusFlag, StoredFlag::False);
        rows.setField(0, R::CheckRunningFlag, StoredFlag::False);
    } else if (status == StoredFlag::False || status == StoredFlag::FalseCheckNow) {
        rows.setField(0, R::StatusFlag, StoredFlag::True);
        rows.setField(0, R::CheckRunningFlag, StoredFlag::False);
    }
    if (reportWrite(db.storeRow(R::Table, R::IDTag, rows, 0), db,
                    u"GlobalFunctions.SwitchResourceStatus"_s, u"status of "_s + idTag))
        onceCommitted([idTag, written = rows.changedFields(0)](UnwrittenResults& waiting) {
            waiting.overwritten(idTag, written);
        });
    return true;
}

bool RequestImmediateCheck(const QString& idTag)
{
    Database& db = AppState::current().DBResources;
    RecordSet rows = selectOrRaise(
        db, u"SELECT %1,%2 FROM %3 WHERE %1 = ?"_s.arg(R::IDTag, R::StatusFlag, R::Table), {idTag});
    if (rows.isEmpty())
        return false;
    AppState::current().Unwritten.applyTo(rows, 0);
    const QString status = rows.field(0, R::StatusFlag);
    if (status == StoredFlag::True || status == StoredFlag::False)
        rows.setField(0, R::StatusFlag, status + StoredFlag::CheckNowSuffix);
    if (reportWrite(db.storeRow(R::Table, R::IDTag, rows, 0), db,
                    u"GlobalFunctions.RequestImmediateCheck"_s, u"check request of "_s + idTag))
        onceCommitted([idTag, written = rows.changedFields(0)](UnwrittenResults& waiting) {
            waiting.overwritten(idTag, written);
        });
    return true;
}

bool ResetCheckFlags()
{
    AppState& app = AppState::current();
    if (!app.DBResources.isConnected() || !app.DBResourcesStats.isConnected()) {
        MyLog::Write(MyLog::Warning,
                     u"GlobalFunctions.ResetCheckFlagsAndPurgeStatistics: The "
                     "internal databases are not connected; housekeeping skipped."_s);
        return false;
    }

    Database& resources = app.DBResources;
    resources.beginTransaction();
    const auto selected =
        resources.select(u"SELECT %1,%2 FROM %3"_s.arg(R::IDTag, R::CheckRunningFlag, R::Table));
    if (!selected) {
        const QString error = resources.errorString();
        resources.rollback();
        throw RuntimeError(u"DB engine error... "_s + error);
    }
    const RecordSet& rows = *selected;
    // The flags go together: after a write that fails (a full disk), the rest would fail for
    // the same reason, which is said once.
    bool written = true;
    for (int row = 0; written && row < rows.rowCount(); ++row) {
        if (rows.field(row, R::CheckRunningFlag) == StoredFlag::False)
            continue;
        written = resources.execute(
            u"UPDATE %1 SET %2 = ? WHERE %3 = ?"_s.arg(R::Table, R::CheckRunningFlag, R::IDTag),
            {StoredFlag::False, rows.field(row, R::IDTag)});
    }
    written = written && resources.commit();
    if (!written) {
        // Left open, the transaction would swallow every later write of the run.
        const QString error = resources.errorString();
        resources.rollback();
        reportWrite(false, error, kHousekeeping, u"running flags"_s);
    }
    return true;
}

QDate StatisticsPurgeDay()
{
    return Clock::now().date().addDays(-Config::readInt(ConfigKey::LogPeriod));
}

bool ReportStatisticsPurge(bool purged, const QString& error)
{
    return reportWrite(purged, error, kHousekeeping, u"statistics purge"_s);
}

bool ResetCheckFlagsAndPurgeStatistics()
{
    if (!ResetCheckFlags())
        return true;
    StatisticsWriter writer = StatisticsWriter::ofWorkspace();
    const bool purged = writer.purgeUpTo(StatisticsPurgeDay());
    ReportStatisticsPurge(purged, writer.errorString());
    return true;
}

} // namespace GlobalFunctions
