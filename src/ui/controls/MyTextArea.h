#pragma once

#include <QTextEdit>

// The program's multi-line text field: a paste, from the Edit menu or its shortcut, inserts the
// clipboard's plain text only, and nothing when the clipboard holds no text.
class MyTextArea : public QTextEdit
{
    Q_OBJECT

public:
    explicit MyTextArea(QWidget* parent = nullptr);

    // The Edit menu's paste while the field has the focus; always handled.
    bool _EditPaste_Action();

public slots:
    // The menu bar's edit items call the focused field's slot of the same name.
    void paste();

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};
