#pragma once

#include "ui/dialogs/WGenericOneButtonDialogue.h"

// The one-button dialogue as a free-standing, application-modal note, for moments without a
// parent window (start-up).
class WGenericOneButtonNote : public WGenericOneButtonDialogue
{
    Q_OBJECT
    friend class DialogFrame;

public:
    static WGenericOneButtonNote* Instance();

    // Shows the note and waits; "1" once the button or Return closed it.
    QVariant ShowMe(const QString& headline, const QString& message, const QString& caption);

private:
    WGenericOneButtonNote() = default;
};
