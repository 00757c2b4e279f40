#pragma once

#include <QString>

// Shows the windows that the menu and the dialogues open through their find-or-create accessors.
class QWidget;

namespace WindowAccess {

// The preferences window, brought to the front.
void showPreferences();
// The password window, within the given window.
void showPasswordChange(QWidget* parent);
void showHealthReport();
void showAbout();
void showUpdates();
// A new resource editor for a new resource; every call makes another one.
void newResourceEditor();
// A new resource editor for the resource, editing it or a copy of it.
void newResourceEditor(const QString& idTag, bool clone);
// The one shared resource editor, showing the resource.
void sharedResourceEditor(const QString& idTag);
// A new statistics window for the resource; false when it has no statistics recorded.
bool showStatistics(const QString& idTag);

} // namespace WindowAccess
