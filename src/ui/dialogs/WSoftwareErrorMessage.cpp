#include "ui/dialogs/WSoftwareErrorMessage.h"

#include "core/AppState.h"
#include "core/QuitRequest.h"
#include "rules/Palette.h"
#include "settings/ConfigKeys.h"
#include "settings/MyLog.h"
#include "texts/Texts.h"
#include "ui/controls/BevelButton.h"
#include "ui/controls/WindowSingleton.h"
#include "ui/resources/ProjectResources.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The window as it is for a message that fits the place below; a longer one makes the message
// taller, the buttons move down by as much, and the window grows with them.
constexpr QSize kBody(540, 230);
constexpr QRect kMessage(20, 46, 502, 130);
constexpr int kButtonsTop = 188;

} // namespace

WSoftwareErrorMessage::WSoftwareErrorMessage() : DialogFrame(kBody, SayWindowHeadline())
{
    setObjectName(u"WSoftwareErrorMessage"_s);
    addBackground(QRect(333, 8, 197, 173), ProjectResources::XFrame_PalvineMedium_208x183);
    QLabel* headline = addLabel(u"LHeadline"_s, QRect(20, 13, 502, 20), true);
    headline->setText(SayHeadline());
    QPalette red = headline->palette();
    red.setColor(QPalette::WindowText, Palette::red);
    headline->setPalette(red);
    m_message = addLabel(u"LMessage"_s, QRect(QPoint(), kMessage.size()), false, true);
    // A message taller than the screen has room for scrolls in its place, by the wheel or its
    // bar, and the buttons stay on the screen. The place takes no focus: the keys walk the two
    // buttons as before, and a screen reader reads the label whole.
    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(u"SAMessage"_s);
    m_scroll->setGeometry(kMessage);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_message);
    // The window's grey and its picture show through, as behind the other labels.
    for (QWidget* clear :
         {static_cast<QWidget*>(m_scroll), m_scroll->viewport(), static_cast<QWidget*>(m_message)})
        clear->setAutoFillBackground(false);
    m_quit = addButton(u"BBQuit"_s, QRect(20, kButtonsTop, 350, 22), Say1::QuitAppNow(), true,
                       ProjectResources::Button_QuitApp_348x20, 35);
    m_cancel = addButton(u"BBCancel"_s, QRect(382, kButtonsTop, 140, 22), SayContinue(), false,
                         ProjectResources::Button_Cancel_138x20, 35);
    addSeparator(QRect(20, 34, 500, 1));
    connect(m_quit, &QPushButton::clicked, this, &WSoftwareErrorMessage::BBQuit_Action);
    connect(m_cancel, &QPushButton::clicked, this, &WSoftwareErrorMessage::BBCancel_Action);
    setTabOrder(m_cancel, m_quit);
    openCentred(0.7);
    // Built visible and not waited for: the code that reports the error goes on at once.
    setWindowModality(Qt::ApplicationModal);
    show();
    m_cancel->setFocus();
}

WSoftwareErrorMessage* WSoftwareErrorMessage::Instance()
{
    return WindowSingleton::openOrCreate<WSoftwareErrorMessage>(
        [](const WSoftwareErrorMessage& open) { return open.isVisible(); },
        [] { return new WSoftwareErrorMessage(); });
}

void WSoftwareErrorMessage::ShowMe(const QString& message)
{
    const QString text = message.isEmpty() ? SayDefaultMessage() : message;
    m_message->setText(text + u"\n\n"_s + SayMessageFooter());
    fitTheMessage();
}

void WSoftwareErrorMessage::fitTheMessage()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    // The menu bar above the controls, as the window stands now.
    layout()->activate();
    const int menuBar = height() - body()->height();
    const QRect area = screen->availableGeometry();
    // The title bar and borders of the window manager: nothing until it has framed the window,
    // a moment after the window shows. Left to them: what they take, and at least a tenth of the
    // screen.
    const int titleBar = geometry().top() - frameGeometry().top();
    const int border = frameGeometry().bottom() - geometry().bottom();
    const bool framed = titleBar + border > 0;
    const int frame = std::max(titleBar + border, area.height() / 10);
    const int room = std::max(kMessage.height(),
                              area.height() - frame - menuBar - kBody.height() + kMessage.height());
    const int whole = m_message->heightForWidth(kMessage.width());
    const int shown = std::clamp(whole, kMessage.height(), room);
    // Past the room the text wraps beside the scroll bar. The bar is set on or off here, at once:
    // left to itself, it follows a change of size only once the event loop runs.
    const bool scrolls = whole > shown;
    m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int width =
        kMessage.width() - (scrolls ? m_scroll->verticalScrollBar()->sizeHint().width() : 0);
    m_scroll->resize(kMessage.width(), shown);
    m_message->resize(width, std::max(shown, m_message->heightForWidth(width)));
    m_scroll->verticalScrollBar()->setValue(0);
    const int more = shown - kMessage.height();
    for (BevelButton* button : {m_quit, m_cancel})
        button->move(button->x(), kButtonsTop + more);
    body()->setFixedSize(kBody.width(), kBody.height() + more);
    layout()->activate();
    // Grown past the screen's foot, the window moves up, its title bar no higher than the
    // screen's top. Not framed yet, it keeps half the frame's room above it for the title bar.
    const int above = framed ? titleBar : frame / 2;
    const int below = framed ? border : frame - above;
    if (geometry().bottom() + below > area.bottom())
        move(x(), std::max(area.top() + above, area.bottom() + 1 - below - height()) - titleBar);
}

void WSoftwareErrorMessage::BBQuit_Action()
{
    AppState::current().DataExchange.insert(ExchangeKey::ForcedQuit, true);
    MyLog::Write(MyLog::Error, u"Runtime exception... a serious application error "
                               "occurred. Please excuse, but I have to quit."_s);
    QuitRequest::request();
}

void WSoftwareErrorMessage::BBCancel_Action()
{
    close();
    // A start-up that ended before the main window has nothing to go on with: an invisible
    // program would keep the single-instance lock and block every later start.
    const auto windows = QApplication::topLevelWidgets();
    const bool windowLeft = std::any_of(windows.cbegin(), windows.cend(), [this](QWidget* other) {
        return other != this && other->isVisible();
    });
    if (!windowLeft)
        QuitRequest::request();
}

void WSoftwareErrorMessage::Event_KeyDown_Return()
{
    BBQuit_Action();
}
