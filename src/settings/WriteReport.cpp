/*
 * Turns a failed write into one message, which goes to the innermost open WriteBatch or else to
 * the log.
 */
#include "settings/WriteReport.h"

#include "platform/Database.h"
#include "settings/MyLog.h"

using namespace Qt::StringLiterals;

namespace {

WriteBatch* g_open = nullptr;

} // namespace

WriteBatch::WriteBatch() : m_outer(g_open)
{
    g_open = this;
}

WriteBatch::~WriteBatch()
{
    // Batches nest by restoring the outer one, so they must end in the reverse order of their
    // creation.
    g_open = m_outer;
}

bool reportWrite(bool written, const Database& db, const QString& operation, const QString& what)
{
    return written || reportWrite(written, db.errorString(), operation, what);
}

bool reportWrite(bool written, const QString& reason, const QString& operation, const QString& what)
{
    if (written)
        return true;
    const QString error = operation + u": "_s + what + u" not written... "_s + reason;
    if (g_open) {
        // Later failures are dropped: the first one is kept.
        if (g_open->m_error.isEmpty())
            g_open->m_error = error;
        return false;
    }
    // Damage met by the write is named, with the file, where it was found.
    if (!Database::isDamageCode(reason.section(u':', 0, 0).toInt()))
        MyLog::Write(MyLog::Warning, error);
    return false;
}
