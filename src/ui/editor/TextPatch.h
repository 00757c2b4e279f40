#pragma once

#include <QString>

class QLineEdit;
class QTextEdit;

// Rewrites a field's text into `wanted`, a text of the same length, through the field's own
// editing, and puts the caret back at its character index. The rewrite belongs to the edit
// that made the text: one undo takes back both, so no undo or redo ever shows the text as it
// was before the rewrite, while the edits before stay undoable. A text the field was given
// whole (nothing to undo) is rewritten without leaving an undo step. Nothing happens, and no
// change signal is raised, when the texts are equal.
namespace TextPatch {

void patch(QLineEdit* field, const QString& wanted);
void patch(QTextEdit* area, const QString& wanted);

} // namespace TextPatch
