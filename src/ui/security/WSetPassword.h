#pragma once

#include "texts/Texts.h"
#include "ui/controls/CancelClose.h"
#include "ui/dialogs/DialogFrame.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class BevelButton;
class ProgressWheel;
class QLabel;
class QLineEdit;
class QThread;
class QTimer;
class MonitoringPause;
namespace WorkspaceKey {
class Change;
}
namespace Backups {
class Run;
}

// Sets the key of the three workspace databases: the user's password or the built-in key.
// A change backs the databases up, re-encrypts the open connections all or none and records
// the security level; the preferences window then tells the user how it went.
class WSetPassword : public DialogFrame, public WSetPasswordTexts, public CancelClose
{
    Q_OBJECT
    friend class DialogFrame;

public:
    static WSetPassword* Instance();
    // A change still copying waits for its thread: nothing of it runs after the window.
    ~WSetPassword() override;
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
    // Return presses the focused button; in the password field it does nothing.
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
    // True once the change is under way: the backup made first, then the re-encrypted
    // copies, are made on `ThreadChangePassword`; `startChange` and `finishChange` go on.
    bool ThreadChangePassword_Run();
    bool startChange();
    // True once the three databases have the new key and the level is recorded.
    bool finishChange();
    // Runs the work on `ThreadChangePassword`, then the next step on this thread.
    void runOnThread(std::function<QString()> work, bool (WSetPassword::*next)());
    void TimerThreadChangePassword_Action();

    void startTask(const QString& task, const QString& password);
    void runTask();
    // Runs a step of the task; one that fails or throws ends the task, the window idle again.
    void runStep(bool (WSetPassword::*step)());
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
    QThread* m_thread = nullptr;
    std::unique_ptr<Backups::Run> m_backup;
    std::unique_ptr<WorkspaceKey::Change> m_change;
    // What the thread's part of the task found: empty when it succeeded.
    QString m_prepared;
    // Monitoring stays still from the backup until the connections are open again.
    std::unique_ptr<MonitoringPause> m_monitoring;
};
