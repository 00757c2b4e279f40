#pragma once

#include <QString>

// What an interrupted run leaves in the workspace is settled at the next start, before any
// workspace database is opened: a password change, a restore or a rotation of the backups
// whose journal lists its copies is finished, one whose journal does not is undone, and
// copies that no journal names are removed.
namespace Leftovers {

// The one log line that says what was settled; empty when nothing was left.
QString settle();

// What the database engine leaves of a transaction cut short and never takes up again, once
// the three workspace connections are open and have rolled back any journal that needed it:
// a journal whose header is zero (its transaction never wrote the file) and a super-journal
// of a transaction across two files whose journals are all gone. Nothing is touched while
// another connection holds a file. The one log line, or empty.
QString settleJournals();

// The engine marks a journal that holds a transaction to roll back by its first eight bytes;
// it leaves them zero until the journal is synced, before the file itself is written, and
// zeroes them when the transaction is done. Such a journal is never rolled back, and the start
// removes it.
bool journalHeaderIsZero(const QString& journal);

} // namespace Leftovers
