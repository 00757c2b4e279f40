#pragma once

#include <QString>

class Database;

// A store write that fails must leave a trace: a Warning naming the operation, what was lost
// and the database's own error. Every write of the program goes through here. Returns
// `written`, so that a caller can still act on the failure.
bool reportWrite(bool written, const Database& db, const QString& operation, const QString& what);
