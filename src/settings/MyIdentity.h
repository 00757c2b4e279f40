#pragma once

#include <QString>
#include <QVariantMap>

// The settings database "AppSettings.db" in "System" and the settings dictionary.
// Every operation opens its own connection and closes it again.
namespace MyIdentity {

// Makes the settings file anew, with a row for every setting of the dictionary: its table and
// rows in one transaction.
bool DatabaseCreate();
// The settings file that a start killed while making it left holding nothing (it opens with the
// built-in key and has no table at all): made again, which the log says. True when it was.
// Asked only by the instance that holds the lock: another may be making the file now.
bool MakeAgainIfUnfinished();
bool ConfigLoad();
bool ConfigSave(bool quiet);
bool ConfigFactoryReset();
QVariantMap ConfigRead();

// Whether the automatic update search is due: on, and the last search at least `days` back.
bool UpdatesCheckDue(int days);

QString settingsFile();
// Whether this run found another instance running: it shares that one's settings file and
// leaves it, and the workspace, as they are.
bool secondInstance();

// The search for a newer release (UpdateSearch), waited for in a local event loop. It records
// the time of the search first, so the next automatic search falls a full period later
// whatever the outcome.
QVariantMap UpdatesCheck();
// Writes the start of a search as LastUpdateSearchDate, this one setting only.
void RecordUpdateSearch();

} // namespace MyIdentity
