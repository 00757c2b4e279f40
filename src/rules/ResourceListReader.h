#pragma once

#include "rules/ResourceListRow.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <map>
#include <optional>

class Database;
class UnwrittenResults;

// Reads the resource list's rows, working out again only what changed since its last read: the
// rows the connection names as changed, rows new to the list and rows whose rowid moved. Where
// the changes cannot be named (first read, another program wrote, a failed read) it reads the
// whole table.
class ResourceListReader
{
public:
    // Changed rows worked out again per read when more changed: after a burst (every check
    // started at once) the list catches up over the next reads instead of holding the window.
    static constexpr qsizetype kChangedRowsPerRead = 400;

    explicit ResourceListReader(qsizetype changedRowsPerRead = kChangedRowsPerRead)
        : m_changedRowsPerRead(changedRowsPerRead)
    {
    }

    enum class Catching {
        AllAtOnce, // every changed row now (after the user's own command)
        InSteps,   // at most kChangedRowsPerRead changed rows (the interface tick)
    };

    // Every row in stored order, with what results not written yet have set in it (when
    // `waiting` is given); none when a read failed. In steps, a row that changed may show as it
    // was for a few reads more when many changed at once; a row new to the list never waits.
    std::optional<QList<ResourceListRow>> read(Database& db,
                                               Catching catching = Catching::AllAtOnce,
                                               const UnwrittenResults* waiting = nullptr);
    // Changed rows left for a later read.
    bool hasLeftovers() const { return !m_later.isEmpty(); }
    // Why the last read that failed did.
    const QString& errorString() const { return m_error; }

private:
    struct Known
    {
        QStringList record; // as selected, rowid last
        ResourceListRow row;
        qint64 rowid = 0;
        quint64 seen = 0; // the last read that listed it
    };

    std::optional<QList<ResourceListRow>> readAll(Database& db);
    // None when the rows cannot be told apart this way; `failed` tells a failed read from that.
    std::optional<QList<ResourceListRow>> readChanged(Database& db, const QSet<qint64>& changed,
                                                      qsizetype changedRowsLimit, bool& failed);
    // The row of a record just read, worked out again only when the record changed.
    const ResourceListRow& take(QStringList record);
    // Brings the rows there are up to date at the rows named as changed; false when they must
    // be listed again, `failed` when a read failed.
    bool followListing(Database& db, const QSet<qint64>& changed, bool& failed);

    qsizetype m_changedRowsPerRead;
    // Rowids of rows that changed but were left for a later read.
    QList<qint64> m_later;
    Database* m_watched = nullptr;
    quint64 m_stamp = 0;
    bool m_readAllNext = true;
    quint64 m_read = 0;
    QHash<QString, Known> m_known; // by IDTag
    // Which rows there were at the last read (rowid to IDTag, in stored order); not known after
    // a failed read. Every write of this connection names its rows (a rollback those it put
    // back), and whatever cannot be named (another program, a "VACUUM") reads everything again.
    std::map<qint64, QString> m_listing;
    bool m_listingKnown = false;
    // The rows the last read gave, the rowid of each in the same order, and whether the
    // listing still holds the same rows.
    QList<ResourceListRow> m_lastRows;
    QList<qint64> m_lastRowIds;
    bool m_sameRows = false;
    std::optional<ResourceListRows::RowBuilder> m_builder;
    const UnwrittenResults* m_waiting = nullptr;
    QString m_error;
};
