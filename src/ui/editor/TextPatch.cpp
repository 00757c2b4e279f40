#include "ui/editor/TextPatch.h"

#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// The first and one past the last differing index; an empty span when the texts are equal.
std::pair<qsizetype, qsizetype> differingSpan(const QString& current, const QString& wanted)
{
    qsizetype first = 0;
    const qsizetype length = std::min(current.size(), wanted.size());
    while (first < length && current.at(first) == wanted.at(first))
        ++first;
    if (first == length && current.size() == wanted.size())
        return {first, first};
    qsizetype endCurrent = current.size();
    qsizetype endWanted = wanted.size();
    while (endCurrent > first && endWanted > first &&
           current.at(endCurrent - 1) == wanted.at(endWanted - 1)) {
        --endCurrent;
        --endWanted;
    }
    return {first, endCurrent};
}

} // namespace

namespace TextPatch {

void patch(QLineEdit* field, const QString& wanted)
{
    const QString current = field->text();
    if (current == wanted)
        return;
    const int caret = field->cursorPosition();
    if (field->isUndoAvailable()) {
        // A line field cannot join two edits into one undo step: its last edit is taken back
        // and made again as rewritten, the same way, so that its undo step never holds the
        // text as it was before the rewrite.
        field->undo();
        const QString before = field->text();
        const auto [first, end] = differingSpan(before, current);
        const qsizetype tail = before.size() - end;
        if (end > first)
            field->setSelection(int(first), int(end - first));
        else
            field->setCursorPosition(int(first));
        field->insert(wanted.mid(first, wanted.size() - tail - first));
    }
    if (field->text() != wanted) {
        // A text given whole has no edit to take back: it is replaced whole.
        field->setText(wanted);
    }
    field->setCursorPosition(caret);
}

void patch(QTextEdit* area, const QString& wanted)
{
    const QString current = area->toPlainText();
    if (current == wanted)
        return;
    QTextDocument* document = area->document();
    const int caret = area->textCursor().position();
    const bool given = !document->isUndoAvailable();
    if (!given) {
        // A text area gathers a run of typing into one undo step that an edit block cannot
        // join: that step is taken back and made again as rewritten, as in a line field.
        document->undo();
    }
    const QString before = area->toPlainText();
    const auto [first, end] = differingSpan(before, given ? wanted : current);
    const qsizetype tail = before.size() - end;
    QTextCursor edit(document);
    // An undo of the block puts the caret where the block's cursor stood when it began: at the
    // rewritten text, as in a line field, not at the start of the text.
    edit.setPosition(int(first));
    edit.beginEditBlock();
    edit.setPosition(int(end), QTextCursor::KeepAnchor);
    edit.insertText(wanted.mid(first, wanted.size() - tail - first));
    edit.endEditBlock();
    if (given)
        document->clearUndoRedoStacks();
    QTextCursor moved = area->textCursor();
    moved.setPosition(caret);
    area->setTextCursor(moved);
}

} // namespace TextPatch
