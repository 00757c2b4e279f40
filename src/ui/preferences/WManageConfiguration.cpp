/*
 * Runs the preferences window, built from the rows of the control table in PreferencesControls.
 * The constructor creates the controls, connects their change handlers, then runs the open
 * handlers that load the stored settings, and judges the signs last. An edit goes into Config at
 * once; saving keeps it, and declining to save on closing loads the old settings again. The signs'
 * verdicts fill MissingElements, from which the tab marks and the question before closing are
 * drawn. Dialogs run event loops of their own, so handlers that ask something check m_closed
 * before they go on.
 */
#include "ui/preferences/WManageConfiguration.h"

#include "core/AppState.h"
#include "core/QuitRequest.h"
#include "platform/MakerSite.h"
#include "rules/Palette.h"
#include "rules/PreferenceRules.h"
#include "settings/ConfigKeys.h"
#include "settings/MyIdentity.h"
#include "settings/MyLog.h"
#include "settings/MyStaticBasisTools.h"
#include "store/BackupRestore.h"
#include "store/Backups.h"
#include "texts/Texts.h"
#include "ui/WindowAccess.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/FittingText.h"
#include "ui/controls/MonitoringPause.h"
#include "ui/controls/MyLine.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/PushButton.h"
#include "ui/controls/TabSwitchKeys.h"
#include "ui/controls/TextColour.h"
#include "ui/controls/WindowSingleton.h"
#include "ui/dialogs/DialogFrame.h"
#include "ui/dialogs/SystemDialogs.h"
#include "ui/dialogs/WFeatureRequiresConfiguration.h"
#include "ui/dialogs/WGenericOneButtonDialogue.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/main/PreferencesMark.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/preferences/ConfigurationTools.h"
#include "ui/preferences/PreferencesControls.h"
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
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

using PreferencesControls::ControlRow;
using Rows = PreferencesControls::Rows;

const QString kMarkIncomplete = u"✘ "_s;
const QString kMarkComplete = u"✔ "_s;

// A stored row index or number, or -1 when the stored text is no whole number.
int storedNumber(const QString& key)
{
    // " 2 " gives 2, while "2a" and an empty text give -1. Most callers take a negative number as
    // "select no row".
    bool ok = false;
    const int value = Config::readText(key).trimmed().toInt(&ok);
    return ok ? value : -1;
}

// A control's value as a sign's rule reads it.
PreferenceRules::SignInput::Value valueOf(const QWidget* control)
{
    // The kind of control decides which parts are filled; a kind not listed yields the default
    // value. A menu with no chosen row passes on an empty text and index -1.
    if (const auto* field = qobject_cast<const QLineEdit*>(control))
        return {field->text()};
    if (const auto* menu = qobject_cast<const QComboBox*>(control))
        return {menu->currentText(), menu->currentIndex()};
    if (const auto* box = qobject_cast<const QCheckBox*>(control))
        return {QString(), -1, box->isChecked()};
    return {};
}

// The control class that an own rule's member function takes.
template <typename> struct OwnControl;
// Takes the control's class out of the member function's type. The general template has no body,
// so a rule function with another signature does not compile.
template <typename Control>
struct OwnControl<void (WManageConfiguration::*)(Control*, const ControlRow&)>
{
    using type = Control;
};

} // namespace

// One control's own way of connecting and loading, with its exact class hidden behind plain
// function pointers. The connect function casts without a test; fits tells whether that cast is
// right for a given control.
struct WManageConfiguration::OwnRule
{
    const char* control;
    void (*connect)(WManageConfiguration& window, QWidget* control, const ControlRow& row);
    bool (*fits)(const QWidget* control);
};

// ---------------------------------------------------------------- life

WManageConfiguration* WManageConfiguration::Instance()
{
    // A closed window may still exist until the event loop deletes it. The m_closed test passes
    // over it, so that the caller gets a fresh window instead.
    return WindowSingleton::openOrCreate<WManageConfiguration>(
        [](const WManageConfiguration& open) { return !open.m_closed; },
        [] {
            auto* created = new WManageConfiguration();
            created->show();
            return created;
        });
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
    palette.setColor(QPalette::Window, Palette::windowBackground);
    m_body->setPalette(palette);

    createControls();
    connectControls();
    // The change handlers are already connected here, so a value that differs from the control's
    // initial one runs them: the setting is written back and Save goes on. event() switches Save
    // off again.
    for (const auto& open : m_openHandlers)
        open();
    // The signs are judged once every control holds its value, whatever the order of loading.
    m_loaded = true;
    judgeSigns();
    Event_Open();
}

void WManageConfiguration::Event_Open()
{
    // Adds entries as missing only; judgeSigns() sets one to false later, once the sign it belongs
    // to turns green.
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
        // Done on the first activation alone. Without the flag, coming back from a dialog would
        // switch Save off over real edits.
        BBSave->setEnabled(false);
        FlagSaveButtonStatus = true;
    }
    return QWidget::event(event);
}

bool WManageConfiguration::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer is over a picture button, but the colour goes to a separate label, chosen by the
    // button's object name. The event itself travels on to the base class.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        const QColor colour = event->type() == QEvent::Enter ? Palette::blue : Palette::dimText;
        if (watched->objectName() == u"BBNewsletter"_s)
            setTextColour(LNewsletter, colour);
        else if (watched->objectName() == u"BBPasswordProtection"_s)
            setTextColour(LPasswordProtection, colour);
    }
    return QWidget::eventFilter(watched, event);
}

// A true from Event_CancelClose() keeps the window open. Once a close is accepted, m_closed tells
// Instance() to pass this window over and tells handlers still waiting on a dialog to stop.
void WManageConfiguration::closeEvent(QCloseEvent* event)
{
    // A quit has asked before it closes the windows.
    if (!QuitRequest::isQuitting() && Event_CancelClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // A test still running ends with its window: no timer ticks and no connection stays.
    m_smtpTest->stop();
    m_smsTest->stop();
    m_closed = true;
}

bool WManageConfiguration::incomplete() const
{
    // The values count, not the size of the map: an entry that was completed stays in it as false.
    for (const bool missing : MissingElements)
        if (missing)
            return true;
    return false;
}

// Returns true to refuse the close. A window that is being replaced, or one closed by the quit
// after a restore, goes without questions.
bool WManageConfiguration::Event_CancelClose(bool)
{
    if (FlagCloseWindowImmediately ||
        AppState::current().DataExchange.value(ExchangeKey::ForcedQuit, false).toBool())
        return false;
    return askOnce([this] { return askBeforeClosing(); });
}

bool WManageConfiguration::askBeforeClosing()
{
    if (incomplete()) {
        const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
            this, SayConfiguration::RequiredFieldsMissingHeadline(),
            SayConfiguration::RequiredFieldsMissingMessage(), SayConfiguration::ReturnToSettings(),
            Say1::Ignore());
        // Closed meanwhile (a quit, the tasks menu): nothing more to ask.
        if (m_closed)
            return false;
        // 1 is the first button, here the return to the settings. With the other answer the
        // question about saving may still follow.
        if (answer.toInt() == 1)
            return true;
    }
    // The Save button's enabled state serves as the record of unsaved edits.
    if (BBSave->isEnabled()) {
        const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
            this, SayConfiguration::SaveChangesHeadline(), SayConfiguration::SaveChangesMessage(),
            Say1::SaveSettings(), Say1::No());
        // A quit signal closed the question: the edits stay unsaved, and nothing is read back.
        // Nor is anything done for a window closed meanwhile.
        if (QuitRequest::endsWithoutQuestions() || m_closed)
            return false;
        if (answer.toInt() == 1) {
            // A failed save keeps the edits and the window: the store has told the user.
            if (!MyIdentity::ConfigSave(false))
                return true;
        } else {
            // The edits reached Config as they were made, so turning them down means reading the
            // stored settings back over them.
            MyIdentity::ConfigLoad();
        }
    }
    SayMe::SetPreferencesStatusMark();
    return false;
}

void WManageConfiguration::BBSave_Action()
{
    // Taken before saving, for the button's state below.
    const bool missing = incomplete();
    if (!MyIdentity::ConfigSave(false)) {
        BBSave->setEnabled(true);
        return;
    }
    // With nothing missing, Save goes off and close() finds nothing to ask. With a gap it stays
    // on, and close() asks about the missing fields first.
    BBSave->setEnabled(missing);
    close();
}

void WManageConfiguration::TimerModificationCounter_Action()
{
    // Runs once, two seconds after the controls were made. From then on
    // PMSMTPConnectionMethod_Change() treats a new selection as the user's own.
    FlagModificationCounter = true;
}

void WManageConfiguration::TabPanel1_Change()
{
    // The pages lie on top of each other at the same place, and the tab's index picks the one to
    // show. The tab bar belongs to the body or it would vanish with a page.
    for (int panel = 0; panel < 3; ++panel)
        m_pages[panel]->setVisible(panel == TabPanel1->currentIndex());
    // judgeSigns() updates entries and signs but no tab caption; the marks on the tabs catch up
    // here.
    CheckRequiredElements();
}

bool WManageConfiguration::CheckRequiredElements()
{
    // An entry's first character is the digit of its page, so one missing entry that starts with 2
    // puts the cross on the page whose digit is 2.
    const auto mark = [this](char digit) {
        for (auto entry = MissingElements.cbegin(); entry != MissingElements.cend(); ++entry)
            if (entry.key().startsWith(QLatin1Char(digit)) && entry.value())
                return kMarkIncomplete;
        return kMarkComplete;
    };
    for (const PreferencesControls::Page& page : PreferencesControls::pages())
        AccessibleNames::setTabText(TabPanel1, page.panel,
                                    mark(page.digit) + page.caption(QString()));
    return true;
}

void WManageConfiguration::SetBackupControls()
{
    for (int generation = 1; generation <= 3; ++generation) {
        auto* button =
            m_body->findChild<QPushButton*>(u"BBRestoreBackup"_s + QString::number(generation));
        // This one file decides whether the button is offered and which date it shows. Whether the
        // whole generation is there is checked by RestoreBackup() after the press.
        const QFileInfo backup(Backups::generationFile(u"Resources.db"_s, generation));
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

// ---------------------------------------------------------------- controls

void WManageConfiguration::createControls()
{
    // The tab panel's frame and pages lie below every control.
    auto* frame = new QFrame(m_body);
    frame->setObjectName(u"TabPanel1Frame"_s);
    frame->setFrameShape(QFrame::StyledPanel);
    for (int panel = 0; panel < 3; ++panel) {
        m_pages[panel] = new QWidget(m_body);
        m_pages[panel]->setObjectName(u"TabPanel1Page"_s + QString::number(panel));
        // The size is the same for all pages, and each row's coordinates count from the page's own
        // corner, which is also the body's.
        m_pages[panel]->setGeometry(0, 0, 700, 546);
        m_pages[panel]->setVisible(panel == PreferencesControls::General);
    }
    for (const ControlRow& row : PreferencesControls::all())
        m_controls.append(createControl(row));
    AccessibleNames::apply(m_body);

    TabPanel1 = control<QTabBar>(u"TabPanel1"_s);
    const int barHeight = TabPanel1->height();
    // The frame starts one pixel inside the bar's lower edge and ends at 546 whatever the bar's
    // height: with a bar of 30 it runs from 43 over 503 pixels.
    frame->setGeometry(20, 14 + barHeight - 1, 660, 532 - barHeight + 1);
    frame->lower();
    BBSave = control<BevelButton>(u"BBSave"_s);
    BBTasks = control<BevelButton>(u"BBTasks"_s);
    BBCheckConnectionSMTP = control<BevelButton>(u"BBCheckConnectionSMTP"_s);
    BBCheckConnectionSMTPCancel = control<BevelButton>(u"BBCheckConnectionSMTPCancel"_s);
    BBCheckConnectionSMS = control<BevelButton>(u"BBCheckConnectionSMS"_s);
    BBCheckConnectionSMSCancel = control<BevelButton>(u"BBCheckConnectionSMSCancel"_s);
    CBMailGateway = control<QCheckBox>(u"CBMailGateway"_s);
    CBSMSGateway = control<QCheckBox>(u"CBSMSGateway"_s);
    CBSMSMailFallback = control<QCheckBox>(u"CBSMSMailFallback"_s);
    PMSMTPConnectionMethod = control<QComboBox>(u"PMSMTPConnectionMethod"_s);
    PMSMSGatewayConnectionMethod = control<QComboBox>(u"PMSMSGatewayConnectionMethod"_s);
    TFSMSGatewayAddress = control<QLineEdit>(u"TFSMSGatewayAddress"_s);
    // Set before the handlers are connected, so it writes no setting. The field's open handler
    // puts the stored link in its place.
    TFSMSGatewayAddress->setText(u"http://"_s);
    LNewsletter = control<QLabel>(u"LNewsletter"_s);
    LPasswordProtection = control<QLabel>(u"LPasswordProtection"_s);

    m_tasksMenu = new QMenu(BBTasks);
    m_tasksMenu->setObjectName(u"BBTasksMenu"_s);
    // The empty strings become separators but still count as rows: the commands are 0, 1, 3, 4, 6
    // and 7, the numbers that BBTasks_Action() tests. A new entry shifts those after it.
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
    setTabOrders();
    findSigns();

    m_smtpTest = new SmtpGatewayTest(BBCheckConnectionSMTP, BBCheckConnectionSMTPCancel, this);
    m_smsTest = new SmsGatewayTest(BBCheckConnectionSMS, BBCheckConnectionSMSCancel, this);
    TimerModificationCounter = new QTimer(this);
    TimerModificationCounter->setObjectName(u"TimerModificationCounter"_s);
    TimerModificationCounter->setSingleShot(true);
    connect(TimerModificationCounter, &QTimer::timeout, this,
            &WManageConfiguration::TimerModificationCounter_Action);
    // The two seconds cover the loading, whose selections must not pass for the user's.
    TimerModificationCounter->start(2000);
}

// Makes one control from its table row: the switch chooses the class and what is special to it,
// and the lines after it apply what all kinds share, such as parent, name and place. The parent
// given there takes over ownership.
QWidget* WManageConfiguration::createControl(const ControlRow& row)
{
    using Kind = PreferencesControls::Kind;
    const QString caption = row.caption ? row.caption(QString()) : QString();
    const auto bold = [](QWidget* control) {
        QFont font = control->font();
        font.setBold(true);
        control->setFont(font);
    };
    QWidget* control = nullptr;
    switch (row.kind) {
    case Kind::TabPanel: {
        auto* tabs = new QTabBar();
        tabs->setExpanding(false);
        tabs->setDrawBase(false);
        for (const PreferencesControls::Page& page : PreferencesControls::pages())
            tabs->addTab(page.caption(QString()));
        control = tabs;
        break;
    }
    case Kind::Label:
    case Kind::Section:
    case Kind::Hint: {
        auto* label = plainLabel(nullptr, caption);
        label->setAccessibleName(caption);
        if (row.kind == Kind::Section)
            bold(label);
        setTextColour(label, Palette::black);
        if (row.kind == Kind::Hint) {
            QFont font = label->font();
            font.setPixelSize(11);
            label->setFont(font);
            // A hint up to 20 pixels high stays on one line; a higher one wraps.
            label->setWordWrap(row.height > 20);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            setTextColour(label, Palette::dimText);
        }
        control = label;
        break;
    }
    case Kind::CheckBox: {
        auto* box = new QCheckBox(caption);
        box->setAccessibleName(caption);
        if (row.flags & PreferencesControls::Bold)
            bold(box);
        box->setChecked(row.flags & PreferencesControls::Ticked);
        control = box;
        break;
    }
    case Kind::Sign:
        control = new ValiditySign();
        break;
    case Kind::TextField: {
        auto* field = new QLineEdit();
        // Settings have no length limit: a longer stored value must open and save whole.
        field->setMaxLength(std::numeric_limits<int>::max());
        control = field;
        break;
    }
    case Kind::PopupMenu: {
        auto* menu = new QComboBox();
        // Menus marked RowsAtOpen stay empty here and are filled by fillAtOpen(); filling them
        // twice would double their rows.
        if (row.rows && !(row.flags & PreferencesControls::RowsAtOpen))
            menu->addItems(row.rows());
        control = menu;
        break;
    }
    case Kind::PictureButton: {
        auto* button = new BevelButton(caption, row.face, row.inset, nullptr);
        control = button;
        break;
    }
    case Kind::RestoreButton: {
        auto* button = new PushButton();
        QFont font = button->font();
        font.setPixelSize(10);
        button->setFont(font);
        control = button;
        break;
    }
    case Kind::Rectangle: {
        auto* rectangle = new QFrame();
        rectangle->setStyleSheet(u"QFrame { background-color: %1; border: 1px solid %2; }"_s.arg(
            Palette::lightGrey.name(), Palette::greyText.name()));
        control = rectangle;
        break;
    }
    case Kind::Line: {
        auto* line = new MyStaticBasisTools::MyLine();
        line->setDirection(u"Horizontal"_s);
        line->setThickness(1);
        line->setColour(0);
        control = line;
        break;
    }
    case Kind::PrintArea: {
        auto* area = new QTextEdit();
        area->setFont(QFont(u"Courier New"_s, 10));
        area->setFocusPolicy(Qt::NoFocus);
        control = area;
        break;
    }
    }
    if (row.flags & PreferencesControls::Disabled)
        control->setEnabled(false);
    const QString name = QString::fromLatin1(row.name);
    control->setParent(row.panel == PreferencesControls::Window ? m_body : m_pages[row.panel]);
    // The object name is the key by which the window looks its controls up later, in findChild()
    // calls and in the table of own rules, so it has to match the row's name exactly.
    control->setObjectName(name);
    control->setGeometry(row.left, row.top, row.width, row.height);
    control->show();
    // The tab bar takes its height from its own size hint, not from the table; createControls()
    // then fits the frame to it.
    if (row.kind == Kind::TabPanel)
        control->setGeometry(row.left, row.top, row.width, control->sizeHint().height());
    else if (row.kind == Kind::PrintArea)
        control->hide();
    else if (row.kind == Kind::PopupMenu)
        // "Latin-9 (ISO 8859-15)" is wider than the 140 pixels of the encoding menu.
        showChosenRowWhole(static_cast<QComboBox*>(control));
    return control;
}

void WManageConfiguration::setTabOrders()
{
    // The window's buttons, the tab panel, then each tab's controls in their own order; Tab
    // passes over the controls of the tabs not shown.
    QWidget* previous = nullptr;
    // Qt links tab stops in pairs, so the list is walked with its predecessor in hand: first to
    // second, second to third, and so on.
    for (const QString& name : PreferencesControls::focusOrder()) {
        QWidget* next = control<QWidget>(name);
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    }
}

// ---------------------------------------------------------------- live editing

void WManageConfiguration::edited()
{
    BBSave->setEnabled(true);
}

// An edit outdates the last test. Putting the idle caption back makes the next press test the new
// values instead of opening the details of the old failure.
void WManageConfiguration::smtpEdited()
{
    edited();
    BBCheckConnectionSMTP->setText(SayBBCheckConnectionSMTP());
}

// Does the same for the SMS button, where two captions lead to the details: the failed test and
// the unknown success.
void WManageConfiguration::smsEdited()
{
    edited();
    BBCheckConnectionSMS->setText(SayBBCheckConnectionSMS());
}

void WManageConfiguration::connectControls()
{
    // m_controls was filled row by row from this same table, so equal positions belong together.
    // Skipping a row in createControls() would connect rules to the wrong controls.
    for (qsizetype i = 0; i < m_controls.size(); ++i)
        connectRule(PreferencesControls::all()[std::size_t(i)], m_controls.at(i));

    connect(TabPanel1, &QTabBar::currentChanged, this, &WManageConfiguration::TabPanel1_Change);
    TabSwitchKeys::install(this, TabPanel1);
    for (auto* hovered :
         {control<BevelButton>(u"BBNewsletter"_s), control<BevelButton>(u"BBPasswordProtection"_s)})
        hovered->installEventFilter(this);
    connect(control<BevelButton>(u"BBNewsletter"_s), &QPushButton::clicked, this,
            &WManageConfiguration::BBNewsletter_Action);
    connect(control<BevelButton>(u"BBPasswordProtection"_s), &QPushButton::clicked, this,
            &WManageConfiguration::BBPasswordProtection_Action);
    for (int generation = 1; generation <= 3; ++generation)
        connect(control<QPushButton>(u"BBRestoreBackup"_s + QString::number(generation)),
                &QPushButton::clicked, this,
                [this, generation] { BBRestoreBackup_Action(generation); });
    // Goes through closeEvent(), so the questions about gaps and unsaved edits come here too.
    connect(control<BevelButton>(u"BBClose"_s), &QPushButton::clicked, this, &QWidget::close);
    connect(BBSave, &QPushButton::clicked, this, &WManageConfiguration::BBSave_Action);
    connect(BBCheckConnectionSMTP, &QPushButton::clicked, this,
            &WManageConfiguration::BBCheckConnectionSMTP_Action);
    connect(BBCheckConnectionSMTPCancel, &QPushButton::clicked, this,
            &WManageConfiguration::BBCheckConnectionSMTPCancel_Action);
    connect(BBCheckConnectionSMS, &QPushButton::clicked, this,
            &WManageConfiguration::BBCheckConnectionSMS_Action);
    connect(BBCheckConnectionSMSCancel, &QPushButton::clicked, this,
            &WManageConfiguration::BBCheckConnectionSMSCancel_Action);
    TFSMSGatewayAddress->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TFSMSGatewayAddress, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                QMenu* menu = TFSMSGatewayAddress_ConstructContextualMenu();
                // popup() returns at once while the menu is still open, so the menu has to delete
                // itself when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(TFSMSGatewayAddress->mapToGlobal(at));
            });
}

// Gives a control the two halves of its rule: a change handler, connected now, which writes the
// setting, and an open handler, queued for the constructor, which loads it.
void WManageConfiguration::connectRule(const ControlRow& entry, QWidget* control)
{
    using Rule = PreferencesControls::Rule;
    if (entry.rule == Rule::NoRule)
        return;
    if (entry.rule == Rule::Own) {
        // A row without its own rule fails the control table's test in tst_preferences.
        if (const OwnRule* rule = ownRule(control->objectName()))
            rule->connect(*this, control, entry);
        return;
    }
    // Rows with no rule or their own have left by now; the remaining rules need a row that names
    // its setting.
    const QString key = *entry.setting;
    switch (entry.rule) {
    case Rule::Tick:
    case Rule::SmsTick: {
        auto* box = static_cast<QCheckBox*>(control);
        const bool sms = entry.rule == Rule::SmsTick;
        connect(box, &QCheckBox::toggled, this, [this, key, sms](bool on) {
            sms ? smsEdited() : edited();
            Config::set(key, on);
            judgeSigns();
        });
        // toggled is sent only when the state changes, so a box that already matches its setting
        // runs no handler while loading.
        m_openHandlers.append([box, key] { box->setChecked(Config::readBool(key)); });
        break;
    }
    case Rule::Text:
    case Rule::MailText:
    case Rule::SmsText: {
        auto* field = static_cast<QLineEdit*>(control);
        const Rule rule = entry.rule;
        connect(field, &QLineEdit::textChanged, this, [this, key, rule](const QString& text) {
            // The rule decides which test button loses its last result: mail fields reset the SMTP
            // button, SMS fields the SMS button, others neither.
            rule == Rule::MailText ? smtpEdited() : rule == Rule::SmsText ? smsEdited() : edited();
            Config::set(key, text);
            judgeSigns();
        });
        m_openHandlers.append([field, key] { field->setText(Config::readText(key)); });
        break;
    }
    case Rule::RowIndex: {
        auto* menu = static_cast<QComboBox*>(control);
        connect(menu, &QComboBox::currentIndexChanged, this, [this, key](int row) {
            edited();
            // An index of -1 means that no row is chosen and is not stored.
            if (row >= 0)
                Config::set(key, row);
            judgeSigns();
        });
        // Null for menus that createControl() has filled already.
        const Rows rows = entry.flags & PreferencesControls::RowsAtOpen ? entry.rows : nullptr;
        m_openHandlers.append([this, menu, key, rows] {
            if (rows)
                fillAtOpen(menu, rows);
            const int stored = storedNumber(key);
            // In a menu of three rows, a stored 3 or an unreadable text leaves the selection as it
            // is; for a menu just filled at opening that means no row.
            if (stored >= 0 && stored < menu->count())
                menu->setCurrentIndex(stored);
        });
        break;
    }
    case Rule::NoRule:
    case Rule::Own:
        break;
    }
}

// The member function is a template argument, not a captured value. Both lambdas therefore capture
// nothing and convert to the plain function pointers that OwnRule holds.
template <auto bind>
WManageConfiguration::OwnRule WManageConfiguration::own(const char* controlName)
{
    using Control = typename OwnControl<decltype(bind)>::type;
    return {
        controlName,
        [](WManageConfiguration& window, QWidget* control, const ControlRow& row) {
            (window.*bind)(static_cast<Control*>(control), row);
        },
        [](const QWidget* control) { return qobject_cast<const Control*>(control) != nullptr; }};
}

const WManageConfiguration::OwnRule* WManageConfiguration::ownRule(const QString& controlName)
{
    // Built at the first call and kept. Each entry pairs a control's name in the table with the
    // function that connects it.
    static const OwnRule rules[] = {
        own<&WManageConfiguration::PMSMTPConnectionMethod_Connect>("PMSMTPConnectionMethod"),
        own<&WManageConfiguration::TFSMSGatewayAddress_Connect>("TFSMSGatewayAddress"),
        own<&WManageConfiguration::CBMailGateway_Connect>("CBMailGateway"),
        own<&WManageConfiguration::CBSMSGateway_Connect>("CBSMSGateway"),
        own<&WManageConfiguration::PMLogPeriod_Connect>("PMLogPeriod"),
        own<&WManageConfiguration::PMMainWindowState_Connect>("PMMainWindowState"),
        own<&WManageConfiguration::PMSMSGatewayEncoding_Connect>("PMSMSGatewayEncoding"),
        own<&WManageConfiguration::PMSMSGatewayConnectionMethod_Connect>(
            "PMSMSGatewayConnectionMethod"),
    };
    for (const OwnRule& rule : rules)
        if (controlName == QLatin1String(rule.control))
            return &rule;
    return nullptr;
}

// False as well for a name that has no own rule.
bool WManageConfiguration::ownRuleFits(const QString& controlName, const QWidget* control)
{
    const OwnRule* rule = ownRule(controlName);
    return rule && rule->fits(control);
}

void WManageConfiguration::PMSMTPConnectionMethod_Connect(QComboBox* menu, const ControlRow& row)
{
    connect(menu, &QComboBox::currentIndexChanged, this,
            &WManageConfiguration::PMSMTPConnectionMethod_Change);
    m_openHandlers.append([this, menu, rows = row.rows] {
        fillAtOpen(menu, rows);
        const int stored = storedNumber(ConfigKey::SMTPConnectionMethod);
        if (stored >= 0 && stored < menu->count())
            menu->setCurrentIndex(stored);
    });
}

void WManageConfiguration::TFSMSGatewayAddress_Connect(QLineEdit* field, const ControlRow&)
{
    connect(field, &QLineEdit::textChanged, this, [this](const QString& link) {
        smsEdited();
        // The setting gets the result of storedSmsLink(), not the field's text as it stands.
        Config::set(ConfigKey::SMSGatewayAddress, PreferenceRules::storedSmsLink(link));
        judgeSigns();
    });
    m_openHandlers.append(
        [field] { field->setText(Config::readText(ConfigKey::SMSGatewayAddress)); });
}

void WManageConfiguration::CBMailGateway_Connect(QCheckBox* box, const ControlRow& row)
{
    connectGatewaySwitch(box, *row.setting, true);
}

void WManageConfiguration::CBSMSGateway_Connect(QCheckBox* box, const ControlRow& row)
{
    connectGatewaySwitch(box, *row.setting, false);
}

void WManageConfiguration::connectGatewaySwitch(QCheckBox* box, const QString& key, bool mail)
{
    // A gateway's switch: its fields, their labels and signs follow it.
    const unsigned gateway =
        mail ? PreferencesControls::MailGateway : PreferencesControls::SmsGateway;
    connect(box, &QCheckBox::toggled, this, [this, key, mail, gateway](bool on) {
        mail ? smtpEdited() : smsEdited();
        // Stored before the controls are switched, because applyGatewaySwitch() reads the stored
        // states and would otherwise act on the old one.
        Config::set(key, on);
        applyGatewaySwitch(gateway);
    });
    m_openHandlers.append([this, box, key, gateway] {
        // If the stored state equals the box's present one, no signal is sent. The direct call
        // below it still brings the gateway's fields into line.
        box->setChecked(Config::readBool(key));
        applyGatewaySwitch(gateway);
    });
}

void WManageConfiguration::PMLogPeriod_Connect(QComboBox* menu, const ControlRow& row)
{
    const auto periods = PreferencesControls::logPeriods();
    connect(menu, &QComboBox::currentIndexChanged, this, [this, periods](int chosen) {
        edited();
        // The setting holds a number of days, not a row, so a change in the menu's order leaves
        // stored values valid.
        if (chosen >= 0 && std::size_t(chosen) < periods.size())
            Config::set(ConfigKey::LogPeriod, periods[std::size_t(chosen)].days);
        judgeSigns();
    });
    m_openHandlers.append([this, menu, periods, rows = row.rows] {
        fillAtOpen(menu, rows);
        const int stored = storedNumber(ConfigKey::LogPeriod);
        // Looks for the row whose days equal the stored number. If no period has that number, the
        // menu stays without a chosen row.
        for (std::size_t at = 0; at < periods.size(); ++at) {
            if (periods[at].days == stored) {
                menu->setCurrentIndex(int(at));
                break;
            }
        }
    });
}

void WManageConfiguration::PMMainWindowState_Connect(QComboBox* menu, const ControlRow& row)
{
    connect(menu, &QComboBox::currentIndexChanged, this, [this](int chosen) {
        edited();
        // The first row stands for true and each other row for false; the open handler below turns
        // this round.
        if (chosen >= 0)
            Config::set(ConfigKey::MainWindowVisibility, chosen == 0);
        judgeSigns();
    });
    m_openHandlers.append([this, menu, rows = row.rows] {
        fillAtOpen(menu, rows);
        menu->setCurrentIndex(Config::readBool(ConfigKey::MainWindowVisibility) ? 0 : 1);
    });
}

void WManageConfiguration::PMSMSGatewayEncoding_Connect(QComboBox* menu, const ControlRow&)
{
    connect(menu, &QComboBox::currentIndexChanged, this, [this, menu] {
        smsEdited();
        // This setting keeps the row's text, which is why loading compares texts and not
        // positions.
        Config::set(ConfigKey::SMSGatewayEncoding, menu->currentText());
        judgeSigns();
    });
    m_openHandlers.append([menu] {
        const QString stored = Config::readText(ConfigKey::SMSGatewayEncoding);
        for (int at = 0; at < menu->count(); ++at) {
            // Letter case is ignored: a stored "latin-9 (iso 8859-15)" selects the row "Latin-9
            // (ISO 8859-15)". The first match ends the search, and without one the selection stays
            // as it was.
            if (menu->itemText(at).compare(stored, Qt::CaseInsensitive) == 0) {
                menu->setCurrentIndex(at);
                break;
            }
        }
    });
}

void WManageConfiguration::PMSMSGatewayConnectionMethod_Connect(QComboBox* menu, const ControlRow&)
{
    connect(menu, &QComboBox::currentIndexChanged, this,
            &WManageConfiguration::PMSMSGatewayConnectionMethod_Change);
    m_openHandlers.append([menu] {
        // A stored method outside the range selects the last row.
        const Config::NumberRange range = *Config::rangeOf(ConfigKey::SMSGatewayConnectionMethod);
        int stored = storedNumber(ConfigKey::SMSGatewayConnectionMethod);
        if (stored < range.lowest || stored > range.highest)
            stored = range.highest;
        menu->setCurrentIndex(stored);
    });
}

void WManageConfiguration::fillAtOpen(QComboBox* menu, Rows rows)
{
    // Quietly: a menu filled when the window opens shows no row until its setting is loaded.
    const QSignalBlocker quiet(menu);
    // Filling an empty menu makes Qt select its first row. Setting -1 undoes that, so that loading
    // row 0 afterwards still counts as a change and runs the handler.
    menu->addItems(rows());
    menu->setCurrentIndex(-1);
}

// Resolves the names in the table once, into pointers to each sign and the controls it judges, so
// judgeSigns() need not search at every keystroke. All of them must have been created before this.
void WManageConfiguration::findSigns()
{
    for (const ControlRow& row : PreferencesControls::all()) {
        if (row.kind != PreferencesControls::Kind::Sign || !row.verdict)
            continue;
        JudgedSign judged{control<ValiditySign>(QString::fromLatin1(row.name)),
                          {},
                          PreferencesControls::entries(row),
                          row.verdict};
        // The order of the names is kept, since the rule receives its values in this order.
        for (const QString& name : PreferencesControls::judged(row))
            judged.judged.append(control<QWidget>(name));
        m_judgedSigns.append(judged);
    }
}

// Judges all signs anew from what the controls show, whichever control changed. Handlers call it
// during loading too; it returns then, because half-filled controls would leave wrong entries in
// MissingElements.
void WManageConfiguration::judgeSigns()
{
    if (!m_loaded)
        return;
    PreferenceRules::SignInput input;
    input.mailOn = CBMailGateway->isChecked();
    input.smsOn = CBSMSGateway->isChecked();
    input.mailFallback = CBSMSMailFallback->isChecked();
    for (const JudgedSign& judged : std::as_const(m_judgedSigns)) {
        // The switches are shared by all signs, but the values belong to one sign and are gathered
        // afresh for each.
        input.values.clear();
        for (const QWidget* control : judged.judged)
            input.values.append(valueOf(control));
        const bool red = judged.rule(input);
        // A complete field clears its entry only where one was recorded: an entry that is
        // absent counts as complete.
        for (const QString& entry : judged.entries)
            if (red || MissingElements.contains(entry))
                MissingElements.insert(entry, red);
        judged.sign->setRed(red);
    }
}

// ---------------------------------------------------------------- handlers

QString WManageConfiguration::text(const QString& fieldName) const
{
    // The name must be that of a text field in the window; the result of the search is used
    // without a test.
    return m_body->findChild<QLineEdit*>(fieldName)->text();
}

bool WManageConfiguration::ticked(const QString& boxName) const
{
    return m_body->findChild<QCheckBox*>(boxName)->isChecked();
}

void WManageConfiguration::applyGatewaySwitch(unsigned gateway)
{
    // The stored states, not the boxes: while the window loads, the SMS box is not ticked yet
    // when the mail box's state is applied.
    const bool mailOn = Config::readBool(ConfigKey::MailGatewayStatus);
    const bool smsOn = Config::readBool(ConfigKey::SMSGatewayStatus);
    for (const ControlRow& row : PreferencesControls::all()) {
        // Only the switched gateway's controls: a running test keeps the other's test button.
        if (!(row.flags & gateway))
            continue;
        // With mail on and SMS off, a control that carries both flags is disabled, as it needs
        // both gateways, while a caption with both flags stays black, as one is enough. The sign's
        // colour is left to judgeSigns() below.
        const bool mail = row.flags & PreferencesControls::MailGateway;
        const bool sms = row.flags & PreferencesControls::SmsGateway;
        auto* control = m_body->findChild<QWidget*>(QString::fromLatin1(row.name));
        // A caption serves every control beneath it; a control needs each of its gateways.
        if (row.kind == PreferencesControls::Kind::Label)
            setTextColour(control,
                          (mail && mailOn) || (sms && smsOn) ? Palette::black : Palette::greyText);
        else
            control->setEnabled((!mail || mailOn) && (!sms || smsOn));
    }
    judgeSigns();
}

void WManageConfiguration::PMSMTPConnectionMethod_Change()
{
    // Until the window has settled, a selection (the loading one too) keeps the stored port.
    if (FlagModificationCounter) {
        edited();
        const int row = PMSMTPConnectionMethod->currentIndex();
        auto* port = m_body->findChild<QLineEdit*>(u"TFSMTPPort"_s);
        // A newly chosen method replaces the port in the field, even one typed by hand, with the
        // port that belongs to the method.
        port->setText(PreferenceRules::smtpPortForMethod(row));
        if (row >= 0)
            Config::set(ConfigKey::SMTPConnectionMethod, row);
        // setText() sends no signal when the port is the same as before, so storing it does not
        // depend on the field's own handler.
        Config::set(ConfigKey::SMTPGatewayPort, port->text());
    }
    judgeSigns();
}

void WManageConfiguration::PMSMSGatewayConnectionMethod_Change()
{
    smsEdited();
    const int row = PMSMSGatewayConnectionMethod->currentIndex();
    const QString link = TFSMSGatewayAddress->text();
    // Row 0 passes false for the scheme and any other value true.
    const QString rewritten = PreferenceRules::smsLinkForScheme(link, row != 0);
    // Setting an equal text would still move the cursor to the end and drop the selection and the
    // undo steps.
    if (rewritten != link)
        TFSMSGatewayAddress->setText(rewritten);
    if (row >= 0)
        Config::set(ConfigKey::SMSGatewayConnectionMethod, row);
    judgeSigns();
}

QMenu* WManageConfiguration::TFSMSGatewayAddress_ConstructContextualMenu()
{
    // Qt hands the standard menu to the caller, who has to see to its deletion.
    QMenu* menu = TFSMSGatewayAddress->createStandardContextMenu();
    menu->setObjectName(u"TFSMSGatewayAddressMenu"_s);
    menu->addSeparator();
    // The same two tags that BBCheckConnectionSMS_Action() looks for before it starts a test.
    for (const QString& tag : {u"<.Recipients>"_s, u"<.MessageContents>"_s})
        connect(menu->addAction(tag), &QAction::triggered, this,
                [this, tag] { TFSMSGatewayAddress_ContextualMenuAction(tag); });
    return menu;
}

void WManageConfiguration::TFSMSGatewayAddress_ContextualMenuAction(const QString& entry)
{
    // Goes in at the cursor in place of any selection, and the field's change handler then stores
    // the new link as if it had been typed.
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
    // These three commands replace the settings in force, so they ask first. The others further
    // down only print or write them out and need no question.
    if (row == 0 || row == 1 || row == 7) {
        const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
            this, SayConfiguration::ConfirmationQuestion(), SayConfiguration::ResetWarningMessage(),
            Say1::Proceed(), Say1::Cancel());
        // A window closed while it asked does nothing more: its answer has nothing to act on.
        if (answer.toInt() != 1 || m_closed)
            return;
        const bool done = row == 0   ? MyIdentity::ConfigLoad()
                          : row == 1 ? MyIdentity::ConfigFactoryReset()
                                     : MyIdentity::ConfigImport(this);
        if (!done || m_closed)
            return;
        WGenericOneButtonDialogue::Instance()->ShowMe(
            this, SayConfiguration::ConfigurationLoadedHeadline(),
            SayConfiguration::ConfigurationLoadedMessage(), Say1::Okay());
        // Closed while the note waited: the settings are in force, and no window opens again.
        if (m_closed)
            return;
        // The controls still show the old settings. The flag lets close() pass without asking, so
        // that nothing from this window is saved over what was just loaded.
        FlagCloseWindowImmediately = true;
        close();
        // The close has set m_closed, so this builds a new window, which loads the new settings,
        // although the old object may still exist.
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

// Checks what a test needs and tells the user what is lacking. The fields come first, so no
// network check is made for an incomplete form; -1 from that check means no connection.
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
    // The caption is the state: after a failure the first press shows the details and resets the
    // caption, and only the next one tests again.
    if (BBCheckConnectionSMTP->text() == SayServerConnectionFailed()) {
        WConnectionTestErrorOutput::Instance()->ShowMe(this, u"SMTP(S)"_s,
                                                       ThreadCheckSMTPConnectionCommunication());
        return;
    }
    bool complete = true;
    // Asks only that the fields are filled. A port such as "abc" passes here and fails in the test
    // itself, with a message of its own.
    for (const char* name : {"TFSMTPServerAddress", "TFSMTPPort", "TFSMTPUserName",
                             "TFSMTPPassword", "TFSMTPSender", "TFSMTPDefaultRecipient"})
        complete = complete && !text(QString::fromLatin1(name)).isEmpty();
    if (!mayStartTest(complete))
        return;
    // The values are matched to the members of Settings by position. Most are texts, so swapping
    // two would still compile and send them to the wrong place.
    m_smtpTest->start({text(u"TFSMTPServerAddress"_s), PMSMTPConnectionMethod->currentIndex(),
                       text(u"TFSMTPPort"_s), text(u"TFSMTPUserName"_s), text(u"TFSMTPPassword"_s),
                       text(u"TFSMTPSender"_s), text(u"TFSMTPDefaultRecipient"_s)});
}

void WManageConfiguration::BBCheckConnectionSMTPCancel_Action()
{
    // Only leaves a request; the test's timer acts on it at its next tick.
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
    // The test takes what the controls show at this moment, saved or not.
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
    // Off while the restore asks, so that a second press cannot start another. After a success it
    // stays off, as the program is about to quit.
    button->setEnabled(false);
    // A window closed while the restore asked keeps its controls as they are.
    if (!RestoreBackup(generation) && !m_closed) {
        button->setEnabled(true);
        // Disabled, the button passed the focus on; the keyboard goes back to where it was.
        button->setFocus(Qt::OtherFocusReason);
    }
}

// Returns true only once the databases are replaced and the quit is requested. Every false leaves
// the program running, and the caller offers the button again.
bool WManageConfiguration::RestoreBackup(int generation)
{
    BackupRestore restore(generation);
    // Checked before the user is asked to confirm, so nobody agrees to a restore that cannot be
    // made.
    if (!restore.isComplete()) {
        WGenericOneButtonDialogue::Instance()->ShowMe(
            this, SayProject::WindowNotificationBackupIncompleteHeadline(),
            SayProject::WindowNotificationBackupIncompleteMessage(), Say1::Cancel());
        return false;
    }
    const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
        this, SayProject::WindowConfirmRestoreBackupHeadline(),
        SayProject::WindowConfirmRestoreBackupMessage(), Say1::Proceed(), Say1::Cancel());
    // Asked by a window that has closed meanwhile: nothing is restored for it.
    if (answer.toInt() != 1 || m_closed)
        return false;

    // Logs the reason and returns false, so that a failing step can leave with one statement.
    const auto failed = [&restore] {
        MyLog::Write(MyLog::Error,
                     u"WManageConfiguration.RestoreBackup: "_s + restore.errorString() +
                         u"; the databases were not restored."_s,
                     true);
        return false;
    };
    // A failure in this step returns before monitoring is paused and before replace() has run.
    if (!restore.stage())
        return failed();
    // Monitoring keeps off the databases while their files change, and after: the program
    // quits once they are replaced.
    MonitoringPause monitoring;
    if (!restore.replace())
        return failed();
    // Reached only after a finished replacement; it makes the pause outlast this function.
    monitoring.keep();

    MyLog::Write(MyLog::Info, u"Internal databases successfully restored from backup."_s);
    WGenericOneButtonDialogue::Instance()->ShowMe(
        this, SayProject::WindowNotificationRestartSoftwareAfterBackupHeadline(),
        SayProject::WindowNotificationRestartSoftwareAfterBackupMessage(), Say1::QuitAppNow());
    // Set before the quit is requested, because Event_CancelClose() reads it when the windows are
    // asked to close.
    AppState::current().DataExchange.insert(ExchangeKey::ForcedQuit, true);
    // No question of this window may hold the quit up: the databases are no longer open.
    FlagCloseWindowImmediately = true;
    QuitRequest::request();
    return true;
}
