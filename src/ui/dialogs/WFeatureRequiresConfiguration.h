#pragma once

#include "texts/Texts.h"

#include "ui/dialogs/DialogFrame.h"

// Tells the user that a feature needs a complete configuration and offers the preferences:
// 1 shows the preferences window, 2 cancels.
class WFeatureRequiresConfiguration : public DialogFrame, public WFeatureRequiresConfigurationTexts
{
    Q_OBJECT
    friend class DialogFrame;

public:
    static WFeatureRequiresConfiguration* Instance();

    // Within the parent's window, or application-modal without one; waits for the answer.
    QVariant ShowMe(QWidget* parent);

protected:
    void Event_KeyDown_Return() override;

private:
    WFeatureRequiresConfiguration();
    void BBMyPreferences_Action();
    void BBCancel_Action();
};
