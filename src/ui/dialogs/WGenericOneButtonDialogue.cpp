/*
 * Supplies the one-button form of the generic dialogue: the constructor adds the button and places
 * the window, and ShowMe passes the texts on to ask. A class derived from this one, such as the
 * note, gets the same layout through this constructor.
 */
#include "ui/dialogs/WGenericOneButtonDialogue.h"

#include "ui/resources/ProjectResources.h"

using namespace Qt::StringLiterals;

WGenericOneButtonDialogue::WGenericOneButtonDialogue()
{
    // As the first button added it gets the bold caption; the placeholder stays only until ask
    // sets the caller's.
    addAnswerButton({.name = u"BBAction"_s,
                     .geometry = QRect(20, 119, 412, 22),
                     .placeholder = u"SayButton"_s,
                     .face = ProjectResources::Button_Choice_410x20,
                     .inset = 30,
                     .answer = u"1"_s});
    addSeparator(QRect(20, 34, 410, 1));
    openCentred(0.7);
}

WGenericOneButtonDialogue* WGenericOneButtonDialogue::Instance()
{
    return openOrNew<WGenericOneButtonDialogue>();
}

QVariant WGenericOneButtonDialogue::ShowMe(QWidget* parent, const QString& headline,
                                           const QString& message, const QString& caption)
{
    return ask(parent, headline, message, {caption});
}
