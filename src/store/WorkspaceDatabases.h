#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>

class AppState;
class Database;

// The file names of the three workspace databases, in the order they are opened, re-keyed,
// backed up and restored.
const QStringList& workspaceDatabaseNames();
// The same three, each with its connection in the state.
std::array<std::pair<QString, Database*>, 3> workspaceDatabases(AppState& app);
// The live files of the three, in the same order.
QStringList workspaceDatabaseFiles();
// The journal of an operation that replaces the three live files (a password change, a
// restore), beside them.
QString workspaceJournal();

// What a workspace database that does not open with `key` is, as far as the key can tell:
// - Damaged: another of its own pages authenticates with the key, or, where its pages cannot
//   tell (its salt went with its first page), every other file of the three there opens with it
//   (the three share their key);
// - Undecided: its pages cannot tell, and the other files disagree, some opening with the key
//   and some not: this file may be damaged, or one of the others is under another key (put
//   back by hand from a generation made before a password, or under an older password);
// - OtherKey: nothing tells it from a file written under another key.
// Asked before a password is asked for, and of a password refused.
enum class KeyRefusal { Damaged, Undecided, OtherKey };
KeyRefusal refusalUnderKey(const QString& file, const QByteArray& key);

// A database found damaged while the program runs: a workspace database takes the other two
// with it, so that no result is written half; the log and the error window name the file and,
// for a workspace database, where its backups are, and the damage is remembered beside it
// (DamageMarks). The file is left as it is.
void reportDamagedDatabase(const QString& file, const QString& error);
// Closes the three workspace connections because one of their files was found damaged (and
// named): until they connect again, what fails on them says nothing more.
void closeForDamage(AppState& app);
// The same for those of the three that a statement which found damage has closed itself, before
// the damage is named (on the thread of the workspace connections).
void noteClosedForDamage(AppState& app);
// Whether the last failure of `db` comes only of damage that is named (or is being named) in
// its own words: the statement met it (the engine's code of damage, told to the damage
// observer), or found its connection closed because a workspace database was found damaged.
bool failsForNamedDamage(const Database& db);

namespace GlobalFunctions {

// Creates "Resources.db", "ResourcesStats.db" or "Security.db" anew at `file`, encrypted with
// `key`, with its schema. Logs and returns false when any step fails; `error`, when given,
// receives the engine's reason.
bool CreateDatabase(const QString& name, const QString& file, const QByteArray& key,
                    QString* error = nullptr);

} // namespace GlobalFunctions
