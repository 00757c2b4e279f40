#pragma once

#include <QString>

class QTabBar;
class QWidget;

// The names a screen reader reads are what a sighted user reads. A control with a caption of
// its own (button, check box, label, titled group) is read by that caption, which the toolkit
// keeps current as long as no fixed name hides it. A field, menu or list has no caption of its
// own: it is named after the caption beside it. Lines, pictures and signs are decorations:
// they carry no name.
namespace AccessibleNames {

// A caption as shown: "&&" shows one ampersand, a single one marks a mnemonic.
QString shown(const QString& caption);

// Puts in place the program's own readings of controls the toolkit reads wrongly or not at
// all: a menu by its caption with its shown row as value (as text, and as the one selected row
// of its list), a radio button as a radio button also where the window keeps its group
// exclusive, a separator line as a separator, the progress bar with its value, a box drawn
// around controls as a mere area, and a window built on a plain widget as a window. Once is
// enough; apply() does it too.
void install();

// Run once a window's controls are built: every captioned control inside `container` drops a
// fixed name so that its caption is read, and every field, menu and list without a name of its
// own (none, or only its object name) is named after its caption: a label on its left in the
// same row, else a label right above it, else a caption on its left that the field completes
// ("Show pop-up window for [10 seconds]"), else the nearest caption above it, among its
// siblings. Readings the toolkit made of these controls before install() are made again.
// A tab list, and the tab panel it belongs to, are read by the tab shown, and tell a screen
// reader their new names whenever another tab is shown: a reader keeps the names it has read.
void apply(QWidget* container);

// Reads the window as a notification, as the desktop's own notifications are read: a screen
// reader tells such a window when it shows, wherever the keyboard is, and leaves the keyboard
// where it was. Run before apply().
void readAsNotification(QWidget* window);

// Tells a screen reader what the notification says: its title is its name, the text its
// description, and an alert carries both.
void announce(QWidget* notification, const QString& text);

// Sets the caption of a tab and tells a screen reader the tab's new name, and the list's when
// the tab is the one shown. Nothing changes, and nothing is told, when the caption is the same.
void setTabText(QTabBar* tabs, int index, const QString& text);

} // namespace AccessibleNames
