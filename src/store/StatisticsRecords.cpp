/*
 * Reads a resource's names and its daily statistics from the two workspace databases. The
 * statistics readers first let StatisticsWriter settle what is pending for the resource, then
 * select, so that the rows include whatever could be folded in. Only counters also adds results
 * still held outside the table; days and day return the rows as stored.
 */
#include "store/StatisticsRecords.h"

#include "core/AppState.h"
#include "core/StoredNumber.h"
#include "store/Schemas.h"
#include "store/Selection.h"
#include "store/StatisticsWriter.h"

using namespace Qt::StringLiterals;

namespace StatisticsRecords {

namespace R = Schemas::Resources;
namespace S = Schemas::Statistics;

ResourceNames resourceNames(const QString& idTag)
{
    const QString address = u"Address"_s;
    const RecordSet resource = selectOrRaise(
        AppState::current().DBResources,
        u"SELECT %1,%2,%3 FROM %4 WHERE %1 = ?"_s.arg(R::IDTag, R::Label, address, R::Table),
        {idTag});
    // An unknown tag is no fault: the caller gets default-constructed names, while a failed select
    // has already raised.
    if (resource.isEmpty())
        return {};
    return {resource.field(0, R::Label), resource.field(0, address)};
}

RecordSet days(const QString& idTag)
{
    StatisticsWriter::settleForReading(idTag);
    return selectOrRaise(AppState::current().DBResourcesStats,
                         u"SELECT * FROM %1 WHERE %2 = ?"_s.arg(S::Table, S::Resource), {idTag});
}

RecordSet day(const QString& idTag, const QString& logDate)
{
    StatisticsWriter::settleForReading(idTag);
    return selectOrRaise(
        AppState::current().DBResourcesStats,
        u"SELECT * FROM %1 WHERE %2 = ? AND %3 = ?"_s.arg(S::Table, S::Resource, S::LogDate),
        {idTag, logDate});
}

RecordSet counters(const QString& idTag, const QString& logDate)
{
    const bool settled = StatisticsWriter::settleForReading(idTag);
    // The key besides the day and resource lets the lookup use the table's primary key.
    AppState& app = AppState::current();
    const auto stats = app.DBResourcesStats.select(
        u"SELECT %1, %2, %3, %4 FROM %5 WHERE %6 = ? AND %7 = ? AND %8 = ?"_s.arg(
            S::ChecksTotal, S::ChecksSuccesses, S::ChecksErrors, S::ChecksFatalErrors, S::Table,
            S::RecordID, S::Resource, S::LogDate),
        {logDate + QLatin1Char('|') + idTag, idTag, logDate});
    // Unlike the other readers, a failed select does not raise here; it gives a record set without
    // rows, and the waiting counts are not added.
    if (!stats)
        return RecordSet();
    // What the row does not hold yet counts as well: results kept in memory while the disk
    // is full, and those pending that the full disk did not let fold.
    DayCounts more = app.Unwritten.countsOf(idTag, QDate::fromString(logDate, Qt::ISODate));
    // Only when settling did not succeed: pending results already folded into the row would
    // otherwise count twice.
    if (!settled)
        more += StatisticsWriter::ofWorkspace().pendingCounts(idTag, logDate);
    // With nothing to add, the stored result goes back as it is, which may be no row at all.
    if (more.total == 0)
        return *stats;
    // A day without a row counts as 0, so waiting results alone still produce one.
    const auto stored = [&stats](const QString& column) {
        return stats->isEmpty() ? 0 : StoredNumber::count(stats->field(0, column));
    };
    // The values must stay in the order of the SELECT, since they are paired with its columns. A
    // stored total of 10 with 3 more waiting gives "13".
    return RecordSet(stats->columns(),
                     {{QString::number(stored(S::ChecksTotal) + more.total),
                       QString::number(stored(S::ChecksSuccesses) + more.successes),
                       QString::number(stored(S::ChecksErrors) + more.errors),
                       QString::number(stored(S::ChecksFatalErrors) + more.fatal)}});
}

} // namespace StatisticsRecords
