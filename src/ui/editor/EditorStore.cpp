/*
 * Carries values between the editor window and the resource store: saving and building the weekday
 * text read a snapshot from form(), while loading turns the weekday text into assignments that the
 * window's apply() carries out.
 */
#include "ui/editor/EditorStore.h"

#include "ui/editor/WManageResource.h"

namespace GlobalFunctions {

ResourceStore::SaveOutcome InsertResourceFromEditor(const WManageResource* window)
{
    return ResourceStore::insertResource(window->form());
}

ResourceStore::SaveOutcome UpdateResourceFromEditor(const WManageResource* window)
{
    return ResourceStore::updateResource(window->RecordIDTag, window->form());
}

void LoadCheckWeekdaysIntoEditor(const QString& checkWeekdays, WManageResource* window)
{
    window->apply(ResourceFormMapping::weekdayAssignments(checkWeekdays));
}

QString BuildCheckWeekdaysFromEditor(const WManageResource* window)
{
    return ResourceFormMapping::checkWeekdays(window->form());
}

} // namespace GlobalFunctions
