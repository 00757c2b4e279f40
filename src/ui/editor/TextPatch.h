#pragma once

#include <QString>

class QLineEdit;
class QTextEdit;

// Rewrites a field's text into `wanted`, a text of the same length, through the field's own
// editing: only the span from the first to the last differing character is replaced, as one
// undoable step, and the caret goes back to its character index. Nothing happens, and no
// change signal is raised, when the texts are equal.
namespace TextPatch {

void patch(QLineEdit* field, const QString& wanted);
void patch(QTextEdit* area, const QString& wanted);

} // namespace TextPatch
