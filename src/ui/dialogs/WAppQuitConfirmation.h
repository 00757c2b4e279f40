#pragma once

#include "texts/Texts.h"

#include "ui/dialogs/DialogFrame.h"

class QLabel;

// Asks whether the application shall quit: "1" quit, "0" stay. It never quits by itself; the
// caller starts the quit on "1".
class WAppQuitConfirmation : public DialogFrame, public WAppQuitConfirmationTexts
{
    Q_OBJECT
    friend class DialogFrame;

public:
    static WAppQuitConfirmation* Instance();
    // Empty texts show the window's own title, headline and message.
    QVariant ShowMe(const QString& title, const QString& headline, const QString& message);

protected:
    void Event_KeyDown_Return() override;

private:
    WAppQuitConfirmation();
    void BBQuit_Action();
    void BBCancel_Action();

    QLabel* m_headline;
    QLabel* m_message;
};
