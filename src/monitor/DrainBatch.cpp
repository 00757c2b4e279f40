#include "monitor/DrainBatch.h"

#include "core/UnwrittenResults.h"
#include "platform/Database.h"
#include "store/ResourceChanges.h"
#include "store/Schemas.h"

#include <QElapsedTimer>

#include <algorithm>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

namespace R = Schemas::Resources;

DrainBatch* g_open = nullptr;

// Whether the disk refused a write (it is full), by the connection's error ("code: message").
bool refusedByTheDisk(const QString& error)
{
    bool isCode = false;
    const int code = error.section(QLatin1Char(':'), 0, 0).toInt(&isCode);
    return isCode && Database::isDiskRefusalCode(code);
}

} // namespace

DrainBatch::DrainBatch(Database& resources, Database& statistics, UnwrittenResults& waiting)
    : m_resources(resources), m_statistics(statistics), m_waiting(waiting), m_outer(g_open)
{
    // Attaching is refused inside a transaction: it comes first. It makes the table of pending
    // statistics when there is none yet, which a full disk refuses: the results then go to
    // memory. Anything else that keeps the batch from beginning (another program writing, a
    // file that cannot be opened) holds the lines back.
    StatisticsWriter writer(resources, statistics);
    if (!writer.attach()) {
        m_error = writer.errorString();
        m_heldBack = !refusedByTheDisk(m_error);
    } else {
        m_transaction.emplace(resources, Schemas::Resources::Table);
        if (!m_transaction->isOpen()) {
            m_error = m_transaction->errorString();
            m_heldBack = true;
        }
    }
    if (m_heldBack)
        return;
    g_open = this;
    m_writes.emplace();
}

DrainBatch::~DrainBatch()
{
    if (g_open == this)
        g_open = m_outer;
}

bool DrainBatch::isHeldBack() const
{
    return m_heldBack;
}

bool DrainBatch::refused() const
{
    return !m_error.isEmpty() || (m_writes && m_writes->failed());
}

void DrainBatch::writeWaiting(int budgetMs, qsizetype maxEntries)
{
    if (m_heldBack || refused() || m_waiting.isEmpty())
        return;
    QElapsedTimer working;
    working.start();
    const auto timeLeft = [&] { return budgetMs < 0 || working.elapsed() < budgetMs; };
    // The first failure ends the writing; its reason, as the connection gives it, is the
    // batch's.
    const auto fail = [this](const QString& reason) { m_error = reason; };

    // The entries first, from the oldest, then the rows of the resources whose entries are all
    // written: a row never holds a result whose entry is not committed with it or before it,
    // however many turns the writing takes and wherever it is cut short.
    StatisticsWriter writer(m_resources, m_statistics);
    const qsizetype entriesEnd =
        maxEntries < 0 ? m_waiting.entryCount()
                       : std::min(m_waiting.entryCount(), m_entriesWritten + maxEntries);
    for (qsizetype i = m_entriesWritten; i < entriesEnd && timeLeft(); ++i) {
        const UnwrittenResults::Entry entry = m_waiting.entry(i);
        if (!writer.append(entry))
            return fail(writer.errorString());
        ++m_entriesWritten;
        ++m_entriesWrittenOf[entry.idTag];
    }
    const QStringList rows = m_waiting.rowTags();
    for (qsizetype i = 0; i < rows.size() && timeLeft(); ++i) {
        const QString& idTag = rows.at(i);
        if (m_waiting.entriesOf(idTag) > m_entriesWrittenOf.value(idTag) ||
            m_rowsWritten.contains(idTag))
            continue;
        if (!writeRow(idTag))
            return fail(m_resources.errorString());
        m_rowsWritten.insert(idTag);
    }
}

bool DrainBatch::writeRow(const QString& idTag)
{
    const Record* waiting = m_waiting.row(idTag);
    if (!waiting)
        return true;
    QStringList assignments;
    QStringList values;
    for (const auto& [column, value] : *waiting) {
        assignments.append(column + u" = ?"_s);
        values.append(value);
    }
    values.append(idTag);
    return m_resources.execute(
        u"UPDATE %1 SET %2 WHERE %3 = ?"_s.arg(R::Table, assignments.join(u", "_s), R::IDTag),
        values);
}

void DrainBatch::writeResources(const QStringList& order, qsizetype& next, qsizetype entries)
{
    if (m_heldBack || refused())
        return;
    // The resources first, by the entries they hold; then their entries, in one look.
    QSet<QString> part;
    for (qsizetype counted = 0; next < order.size() && (part.isEmpty() || counted < entries);
         ++next) {
        part.insert(order.at(next));
        counted += m_waiting.entriesOf(order.at(next));
    }
    StatisticsWriter writer(m_resources, m_statistics);
    for (const qsizetype index : m_waiting.entriesOfResources(part)) {
        if (!writer.append(m_waiting.entry(index))) {
            m_error = writer.errorString();
            return;
        }
    }
    for (const QString& idTag : std::as_const(part)) {
        if (!writeRow(idTag)) {
            m_error = m_resources.errorString();
            return;
        }
    }
    m_resourcesWritten = part;
}

bool DrainBatch::wroteWaiting() const
{
    return m_entriesWritten > 0 || !m_rowsWritten.isEmpty() || !m_resourcesWritten.isEmpty();
}

DrainBatch::Outcome DrainBatch::commit()
{
    if (g_open == this)
        g_open = m_outer;
    if (m_heldBack)
        return Outcome::HeldBack;
    if (m_error.isEmpty() && m_writes && m_writes->failed())
        m_error = m_writes->errorString();
    m_writes.reset();
    if (m_error.isEmpty()) {
        // A result is never in its resource row without its pending statistics.
        if (m_transaction->commit()) {
            committed();
            return Outcome::Committed;
        }
        m_error = m_transaction->errorString();
        // A reader elsewhere: the next drain applies the results again.
        if (Database::isBusyCode(m_transaction->errorCode())) {
            m_heldBack = true;
            return Outcome::HeldBack;
        }
    } else if (m_transaction) {
        m_transaction->rollback();
    }
    keepInMemory();
    return Outcome::Refused;
}

void DrainBatch::committed()
{
    m_waiting.entriesWritten(m_entriesWritten);
    for (const QString& idTag : std::as_const(m_rowsWritten))
        m_waiting.rowWritten(idTag);
    if (!m_resourcesWritten.isEmpty())
        m_waiting.resourcesWritten(m_resourcesWritten);
    QList<qint64> waitingRows;
    for (const Applied& applied : std::as_const(m_results)) {
        if (applied.statisticsWait) {
            // Behind entries of the resource that still wait: the result waits with them, its
            // row as well.
            m_waiting.keepRow(applied.statistics.idTag, applied.rowid, applied.columns);
            m_waiting.keepEntry(applied.statistics);
            waitingRows.append(applied.rowid);
        } else {
            // The row holds this result now, newer than whatever waited for it.
            m_waiting.rowWritten(applied.statistics.idTag);
        }
        m_appliedTags.append(applied.statistics.idTag);
    }
    ResourceChanges::noteUnwritten(m_resources, waitingRows);
    const auto effects = std::move(m_effects);
    for (const auto& effect : effects)
        effect();
}

void DrainBatch::keepInMemory()
{
    QList<qint64> rows;
    rows.reserve(m_results.size());
    for (const Applied& applied : std::as_const(m_results)) {
        m_waiting.keepRow(applied.statistics.idTag, applied.rowid, applied.columns);
        m_waiting.keepEntry(applied.statistics);
        rows.append(applied.rowid);
        m_appliedTags.append(applied.statistics.idTag);
    }
    // Those who read the rows read them again, with what waits.
    ResourceChanges::noteUnwritten(m_resources, rows);
    const auto effects = std::move(m_effects);
    for (const auto& effect : effects)
        effect();
}

bool DrainBatch::writesRefused()
{
    return g_open && g_open->refused();
}

bool DrainBatch::statisticsWait(const UnwrittenResults& waiting, const QString& idTag)
{
    const qsizetype written = g_open ? g_open->m_entriesWrittenOf.value(idTag) : 0;
    return waiting.entriesOf(idTag) > written;
}

void DrainBatch::applyNoted(const QString& idTag, RecordSet& rows, int row)
{
    if (!g_open)
        return;
    const auto latest = g_open->m_latest.constFind(idTag);
    if (latest == g_open->m_latest.constEnd())
        return;
    for (const auto& [column, value] : g_open->m_results.at(*latest).columns) {
        if (rows.columnIndex(column) >= 0)
            rows.setField(row, column, value);
    }
}

bool DrainBatch::noteResult(const Applied& applied)
{
    if (!g_open)
        return false;
    g_open->m_latest.insert(applied.statistics.idTag, g_open->m_results.size());
    g_open->m_results.append(applied);
    return true;
}

void DrainBatch::afterCommit(std::function<void()> effect)
{
    if (g_open)
        g_open->m_effects.append(std::move(effect));
    else
        effect();
}
