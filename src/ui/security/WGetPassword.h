#pragma once

#include "texts/Texts.h"

#include "ui/dialogs/DialogFrame.h"

#include <QString>

class BevelButton;
class QLabel;
class QLineEdit;
class QTimer;

// The start-up prompt for the password that opens "Security.db". It returns only a
// password that opened the database, or one that the workspace files prove right where
// Security.db cannot tell (FilesUnderKey), or the empty text when the user quits.
class WGetPassword : public DialogFrame, public WGetPasswordTexts
{
    Q_OBJECT
    friend class DialogFrame;

public:
    static WGetPassword* Instance();
    QString ShowMe();

protected:
    // Return signs in from the password field and presses the focused sign-in button; elsewhere
    // it does nothing, and no key gives up.
    void Event_KeyDown_Return() override {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WGetPassword();
    void DatabaseConnect();
    void BBAction1_Action();
    void BBAction2_Action();
    void TFPassword_TextChange();
    // The status line takes the height of its text, the window and its buttons with it.
    void fitTheStatus();
    // The text a screen reader tells of the control that has the keyboard; empty: nothing.
    void tellWhereTheKeysAre(const QString& text);

    QString m_myDatabaseKey;
    QLineEdit* m_password;
    BevelButton* m_signIn;
    BevelButton* m_quit;
    QLabel* m_status;
    QTimer* m_foreground;
};
