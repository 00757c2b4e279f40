#include "platform/Transaction.h"

#include "platform/Database.h"

using namespace Qt::StringLiterals;

Transaction::Transaction(Database& db, Lock lock) : m_db(db)
{
    // A writer has a transaction kept open by a long job's owner committed first: joined, its
    // writes would be committed, or undone, with the job's.
    if (lock == Lock::Exclusive)
        m_db.endKept();
    if (joinOpen() || !m_error.isEmpty())
        return;
    m_owned = lock == Lock::Exclusive ? m_db.beginExclusive() : m_db.beginTransaction();
    m_open = m_owned;
    if (!m_open)
        failed();
}

Transaction::Transaction(Database& db, const QString& ownTable) : m_db(db)
{
    m_db.endKept();
    if (joinOpen() || !m_error.isEmpty())
        return;
    m_owned = m_db.beginWriting(ownTable);
    m_open = m_owned;
    if (!m_open)
        failed();
}

bool Transaction::joinOpen()
{
    if (!m_db.isConnected()) {
        m_error = u"database is not connected"_s;
        return false;
    }
    m_open = m_db.inTransaction();
    return m_open;
}

void Transaction::failed()
{
    m_error = m_db.errorString();
    m_errorCode = m_db.errorCode();
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit()
{
    if (!m_open)
        return false;
    m_open = false;
    if (!m_owned)
        return true;
    m_owned = false;
    if (m_db.commit())
        return true;
    // A transaction left open would swallow every later write of the run until quit.
    failed();
    m_db.rollback();
    return false;
}

void Transaction::rollback()
{
    if (m_owned)
        m_db.rollback();
    m_owned = false;
    m_open = false;
}
