#pragma once

#include "ui/dialogs/GenericDialogue.h"

// Lets the user choose between two actions, as a sheet of the window the request comes from.
class WGenericTwoButtonDialogue : public GenericDialogue
{
    Q_OBJECT
    friend class DialogFrame;

public:
    static WGenericTwoButtonDialogue* Instance();

    // Shows the texts within the parent's window and waits; "1" for the first button or
    // Return, "2" for the second, empty when the window was closed otherwise.
    QVariant ShowMe(QWidget* parent, const QString& headline, const QString& message,
                    const QString& caption1, const QString& caption2);

private:
    WGenericTwoButtonDialogue();
};
