#include "monitor/DrainBatch.h"

#include "platform/Database.h"

namespace {

DrainBatch* g_open = nullptr;

} // namespace

DrainBatch::DrainBatch(Database& resources, Database& statistics)
    : m_resources(resources, Transaction::Lock::Exclusive),
      m_statistics(statistics, Transaction::Lock::Exclusive), m_outer(g_open)
{
    if (!m_resources.isOpen())
        m_error = m_resources.errorString();
    else if (!m_statistics.isOpen())
        m_error = m_statistics.errorString();
    if (isOpen()) {
        g_open = this;
        m_writes.emplace();
    }
}

DrainBatch::~DrainBatch()
{
    if (g_open == this)
        g_open = m_outer;
}

bool DrainBatch::isOpen() const
{
    return m_resources.isOpen() && m_statistics.isOpen();
}

DrainBatch::Outcome DrainBatch::commit()
{
    if (g_open == this)
        g_open = m_outer;
    if (m_writes && m_writes->failed())
        m_error = m_writes->errorString();
    m_writes.reset();
    if (!isOpen() || !m_error.isEmpty()) {
        m_resources.rollback();
        m_statistics.rollback();
        return Outcome::Kept;
    }
    // The rows first: they decide what is checked next, and a result applied twice would
    // count its failure twice.
    if (!m_resources.commit()) {
        m_error = m_resources.errorString();
        m_statistics.rollback();
        return Outcome::Kept;
    }
    const bool statistics = m_statistics.commit();
    if (!statistics)
        m_error = m_statistics.errorString();
    const auto effects = std::move(m_effects);
    for (const auto& effect : effects)
        effect();
    return statistics ? Outcome::Committed : Outcome::RowsOnly;
}

void DrainBatch::afterCommit(std::function<void()> effect)
{
    if (g_open)
        g_open->m_effects.append(std::move(effect));
    else
        effect();
}
