#pragma once

#include "texts/Texts.h"

#include "ui/dialogs/DialogFrame.h"

class QLabel;

// Tells the user that something went wrong inside the software: quit at once, or go on.
// It asks nothing and does not wait; a new report replaces the message of an open window.
class WSoftwareErrorMessage : public DialogFrame, public WSoftwareErrorMessageTexts
{
    Q_OBJECT

public:
    static WSoftwareErrorMessage* Instance();
    void ShowMe(const QString& message);

protected:
    void Event_KeyDown_Return() override;

private:
    WSoftwareErrorMessage();
    void BBQuit_Action();
    void BBCancel_Action();

    QLabel* m_message;
};
