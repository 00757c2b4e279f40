#pragma once

// The commands on the resources of the main window's list, run from the menu, the toolbar, the
// list's keys and its context menu.
namespace GlobalFunctions {

// A new editor for a new resource; every run opens another one.
void AddResource();
// One new editor per selected resource, for editing.
void EditSelectedResources();
// A new editor with a copy of the current row's resource.
void CloneSelectedResource();
// Each asks over the main window first; on "Proceed" it acts on every selected resource, in one
// transaction per database. The list is rebuilt whatever the answer.
void DeleteSelectedResources();
void SwitchSelectedResourcesStatus();
void ResetSelectedResources();
void CheckSelectedResourcesNow();
// A statistics window per selected resource, or a note for one without statistics.
void ShowSelectedResourcesStatistics();
// Prints the list as text; false when the print dialogue was cancelled.
bool PrintResourcesOverview();

} // namespace GlobalFunctions
