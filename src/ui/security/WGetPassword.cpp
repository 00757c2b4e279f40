#include "ui/security/WGetPassword.h"

#include "core/AppState.h"
#include "platform/Database.h"
#include "rules/Palette.h"
#include "store/FilesUnderKey.h"
#include "texts/Texts.h"
#include "ui/controls/BevelButton.h"
#include "ui/menu/MenuBarMain.h"
#include "ui/resources/ProjectResources.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The status line's height for one line; it grows downwards for more.
constexpr int kStatusHeight = 20;

} // namespace

WGetPassword::WGetPassword()
    : DialogFrame(QSize(450, 165), u"Velmoran"_s, ReturnKey::PressesFocusedButton)
{
    setWindowModality(Qt::ApplicationModal);

    addLabel(u"LHeadline"_s, QRect(20, 13, 412, 20), true)->setText(SayHeadline());

    m_signIn = addButton(u"BBAction1"_s, QRect(20, 123, 260, 22), SayBBAction1(), true,
                         ProjectResources::Button_Login_258x20, 35);
    m_signIn->setEnabled(false);
    m_quit = addButton(u"BBAction2"_s, QRect(292, 123, 140, 22), Say1::QuitAppShort(), false,
                       ProjectResources::Button_QuitApp_138x20, 35);
    // No key gives up: a Return meant for the sign-in must not quit.
    m_quit->leaveReturnAlone();

    m_password = new QLineEdit(body());
    m_password->setObjectName(u"TFPassword"_s);
    m_password->setGeometry(20, 68, 412, 22);
    m_password->installEventFilter(this);

    addLabel(u"LPassword"_s, QRect(20, 47, 412, 20), false)->setText(SayLPassword());
    QLabel* note = addLabel(u"LNote"_s, QRect(192, 47, 240, 20), false);
    note->setText(SayLNote());
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette grey = note->palette();
    grey.setColor(QPalette::WindowText, Palette::dimText);
    note->setPalette(grey);

    m_status = addLabel(u"LStatus"_s, QRect(18, 98, 412, kStatusHeight), false, true);
    // Text sizes count in pixels, as the layout does.
    for (QLabel* small : {note, m_status}) {
        QFont font = small->font();
        font.setPixelSize(11);
        small->setFont(font);
    }

    addSeparator(QRect(20, 34, 410, 1));

    setTabOrder(m_password, m_signIn);
    setTabOrder(m_signIn, m_quit);

    connect(m_signIn, &QPushButton::clicked, this, &WGetPassword::BBAction1_Action);
    connect(m_quit, &QPushButton::clicked, this, &WGetPassword::BBAction2_Action);
    connect(m_password, &QLineEdit::textChanged, this, &WGetPassword::TFPassword_TextChange);

    m_foreground = new QTimer(this);
    m_foreground->setObjectName(u"TimerSetWindowForeground"_s);
    m_foreground->setSingleShot(true);
    m_foreground->setInterval(100);
    connect(m_foreground, &QTimer::timeout, this, [this] {
        activateWindow();
        raise();
        m_password->setFocus();
    });
    m_foreground->start();

    placeCentred(0.7);
}

WGetPassword* WGetPassword::Instance()
{
    return openOrNew<WGetPassword>();
}

QString WGetPassword::ShowMe()
{
    // No menu command before the databases are open, the Edit menu's neither.
    const MenuBarMain::CommandHold everything(MenuBarMain::CommandHold::Edit::Held);
    return showModal(nullptr).toString();
}

void WGetPassword::DatabaseConnect()
{
    Database& security = AppState::current().DBSecurity;
    // The key exactly as typed: blanks and letter case belong to it.
    const QByteArray typed = m_password->text().toUtf8();
    // Security.db answers for the workspace; where it cannot, the other files do
    // (FilesUnderKey). A password that opens only some of them (an older one, where a file was
    // put back from an older generation) proves nothing.
    const FilesUnderKey::Trial trial = FilesUnderKey::tryKey(security, typed);
    if (trial.taken) {
        m_myDatabaseKey = m_password->text();
        answer(m_myDatabaseKey);
        return;
    }
    QPalette red = m_status->palette();
    red.setColor(QPalette::WindowText, Palette::red);
    m_status->setPalette(red);
    // The trial says why; these are its words.
    using Refusal = FilesUnderKey::Trial::Refusal;
    QString refusal;
    switch (trial.refusal) {
    case Refusal::SecurityBusy:
        refusal = SayStatusSecurityBusy();
        break;
    case Refusal::OpensOthersAlone:
        refusal = SayStatusWrongPassword() + u"\n"_s +
                  SayStatusOpensAlone().arg(trial.proving().join(u" and "_s));
        break;
    case Refusal::OthersOpenWithoutPassword:
        refusal =
            SayStatusWrongPassword() + u"\n"_s +
            SayStatusOpensWithoutPassword().arg(trial.openingWithoutPassword.join(u" and "_s));
        break;
    case Refusal::SecurityDamaged:
        refusal = SayStatusSecurityDamaged();
        break;
    case Refusal::SecurityUnreadable:
        refusal = SayStatusSecurityUnreadable().arg(trial.security.error);
        break;
    case Refusal::None:
    case Refusal::Wrong:
        refusal = SayStatusWrongPassword();
        break;
    }
    m_status->setText(refusal);
    fitTheStatus();
    tellWhereTheKeysAre(refusal);
    m_myDatabaseKey.clear();
}

void WGetPassword::tellWhereTheKeysAre(const QString& text)
{
    // A screen reader presents a change of what the control with the keyboard says of itself:
    // the refusal is told there, each time, also when the same one comes again. The other
    // controls say nothing of it.
    for (QWidget* control : std::initializer_list<QWidget*>{m_password, m_signIn, m_quit}) {
        const bool told = !text.isEmpty() && control->hasFocus();
        if (told || !control->accessibleDescription().isEmpty())
            control->setAccessibleDescription(told ? text : QString());
    }
}

void WGetPassword::fitTheStatus()
{
    const int more =
        std::max(kStatusHeight, m_status->heightForWidth(m_status->width())) - m_status->height();
    if (more == 0)
        return;
    m_status->resize(m_status->width(), m_status->height() + more);
    for (BevelButton* button : {m_signIn, m_quit})
        button->move(button->x(), button->y() + more);
    body()->setFixedSize(body()->width(), body()->height() + more);
}

void WGetPassword::BBAction1_Action()
{
    DatabaseConnect();
}

void WGetPassword::BBAction2_Action()
{
    m_myDatabaseKey.clear();
    answer(m_myDatabaseKey);
}

void WGetPassword::TFPassword_TextChange()
{
    m_signIn->setEnabled(!m_password->text().isEmpty());
    m_status->clear();
    fitTheStatus();
    tellWhereTheKeysAre(QString());
}

bool WGetPassword::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_password && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return && !m_password->text().isEmpty()) {
            DatabaseConnect();
            return true;
        }
    }
    return DialogFrame::eventFilter(watched, event);
}
