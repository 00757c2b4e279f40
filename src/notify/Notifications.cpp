/*
 * Gives the program one set of free functions for raising alerts and passes their calls to a
 * replaceable Delivery object. The default Delivery sends mail, SMS and URL calls through their
 * own senders, and hands sound, speech and pop-ups to the installed LocalAlerts, if there is one.
 * Both objects live in function-local statics that the setters overwrite, so a replacement takes
 * effect from the next call on.
 */
#include "notify/Notifications.h"

#include "notify/Mail.h"
#include "notify/UrlCall.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace {

// Does not hold null between calls: it starts with the default object, and setDelivery puts a new
// default in place of null. The free functions below rely on this and call through it without a
// check.
std::unique_ptr<Notifications::Delivery>& delivery()
{
    static std::unique_ptr<Notifications::Delivery> current =
        std::make_unique<Notifications::Delivery>();
    return current;
}

std::unique_ptr<Notifications::LocalAlerts>& localAlerts()
{
    // Starts out null, and setLocalAlerts may make it null again, so users must test it first.
    static std::unique_ptr<Notifications::LocalAlerts> current;
    return current;
}

} // namespace

namespace Notifications {

QString spokenSentence(const QString& label, AlertKind kind)
{
    const QString name = label.isEmpty() ? Notifications::SampleResource() : label;
    switch (kind) {
    case AlertKind::Failure:
        return VoiceErrorPart1() + QLatin1Char(' ') + name + QLatin1Char(' ') + VoiceErrorPart2();
    case AlertKind::Recovery:
        return VoiceSuccessPart1() + QLatin1Char(' ') + name + QLatin1Char(' ') +
               VoiceSuccessPart2();
    }
    // Reached only by a kind without a sentence; Delivery::Speak drops the empty result instead of
    // speaking it.
    return {};
}

void setLocalAlerts(std::unique_ptr<LocalAlerts> alerts)
{
    localAlerts() = std::move(alerts);
}

bool Delivery::PlaySound()
{
    if (localAlerts())
        localAlerts()->playSound();
    return true;
}

void Delivery::Speak(const QString& label, AlertKind kind)
{
    const QString sentence = spokenSentence(label, kind);
    if (localAlerts() && !sentence.isEmpty())
        localAlerts()->speak(sentence);
}

void Delivery::ShowPopUp(const QString& text, int autoCloseMs, AlertKind kind)
{
    // An empty text would leave the pop-up without a headline, so the sample resource's text takes
    // its place.
    if (localAlerts())
        localAlerts()->showPopUp(text.isEmpty() ? Notifications::SampleResource() : text,
                                 autoCloseMs, kind);
}

void Delivery::SendMail(const QString& recipients, const QString& subject, const QString& body)
{
    sendMailNow(recipients, subject, body);
}

void Delivery::SendSMS(const QString& recipients, const QString& message, SendSMSContinuation then)
{
    sendSMSNow(recipients, message, std::move(then));
}

void Delivery::CallURL(const QString& url, int port, bool mailFallback,
                       const QString& fallbackRecipients, const QString& fallbackSubject,
                       const QString& fallbackMessage)
{
    startURLCall(url, port, mailFallback, fallbackRecipients, fallbackSubject, fallbackMessage);
}

void setDelivery(std::unique_ptr<Delivery> replacement)
{
    // The assignment destroys the previous object, so this must not be called from inside one of
    // that object's own methods.
    delivery() = replacement ? std::move(replacement) : std::make_unique<Delivery>();
}

bool PlaySound()
{
    return delivery()->PlaySound();
}

void Speak(const QString& label, AlertKind kind)
{
    delivery()->Speak(label, kind);
}

void ShowPopUp(const QString& text, int autoCloseMs, AlertKind kind)
{
    delivery()->ShowPopUp(text, autoCloseMs, kind);
}

void SendMail(const QString& recipients, const QString& subject, const QString& body)
{
    delivery()->SendMail(recipients, subject, body);
}

void SendSMS(const QString& recipients, const QString& message, SendSMSContinuation then)
{
    delivery()->SendSMS(recipients, message, std::move(then));
}

void CallURL(const QString& url, int port, bool mailFallback, const QString& fallbackRecipients,
             const QString& fallbackSubject, const QString& fallbackMessage)
{
    delivery()->CallURL(url, port, mailFallback, fallbackRecipients, fallbackSubject,
                        fallbackMessage);
}

} // namespace Notifications
