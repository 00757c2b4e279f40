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
#include <QPalette>

#include <algorithm>

using namespace Qt::StringLiterals;

WSoftwareErrorMessage::WSoftwareErrorMessage() : DialogFrame(QSize(540, 230), SayWindowHeadline())
{
    setObjectName(u"WSoftwareErrorMessage"_s);
    addBackground(QRect(333, 8, 197, 173), ProjectResources::XFrame_PalvineMedium_208x183);
    QLabel* headline = addLabel(u"LHeadline"_s, QRect(20, 13, 502, 20), true);
    headline->setText(SayHeadline());
    QPalette red = headline->palette();
    red.setColor(QPalette::WindowText, Palette::red);
    headline->setPalette(red);
    m_message = addLabel(u"LMessage"_s, QRect(20, 46, 502, 130), false, true);
    BevelButton* quit = addButton(u"BBQuit"_s, QRect(20, 188, 350, 22), Say1::QuitAppNow(), true,
                                  ProjectResources::Button_QuitApp_348x20, 35);
    BevelButton* cancel = addButton(u"BBCancel"_s, QRect(382, 188, 140, 22), SayContinue(), false,
                                    ProjectResources::Button_Cancel_138x20, 35);
    addSeparator(QRect(20, 34, 500, 1));
    connect(quit, &QPushButton::clicked, this, &WSoftwareErrorMessage::BBQuit_Action);
    connect(cancel, &QPushButton::clicked, this, &WSoftwareErrorMessage::BBCancel_Action);
    setTabOrder(cancel, quit);
    openCentred(0.7);
    // Built visible and not waited for: the code that reports the error goes on at once.
    setWindowModality(Qt::ApplicationModal);
    show();
    cancel->setFocus();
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
