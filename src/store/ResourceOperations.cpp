#include "store/ResourceOperations.h"

#include "core/AppState.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/SqlDate.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "store/Selection.h"

namespace {

const QString kResources = QStringLiteral("Resources");
const QString kIDTag = QStringLiteral("IDTag");
const QString kStatusFlag = QStringLiteral("StatusFlag");
const QString kCheckRunningFlag = QStringLiteral("CheckRunningFlag");
const QString kTrue = QStringLiteral("TRUE");
const QString kFalse = QStringLiteral("FALSE");
const QString kCheckNow = QStringLiteral("_DONEXT");

void deleteStatistics(const QString& idTag)
{
    AppState::current().DBResourcesStats.execute(
        QStringLiteral("DELETE FROM Statistics WHERE Resource = ?"), {idTag});
}

} // namespace

namespace GlobalFunctions {

bool DeleteResource(const QString& idTag)
{
    AppState::current().DBResources.execute(QStringLiteral("DELETE FROM Resources WHERE IDTag = ?"),
                                            {idTag});
    deleteStatistics(idTag);
    return true;
}

bool ResetResource(const QString& idTag)
{
    Database& db = AppState::current().DBResources;
    RecordSet rows = selectOrRaise(
        db,
        QStringLiteral("SELECT IDTag,Label,CheckRunningFlag,LastCheckResult,LastCheckErrorMessage,"
                       "FatalErrorNotifiedFlag,ConsecutiveFailedChecks,LastCheckDate FROM Resources "
                       "WHERE IDTag = ?"),
        {idTag});
    // A tag without a row changes nothing, not even the statistics of that tag.
    if (rows.isEmpty())
        return true;
    rows.setField(0, kCheckRunningFlag, kFalse);
    rows.setField(0, QStringLiteral("LastCheckResult"), QString());
    rows.setField(0, QStringLiteral("LastCheckErrorMessage"), QString());
    rows.setField(0, QStringLiteral("FatalErrorNotifiedFlag"), kFalse);
    rows.setField(0, QStringLiteral("ConsecutiveFailedChecks"), QString());
    rows.setField(0, QStringLiteral("LastCheckDate"), QString::fromLatin1(SqlDate::NeverChecked));
    db.storeRow(kResources, kIDTag, rows, 0);
    deleteStatistics(idTag);
    return true;
}

bool SwitchResourceStatus(const QString& idTag)
{
    Database& db = AppState::current().DBResources;
    RecordSet rows = selectOrRaise(
        db, QStringLiteral("SELECT IDTag,StatusFlag,CheckRunningFlag FROM Resources WHERE IDTag = ?"),
        {idTag});
    if (rows.isEmpty())
        return false;
    const QString status = rows.field(0, kStatusFlag);
    if (status == kTrue || status == kTrue + kCheckNow) {
        rows.setField(0, kStatusFlag, kFalse);
        rows.setField(0, kCheckRunningFlag, kFalse);
    } else if (status == kFalse || status == kFalse + kCheckNow) {
        rows.setField(0, kStatusFlag, kTrue);
        rows.setField(0, kCheckRunningFlag, kFalse);
    }
    db.storeRow(kResources, kIDTag, rows, 0);
    return true;
}

bool RequestImmediateCheck(const QString& idTag)
{
    Database& db = AppState::current().DBResources;
    RecordSet rows = selectOrRaise(
        db, QStringLiteral("SELECT IDTag,StatusFlag FROM Resources WHERE IDTag = ?"), {idTag});
    if (rows.isEmpty())
        return false;
    const QString status = rows.field(0, kStatusFlag);
    if (status == kTrue || status == kFalse)
        rows.setField(0, kStatusFlag, status + kCheckNow);
    db.storeRow(kResources, kIDTag, rows, 0);
    return true;
}

bool ResetCheckFlagsAndPurgeStatistics()
{
    AppState& app = AppState::current();
    if (!app.DBResources.isConnected() || !app.DBResourcesStats.isConnected()) {
        MyLog::Write(MyLog::Warning,
                     QStringLiteral("GlobalFunctions.ResetCheckFlagsAndPurgeStatistics: The "
                                    "internal databases are not connected; housekeeping skipped."));
        return true;
    }

    Database& resources = app.DBResources;
    resources.beginTransaction();
    const auto selected = resources.select(QStringLiteral("SELECT IDTag,CheckRunningFlag FROM Resources"));
    if (!selected) {
        const QString error = resources.errorText();
        resources.rollback();
        throw RuntimeError(QStringLiteral("DB engine error... ") + error);
    }
    const RecordSet& rows = *selected;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.field(row, kCheckRunningFlag) == kFalse)
            continue;
        resources.execute(QStringLiteral("UPDATE Resources SET CheckRunningFlag = ? WHERE IDTag = ?"),
                          {kFalse, rows.field(row, kIDTag)});
    }
    if (!resources.commit()) {
        // Left open, the transaction would swallow every later write of the run.
        const QString error = resources.errorText();
        resources.rollback();
        MyLog::Write(MyLog::Warning,
                     QStringLiteral("GlobalFunctions.ResetCheckFlagsAndPurgeStatistics: DB engine "
                                    "error... ") +
                         error);
    }

    const QDate cutOff = Clock::now().date().addDays(-Config::readInt(ConfigKey::LogPeriod));
    app.DBResourcesStats.execute(QStringLiteral("DELETE FROM Statistics WHERE LogDate <= ?"),
                                 {SqlDate::date(cutOff)});
    return true;
}

} // namespace GlobalFunctions
