#pragma once

#include "notify/AlertKind.h"
#include "notify/Sms.h"

#include <QString>

#include <memory>

// The alert channels. The remote ones (mail, SMS, URL call) work here; the local ones
// (sound, speech, pop-up) need the window system and go to the LocalAlerts that the
// application installs at start-up. Tests replace the whole set through setDelivery.
namespace Notifications {

bool PlaySound();
// Speaks the failure or recovery sentence for the resource; any other kind says nothing.
void Speak(const QString& label, AlertKind kind);
void ShowPopUp(const QString& text, int autoCloseMs, AlertKind kind);
void SendMail(const QString& recipients, const QString& subject, const QString& body);
void SendSMS(const QString& recipients, const QString& message, SendSMSContinuation then);
void CallURL(const QString& url, int port, bool mailFallback, const QString& fallbackRecipients,
             const QString& fallbackSubject, const QString& fallbackMessage);

// The sentence Speak hands on; empty for any other kind.
QString spokenSentence(const QString& label, AlertKind kind);

// The workstation's own outputs. Each starts its output and returns at once.
class LocalAlerts
{
public:
    virtual ~LocalAlerts() = default;
    virtual void playSound() = 0;
    virtual void speak(const QString& sentence) = 0;
    virtual void showPopUp(const QString& headline, int autoCloseMs, AlertKind kind) = 0;
};

// Installed by the application; none (the default) leaves the local channels silent.
void setLocalAlerts(std::unique_ptr<LocalAlerts> alerts);

// What the channels above hand their work to: by default the real senders.
class Delivery
{
public:
    virtual ~Delivery() = default;
    virtual bool PlaySound();
    virtual void Speak(const QString& label, AlertKind kind);
    virtual void ShowPopUp(const QString& text, int autoCloseMs, AlertKind kind);
    virtual void SendMail(const QString& recipients, const QString& subject, const QString& body);
    virtual void SendSMS(const QString& recipients, const QString& message,
                         SendSMSContinuation then);
    virtual void CallURL(const QString& url, int port, bool mailFallback,
                         const QString& fallbackRecipients, const QString& fallbackSubject,
                         const QString& fallbackMessage);
};

// Replaces the delivery; none restores the default one.
void setDelivery(std::unique_ptr<Delivery> delivery);

} // namespace Notifications
