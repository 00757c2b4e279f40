#pragma once

class QTabBar;
class QWidget;

// The desktop's keys for the tabs of a window: Ctrl+Tab and Ctrl+PageDown show the next tab,
// Ctrl+Shift+Tab and Ctrl+PageUp the one before, round from the last to the first. They work
// wherever the focus is in the window and are taken before the focused control sees them, so
// a menu or list never reads them as a change of its value.
namespace TabSwitchKeys {

void install(QWidget* window, QTabBar* tabs);

} // namespace TabSwitchKeys
