#pragma once

#include <QStringList>

// The commands of the resources menu that act on the main window's selection.
namespace GlobalFunctions {

// The IDTags of the rows selected in the main window's resource list, in list order.
QStringList SelectedResourceTags();

// One editor per selected resource, for editing.
void EditSelectedResources();
// An editor with a copy of the current row's resource.
void CloneSelectedResource();
// Each asks over the main window first; on "Proceed" it acts on every selected resource. The
// list is rebuilt whatever the answer.
void DeleteSelectedResources();
void SwitchSelectedResourcesStatus();
void ResetSelectedResources();
void PrintResourcesOverview();

} // namespace GlobalFunctions
