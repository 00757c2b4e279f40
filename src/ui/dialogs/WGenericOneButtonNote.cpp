#include "ui/dialogs/WGenericOneButtonNote.h"

#include "app/texts/Texts.h"
#include "ui/dialogs/ModalSeam.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

WGenericOneButtonNote::WGenericOneButtonNote() : DialogFrame(QSize(450, 160))
{
    setObjectName(QStringLiteral("WGenericOneButtonNote"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(productTitle(Say1::Notification()));
    m_headline = addLabel(QStringLiteral("LHeadline"), QRect(20, 13, 412, 20), true);
    addSeparator(QRect(20, 34, 410, 1));
    m_message = addLabel(QStringLiteral("LMessage"), QRect(20, 46, 412, 67), false);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_button = addButton(QStringLiteral("BBAction"), QRect(20, 118, 412, 22), QString(), true);
    connect(m_button, &QPushButton::clicked, this, &WGenericOneButtonNote::BBAction_Action);
    placeOnScreen(0.7);
}

WGenericOneButtonNote* WGenericOneButtonNote::Instance()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* note = qobject_cast<WGenericOneButtonNote*>(window); note && note->isVisible())
            return note;
    }
    return new WGenericOneButtonNote();
}

QVariant WGenericOneButtonNote::ShowMe(const QString& headline, const QString& message,
                                      const QString& button)
{
    m_headline->setText(headline);
    m_message->setText(message);
    m_button->setText(button);
    ModalSeam::armFor(this);
    // The window deletes itself on close; keep the answer past that.
    QVariant answer;
    connect(this, &QDialog::finished, this, [this, &answer] { answer = UserInput; });
    exec();
    return answer;
}

void WGenericOneButtonNote::BBAction_Action()
{
    UserInput = QStringLiteral("1");
    close();
}

void WGenericOneButtonNote::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return) {
        BBAction_Action();
        return;
    }
    // Escape and everything else do nothing: the button is the only way out.
    event->accept();
}
