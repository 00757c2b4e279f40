#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class Database;

// Which rows of the Resources table changed, for readers that keep rows in memory and read
// again only what changed. Every write of this program goes through the one resource
// connection, which tells each row it writes; a rollback changes again the rows its
// transaction wrote, and only those. A commit by any other connection to the file, or the
// connection opened again, count as a change of every row. Each reader keeps its own stamp, so
// several readers can follow the same table.
namespace ResourceChanges {

using Stamp = quint64;

// The present point in the sequence of changes of the connection's table; a reader takes it
// before it reads.
Stamp now(Database& db);

// The rowids of the rows inserted, changed or deleted after `since` (read them again; one that
// is not found any more was deleted). No value when every row must be read again.
std::optional<QList<qint64>> since(Database& db, Stamp since);

// Both at one look at the connection, for a reader that takes the stamp and the changes
// before each read: the present stamp, and the rows changed after `since` (as `since` gives them).
struct Changes
{
    Stamp stamp = 0;
    std::optional<QList<qint64>> rows;
};
Changes changesSince(Database& db, Stamp since);

// Rows whose stored columns results not written yet stand over (UnwrittenResults) changed
// without a write: readers read them again, as for a write of theirs.
void noteUnwritten(Database& db, const QList<qint64>& rowids);

// The rows of the Resources table with the given rowids, `columns` as a select list names
// them; a rowid with no row any more yields nothing. Read a few hundred at a time, or a few
// when only a few are asked for, with one of two statements, each prepared once. None when a
// read failed.
std::optional<QList<QStringList>> readRows(Database& db, const QString& columns,
                                           const QList<qint64>& rowids);

} // namespace ResourceChanges
