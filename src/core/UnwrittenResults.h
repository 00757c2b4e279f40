#pragma once

#include "platform/Database.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

// One check result as the day's statistics record it (see StatisticsWriter).
struct StatisticsEntry
{
    QString idTag;
    QDateTime instant;
    bool success = false;
    bool fatal = false;
    qint32 durationMs = 0;
};

// How many results of a resource's day there are, as the day's row counts them.
struct DayCounts
{
    int total = 0;
    int successes = 0;
    int errors = 0;
    int fatal = 0;

    DayCounts& operator+=(const DayCounts& more);
};

// Check results applied while the resource file refused their writes (a full disk): what their
// resource rows must still hold and the statistics entries they must still add. They wait here
// and are written when the file takes writes again, in the order they were applied, each once.
// Everything that judges or shows a resource by its row reads the row through this (the
// scheduler, the resource list, the resource's next result), so monitoring goes on as if they
// were written.
//
// Memory stays bounded however long the disk stays full: per resource the columns its last
// result wrote, per result a small statistics entry; past `maxEntries` waiting entries the
// oldest are dropped, and counted.
class UnwrittenResults
{
public:
    // About 32 MB of entries: an hour of 10,000 resources checked every 30 s is 1.2 million.
    static constexpr qsizetype kMaxEntries = 2'000'000;

    using Entry = StatisticsEntry;

    explicit UnwrittenResults(qsizetype maxEntries = kMaxEntries);

    bool isEmpty() const { return m_rows.isEmpty() && m_entries.empty(); }
    // Entries waiting: one per result not written.
    qsizetype entryCount() const { return qsizetype(m_entries.size()); }
    // Rows waiting: one per resource.
    qsizetype rowCount() const { return m_rows.size(); }
    // Entries kept, and those of them dropped (the oldest first), since the last clear().
    qsizetype keptCount() const { return m_kept; }
    qsizetype droppedCount() const { return m_dropped; }
    // Attempts to write that the file refused since the last clear(); the number so far.
    int noteRefusal() { return ++m_refusals; }
    int refusals() const { return m_refusals; }

    // The columns of the resource's row that wait, as its last result left them; null when none.
    const Record* row(const QString& idTag) const;
    // The resources whose rows wait, in no particular order.
    QStringList rowTags() const { return m_rows.keys(); }
    // Puts the waiting columns into a selected row, where it selected them.
    void applyTo(RecordSet& rows, int row) const;

    // Where a selection's columns stand, for records read as plain lists.
    class Layout
    {
    public:
        // `columns` as a select list names them, comma-separated.
        explicit Layout(const QString& columns);
        int idTagColumn() const { return m_idTag; }
        int indexOf(const QString& column) const { return m_index.value(column, -1); }

    private:
        QHash<QString, int> m_index;
        int m_idTag = -1;
    };
    void applyTo(QStringList& record, const Layout& layout) const;

    // A result that was not written: the columns its row must hold, and its entry.
    void keepRow(const QString& idTag, qint64 rowid, const Record& columns);
    void keepEntry(const Entry& entry);
    // A check of the resource has marked it running: the row waits with the mark. The row's
    // rowid when a row waits.
    std::optional<qint64> markRunning(const QString& idTag);
    // These columns of the resource's row were written since by a command (as it wrote them):
    // what waits for them is older and goes.
    void overwritten(const QString& idTag, const Record& written);
    // The resource's row was written with what waits for it, or with a newer result: its
    // columns wait no more; its entries still do.
    void rowWritten(const QString& idTag);
    // The resource was deleted: nothing of it is written any more.
    void forget(const QString& idTag);
    // The resource's statistics were deleted (a reset): its entries are written no more.
    void forgetEntries(const QString& idTag);

    // The entries from the oldest: the statistics writer takes them in this order.
    Entry entry(qsizetype index) const;
    // Entries of the resource still waiting.
    qsizetype entriesOf(const QString& idTag) const;
    // Those of them of the day.
    DayCounts countsOf(const QString& idTag, const QDate& day) const;
    // The oldest `count` entries are written.
    void entriesWritten(qsizetype count);

    // The resources that wait, each once: in the order of their oldest waiting entry, then those
    // whose row alone waits.
    QStringList resourcesInOrder() const;
    // Where the entries of these resources stand, from the oldest (for entry()).
    QList<qsizetype> entriesOfResources(const QSet<QString>& idTags) const;
    // These resources are written whole, every entry and the row: nothing of them waits.
    void resourcesWritten(const QSet<QString>& idTags);

    // Forgets everything, the counts too.
    void clear();

private:
    // An entry as kept: 16 bytes.
    struct Stored
    {
        qint32 resource;
        qint32 second; // since m_base
        qint32 durationMs;
        qint16 day;     // since the day of m_base
        quint8 outcome; // 0 success, 1 failure, 2 fatal failure
    };
    // The entries of one day of a resource.
    struct DayTally
    {
        qint16 day = 0;
        DayCounts counts;
    };
    struct WaitingRow
    {
        qint64 rowid = 0;
        Record columns;
    };

    qint32 resourceIndex(const QString& idTag);
    // Counts the entry in, or out (`step` -1), of its day.
    void tally(const Stored& stored, int step);
    // The oldest entry goes: no longer waiting.
    void popOldest();
    void dropOldest();
    // Nothing waits any more: the table of names goes, and a new base is taken later.
    void shrinkIfEmpty();

    qsizetype m_maxEntries;
    QHash<QString, WaitingRow> m_rows;
    std::deque<Stored> m_entries;
    QStringList m_tags;
    QHash<QString, qint32> m_tagIndex;
    // Entries waiting per resource index, in all and per day.
    std::vector<qsizetype> m_entriesOf;
    std::vector<QList<DayTally>> m_daysOf;
    qint64 m_base = 0;
    QDate m_baseDay;
    qsizetype m_kept = 0;
    qsizetype m_dropped = 0;
    int m_refusals = 0;
};
