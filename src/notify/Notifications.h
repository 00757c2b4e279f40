#pragma once

#include "notify/AlertKind.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// The alert senders. Until delivery is built, each one writes a log line saying what it
// would send. Tests replace the whole set with a recorder through setDelivery.
namespace Notifications {

// "Status" (bool, always present) and "MailFallbackFlag" (bool, only after a failed gateway
// call while the mail fallback is on; absent counts as false).
using SendSMSResult = QVariantMap;

bool PlaySound();
void Speak(const QString& label, AlertKind kind);
void ShowPopUp(const QString& text, int autoCloseMs, AlertKind kind);
void SendMail(const QString& recipients, const QString& subject, const QString& body);
SendSMSResult SendSMS(const QString& recipients, const QString& message);
void CallURL(const QString& url, int port, bool mailFallback, const QString& fallbackRecipients,
             const QString& fallbackSubject, const QString& fallbackMessage);

// What the senders above hand their work to.
class Delivery
{
public:
    virtual ~Delivery() = default;
    virtual bool PlaySound();
    virtual void Speak(const QString& label, AlertKind kind);
    virtual void ShowPopUp(const QString& text, int autoCloseMs, AlertKind kind);
    virtual void SendMail(const QString& recipients, const QString& subject, const QString& body);
    virtual SendSMSResult SendSMS(const QString& recipients, const QString& message);
    virtual void CallURL(const QString& url, int port, bool mailFallback,
                         const QString& fallbackRecipients, const QString& fallbackSubject,
                         const QString& fallbackMessage);
};

// Replaces the delivery; none restores the default one.
void setDelivery(std::unique_ptr<Delivery> delivery);

} // namespace Notifications
