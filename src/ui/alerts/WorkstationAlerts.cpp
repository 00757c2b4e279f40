#include "ui/alerts/WorkstationAlerts.h"

#include "settings/MyLog.h"
#include "ui/alerts/SpeechOutput.h"
#include "ui/alerts/WLocalNotificationPopUp.h"
#include "ui/resources/ProjectResources.h"
#include "ui/resources/Sound.h"

using namespace Qt::StringLiterals;

WorkstationAlerts::WorkstationAlerts() = default;

WorkstationAlerts::~WorkstationAlerts() = default;

void WorkstationAlerts::playSound()
{
    Sound* sound = ProjectResources::LocalNotificationSound();
    if (!sound) {
        if (!m_soundWarned)
            MyLog::Write(
                MyLog::Warning,
                u"Notifications.PlaySound: the alert sound "
                "\"LocalNotificationSound.WAV\" cannot be loaded; alerts go on without it"_s);
        m_soundWarned = true;
        return;
    }
    // Without an audio device nothing is heard; the alert goes on as with a sound.
    if (!sound->isPlaying())
        sound->play();
}

SpeechOutput& WorkstationAlerts::speech()
{
    // Made at the first sentence: its thread is not needed before.
    if (!m_speech)
        m_speech = std::make_unique<SpeechOutput>();
    return *m_speech;
}

void WorkstationAlerts::speak(const QString& sentence)
{
    speech().say(sentence);
}

void WorkstationAlerts::showPopUp(const QString& headline, int autoCloseMs, AlertKind kind)
{
    // The window deletes itself when it closes.
    auto* window = new WLocalNotificationPopUp();
    window->ShowMe(headline, autoCloseMs, alertKindNumber(kind));
}
