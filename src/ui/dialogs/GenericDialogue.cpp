/*
 * Turns the shared frame into a question with a headline, a message and answer buttons. Subclass
 * constructors add their buttons through addAnswerButton; ask later puts the caller's texts over
 * the placeholders and waits in showModal. The order of m_buttons ties it together: it decides
 * which button is bold and which caption each one gets.
 */
#include "ui/dialogs/GenericDialogue.h"

#include "texts/Texts.h"
#include "ui/controls/BevelButton.h"
#include "ui/resources/ProjectResources.h"

#include <QLabel>

using namespace Qt::StringLiterals;

GenericDialogue::GenericDialogue() : DialogFrame(QSize(450, 160), Say1::Notification())
{
    const QRect picture(386, 8, 54, 100);
    addBackground(picture, ProjectResources::ExclamationMark_PalvineMedium_96x174);
    m_headline = addLabel(u"LHeadline"_s, QRect(20, 13, 412, 20), true);
    m_headline->setText(u"SayHeadline"_s);
    // The message wraps before the picture instead of running under it.
    m_message = addLabel(u"LMessage"_s, QRect(20, 46, picture.left() - 6 - 20, 67), false, true);
    m_message->setText(u"SayMessage"_s);
}

void GenericDialogue::addAnswerButton(const AnswerButton& wanted)
{
    const bool first = m_buttons.isEmpty();
    BevelButton* button = addButton(wanted.name, wanted.geometry, wanted.placeholder, first,
                                    wanted.face, wanted.inset);
    // The answer is copied into the connection, because wanted need not outlive this call while
    // the click comes much later.
    connect(button, &QPushButton::clicked, this, [this, value = wanted.answer] { answer(value); });
    m_buttons.append(button);
}

QVariant GenericDialogue::ask(QWidget* parent, const QString& headline, const QString& message,
                              const QStringList& captions)
{
    m_headline->setText(headline);
    m_message->setText(message);
    // Surplus captions are dropped, and a button without one keeps the text it has.
    for (qsizetype i = 0; i < m_buttons.size() && i < captions.size(); ++i)
        m_buttons.at(i)->setText(captions.at(i));
    return showModal(parent);
}

void GenericDialogue::Event_KeyDown_Return()
{
    // Return always means the first button.
    answer(u"1"_s);
}
