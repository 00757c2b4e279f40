#include "ui/dialogs/WAppQuitConfirmation.h"

#include "platform/LocalisedText.h"
#include "settings/MyLog.h"
#include "ui/dialogs/ModalSeam.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

QString WAppQuitConfirmation::SayDefaultWindowHeadline()
{
    return LocalisedText::lookup("WAppQuitConfirmation.SayDefaultWindowHeadline", "Quit Application");
}

QString WAppQuitConfirmation::SayDefaultHeadline()
{
    return LocalisedText::lookup("WAppQuitConfirmation.SayDefaultHeadline",
                                 "Do you want to quit the application ?");
}

QString WAppQuitConfirmation::SayDefaultMessage()
{
    return LocalisedText::lookup("WAppQuitConfirmation.SayDefaultMessage",
                                 "All windows will be closed.");
}

QString WAppQuitConfirmation::SayButtonQuit()
{
    return LocalisedText::lookup("WAppQuitConfirmation.SayButtonQuit", "Yes, quit application");
}

QString WAppQuitConfirmation::SayButtonCancel()
{
    return LocalisedText::lookup("WAppQuitConfirmation.SayButtonCancel", "Cancel");
}

WAppQuitConfirmation::WAppQuitConfirmation() : DialogFrame(QSize(450, 160))
{
    setObjectName(QStringLiteral("WAppQuitConfirmation"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(productTitle(SayDefaultWindowHeadline()));
    m_headline = addLabel(QStringLiteral("LHeadline"), QRect(20, 13, 412, 20), true);
    m_headline->setText(SayDefaultHeadline());
    addSeparator(QRect(20, 34, 410, 1));
    m_message = addLabel(QStringLiteral("LMessage"), QRect(20, 46, 412, 67), false);
    m_message->setWordWrap(true);
    m_message->setText(SayDefaultMessage());
    QPushButton* quit =
        addButton(QStringLiteral("BBQuit"), QRect(20, 118, 260, 22), SayButtonQuit(), true);
    QPushButton* cancel =
        addButton(QStringLiteral("BBCancel"), QRect(292, 118, 140, 22), SayButtonCancel(), false);
    connect(quit, &QPushButton::clicked, this, &WAppQuitConfirmation::BBQuit_Action);
    connect(cancel, &QPushButton::clicked, this, &WAppQuitConfirmation::BBCancel_Action);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(static_cast<int>(area.width() / 2.0 - width() / 2.0),
             static_cast<int>(area.height() / 2.0 - 1.5 * height()));
    }
}

WAppQuitConfirmation* WAppQuitConfirmation::Instance()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* open = qobject_cast<WAppQuitConfirmation*>(window); open && open->isVisible())
            return open;
    }
    return new WAppQuitConfirmation();
}

QVariant WAppQuitConfirmation::ShowMe(const QString& title, const QString& headline,
                                      const QString& message)
{
    setWindowTitle(productTitle(title.isEmpty() ? SayDefaultWindowHeadline() : title));
    m_headline->setText(headline.isEmpty() ? SayDefaultHeadline() : headline);
    m_message->setText(message.isEmpty() ? SayDefaultMessage() : message);
    ModalSeam::armFor(this);
    QVariant answer;
    connect(this, &QDialog::finished, this, [this, &answer] { answer = UserInput; });
    exec();
    return answer;
}

void WAppQuitConfirmation::BBQuit_Action()
{
    UserInput = QStringLiteral("1");
    MyLog::Write(MyLog::Info, QStringLiteral("User confirmed to quit the application now."));
    close();
}

void WAppQuitConfirmation::BBCancel_Action()
{
    UserInput = QStringLiteral("0");
    close();
}

void WAppQuitConfirmation::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return) {
        BBQuit_Action();
        return;
    }
    event->accept();
}
