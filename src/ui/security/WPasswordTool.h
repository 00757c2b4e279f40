#pragma once

#include "texts/Texts.h"

#include "rules/PasswordGenerator.h"
#include "ui/dialogs/DialogFrame.h"

#include <QPointer>
#include <QString>

class BevelButton;
class QCheckBox;
class QLineEdit;
class WSetPassword;

// The password generator: suggests passwords by the chosen classes of characters and length
// and hands each suggestion to the password window's field, whose own rule then decides
// whether it can be set. Shown only as a sheet of the password window.
class WPasswordTool : public DialogFrame, public WPasswordToolTexts
{
    Q_OBJECT
    friend class DialogFrame;

public:
    static WPasswordTool* Instance();
    // Shows the tool within the password window until it is closed; true then.
    bool ShowMe(WSetPassword* window);

    QString CreatePassword() const;
    bool OptionsValidation() const;

protected:
    // Return presses the focused button; elsewhere it does nothing.
    void Event_KeyDown_Return() override {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WPasswordTool();
    QCheckBox* addCheckBox(const QString& name, const QRect& geometry, const QString& caption,
                           bool ticked);
    PasswordGenerator::Options options() const;
    // The length field read as a number; empty reads as 0.
    int lengthValue() const;
    void CBOptions_Action();
    void BBOptionsPasswordLengthMinus_Action();
    void BBOptionsPasswordLengthPlus_Action();
    // True swallows the key.
    bool TFOptionsPasswordLength_KeyDown(const QKeyEvent* key) const;
    void TFOptionsPasswordLength_KeyUp();
    void BBCreatePassword_Action();

    QPointer<WSetPassword> MyWSetPassword;
    QCheckBox* CBOptionsEasyToRemember;
    QCheckBox* CBOptionsSpecialChars;
    QCheckBox* CBOptionsNumbers;
    QCheckBox* CBOptionsLowerCaseChars;
    QCheckBox* CBOptionsCapitalChars;
    QLineEdit* TFOptionsPasswordLength;
    QLineEdit* TFPassword;
    BevelButton* BBCreatePassword;
};
