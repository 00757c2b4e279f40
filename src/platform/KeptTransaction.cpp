#include "platform/KeptTransaction.h"

#include "platform/Database.h"
#include "platform/EngineFiles.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

thread_local qint64 t_committingNs = 0;
thread_local qint64 t_committingWritingNs = 0;

} // namespace

qint64 KeptTransaction::committingNs()
{
    return t_committingNs;
}

qint64 KeptTransaction::committingWritingNs()
{
    return t_committingWritingNs;
}

KeptTransaction::KeptTransaction(Database& db) : m_db(db)
{
}

KeptTransaction::~KeptTransaction()
{
    commit();
}

bool KeptTransaction::beginStep()
{
    m_error.clear();
    if (m_open && m_db.isKept() && m_db.inTransaction()) {
        m_db.setOwnerStep(true);
        return true;
    }
    // Ended meanwhile without this owner: the engine rolled it back by itself (a full disk), or
    // the connection closed. The rollback is the owner's to say.
    if (m_open) {
        m_db.rollback();
        ended(false);
    }
    if (!m_db.beginExclusive()) {
        m_error = m_db.errorString();
        return false;
    }
    m_open = true;
    m_group.start();
    m_db.setOwnerStep(true);
    return true;
}

bool KeptTransaction::endStep(bool now)
{
    m_db.setOwnerStep(false);
    if (!m_open)
        return true;
    if (now || m_group.elapsed() >= std::max(kGroupMs, kCommitShare * m_lastCommitMs))
        return commit();
    m_db.keepOpen([this] { commit(); });
    return true;
}

void KeptTransaction::failStep()
{
    m_db.setOwnerStep(false);
    if (!m_open)
        return;
    m_db.rollback();
    ended(false);
}

bool KeptTransaction::commit()
{
    m_db.setOwnerStep(false);
    if (!m_open)
        return true;
    // The connection was closed (damage met) or opened anew meanwhile: what the steps wrote
    // went with the transaction.
    if (!m_db.inTransaction()) {
        m_error = m_db.isConnected() ? u"the database was opened anew"_s
                                     : u"the database is not connected"_s;
        ended(false);
        return false;
    }
    // Kept no more: the commit below ends it.
    if (m_db.isKept())
        m_db.keepOpen({});
    QElapsedTimer committing;
    committing.start();
    const long long writing = EngineFiles::writingNs();
    const bool committed = m_db.commit();
    t_committingNs += committing.nsecsElapsed();
    t_committingWritingNs += EngineFiles::writingNs() - writing;
    if (committed) {
        m_lastCommitMs = committing.elapsed();
        ended(true);
        return true;
    }
    m_error = m_db.errorString();
    m_db.rollback();
    ended(false);
    return false;
}

void KeptTransaction::ended(bool committed)
{
    m_open = false;
    if (m_onEnd)
        m_onEnd(committed);
}
