#include "ui/dialogs/WGenericTwoButtonDialogue.h"

#include "ui/resources/ProjectResources.h"

using namespace Qt::StringLiterals;

WGenericTwoButtonDialogue::WGenericTwoButtonDialogue()
{
    addAnswerButton(u"BBAction1"_s, QRect(20, 119, 267, 22), u"SayButton1"_s, true,
                    ProjectResources::Button_Choice1_265x20, 25, u"1"_s);
    addAnswerButton(u"BBAction2"_s, QRect(299, 119, 133, 22), u"SayButton2"_s, false,
                    ProjectResources::Button_Choice2_131x20, 25, u"2"_s);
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
    return ask(parent, headline, message, {caption1, caption2});
}
