#include "store/ResourceOperations.h"

#include "core/AppState.h"
#include "core/StoredFlag.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "settings/WriteReport.h"
#include "store/Selection.h"

using namespace Qt::StringLiterals;

namespace {

const QString kResources = u"Resources"_s;
const QString kIDTag = u"IDTag"_s;
const QString kStatusFlag = u"StatusFlag"_s;
const QString kCheckRunningFlag = u"CheckRunningFlag"_s;
const QString kHousekeeping = u"GlobalFunctions.ResetCheckFlagsAndPurgeStatistics"_s;

void deleteStatistics(const QString& operation, const QString& idTag)
{
    Database& db = AppState::current().DBResourcesStats;
    reportWrite(db.execute(u"DELETE FROM Statistics WHERE Resource = ?"_s, {idTag}), db, operation,
                u"statistics removal of "_s + idTag);
}

} // namespace

namespace GlobalFunctions {

bool DeleteResource(const QString& idTag)
{
    const QString operation = u"GlobalFunctions.DeleteResource"_s;
    Database& db = AppState::current().DBResources;
    reportWrite(db.execute(u"DELETE FROM Resources WHERE IDTag = ?"_s, {idTag}), db, operation,
                u"removal of "_s + idTag);
    deleteStatistics(operation, idTag);
    return true;
}

bool ResetResource(const QString& idTag)
{
    Database& db = AppState::current().DBResources;
    RecordSet rows =
        selectOrRaise(db,
                      u"SELECT IDTag,Label,CheckRunningFlag,LastCheckResult,LastCheckErrorMessage,"
                      "FatalErrorNotifiedFlag,ConsecutiveFailedChecks,LastCheckDate FROM Resources "
                      "WHERE IDTag = ?"_s,
                      {idTag});
    // A tag without a row changes nothing, not even the statistics of that tag.
    if (rows.isEmpty())
        return true;
    rows.setField(0, kCheckRunningFlag, StoredFlag::False);
    rows.setField(0, u"LastCheckResult"_s, QString());
    rows.setField(0, u"LastCheckErrorMessage"_s, QString());
    rows.setField(0, u"FatalErrorNotifiedFlag"_s, StoredFlag::False);
    rows.setField(0, u"ConsecutiveFailedChecks"_s, QString());
    rows.setField(0, u"LastCheckDate"_s, QString::fromLatin1(SqlDate::NeverChecked));
    const QString operation = u"GlobalFunctions.ResetResource"_s;
    reportWrite(db.storeRow(kResources, kIDTag, rows, 0), db, operation, u"reset of "_s + idTag);
    deleteStatistics(operation, idTag);
    return true;
}

bool SwitchResourceStatus(const QString& idTag)
{
    Database& db = AppState::current().DBResources;
    RecordSet rows = selectOrRaise(
        db, u"SELECT IDTag,StatusFlag,CheckRunningFlag FROM Resources WHERE IDTag = ?"_s, {idTag});
    if (rows.isEmpty())
        return false;
    const QString status = rows.field(0, kStatusFlag);
    if (status == StoredFlag::True || status == StoredFlag::TrueCheckNow) {
        rows.setField(0, kStatusFlag, StoredFlag::False);
        rows.setField(0, kCheckRunningFlag, StoredFlag::False);
    } else if (status == StoredFlag::False || status == StoredFlag::FalseCheckNow) {
        rows.setField(0, kStatusFlag, StoredFlag::True);
        rows.setField(0, kCheckRunningFlag, StoredFlag::False);
    }
    reportWrite(db.storeRow(kResources, kIDTag, rows, 0), db,
                u"GlobalFunctions.SwitchResourceStatus"_s, u"status of "_s + idTag);
    return true;
}

bool RequestImmediateCheck(const QString& idTag)
{
    Database& db = AppState::current().DBResources;
    RecordSet rows =
        selectOrRaise(db, u"SELECT IDTag,StatusFlag FROM Resources WHERE IDTag = ?"_s, {idTag});
    if (rows.isEmpty())
        return false;
    const QString status = rows.field(0, kStatusFlag);
    if (status == StoredFlag::True || status == StoredFlag::False)
        rows.setField(0, kStatusFlag, status + StoredFlag::CheckNowSuffix);
    reportWrite(db.storeRow(kResources, kIDTag, rows, 0), db,
                u"GlobalFunctions.RequestImmediateCheck"_s, u"check request of "_s + idTag);
    return true;
}

bool ResetCheckFlagsAndPurgeStatistics()
{
    AppState& app = AppState::current();
    if (!app.DBResources.isConnected() || !app.DBResourcesStats.isConnected()) {
        MyLog::Write(MyLog::Warning,
                     u"GlobalFunctions.ResetCheckFlagsAndPurgeStatistics: The "
                     "internal databases are not connected; housekeeping skipped."_s);
        return true;
    }

    Database& resources = app.DBResources;
    resources.beginTransaction();
    const auto selected = resources.select(u"SELECT IDTag,CheckRunningFlag FROM Resources"_s);
    if (!selected) {
        const QString error = resources.errorText();
        resources.rollback();
        throw RuntimeError(u"DB engine error... "_s + error);
    }
    const RecordSet& rows = *selected;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.field(row, kCheckRunningFlag) == StoredFlag::False)
            continue;
        const QString idTag = rows.field(row, kIDTag);
        reportWrite(
            resources.execute(u"UPDATE Resources SET CheckRunningFlag = ? WHERE IDTag = ?"_s,
                              {StoredFlag::False, idTag}),
            resources, kHousekeeping, u"running flag of "_s + idTag);
    }
    if (!resources.commit()) {
        // Left open, the transaction would swallow every later write of the run.
        const QString error = resources.errorText();
        resources.rollback();
        MyLog::Write(MyLog::Warning,
                     u"GlobalFunctions.ResetCheckFlagsAndPurgeStatistics: DB engine "
                     "error... "_s +
                         error);
    }

    const QDate cutOff = Clock::now().date().addDays(-Config::readInt(ConfigKey::LogPeriod));
    reportWrite(app.DBResourcesStats.execute(u"DELETE FROM Statistics WHERE LogDate <= ?"_s,
                                             {SqlDate::date(cutOff)}),
                app.DBResourcesStats, kHousekeeping, u"statistics purge"_s);
    return true;
}

} // namespace GlobalFunctions
