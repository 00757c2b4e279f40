#include "settings/WriteReport.h"

#include "platform/Database.h"
#include "settings/MyLog.h"

bool reportWrite(bool written, const Database& db, const QString& operation, const QString& what)
{
    if (!written)
        MyLog::Write(MyLog::Warning,
                     operation + u": "_s + what + u" not written... "_s + db.errorText());
    return written;
}
