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
// The table each of the three holds ("Resources", "Statistics", "Security"): a file that opens
// with the key and holds it is the expected database, not an empty or foreign one.
const QString& workspaceTable(const QString& name);
// The journal of an operation that replaces the three live files (a password change, a
// restore), beside them.
QString workspaceJournal();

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
// `key`, with its schema, written in one transaction: a kill leaves the whole schema or a file
// that holds nothing. A file there before goes, its journal with it. Logs and returns false when
// any step fails; `error`, when given, receives the engine's reason.
bool CreateDatabase(const QString& name, const QString& file, const QByteArray& key,
                    QString* error = nullptr);
// A workspace database that a start killed while making it left holding nothing: `db` has just
// opened it under `key` and found no table at all (no octet, or the header alone), and Backups/
// holds no generation of it. It is made again under the key (its journal removed with it), the
// log says so, and `db` is connected to it: true (false, with `db` closed, when it cannot be
// made: the log says why). Any other file, one with a generation of it among them (named with
// its backups as any file that cannot be used), is left as it is, and `db` with its error too:
// false.
bool MakeAgainIfUnfinished(const QString& name, Database& db, const QByteArray& key);

} // namespace GlobalFunctions
