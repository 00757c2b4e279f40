/*
 * Holds check results in memory until the database takes them, in two separate stores: the columns
 * each resource's row must get, and a queue of statistics entries with the oldest at the front. An
 * entry names its resource by an index into a table of tags. Counts per resource and per day run
 * beside the queue, so counting a resource's entries needs no scan, but whatever adds or removes
 * entries must change both together. The table lives as long as entries wait: once the queue is
 * empty, shrinkIfEmpty() drops it, and the next entry sets a new time base.
 */
#include "core/UnwrittenResults.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

enum Outcome : quint8 { Success = 0, Failure = 1, FatalFailure = 2 };

} // namespace

DayCounts& DayCounts::operator+=(const DayCounts& more)
{
    total += more.total;
    successes += more.successes;
    errors += more.errors;
    fatal += more.fatal;
    return *this;
}

// At least 1: with a limit of 0, the loop in keepEntry() would pop from an empty deque.
UnwrittenResults::UnwrittenResults(qsizetype maxEntries)
    : m_maxEntries(std::max<qsizetype>(1, maxEntries))
{
}

// The pointer leads into m_rows, so it holds only until that hash is next changed.
const Record* UnwrittenResults::row(const QString& idTag) const
{
    const auto found = m_rows.constFind(idTag);
    return found == m_rows.constEnd() ? nullptr : &found->columns;
}

void UnwrittenResults::applyTo(RecordSet& rows, int row) const
{
    if (m_rows.isEmpty())
        return;
    const Record* waiting = this->row(rows.field(row, u"IDTag"_s));
    if (!waiting)
        return;
    for (const auto& [column, value] : *waiting) {
        if (rows.columnIndex(column) >= 0)
            rows.setField(row, column, value);
    }
}

UnwrittenResults::Layout::Layout(const QString& columns)
{
    const QStringList names = columns.split(QLatin1Char(','));
    // For "Label, IDTag" the trimmed names give Label 0 and IDTag 1; a name listed twice keeps its
    // last place.
    for (int i = 0; i < names.size(); ++i)
        m_index.insert(names.at(i).trimmed(), i);
    m_idTag = indexOf(u"IDTag"_s);
}

void UnwrittenResults::applyTo(QStringList& record, const Layout& layout) const
{
    if (m_rows.isEmpty() || layout.idTagColumn() < 0 || layout.idTagColumn() >= record.size())
        return;
    const Record* waiting = row(record.at(layout.idTagColumn()));
    if (!waiting)
        return;
    for (const auto& [column, value] : *waiting) {
        const int index = layout.indexOf(column);
        if (index >= 0 && index < record.size())
            record[index] = value;
    }
}

void UnwrittenResults::keepRow(const QString& idTag, qint64 rowid, const Record& columns)
{
    WaitingRow& waiting = m_rows[idTag];
    waiting.rowid = rowid;
    // A later result writes the same columns; a column it leaves keeps its earlier value.
    for (const auto& [column, value] : columns) {
        const auto same =
            std::find_if(waiting.columns.begin(), waiting.columns.end(),
                         [&column](const auto& kept) { return kept.first == column; });
        if (same == waiting.columns.end())
            waiting.columns.append({column, value});
        else
            same->second = value;
    }
}

// The index is the place in m_tags, m_entriesOf and m_daysOf alike, so they grow together here and
// are cleared together in shrinkIfEmpty(). Entries hold this index: no single tag may be taken out
// while entries wait.
qint32 UnwrittenResults::resourceIndex(const QString& idTag)
{
    const auto found = m_tagIndex.constFind(idTag);
    if (found != m_tagIndex.constEnd())
        return *found;
    const auto index = qint32(m_tags.size());
    m_tags.append(idTag);
    m_tagIndex.insert(idTag, index);
    m_entriesOf.push_back(0);
    m_daysOf.emplace_back();
    return index;
}

void UnwrittenResults::tally(const Stored& stored, int step)
{
    QList<DayTally>& days = m_daysOf[std::size_t(stored.resource)];
    auto found = std::find_if(days.begin(), days.end(),
                              [&stored](const DayTally& tally) { return tally.day == stored.day; });
    if (found == days.end())
        found = days.insert(days.end(), {stored.day, {}});
    DayCounts& counts = found->counts;
    // A fatal failure counts among the errors too: one success, one failure and one fatal failure
    // give total 3, successes 1, errors 2, fatal 1.
    counts.total += step;
    if (stored.outcome == Success)
        counts.successes += step;
    else
        counts.errors += step;
    if (stored.outcome == FatalFailure)
        counts.fatal += step;
    if (counts.total <= 0)
        days.erase(found);
}

void UnwrittenResults::keepEntry(const Entry& entry)
{
    static_assert(sizeof(Stored) == 16, "two million entries in 32 MB");
    // Offsets count from the first entry kept while none waited. With a base at 23:59:50, a result
    // at 00:00:05 gets second 15 and day 1: the day follows the calendar date, not spans of 24
    // hours.
    if (m_entries.empty()) {
        m_base = entry.instant.toSecsSinceEpoch();
        m_baseDay = entry.instant.date();
    }
    // Room is made first, so the queue never exceeds the limit. The base stays even when its own
    // entry is dropped, and so do the tag indexes.
    while (qsizetype(m_entries.size()) >= m_maxEntries)
        dropOldest();
    const qint32 resource = resourceIndex(entry.idTag);
    const quint8 outcome = entry.success ? Success : (entry.fatal ? FatalFailure : Failure);
    m_entries.push_back({resource, qint32(entry.instant.toSecsSinceEpoch() - m_base),
                         entry.durationMs, qint16(m_baseDay.daysTo(entry.instant.date())),
                         outcome});
    ++m_entriesOf[std::size_t(resource)];
    tally(m_entries.back(), 1);
    ++m_kept;
}

void UnwrittenResults::popOldest()
{
    --m_entriesOf[std::size_t(m_entries.front().resource)];
    tally(m_entries.front(), -1);
    m_entries.pop_front();
}

void UnwrittenResults::dropOldest()
{
    popOldest();
    ++m_dropped;
}

std::optional<qint64> UnwrittenResults::markRunning(const QString& idTag)
{
    const auto found = m_rows.find(idTag);
    if (found == m_rows.end())
        return std::nullopt;
    // The row exists, so keepRow() inserts nothing into the hash and the iterator stays valid for
    // the return. Without a waiting row there is no rowid to pass on, hence the early return.
    keepRow(idTag, found->rowid, {{u"CheckRunningFlag"_s, u"TRUE"_s}});
    return found->rowid;
}

void UnwrittenResults::overwritten(const QString& idTag, const Record& written)
{
    const auto found = m_rows.find(idTag);
    if (found == m_rows.end())
        return;
    found->columns.removeIf([&written](const auto& kept) {
        return std::any_of(written.cbegin(), written.cend(),
                           [&kept](const auto& column) { return column.first == kept.first; });
    });
    if (found->columns.isEmpty())
        m_rows.erase(found);
}

void UnwrittenResults::rowWritten(const QString& idTag)
{
    m_rows.remove(idTag);
}

void UnwrittenResults::forget(const QString& idTag)
{
    m_rows.remove(idTag);
    forgetEntries(idTag);
}

void UnwrittenResults::forgetEntries(const QString& idTag)
{
    const auto found = m_tagIndex.constFind(idTag);
    if (found != m_tagIndex.constEnd() && m_entriesOf[std::size_t(*found)] > 0) {
        const qint32 resource = *found;
        // Neither written nor dropped: gone with what the command removed.
        m_kept -= qsizetype(std::erase_if(
            m_entries, [resource](const Stored& stored) { return stored.resource == resource; }));
        m_entriesOf[std::size_t(resource)] = 0;
        m_daysOf[std::size_t(resource)].clear();
    }
    shrinkIfEmpty();
}

UnwrittenResults::Entry UnwrittenResults::entry(qsizetype index) const
{
    const Stored& stored = m_entries.at(std::size_t(index));
    return {m_tags.at(stored.resource), QDateTime::fromSecsSinceEpoch(m_base + stored.second),
            stored.outcome == Success, stored.outcome == FatalFailure, stored.durationMs};
}

qsizetype UnwrittenResults::entriesOf(const QString& idTag) const
{
    const auto found = m_tagIndex.constFind(idTag);
    return found == m_tagIndex.constEnd() ? 0 : m_entriesOf[std::size_t(*found)];
}

DayCounts UnwrittenResults::countsOf(const QString& idTag, const QDate& day) const
{
    const auto found = m_tagIndex.constFind(idTag);
    if (found == m_tagIndex.constEnd() || !m_baseDay.isValid())
        return {};
    const qint64 index = m_baseDay.daysTo(day);
    for (const DayTally& tally : m_daysOf[std::size_t(*found)]) {
        if (tally.day == index)
            return tally.counts;
    }
    return {};
}

void UnwrittenResults::entriesWritten(qsizetype count)
{
    // These entries leave without counting as dropped, and m_kept still includes them. Each pop
    // shifts the indexes that entry() takes down by one.
    for (; count > 0 && !m_entries.empty(); --count)
        popOldest();
    shrinkIfEmpty();
}

QStringList UnwrittenResults::resourcesInOrder() const
{
    QStringList order;
    std::vector<bool> seen(m_tags.size(), false);
    for (const Stored& stored : m_entries) {
        if (seen[std::size_t(stored.resource)])
            continue;
        seen[std::size_t(stored.resource)] = true;
        order.append(m_tags.at(stored.resource));
    }
    // Entries of B, A, B with rows for A, B and C give B, A, C: a row adds its resource only when
    // no entry has named it already.
    for (auto row = m_rows.cbegin(); row != m_rows.cend(); ++row) {
        if (entriesOf(row.key()) == 0)
            order.append(row.key());
    }
    return order;
}

QList<qsizetype> UnwrittenResults::entriesOfResources(const QSet<QString>& idTags) const
{
    std::vector<bool> wanted(m_tags.size(), false);
    for (const QString& idTag : idTags) {
        if (const auto found = m_tagIndex.constFind(idTag); found != m_tagIndex.constEnd())
            wanted[std::size_t(*found)] = true;
    }
    QList<qsizetype> indexes;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (wanted[std::size_t(m_entries[i].resource)])
            indexes.append(qsizetype(i));
    }
    return indexes;
}

void UnwrittenResults::resourcesWritten(const QSet<QString>& idTags)
{
    std::vector<bool> written(m_tags.size(), false);
    for (const QString& idTag : idTags) {
        // Removed before the tag lookup, as a row can wait for a resource that has no index in the
        // table.
        m_rows.remove(idTag);
        const auto found = m_tagIndex.constFind(idTag);
        if (found == m_tagIndex.constEnd())
            continue;
        written[std::size_t(*found)] = true;
        m_entriesOf[std::size_t(*found)] = 0;
        m_daysOf[std::size_t(*found)].clear();
    }
    // One pass serves all the resources. Unlike in forgetEntries(), m_kept stays as it is, since
    // written results still count as kept.
    std::erase_if(m_entries, [&written](const Stored& stored) {
        return written[std::size_t(stored.resource)];
    });
    shrinkIfEmpty();
}

void UnwrittenResults::shrinkIfEmpty()
{
    if (!m_entries.empty() || m_tags.isEmpty())
        return;
    m_tags.clear();
    m_tagIndex.clear();
    m_entriesOf.clear();
    m_daysOf.clear();
    m_baseDay = QDate();
    // Swapping with an empty deque gives the memory back, which clear() need not do.
    std::deque<Stored>().swap(m_entries);
}

void UnwrittenResults::clear()
{
    m_rows.clear();
    // Emptied first, as shrinkIfEmpty() does nothing while entries remain.
    m_entries.clear();
    shrinkIfEmpty();
    m_kept = 0;
    m_dropped = 0;
    m_refusals = 0;
}
