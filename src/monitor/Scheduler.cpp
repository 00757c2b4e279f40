#include "monitor/Scheduler.h"

#include "core/AppState.h"
#include "core/ConnectionTypes.h"
#include "core/StoredFlag.h"
#include "core/StoredNumber.h"
#include "monitor/BenchProbe.h"
#include "monitor/CheckWindow.h"
#include "platform/Clock.h"
#include "platform/DisplayText.h"
#include "platform/SqlDate.h"
#include "platform/Transaction.h"
#include "settings/FailureLog.h"
#include "settings/MyLog.h"
#include "settings/WriteReport.h"
#include "store/ResourceChanges.h"
#include "store/Schemas.h"
#include "store/Selection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QScopeGuard>
#include <QSet>

#include <array>
#include <deque>
#include <limits>
#include <map>
#include <optional>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

int minuteOfDay(const QDateTime& moment)
{
    return moment.time().hour() * 60 + moment.time().minute();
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
    explicit DueThresholds(const QDateTime& passClock)
        : m_passClock(passClock), m_minuteOfDay(minuteOfDay(passClock)),
          m_dayOfWeek(passClock.date().dayOfWeek())
    {
    }

    // Worked out once for the pass, not for every row.
    int minute() const { return m_minuteOfDay; }
    int dayOfWeek() const { return m_dayOfWeek; }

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
    int m_minuteOfDay = 0;
    int m_dayOfWeek = 1;
    QHash<qint64, QString> m_latest;
};

// What the rules read of one row, kept between passes; what follows from the row alone is
// worked out once, when the row is read.
struct DueRow
{
    QString idTag;
    // In the spelling of the editor's menu; empty for a text that names no type.
    QString connectionType;
    QString label;
    QString running;
    QString status;
    QString lastCheckDate;
    // Whether the date reads as a date-time other than "never checked".
    bool checkedAtReadableDate = false;
    bool lastCheckSucceeded = false;
    bool shorterDelay = false;
    qint64 periodMs = 0;
    // Why the program cannot check the row; empty for a row that can be checked.
    QString unusable;
    std::optional<CheckWindow::Range> maintenance;
    bool noDayHasWindow = false;
    std::array<std::optional<CheckWindow::Range>, 7> days;
};

const QString kColumns =
    u"rowid,IDTag,ConnectionType,Label,CheckRunningFlag,StatusFlag,DailyMaintenance,"
    "CheckWeekdays,LastCheckDate,LastCheckResult,ShorterDelayDuringDowntime,CheckPeriod"_s;

// Why a row the program never writes cannot be checked; empty for a row that can. A TAB in
// the key would cut the result line, so the result could never free the row again.
QString unusableBecause(const DueRow& row, const QString& storedType, const QString& weekdays,
                        const std::optional<std::array<QString, 7>>& fields, const QString& period)
{
    if (row.idTag.isEmpty())
        return u"its IDTag is empty"_s;
    if (row.idTag.contains(QLatin1Char('\t')))
        return u"its IDTag contains a TAB"_s;
    if (row.connectionType.isEmpty())
        return u"its ConnectionType \"%1\" is unknown"_s.arg(
            DisplayText::shortened(storedType, 100));
    if (!fields) {
        return u"its CheckWeekdays \"%1\" is not seven day windows joined by \"|\""_s.arg(
            DisplayText::shortened(weekdays, 100));
    }
    if (period.trimmed().isEmpty())
        return u"its CheckPeriod is empty"_s;
    return {};
}

// One selected row (columns as in kColumns) as the rules read it, with what results not
// written yet have set in it.
DueRow dueRow(QStringList fields)
{
    static const UnwrittenResults::Layout layout(kColumns);
    AppState::current().Unwritten.applyTo(fields, layout);
    DueRow row;
    row.idTag = fields.value(1);
    const QString storedType = fields.value(2);
    // Letter case aside, the stored text names the type; its check gets the one spelling.
    row.connectionType = ConnectionTypes::canonical(storedType);
    row.label = fields.value(3);
    row.running = fields.value(4);
    row.status = fields.value(5);
    const QString maintenance = fields.value(6);
    const QString weekdays = fields.value(7);
    row.lastCheckDate = fields.value(8);
    row.checkedAtReadableDate = looksLikeSqlDateTime(row.lastCheckDate) &&
                                row.lastCheckDate != QLatin1String(SqlDate::NeverChecked);
    row.lastCheckSucceeded = fields.value(9) == StoredFlag::True;
    row.shorterDelay = fields.value(10) == StoredFlag::True;
    const QString period = fields.value(11);
    row.periodMs = StoredNumber::checkPeriodMs(period);

    const auto days = CheckWindow::dayFields(weekdays);
    row.unusable = unusableBecause(row, storedType, weekdays, days, period);
    if (!maintenance.isEmpty())
        row.maintenance = CheckWindow::firstRange(maintenance);
    row.noDayHasWindow = weekdays == QLatin1String("||||||");
    for (std::size_t day = 0; days && day < row.days.size(); ++day)
        row.days[day] = CheckWindow::firstRange(days->at(day));
    return row;
}

// The rows of the Resources table as the scheduler last read them, in table order. Only this
// program writes the table; each pass reads again just the rows written since the last.
class DueRows
{
public:
    // Brings the rows up to date with the table, for about `budgetMs` (all at once when
    // negative): reading every row (the first time, or after changes that cannot be named)
    // goes on over several calls. True once up to date. Raises when the table cannot be read.
    bool refresh(Database& db, int budgetMs)
    {
        if (!m_reading) {
            if (catchUp(db))
                return true;
            // What changes while the rows are read a part at a time is read again once they
            // are all read: the stamp is the one from before the first part.
            m_reading = true;
            m_readingStamp = m_seenStamp;
            m_readSoFar.clear();
            m_readUpTo = std::numeric_limits<qint64>::min();
        }
        // A read that fails starts again from the first row.
        auto restart = qScopeGuard([this] { m_reading = false; });
        QElapsedTimer reading;
        reading.start();
        do {
            const RecordSet rows =
                selectOrRaise(db,
                              u"SELECT "_s + kColumns +
                                  u" FROM Resources WHERE rowid > ? ORDER BY rowid LIMIT "_s +
                                  QString::number(kRowsPerRead),
                              {QString::number(m_readUpTo)});
            for (int row = 0; row < rows.rowCount(); ++row)
                m_readSoFar.insert_or_assign(rows.row(row).at(0).toLongLong(),
                                             dueRow(rows.row(row)));
            if (rows.rowCount() < kRowsPerRead) {
                m_rows = std::exchange(m_readSoFar, {});
                m_stamp = m_readingStamp;
                // A row read in an earlier part may have changed since (a result kept in memory
                // while the disk is full): read before anyone decides on the rows. Changes that
                // cannot be named are left to the next refresh.
                catchUp(db);
                return true;
            }
            m_readUpTo = rows.row(rows.rowCount() - 1).at(0).toLongLong();
        } while (budgetMs < 0 || reading.elapsed() < budgetMs);
        restart.dismiss();
        return false;
    }

    const std::map<qint64, DueRow>& rows() const { return m_rows; }
    const DueRow* find(qint64 rowid) const
    {
        const auto found = m_rows.find(rowid);
        return found == m_rows.end() ? nullptr : &found->second;
    }

private:
    static constexpr int kRowsPerRead = 1000;

    // Reads the rows named as changed since the rows were last brought up to date; false when
    // the changes cannot be named and every row must be read.
    bool catchUp(Database& db)
    {
        // One read lock for the look at what changed and the read of the changed rows.
        Transaction reading(db);
        const auto [stamp, changed] = ResourceChanges::changesSince(db, m_stamp);
        m_seenStamp = stamp;
        if (!changed)
            return false;
        readChanged(db, *changed);
        // Ends the read lock.
        reading.commit();
        m_stamp = stamp;
        return true;
    }

    void readChanged(Database& db, const QList<qint64>& changed)
    {
        if (changed.isEmpty())
            return;
        // Inside the caller's transaction: one read lock for all the rows.
        const auto rows = ResourceChanges::readRows(db, kColumns, changed);
        if (!rows)
            raiseDatabaseFault(db);
        // A changed row not read again is gone.
        for (const qint64 rowid : changed)
            m_rows.erase(rowid);
        for (const QStringList& row : *rows)
            m_rows.insert_or_assign(row.at(0).toLongLong(), dueRow(row));
    }

    // Read in full at the first pass.
    ResourceChanges::Stamp m_stamp = 0;
    std::map<qint64, DueRow> m_rows;
    // The stamp of the last look at what changed.
    ResourceChanges::Stamp m_seenStamp = 0;
    // A read of every row under way.
    bool m_reading = false;
    ResourceChanges::Stamp m_readingStamp = 0;
    qint64 m_readUpTo = 0;
    std::map<qint64, DueRow> m_readSoFar;
};

// Each unusable row is reported once, not at every pass; a row that was mended and breaks
// again is reported again.
class SkipNotices
{
public:
    void note(const DueRow& row)
    {
        const QString key = row.idTag + QLatin1Char('\n') + row.label;
        m_current.insert(key, row.unusable);
        if (m_reported.value(key) == row.unusable)
            return;
        MyLog::Write(
            MyLog::Warning,
            u"WMain.ThreadPerformChecks_Run: resource \"%1\" (%2) is not checked... %3"_s.arg(
                DisplayText::shortened(row.label, 200), DisplayText::shortened(row.idTag, 100),
                row.unusable));
    }
    // The pass is over: what was not noted this time is forgotten.
    void passEnded() { m_reported = std::exchange(m_current, {}); }

private:
    QHash<QString, QString> m_reported;
    QHash<QString, QString> m_current;
};

qint64 delayMs(const DueRow& row)
{
    return !row.lastCheckSucceeded && row.shorterDelay ? row.periodMs / 2 : row.periodMs;
}

bool isCheckNow(const DueRow& row)
{
    return row.status == StoredFlag::TrueCheckNow || row.status == StoredFlag::FalseCheckNow;
}

// The rules of one pass; without `notices` when a due row is only looked at again.
bool isDue(const DueRow& row, DueThresholds& latestDueCheck, SkipNotices* notices)
{
    if (row.running == StoredFlag::True)
        return false;
    if (row.status == StoredFlag::False)
        return false;
    if (!row.unusable.isEmpty()) {
        if (notices)
            notices->note(row);
        return false;
    }
    if (isCheckNow(row))
        return true;
    const int now = latestDueCheck.minute();
    if (row.maintenance && row.maintenance->covers(now))
        return false;
    if (row.noDayHasWindow)
        return false;
    const auto& day = row.days.at(std::size_t(latestDueCheck.dayOfWeek() - 1));
    if (!day || !day->covers(now))
        return false;

    // An unreadable date counts as never checked, so the resource is not silently dropped. A
    // resource never checked is due whatever its period, also one of a century.
    if (!row.checkedAtReadableDate)
        return true;
    return row.lastCheckDate <= latestDueCheck(delayMs(row));
}

// When the row became due by its period, for the benchmark's lag; none for a resource never
// checked or asked to be checked now.
std::optional<QDateTime> dueMoment(const DueRow& row)
{
    if (isCheckNow(row) || row.lastCheckDate == QLatin1String(SqlDate::NeverChecked))
        return std::nullopt;
    const auto last = SqlDate::parseDateTime(row.lastCheckDate);
    if (!last)
        return std::nullopt;
    return last->addMSecs(delayMs(row));
}

// The pass under way: its clock and the due rows it has yet to start, in table order.
struct Pass
{
    std::optional<DueThresholds> thresholds;
    std::deque<qint64> due;
    // The rows were brought up to date for the due list, and its first slice follows in the
    // same turn: nothing can have been written meanwhile.
    bool rowsCurrent = false;
};

const QString kOperation = u"WMain.ThreadPerformChecks: "_s;

Scheduler::CheckStarter& installedStarter()
{
    static Scheduler::CheckStarter starter;
    return starter;
}

} // namespace

struct Scheduler::State
{
    DueRows rows;
    SkipNotices notices;
    // Checks started while their running mark could not be written.
    QSet<QString> unmarked;
    FailureLog heldBack{kOperation +
                            u"due checks wait until the resources database can be written"_s,
                        kOperation + u"checks run again after %1 passes held back."_s};
    FailureLog marksRefused{kOperation + u"running marks cannot be written now; the checks run "
                                         "on, each kept from a second start until its result"_s,
                            kOperation + u"running marks are written again after %1 failed "
                                         "attempts."_s};
    Pass pass;
};

Scheduler::Scheduler() : m_state(std::make_unique<State>())
{
}

Scheduler::~Scheduler() = default;

void Scheduler::setCheckStarter(CheckStarter starter)
{
    installedStarter() = std::move(starter);
}

bool Scheduler::beginPass(Rows upToDate)
{
    Pass& pass = m_state->pass;
    pass = Pass();
    const QDateTime passClock = Clock::now();
    BenchProbe::passStarting();
    Database& db = AppState::current().DBResources;
    // Start-up already reported the failed connection; an error every second adds nothing.
    if (!db.isConnected())
        return false;
    DueRows& rows = m_state->rows;
    if (upToDate == Rows::ReadFirst)
        rows.refresh(db, -1);

    // The due list is complete before the first check starts.
    pass.thresholds.emplace(passClock);
    for (const auto& [rowid, row] : rows.rows()) {
        if (isDue(row, *pass.thresholds, &m_state->notices))
            pass.due.push_back(rowid);
    }
    m_state->notices.passEnded();
    pass.rowsCurrent = true;
    return !pass.due.empty();
}

bool Scheduler::readRows(int sliceMs)
{
    Database& db = AppState::current().DBResources;
    return !db.isConnected() || m_state->rows.refresh(db, sliceMs);
}

bool Scheduler::passUnderWay() const
{
    return !m_state->pass.due.empty();
}

void Scheduler::endPass()
{
    m_state->pass = Pass();
}

int Scheduler::continuePass(int sliceMs)
{
    Pass& pass = m_state->pass;
    if (pass.due.empty())
        return 0;
    Database& db = AppState::current().DBResources;
    if (!db.isConnected()) {
        endPass();
        return 0;
    }
    // What happened since the last slice (results, edits, a pause) decides over the rest. When
    // every row must be read (another program wrote the file), that read goes on in slices of
    // its own first.
    DueRows& rows = m_state->rows;
    if (!std::exchange(pass.rowsCurrent, false) && !rows.refresh(db, sliceMs))
        return 0;

    // Every check marks its row as it starts: one commit for the slice. The write lock of the
    // resource file comes before the first check, so a writer elsewhere holds the pass back
    // before any check starts; the statistics file stays out of the transaction, so that its
    // commit needs no super-journal across both files.
    std::optional<Transaction> marks;
    QElapsedTimer slice;
    slice.start();
    QStringList started;
    // A slice that ends without its commit (a mark not written, a commit refused, a start that
    // threw) undoes its marks, also those written: its checks run on and are remembered as
    // running until their results.
    auto unmark = qScopeGuard([this, &started] {
        for (const QString& idTag : std::as_const(started))
            m_state->unmarked.insert(idTag);
    });
    WriteBatch writes;
    while (!pass.due.empty() && (sliceMs < 0 || started.isEmpty() || slice.elapsed() < sliceMs)) {
        const DueRow* row = rows.find(pass.due.front());
        pass.due.pop_front();
        // Gone, or no longer due, since the pass decided.
        if (!row || !isDue(*row, *pass.thresholds, nullptr))
            continue;
        // Still running, though its mark could not be written.
        if (m_state->unmarked.contains(row->idTag))
            continue;
        if (!marks) {
            marks.emplace(db, Schemas::Resources::Table);
            if (!marks->isOpen()) {
                m_state->heldBack.failed(marks->errorString());
                endPass();
                return 0;
            }
        }
        const QString idTag = row->idTag;
        const std::optional<QDateTime> dueSince =
            BenchProbe::enabled() ? dueMoment(*row) : std::nullopt;
        // A type whose check is not built yet gets nothing and stays due.
        const CheckStarter& starter = installedStarter();
        if (starter && starter(row->connectionType, idTag)) {
            started.append(idTag);
            // A row whose last result waits in memory waits with the running mark too: that
            // result's "FALSE" must not let the next pass start a second check.
            if (const std::optional<qint64> rowid =
                    AppState::current().Unwritten.markRunning(idTag))
                ResourceChanges::noteUnwritten(db, {*rowid});
            if (dueSince)
                BenchProbe::checkStarted(*dueSince);
        }
    }
    if (!marks)
        return 0;
    if (!writes.failed() && marks->commit()) {
        unmark.dismiss();
        m_state->heldBack.recovered();
        m_state->marksRefused.recovered();
        return int(started.size());
    }
    if (!writes.failed() && Database::isBusyCode(marks->errorCode())) {
        // A reader elsewhere made the commit fail: the rest of the pass waits for the next.
        m_state->heldBack.failed(marks->errorString());
        endPass();
        return int(started.size());
    }
    // The file refuses the marks (a full disk): the checks run on all the same, each kept from
    // a second start in memory, and the pass goes on.
    m_state->marksRefused.failed(writes.failed() ? writes.errorString() : marks->errorString());
    marks->rollback();
    return int(started.size());
}

int Scheduler::runPass()
{
    if (!beginPass())
        return 0;
    return continuePass(-1);
}

void Scheduler::resultApplied(const QString& idTag)
{
    m_state->unmarked.remove(idTag);
}
