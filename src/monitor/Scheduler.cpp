#include "monitor/Scheduler.h"

#include "core/AppState.h"
#include "core/ConnectionTypes.h"
#include "core/StoredFlag.h"
#include "monitor/CheckWindow.h"
#include "monitor/Transaction.h"
#include "platform/Clock.h"
#include "platform/SqlDate.h"
#include "store/Selection.h"

#include <QHash>
#include <QList>
#include <QPair>

using namespace Qt::StringLiterals;

namespace {

Scheduler::CheckStarter& starter()
{
    static Scheduler::CheckStarter current;
    return current;
}

int minuteOfDay(const QDateTime& moment)
{
    return moment.time().hour() * 60 + moment.time().minute();
}

bool inMaintenance(const QString& dailyMaintenance, int now)
{
    if (dailyMaintenance.isEmpty())
        return false;
    const auto range = CheckWindow::firstRange(dailyMaintenance);
    return range && range->covers(now);
}

bool insideWeeklyWindow(const QString& checkWeekdays, const QDateTime& passClock)
{
    if (checkWeekdays == QLatin1String("||||||"))
        return false;
    // A text outside the format is never written; such a row is passed over.
    const auto fields = CheckWindow::dayFields(checkWeekdays);
    if (!fields)
        return false;
    const auto range = CheckWindow::firstRange(fields->at(passClock.date().dayOfWeek() - 1));
    return range && range->covers(minuteOfDay(passClock));
}

bool looksLikeSqlDateTime(const QString& text)
{
    static const QString shape = u"0000-00-00 00:00:00"_s;
    if (text.size() != shape.size())
        return false;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        if (shape.at(i) == QLatin1Char('0') ? !text.at(i).isDigit() : text.at(i) != shape.at(i))
            return false;
    }
    return true;
}

// The latest last-check date that makes a row due, per delay. SQL date-times sort as text
// like the moments they name, so a pass compares texts instead of parsing every row's date.
class DueThresholds
{
public:
    explicit DueThresholds(const QDateTime& passClock) : m_passClock(passClock) {}

    const QDateTime& passClock() const { return m_passClock; }

    // Due when last check + delay <= pass clock; stored dates carry whole seconds, so the
    // moment's fraction is dropped.
    const QString& operator()(qint64 delayMs)
    {
        auto found = m_latest.find(delayMs);
        if (found == m_latest.end())
            found = m_latest.insert(delayMs, SqlDate::dateTime(m_passClock.addMSecs(-delayMs)));
        return *found;
    }

private:
    QDateTime m_passClock;
    QHash<qint64, QString> m_latest;
};

// Where the columns of the rules sit in the selection, looked up once per pass.
struct ScheduleColumns
{
    explicit ScheduleColumns(const RecordSet& rows)
        : idTag(rows.columnIndex(u"IDTag"_s)),
          connectionType(rows.columnIndex(u"ConnectionType"_s)),
          running(rows.columnIndex(u"CheckRunningFlag"_s)),
          status(rows.columnIndex(u"StatusFlag"_s)),
          maintenance(rows.columnIndex(u"DailyMaintenance"_s)),
          weekdays(rows.columnIndex(u"CheckWeekdays"_s)),
          lastCheckDate(rows.columnIndex(u"LastCheckDate"_s)),
          lastCheckResult(rows.columnIndex(u"LastCheckResult"_s)),
          shorterDelay(rows.columnIndex(u"ShorterDelayDuringDowntime"_s)),
          period(rows.columnIndex(u"CheckPeriod"_s))
    {
    }

    int idTag, connectionType, running, status, maintenance, weekdays, lastCheckDate,
        lastCheckResult, shorterDelay, period;
};

bool isDue(const QStringList& row, const ScheduleColumns& column, DueThresholds& latestDueCheck)
{
    const QDateTime& passClock = latestDueCheck.passClock();
    // value() reads a missing column as the empty text.
    if (row.value(column.running) == StoredFlag::True)
        return false;
    const QString status = row.value(column.status);
    if (status == StoredFlag::False)
        return false;
    if (status == StoredFlag::TrueCheckNow || status == StoredFlag::FalseCheckNow)
        return true;
    if (inMaintenance(row.value(column.maintenance), minuteOfDay(passClock)))
        return false;
    if (!insideWeeklyWindow(row.value(column.weekdays), passClock))
        return false;

    // An unreadable date counts as never checked, so the resource is not silently dropped.
    const QString lastCheck = row.value(column.lastCheckDate);
    if (!looksLikeSqlDateTime(lastCheck))
        return true;
    qint64 delayMs = row.value(column.period).toLongLong();
    if (row.value(column.lastCheckResult) != StoredFlag::True &&
        row.value(column.shorterDelay) == StoredFlag::True)
        delayMs /= 2;
    return lastCheck <= latestDueCheck(delayMs);
}

} // namespace

namespace Scheduler {

void setCheckStarter(CheckStarter newStarter)
{
    starter() = std::move(newStarter);
}

int runPass()
{
    const QDateTime passClock = Clock::now();
    Database& db = AppState::current().DBResources;
    // Start-up already reported the failed connection; an error every second adds nothing.
    if (!db.isConnected())
        return 0;
    const RecordSet rows = selectOrRaise(db, u"SELECT * FROM Resources"_s);

    // The due list is complete before the first check starts.
    const ScheduleColumns columns(rows);
    DueThresholds thresholds(passClock);
    QList<QPair<QString, QString>> due;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QStringList& fields = rows.row(row);
        if (isDue(fields, columns, thresholds))
            due.append({fields.value(columns.idTag), fields.value(columns.connectionType)});
    }
    if (due.isEmpty())
        return 0;

    // Every check marks its row as it starts: one commit for the whole pass.
    Transaction transaction(db);
    int started = 0;
    for (const auto& [idTag, connectionType] : due) {
        // A type without a check class gets nothing and stays due; a row without a key is
        // never written by the program and is passed over.
        if (!ConnectionTypes::isKnown(connectionType) || idTag.isEmpty())
            continue;
        if (starter() && starter()(connectionType, idTag))
            ++started;
    }
    return started;
}

} // namespace Scheduler
