/*
 * Sends the menu's paste, the paste key and drops through insertFromMimeData, so one rule decides
 * what gets in.
 */
#include "ui/controls/MyTextArea.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

MyTextArea::MyTextArea(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
}

bool MyTextArea::_EditPaste_Action()
{
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    insertFromMimeData(clipboard);
    return true;
}

void MyTextArea::paste()
{
    _EditPaste_Action();
}

bool MyTextArea::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void MyTextArea::insertFromMimeData(const QMimeData* source)
{
    // Dropped or pasted by key: the same rule as the menu's paste.
    if (!source || !source->hasText())
        return;
    // textCursor() returns a copy: the insertion replaces its selection, and setting it back
    // leaves the caret after the new text.
    QTextCursor cursor = textCursor();
    cursor.insertText(source->text());
    setTextCursor(cursor);
}
