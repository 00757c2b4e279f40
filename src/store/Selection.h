#pragma once

#include "platform/Database.h"

// A selection that must yield a result set: a statement that fails is a database fault and
// raises, so it reaches the application's handling of unexpected errors.
RecordSet selectOrRaise(Database& db, const QString& sql, const QStringList& values = {});
// Raises the connection's last error as such a fault; one that comes only of damage already
// named (failsForNamedDamage) as a ToldError, which nothing reports again.
[[noreturn]] void raiseDatabaseFault(Database& db);
