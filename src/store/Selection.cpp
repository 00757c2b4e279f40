#include "store/Selection.h"

#include "platform/Guard.h"

RecordSet selectOrRaise(Database& db, const QString& sql, const QStringList& values)
{
    auto rows = db.select(sql, values);
    if (!rows)
        throw RuntimeError(QStringLiteral("DB engine error... ") + db.errorText());
    return *rows;
}
