#include "monitor/DrainBatch.h"

#include "platform/Database.h"
#include "store/Schemas.h"
#include "store/StatisticsWriter.h"

#include <utility>

namespace {

DrainBatch* g_open = nullptr;

} // namespace

DrainBatch::DrainBatch(Database& resources, Database& statistics) : m_outer(g_open)
{
    // Attaching is refused inside a transaction: it comes first.
    StatisticsWriter writer(resources, statistics);
    if (!writer.attach()) {
        m_error = writer.errorString();
        return;
    }
    m_transaction.emplace(resources, Schemas::Resources::Table);
    if (!m_transaction->isOpen()) {
        m_error = m_transaction->errorString();
        return;
    }
    g_open = this;
    m_writes.emplace();
}

DrainBatch::~DrainBatch()
{
    if (g_open == this)
        g_open = m_outer;
}

bool DrainBatch::isOpen() const
{
    return m_transaction && m_transaction->isOpen();
}

DrainBatch::Outcome DrainBatch::commit()
{
    if (g_open == this)
        g_open = m_outer;
    if (m_writes && m_writes->failed())
        m_error = m_writes->errorString();
    m_writes.reset();
    if (!isOpen() || !m_error.isEmpty()) {
        if (m_transaction)
            m_transaction->rollback();
        return Outcome::Kept;
    }
    // A result is never in its resource row without its pending statistics.
    if (!m_transaction->commit()) {
        m_error = m_transaction->errorString();
        return Outcome::Kept;
    }
    m_committed = std::exchange(m_results, {});
    const auto effects = std::move(m_effects);
    for (const auto& effect : effects)
        effect();
    return Outcome::Committed;
}

void DrainBatch::noteResult(const QString& idTag)
{
    if (g_open)
        g_open->m_results.append(idTag);
}

void DrainBatch::afterCommit(std::function<void()> effect)
{
    if (g_open)
        g_open->m_effects.append(std::move(effect));
    else
        effect();
}
