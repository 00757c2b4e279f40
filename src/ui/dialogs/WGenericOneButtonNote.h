#pragma once

#include "ui/dialogs/DialogFrame.h"

#include <QVariant>

class QLabel;
class QPushButton;

// A free-standing, application-modal note with one button, for moments without a parent
// window (start-up).
class WGenericOneButtonNote : public DialogFrame
{
    Q_OBJECT

public:
    static WGenericOneButtonNote* Instance();

    // Shows the note and waits; returns "1" once the button or Return closed it.
    QVariant ShowMe(const QString& headline, const QString& message, const QString& button);

    QVariant UserInput;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    WGenericOneButtonNote();
    void BBAction_Action();

    QLabel* m_headline;
    QLabel* m_message;
    QPushButton* m_button;
};
