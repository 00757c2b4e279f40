#pragma once

#include "ui/dialogs/DialogFrame.h"

#include <QList>

class BevelButton;
class QLabel;

// What the generic dialogues share: the caller's headline, message and button captions; the
// first button (and Return) answers "1".
class GenericDialogue : public DialogFrame
{
    Q_OBJECT

protected:
    GenericDialogue();

    // A button that answers `answer`; its caption comes with each request and stands in bold
    // on the first button only.
    struct AnswerButton
    {
        QString name;
        QRect geometry;
        QString placeholder;
        Picture face = nullptr;
        int inset = 0;
        QString answer;
    };
    void addAnswerButton(const AnswerButton& button);
    // Shows the texts unchanged, the captions in the order of the buttons, and waits.
    QVariant ask(QWidget* parent, const QString& headline, const QString& message,
                 const QStringList& captions);

    void Event_KeyDown_Return() override;

private:
    QLabel* m_headline;
    QLabel* m_message;
    QList<BevelButton*> m_buttons;
};
