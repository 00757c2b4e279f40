/*
 * Holds a read-only, keyed connection on a query stepped just once, and separately checks a
 * database's integrity through a short connection of its own.
 */
#include "support/SteppedReader.h"

#include "support/TestWorkspace.h"

#include <sqlcipher/sqlite3.h>

using namespace Qt::StringLiterals;

SteppedReader::SteppedReader(const QString& file, const QByteArray& key, const QString& sql)
{
    const QByteArray path = file.toUtf8();
    // A failed open can still leave a handle in m_db, which finish() closes.
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_key(m_db, key.constData(), static_cast<int>(key.size())) != SQLITE_OK)
        return;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), -1, &m_statement, nullptr) != SQLITE_OK)
        return;
    m_holding = sqlite3_step(m_statement) == SQLITE_ROW;
}

SteppedReader::~SteppedReader()
{
    finish();
}

void SteppedReader::finish()
{
    // The statement goes before its connection, which would otherwise live on until the statement
    // ends. Both calls accept null, so a second finish() does no harm.
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_holding = false;
}

QString integrityCheck(const QString& file, const QByteArray& key)
{
    const QList<QStringList> rows = readRows(file, key, u"PRAGMA integrity_check"_s);
    // An intact database still gives one row, "ok", so no rows means that readRows() failed.
    if (rows.isEmpty())
        return u"not readable with this key"_s;
    QStringList found;
    for (const QStringList& row : rows)
        found.append(row.value(0));
    return found.join(u"; "_s);
}
