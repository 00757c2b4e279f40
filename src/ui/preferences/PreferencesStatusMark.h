#pragma once

// The completeness mark of the preferences entries, refreshed whenever the main window becomes
// active.
namespace SayMe {

bool SetPreferencesStatusMark();

} // namespace SayMe
