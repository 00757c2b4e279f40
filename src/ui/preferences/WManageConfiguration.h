#pragma once

#include "texts/Texts.h"
#include "ui/controls/CancelClose.h"
#include "ui/preferences/ValiditySign.h"

#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class BevelButton;
namespace PreferencesControls {
struct ControlRow;
}
namespace PreferenceRules {
struct SignInput;
}
class SmsGatewayTest;
class SmtpGatewayTest;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;
class QTextEdit;
class QTimer;

// The preferences window: every setting of the application, edited live. Each edit is written
// into the active settings at once; closing saves them or reloads the stored ones.
class WManageConfiguration : public QWidget, public WManageConfigurationTexts, public CancelClose
{
    Q_OBJECT

public:
    // The open window, or a new one that is shown; never a second one.
    static WManageConfiguration* Instance();

    // Completeness of the gateway fields: "2.<field>" to true while missing or invalid.
    QMap<QString, bool> MissingElements;
    bool FlagCloseWindowImmediately = false;
    bool FlagSaveButtonStatus = false;
    bool FlagModificationCounter = false;

    // The area of the controls, 700 x 600, below the menu bar.
    QWidget* body() const { return m_body; }

    bool CheckRequiredElements();
    void SetBackupControls();
    // Replaces the three workspace databases by backup generation 1, 2 or 3 and quits; false
    // when nothing was replaced.
    bool RestoreBackup(int generation);

    // The gateway tests: a click checks the fields and the link, then starts a test, or
    // shows the details of the last one while the button invites that.
    void BBCheckConnectionSMTP_Action();
    void BBCheckConnectionSMTPCancel_Action();
    void BBCheckConnectionSMS_Action();
    void BBCheckConnectionSMSCancel_Action();
    SmtpGatewayTest* smtpTest() const { return m_smtpTest; }
    SmsGatewayTest* smsTest() const { return m_smsTest; }
    // The status dictionaries of the newest tests.
    const QVariantMap& ThreadCheckSMTPConnectionCommunication() const;
    const QVariantMap& ThreadCheckSMSConnectionCommunication() const;
    // Runs a row of the tasks menu, counted with its separators.
    void BBTasks_Action(int row);
    void TimerModificationCounter_Action();
    // The link field's context menu: the two placeholder tags after the field's own entries.
    QMenu* TFSMSGatewayAddress_ConstructContextualMenu();
    void TFSMSGatewayAddress_ContextualMenuAction(const QString& entry);

    // True keeps the window open.
    bool Event_CancelClose(bool quitting = false) override;

    // Whether the window has an own rule for the control of this name that takes this control.
    static bool ownRuleFits(const QString& controlName, const QWidget* control);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WManageConfiguration();

    // The closing questions: the incomplete configuration, then the unsaved changes. True
    // keeps the window open.
    bool askBeforeClosing();

    // The controls of PreferencesControls.def, in its order, and their live editing.
    void createControls();
    QWidget* createControl(const PreferencesControls::ControlRow& row);
    void setTabOrders();
    void connectControls();
    void connectRule(const PreferencesControls::ControlRow& entry, QWidget* control);
    // The controls whose rule is Own, each with the member function below that connects its
    // change handler and adds its open handler.
    struct OwnRule;
    static const OwnRule* ownRule(const QString& controlName);
    template <auto bind> static OwnRule own(const char* controlName);
    void PMSMTPConnectionMethod_Connect(QComboBox* menu,
                                        const PreferencesControls::ControlRow& row);
    void TFSMSGatewayAddress_Connect(QLineEdit* field, const PreferencesControls::ControlRow& row);
    void CBMailGateway_Connect(QCheckBox* box, const PreferencesControls::ControlRow& row);
    void CBSMSGateway_Connect(QCheckBox* box, const PreferencesControls::ControlRow& row);
    void connectGatewaySwitch(QCheckBox* box, const QString& key, bool mail);
    void PMLogPeriod_Connect(QComboBox* menu, const PreferencesControls::ControlRow& row);
    void PMMainWindowState_Connect(QComboBox* menu, const PreferencesControls::ControlRow& row);
    void PMSMSGatewayEncoding_Connect(QComboBox* menu, const PreferencesControls::ControlRow& row);
    void PMSMSGatewayConnectionMethod_Connect(QComboBox* menu,
                                              const PreferencesControls::ControlRow& row);
    template <typename T> T* control(const QString& name) const
    {
        return m_body->findChild<T*>(name);
    }
    void fillAtOpen(QComboBox* menu, QStringList (*rows)());
    void Event_Open();

    // The common first step of every change handler.
    void edited();
    void smtpEdited();
    void smsEdited();
    bool incomplete() const;
    // Judges every sign that has a rule from the controls' current values, records the verdicts
    // under their completeness entries and hands them to the signs. Loading judges once, after
    // every control holds its value.
    void judgeSigns();
    void findSigns();
    QString text(const QString& fieldName) const;
    bool ticked(const QString& boxName) const;
    // What a gateway's tick-box switches: the controls the table marks with that gateway
    // (PreferencesControls::MailGateway or SmsGateway).
    void applyGatewaySwitch(unsigned gateway);
    void PMSMTPConnectionMethod_Change();
    void PMSMSGatewayConnectionMethod_Change();
    void BBSave_Action();
    void BBRestoreBackup_Action(int generation);
    // The field checks and the link test before a gateway test; false: the user was told.
    bool mayStartTest(bool complete);
    void BBNewsletter_Action();
    void BBPasswordProtection_Action();
    void TabPanel1_Change();

    QWidget* m_body = nullptr;
    bool m_closed = false;
    QWidget* m_pages[3] = {};
    QTabBar* TabPanel1 = nullptr;
    BevelButton* BBSave = nullptr;
    BevelButton* BBTasks = nullptr;
    QMenu* m_tasksMenu = nullptr;
    BevelButton* BBCheckConnectionSMTP = nullptr;
    BevelButton* BBCheckConnectionSMS = nullptr;
    BevelButton* BBCheckConnectionSMTPCancel = nullptr;
    BevelButton* BBCheckConnectionSMSCancel = nullptr;
    SmtpGatewayTest* m_smtpTest = nullptr;
    SmsGatewayTest* m_smsTest = nullptr;
    QCheckBox* CBMailGateway = nullptr;
    QCheckBox* CBSMSGateway = nullptr;
    QCheckBox* CBSMSMailFallback = nullptr;
    QComboBox* PMSMTPConnectionMethod = nullptr;
    QComboBox* PMSMSGatewayConnectionMethod = nullptr;
    QLineEdit* TFSMSGatewayAddress = nullptr;
    QLabel* LNewsletter = nullptr;
    QLabel* LPasswordProtection = nullptr;
    QTimer* TimerModificationCounter = nullptr;
    // The open handlers in the order of creation; run once the controls exist.
    QList<std::function<void()>> m_openHandlers;
    QList<QWidget*> m_controls;
    // The signs that have a rule, with what their rows of the table name.
    struct JudgedSign
    {
        ValiditySign* sign;
        QList<QWidget*> judged;
        QStringList entries;
        bool (*rule)(const PreferenceRules::SignInput&);
    };
    QList<JudgedSign> m_judgedSigns;
    bool m_loaded = false;
};
