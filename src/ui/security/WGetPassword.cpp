#include "ui/security/WGetPassword.h"

#include "core/AppState.h"
#include "platform/LocalisedText.h"
#include "texts/Texts.h"
#include "ui/dialogs/ModalSeam.h"
#include "ui/menu/MenuBarMain.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

QString WGetPassword::SayHeadline()
{
    return LocalisedText::lookup("WGetPassword.SayHeadline", "Sign in with your password...");
}

QString WGetPassword::SayLPassword()
{
    return LocalisedText::lookup("WGetPassword.SayLPassword", "Password");
}

QString WGetPassword::SayLNote()
{
    return LocalisedText::lookup("WGetPassword.SayLNote", "Password is case-sensitive.");
}

QString WGetPassword::SayStatusWrongPassword()
{
    return LocalisedText::lookup("WGetPassword.SayStatusWrongPassword",
                                 "Unfortunately, the password does not match. Please try again.");
}

QString WGetPassword::SayBBAction1()
{
    return LocalisedText::lookup("WGetPassword.SayBBAction1", "Sign in...");
}

namespace {

QLabel* makeLabel(QWidget* parent, const QString& name, const QRect& geometry, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

} // namespace

WGetPassword::WGetPassword()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(u"WGetPassword"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(u"Velmoran"_s);
    setFixedSize(450, 165);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(232, 232, 232));
    setPalette(background);

    QLabel* headline = makeLabel(this, u"LHeadline"_s, QRect(20, 13, 412, 20), SayHeadline());
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);

    m_signIn = new QPushButton(SayBBAction1(), this);
    m_signIn->setObjectName(u"BBAction1"_s);
    m_signIn->setGeometry(20, 123, 260, 22);
    m_signIn->setFont(bold);
    m_signIn->setEnabled(false);
    m_signIn->setAutoDefault(false);

    auto* quit = new QPushButton(Say1::QuitAppShort(), this);
    quit->setObjectName(u"BBAction2"_s);
    quit->setGeometry(292, 123, 140, 22);
    quit->setAutoDefault(false);

    m_password = new QLineEdit(this);
    m_password->setObjectName(u"TFPassword"_s);
    m_password->setGeometry(20, 68, 412, 22);
    m_password->installEventFilter(this);

    makeLabel(this, u"LPassword"_s, QRect(20, 47, 412, 20), SayLPassword());
    QLabel* note = makeLabel(this, u"LNote"_s, QRect(192, 47, 240, 20), SayLNote());
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette grey = note->palette();
    grey.setColor(QPalette::WindowText, QColor(96, 96, 96));
    note->setPalette(grey);

    m_status = makeLabel(this, u"LStatus"_s, QRect(18, 98, 412, 20), QString());
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* line = new QFrame(this);
    line->setObjectName(u"MyLine1"_s);
    line->setFrameShape(QFrame::HLine);
    line->setGeometry(20, 34, 410, 1);

    setTabOrder(m_password, m_signIn);
    setTabOrder(m_signIn, quit);

    connect(m_signIn, &QPushButton::clicked, this, &WGetPassword::BBAction1_Action);
    connect(quit, &QPushButton::clicked, this, &WGetPassword::BBAction2_Action);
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
    MenuBarMain::instance()->install(this);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const double half = area.height() / 2.0;
        move(static_cast<int>(area.width() / 2.0 - width() / 2.0),
             static_cast<int>(half - half * 0.7));
    }
}

WGetPassword* WGetPassword::Instance()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* open = qobject_cast<WGetPassword*>(window); open && open->isVisible())
            return open;
    }
    return new WGetPassword();
}

QString WGetPassword::ShowMe()
{
    ModalSeam::armFor(this);
    QString answer;
    connect(this, &QDialog::finished, this, [this, &answer] { answer = m_myDatabaseKey; });
    // No menu command before the databases are open.
    MenuBarMain::instance()->setMenusEnabled(false);
    exec();
    MenuBarMain::instance()->setMenusEnabled(true);
    return answer;
}

void WGetPassword::DatabaseConnect()
{
    Database& security = AppState::current().DBSecurity;
    // The key exactly as typed: blanks and letter case belong to it.
    security.setKey(m_password->text().toUtf8());
    if (security.connect()) {
        m_myDatabaseKey = m_password->text();
        close();
        return;
    }
    QPalette red = m_status->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_status->setPalette(red);
    m_status->setText(SayStatusWrongPassword());
    m_myDatabaseKey.clear();
}

void WGetPassword::BBAction1_Action()
{
    DatabaseConnect();
}

void WGetPassword::BBAction2_Action()
{
    m_myDatabaseKey.clear();
    close();
}

void WGetPassword::TFPassword_TextChange()
{
    m_signIn->setEnabled(!m_password->text().isEmpty());
    m_status->clear();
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
    return QDialog::eventFilter(watched, event);
}

void WGetPassword::keyPressEvent(QKeyEvent* event)
{
    // No key cancels the prompt: only the quit button gives up.
    event->accept();
}
