#pragma once

#include "notify/Notifications.h"

#include <memory>

class SpeechOutput;

// The local alert channels on this workstation: the alert sound, the spoken sentence and the
// pop-up window. The application installs one at start-up.
class WorkstationAlerts : public Notifications::LocalAlerts
{
public:
    WorkstationAlerts();
    ~WorkstationAlerts() override;

    // Plays the alert sound once unless it is still playing. A sound that cannot be loaded is
    // skipped with one Warning per run; the alert's other channels go on.
    void playSound() override;
    void speak(const QString& sentence) override;
    void showPopUp(const QString& headline, int autoCloseMs, AlertKind kind) override;

    SpeechOutput& speech();

private:
    std::unique_ptr<SpeechOutput> m_speech;
    bool m_soundWarned = false;
};
