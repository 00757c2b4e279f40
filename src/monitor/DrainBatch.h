#pragma once

#include "platform/Transaction.h"
#include "settings/WriteReport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Database;

// The writes of one drain of the check output queue: each result's resource row and its
// pending statistics, in one transaction of the resource file (see StatisticsWriter). Its
// write lock is taken at the start, so a writer elsewhere holds the drain back before anything
// is applied; a reader elsewhere can still make the commit fail. The statistics file stays out
// of the transaction unless something in it writes there, so the commit needs no super-journal
// across both files. What a result shows or sends (its activity line, its alert) waits until
// its writes are committed, so a batch that is kept for the next drain can be applied again
// without showing anything twice.
class DrainBatch
{
public:
    enum class Outcome {
        Committed,
        // Nothing was committed: the batch's results must be applied again.
        Kept,
    };

    DrainBatch(Database& resources, Database& statistics);
    ~DrainBatch();
    DrainBatch(const DrainBatch&) = delete;
    DrainBatch& operator=(const DrainBatch&) = delete;

    bool isOpen() const;
    Outcome commit();
    const QString& errorString() const { return m_error; }

    // Runs the effect now when no batch is open, else once the open batch has committed; a
    // kept batch drops it.
    static void afterCommit(std::function<void()> effect);
    // The result for the resource is part of the open batch (if any).
    static void noteResult(const QString& idTag);
    // The resources whose results the batch has committed.
    const QStringList& committedResults() const { return m_committed; }

private:
    std::optional<Transaction> m_transaction;
    // A failed write keeps the whole batch; it is reported once by the drain.
    std::optional<WriteBatch> m_writes;
    QList<std::function<void()>> m_effects;
    QStringList m_results;
    QStringList m_committed;
    QString m_error;
    DrainBatch* m_outer = nullptr;
};
