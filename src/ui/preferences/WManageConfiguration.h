#pragma once

#include "rules/Palette.h"

#include "texts/Texts.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class BevelButton;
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

// A 40 x 20 sign beside a setting: green for a complete value, red for a missing or invalid
// one. The verdict is asked for at each paint, so it follows the controls as they are drawn.
class ValiditySign : public QWidget
{
    Q_OBJECT

public:
    using Rule = std::function<bool()>; // true: red

    ValiditySign(const Rule& rule, QWidget* parent);
    bool isRed() const { return m_red; }

    static QColor green() { return Palette::signGreen; }
    static QColor red() { return Palette::signRed; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Rule m_rule;
    bool m_red = false;
};

// The preferences window: every setting of the application, edited live. Each edit is written
// into the active settings at once; closing saves them or reloads the stored ones.
class WManageConfiguration : public QWidget, public WManageConfigurationTexts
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
    bool Event_CancelClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WManageConfiguration();

    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();
    void _CreateControls3();
    void Event_Open();

    // Creation helpers; panel -1 puts a control on the window itself.
    QWidget* place(QWidget* control, const QString& name, int panel, const QRect& geometry);
    QLabel* label(const QString& name, int panel, const QRect& geometry, const QString& text,
                  bool bold = false);
    QLabel* hint(const QString& name, int panel, const QRect& geometry, const QString& text);
    QCheckBox* checkBox(const QString& name, int panel, const QRect& geometry,
                        const QString& caption, bool bold = false, bool checked = false);
    ValiditySign* sign(const QString& name, int panel, int left, int top,
                       const ValiditySign::Rule& rule = {});
    QLineEdit* field(const QString& name, int panel, const QRect& geometry);
    QComboBox* popup(const QString& name, int panel, const QRect& geometry,
                     const QStringList& rows = {});
    BevelButton* pictureButton(const QString& name, int panel, const QRect& geometry,
                               const QString& caption, const QPixmap* (*face)(), int inset);
    QPushButton* restoreButton(const QString& name, const QRect& geometry);
    void line(const QString& name, int panel, const QRect& geometry);

    // The common first step of every change handler.
    void edited();
    void smtpEdited();
    void smsEdited();
    bool incomplete() const;

    // Live editing: a check box, a text field, or a pop-up menu whose row maps to a value.
    void liveCheckBox(QCheckBox* box, const QString& key, std::function<void()> after);
    // The field's sign may be created after the field; it is found by name when needed.
    void liveSmtpField(QLineEdit* field, const QString& key, const QString& signName);
    void liveSmsField(QLineEdit* field, const QString& key, const QString& signName);
    void repaint(const QString& signName) const;
    QString text(const QString& fieldName) const;
    bool ticked(const QString& boxName) const;
    // Records a sign's verdict under its completeness key and hands it on.
    bool missing(const QString& entry, bool red);
    void CBMailGateway_Apply(bool on, bool fromOpen);
    void CBSMSGateway_Apply(bool on, bool fromOpen);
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
};
