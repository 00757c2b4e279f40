#include "ui/editor/WManageResource.h"

#include "notify/Notifications.h"
#include "rules/SchemeRules.h"
#include "settings/ConfigKeys.h"
#include "texts/Texts.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/editor/ConnectionSwitch.h"
#include "ui/editor/EditorControls.h"
#include "ui/editor/PlaceholderMenu.h"
#include "ui/editor/TextPatch.h"

using namespace Qt::StringLiterals;

namespace {

using ConnectionSwitch::paintLabel;

// The pause of a preview pop-up, whatever the menu beside the box shows.
constexpr int kPreviewMs = 10000;

// A row of the weekly check window or the maintenance window.
struct TimeRow
{
    QCheckBox* box;
    QComboBox* start;
    QLabel* hyphen;
    QComboBox* stop;
    QLabel* clock;
};

void followBox(const TimeRow& row, bool ticked)
{
    if (!ticked) {
        row.start->setCurrentIndex(0);
        row.stop->setCurrentIndex(0);
    }
    row.start->setEnabled(ticked);
    paintLabel(row.hyphen, ticked);
    row.stop->setEnabled(ticked);
    paintLabel(row.clock, ticked);
}

} // namespace

// The rules by which a control changes other controls (the connection type adapting the pages,
// a box enabling its fields and so on) are connected here, after the controls have their start
// values and before the plain change rules.
void WManageResource::installFieldRules()
{
    connect(CBStatusFlag(), &QCheckBox::toggled, this, [this](bool ticked) {
        LStatusFlag()->setText(ticked ? SayResourceActive() : SayResourceInactive());
    });
    connect(PMConnectionType(), &QComboBox::currentIndexChanged, this,
            [this] { ConnectionSwitch::run(*this); });

    // Typographic quotes never reach a server or a search: they are replaced on every change
    // of the text. The replacement is part of the edit that brought the quote in, so an undo
    // takes back both and never shows the quote again, while the edits before stay undoable.
    for (const QString& name : magicFreeFields()) {
        QWidget* control = m_controls.at(std::size_t(EditorControls::indexOf(name)));
        if (auto* field = qobject_cast<QLineEdit*>(control)) {
            connect(field, &QLineEdit::textChanged, this, [field](const QString& text) {
                TextPatch::patch(field, RemoveMagicCharacters(text));
            });
        } else if (auto* area = qobject_cast<QTextEdit*>(control)) {
            connect(area, &QTextEdit::textChanged, this,
                    [area] { TextPatch::patch(area, RemoveMagicCharacters(area->toPlainText())); });
        }
    }

    // GET and POST are one choice; a click on the chosen one keeps it chosen.
    for (const auto& [button, other] :
         {std::pair{RBGetHTTPRequestData(), RBPostHTTPRequestData()},
          std::pair{RBPostHTTPRequestData(), RBGetHTTPRequestData()}}) {
        connect(button, &QAbstractButton::toggled, other, [other = other](bool chosen) {
            if (chosen)
                other->setChecked(false);
        });
        connect(button, &QAbstractButton::clicked, button,
                [button = button] { button->setChecked(true); });
    }

    // "Headers only" reads no body: nothing to send with the request and nothing to search.
    connect(PMHTTPMaxResponseSize(), &QComboBox::currentIndexChanged, this, [this](int row) {
        if (!SchemeRules::sameFamily(PMConnectionType()->currentText(), u"HTTP"))
            return;
        const bool body = row != 0;
        paintLabel(LTAHTTPRequestData(), body);
        RBGetHTTPRequestData()->setEnabled(body);
        RBPostHTTPRequestData()->setEnabled(body);
        TAHTTPRequestData()->setEnabled(body);
        paintLabel(LTFHTTPSearchResponseData(), body);
        if (!body)
            TFHTTPSearchResponseData()->setText(QString());
        TFHTTPSearchResponseData()->setEnabled(body);
        if (!body)
            CBHTTPSearchResponseDataEnableRegEx()->setChecked(true);
        CBHTTPSearchResponseDataEnableRegEx()->setEnabled(body);
    });

    const TimeRow rows[] = {
        {CBCheckWeekdayMonday(), PMMondayStart(), LHyphen1(), PMMondayStop(), LClock1()},
        {CBCheckWeekdayTuesday(), PMTuesdayStart(), LHyphen2(), PMTuesdayStop(), LClock2()},
        {CBCheckWeekdayWednesday(), PMWednesdayStart(), LHyphen3(), PMWednesdayStop(), LClock3()},
        {CBCheckWeekdayThursday(), PMThursdayStart(), LHyphen4(), PMThursdayStop(), LClock4()},
        {CBCheckWeekdayFriday(), PMFridayStart(), LHyphen5(), PMFridayStop(), LClock5()},
        {CBCheckWeekdaySaturday(), PMSaturdayStart(), LHyphen6(), PMSaturdayStop(), LClock6()},
        {CBCheckWeekdaySunday(), PMSundayStart(), LHyphen7(), PMSundayStop(), LClock7()},
        {CBDailyMaintenanceTimeFrame(), PMDailyMaintenanceStart(), LHyphen8(),
         PMDailyMaintenanceStop(), LClock8()},
    };
    for (const TimeRow& row : rows) {
        connect(row.box, &QCheckBox::toggled, this, [row](bool ticked) { followBox(row, ticked); });
        // The menus have no caption of their own: each is read by its row's caption and the end
        // of the period it sets ("Mon. from", "Mon. to"), not by the hyphen between them.
        const QString rowCaption = AccessibleNames::shown(row.box->text());
        row.start->setAccessibleName(SayStartOfRow().arg(rowCaption));
        row.stop->setAccessibleName(SayStopOfRow().arg(rowCaption));
    }

    // Ticking a local alert plays a sample of it, except while a stored resource is loaded.
    connect(CBLocalNotificationSound(), &QCheckBox::toggled, this, [this](bool ticked) {
        if (ticked && !FlagBeQuiet)
            Notifications::PlaySound();
    });
    connect(CBLocalNotificationVoice(), &QCheckBox::toggled, this, [this](bool ticked) {
        if (!ticked || FlagBeQuiet)
            return;
        Notifications::Speak(TFLabel()->text(), AlertKind::Failure);
        Notifications::Speak(TFLabel()->text(), AlertKind::Recovery);
    });
    connect(CBLocalNotificationPopUpWindow(), &QCheckBox::toggled, this, [this](bool ticked) {
        if (!ticked)
            PMLocalNotificationPopUpWindowAutoClosePeriod()->setCurrentIndex(0);
        PMLocalNotificationPopUpWindowAutoClosePeriod()->setEnabled(ticked);
        if (!ticked || FlagBeQuiet)
            return;
        const QString label = TFLabel()->text();
        const QString text =
            label.isEmpty() ? QString() : label + u" ["_s + TFAddress()->text() + u"]"_s;
        Notifications::ShowPopUp(text, kPreviewMs, AlertKind::Failure);
        Notifications::ShowPopUp(text, kPreviewMs, AlertKind::Recovery);
    });

    // A chosen remote alert starts from the default recipients and texts.
    connect(CBRemoteNotificationEMail(), &QCheckBox::toggled, this, [this](bool ticked) {
        TFRemoteNotificationEMailRecipients()->setEnabled(ticked);
        TFRemoteNotificationEMailRecipients()->setText(
            ticked ? Config::readText(ConfigKey::SMTPGatewayDefaultRecipient) : QString());
        paintLabel(LTFRemoteNotificationEMailSubject(), ticked);
        TFRemoteNotificationEMailSubject()->setText(ticked ? SayProject::TemplateEMailSubject()
                                                           : QString());
        TFRemoteNotificationEMailSubject()->setEnabled(ticked);
        paintLabel(LTARemoteNotificationEMailMessageBody(), ticked);
        TARemoteNotificationEMailMessageBody()->setPlainText(
            ticked ? SayProject::TemplateEMailMessage() : QString());
        TARemoteNotificationEMailMessageBody()->setEnabled(ticked);
    });
    connect(CBRemoteNotificationSMS(), &QCheckBox::toggled, this, [this](bool ticked) {
        TFRemoteNotificationSMSRecipients()->setText(
            ticked ? Config::readText(ConfigKey::SMSDefaultRecipient) : QString());
        TFRemoteNotificationSMSRecipients()->setEnabled(ticked);
        paintLabel(LTFRemoteNotificationSMSMessage(), ticked);
        TFRemoteNotificationSMSMessage()->setText(ticked ? SayProject::TemplateSMSMessage()
                                                         : QString());
        TFRemoteNotificationSMSMessage()->setEnabled(ticked);
    });
    connect(CBRemoteNotificationURLAddress(), &QCheckBox::toggled, this, [this](bool ticked) {
        TFRemoteNotificationURLAddress()->setText(ticked ? u"http://"_s : QString());
        TFRemoteNotificationURLAddress()->setEnabled(ticked);
        paintLabel(LTFRemoteNotificationURLPort(), ticked);
        TFRemoteNotificationURLPort()->setText(ticked ? u"80"_s : QString());
        TFRemoteNotificationURLPort()->setEnabled(ticked);
        // A fresh form already holds "http://" and "80": without this, closing would drop
        // the tick without asking.
        markModified();
    });
    connect(TFRemoteNotificationURLAddress(), &QLineEdit::textChanged, this,
            [this](const QString& address) {
                const QString port =
                    SchemeRules::urlPort(address, TFRemoteNotificationURLPort()->text());
                if (port != TFRemoteNotificationURLPort()->text())
                    TFRemoteNotificationURLPort()->setText(port);
            });

    for (QWidget* field : {static_cast<QWidget*>(TFRemoteNotificationEMailSubject()),
                           static_cast<QWidget*>(TARemoteNotificationEMailMessageBody()),
                           static_cast<QWidget*>(TFRemoteNotificationSMSMessage()),
                           static_cast<QWidget*>(TFRemoteNotificationURLAddress())})
        PlaceholderMenu::attach(field);
}
