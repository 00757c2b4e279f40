/*
 * Runs selects for callers that need a result set, turning a failed one into an exception with the
 * connection's error text; a select matching nothing still returns normally.
 */
#include "store/Selection.h"

#include "platform/RuntimeError.h"
#include "store/WorkspaceDatabases.h"

using namespace Qt::StringLiterals;

RecordSet selectOrRaise(Database& db, const QString& sql, const QStringList& values)
{
    auto rows = db.select(sql, values);
    if (!rows)
        raiseDatabaseFault(db);
    return *rows;
}

void raiseDatabaseFault(Database& db)
{
    if (failsForNamedDamage(db))
        throw ToldError(u"DB engine error... "_s + db.errorString());
    throw RuntimeError(u"DB engine error... "_s + db.errorString());
}
