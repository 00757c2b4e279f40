#pragma once

#include "texts/Texts.h"

#include "ui/dialogs/DialogFrame.h"

class BevelButton;
class QLabel;
class QScrollArea;

// Tells the user that something went wrong inside the software: quit at once, or go on.
// It asks nothing and does not wait; a new report replaces the message of an open window. The
// window takes the height its message needs, up to what the screen has room for.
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
    // The message takes the height of its text, the window and its buttons with it; a text
    // taller than the screen has room for scrolls.
    void fitTheMessage();

    QLabel* m_message;
    QScrollArea* m_scroll;
    BevelButton* m_quit;
    BevelButton* m_cancel;
};
