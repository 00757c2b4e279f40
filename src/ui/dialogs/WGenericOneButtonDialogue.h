#pragma once

#include "ui/dialogs/GenericDialogue.h"

// Tells the user something, as a sheet of the window the request comes from; one button.
class WGenericOneButtonDialogue : public GenericDialogue
{
    Q_OBJECT
    friend class DialogFrame;

public:
    static WGenericOneButtonDialogue* Instance();

    // Shows the texts within the parent's window and waits; "1" once the button or Return
    // closed it, empty when it was closed otherwise.
    QVariant ShowMe(QWidget* parent, const QString& headline, const QString& message,
                    const QString& caption);

protected:
    WGenericOneButtonDialogue();
};
