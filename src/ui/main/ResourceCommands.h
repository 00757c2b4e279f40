#pragma once

#include <QString>

// The commands on the resources of the main window's list, run from the menu, the toolbar, the
// list's keys and its context menu.
namespace GlobalFunctions {

// A new editor for a new resource; every run opens another one.
void AddResource();
// One new editor per selected resource, for editing.
void EditSelectedResources();
// A new editor with a copy of the current row's resource.
void CloneSelectedResource();
// Each asks over the main window first; on "Proceed" it acts on every selected resource, in
// steps of whole resources: the first in this turn of the event loop, the rest, if any, in later
// turns, while the main window says how far it has come; the steps commit together about once a
// second (KeptTransaction), each commit over whole resources. The list is rebuilt whatever the
// answer, once the command has ended.
void DeleteSelectedResources();
void SwitchSelectedResourcesStatus();
void ResetSelectedResources();
void CheckSelectedResourcesNow();
// Whether one of the four goes on in steps now; none of them runs again until it has ended.
bool CommandInProgress();
// Ends the command going on in steps after the step done; the log gives the reason.
void EndCommandInProgress(const QString& reason);
// The start's purge once the main window shows (the running flags were set back before it):
// the statistics of the days before the period kept removed in steps of whole rows, as a
// command's, while the window answers; it waits while a command goes on.
void PurgeStatisticsInSteps();
bool PurgeInProgress();
// Commits what the purge did and ends it (the quit purges the rest whole).
void EndPurgeInProgress();
// Test seam: how long a step works (40 ms unless set; a negative time sets that back); with 0
// each step does one resource (or row), committed by itself.
void setCommandStepForTests(int ms);
// A statistics window per selected resource, or a note for one without statistics.
void ShowSelectedResourcesStatistics();
// Prints the list as text; false when the print dialogue was cancelled.
bool PrintResourcesOverview();

} // namespace GlobalFunctions
