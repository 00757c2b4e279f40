#include "ui/preferences/WManageConfiguration.h"

#include "core/AppState.h"
#include "core/QuitRequest.h"
#include "monitor/MonitoringEngine.h"
#include "platform/LocalisedText.h"
#include "platform/MakerSite.h"
#include "platform/Paths.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "settings/MyStaticBasisTools.h"
#include "store/BackupRestore.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/FittingText.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/TextColour.h"
#include "ui/dialogs/DialogFrame.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/dialogs/WFeatureRequiresConfiguration.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/preferences/ConfigurationTools.h"
#include "ui/preferences/PreferenceRules.h"
#include "ui/preferences/PreferencesMark.h"
#include "ui/preferences/SmsGatewayTest.h"
#include "ui/preferences/SmtpGatewayTest.h"
#include "ui/preferences/WConnectionTestErrorOutput.h"
#include "ui/resources/ProjectResources.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Panel index: the tab's position from the left.
constexpr int kGeneral = 0;
constexpr int kGateways = 1;
constexpr int kGlobal = 2;
constexpr int kWindow = -1;

const QColor kBlack(0, 0, 0);
const QColor kGreyLabel(160, 160, 160);
const QColor kHint(96, 96, 96);
const QColor kHintHover(22, 62, 255);

const QString kMarkIncomplete = u"✘ "_s;
const QString kMarkComplete = u"✔ "_s;

// A stored row index or number, or -1 when the stored text is no whole number.
int storedNumber(const QString& key)
{
    bool ok = false;
    const int value = Config::readText(key).trimmed().toInt(&ok);
    return ok ? value : -1;
}

const QList<int> kLogPeriodDays = {30, 90, 180, 365};

} // namespace

// ---------------------------------------------------------------- sign

ValiditySign::ValiditySign(const Rule& rule, QWidget* parent) : QWidget(parent), m_rule(rule)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ValiditySign::paintEvent(QPaintEvent*)
{
    m_red = m_rule ? m_rule() : false;
    QPainter painter(this);
    painter.fillRect(0, 0, 40, 20, QColor(160, 160, 160));
    painter.fillRect(1, 1, 39, 19, m_red ? red() : green());
}

// ---------------------------------------------------------------- texts

#define VLM_SAY(name, text)                                                                        \
    QString WManageConfiguration::name(const QString& language)                                    \
    {                                                                                              \
        return LocalisedText::lookup("WManageConfiguration." #name, text, language);               \
    }
VLM_SAY(SayTab1, "General Behaviour")
VLM_SAY(SayTab2, "Mail && SMS Gateways")
VLM_SAY(SayLTab1Section1, "Behaviour on Startup")
VLM_SAY(SayLPMMainWindowState, "State of the main window")
VLM_SAY(SayShowMainWindow, "Show window on startup")
VLM_SAY(SayHideMainWindow, "Hide window on startup")
VLM_SAY(SayLTab1Section2, "Notifications - Calling External URLs")
VLM_SAY(SayLPMURLCallConnectionType, "HTTPS protocol type")
VLM_SAY(SayCBURLDownloadLimit, "Limit response size to 100 KB")
VLM_SAY(SayCBURLMailFallback, "E-mail fallback after failed call")
VLM_SAY(SayLTab1Section3, "Various Settings")
VLM_SAY(SayLPMLogPeriod, "Availability of log data")
VLM_SAY(Say30Days, "30 days")
VLM_SAY(Say90Days, "90 days")
VLM_SAY(Say180Days, "180 days")
VLM_SAY(Say365Days, "365 days")
VLM_SAY(SayLCBNetworkRecoveryNotification, "Notification after a resolved local network outage")
VLM_SAY(SayCBNotificationAfterLocalNetworkOutageEMail, "E-mail (sent to the default recipient)")
VLM_SAY(SayCBNotificationAfterLocalNetworkOutageSMS, "SMS (sent to the default recipient)")
VLM_SAY(SayLTab2Section1, "Mail Gateway (Outgoing Mail Server)")
VLM_SAY(SayLTFSMTPServerAddress, "Mail server address")
VLM_SAY(SayLSMTPConnection, "Connection method / Port")
VLM_SAY(SayNormal, "Normal")
VLM_SAY(SaySecure1, "Secure (SSL 2/3)")
VLM_SAY(SaySecure2, "Secure (TLS 1)")
VLM_SAY(SaySecure3, "Secure (TLS 1.1)")
VLM_SAY(SaySecure4, "Secure (TLS 1.2)")
VLM_SAY(SayLTFSMTPSender, "Sender e-mail address")
VLM_SAY(SayLTFSMTPDefaultRecipient, "Default recipient e-mail address")
VLM_SAY(SayLTFSMTPUserName, "User name")
VLM_SAY(SayLTFSMTPPassword, "Password")
VLM_SAY(SayBBCheckConnectionSMTP, "Check outgoing mail server communication...")
VLM_SAY(SayLTab2Section2, "SMS Gateway")
VLM_SAY(SayLTFSMSGatewayAddress, "Gateway link (URL used to send text messages)")
VLM_SAY(SayLSMSGatewayInfo, "Mandatory tags (case-sensitive): <.Recipients>, <.MessageContents>")
VLM_SAY(SayLPMConnectionType, "Connection type")
VLM_SAY(SayLPMGatewayEncoding, "Text encoding")
VLM_SAY(SayLTFSMSGatewaySuccessValue, "Return value on success")
VLM_SAY(SayCBSMSMailFallback, "E-mail fallback")
VLM_SAY(SayLTFSMSDefaultRecipient, "Default SMS recipient")
VLM_SAY(SayBBCheckConnectionSMS, "Check SMS gateway communication...")
VLM_SAY(SayBBPasswordProtection, "My password...")
VLM_SAY(SayLPasswordProtection, "Setting an individual password increases the data protection "
                                "level. It's requested every time the software launches.")
VLM_SAY(SayLTab0Section3, "Backup, Data Management and Restore")
VLM_SAY(SayLPMDatabaseBackupInterval, "Database backup interval")
VLM_SAY(SayDisableBackups, "Never (backup disabled)")
VLM_SAY(Say1Day, "1 day")
VLM_SAY(Say7Days, "7 days")
VLM_SAY(Say14Days, "14 days")
VLM_SAY(SayLTab0Section4, "Restore Databases From Available Backups")
VLM_SAY(SayRestoreBackup, "Backup from")
VLM_SAY(SayBackupTime, "")
VLM_SAY(SayNoBackupFound, "No backup found")
VLM_SAY(SayServerConnectedSendingMail, "Connection established; sending test mail...")
VLM_SAY(SayServerMailSentOK, "Mail has been sent...")
VLM_SAY(SayServerConnectedRetrieveContents, "Connected; waiting for a response...")
VLM_SAY(SayServerConnectionOK, "Connection SUCCESSFUL ! :-)")
VLM_SAY(SayServerUnknownSuccessState,
        "Connection SUCCESSFUL ! :-) Check received SMS or click for details...")
VLM_SAY(SayServerConnectionFailed, "Connection FAILED... click for details !")
VLM_SAY(SayTimeoutWarning, "test takes longer than usual")
#undef VLM_SAY

// ---------------------------------------------------------------- life

QPointer<WManageConfiguration> WManageConfiguration::s_open;

WManageConfiguration* WManageConfiguration::Instance()
{
    if (!s_open) {
        s_open = new WManageConfiguration();
        s_open->show();
    }
    return s_open;
}

WManageConfiguration::WManageConfiguration()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"WManageConfiguration"_s);
    setWindowTitle(DialogFrame::productTitle(SayConfiguration::GeneralSoftwareConfiguration()));
    setFixedSize(700, 600);
    m_body = new QWidget(this);
    m_body->setObjectName(u"Body"_s);
    m_body->setGeometry(0, 0, 700, 600);
    m_body->setAutoFillBackground(true);
    QPalette palette = m_body->palette();
    palette.setColor(QPalette::Window, QColor(232, 232, 232));
    m_body->setPalette(palette);

    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
    _CreateControls3();
    for (const auto& open : m_openHandlers)
        open();
    Event_Open();
}

void WManageConfiguration::Event_Open()
{
    for (const QString& entry : PreferenceRules::emptyRequiredSettings())
        MissingElements.insert(entry, true);
    CheckRequiredElements();
    SetBackupControls();
    MenuBarMain::instance()->install(this);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(qRound(area.width() / 2.0 - width() / 2.0),
             qRound(area.height() / 2.0 - height() / 2.0));
    }
}

bool WManageConfiguration::event(QEvent* event)
{
    // Loading ran the change handlers; the window opens without unsaved changes.
    if (event->type() == QEvent::WindowActivate && !FlagSaveButtonStatus) {
        BBSave->setEnabled(false);
        FlagSaveButtonStatus = true;
    }
    return QWidget::event(event);
}

bool WManageConfiguration::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        const QColor colour = event->type() == QEvent::Enter ? kHintHover : kHint;
        if (watched->objectName() == u"BBNewsletter"_s)
            setTextColour(LNewsletter, colour);
        else if (watched->objectName() == u"BBPasswordProtection"_s)
            setTextColour(LPasswordProtection, colour);
    }
    return QWidget::eventFilter(watched, event);
}

void WManageConfiguration::closeEvent(QCloseEvent* event)
{
    if (Event_CancelClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // A test still running ends with its window: no timer ticks and no connection stays.
    m_smtpTest->stop();
    m_smsTest->stop();
    if (s_open == this)
        s_open = nullptr;
}

bool WManageConfiguration::incomplete() const
{
    for (const bool missing : MissingElements)
        if (missing)
            return true;
    return false;
}

bool WManageConfiguration::Event_CancelClose()
{
    if (FlagCloseWindowImmediately ||
        AppState::current().DataExchange.value(ExchangeKey::ForcedQuit, false).toBool())
        return false;
    if (incomplete()) {
        const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
            this, SayConfiguration::RequiredFieldsMissingHeadline(),
            SayConfiguration::RequiredFieldsMissingMessage(), SayConfiguration::ReturnToSettings(),
            Say1::Ignore());
        if (answer.toInt() == 1)
            return true;
    }
    if (BBSave->isEnabled()) {
        const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
            this, SayConfiguration::SaveChangesHeadline(), SayConfiguration::SaveChangesMessage(),
            Say1::SaveSettings(), Say1::No());
        if (answer.toInt() == 1) {
            // A failed save keeps the edits and the window: the store has told the user.
            if (!MyIdentity::ConfigSave(false))
                return true;
        } else {
            MyIdentity::ConfigLoad();
        }
    }
    SayMe::SetPreferencesStatusMark();
    return false;
}

void WManageConfiguration::BBSave_Action()
{
    const bool missing = incomplete();
    if (!MyIdentity::ConfigSave(false)) {
        BBSave->setEnabled(true);
        return;
    }
    BBSave->setEnabled(missing);
    close();
}

void WManageConfiguration::TimerModificationCounter_Action()
{
    FlagModificationCounter = true;
}

void WManageConfiguration::TabPanel1_Change()
{
    for (int panel = 0; panel < 3; ++panel)
        m_pages[panel]->setVisible(panel == TabPanel1->currentIndex());
    CheckRequiredElements();
}

bool WManageConfiguration::CheckRequiredElements()
{
    const auto mark = [this](QChar digit) {
        for (auto entry = MissingElements.cbegin(); entry != MissingElements.cend(); ++entry)
            if (entry.key().startsWith(digit) && entry.value())
                return kMarkIncomplete;
        return kMarkComplete;
    };
    TabPanel1->setTabText(kGlobal, mark(u'0') + SayConfiguration::Tab0());
    TabPanel1->setTabText(kGeneral, mark(u'1') + SayTab1());
    TabPanel1->setTabText(kGateways, mark(u'2') + SayTab2());
    return true;
}

void WManageConfiguration::SetBackupControls()
{
    for (int generation = 1; generation <= 3; ++generation) {
        auto* button =
            m_body->findChild<QPushButton*>(u"BBRestoreBackup"_s + QString::number(generation));
        const QFileInfo backup(
            Paths::backupFile(u"Resources.db.backup"_s + QString::number(generation)));
        if (backup.exists()) {
            const QDateTime when = backup.lastModified();
            const QLocale locale;
            button->setText(SayRestoreBackup() + u" "_s +
                            locale.toString(when.date(), QLocale::ShortFormat) + u", "_s +
                            locale.toString(when.time(), QLocale::ShortFormat) + u" "_s +
                            SayBackupTime());
            button->setEnabled(true);
        } else {
            button->setText(SayNoBackupFound());
            button->setEnabled(false);
        }
    }
}

// ---------------------------------------------------------------- creation helpers

QWidget* WManageConfiguration::place(QWidget* control, const QString& name, int panel,
                                     const QRect& geometry)
{
    control->setParent(panel == kWindow ? m_body : m_pages[panel]);
    control->setObjectName(name);
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(name);
    control->setGeometry(geometry);
    control->show();
    return control;
}

QLabel* WManageConfiguration::label(const QString& name, int panel, const QRect& geometry,
                                    const QString& text, bool bold)
{
    auto* control = new QLabel(text);
    control->setAccessibleName(text);
    if (bold) {
        QFont font = control->font();
        font.setBold(true);
        control->setFont(font);
    }
    setTextColour(control, kBlack);
    place(control, name, panel, geometry);
    return control;
}

QLabel* WManageConfiguration::hint(const QString& name, int panel, const QRect& geometry,
                                   const QString& text)
{
    QLabel* control = label(name, panel, geometry, text);
    QFont font = control->font();
    font.setPixelSize(11);
    control->setFont(font);
    control->setWordWrap(geometry.height() > 20);
    control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColour(control, kHint);
    return control;
}

QCheckBox* WManageConfiguration::checkBox(const QString& name, int panel, const QRect& geometry,
                                          const QString& caption, bool bold, bool checked)
{
    auto* control = new QCheckBox(caption);
    control->setAccessibleName(caption);
    if (bold) {
        QFont font = control->font();
        font.setBold(true);
        control->setFont(font);
    }
    control->setChecked(checked);
    place(control, name, panel, geometry);
    return control;
}

ValiditySign* WManageConfiguration::sign(const QString& name, int panel, int left, int top,
                                         const ValiditySign::Rule& rule)
{
    auto* control = new ValiditySign(rule, nullptr);
    place(control, name, panel, QRect(left, top, 40, 20));
    return control;
}

QLineEdit* WManageConfiguration::field(const QString& name, int panel, const QRect& geometry)
{
    auto* control = new QLineEdit();
    // Settings have no length limit: a longer stored value must open and save whole.
    control->setMaxLength(std::numeric_limits<int>::max());
    place(control, name, panel, geometry);
    return control;
}

QComboBox* WManageConfiguration::popup(const QString& name, int panel, const QRect& geometry,
                                       const QStringList& rows)
{
    auto* control = new QComboBox();
    control->addItems(rows);
    place(control, name, panel, geometry);
    // "Latin-9 (ISO 8859-15)" is wider than the 140 pixels of the encoding menu.
    showChosenRowWhole(control);
    return control;
}

BevelButton* WManageConfiguration::pictureButton(const QString& name, int panel,
                                                 const QRect& geometry, const QString& caption,
                                                 const QPixmap* (*face)(), int inset)
{
    auto* control = new BevelButton(caption, face, inset, nullptr);
    control->setAccessibleName(caption);
    place(control, name, panel, geometry);
    return control;
}

QPushButton* WManageConfiguration::restoreButton(const QString& name, const QRect& geometry)
{
    auto* control = new QPushButton();
    QFont font = control->font();
    font.setPixelSize(10);
    control->setFont(font);
    control->setEnabled(false);
    place(control, name, kGlobal, geometry);
    return control;
}

void WManageConfiguration::line(const QString& name, int panel, const QRect& geometry)
{
    auto* control = new MyStaticBasisTools::MyLine();
    control->setDirection(u"Horizontal"_s);
    control->setThickness(1);
    control->setColour(0);
    place(control, name, panel, geometry);
}

// ---------------------------------------------------------------- live editing

void WManageConfiguration::edited()
{
    BBSave->setEnabled(true);
}

void WManageConfiguration::smtpEdited()
{
    edited();
    BBCheckConnectionSMTP->setText(SayBBCheckConnectionSMTP());
}

void WManageConfiguration::smsEdited()
{
    edited();
    BBCheckConnectionSMS->setText(SayBBCheckConnectionSMS());
}

void WManageConfiguration::liveCheckBox(QCheckBox* box, const QString& key,
                                        std::function<void()> after)
{
    connect(box, &QCheckBox::toggled, this, [this, key, after](bool ticked) {
        edited();
        Config::set(key, ticked);
        after();
    });
    m_openHandlers.append([box, key, after] {
        box->setChecked(Config::readBool(key));
        after();
    });
}

void WManageConfiguration::repaint(const QString& signName) const
{
    m_body->findChild<ValiditySign*>(signName)->update();
}

void WManageConfiguration::liveSmtpField(QLineEdit* control, const QString& key,
                                         const QString& signName)
{
    const auto repaintSigns = [this, signName] {
        repaint(signName);
        repaint(u"CSignTFSMSGatewaySuccessValue"_s);
    };
    connect(control, &QLineEdit::textChanged, this, [this, key, repaintSigns](const QString& text) {
        smtpEdited();
        Config::set(key, text);
        repaintSigns();
    });
    m_openHandlers.append([control, key, repaintSigns] {
        control->setText(Config::readText(key));
        repaintSigns();
    });
}

void WManageConfiguration::liveSmsField(QLineEdit* control, const QString& key,
                                        const QString& signName)
{
    connect(control, &QLineEdit::textChanged, this, [this, key, signName](const QString& text) {
        smsEdited();
        Config::set(key, text);
        repaint(signName);
    });
    m_openHandlers.append([this, control, key, signName] {
        control->setText(Config::readText(key));
        repaint(signName);
    });
}

// ---------------------------------------------------------------- controls

void WManageConfiguration::_CreateControls0()
{
    auto* frame = new QFrame(m_body);
    frame->setObjectName(u"TabPanel1Frame"_s);
    frame->setFrameShape(QFrame::StyledPanel);
    for (int panel = 0; panel < 3; ++panel) {
        m_pages[panel] = new QWidget(m_body);
        m_pages[panel]->setObjectName(u"TabPanel1Page"_s + QString::number(panel));
        m_pages[panel]->setGeometry(0, 0, 700, 546);
        m_pages[panel]->setVisible(panel == kGeneral);
    }
    TabPanel1 = new QTabBar();
    TabPanel1->setExpanding(false);
    TabPanel1->setDrawBase(false);
    TabPanel1->addTab(SayTab1());
    TabPanel1->addTab(SayTab2());
    TabPanel1->addTab(SayConfiguration::Tab0());
    place(TabPanel1, u"TabPanel1"_s, kWindow, QRect(20, 14, 660, 532));
    TabPanel1->setGeometry(20, 14, 660, TabPanel1->sizeHint().height());
    const int barHeight = TabPanel1->height();
    frame->setGeometry(20, 14 + barHeight - 1, 660, 532 - barHeight + 1);
    frame->lower();
    connect(TabPanel1, &QTabBar::currentChanged, this, &WManageConfiguration::TabPanel1_Change);

    label(u"LTab0Section1"_s, kGlobal, QRect(31, 51, 638, 20), SayConfiguration::LTab0Section1(),
          true);
    ValiditySign* autoSearchSign = sign(u"CSignCBUpdateAutoSearch"_s, kGlobal, 629, 84);
    liveCheckBox(checkBox(u"CBUpdateAutoSearch"_s, kGlobal, QRect(31, 84, 598, 20),
                          SayConfiguration::CBUpdateAutoSearch(), false, true),
                 ConfigKey::UpdateAutoSearch, [autoSearchSign] { autoSearchSign->update(); });
    BevelButton* newsletter = pictureButton(u"BBNewsletter"_s, kGlobal, QRect(37, 140, 140, 22),
                                            SayConfiguration::BBNewsletter(),
                                            ProjectResources::Button_General_138x20, 20);
    newsletter->installEventFilter(this);
    connect(newsletter, &QPushButton::clicked, this, &WManageConfiguration::BBNewsletter_Action);
    LNewsletter = hint(u"LNewsletter"_s, kGlobal, QRect(189, 138, 480, 30),
                       SayConfiguration::LNewsletterMessage());

    QComboBox* backupInterval =
        popup(u"PMDatabaseBackupInterval"_s, kGlobal, QRect(31, 340, 258, 20));
    label(u"LPMDatabaseBackupInterval"_s, kGlobal, QRect(31, 320, 268, 20),
          SayLPMDatabaseBackupInterval());
    ValiditySign* backupSign = sign(u"CSignPMDatabaseBackupInterval"_s, kGlobal, 301, 320);
    connect(backupInterval, &QComboBox::currentIndexChanged, this, [this, backupSign](int row) {
        edited();
        if (row >= 0)
            Config::set(ConfigKey::DatabaseBackupInterval, row);
        backupSign->update();
    });
    m_openHandlers.append([backupInterval, backupSign] {
        {
            const QSignalBlocker quiet(backupInterval);
            backupInterval->addItems(
                {SayDisableBackups(), Say1Day(), Say7Days(), Say14Days(), Say30Days()});
            backupInterval->setCurrentIndex(-1);
        }
        const int stored = storedNumber(ConfigKey::DatabaseBackupInterval);
        if (stored >= 0 && stored < backupInterval->count())
            backupInterval->setCurrentIndex(stored);
        backupSign->update();
    });

    label(u"LTab0Section4"_s, kGlobal, QRect(31, 372, 638, 20), SayLTab0Section4(), true);
    auto* rectangle = new QFrame();
    rectangle->setStyleSheet(
        u"QFrame { background-color: rgb(200,200,200); border: 1px solid rgb(160,160,160); }"_s);
    place(rectangle, u"Tab0Rectangle1"_s, kGlobal, QRect(31, 405, 638, 34));
    const QRect restoreGeometry[] = {QRect(37, 411, 205, 22), QRect(247, 411, 206, 22),
                                     QRect(458, 411, 205, 22)};
    for (int generation = 1; generation <= 3; ++generation)
        connect(restoreButton(u"BBRestoreBackup"_s + QString::number(generation),
                              restoreGeometry[generation - 1]),
                &QPushButton::clicked, this,
                [this, generation] { BBRestoreBackup_Action(generation); });
    label(u"LTab0Section3"_s, kGlobal, QRect(31, 287, 638, 20), SayLTab0Section3(), true);

    BBCheckConnectionSMTP =
        pictureButton(u"BBCheckConnectionSMTP"_s, kGateways, QRect(31, 252, 519, 22),
                      SayBBCheckConnectionSMTP(), ProjectResources::ButtonGatewayCheck, 30);
    sign(u"CSignTFSMTPServerAddress"_s, kGateways, 301, 83, [this] {
        return missing(u"2.SMTPServerAddress"_s,
                       PreferenceRules::emptyFieldMissing(CBMailGateway->isChecked(),
                                                          text(u"TFSMTPServerAddress"_s)));
    });
    label(u"LTFSMTPServerAddress"_s, kGateways, QRect(31, 83, 268, 20), SayLTFSMTPServerAddress());
    liveSmtpField(field(u"TFSMTPPort"_s, kGateways, QRect(537, 106, 80, 22)),
                  ConfigKey::SMTPGatewayPort, u"CSignSMTPConnection"_s);
    PMSMTPConnectionMethod =
        popup(u"PMSMTPConnectionMethod"_s, kGateways, QRect(359, 106, 166, 20));
    connect(PMSMTPConnectionMethod, &QComboBox::currentIndexChanged, this,
            &WManageConfiguration::PMSMTPConnectionMethod_Change);
    m_openHandlers.append([this] {
        {
            const QSignalBlocker quiet(PMSMTPConnectionMethod);
            PMSMTPConnectionMethod->addItems(
                {SayNormal(), SaySecure1(), SaySecure2(), SaySecure3(), SaySecure4()});
            PMSMTPConnectionMethod->setCurrentIndex(-1);
        }
        const int stored = storedNumber(ConfigKey::SMTPConnectionMethod);
        if (stored >= 0 && stored < PMSMTPConnectionMethod->count())
            PMSMTPConnectionMethod->setCurrentIndex(stored);
        repaint(u"CSignSMTPConnection"_s);
        repaint(u"CSignTFSMSGatewaySuccessValue"_s);
    });
    label(u"LSMTPConnection"_s, kGateways, QRect(359, 83, 268, 20), SayLSMTPConnection());
    label(u"LTFSMTPPassword"_s, kGateways, QRect(359, 195, 268, 20), SayLTFSMTPPassword());
    liveSmtpField(field(u"TFSMTPUserName"_s, kGateways, QRect(31, 218, 258, 22)),
                  ConfigKey::SMTPGatewayUserName, u"CSignTFSMTPUserName"_s);
    sign(u"CSignTFSMTPUserName"_s, kGateways, 301, 195, [this] {
        return missing(u"2.SMTPUserName"_s,
                       PreferenceRules::emptyFieldMissing(CBMailGateway->isChecked(),
                                                          text(u"TFSMTPUserName"_s)));
    });
    label(u"LTFSMTPUserName"_s, kGateways, QRect(31, 195, 268, 20), SayLTFSMTPUserName());
    liveSmtpField(field(u"TFSMTPPassword"_s, kGateways, QRect(359, 218, 258, 22)),
                  ConfigKey::SMTPGatewayPassword, u"CSignTFSMTPPassword"_s);
    liveSmtpField(field(u"TFSMTPServerAddress"_s, kGateways, QRect(31, 106, 258, 22)),
                  ConfigKey::SMTPGatewayServerAddress, u"CSignTFSMTPServerAddress"_s);
    BBCheckConnectionSMS =
        pictureButton(u"BBCheckConnectionSMS"_s, kGateways, QRect(31, 504, 519, 22),
                      SayBBCheckConnectionSMS(), ProjectResources::ButtonGatewayCheck, 30);
    label(u"LTFSMSGatewayAddress"_s, kGateways, QRect(31, 317, 596, 20), SayLTFSMSGatewayAddress());
    TFSMSGatewayAddress = field(u"TFSMSGatewayAddress"_s, kGateways, QRect(31, 340, 586, 22));
    TFSMSGatewayAddress->setText(u"http://"_s);
    TFSMSGatewayAddress->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TFSMSGatewayAddress, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                QMenu* menu = TFSMSGatewayAddress_ConstructContextualMenu();
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(TFSMSGatewayAddress->mapToGlobal(at));
            });
    connect(TFSMSGatewayAddress, &QLineEdit::textChanged, this, [this](const QString& link) {
        smsEdited();
        Config::set(ConfigKey::SMSGatewayAddress, PreferenceRules::storedSmsLink(link));
        repaint(u"CSignTFSMSGatewayAddress"_s);
    });
    m_openHandlers.append([this] {
        TFSMSGatewayAddress->setText(Config::readText(ConfigKey::SMSGatewayAddress));
        repaint(u"CSignTFSMSGatewayAddress"_s);
    });
}

void WManageConfiguration::_CreateControls1()
{
    BBCheckConnectionSMSCancel =
        pictureButton(u"BBCheckConnectionSMSCancel"_s, kGateways, QRect(549, 504, 120, 22),
                      Say1::Cancel(), ProjectResources::Button_Cancel_118x20, 35);
    BBCheckConnectionSMSCancel->setEnabled(false);
    sign(u"CSignTFSMSGatewayAddress"_s, kGateways, 629, 319, [this] {
        return missing(u"2.SMSGatewayAddress"_s,
                       PreferenceRules::smsLinkMissing(CBSMSGateway->isChecked(),
                                                       TFSMSGatewayAddress->text()));
    });
    BBCheckConnectionSMTPCancel =
        pictureButton(u"BBCheckConnectionSMTPCancel"_s, kGateways, QRect(549, 252, 120, 22),
                      Say1::Cancel(), ProjectResources::Button_Cancel_118x20, 35);
    BBCheckConnectionSMTPCancel->setEnabled(false);
    sign(u"CSignTFSMTPPassword"_s, kGateways, 629, 195, [this] {
        return missing(u"2.SMTPPassword"_s,
                       PreferenceRules::emptyFieldMissing(CBMailGateway->isChecked(),
                                                          text(u"TFSMTPPassword"_s)));
    });
    sign(u"CSignSMTPConnection"_s, kGateways, 629, 83, [this] {
        const bool red = PreferenceRules::smtpConnectionMissing(
            CBMailGateway->isChecked(), PMSMTPConnectionMethod->currentIndex(),
            text(u"TFSMTPPort"_s));
        missing(u"2.SMTPConnectionMethod"_s, red);
        return missing(u"2.SMTPPort"_s, red);
    });
    liveSmtpField(field(u"TFSMTPSender"_s, kGateways, QRect(31, 163, 258, 22)),
                  ConfigKey::SMTPGatewaySender, u"CSignTFSMTPSender"_s);
    sign(u"CSignTFSMTPSender"_s, kGateways, 301, 140, [this] {
        return missing(u"2.SMTPSender"_s, PreferenceRules::mailAddressMissing(
                                              CBMailGateway->isChecked(), text(u"TFSMTPSender"_s)));
    });
    label(u"LTFSMTPSender"_s, kGateways, QRect(31, 140, 268, 20), SayLTFSMTPSender());
    liveSmtpField(field(u"TFSMTPDefaultRecipient"_s, kGateways, QRect(359, 163, 258, 22)),
                  ConfigKey::SMTPGatewayDefaultRecipient, u"CSignTFSMTPDefaultRecipient"_s);
    sign(u"CSignTFSMTPDefaultRecipient"_s, kGateways, 629, 140, [this] {
        return missing(u"2.SMTPDefaultRecipient"_s,
                       PreferenceRules::mailAddressMissing(CBMailGateway->isChecked(),
                                                           text(u"TFSMTPDefaultRecipient"_s)));
    });
    label(u"LTFSMTPDefaultRecipient"_s, kGateways, QRect(359, 140, 268, 20),
          SayLTFSMTPDefaultRecipient());
    hint(u"LSMSGatewayInfo"_s, kGateways, QRect(31, 359, 586, 20), SayLSMSGatewayInfo());

    CBMailGateway =
        checkBox(u"CBMailGateway"_s, kGateways, QRect(31, 51, 638, 20), SayLTab2Section1(), true);
    connect(CBMailGateway, &QCheckBox::toggled, this, [this](bool on) {
        smtpEdited();
        Config::set(ConfigKey::MailGatewayStatus, on);
        CBMailGateway_Apply(on, false);
        repaint(u"CSignTFSMSGatewaySuccessValue"_s);
    });
    m_openHandlers.append([this] {
        CBMailGateway->setChecked(Config::readBool(ConfigKey::MailGatewayStatus));
        CBMailGateway_Apply(CBMailGateway->isChecked(), true);
    });
    CBSMSGateway =
        checkBox(u"CBSMSGateway"_s, kGateways, QRect(31, 286, 638, 20), SayLTab2Section2(), true);
    connect(CBSMSGateway, &QCheckBox::toggled, this, [this](bool on) {
        smsEdited();
        Config::set(ConfigKey::SMSGatewayStatus, on);
        CBSMSGateway_Apply(on, false);
    });
    m_openHandlers.append([this] {
        CBSMSGateway->setChecked(Config::readBool(ConfigKey::SMSGatewayStatus));
        CBSMSGateway_Apply(CBSMSGateway->isChecked(), true);
    });

    label(u"LTab1Section3"_s, kGeneral, QRect(31, 222, 638, 20), SayLTab1Section3(), true);
    QComboBox* logPeriod = popup(u"PMLogPeriod"_s, kGeneral, QRect(31, 275, 258, 20));
    ValiditySign* logSign = sign(u"CSignPMLogPeriod"_s, kGeneral, 301, 254);
    connect(logPeriod, &QComboBox::currentIndexChanged, this, [this, logSign](int row) {
        edited();
        if (row >= 0 && row < kLogPeriodDays.size())
            Config::set(ConfigKey::LogPeriod, kLogPeriodDays.at(row));
        logSign->update();
    });
    m_openHandlers.append([logPeriod, logSign] {
        {
            const QSignalBlocker quiet(logPeriod);
            logPeriod->addItems({Say30Days(), Say90Days(), Say180Days(), Say365Days()});
            logPeriod->setCurrentIndex(-1);
        }
        const int row = kLogPeriodDays.indexOf(storedNumber(ConfigKey::LogPeriod));
        if (row >= 0)
            logPeriod->setCurrentIndex(row);
        logSign->update();
    });
    label(u"LPMLogPeriod"_s, kGeneral, QRect(31, 254, 268, 20), SayLPMLogPeriod());
    QComboBox* windowState = popup(u"PMMainWindowState"_s, kGeneral, QRect(31, 104, 258, 20));
    ValiditySign* windowSign = sign(u"CSignPMMainWindowState"_s, kGeneral, 301, 83);
    connect(windowState, &QComboBox::currentIndexChanged, this, [this, windowSign](int row) {
        edited();
        if (row >= 0)
            Config::set(ConfigKey::MainWindowVisibility, row == 0);
        windowSign->update();
    });
    m_openHandlers.append([windowState, windowSign] {
        {
            const QSignalBlocker quiet(windowState);
            windowState->addItems({SayShowMainWindow(), SayHideMainWindow()});
            windowState->setCurrentIndex(-1);
        }
        windowState->setCurrentIndex(Config::readBool(ConfigKey::MainWindowVisibility) ? 0 : 1);
        windowSign->update();
    });
    label(u"LPMMainWindowState"_s, kGeneral, QRect(31, 83, 268, 20), SayLPMMainWindowState());
    label(u"LTab1Section1"_s, kGeneral, QRect(31, 51, 638, 20), SayLTab1Section1(), true);

    liveSmsField(field(u"TFSMSGatewaySuccessValue"_s, kGateways, QRect(448, 413, 175, 22)),
                 ConfigKey::SMSSuccessReturnValue, u"CSignTFSMSGatewaySuccessValue"_s);
    QComboBox* encoding =
        popup(u"PMSMSGatewayEncoding"_s, kGateways, QRect(239, 414, 140, 20),
              {u"UTF-8"_s, u"UTF-16LE"_s, u"UTF-16BE"_s, u"UTF-32LE"_s, u"UTF-32BE"_s,
               u"Latin-1 (ISO 8859-1)"_s, u"Latin-2 (ISO 8859-2)"_s, u"Latin-3 (ISO 8859-3)"_s,
               u"Latin-4 (ISO 8859-4)"_s, u"Latin-5 (ISO 8859-9)"_s, u"Latin-6 (ISO 8859-10)"_s,
               u"Latin-7 (ISO 8859-13)"_s, u"Latin-8 (ISO 8859-14)"_s, u"Latin-9 (ISO 8859-15)"_s});
    ValiditySign* encodingSign = sign(u"CSignPMSMSGatewayEncoding"_s, kGateways, 391, 391);
    connect(encoding, &QComboBox::currentIndexChanged, this, [this, encoding, encodingSign] {
        smsEdited();
        Config::set(ConfigKey::SMSGatewayEncoding, encoding->currentText());
        encodingSign->update();
    });
    m_openHandlers.append([encoding, encodingSign] {
        const QString stored = Config::readText(ConfigKey::SMSGatewayEncoding);
        for (int row = 0; row < encoding->count(); ++row) {
            if (encoding->itemText(row).compare(stored, Qt::CaseInsensitive) == 0) {
                encoding->setCurrentIndex(row);
                break;
            }
        }
        encodingSign->update();
    });
    label(u"LPMSMSGatewayEncoding"_s, kGateways, QRect(239, 391, 150, 20), SayLPMGatewayEncoding());
    ValiditySign* wanSign = nullptr;
    QCheckBox* wan = checkBox(u"CBReliableWANCheck"_s, kGlobal, QRect(31, 213, 598, 20),
                              SayConfiguration::CBReliableWANCheck());
    wanSign = sign(u"CSignCBReliableWANCheck"_s, kGlobal, 629, 213);
    liveCheckBox(wan, ConfigKey::ReliableWANCheck, [wanSign] { wanSign->update(); });
}

void WManageConfiguration::_CreateControls2()
{
    label(u"LTab0Section2"_s, kGlobal, QRect(31, 180, 638, 20), SayConfiguration::LTab0Section2(),
          true);
    PMSMSGatewayConnectionMethod =
        popup(u"PMSMSGatewayConnectionMethod"_s, kGateways, QRect(31, 414, 140, 20),
              {u"HTTP"_s, u"HTTPS (SSL 2/3)"_s, u"HTTPS (TLS 1)"_s, u"HTTPS (TLS 1.1)"_s,
               u"HTTPS (TLS 1.2)"_s});
    connect(PMSMSGatewayConnectionMethod, &QComboBox::currentIndexChanged, this,
            &WManageConfiguration::PMSMSGatewayConnectionMethod_Change);
    m_openHandlers.append([this] {
        int stored = storedNumber(ConfigKey::SMSGatewayConnectionMethod);
        if (stored < 0 || stored > 4)
            stored = 4;
        PMSMSGatewayConnectionMethod->setCurrentIndex(stored);
        repaint(u"CSignPMSMSGatewayConnectionMethod"_s);
    });
    sign(u"CSignPMSMSGatewayConnectionMethod"_s, kGateways, 183, 391);
    label(u"LPMSMSGatewayConnectionMethod"_s, kGateways, QRect(31, 391, 150, 20),
          SayLPMConnectionType());
    label(u"LTFSMSGatewaySuccessValue"_s, kGateways, QRect(448, 391, 179, 20),
          SayLTFSMSGatewaySuccessValue());
    CBSMSMailFallback = checkBox(u"CBSMSMailFallback"_s, kGateways, QRect(448, 437, 175, 20),
                                 SayCBSMSMailFallback());
    connect(CBSMSMailFallback, &QCheckBox::toggled, this, [this](bool on) {
        smsEdited();
        Config::set(ConfigKey::SMSMailFallback, on);
        repaint(u"CSignTFSMSGatewaySuccessValue"_s);
    });
    m_openHandlers.append([this] {
        CBSMSMailFallback->setChecked(Config::readBool(ConfigKey::SMSMailFallback));
        repaint(u"CSignTFSMSGatewaySuccessValue"_s);
    });
    sign(u"CSignTFSMSGatewaySuccessValue"_s, kGateways, 629, 391, [this] {
        return missing(u"2.SMSSuccessReturnValue"_s,
                       PreferenceRules::smsSuccessValueMissing(
                           CBMailGateway->isChecked(), CBSMSGateway->isChecked(),
                           CBSMSMailFallback->isChecked(), text(u"TFSMSGatewaySuccessValue"_s)));
    });
    liveSmsField(field(u"TFSMSDefaultRecipient"_s, kGateways, QRect(31, 469, 348, 22)),
                 ConfigKey::SMSDefaultRecipient, u"CSignTFSMSDefaultRecipient"_s);
    sign(u"CSignTFSMSDefaultRecipient"_s, kGateways, 391, 447, [this] {
        return missing(u"2.SMSDefaultRecipient"_s,
                       PreferenceRules::smsRecipientMissing(CBSMSGateway->isChecked(),
                                                            text(u"TFSMSDefaultRecipient"_s)));
    });
    label(u"LTFSMSDefaultRecipient"_s, kGateways, QRect(31, 446, 358, 20),
          SayLTFSMSDefaultRecipient());

    label(u"LPMURLCallConnectionType"_s, kGeneral, QRect(31, 168, 268, 20),
          SayLPMURLCallConnectionType());
    ValiditySign* urlSign = sign(u"CSignPMURLCallConnectionType"_s, kGeneral, 301, 168);
    QComboBox* urlType = popup(
        u"PMURLCallConnectionType"_s, kGeneral, QRect(31, 189, 258, 20),
        {u"HTTPS (SSL 2/3)"_s, u"HTTPS (TLS 1)"_s, u"HTTPS (TLS 1.1)"_s, u"HTTPS (TLS 1.2)"_s});
    connect(urlType, &QComboBox::currentIndexChanged, this, [this, urlSign](int row) {
        edited();
        if (row >= 0)
            Config::set(ConfigKey::NotificationURLCallHTTPSMethod, row);
        urlSign->update();
    });
    m_openHandlers.append([urlType, urlSign] {
        const int stored = storedNumber(ConfigKey::NotificationURLCallHTTPSMethod);
        if (stored >= 0 && stored < urlType->count())
            urlType->setCurrentIndex(stored);
        urlSign->update();
    });
    label(u"LTab1Section2"_s, kGeneral, QRect(31, 136, 638, 20), SayLTab1Section2(), true);
    QCheckBox* urlFallback = checkBox(u"CBURLMailFallback"_s, kGeneral, QRect(353, 190, 268, 20),
                                      SayCBURLMailFallback());
    ValiditySign* urlFallbackSign = sign(u"CSignCBURLMailFallback"_s, kGeneral, 629, 190);
    liveCheckBox(urlFallback, ConfigKey::URLMailFallback,
                 [urlFallbackSign] { urlFallbackSign->update(); });
    QCheckBox* downloadLimit = checkBox(u"CBURLDownloadLimit"_s, kGeneral, QRect(353, 168, 268, 20),
                                        SayCBURLDownloadLimit(), false, true);
    ValiditySign* downloadSign = sign(u"CSignCBURLDownloadLimit"_s, kGeneral, 629, 168);
    liveCheckBox(downloadLimit, ConfigKey::URLDownloadLimit,
                 [downloadSign] { downloadSign->update(); });
    const int tab0Lines[] = {72, 201, 308, 393};
    for (int i = 0; i < 4; ++i)
        line(u"Tab0MyLine"_s + QString::number(i + 1), kGlobal, QRect(31, tab0Lines[i], 638, 1));
    const int tab1Lines[] = {72, 157, 243};
    for (int i = 0; i < 3; ++i)
        line(u"Tab1MyLine"_s + QString::number(i + 1), kGeneral, QRect(31, tab1Lines[i], 638, 1));
    line(u"Tab2MyLine1"_s, kGateways, QRect(31, 72, 638, 1));
    line(u"Tab2MyLine2"_s, kGateways, QRect(31, 307, 638, 1));
    BevelButton* password =
        pictureButton(u"BBPasswordProtection"_s, kGlobal, QRect(37, 247, 140, 22),
                      SayBBPasswordProtection(), ProjectResources::Button_General_138x20, 20);
    password->installEventFilter(this);
    connect(password, &QPushButton::clicked, this,
            &WManageConfiguration::BBPasswordProtection_Action);
    LPasswordProtection =
        hint(u"LPasswordProtection"_s, kGlobal, QRect(189, 245, 480, 30), SayLPasswordProtection());
    label(u"LCBNetworkRecoveryNotification"_s, kGeneral, QRect(31, 307, 590, 20),
          SayLCBNetworkRecoveryNotification());
}

void WManageConfiguration::_CreateControls3()
{
    ValiditySign* recoverySign = sign(u"CSignCBNetworkRecoveryNotification"_s, kGeneral, 629, 307);
    const auto repaintRecovery = [recoverySign] { recoverySign->update(); };
    liveCheckBox(checkBox(u"CBNetworkRecoveryNotificationEMail"_s, kGeneral,
                          QRect(31, 330, 310, 20), SayCBNotificationAfterLocalNetworkOutageEMail()),
                 ConfigKey::NetworkRecoveryNotificationEMail, repaintRecovery);
    liveCheckBox(checkBox(u"CBNetworkRecoveryNotificationSMS"_s, kGeneral, QRect(359, 330, 310, 20),
                          SayCBNotificationAfterLocalNetworkOutageSMS()),
                 ConfigKey::NetworkRecoveryNotificationSMS, repaintRecovery);
    BevelButton* closeButton =
        pictureButton(u"BBClose"_s, kWindow, QRect(540, 558, 140, 22), Say1::Close(),
                      ProjectResources::Button_Cancel_138x20, 35);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    BBSave =
        pictureButton(u"BBSave"_s, kWindow, QRect(20, 558, 200, 22),
                      SayConfiguration::SaveSettings(), ProjectResources::Button_Action_198x20, 35);
    BBSave->setEnabled(false);
    connect(BBSave, &QPushButton::clicked, this, &WManageConfiguration::BBSave_Action);
    BBTasks =
        pictureButton(u"BBTasks"_s, kWindow, QRect(232, 558, 140, 22), SayConfiguration::Tasks(),
                      ProjectResources::Button_TasksMenu_138x20, 30);
    m_tasksMenu = new QMenu(BBTasks);
    m_tasksMenu->setObjectName(u"BBTasksMenu"_s);
    const QStringList rows = {
        SayConfiguration::BBTasksMenu1(), SayConfiguration::BBTasksMenu2(), QString(),
        SayConfiguration::BBTasksMenu3(), SayConfiguration::BBTasksMenu4(), QString(),
        SayConfiguration::BBTasksMenu5(), SayConfiguration::BBTasksMenu6()};
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).isEmpty()) {
            m_tasksMenu->addSeparator();
            continue;
        }
        connect(m_tasksMenu->addAction(rows.at(row)), &QAction::triggered, this,
                [this, row] { BBTasks_Action(row); });
    }
    BBTasks->setMenu(m_tasksMenu);
    setTabOrder(closeButton, BBSave);
    setTabOrder(BBSave, BBTasks);
    setTabOrder(BBTasks, TabPanel1);

    auto* printHelper = new QTextEdit();
    printHelper->setFont(QFont(u"Courier New"_s, 10));
    printHelper->setFocusPolicy(Qt::NoFocus);
    place(printHelper, u"TAPrintConfigHelper"_s, kWindow, QRect(745, 500, 100, 100));
    printHelper->hide();

    m_smtpTest = new SmtpGatewayTest(BBCheckConnectionSMTP, BBCheckConnectionSMTPCancel, this);
    m_smsTest = new SmsGatewayTest(BBCheckConnectionSMS, BBCheckConnectionSMSCancel, this);
    connect(BBCheckConnectionSMTP, &QPushButton::clicked, this,
            &WManageConfiguration::BBCheckConnectionSMTP_Action);
    connect(BBCheckConnectionSMTPCancel, &QPushButton::clicked, this,
            &WManageConfiguration::BBCheckConnectionSMTPCancel_Action);
    connect(BBCheckConnectionSMS, &QPushButton::clicked, this,
            &WManageConfiguration::BBCheckConnectionSMS_Action);
    connect(BBCheckConnectionSMSCancel, &QPushButton::clicked, this,
            &WManageConfiguration::BBCheckConnectionSMSCancel_Action);

    TimerModificationCounter = new QTimer(this);
    TimerModificationCounter->setObjectName(u"TimerModificationCounter"_s);
    TimerModificationCounter->setSingleShot(true);
    connect(TimerModificationCounter, &QTimer::timeout, this,
            &WManageConfiguration::TimerModificationCounter_Action);
    TimerModificationCounter->start(2000);
}

// ---------------------------------------------------------------- handlers

QString WManageConfiguration::text(const QString& fieldName) const
{
    return m_body->findChild<QLineEdit*>(fieldName)->text();
}

bool WManageConfiguration::ticked(const QString& boxName) const
{
    return m_body->findChild<QCheckBox*>(boxName)->isChecked();
}

bool WManageConfiguration::missing(const QString& entry, bool red)
{
    MissingElements.insert(entry, red);
    return red;
}

void WManageConfiguration::CBMailGateway_Apply(bool on, bool fromOpen)
{
    auto* recovery = m_body->findChild<QLabel*>(u"LCBNetworkRecoveryNotification"_s);
    if (on)
        setTextColour(recovery, kBlack);
    else if (!CBSMSGateway->isChecked())
        setTextColour(recovery, kGreyLabel);
    m_body->findChild<QWidget*>(u"CBNetworkRecoveryNotificationEMail"_s)->setEnabled(on);
    for (const char* name : {"LTFSMTPServerAddress", "LSMTPConnection", "LTFSMTPSender",
                             "LTFSMTPDefaultRecipient", "LTFSMTPUserName", "LTFSMTPPassword"})
        setTextColour(m_body->findChild<QWidget*>(QString::fromLatin1(name)),
                      on ? kBlack : kGreyLabel);
    for (const char* name :
         {"TFSMTPServerAddress", "PMSMTPConnectionMethod", "TFSMTPPort", "TFSMTPSender",
          "TFSMTPDefaultRecipient", "TFSMTPUserName", "TFSMTPPassword"})
        m_body->findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(on);
    const bool smsOn = Config::readBool(ConfigKey::SMSGatewayStatus);
    if (on) {
        if (smsOn)
            CBSMSMailFallback->setEnabled(true);
        else if (fromOpen)
            CBSMSMailFallback->setEnabled(false);
    } else if (smsOn) {
        CBSMSMailFallback->setEnabled(false);
    }
    m_body->findChild<QWidget*>(u"CBURLMailFallback"_s)->setEnabled(on);
    for (const char* name :
         {"CSignTFSMTPServerAddress", "CSignSMTPConnection", "CSignTFSMTPSender",
          "CSignTFSMTPDefaultRecipient", "CSignTFSMTPUserName", "CSignTFSMTPPassword"})
        repaint(QString::fromLatin1(name));
}

void WManageConfiguration::CBSMSGateway_Apply(bool on, bool fromOpen)
{
    auto* recovery = m_body->findChild<QLabel*>(u"LCBNetworkRecoveryNotification"_s);
    if (on)
        setTextColour(recovery, kBlack);
    else if (!CBMailGateway->isChecked())
        setTextColour(recovery, kGreyLabel);
    m_body->findChild<QWidget*>(u"CBNetworkRecoveryNotificationSMS"_s)->setEnabled(on);
    for (const char* name :
         {"LTFSMSGatewayAddress", "LPMSMSGatewayConnectionMethod", "LPMSMSGatewayEncoding",
          "LTFSMSDefaultRecipient", "LTFSMSGatewaySuccessValue"})
        setTextColour(m_body->findChild<QWidget*>(QString::fromLatin1(name)),
                      on ? kBlack : kGreyLabel);
    for (const char* name :
         {"TFSMSGatewayAddress", "PMSMSGatewayConnectionMethod", "PMSMSGatewayEncoding",
          "TFSMSDefaultRecipient", "TFSMSGatewaySuccessValue", "BBCheckConnectionSMS"})
        m_body->findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(on);
    const bool mailOn =
        fromOpen ? CBMailGateway->isChecked() : Config::readBool(ConfigKey::MailGatewayStatus);
    CBSMSMailFallback->setEnabled(on && mailOn);
    repaint(u"CSignTFSMSGatewayAddress"_s);
    repaint(u"CSignTFSMSDefaultRecipient"_s);
    repaint(u"CSignTFSMSGatewaySuccessValue"_s);
}

void WManageConfiguration::PMSMTPConnectionMethod_Change()
{
    // Until the window has settled, a selection (the loading one too) keeps the stored port.
    if (FlagModificationCounter) {
        edited();
        const int row = PMSMTPConnectionMethod->currentIndex();
        auto* port = m_body->findChild<QLineEdit*>(u"TFSMTPPort"_s);
        port->setText(PreferenceRules::smtpPortForMethod(row));
        if (row >= 0)
            Config::set(ConfigKey::SMTPConnectionMethod, row);
        Config::set(ConfigKey::SMTPGatewayPort, port->text());
    }
    repaint(u"CSignSMTPConnection"_s);
    repaint(u"CSignTFSMSGatewaySuccessValue"_s);
}

void WManageConfiguration::PMSMSGatewayConnectionMethod_Change()
{
    smsEdited();
    const int row = PMSMSGatewayConnectionMethod->currentIndex();
    const QString link = TFSMSGatewayAddress->text();
    const QString rewritten = PreferenceRules::smsLinkForScheme(link, row != 0);
    if (rewritten != link)
        TFSMSGatewayAddress->setText(rewritten);
    if (row >= 0)
        Config::set(ConfigKey::SMSGatewayConnectionMethod, row);
    repaint(u"CSignPMSMSGatewayConnectionMethod"_s);
}

QMenu* WManageConfiguration::TFSMSGatewayAddress_ConstructContextualMenu()
{
    QMenu* menu = TFSMSGatewayAddress->createStandardContextMenu();
    menu->setObjectName(u"TFSMSGatewayAddressMenu"_s);
    menu->addSeparator();
    for (const QString& tag : {u"<.Recipients>"_s, u"<.MessageContents>"_s})
        connect(menu->addAction(tag), &QAction::triggered, this,
                [this, tag] { TFSMSGatewayAddress_ContextualMenuAction(tag); });
    return menu;
}

void WManageConfiguration::TFSMSGatewayAddress_ContextualMenuAction(const QString& entry)
{
    TFSMSGatewayAddress->insert(entry);
}

void WManageConfiguration::BBNewsletter_Action()
{
    SystemDialogs::openUrl(MakerSite::newsletterPage());
}

void WManageConfiguration::BBPasswordProtection_Action()
{
    WindowAccess::showPasswordChange(this);
}

void WManageConfiguration::BBTasks_Action(int row)
{
    if (row == 0 || row == 1 || row == 7) {
        const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
            this, SayConfiguration::ConfirmationQuestion(), SayConfiguration::ResetWarningMessage(),
            Say1::Proceed(), Say1::Cancel());
        if (answer.toInt() != 1)
            return;
        const bool done = row == 0   ? MyIdentity::ConfigLoad()
                          : row == 1 ? MyIdentity::ConfigFactoryReset()
                                     : MyIdentity::ConfigImport(this);
        if (!done)
            return;
        WGenericOneButtonDialogue::Instance()->ShowMe(
            this, SayConfiguration::ConfigurationLoadedHeadline(),
            SayConfiguration::ConfigurationLoadedMessage(), Say1::Okay());
        FlagCloseWindowImmediately = true;
        close();
        WManageConfiguration* fresh = Instance();
        fresh->show();
        fresh->raise();
        return;
    }
    if (row == 3)
        MyIdentity::ConfigPrint(this);
    else if (row == 4)
        MyIdentity::ConfigSaveAsText(this);
    else if (row == 6)
        MyIdentity::ConfigExport(this);
}

// ---------------------------------------------------------------- gateway tests

const QVariantMap& WManageConfiguration::ThreadCheckSMTPConnectionCommunication() const
{
    return m_smtpTest->communication();
}

const QVariantMap& WManageConfiguration::ThreadCheckSMSConnectionCommunication() const
{
    return m_smsTest->communication();
}

bool WManageConfiguration::mayStartTest(bool complete)
{
    if (!complete) {
        WFeatureRequiresConfiguration::Instance()->ShowMe(nullptr);
        return false;
    }
    if (MyStaticBasisTools::NetworkCheck(Config::readBool(ConfigKey::ReliableWANCheck)) == -1) {
        WGenericOneButtonDialogue::Instance()->ShowMe(
            this, SayProject::WindowNotificationDisconnectedFromNetworkHeadline(),
            SayProject::WindowNotificationDisconnectedFromNetworkMessage(), Say1::Okay());
        return false;
    }
    return true;
}

void WManageConfiguration::BBCheckConnectionSMTP_Action()
{
    if (BBCheckConnectionSMTP->text() == SayServerConnectionFailed()) {
        WConnectionTestErrorOutput::Instance()->ShowMe(this, u"SMTP(S)"_s,
                                                       ThreadCheckSMTPConnectionCommunication());
        return;
    }
    bool complete = true;
    for (const char* name : {"TFSMTPServerAddress", "TFSMTPPort", "TFSMTPUserName",
                             "TFSMTPPassword", "TFSMTPSender", "TFSMTPDefaultRecipient"})
        complete = complete && !text(QString::fromLatin1(name)).isEmpty();
    if (!mayStartTest(complete))
        return;
    m_smtpTest->start({text(u"TFSMTPServerAddress"_s), PMSMTPConnectionMethod->currentIndex(),
                       text(u"TFSMTPPort"_s), text(u"TFSMTPUserName"_s), text(u"TFSMTPPassword"_s),
                       text(u"TFSMTPSender"_s), text(u"TFSMTPDefaultRecipient"_s)});
}

void WManageConfiguration::BBCheckConnectionSMTPCancel_Action()
{
    m_smtpTest->requestCancellation();
}

void WManageConfiguration::BBCheckConnectionSMS_Action()
{
    const QString caption = BBCheckConnectionSMS->text();
    if (caption == SayServerConnectionFailed() || caption == SayServerUnknownSuccessState()) {
        WConnectionTestErrorOutput::Instance()->ShowMe(this, u"HTTP(S)"_s,
                                                       ThreadCheckSMSConnectionCommunication());
        return;
    }
    const QString address = TFSMSGatewayAddress->text();
    // Tags in any letter case pass here, though the link's sign wants them exact.
    const bool complete = address.contains(u"<.Recipients>"_s, Qt::CaseInsensitive) &&
                          address.contains(u"<.MessageContents>"_s, Qt::CaseInsensitive) &&
                          !text(u"TFSMSDefaultRecipient"_s).isEmpty();
    if (!mayStartTest(complete))
        return;
    m_smsTest->start({address, PMSMSGatewayConnectionMethod->currentIndex(),
                      m_body->findChild<QComboBox*>(u"PMSMSGatewayEncoding"_s)->currentText(),
                      text(u"TFSMSDefaultRecipient"_s), text(u"TFSMSGatewaySuccessValue"_s)});
}

void WManageConfiguration::BBCheckConnectionSMSCancel_Action()
{
    m_smsTest->requestCancellation();
}

// ---------------------------------------------------------------- restore

void WManageConfiguration::BBRestoreBackup_Action(int generation)
{
    auto* button =
        m_body->findChild<QPushButton*>(u"BBRestoreBackup"_s + QString::number(generation));
    button->setEnabled(false);
    if (!RestoreBackup(generation))
        button->setEnabled(true);
}

bool WManageConfiguration::RestoreBackup(int generation)
{
    BackupRestore restore(generation);
    if (!restore.isComplete()) {
        WGenericOneButtonDialogue::Instance()->ShowMe(
            this, SayProject::WindowNotificationBackupIncompleteHeadline(),
            SayProject::WindowNotificationBackupIncompleteMessage(), Say1::Cancel());
        return false;
    }
    const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
        this, SayProject::WindowConfirmRestoreBackupHeadline(),
        SayProject::WindowConfirmRestoreBackupMessage(), Say1::Proceed(), Say1::Cancel());
    if (answer.toInt() != 1)
        return false;

    const auto failed = [&restore] {
        MyLog::Write(MyLog::Error,
                     u"WManageConfiguration.RestoreBackup: "_s + restore.errorString() +
                         u"; the databases were not restored."_s,
                     true);
        return false;
    };
    if (!restore.stage())
        return failed();
    // Monitoring keeps off the databases while their files change.
    QList<MonitoringEngine*> engines;
    for (QWidget* window : QApplication::topLevelWidgets())
        engines += window->findChildren<MonitoringEngine*>();
    for (MonitoringEngine* engine : engines)
        engine->suspend();
    if (!restore.replace()) {
        for (MonitoringEngine* engine : engines)
            engine->resume();
        return failed();
    }

    MyLog::Write(MyLog::Info, u"Internal databases successfully restored from backup."_s);
    WGenericOneButtonDialogue::Instance()->ShowMe(
        this, SayProject::WindowNotificationRestartSoftwareAfterBackupHeadline(),
        SayProject::WindowNotificationRestartSoftwareAfterBackupMessage(), Say1::QuitAppNow());
    AppState::current().DataExchange.insert(ExchangeKey::ForcedQuit, true);
    // No question of this window may hold the quit up: the databases are no longer open.
    FlagCloseWindowImmediately = true;
    QuitRequest::request();
    return true;
}
