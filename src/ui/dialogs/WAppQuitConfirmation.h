#pragma once

#include "ui/dialogs/DialogFrame.h"

#include <QVariant>

class QLabel;

// Asks whether the application shall quit: "1" quit, "0" stay.
class WAppQuitConfirmation : public DialogFrame
{
    Q_OBJECT

public:
    static WAppQuitConfirmation* Instance();
    QVariant ShowMe(const QString& title, const QString& headline, const QString& message);

    QVariant UserInput;

    static QString SayDefaultWindowHeadline();
    static QString SayDefaultHeadline();
    static QString SayDefaultMessage();
    static QString SayButtonQuit();
    static QString SayButtonCancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    WAppQuitConfirmation();
    void BBQuit_Action();
    void BBCancel_Action();

    QLabel* m_headline;
    QLabel* m_message;
};
