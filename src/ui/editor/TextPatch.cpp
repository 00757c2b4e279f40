#include "ui/editor/TextPatch.h"

#include <QLineEdit>
#include <QTextCursor>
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
    const auto [first, end] = differingSpan(current, wanted);
    if (first == end && current.size() == wanted.size())
        return;
    const int caret = field->cursorPosition();
    const qsizetype tail = current.size() - end;
    field->setSelection(int(first), int(end - first));
    field->insert(wanted.mid(first, wanted.size() - tail - first));
    field->setCursorPosition(caret);
}

void patch(QTextEdit* area, const QString& wanted)
{
    const QString current = area->toPlainText();
    const auto [first, end] = differingSpan(current, wanted);
    if (first == end && current.size() == wanted.size())
        return;
    QTextCursor caret = area->textCursor();
    const int position = caret.position();
    const qsizetype tail = current.size() - end;
    QTextCursor edit(area->document());
    edit.beginEditBlock();
    edit.setPosition(int(first));
    edit.setPosition(int(end), QTextCursor::KeepAnchor);
    edit.insertText(wanted.mid(first, wanted.size() - tail - first));
    edit.endEditBlock();
    caret.setPosition(position);
    area->setTextCursor(caret);
}

} // namespace TextPatch
