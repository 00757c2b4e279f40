/*
 * Builds the quit question and returns its answer as the string 1 or 0. Instance supplies a window
 * that no other request is waiting on; ShowMe fills in the texts and blocks until one of the two
 * actions calls answer. The Quit button and Return share BBQuit_Action, so both leave the same log
 * line.
 */
#include "ui/dialogs/WAppQuitConfirmation.h"

#include "settings/MyLog.h"
#include "ui/controls/BevelButton.h"
#include "ui/resources/ProjectResources.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

using namespace Qt::StringLiterals;

// The top edge is worked out from the body's height, here 160: on a screen 1080 high it lies at
// 540 - 240 = 300.
WAppQuitConfirmation::WAppQuitConfirmation()
    : DialogFrame(QSize(450, 160), SayDefaultWindowHeadline())
{
    addBackground(QRect(340, 8, 100, 100), ProjectResources::SingleBolwen_PalvineMedium_151x152);
    m_headline = addLabel(u"LHeadline"_s, QRect(20, 13, 412, 20), true);
    m_headline->setText(SayDefaultHeadline());
    m_message = addLabel(u"LMessage"_s, QRect(20, 46, 412, 67), false, true);
    m_message->setText(SayDefaultMessage());
    BevelButton* quit = addButton(u"BBQuit"_s, QRect(20, 118, 260, 22), SayButtonQuit(), true,
                                  ProjectResources::Button_QuitApp_258x20, 35);
    BevelButton* cancel = addButton(u"BBCancel"_s, QRect(292, 118, 140, 22), SayButtonCancel(),
                                    false, ProjectResources::Button_Cancel_138x20, 35);
    addSeparator(QRect(20, 34, 410, 1));
    connect(quit, &QPushButton::clicked, this, &WAppQuitConfirmation::BBQuit_Action);
    connect(cancel, &QPushButton::clicked, this, &WAppQuitConfirmation::BBCancel_Action);
    // Its own rule: 1.5 window heights above the middle of the main screen. The title stays
    // until ShowMe sets it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        moveOnScreen(screen->geometry().height() / 2.0 - 1.5 * body()->height());
}

WAppQuitConfirmation* WAppQuitConfirmation::Instance()
{
    return openOrNew<WAppQuitConfirmation>();
}

QVariant WAppQuitConfirmation::ShowMe(const QString& title, const QString& headline,
                                      const QString& message)
{
    // Each text falls back by itself: an empty title with a given message shows the default title
    // over that message.
    setWindowTitle(productTitle(title.isEmpty() ? SayDefaultWindowHeadline() : title));
    m_headline->setText(headline.isEmpty() ? SayDefaultHeadline() : headline);
    m_message->setText(message.isEmpty() ? SayDefaultMessage() : message);
    return showModal(nullptr);
}

void WAppQuitConfirmation::BBQuit_Action()
{
    // Written before the answer closes the window, and so ahead of whatever the caller does on 1.
    MyLog::Write(MyLog::Info, u"User confirmed to quit the application now."_s);
    answer(u"1"_s);
}

void WAppQuitConfirmation::BBCancel_Action()
{
    answer(u"0"_s);
}

void WAppQuitConfirmation::Event_KeyDown_Return()
{
    BBQuit_Action();
}
