#include "ui/dialogs/WGenericOneButtonDialogue.h"

#include "ui/resources/ProjectResources.h"

WGenericOneButtonDialogue::WGenericOneButtonDialogue()
{
    addAnswerButton(QStringLiteral("BBAction"), QRect(20, 119, 412, 22),
                    QStringLiteral("SayButton"), true, ProjectResources::Button_Choice_410x20, 30,
                    QStringLiteral("1"));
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
