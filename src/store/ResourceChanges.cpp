#include "store/ResourceChanges.h"

#include "platform/Database.h"
#include "store/Schemas.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

struct Tracker
{
    const Database* db = nullptr;
    quint64 serial = 0;
    QString dataVersion;
    // The file's commit mark when the data version was last read.
    QByteArray commitMark;
    ResourceChanges::Stamp counter = 0;
    // Readers with an older stamp read everything again.
    ResourceChanges::Stamp everythingAt = 0;
    QHash<qint64, ResourceChanges::Stamp> written;
    // Rows written since the last commit or rollback: a rollback puts them back as they were,
    // which changes them again for whoever read them meanwhile. Only these: a write the disk
    // refused changed no other row.
    QSet<qint64> uncommitted;

    void everythingChanged()
    {
        everythingAt = ++counter;
        written.clear();
        uncommitted.clear();
    }
    void rowWritten(qint64 rowid)
    {
        written.insert(rowid, ++counter);
        uncommitted.insert(rowid);
    }
    // A rollback to a savepoint undid some of them, not told which; the others are still
    // undone by a rollback of the whole.
    void rolledBack(bool whole)
    {
        for (const qint64 rowid : std::as_const(uncommitted))
            written.insert(rowid, ++counter);
        if (whole)
            uncommitted.clear();
    }
};

Tracker& tracker()
{
    static Tracker current;
    return current;
}

// Follows the connection as it is now: a new connection (or another Database) starts afresh,
// and a commit by another connection shows in the file's data version.
Tracker& follow(Database& db)
{
    Tracker& t = tracker();
    if (t.db != &db || t.serial != db.connectionSerial()) {
        t.db = &db;
        t.serial = db.connectionSerial();
        t.dataVersion.clear();
        t.commitMark.clear();
        t.everythingChanged();
        db.setRowObserver([](Database::RowEvent event, const char* table, qint64 rowid) {
            Tracker& tracked = tracker();
            if (event == Database::RowEvent::RolledBack ||
                event == Database::RowEvent::RolledBackInPart)
                tracked.rolledBack(event == Database::RowEvent::RolledBack);
            else if (event == Database::RowEvent::Committed)
                tracked.uncommitted.clear();
            else if (Schemas::Resources::Table.compare(QLatin1String(table), Qt::CaseInsensitive) ==
                     0)
                tracked.rowWritten(rowid);
        });
    }
    // Read before the data version: a commit between the two shows at the next look.
    const QByteArray mark = db.commitMark();
    if (!mark.isEmpty() && mark == t.commitMark)
        return t;
    const auto version = db.select(u"PRAGMA data_version"_s);
    const QString current = version && !version->isEmpty() ? version->row(0).value(0) : QString();
    t.commitMark = current.isEmpty() ? QByteArray() : mark;
    if (current.isEmpty() || current != t.dataVersion) {
        t.dataVersion = current;
        t.everythingChanged();
    }
    return t;
}

} // namespace

namespace ResourceChanges {

Stamp now(Database& db)
{
    return follow(db).counter;
}

std::optional<QList<qint64>> since(Database& db, Stamp since)
{
    return changesSince(db, since).rows;
}

Changes changesSince(Database& db, Stamp since)
{
    const Tracker& t = follow(db);
    Changes changes{t.counter, std::nullopt};
    if (since < t.everythingAt)
        return changes;
    QList<qint64> rows;
    for (auto it = t.written.cbegin(); it != t.written.cend(); ++it) {
        if (it.value() > since)
            rows.append(it.key());
    }
    changes.rows = std::move(rows);
    return changes;
}

void noteUnwritten(Database& db, const QList<qint64>& rowids)
{
    if (rowids.isEmpty())
        return;
    Tracker& t = follow(db);
    for (const qint64 rowid : rowids)
        t.written.insert(rowid, ++t.counter);
}

std::optional<QList<QStringList>> readRows(Database& db, const QString& columns,
                                           const QList<qint64>& rowids)
{
    // Every read binds as many rowids as its statement names, the last repeated: a few rows
    // (one result, one edit) a read of a few, more a read of 500. Two statement texts for all;
    // binding 500 values for one row cost more than reading it.
    constexpr qsizetype kFewRowsPerRead = 8;
    constexpr qsizetype kRowsPerRead = 500;
    static const QString fewMarks = QStringList(kFewRowsPerRead, u"?"_s).join(QLatin1Char(','));
    static const QString marks = QStringList(kRowsPerRead, u"?"_s).join(QLatin1Char(','));
    const QString select = u"SELECT "_s + columns + u" FROM Resources WHERE rowid IN ("_s;
    QList<QStringList> found;
    for (qsizetype first = 0; first < rowids.size();) {
        const qsizetype left = rowids.size() - first;
        const bool few = left <= kFewRowsPerRead;
        const qsizetype perRead = few ? kFewRowsPerRead : kRowsPerRead;
        const qsizetype count = std::min(perRead, left);
        QStringList values;
        values.reserve(perRead);
        for (qsizetype i = 0; i < perRead; ++i)
            values.append(QString::number(rowids.at(first + std::min(i, count - 1))));
        const auto read = db.select(select + (few ? fewMarks : marks) + u")"_s, values);
        if (!read)
            return std::nullopt;
        for (int i = 0; i < read->rowCount(); ++i)
            found.append(read->row(i));
        first += count;
    }
    return found;
}

} // namespace ResourceChanges
