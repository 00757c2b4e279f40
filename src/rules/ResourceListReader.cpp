#include "rules/ResourceListReader.h"

#include "store/ResourceChanges.h"

#include "core/UnwrittenResults.h"
#include "platform/Database.h"
#include "platform/Transaction.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Past this many rows to read and this share of a long list, one read of the whole table is
// cheaper than reading by rowid.
constexpr qsizetype kRowsPerRead = 500;
constexpr qsizetype kChangedShareLimit = 4;

qint64 rowIdOf(const QStringList& record)
{
    return record.at(ResourceListRows::kRowIdColumn).toLongLong();
}

} // namespace

std::optional<QList<ResourceListRow>> ResourceListReader::read(Database& db, Catching catching,
                                                               const UnwrittenResults* waiting)
{
    m_waiting = waiting;
    if (m_watched != &db) {
        m_watched = &db;
        m_readAllNext = true;
    }
    m_builder.emplace();
    ++m_read;
    // One read lock for the look at what changed and every read after it, not one each.
    Transaction reading(db);
    // The stamp is taken before the read, so a change made meanwhile is read again next time.
    const auto [stamp, changed] = ResourceChanges::changesSince(db, m_stamp);
    m_stamp = stamp;
    std::optional<QList<ResourceListRow>> rows;
    bool failed = false;
    if (changed && !m_readAllNext)
        rows = readChanged(db, QSet<qint64>(changed->cbegin(), changed->cend()),
                           catching == Catching::InSteps ? m_changedRowsPerRead : -1, failed);
    if (!rows && !failed) {
        rows = readAll(db);
        m_later.clear();
    }
    m_builder.reset();
    // What was taken from the connection is gone: after a failure only a whole read is sure.
    m_readAllNext = !rows.has_value();
    if (!rows) {
        // Taken before the read ends, which clears the connection's error.
        m_error = db.errorString();
        m_listing.clear();
        m_listingKnown = false;
        m_lastRows.clear();
        m_lastRowIds.clear();
        return rows;
    }
    // Ends the read lock.
    reading.commit();
    m_lastRows = *rows;
    // Forget the rows that went.
    if (m_known.size() > rows->size())
        m_known.removeIf([this](const auto& entry) { return entry.value().seen != m_read; });
    return rows;
}

const ResourceListRow& ResourceListReader::take(QStringList record)
{
    if (m_waiting) {
        static const UnwrittenResults::Layout layout(ResourceListRows::columns());
        m_waiting->applyTo(record, layout);
    }
    const QString& tag = record.at(ResourceListRows::kIDTagColumn);
    auto known = m_known.find(tag);
    if (known == m_known.end())
        known = m_known.insert(tag, {record, (*m_builder)(record), rowIdOf(record), 0});
    else if (known->record != record)
        *known = {record, (*m_builder)(record), rowIdOf(record), 0};
    known->seen = m_read;
    return known->row;
}

std::optional<QList<ResourceListRow>> ResourceListReader::readAll(Database& db)
{
    const auto records = db.select(ResourceListRows::selectStatement());
    if (!records)
        return std::nullopt;
    QList<ResourceListRow> rows;
    rows.reserve(records->rowCount());
    m_listing.clear();
    m_lastRowIds.clear();
    m_lastRowIds.reserve(records->rowCount());
    for (int i = 0; i < records->rowCount(); ++i) {
        rows.append(take(records->row(i)));
        m_listing.emplace_hint(m_listing.end(), rowIdOf(records->row(i)), rows.constLast().idTag);
        m_lastRowIds.append(rowIdOf(records->row(i)));
    }
    m_listingKnown = true;
    return rows;
}

bool ResourceListReader::followListing(Database& db, const QSet<qint64>& changed, bool& failed)
{
    if (!m_listingKnown)
        return false;
    const QList<qint64> named(changed.cbegin(), changed.cend());
    const auto read = ResourceChanges::readRows(db, u"rowid,IDTag"_s, named);
    if (!read) {
        failed = true;
        return false;
    }
    // The same rows as at the last read, unless one of the named came, went or took another key.
    QHash<qint64, QString> before;
    for (const qint64 rowid : named) {
        if (const auto entry = m_listing.find(rowid); entry != m_listing.end()) {
            before.insert(rowid, entry->second);
            m_listing.erase(entry);
        }
    }
    m_sameRows = before.size() == read->size();
    for (const QStringList& record : *read) {
        const qint64 rowid = record.at(0).toLongLong();
        if (m_sameRows && before.value(rowid) != record.at(1))
            m_sameRows = false;
        m_listing.insert_or_assign(rowid, record.at(1));
    }
    return true;
}

std::optional<QList<ResourceListRow>> ResourceListReader::readChanged(Database& db,
                                                                      const QSet<qint64>& changed,
                                                                      qsizetype changedRowsLimit,
                                                                      bool& failed)
{
    // With the rows there are followed from the last read, only the rows named as changed or
    // left waiting can be new, moved or changed: every other one is known as that read left it.
    const bool followed = followListing(db, changed, failed);
    if (!followed) {
        if (failed)
            return std::nullopt;
        // Which rows there are: the key's index holds both columns and is far smaller than the
        // table, so it is read instead and put in stored order here.
        const auto records = db.select(u"SELECT rowid, IDTag FROM Resources"_s);
        if (!records) {
            failed = true;
            return std::nullopt;
        }
        m_listing.clear();
        for (int i = 0; i < records->rowCount(); ++i)
            m_listing.insert_or_assign(records->row(i).at(0).toLongLong(), records->row(i).at(1));
        m_listingKnown = true;
    }

    // Rows new to the list must be read; rows known but changed may wait when many changed.
    QList<qint64> wanted;
    QList<qint64> changedKnown;
    const QSet<qint64> waiting(m_later.cbegin(), m_later.cend());
    const auto lookAt = [&](qint64 rowid, const QString& idTag) {
        const auto known = m_known.constFind(idTag);
        // A rowid that moved (a "VACUUM" renumbers) names another row than the one recorded.
        if (known == m_known.constEnd() || known->rowid != rowid)
            wanted.append(rowid);
        else if (changed.contains(rowid) || waiting.contains(rowid))
            changedKnown.append(rowid);
    };
    if (followed) {
        QList<qint64> named(changed.cbegin(), changed.cend());
        named.append(m_later);
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
        for (const qint64 rowid : std::as_const(named)) {
            if (const auto entry = m_listing.find(rowid); entry != m_listing.end())
                lookAt(rowid, entry->second);
        }
    } else {
        for (const auto& [rowid, idTag] : m_listing)
            lookAt(rowid, idTag);
    }
    const bool newRows = !wanted.isEmpty();
    const qsizetype listedRows = qsizetype(m_listing.size());
    const qsizetype mustRead =
        changedRowsLimit < 0 ? wanted.size() + changedKnown.size() : wanted.size();
    if (mustRead > kRowsPerRead && mustRead > listedRows / kChangedShareLimit)
        return std::nullopt;
    // Those left over from earlier reads first, so that none waits for ever.
    std::stable_partition(changedKnown.begin(), changedKnown.end(),
                          [&waiting](qint64 rowid) { return waiting.contains(rowid); });
    const qsizetype room = changedRowsLimit < 0
                               ? changedKnown.size()
                               : std::max<qsizetype>(0, changedRowsLimit - wanted.size());
    QList<qint64> later;
    for (qsizetype i = 0; i < changedKnown.size(); ++i) {
        if (i < room)
            wanted.append(changedKnown.at(i));
        else
            later.append(changedKnown.at(i));
    }

    const auto read = ResourceChanges::readRows(db, ResourceListRows::columns(), wanted);
    if (!read) {
        failed = true;
        return std::nullopt;
    }
    QHash<qint64, QStringList> fresh;
    fresh.reserve(read->size());
    for (const QStringList& record : *read)
        fresh.insert(rowIdOf(record), record);

    // The same rows as last time, each at its place: what that read gave, with the rows read
    // again put in where they stand, without walking the whole list.
    if (followed && m_sameRows && !newRows && m_lastRows.size() == listedRows &&
        m_lastRowIds.size() == listedRows) {
        for (auto found = fresh.cbegin(); found != fresh.cend(); ++found) {
            const auto place =
                std::lower_bound(m_lastRowIds.cbegin(), m_lastRowIds.cend(), found.key());
            const auto listed = m_listing.find(found.key());
            if (place == m_lastRowIds.cend() || *place != found.key() ||
                listed == m_listing.end() ||
                found->at(ResourceListRows::kIDTagColumn) != listed->second)
                return std::nullopt;
            // Changed in place: the list the last read gave is not copied whole.
            m_lastRows[place - m_lastRowIds.cbegin()] = take(*found);
        }
        m_later = later;
        return m_lastRows;
    }
    QList<ResourceListRow> rows;
    rows.reserve(listedRows);
    m_lastRowIds.clear();
    m_lastRowIds.reserve(listedRows);
    for (const auto& [rowid, idTag] : m_listing) {
        m_lastRowIds.append(rowid);
        if (const auto found = fresh.constFind(rowid); found != fresh.constEnd()) {
            // Changed by someone else between the two reads: the list is no longer one state.
            if (found->at(ResourceListRows::kIDTagColumn) != idTag)
                return std::nullopt;
            rows.append(take(*found));
            continue;
        }
        const auto known = m_known.find(idTag);
        if (known == m_known.end() || known->rowid != rowid)
            return std::nullopt; // wanted, but gone by the second read
        known->seen = m_read;
        rows.append(known->row);
    }
    m_later = later;
    return rows;
}
