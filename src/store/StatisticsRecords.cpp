#include "store/StatisticsRecords.h"

#include "core/AppState.h"
#include "store/Schemas.h"
#include "store/Selection.h"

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
    if (resource.isEmpty())
        return {};
    return {resource.field(0, R::Label), resource.field(0, address)};
}

RecordSet days(const QString& idTag)
{
    return selectOrRaise(AppState::current().DBResourcesStats,
                         u"SELECT * FROM %1 WHERE %2 = ?"_s.arg(S::Table, S::Resource), {idTag});
}

RecordSet day(const QString& idTag, const QString& logDate)
{
    return selectOrRaise(
        AppState::current().DBResourcesStats,
        u"SELECT * FROM %1 WHERE %2 = ? AND %3 = ?"_s.arg(S::Table, S::Resource, S::LogDate),
        {idTag, logDate});
}

} // namespace StatisticsRecords
