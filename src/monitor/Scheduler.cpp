#include "monitor/Scheduler.h"

#include "core/AppState.h"
#include "core/ConnectionTypes.h"
#include "core/StoredFlag.h"
#include "core/StoredNumber.h"
#include "monitor/BenchProbe.h"
#include "monitor/CheckWindow.h"
#include "monitor/Transaction.h"
#include "platform/Clock.h"
#include "platform/DisplayText.h"
#include "platform/SqlDate.h"
#include "settings/FailureLog.h"
#include "settings/MyLog.h"
#include "settings/WriteReport.h"
#include "store/Selection.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>

#include <optional>

#include <utility>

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
          period(rows.columnIndex(u"CheckPeriod"_s)), label(rows.columnIndex(u"Label"_s))
    {
    }

    int idTag, connectionType, running, status, maintenance, weekdays, lastCheckDate,
        lastCheckResult, shorterDelay, period, label;
};

// Why a row the program never writes cannot be checked; empty for a row that can. A TAB in
// the key would cut the result line, so the result could never free the row again.
QString unusableBecause(const QStringList& row, const ScheduleColumns& column)
{
    const QString idTag = row.value(column.idTag);
    if (idTag.isEmpty())
        return u"its IDTag is empty"_s;
    if (idTag.contains(QLatin1Char('\t')))
        return u"its IDTag contains a TAB"_s;
    const QString connectionType = row.value(column.connectionType);
    if (!ConnectionTypes::isKnown(connectionType))
        return u"its ConnectionType \"%1\" is unknown"_s.arg(
            DisplayText::shortened(connectionType, 100));
    const QString weekdays = row.value(column.weekdays);
    if (!CheckWindow::dayFields(weekdays)) {
        return u"its CheckWeekdays \"%1\" is not seven day windows joined by \"|\""_s.arg(
            DisplayText::shortened(weekdays, 100));
    }
    if (row.value(column.period).trimmed().isEmpty())
        return u"its CheckPeriod is empty"_s;
    return {};
}

// Each unusable row is reported once, not at every pass; a row that was mended and breaks
// again is reported again.
class SkipNotices
{
public:
    void note(const QStringList& row, const ScheduleColumns& column, const QString& reason)
    {
        const QString label = row.value(column.label);
        const QString idTag = row.value(column.idTag);
        const QString key = idTag + QLatin1Char('\n') + label;
        m_current.insert(key, reason);
        if (m_reported.value(key) == reason)
            return;
        MyLog::Write(
            MyLog::Warning,
            u"WMain.ThreadPerformChecks_Run: resource \"%1\" (%2) is not checked... %3"_s.arg(
                DisplayText::shortened(label, 200), DisplayText::shortened(idTag, 100), reason));
    }
    // The pass is over: what was not noted this time is forgotten.
    void passEnded() { m_reported = std::exchange(m_current, {}); }

private:
    QHash<QString, QString> m_reported;
    QHash<QString, QString> m_current;
};

SkipNotices& skipNotices()
{
    static SkipNotices notices;
    return notices;
}

bool isDue(const QStringList& row, const ScheduleColumns& column, DueThresholds& latestDueCheck)
{
    const QDateTime& passClock = latestDueCheck.passClock();
    // value() reads a missing column as the empty text.
    if (row.value(column.running) == StoredFlag::True)
        return false;
    const QString status = row.value(column.status);
    if (status == StoredFlag::False)
        return false;
    if (const QString reason = unusableBecause(row, column); !reason.isEmpty()) {
        skipNotices().note(row, column, reason);
        return false;
    }
    if (status == StoredFlag::TrueCheckNow || status == StoredFlag::FalseCheckNow)
        return true;
    if (inMaintenance(row.value(column.maintenance), minuteOfDay(passClock)))
        return false;
    if (!insideWeeklyWindow(row.value(column.weekdays), passClock))
        return false;

    // An unreadable date counts as never checked, so the resource is not silently dropped. A
    // resource never checked is due whatever its period, also one of a century.
    const QString lastCheck = row.value(column.lastCheckDate);
    if (!looksLikeSqlDateTime(lastCheck) || lastCheck == QLatin1String(SqlDate::NeverChecked))
        return true;
    qint64 delayMs = StoredNumber::checkPeriodMs(row.value(column.period));
    if (row.value(column.lastCheckResult) != StoredFlag::True &&
        row.value(column.shorterDelay) == StoredFlag::True)
        delayMs /= 2;
    return lastCheck <= latestDueCheck(delayMs);
}

// When the row became due by its period, for the benchmark's lag; none for a resource never
// checked or asked to be checked now.
std::optional<QDateTime> dueMoment(const QStringList& row, const ScheduleColumns& column)
{
    const QString status = row.value(column.status);
    if (status == StoredFlag::TrueCheckNow || status == StoredFlag::FalseCheckNow)
        return std::nullopt;
    const auto last = SqlDate::parseDateTime(row.value(column.lastCheckDate));
    if (!last || row.value(column.lastCheckDate) == QLatin1String(SqlDate::NeverChecked))
        return std::nullopt;
    qint64 delayMs = StoredNumber::checkPeriodMs(row.value(column.period));
    if (row.value(column.lastCheckResult) != StoredFlag::True &&
        row.value(column.shorterDelay) == StoredFlag::True)
        delayMs /= 2;
    return last->addMSecs(delayMs);
}

// Checks started while their running mark could not be written.
QSet<QString>& unmarked()
{
    static QSet<QString> running;
    return running;
}

FailureLog& heldBack()
{
    static const QString operation = u"WMain.ThreadPerformChecks: "_s;
    static FailureLog log(operation +
                              u"due checks wait until the resources database can be written"_s,
                          operation + u"checks run again after %1 passes held back."_s);
    return log;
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
    BenchProbe::passStarting();
    Database& db = AppState::current().DBResources;
    // Start-up already reported the failed connection; an error every second adds nothing.
    if (!db.isConnected())
        return 0;
    const RecordSet rows = selectOrRaise(db, u"SELECT * FROM Resources"_s);

    // The due list is complete before the first check starts.
    const ScheduleColumns columns(rows);
    DueThresholds thresholds(passClock);
    QList<QPair<QString, QString>> due;
    QList<std::optional<QDateTime>> dueSince;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QStringList& fields = rows.row(row);
        if (!isDue(fields, columns, thresholds))
            continue;
        due.append({fields.value(columns.idTag), fields.value(columns.connectionType)});
        if (BenchProbe::enabled())
            dueSince.append(dueMoment(fields, columns));
    }
    skipNotices().passEnded();
    if (due.isEmpty())
        return 0;

    // Every check marks its row as it starts: one commit for the whole pass. The write lock
    // comes first, so a reader elsewhere holds the pass back before any check starts, and
    // no check runs with a mark that cannot be written.
    Transaction marks(db, Transaction::Lock::Exclusive);
    if (!marks.isOpen()) {
        heldBack().failed(marks.errorText());
        return 0;
    }
    int started = 0;
    WriteBatch writes;
    for (qsizetype i = 0; i < due.size(); ++i) {
        const auto& [idTag, connectionType] = due.at(i);
        // Still running, though its mark could not be written.
        if (unmarked().contains(idTag))
            continue;
        // A type whose check is not built yet gets nothing and stays due.
        if (starter() && starter()(connectionType, idTag)) {
            ++started;
            if (BenchProbe::enabled() && dueSince.at(i))
                BenchProbe::checkStarted(dueSince.at(i)->msecsTo(Clock::now()));
        }
        // A mark that cannot be written (a full disk) would let every pass start the check
        // again: its check is remembered as running until its result, and the pass stops.
        if (writes.failed()) {
            unmarked().insert(idTag);
            break;
        }
    }
    if (writes.failed()) {
        marks.rollback();
        heldBack().failed(writes.errorText());
    } else if (marks.commit()) {
        heldBack().recovered();
    } else {
        heldBack().failed(marks.errorText());
    }
    return started;
}

void resultApplied(const QString& idTag)
{
    unmarked().remove(idTag);
}

} // namespace Scheduler
