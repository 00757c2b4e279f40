#include "store/StatisticsWriter.h"

#include "core/AppState.h"
#include "core/StoredNumber.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/SqlDate.h"
#include "platform/Transaction.h"
#include "settings/FailureLog.h"
#include "store/Schemas.h"

#include <QElapsedTimer>
#include <QStringList>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

namespace S = Schemas::Statistics;

// The platform's line end, as in the log and the text exports.
const QChar kLineEnd = QLatin1Char('\n');

// A statistics row's key is its day and its resource's IDTag, joined by a bar; the character
// after the bar ends the keys of a day in the key's order.
const QChar kKeyBar = QLatin1Char('|');
const QChar kAfterKeyBar = QLatin1Char('}');

// What a pending result was, as its row stores it.
enum Outcome { Success = 0, Failure = 1, FatalFailure = 2 };

// Settling everything commits about this often, so that its journal stays small.
constexpr qint64 kSettleCommitMs = 250;

// A result's entry in the day's raw log: "yyyy-MM-dd HH:mm:ss,1,184|".
QString entryOf(const StatisticsWriter::Result& result)
{
    return SqlDate::dateTime(result.instant) + QLatin1Char(',') +
           (result.success ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char(',') +
           QString::number(result.durationMs) + QLatin1Char('|');
}

// The hour of an entry, as the fatal hours list it: "09,".
QString hourOf(const QString& entry)
{
    return entry.mid(11, 2) + QLatin1Char(',');
}

// Folding writes a row anew with everything it held and deletes the pending results it now
// holds: zeroing the pages freed meanwhile, as the engine does for every deletion, would hide
// nothing and costs a fifth of the work. Other deletions still zero theirs.
class FoldingDeletes
{
public:
    explicit FoldingDeletes(Database& db) : m_db(db)
    {
        const auto current =
            m_db.select(u"PRAGMA %1.secure_delete"_s.arg(StatisticsWriter::Schema));
        if (!current || current->isEmpty())
            return;
        m_former = current->row(0).at(0);
        m_db.execute(u"PRAGMA %1.secure_delete = 0"_s.arg(StatisticsWriter::Schema));
    }
    ~FoldingDeletes()
    {
        if (!m_former.isEmpty())
            m_db.execute(u"PRAGMA %1.secure_delete = %2"_s.arg(StatisticsWriter::Schema, m_former));
    }
    FoldingDeletes(const FoldingDeletes&) = delete;
    FoldingDeletes& operator=(const FoldingDeletes&) = delete;

private:
    Database& m_db;
    QString m_former;
};

// Whether the schema ("main", "stats") holds a pending table; none when it cannot be read.
std::optional<bool> holdsPendingTable(Database& db, const QString& schema)
{
    const auto found =
        db.select(u"SELECT 1 FROM %1.sqlite_master WHERE type = 'table' AND name = ?"_s.arg(schema),
                  {StatisticsWriter::PendingTable});
    if (!found)
        return std::nullopt;
    return !found->isEmpty();
}

} // namespace

const QString StatisticsWriter::Schema = u"stats"_s;
const QString StatisticsWriter::PendingTable = u"PendingStatistics"_s;

QString StatisticsWriter::pendingTable()
{
    return u"main."_s + PendingTable;
}

StatisticsWriter::StatisticsWriter(Database& resources, Database& statistics)
    : m_resources(resources), m_statistics(statistics)
{
}

StatisticsWriter StatisticsWriter::ofWorkspace()
{
    AppState& app = AppState::current();
    return StatisticsWriter(app.DBResources, app.DBResourcesStats);
}

QString StatisticsWriter::table(const QString& name)
{
    return Schema + QLatin1Char('.') + name;
}

QString StatisticsWriter::errorString() const
{
    return m_error.isEmpty() ? m_resources.errorString() : m_error;
}

bool StatisticsWriter::fail(const QString& error)
{
    m_error = error;
    return false;
}

bool StatisticsWriter::failedHere()
{
    return fail(errorString());
}

bool StatisticsWriter::attach()
{
    m_error.clear();
    if (m_resources.isAttached(Schema, m_statistics.file(), m_statistics.key()))
        return true;
    // A statistics file that start-up could not open is not written either.
    if (!m_statistics.isConnected())
        return fail(u"the statistics database is not connected"_s);
    // The engine derives the file's key anew at every attaching, slow by design; the
    // attachment goes again when the pending table cannot be made (a full disk at the first
    // results of a run), and every drain would derive it.
    if (Database::derivedKey(m_statistics.file(), m_statistics.key()).isEmpty())
        Database::deriveKey(m_statistics.file(), m_statistics.key());
    if (!m_resources.attach(Schema, m_statistics.file(), m_statistics.key()))
        return false;
    // Results are kept in key order, so that a row's pending results lie together: appending
    // writes one page, folding a row reads and deletes a few.
    if (m_resources.execute(u"CREATE TABLE IF NOT EXISTS %1 (Resource VARCHAR NOT NULL, LogDate "
                            "VARCHAR NOT NULL, Seq INTEGER NOT NULL, Entry VARCHAR NOT NULL, "
                            "Outcome INTEGER NOT NULL, PRIMARY KEY (Resource, LogDate, Seq)) "
                            "WITHOUT ROWID"_s.arg(pendingTable())) &&
        adoptEarlierPending())
        return true;
    const QString error = m_error.isEmpty() ? m_resources.errorString() : m_error;
    m_resources.detach(Schema);
    return fail(error);
}

bool StatisticsWriter::adoptEarlierPending()
{
    const QString earlier = table(PendingTable);
    const std::optional<bool> found = holdsPendingTable(m_resources, Schema);
    if (!found)
        return fail(m_resources.errorString());
    if (!*found)
        return true;
    // Earlier runs kept them in the statistics file. They follow the results already waiting
    // for the same row, and move in one transaction: none is lost or counted twice.
    Transaction moving(m_resources, Transaction::Lock::Exclusive);
    if (!moving.isOpen())
        return fail(moving.errorString());
    if (!m_resources.execute(
            u"INSERT INTO %1 (Resource, LogDate, Seq, Entry, Outcome) SELECT Resource, LogDate, "
            "Seq + COALESCE((SELECT max(Seq) FROM %1 AS here WHERE here.Resource = "
            "earlier.Resource AND here.LogDate = earlier.LogDate), 0), Entry, Outcome FROM %2 "
            "AS earlier"_s.arg(pendingTable(), earlier)) ||
        !m_resources.dropTable(earlier))
        return fail(m_resources.errorString());
    return moving.commit() || fail(moving.errorString());
}

bool StatisticsWriter::append(const Result& result)
{
    if (!attach())
        return false;
    const QString pending = pendingTable();
    const Outcome outcome = result.success ? Success : (result.fatal ? FatalFailure : Failure);
    // Numbered within the row, after the results already waiting for it.
    return m_resources.execute(
        u"INSERT INTO %1 (Resource, LogDate, Seq, Entry, Outcome) VALUES (?1, ?2, COALESCE((SELECT "
        "Seq FROM %1 WHERE Resource = ?1 AND LogDate = ?2 ORDER BY Seq DESC LIMIT 1), 0) + 1, ?3, "
        "?4)"_s.arg(pending),
        {result.idTag, SqlDate::date(result.instant.date()), entryOf(result),
         QString::number(outcome)});
}

bool StatisticsWriter::anythingPending()
{
    if (m_resources.isAttached(Schema, m_statistics.file(), m_statistics.key()))
        return true;
    if (!m_statistics.isConnected())
        return false;
    // Earlier runs kept them in the statistics file.
    for (Database* db : {&m_resources, &m_statistics}) {
        // A file that cannot be read now is looked at through the attachment, which says why.
        if (holdsPendingTable(*db, u"main"_s).value_or(true))
            return true;
    }
    return false;
}

bool StatisticsWriter::nextKey(const QString& resource, const QString& day, Key& key, bool& found)
{
    const QString pending = pendingTable();
    const auto rows =
        resource.isNull()
            ? m_resources.select(u"SELECT Resource, LogDate, Entry FROM %1 ORDER BY Resource, "
                                 "LogDate, Seq LIMIT 1"_s.arg(pending))
            : m_resources.select(
                  u"SELECT Resource, LogDate, Entry FROM %1 WHERE (Resource, "
                  "LogDate) > (?, ?) ORDER BY Resource, LogDate, Seq LIMIT 1"_s.arg(pending),
                  {resource, day});
    if (!rows)
        return false;
    found = !rows->isEmpty();
    if (found)
        key = {rows->row(0).at(0), rows->row(0).at(1), rows->row(0).at(2)};
    return true;
}

bool StatisticsWriter::fold(const QString& resource, const QString& day)
{
    // A row's results move all or not at all, also inside a longer transaction.
    const QString savepoint = u"fold"_s;
    if (!m_resources.savepoint(savepoint))
        return false;
    if (foldRow(resource, day))
        return m_resources.releaseSavepoint(savepoint);
    const QString error = m_resources.errorString();
    m_resources.rollbackToSavepoint(savepoint);
    m_resources.releaseSavepoint(savepoint);
    return fail(error);
}

bool StatisticsWriter::foldRow(const QString& resource, const QString& day)
{
    const QString pending = pendingTable();
    const auto results = m_resources.select(
        u"SELECT Seq, Entry, Outcome FROM %1 WHERE Resource = ? AND LogDate = ? ORDER BY Seq"_s.arg(
            pending),
        {resource, day});
    if (!results)
        return false;
    if (results->isEmpty())
        return true;

    // The key besides the day and resource lets the lookup use the table's primary key; the
    // raw log is not read.
    const QString recordId = day + QLatin1Char('|') + resource;
    const auto stored = m_resources.select(
        u"SELECT %1, %2, %3, %4, %5, %6 FROM %7 WHERE %1 = ? AND %8 = ? AND %9 = ?"_s.arg(
            S::RecordID, S::ChecksTotal, S::ChecksSuccesses, S::ChecksErrors, S::ChecksFatalErrors,
            S::ChecksFatalErrorHours, table(S::Table), S::Resource, S::LogDate),
        {recordId, resource, day});
    if (!stored)
        return false;

    // The counters move as they did when each result was added by itself: a counter that no
    // result of the batch touches keeps its stored text.
    const bool exists = !stored->isEmpty();
    int total = exists ? StoredNumber::count(stored->field(0, S::ChecksTotal)) : 0;
    int successes = exists ? StoredNumber::count(stored->field(0, S::ChecksSuccesses)) : 0;
    int errors = exists ? StoredNumber::count(stored->field(0, S::ChecksErrors)) : 0;
    int fatal = exists ? StoredNumber::count(stored->field(0, S::ChecksFatalErrors)) : 0;
    QString hours = exists ? stored->field(0, S::ChecksFatalErrorHours) : QString();
    bool anySuccess = false;
    bool anyFailure = false;
    bool anyFatal = false;
    QStringList entries;
    for (int i = 0; i < results->rowCount(); ++i) {
        const QString& entry = results->row(i).at(1);
        const int outcome = results->row(i).at(2).toInt();
        entries.append(entry);
        total = StoredNumber::plusOne(total);
        if (outcome == Success) {
            anySuccess = true;
            successes = StoredNumber::plusOne(successes);
            continue;
        }
        anyFailure = true;
        errors = StoredNumber::plusOne(errors);
        if (outcome == FatalFailure) {
            anyFatal = true;
            fatal = StoredNumber::plusOne(fatal);
            hours += hourOf(entry);
        }
    }
    const QString lastSeq = results->row(results->rowCount() - 1).at(0);

    bool written = false;
    if (exists) {
        QStringList assignments{S::ChecksTotal + u" = ?"_s};
        QStringList values{QString::number(total)};
        if (anySuccess) {
            assignments.append(S::ChecksSuccesses + u" = ?"_s);
            values.append(QString::number(successes));
        }
        if (anyFailure) {
            assignments.append(S::ChecksErrors + u" = ?"_s);
            values.append(QString::number(errors));
        }
        if (anyFatal) {
            assignments.append(S::ChecksFatalErrors + u" = ?"_s);
            values.append(QString::number(fatal));
            assignments.append(S::ChecksFatalErrorHours + u" = ?"_s);
            values.append(hours);
        }
        assignments.append(S::RawLogs + u" = COALESCE(%1, '') || ?"_s.arg(S::RawLogs));
        values.append(kLineEnd + entries.join(kLineEnd));
        values.append(stored->field(0, S::RecordID));
        written = m_resources.execute(u"UPDATE %1 SET %2 WHERE %3 = ?"_s.arg(
                                          table(S::Table), assignments.join(u", "_s), S::RecordID),
                                      values);
    } else {
        written = m_resources.execute(
            u"INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10) VALUES (?, ?, ?, ?, ?, ?, ?, "
            "?, ?)"_s.arg(table(S::Table), S::RecordID, S::LogDate, S::Resource, S::ChecksTotal,
                          S::ChecksSuccesses, S::ChecksErrors, S::ChecksFatalErrors,
                          S::ChecksFatalErrorHours, S::RawLogs),
            {recordId, day, resource, QString::number(total), QString::number(successes),
             QString::number(errors), QString::number(fatal), hours, entries.join(kLineEnd)});
    }
    return written &&
           m_resources.execute(
               u"DELETE FROM %1 WHERE Resource = ? AND LogDate = ? AND Seq <= ?"_s.arg(pending),
               {resource, day, lastSeq});
}

bool StatisticsWriter::settle(const QString& idTag)
{
    m_error.clear();
    if (!anythingPending())
        return true;
    if (!attach())
        return false;
    const FoldingDeletes deletes(m_resources);
    Transaction folding(m_resources);
    if (!folding.isOpen())
        return fail(folding.errorString());
    const auto days = m_resources.select(
        u"SELECT DISTINCT LogDate FROM %1 WHERE Resource = ? ORDER BY LogDate"_s.arg(
            pendingTable()),
        {idTag});
    if (!days)
        return failedHere();
    // Oldest day first: a day's row that is created now comes after the rows of earlier days,
    // as it always did.
    for (int i = 0; i < days->rowCount(); ++i) {
        if (!fold(idTag, days->row(i).at(0)))
            return failedHere();
    }
    return folding.commit() || fail(folding.errorString());
}

bool StatisticsWriter::settleForReading(const QString& idTag)
{
    if (!AppState::exists())
        return true;
    // The reader reads through the statistics file's own connection: a long job's transaction
    // kept open on the resource connection holds that file's lock, and is committed first.
    AppState::current().DBResources.endKept();
    // On a full disk every reader fails alike (an alert's texts read the day's counters): said
    // once, not once per reader.
    static FailureLog refused(
        u"Statistics: pending results cannot be folded into their rows now; readers see the rows "
        "without them"_s,
        u"Statistics: pending results are folded again for readers after %1 failed attempts."_s);
    StatisticsWriter writer = ofWorkspace();
    if (writer.settle(idTag)) {
        refused.recovered();
        return true;
    }
    refused.failed(idTag + u": "_s + writer.errorString());
    return false;
}

DayCounts StatisticsWriter::pendingCounts(const QString& idTag, const QString& logDate)
{
    // No table, nothing pending.
    if (!holdsPendingTable(m_resources, u"main"_s).value_or(false))
        return {};
    const auto counted = m_resources.select(
        u"SELECT count(*), total(Outcome = %2), total(Outcome <> %2), total(Outcome = %3) FROM %1 "
        "WHERE Resource = ? AND LogDate = ?"_s.arg(pendingTable())
            .arg(int(Success))
            .arg(int(FatalFailure)),
        {idTag, logDate});
    if (!counted || counted->isEmpty())
        return {};
    const QStringList& row = counted->row(0);
    return {row.at(0).toInt(), int(row.at(1).toDouble()), int(row.at(2).toDouble()),
            int(row.at(3).toDouble())};
}

bool StatisticsWriter::settleAll()
{
    m_error.clear();
    m_resources.endKept();
    if (!anythingPending())
        return true;
    if (m_resources.inTransaction())
        return fail(u"cannot settle the statistics inside a transaction"_s);
    if (!attach())
        return false;
    std::optional<FoldingDeletes> deletes(std::in_place, m_resources);
    Key key;
    bool found = true;
    QElapsedTimer working;
    while (found) {
        Transaction folding(m_resources);
        if (!folding.isOpen())
            return fail(folding.errorString());
        working.start();
        while (working.elapsed() < kSettleCommitMs) {
            if (!nextKey(key.resource, key.day, key, found))
                return failedHere();
            if (!found)
                break;
            if (!fold(key.resource, key.day))
                return failedHere();
        }
        if (!folding.commit())
            return fail(folding.errorString());
    }
    // Nothing waits any more: the file goes back to its tables alone.
    const bool dropped = m_resources.dropTable(pendingTable());
    const QString dropError = m_resources.errorString();
    // The setting belongs to the attachment.
    deletes.reset();
    // A drop that failed can leave the connection believing the table gone; detaching reads
    // the schema again.
    const bool detached = m_resources.detach(Schema);
    if (!dropped)
        return fail(dropError);
    return detached;
}

bool StatisticsWriter::keyDays(QStringList& days)
{
    days.clear();
    const QString statistics = table(S::Table);
    // Each look finds the first key at or after the given text through the key's index (one
    // path from its root), and reads no row.
    const QString first = u"SELECT %1 FROM %2 ORDER BY %1 LIMIT 1"_s.arg(S::RecordID, statistics);
    const QString atOrAfter =
        u"SELECT %1 FROM %2 WHERE %1 >= ? ORDER BY %1 LIMIT 1"_s.arg(S::RecordID, statistics);
    const QString after =
        u"SELECT %1 FROM %2 WHERE %1 > ? ORDER BY %1 LIMIT 1"_s.arg(S::RecordID, statistics);
    std::optional<RecordSet> found = m_resources.select(first);
    while (found && !found->isEmpty()) {
        const QString key = found->row(0).at(0);
        const qsizetype bar = key.indexOf(kKeyBar);
        // A key without the bar names no day: the next key after it.
        if (bar < 0) {
            found = m_resources.select(after, {key});
            continue;
        }
        days.append(key.left(bar));
        // Every key of the day begins with the day and the bar: the next day's keys begin after
        // the day and the character after the bar.
        found = m_resources.select(atOrAfter, {days.last() + kAfterKeyBar});
    }
    return found.has_value();
}

bool StatisticsWriter::removeResource(const QString& idTag)
{
    if (!attach())
        return false;
    // A resource has at most one row a day, keyed by the day and its IDTag: each is found
    // through the key's index instead of reading the whole table for the resource's column.
    // The resource's column must agree, as the whole table's reading asked of each row.
    QStringList days;
    if (!keyDays(days))
        return false;
    const QString remove =
        u"DELETE FROM %1 WHERE %2 = ? AND %3 = ?"_s.arg(table(S::Table), S::RecordID, S::Resource);
    for (const QString& day : std::as_const(days)) {
        if (!m_resources.execute(remove, {day + kKeyBar + idTag, idTag}))
            return false;
    }
    return m_resources.execute(u"DELETE FROM %1 WHERE Resource = ?"_s.arg(pendingTable()), {idTag});
}

bool StatisticsWriter::purgeUpTo(const QDate& lastDay)
{
    if (!attach())
        return false;
    Transaction purging(m_resources);
    if (!purging.isOpen())
        return fail(purging.errorString());
    // The comparison is a text comparison, which orders SQL dates correctly. The rows of the days
    // up to `lastDay` are the first keys in the key's order, up to the day and the character
    // after the bar: the engine reads those through the key's index, not the whole table.
    const QString day = SqlDate::date(lastDay);
    if (!m_resources.execute(u"DELETE FROM %1 WHERE %2 < ? AND %3 <= ?"_s.arg(
                                 table(S::Table), S::RecordID, S::LogDate),
                             {day + kAfterKeyBar, day}) ||
        !m_resources.execute(u"DELETE FROM %1 WHERE LogDate <= ?"_s.arg(pendingTable()), {day}))
        return failedHere();
    return purging.commit() || fail(purging.errorString());
}

bool StatisticsWriter::purgeSome(const QDate& lastDay, qint64 budgetMs, bool& done)
{
    m_error.clear();
    done = false;
    const QString day = SqlDate::date(lastDay);
    // The first of the keys up to the day, through the key's index, as the whole purge finds
    // them.
    const QString first = u"SELECT %1 FROM %2 WHERE %1 < ? AND %3 <= ? ORDER BY %1 LIMIT 1"_s.arg(
        S::RecordID, table(S::Table), S::LogDate);
    const QString remove = u"DELETE FROM %1 WHERE %2 = ?"_s.arg(table(S::Table), S::RecordID);
    QElapsedTimer working;
    working.start();
    do {
        const auto found = m_resources.select(first, {day + kAfterKeyBar, day});
        if (!found)
            return failedHere();
        if (found->isEmpty()) {
            done = true;
            break;
        }
        if (!m_resources.execute(remove, {found->row(0).at(0)}))
            return failedHere();
    } while (working.elapsed() < budgetMs);
    if (done &&
        !m_resources.execute(u"DELETE FROM %1 WHERE LogDate <= ?"_s.arg(pendingTable()), {day}))
        return failedHere();
    return true;
}

bool StatisticsWriter::Folding::wantsStep(const StatisticsWriter& writer) const
{
    return m_connection != writer.m_resources.connectionSerial() || !m_nextRound.isValid() ||
           Clock::now() >= m_nextRound;
}

bool StatisticsWriter::Folding::step(StatisticsWriter& writer, int budgetMs)
{
    const QDateTime now = Clock::now();
    // Another connection (reopened, restored) starts a round of its own at once.
    if (m_connection != writer.m_resources.connectionSerial()) {
        m_connection = writer.m_resources.connectionSerial();
        m_resource = QString();
        m_day = QString();
        m_nextRound = QDateTime();
    }
    if (m_nextRound.isValid() && now < m_nextRound)
        return false;
    if (!writer.anythingPending() || !writer.attach()) {
        m_nextRound = now.addSecs(kRoundPauseSecs);
        return false;
    }
    m_connection = writer.m_resources.connectionSerial();
    const QString today = SqlDate::date(now.date());
    const QString waitedEnough = SqlDate::dateTime(now.addSecs(-kMaxWaitSecs));

    const FoldingDeletes deletes(writer.m_resources);
    Transaction folding(writer.m_resources, Transaction::Lock::Exclusive);
    if (!folding.isOpen())
        return false;
    const QString startResource = m_resource;
    const QString startDay = m_day;
    QElapsedTimer working;
    working.start();
    bool roundEnded = false;
    int folded = 0;
    // At least one row a step, however little time there is.
    for (bool first = true;
         first || double(working.elapsed()) + double(folded) * m_commitMsPerRow < double(budgetMs);
         first = false) {
        Key key;
        bool found = false;
        if (!writer.nextKey(m_resource, m_day, key, found))
            break;
        if (!found) {
            roundEnded = true;
            break;
        }
        m_resource = key.resource;
        m_day = key.day;
        const bool due = key.day < today || QStringView(key.oldest).left(19) <= waitedEnough;
        if (!due)
            continue;
        if (!writer.fold(key.resource, key.day))
            break;
        ++folded;
    }
    const qint64 committing = Clock::threadCpuMicroseconds();
    const bool committed = folding.commit();
    if (folded > 0)
        m_commitMsPerRow =
            double(Clock::threadCpuMicroseconds() - committing) / 1e3 / double(folded);
    if (!committed) {
        // What this step folded is pending again: the next step tries it again.
        m_resource = startResource;
        m_day = startDay;
        return false;
    }
    if (!roundEnded)
        return true;
    m_resource = QString();
    m_day = QString();
    m_nextRound = now.addSecs(kRoundPauseSecs);
    return false;
}
