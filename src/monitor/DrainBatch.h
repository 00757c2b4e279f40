#pragma once

#include "platform/Database.h"
#include "platform/Transaction.h"
#include "settings/WriteReport.h"
#include "store/StatisticsWriter.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class UnwrittenResults;

// The writes of one drain of the check output queue: each result's resource row and its
// pending statistics, in one transaction of the resource file (see StatisticsWriter). Its
// write lock is taken at the start, so a writer elsewhere holds the drain back before anything
// is applied; a reader elsewhere can still make the commit fail. The statistics file stays out
// of the transaction unless something in it writes there, so the commit needs no super-journal
// across both files.
//
// What a result shows or sends (its activity line, its alert) waits until the batch has ended:
// a batch held back by another program is applied again by the next drain, without showing
// anything twice. A batch whose writes the file refuses (a full disk) keeps its results in
// memory instead (UnwrittenResults), as applied, and shows and sends them; the next batches
// write what waits there first, oldest first.
class DrainBatch
{
public:
    enum class Outcome {
        Committed,
        // Another program holds the file: nothing was committed, the batch's results must be
        // applied again.
        HeldBack,
        // The file refused the writes: nothing was committed, the results wait in memory.
        Refused,
    };

    DrainBatch(Database& resources, Database& statistics, UnwrittenResults& waiting);
    ~DrainBatch();
    DrainBatch(const DrainBatch&) = delete;
    DrainBatch& operator=(const DrainBatch&) = delete;

    // Another program holds the file: the batch must not apply anything.
    bool isHeldBack() const;
    // Writes what waits in memory, the entries from the oldest and then the rows whose entries
    // are all written, for about `budgetMs` (all when negative) and at most `maxEntries`
    // entries (when not negative); part of the batch, before its results. Called again, it
    // goes on where it stopped.
    void writeWaiting(int budgetMs, qsizetype maxEntries = -1);
    // Writes whole resources of what waits in memory, each with every entry and its row, from
    // `order` on at `next` (which moves past them), until at least `entries` entries are
    // written or none is left; part of the batch. A kill between two such batches leaves every
    // resource written whole or not at all.
    void writeResources(const QStringList& order, qsizetype& next, qsizetype entries);
    // Whether it wrote any of what waited in memory.
    bool wroteWaiting() const;
    Outcome commit();
    const QString& errorString() const { return m_error; }

    // What applying a result writes: the columns of its row and its statistics entry.
    struct Applied
    {
        qint64 rowid = 0;
        Record columns;
        StatisticsWriter::Result statistics;
        // Earlier entries of the resource still wait in memory: this one waits behind them, and
        // its row with it.
        bool statisticsWait = false;
    };

    // Runs the effect now when no batch is open, else once the open batch has ended with its
    // results committed or kept in memory; a batch held back drops it.
    static void afterCommit(std::function<void()> effect);
    // The writes of the open batch are refused already: a result only notes what it would
    // write.
    static bool writesRefused();
    // Earlier statistics entries of the resource wait in memory, and the open batch (if any)
    // does not write them: the resource's next entry must wait behind them.
    static bool statisticsWait(const UnwrittenResults& waiting, const QString& idTag);
    // Puts into a selected row what results of the open batch have set in it.
    static void applyNoted(const QString& idTag, RecordSet& rows, int row);
    // A result applied in the open batch; false when none is open.
    static bool noteResult(const Applied& applied);
    // The resources whose results the batch has committed or kept in memory.
    const QStringList& appliedResults() const { return m_appliedTags; }

private:
    bool refused() const;
    // Writes the row that waits for the resource, if one does.
    bool writeRow(const QString& idTag);
    void keepInMemory();
    void committed();

    Database& m_resources;
    Database& m_statistics;
    UnwrittenResults& m_waiting;
    std::optional<Transaction> m_transaction;
    // A failed write makes the batch refused; it is reported once by the drain.
    std::optional<WriteBatch> m_writes;
    bool m_heldBack = false;
    QList<std::function<void()>> m_effects;
    QList<Applied> m_results;
    // The latest result of each resource in m_results.
    QHash<QString, qsizetype> m_latest;
    QStringList m_appliedTags;
    // What writeWaiting() wrote: rows, entries from the oldest, and entries per resource; what
    // writeResources() wrote.
    QSet<QString> m_rowsWritten;
    QSet<QString> m_resourcesWritten;
    qsizetype m_entriesWritten = 0;
    QHash<QString, qsizetype> m_entriesWrittenOf;
    QString m_error;
    DrainBatch* m_outer = nullptr;
};
