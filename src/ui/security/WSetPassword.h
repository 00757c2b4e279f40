#pragma once

#include "texts/Texts.h"
#include "ui/controls/CancelClose.h"
#include "ui/dialogs/DialogFrame.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

class BevelButton;
class ProgressWheel;
class QLabel;
class QLineEdit;
class QTimer;

// Sets the key of the three workspace databases: the user's password or the built-in key.
// A change backs the databases up, re-encrypts the open connections all or none and records
// the security level; the preferences window then tells the user how it went.
class WSetPassword : public DialogFrame, public WSetPasswordTexts, public CancelClose
{
    Q_OBJECT
    friend class DialogFrame;

public:
    static WSetPassword* Instance();
    // Shows the window within the parent's window until it closes.
    void ShowMe(QWidget* parent);
    // Keeps the window, and so a quit, while the databases change their key.
    bool Event_CancelClose(bool quitting) override;

    // The password field: the password tool writes its suggestions here.
    QLineEdit* TFPassword() const { return m_password; }

    // The task's work: "Task", "Password" and "Status" (1 requested or running, 100 done).
    QVariantMap ThreadChangePasswordCommunication;

    // The field's background for a password of that many characters.
    static QColor passwordColour(qsizetype length);

protected:
    // No key sets a password or closes the window.
    void Event_KeyDown_Return() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    WSetPassword();
    void BBAction2_Open();
    void BBAction2_Action();
    void BBPasswordTool_Action();
    void TFPassword_TextChange();
    void BBAction3_Action();
    void BBAction1_Action();
    // True once the three databases have the new key and the level is recorded.
    bool ThreadChangePassword_Run();
    void TimerThreadChangePassword_Action();

    void startTask(const QString& task, const QString& password);
    void runTask();
    void setWorking(bool working);
    void setStatus(const QString& text, const QColor& colour);

    bool m_working = false;
    ProgressWheel* m_wheel;
    BevelButton* m_setPassword;
    BevelButton* m_factoryDefault;
    BevelButton* m_cancel;
    BevelButton* m_tool;
    QLineEdit* m_password;
    QLabel* m_status;
    QTimer* m_timer;
};
