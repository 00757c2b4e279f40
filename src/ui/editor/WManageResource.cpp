/*
 * Runs the window in which a resource is created, edited or cloned. The constructor makes the
 * controls from a table and then connects the rules that act on them. A show method sets
 * MissingElements, WindowType and the flags; from then on a change marks the form modified, judges
 * the signs of the changed control and updates the save button. form() takes the values as a
 * snapshot for judging and saving, and apply() writes stored values into the controls. Saving
 * judges all rules again, goes through the store and closes the window on success.
 */
#include "ui/editor/WManageResource.h"

#include "core/AppState.h"
#include "core/QuitRequest.h"
#include "platform/Guard.h"
#include "platform/SqlDate.h"
#include "rules/Palette.h"
#include "rules/SignRules.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "texts/Texts.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/controls/FixedPitchFont.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/TextColour.h"
#include "ui/dialogs/DialogFrame.h"
#include "ui/dialogs/WGenericTwoButtonDialogue.h"
#include "ui/editor/ConnectionSwitch.h"
#include "ui/editor/EditorControls.h"
#include "ui/editor/EditorStore.h"
#include "ui/main/WMain.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/resources/ProjectResources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

namespace {

using EditorControls::ControlRow;
using EditorControls::Flag;
using EditorControls::Kind;

// One index per row of the control list, in its order. The accessors use these as positions in
// m_controls, so the controls have to be created in the same order.
enum ControlIndex {
#define VLM_CONTROL(cls, name, ...) Index_##name,
#include "ui/editor/EditorControls.def"
#undef VLM_CONTROL
};

const QColor kGrey = Palette::greyText;
const QColor kDim = Palette::dimText;
const QColor kBackground = Palette::windowBackground;

bool has(const ControlRow& controlRow, unsigned flag)
{
    return (controlRow.flags & flag) != 0;
}

// The 32 signs judged at every activation, in this order; the other eight are always green.
const char* const kActivationSigns[] = {
    "CSignTFLabel",
    "CSignCBStatusFlag",
    "CSignPMConnectionType",
    "CSignTFPort",
    "CSignTFAddress",
    "CSignTAHTTPRequestData",
    "CSignTFHTTPSearchResponseData",
    "CSignPMHTTPMaxResponseSize",
    "CSignTFMailAccountUserName",
    "CSignTFMailAccountPassword",
    "CSignTFTestMailSender",
    "CSignTFTestMailRecipient",
    "CSignPMTestDelay",
    "CSignPMCheckThresholdValue",
    "CSignCBRepeatAlertDuringDowntime",
    "CSignCBShorterDelayDuringDowntime",
    "CSignCBAlertWhenBackAvailable",
    "CSignTFTimeout",
    "CSignCBCheckWeekdayMonday",
    "CSignCBCheckWeekdayTuesday",
    "CSignCBCheckWeekdayWednesday",
    "CSignCBCheckWeekdayThursday",
    "CSignCBCheckWeekdayFriday",
    "CSignCBCheckWeekdaySaturday",
    "CSignCBCheckWeekdaySunday",
    "CSignCBDailyMaintenanceTimeFrame",
    "CSignCBLocalNotificationSound",
    "CSignCBLocalNotificationVoice",
    "CSignCBLocalNotificationPopUpWindow",
    "CSignCBRemoteNotificationEMail",
    "CSignCBRemoteNotificationSMS",
    "CSignCBRemoteNotificationURL",
};

// The sign that stands for a value control, where it is not "CSign" and the control's name.
QStringList signsOf(const QString& control)
{
    // Several controls can share a sign: the e-mail recipients, subject and body are all judged by
    // the sign of the e-mail box, so a change to one of them must refresh that sign.
    static const QHash<QString, QString> shared = {
        {u"PMLocalNotificationPopUpWindowAutoClosePeriod"_s,
         u"CSignCBLocalNotificationPopUpWindow"_s},
        {u"TFRemoteNotificationEMailRecipients"_s, u"CSignCBRemoteNotificationEMail"_s},
        {u"TFRemoteNotificationEMailSubject"_s, u"CSignCBRemoteNotificationEMail"_s},
        {u"TARemoteNotificationEMailMessageBody"_s, u"CSignCBRemoteNotificationEMail"_s},
        {u"TFRemoteNotificationSMSRecipients"_s, u"CSignCBRemoteNotificationSMS"_s},
        {u"TFRemoteNotificationSMSMessage"_s, u"CSignCBRemoteNotificationSMS"_s},
        {u"PMDailyMaintenanceStart"_s, u"CSignCBDailyMaintenanceTimeFrame"_s},
        {u"PMDailyMaintenanceStop"_s, u"CSignCBDailyMaintenanceTimeFrame"_s},
        {u"CBRemoteNotificationURLAddress"_s, u"CSignCBRemoteNotificationURL"_s},
        {u"TFRemoteNotificationURLAddress"_s, u"CSignCBRemoteNotificationURL"_s},
        {u"TFRemoteNotificationURLPort"_s, u"CSignCBRemoteNotificationURL"_s},
        {u"TFTestMailSubject"_s, u"CSignTestMail"_s},
        {u"TATestMailBody"_s, u"CSignTestMail"_s},
        {u"CBHTTPSearchResponseDataEnableRegEx"_s, u"CSignTFHTTPSearchResponseData"_s},
        {u"TFHTTPAuthenticationUser"_s, u"CSignHTTPAuthentication"_s},
        {u"TFHTTPAuthenticationPassword"_s, u"CSignHTTPAuthentication"_s},
        {u"CBTCPSearchResponseDataEnableRegEx"_s, u"CSignTFTCPSearchResponseData"_s},
        {u"PMTCPLineEndingsType"_s, u"CSignTATCPRequestData"_s},
    };
    // ConnectionSwitch::run judges the signs a change of the connection type touches.
    if (control == u"PMConnectionType")
        return {};
    // An entry of the table wins over the name patterns tried below.
    if (const auto found = shared.constFind(control); found != shared.cend())
        return {*found};
    // Both menus of a day lead to the sign of its box: PMMondayStart and PMMondayStop give
    // CSignCBCheckWeekdayMonday. The box itself is found by the general pattern below.
    for (const QString& day : ResourceFormMapping::dayNames())
        if (control == u"PM"_s + day + u"Start"_s || control == u"PM"_s + day + u"Stop"_s)
            return {u"CSignCBCheckWeekday"_s + day};
    // The pattern applies only if such a sign exists in the control table: TFLabel gives
    // CSignTFLabel.
    if (EditorControls::indexOf(u"CSign"_s + control) >= 0)
        return {u"CSign"_s + control};
    // A control without a sign has nothing to judge, but its changes can still mark the form
    // modified.
    return {};
}

// These two boxes fill their fields, whose own rules then mark the form modified.
bool marksModified(const QString& control)
{
    return control != u"CBRemoteNotificationSMS" && control != u"CBRemoteNotificationURLAddress";
}

// Returns a pointer to the function that supplies the picture, not the picture itself. A name
// other than the three tested here gets the picture for the next step.
const QPixmap* (*facePicture(const QString& name))()
{
    if (name == u"BBClose")
        return &ProjectResources::Button_Cancel_138x20;
    if (name == u"BBSaveResource")
        return &ProjectResources::Button_Action_138x20;
    if (name == u"BBGoBack")
        return &ProjectResources::ButtonPreviousStep;
    return &ProjectResources::ButtonNextStep;
}

QString longDateTime(const QString& stored)
{
    // A stored text that does not parse as a date is shown as it is, so the user still sees
    // something.
    const std::optional<QDateTime> moment = SqlDate::parseDateTime(stored);
    if (!moment)
        return stored;
    const QLocale locale;
    // The long time form without its time zone.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Qt's time formats write the zone as "t". Taking it out can leave a blank at an end, which
    // trimmed() removes below.
    timeFormat.remove(u't');
    return locale.toString(moment->date(), QLocale::LongFormat) + u" "_s +
           locale.toString(moment->time(), timeFormat.trimmed());
}

} // namespace

// ---- construction -------------------------------------------------------------------------

WManageResource::WManageResource()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    // The window is deleted after an accepted close, so a plain pointer to it must not be kept
    // beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"WManageResource"_s);
    setFixedSize(600, 700);
    m_body = new QWidget(this);
    m_body->setObjectName(u"Body"_s);
    m_body->setGeometry(0, 0, 600, 700);
    // A plain child widget paints no background by default; without this the colour set below
    // would not show.
    m_body->setAutoFillBackground(true);
    QPalette palette = m_body->palette();
    palette.setColor(QPalette::Window, kBackground);
    m_body->setPalette(palette);

    // The order of these calls matters. The steps after this one look controls up in m_controls,
    // and the field rules are connected before the change rules because Qt calls slots in the
    // order of connection: a box has already adjusted its fields when its sign is judged.
    createControls();
    AccessibleNames::apply(m_body);
    setTabOrders();
    connectFrame();
    installFieldRules();
    connectChangeRules();
    // Filling the menus sends signals through the rules just connected. The show methods clear
    // FlagUnsavedModifications at their end, so this does not count as input.
    runOpenRules();
    MenuBarMain::instance()->install(this);
}

WManageResource::~WManageResource() = default;

WManageResource* WManageResource::Instance()
{
    // A window that has accepted its close may still wait for deletion. The m_closed test tells it
    // from an open one, so that a new window is made instead of reusing it.
    return WindowSingleton::openOrCreate<WManageResource>(
        [](const WManageResource& open) { return !open.m_closed; },
        [] { return new WManageResource(); });
}

void WManageResource::createControls()
{
    m_controls.reserve(EditorControls::all().size());
    // The next index is the number of controls made so far, which keeps m_controls[i] matched with
    // row i of the table. form(), the tab order and the change rules walk both side by side and
    // depend on this.
    for (int step = 0; step < 7; ++step)
        for (std::size_t i = 0; i < EditorControls::step(step).size(); ++i)
            m_controls.push_back(createControl(int(m_controls.size())));
}

QWidget* WManageResource::createControl(int index)
{
    const ControlRow& controlRow = EditorControls::all()[std::size_t(index)];
    const QString name = QString::fromLatin1(controlRow.name);
    const QString caption =
        controlRow.caption ? controlRow.caption(QString()) : QString::fromUtf8(controlRow.start);
    // Page 0 means the frame. Other rows become children of a panel page, so the panel's own row
    // must come earlier in the table: PPResources() reads it from m_controls.
    QWidget* parent = controlRow.page == 0 ? m_body : PPResources()->page(controlRow.page);

    QWidget* control = nullptr;
    switch (controlRow.kind) {
    case Kind::Label: {
        // Labels show text literally: a doubled ampersand stands for one.
        auto* label = plainLabel(parent, QString(caption).replace(u"&&"_s, u"&"_s));
        // Centred wins over RightAligned if a row carries both flags.
        label->setAlignment((has(controlRow, Flag::Centred)        ? Qt::AlignHCenter
                             : has(controlRow, Flag::RightAligned) ? Qt::AlignRight
                                                                   : Qt::AlignLeft) |
                            (has(controlRow, Flag::Multiline) ? Qt::AlignTop : Qt::AlignVCenter));
        label->setAutoFillBackground(has(controlRow, Flag::Opaque));
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        control = label;
        break;
    }
    // Apart from the one background picture, a canvas row is a sign; refreshSign() finds it by
    // this type and its name.
    case Kind::Canvas:
        if (name == u"CBackground")
            control = new PictureCanvas(&ProjectResources::ServerCloud, parent);
        else
            control = new EditorSign(parent);
        break;
    case Kind::PopupMenu: {
        auto* menu = new QComboBox(parent);
        // The first row added to an empty menu becomes the current one and would be signalled. The
        // blocker holds signals back until the start row is set.
        const QSignalBlocker blocker(menu);
        menu->addItems(EditorControls::fixedRows(name));
        menu->setCurrentIndex(EditorControls::fixedStartRow(name));
        control = menu;
        break;
    }
    case Kind::TextField: {
        auto* field = new QLineEdit(QString::fromUtf8(controlRow.start), parent);
        // A required digit would make every shorter number invalid: the filter admits a prefix.
        if (has(controlRow, Flag::Digits10))
            field->setValidator(
                new QRegularExpressionValidator(QRegularExpression(u"\\d{0,10}"_s), field));
        // The validator limits what is typed, up to six digits here, but not a text put in with
        // setText(), as apply() does.
        if (has(controlRow, Flag::Digits6))
            field->setValidator(
                new QRegularExpressionValidator(QRegularExpression(u"\\d{0,6}"_s), field));
        control = field;
        break;
    }
    case Kind::CheckBox: {
        auto* box = new QCheckBox(caption, parent);
        box->setChecked(has(controlRow, Flag::Ticked));
        control = box;
        break;
    }
    case Kind::TextArea: {
        auto* area = new MyTextArea(parent);
        // Tab moves on to the next control instead of typing a tab character, so an area does not
        // break the tab order.
        area->setTabChangesFocus(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        control = area;
        break;
    }
    case Kind::RadioButton: {
        auto* button = new QRadioButton(caption, parent);
        // Each button is a tab stop of its own: an automatic group would give the Tab key only
        // the chosen one. The field rules keep exactly one chosen.
        button->setAutoExclusive(false);
        button->setChecked(has(controlRow, Flag::Ticked));
        control = button;
        break;
    }
    case Kind::BevelButton: {
        const int inset = has(controlRow, Flag::FlushRight) ? 38 : 35;
        auto* button = new BevelButton(caption, facePicture(name), inset, parent);
        button->setCaptionFlushRight(has(controlRow, Flag::FlushRight));
        control = button;
        break;
    }
    case Kind::PagePanel:
        // Six pages match the page numbers 1 to 6 in setTabOrders() and the values 0 to 5 of the
        // step buttons.
        control = new PagePanel(6, parent);
        break;
    case Kind::Line: {
        auto* line = new MyStaticBasisTools::MyLine(parent);
        line->setDirection(u"Horizontal"_s);
        line->setThickness(1);
        control = line;
        break;
    }
    }

    // Captioned controls are read by their captions, fields and menus by the captions beside
    // them once all controls stand (AccessibleNames); lines, signs and pictures by nothing.
    control->setObjectName(name);
    // The position is relative to the parent, so a control on a page is measured from the corner
    // of that page.
    control->setGeometry(controlRow.left, controlRow.top, controlRow.width, controlRow.height);
    control->setEnabled(!has(controlRow, Flag::Disabled));
    // Without a focus policy a control is also left out of the order that setTabOrders() builds.
    if (has(controlRow, Flag::NoFocus) || controlRow.kind == Kind::Label ||
        controlRow.kind == Kind::Line || controlRow.kind == Kind::Canvas)
        control->setFocusPolicy(Qt::NoFocus);
    QFont font = has(controlRow, Flag::Courier) ? fixedPitchFont() : control->font();
    font.setBold(has(controlRow, Flag::Bold));
    if (has(controlRow, Flag::Size11))
        font.setPixelSize(11);
    control->setFont(font);
    if (has(controlRow, Flag::Grey))
        setTextColour(control, kGrey);
    if (has(controlRow, Flag::Dim))
        setTextColour(control, kDim);
    // Nothing appears yet: a child becomes visible only with its window and its page. The
    // isVisible() tests on the signs rely on this to tell the page shown from the others.
    control->show();
    return control;
}

void WManageResource::setTabOrders()
{
    // Tab walks the controls of the page shown by their tab index, where the page panel stands
    // in the frame's order, then the frame's buttons by theirs. Controls of hidden pages and
    // disabled ones are passed over by the focus chain itself.
    const auto byTabIndex = [this](int page) {
        std::vector<std::pair<int, QWidget*>> order;
        for (std::size_t i = 0; i < m_controls.size(); ++i)
            if (EditorControls::all()[i].page == page)
                order.emplace_back(EditorControls::all()[i].tab, m_controls[i]);
        // The sort is stable, so controls with the same tab index keep the order of the table.
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<QWidget*> controls;
        for (const auto& [tab, control] : order)
            controls.push_back(control);
        return controls;
    };
    const auto takesTab = [](QWidget* control) {
        return (control->focusPolicy() & Qt::TabFocus) != 0;
    };
    m_focusOrder.clear();
    for (QWidget* frameControl : byTabIndex(0)) {
        if (frameControl != PPResources()) {
            if (takesTab(frameControl))
                m_focusOrder.push_back(frameControl);
            continue;
        }
        // The panel takes no place of its own in the order; the controls of its pages, one page
        // after the other, stand where it would.
        for (int page = 1; page <= 6; ++page)
            for (QWidget* control : byTabIndex(page))
                if (takesTab(control))
                    m_focusOrder.push_back(control);
    }
    // Each call puts the second control directly behind the first, so the pairs have to be linked
    // from front to back.
    for (std::size_t i = 1; i < m_focusOrder.size(); ++i)
        setTabOrder(m_focusOrder[i - 1], m_focusOrder[i]);
}

void WManageResource::focusFirstControl()
{
    for (QWidget* control : m_focusOrder) {
        // isVisibleTo() asks whether the control shows once the window does, so controls on pages
        // other than the current one are passed over.
        if (control->isEnabled() && control->isVisibleTo(this)) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void WManageResource::connectFrame()
{
    connect(BBClose(), &QPushButton::clicked, this, [this] { BBClose_Action(); });
    connect(BBSaveResource(), &QPushButton::clicked, this,
            [this] { Guard::run([this] { BBSaveResource_Action(); }); });
    connect(BBGoBack(), &QPushButton::clicked, this, [this] { BBGoBack_Action(); });
    connect(BBGoForward(), &QPushButton::clicked, this, [this] { BBGoForward_Action(); });
    // A page that becomes the current one shows its signs, and showing judges them.
    connect(PPResources(), &QStackedWidget::currentChanged, this,
            [this] { refreshVisibleSigns(); });
    // The keyboard stays on the step button, so that the next Space goes on: the buttons are
    // described by the page shown, and a screen reader tells the new description as it comes.
    connect(PPResources(), &QStackedWidget::currentChanged, this, [this] { describeSteps(); });
    // No page change is signalled for the page shown at the start, so its description is set here.
    describeSteps();
}

void WManageResource::connectChangeRules()
{
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        const ControlRow& controlRow = EditorControls::all()[i];
        const QString name = QString::fromLatin1(controlRow.name);
        const QStringList signs = signsOf(name);
        const bool marks = marksModified(name);
        // The signs and the mark are worked out once, when connecting, and copied into the rule. A
        // change therefore costs no name lookup beyond finding the sign itself.
        const auto rule = [this, signs, marks] {
            if (marks)
                markModified();
            for (const QString& sign : signs)
                refreshSign(sign);
        };
        QWidget* control = m_controls[i];
        switch (controlRow.kind) {
        case Kind::TextField: {
            // The kind that selected the class in createControl() selects the cast here, so the
            // two switches must agree.
            auto* field = static_cast<QLineEdit*>(control);
            connect(field, &QLineEdit::textChanged, this, rule);
            break;
        }
        case Kind::TextArea: {
            auto* area = static_cast<MyTextArea*>(control);
            connect(area, &QTextEdit::textChanged, this, rule);
            break;
        }
        case Kind::PopupMenu:
            connect(static_cast<QComboBox*>(control), &QComboBox::currentIndexChanged, this, rule);
            break;
        case Kind::CheckBox:
            connect(static_cast<QCheckBox*>(control), &QCheckBox::toggled, this, rule);
            break;
        default:
            break;
        }
    }
    // Switching between GET and POST changes what is stored: it counts as a change, or closing
    // would lose it without a question.
    connect(RBPostHTTPRequestData(), &QRadioButton::toggled, this, [this] { markModified(); });
}

void WManageResource::runOpenRules()
{
    // The rows go in before one is chosen: on an empty menu, setCurrentIndex(3) would choose
    // nothing. Index 3 is the fourth row.
    PMTestDelay()->addItems(ResourceFormMapping::menuTexts(u"PMTestDelay"_s));
    PMTestDelay()->setCurrentIndex(3);
    PMCheckThresholdValue()->addItems(ResourceFormMapping::menuTexts(u"PMCheckThresholdValue"_s));
    PMCheckThresholdValue()->setCurrentIndex(1);
    PMLocalNotificationPopUpWindowAutoClosePeriod()->addItems(
        ResourceFormMapping::menuTexts(u"PMLocalNotificationPopUpWindowAutoClosePeriod"_s));
    PMLocalNotificationPopUpWindowAutoClosePeriod()->setCurrentIndex(0);
    // The rule on the box sets this text only when the tick changes, so the start state needs it
    // set once here.
    LStatusFlag()->setText(CBStatusFlag()->isChecked() ? SayResourceActive()
                                                       : SayResourceInactive());
}

// ---- accessors and texts ------------------------------------------------------------------

#define VLM_CONTROL(cls, name, ...)                                                                \
    cls* WManageResource::name() const                                                             \
    {                                                                                              \
        return static_cast<cls*>(m_controls.at(Index_##name));                                     \
    }
#include "ui/editor/EditorControls.def"
#undef VLM_CONTROL

// ---- validity -----------------------------------------------------------------------------

void WManageResource::refreshSign(const QString& signName)
{
    auto* sign = m_body->findChild<EditorSign*>(signName);
    // Before a show method has set MissingElements there is nothing to keep up to date. A sign
    // that is not visible is left for the moment its page is shown, and firstFailingPage() covers
    // it before a save.
    if (!sign || !MissingElements || !sign->isVisible())
        return;
    judge(sign, form());
    updateSaveButton();
}

void WManageResource::refreshVisibleSigns()
{
    if (!MissingElements)
        return;
    // One snapshot serves all the signs, since form() reads every control of the window.
    const ResourceForm values = form();
    for (QWidget* control : m_controls)
        if (auto* sign = qobject_cast<EditorSign*>(control); sign && sign->isVisible())
            judge(sign, values);
    updateSaveButton();
}

bool WManageResource::judge(EditorSign* sign, const ResourceForm& values)
{
    const SignRules::Rule* rule = SignRules::find(sign->objectName());
    // A sign without a rule is green and touches no key.
    const bool valid = !rule || rule->holds(values);
    sign->setGreen(valid);
    if (!rule || !MissingElements)
        return valid;
    // Only the presence of a key counts, not its value. If Monday holds while Tuesday fails,
    // judging Monday must not remove "CheckPeriod", which Tuesday still needs; it goes only when
    // all weekdays hold. Other keys go as soon as their rule holds.
    for (const QString& key : rule->keys) {
        if (!valid)
            MissingElements->insert(key, true);
        else if (key != u"CheckPeriod" || SignRules::allWeekdaysHold(values))
            MissingElements->remove(key);
    }
    return valid;
}

void WManageResource::updateSaveButton()
{
    // Without a map, before a show method has run, the button is off; with one, a single remaining
    // key keeps it off.
    BBSaveResource()->setEnabled(MissingElements && MissingElements->isEmpty());
}

void WManageResource::Event_Activate()
{
    if (!MissingElements)
        return;
    const ResourceForm values = form();
    // Signs on hidden pages are passed over, so an activation judges only listed signs that the
    // user can see.
    for (const char* name : kActivationSigns) {
        auto* sign = m_body->findChild<EditorSign*>(QString::fromLatin1(name));
        if (sign && sign->isVisible())
            judge(sign, values);
    }
    updateSaveButton();
}

int WManageResource::firstFailingPage() const
{
    // Looks at every rule whether its sign is visible or not, and returns the lowest page with a
    // failure, or 0 when all hold: failures on pages 4 and 2 give 2.
    int page = 0;
    const ResourceForm values = form();
    for (const SignRules::Rule& rule : SignRules::all()) {
        if (rule.holds(values))
            continue;
        // The sign of each rule needs a row in the control table, because the index is used
        // without a further test.
        const int index = EditorControls::indexOf(rule.sign);
        const int rulePage = EditorControls::all()[std::size_t(index)].page;
        if (page == 0 || rulePage < page)
            page = rulePage;
    }
    return page;
}

// ---- window events ------------------------------------------------------------------------

void WManageResource::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The children on the current page are already visible when this event arrives, so their signs
    // can be judged. MissingElements must be set before show() for this to have an effect.
    refreshVisibleSigns();
}

void WManageResource::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The event comes when the window gains activation and when it loses it; only the gain is of
    // interest.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Event_Activate();
}

void WManageResource::closeEvent(QCloseEvent* event)
{
    // A quit has asked before it closes the windows.
    if (!QuitRequest::isQuitting() && Event_CancelClose(false)) {
        event->ignore();
        return;
    }
    // The deletion follows later. Until then Instance() and the question in
    // BBSaveResource_Action() read this flag to know that the window is gone for the user.
    m_closed = true;
    event->accept();
}

bool WManageResource::Event_CancelClose(bool quitting)
{
    // The result tells whether to stop the close: true keeps the window open. A forced quit passes
    // without a question.
    if (AppState::current().DataExchange.value(ExchangeKey::ForcedQuit, false).toBool())
        return false;
    // A quit loses the input as a close does: it asks the same, and "No, go back" stops it.
    Q_UNUSED(quitting)
    return askOnce([this] { return !mayDiscardInput(); });
}

bool WManageResource::mayDiscardInput()
{
    // The question comes last and is reached only with unsaved input. After a save
    // FlagUnsavedModifications can still be set, and FlagRecordSaved lets the window close without
    // asking.
    return !FlagUnsavedModifications || FlagRecordSaved || askDiscardInput();
}

bool WManageResource::askDiscardInput()
{
    // Only the first button discards: a question closed by its close box keeps the input.
    const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
        this, SayProject::WindowDiscardInputHeadline(), SayProject::WindowDiscardInputMessage(),
        SayProject::ButtonDiscardInputYes(), SayProject::ButtonDiscardInputNo());
    return answer.toString() == u"1";
}

// ---- frame buttons ------------------------------------------------------------------------

void WManageResource::BBClose_Action()
{
    // This leads to closeEvent(), so the button asks the same question as the close box of the
    // window.
    close();
}

void WManageResource::goToPage(int value)
{
    // Values count from 0. The panel signals the change at once, so the signs of the new page are
    // judged and the buttons described before the lines below run.
    PPResources()->setValue(value);
    // A step button that turns off under the focus hands it to the other one: left to the
    // focus chain, it would land on "Save" or "Close", and the next Space would press that.
    QWidget* focused = focusWidget();
    // The focused widget is noted before this, since turning it off moves the focus away. Value 0
    // turns "back" off and value 5 turns "forward" off, so one of the two is on and can take the
    // focus.
    BBGoBack()->setEnabled(value > 0);
    BBGoForward()->setEnabled(value < 5);
    for (QPushButton* step : {BBGoBack(), BBGoForward()}) {
        if (focused == step && !step->isEnabled())
            (step == BBGoBack() ? BBGoForward() : BBGoBack())->setFocus(Qt::TabFocusReason);
    }
}

void WManageResource::describeSteps()
{
    // value() counts from 0 and page() from 1: value 2 looks for LPage3Headline1 on page 3. A page
    // without such a headline gives an empty description.
    const int number = PPResources()->value() + 1;
    const auto* headline =
        PPResources()->page(number)->findChild<QLabel*>(u"LPage%1Headline1"_s.arg(number));
    const QString page = headline ? headline->text() : QString();
    for (QPushButton* step : {BBGoBack(), BBGoForward()})
        step->setAccessibleDescription(page);
}

void WManageResource::BBGoBack_Action()
{
    const int value = PPResources()->value();
    // The bounds keep the target page within the panel; on the first page the call does nothing.
    if (value >= 1 && value <= 5)
        goToPage(value - 1);
}

void WManageResource::BBGoForward_Action()
{
    const int value = PPResources()->value();
    // On the last page, value 5, the call does nothing.
    if (value >= 0 && value <= 4)
        goToPage(value + 1);
}

void WManageResource::BBSaveResource_Action()
{
    // Every rule is judged again, on every page: a value that went wrong on a page not shown
    // since would otherwise be stored.
    if (const int page = firstFailingPage(); page > 0) {
        // firstFailingPage() counts from 1 and goToPage() from 0.
        goToPage(page - 1);
        // If the failing page is the current one already, the panel signals no change, and without
        // this call its signs would not be judged.
        refreshVisibleSigns();
        return;
    }
    // Type 1 is a new resource, 3 a clone and 2 an edit. A clone is stored like a new resource, as
    // a row of its own; any type other than these three saves nothing.
    if (WindowType == 1 || WindowType == 3) {
        finishSave(GlobalFunctions::InsertResourceFromEditor(this));
        return;
    }
    if (WindowType != 2)
        return;
    const ResourceStore::SaveOutcome outcome = GlobalFunctions::UpdateResourceFromEditor(this);
    // Only a vanished row is handled here, by offering to store the input as a new one. Other
    // outcomes, failures included, go to finishSave().
    if (outcome.result != ResourceStore::SaveResult::Vanished) {
        finishSave(outcome);
        return;
    }
    const QVariant answer = WGenericTwoButtonDialogue::Instance()->ShowMe(
        this, SayResourceVanishedHeadline(), SayResourceVanishedMessage(), Say1::Save(),
        Say1::Cancel());
    // A window closed while it asked saves nothing: its input has gone with it.
    if (answer.toString() == u"1" && !m_closed)
        finishSave(GlobalFunctions::InsertResourceFromEditor(this));
}

void WManageResource::finishSave(const ResourceStore::SaveOutcome& outcome)
{
    if (outcome.result != ResourceStore::SaveResult::Saved) {
        // The editor keeps its input; the failure is reported like any unexpected error.
        if (outcome.result == ResourceStore::SaveResult::Refused)
            Guard::reportUnhandled(u"The resource could not be saved: "_s + outcome.error);
        // The window stays open and FlagRecordSaved stays unset, so a later close still asks about
        // the input.
        return;
    }
    // The main window is looked up among the top-level windows; if there is none, the save still
    // completes.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<WMain*>(window))
            main->RefreshWMainAllResources();
    // This has to come before close(), which would otherwise ask whether to discard input that has
    // just been stored.
    FlagRecordSaved = true;
    close();
}

// ---- show methods -------------------------------------------------------------------------

bool WManageResource::ShowAsNewResourceWindow()
{
    // An alert that needs a gateway can be ticked only while that gateway is switched on in the
    // settings.
    CBRemoteNotificationEMail()->setEnabled(Config::readBool(ConfigKey::MailGatewayStatus));
    CBRemoteNotificationSMS()->setEnabled(Config::readBool(ConfigKey::SMSGatewayStatus));
    MissingElements = QMap<QString, bool>();
    // A new form starts with these keys all missing. show() below judges the visible signs and
    // takes out the keys whose rules hold; a key that remains keeps the save button off.
    for (const QString& key :
         {u"Label"_s, u"Port"_s, u"Address"_s, u"MailAccountUserName"_s, u"MailAccountPassword"_s,
          u"RemoteNotificationEMail"_s, u"RemoteNotificationSMS"_s, u"CheckPeriod"_s,
          u"MaintenancePeriod"_s, u"Timeout"_s})
        MissingElements->insert(key, true);
    WindowType = 1;
    setWindowTitle(DialogFrame::productTitle(SayCreateResource()));
    show();
    raise();
    activateWindow();
    focusFirstControl();
    // Cleared at the end, because setting up the controls has sent change signals too. From here
    // on a change counts as input.
    FlagUnsavedModifications = false;
    return true;
}

bool WManageResource::ShowAsEditCloneResourceWindows(const QString& idTag, bool clone)
{
    const std::optional<RecordSet> rows = ResourceStore::selectResource(idTag);
    // The row is read before the window is changed in any way, so returning false leaves the form
    // as it was.
    if (!rows || rows->isEmpty()) {
        MyLog::Write(MyLog::Warning,
                     u"The resource "_s + idTag +
                         u" cannot be opened in the editor: it no longer exists."_s);
        return false;
    }
    CBRemoteNotificationEMail()->setEnabled(Config::readBool(ConfigKey::MailGatewayStatus));
    CBRemoteNotificationSMS()->setEnabled(Config::readBool(ConfigKey::SMSGatewayStatus));
    // Unlike a new form, a stored resource starts with no key missing: its values count as
    // complete until a judged sign says otherwise.
    MissingElements = QMap<QString, bool>();
    // Keeps the field rules from playing a sound, speaking or opening a pop-up when apply() ticks
    // the local alert boxes.
    FlagBeQuiet = true;
    FlagLoadingRecord = true;
    WindowType = clone ? 3 : 2;
    // The sum after the colon belongs to the edit case alone: a clone shows the fixed text, an
    // edit also the label of its resource.
    const QString title =
        clone ? SayCloneResource() : SayEditResource() + u": "_s + rows->field(0, u"Label"_s);
    // UpdateResourceFromEditor() reads this to find the row. A clone sets it too, but its insert
    // passes on only the form.
    RecordIDTag = rows->field(0, u"IDTag"_s);
    // Comes before show(), so that the first judging of the signs sees the loaded values.
    apply(ResourceFormMapping::assignments(*rows, 0));
    // A clone has no row of its own yet and therefore no dates to show.
    if (!clone)
        showResourceDates(*rows);
    setWindowTitle(DialogFrame::productTitle(title));
    show();
    raise();
    activateWindow();
    focusFirstControl();
    // The flags are reset only after loading and showing, so that nothing set off by apply() is
    // heard or counts as a change by the user.
    FlagBeQuiet = false;
    FlagUnsavedModifications = false;
    FlagLoadingRecord = false;
    return true;
}

void WManageResource::showResourceDates(const RecordSet& rows)
{
    const QString added = rows.field(0, u"AdditionDate"_s);
    const QString updated = rows.field(0, u"UpdateDate"_s);
    QString text = SayCreationDate() + u": "_s + longDateTime(added);
    // The parsed moments are compared, not their texts. The second line appears only when they
    // differ; if neither date can be read, both are empty, compare equal and give one line.
    if (SqlDate::parseDateTime(added) != SqlDate::parseDateTime(updated))
        text += u"\n"_s + SayLastUpdate() + u": "_s + longDateTime(updated);
    LResourceStatistics()->setText(text);
}

// ---- the form as values -------------------------------------------------------------------

ResourceForm WManageResource::form() const
{
    ResourceForm values;
    // Values are stored under the control's name. Labels, signs, lines, buttons and the page panel
    // hold no input and are left out by the default case.
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        const ControlRow& controlRow = EditorControls::all()[i];
        const QString name = QString::fromLatin1(controlRow.name);
        QWidget* control = m_controls[i];
        switch (controlRow.kind) {
        case Kind::TextField:
        case Kind::TextArea: {
            const QString text = controlRow.kind == Kind::TextField
                                     ? static_cast<QLineEdit*>(control)->text()
                                     : static_cast<MyTextArea*>(control)->toPlainText();
            // A quote brought back by an undo is not kept either.
            values.texts.insert(name, magicFreeFields().contains(name) ? RemoveMagicCharacters(text)
                                                                       : text);
            break;
        }
        case Kind::CheckBox:
        case Kind::RadioButton:
            values.ticks.insert(name, static_cast<QAbstractButton*>(control)->isChecked());
            break;
        case Kind::PopupMenu: {
            const auto* menu = static_cast<QComboBox*>(control);
            // A menu is recorded by position and by text; with no row chosen the position is -1
            // and the text empty.
            values.rows.insert(name, menu->currentIndex());
            values.rowTexts.insert(name, menu->currentText());
            break;
        }
        default:
            break;
        }
    }
    return values;
}

void WManageResource::apply(const QList<FormAssignment>& steps)
{
    using AssignmentKind = FormAssignment::Kind;
    // Steps run in the order of the list, and that order matters: ticking the e-mail box fills in
    // default recipients and texts, so the stored ones must come in later steps or they would be
    // overwritten.
    for (const FormAssignment& step : steps) {
        if (step.kind == AssignmentKind::Weekdays) {
            // This step becomes a list of further assignments that comes back into this method.
            // The nesting ends as long as that list holds no Weekdays step.
            GlobalFunctions::LoadCheckWeekdaysIntoEditor(step.text, this);
            continue;
        }
        QWidget* control = m_controls.at(std::size_t(EditorControls::indexOf(step.control)));
        switch (step.kind) {
        case AssignmentKind::Text:
            if (auto* field = qobject_cast<QLineEdit*>(control)) {
                // Setting the text whole also clears the undo history of the field, so an undo
                // cannot bring back what stood there before loading.
                field->setText(step.text);
                // A text longer than its field opens showing its beginning.
                field->setCursorPosition(0);
            } else if (auto* area = qobject_cast<QTextEdit*>(control)) {
                area->setPlainText(step.text);
            }
            break;
        case AssignmentKind::Tick:
            // The button signals only a real change: a box that already has the stored state does
            // not run its field rule again.
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                button->setChecked(step.tick);
            break;
        // A row past the end of the menu is passed over and leaves the choice as it was.
        case AssignmentKind::Row:
            // The menu signals nothing for the row it shows already, yet the stored type must
            // still set up the form.
            if (control == PMConnectionType() && step.row == PMConnectionType()->currentIndex())
                ConnectionSwitch::run(*this);
            else if (auto* menu = qobject_cast<QComboBox*>(control);
                     menu && step.row < menu->count())
                menu->setCurrentIndex(step.row);
            break;
        case AssignmentKind::RowText:
            if (auto* menu = qobject_cast<QComboBox*>(control)) {
                const int row =
                    menu->findText(step.text, Qt::MatchExactly | Qt::MatchCaseSensitive);
                // findText() gives -1 when no row has exactly this text. Passing that on would
                // clear the choice, so the menu keeps its present row instead.
                if (row >= 0)
                    menu->setCurrentIndex(row);
            }
            break;
        // Not reached, as the loop has dealt with this kind above; the case keeps the switch
        // complete.
        case AssignmentKind::Weekdays:
            break;
        }
    }
}

// ---- text helpers -------------------------------------------------------------------------

QString WManageResource::RemoveMagicCharacters(const QString& text)
{
    QString plain = text;
    // One character replaces one, so the length stays the same. TextPatch::patch() relies on that
    // when it puts the caret back at its old index.
    for (const char16_t mark : {u'\u2018', u'\u2019', u'\u201A', u'\u201B'})
        plain.replace(QChar(mark), u'\'');
    for (const char16_t mark : {u'\u201C', u'\u201D', u'\u201E', u'\u201F'})
        plain.replace(QChar(mark), u'"');
    return plain;
}

const QStringList& WManageResource::magicFreeFields()
{
    // installFieldRules() replaces the quotes in these fields on each change, and form() does so
    // once more when it reads them. A name added here gets both.
    static const QStringList names = {u"TATCPRequestData"_s, u"TFTCPSearchResponseData"_s,
                                      u"TAHTTPRequestHeader"_s, u"TAHTTPRequestData"_s,
                                      u"TFHTTPSearchResponseData"_s};
    return names;
}

QString WManageResource::ToggleVisibleLineEndings(int mode, const QString& text)
{
    // Mode 1 puts a mark before each line end and keeps the line end through the captured group.
    // "\r\n" is matched as one, so "a\r\nb" gets a single mark, before the "\r". Running it twice
    // puts in two marks.
    if (mode == 1) {
        static const QRegularExpression lineEnd(u"(\\n|\\r\\n|\\r)"_s);
        QString marked = text;
        return marked.replace(lineEnd, u"\u00B6\\1"_s);
    }
    // Mode 0 removes every such mark, including one the user typed. Any other mode returns the
    // text unchanged.
    if (mode == 0)
        return QString(text).remove(QChar(u'\u00B6'));
    return text;
}
