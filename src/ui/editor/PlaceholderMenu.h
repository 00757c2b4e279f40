#pragma once

#include <QString>

class QMenu;
class QWidget;

// The contextual menu of the message fields that take template placeholders: every
// placeholder, group after group with a separator between two groups, built afresh each time.
namespace PlaceholderMenu {

// Appends the entries and separators to `menu`.
void fill(QMenu* menu);

// Puts the placeholder into the field (a QLineEdit or QTextEdit) in place of its selection,
// exactly as written; a disabled field is left alone. True when the text went in.
bool insert(QWidget* field, const QString& placeholder);

// Gives the field this menu in place of its own.
void attach(QWidget* field);

} // namespace PlaceholderMenu
