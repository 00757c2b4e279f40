#pragma once

#include "monitor/Transaction.h"
#include "settings/WriteReport.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Database;

// The writes of one drain of the check output queue, on the resources and the statistics
// database. Both write locks are taken at the start, so a reader elsewhere holds the drain
// back instead of splitting it; what a result shows or sends (its activity line, its alert)
// waits until its writes are committed, so a batch that is kept for the next drain can be
// applied again without showing anything twice.
class DrainBatch
{
public:
    enum class Outcome {
        Committed,
        // Nothing was committed: the batch's results must be applied again.
        Kept,
        // The resource rows were committed but the statistics were not.
        RowsOnly,
    };

    DrainBatch(Database& resources, Database& statistics);
    ~DrainBatch();
    DrainBatch(const DrainBatch&) = delete;
    DrainBatch& operator=(const DrainBatch&) = delete;

    bool isOpen() const;
    Outcome commit();
    const QString& errorString() const { return m_error; }

    // Runs the effect now when no batch is open, else once the open batch has committed its
    // resource rows; a kept batch drops it.
    static void afterCommit(std::function<void()> effect);

private:
    Transaction m_resources;
    Transaction m_statistics;
    // A failed write keeps the whole batch; it is reported once by the drain.
    std::optional<WriteBatch> m_writes;
    QList<std::function<void()>> m_effects;
    QString m_error;
    DrainBatch* m_outer = nullptr;
};
