#pragma once

#include <QString>

class QWidget;

// The names a screen reader reads are what a sighted user reads. A control with a caption of
// its own (button, check box, label, titled group) is read by that caption, which the toolkit
// keeps current as long as no fixed name hides it. A field, menu or list has no caption of its
// own: it is named after the caption beside it.
namespace AccessibleNames {

// A caption as shown: "&&" shows one ampersand, a single one marks a mnemonic.
QString shown(const QString& caption);

// Run once a window's controls are built: every captioned control inside `container` drops a
// fixed name so that its caption is read, and every field, menu and list without a name of its
// own (none, or only its object name) is named after the caption on its left in the same row,
// else the nearest one above it, among its siblings. A menu is read by its name, not by the row
// it shows (which stays its value), in every window.
void apply(QWidget* container);

} // namespace AccessibleNames
