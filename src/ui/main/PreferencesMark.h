#pragma once

// The completeness mark of the Preferences menu item and of the main window's Preferences
// button: "✘ " while an enabled gateway lacks a required setting, else "✔ ".
namespace SayMe {

// Always true. Never creates the main window.
bool SetPreferencesStatusMark();

} // namespace SayMe
