#include "ui/dialogs/WGenericTwoButtonDialogue.h"

#include "ui/resources/ProjectResources.h"

WGenericTwoButtonDialogue::WGenericTwoButtonDialogue()
{
    addAnswerButton(QStringLiteral("BBAction1"), QRect(20, 119, 267, 22),
                    QStringLiteral("SayButton1"), true, ProjectResources::Button_Choice1_265x20, 25,
                    QStringLiteral("1"));
    addAnswerButton(QStringLiteral("BBAction2"), QRect(299, 119, 133, 22),
                    QStringLiteral("SayButton2"), false, ProjectResources::Button_Choice2_131x20,
                    25, QStringLiteral("2"));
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
