#include "monitor/Transaction.h"

#include "platform/Database.h"
#include "settings/MyLog.h"

using namespace Qt::StringLiterals;

Transaction::Transaction(Database& db) : m_db(db)
{
    m_began = m_db.isConnected() && m_db.beginTransaction();
}

Transaction::~Transaction()
{
    if (!m_began || m_db.commit())
        return;
    // A transaction left open would swallow every later write of the run until quit.
    const QString error = m_db.errorText();
    m_db.rollback();
    MyLog::Write(MyLog::Warning, u"Monitoring: writes of a batch were not committed... "_s + error);
}
