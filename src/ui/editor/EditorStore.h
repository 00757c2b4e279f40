#pragma once

#include "store/ResourceForm.h"

#include <QString>

class WManageResource;

// The store's editor operations: each reads the window's form into plain values, or puts plain
// values into the form, and leaves the rest to the resource store.
namespace GlobalFunctions {

ResourceStore::SaveOutcome InsertResourceFromEditor(const WManageResource* window);
// Rewrites the row of the window's RecordIDTag.
ResourceStore::SaveOutcome UpdateResourceFromEditor(const WManageResource* window);
void LoadCheckWeekdaysIntoEditor(const QString& checkWeekdays, WManageResource* window);
QString BuildCheckWeekdaysFromEditor(const WManageResource* window);

} // namespace GlobalFunctions
