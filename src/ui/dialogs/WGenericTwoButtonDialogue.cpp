/*
 * Supplies the two-button form of the generic dialogue, with ShowMe handing both captions to ask.
 * The order of the two addAnswerButton calls matters: the first button gets the bold type and
 * caption1, and its answer is the one Return gives.
 */
#include "ui/dialogs/WGenericTwoButtonDialogue.h"

#include "ui/resources/ProjectResources.h"

using namespace Qt::StringLiterals;

WGenericTwoButtonDialogue::WGenericTwoButtonDialogue()
{
    addAnswerButton({.name = u"BBAction1"_s,
                     .geometry = QRect(20, 119, 267, 22),
                     .placeholder = u"SayButton1"_s,
                     .face = ProjectResources::Button_Choice1_265x20,
                     .inset = 25,
                     .answer = u"1"_s});
    // The first button ends at 20 + 267 = 287, which leaves a gap of 12 before this one at 299.
    addAnswerButton({.name = u"BBAction2"_s,
                     .geometry = QRect(299, 119, 133, 22),
                     .placeholder = u"SayButton2"_s,
                     .face = ProjectResources::Button_Choice2_131x20,
                     .inset = 25,
                     .answer = u"2"_s});
    addSeparator(QRect(18, 34, 414, 1));
    openCentred(0.7);
}

WGenericTwoButtonDialogue* WGenericTwoButtonDialogue::Instance()
{
    return openOrNew<WGenericTwoButtonDialogue>();
}

QVariant WGenericTwoButtonDialogue::ShowMe(QWidget* parent, const QString& headline,
                                           const QString& message, const QString& caption1,
                                           const QString& caption2)
{
    // The list follows the order in which the buttons were added; swapped, each caption would
    // stand on the button with the other's answer.
    return ask(parent, headline, message, {caption1, caption2});
}
