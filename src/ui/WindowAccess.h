#pragma once

// Shows the windows that the menu and the dialogues open through their find-or-create accessors.
// A window that is not part of the program yet does nothing but note the request in the log.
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

} // namespace WindowAccess
