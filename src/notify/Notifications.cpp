#include "notify/Notifications.h"

#include "platform/HttpUrl.h"
#include "settings/MyLog.h"

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<Notifications::Delivery>& delivery()
{
    static std::unique_ptr<Notifications::Delivery> current =
        std::make_unique<Notifications::Delivery>();
    return current;
}

void logPending(const QString& sender, const QString& what)
{
    MyLog::Write(MyLog::Info,
                 u"Notifications."_s + sender + u" (delivery not available yet): "_s + what);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

namespace Notifications {

bool Delivery::PlaySound()
{
    logPending(u"PlaySound"_s, u"sound"_s);
    return true;
}

void Delivery::Speak(const QString& label, AlertKind kind)
{
    logPending(u"Speak"_s, u"kind %1 for "_s.arg(alertKindNumber(kind)) + quoted(label));
}

void Delivery::ShowPopUp(const QString& text, int autoCloseMs, AlertKind kind)
{
    logPending(u"ShowPopUp"_s,
               u"kind %1, closing after %2 ms: "_s.arg(alertKindNumber(kind)).arg(autoCloseMs) +
                   quoted(text));
}

void Delivery::SendMail(const QString& recipients, const QString& subject, const QString& body)
{
    Q_UNUSED(body)
    logPending(u"SendMail"_s, u"to "_s + quoted(recipients) + u", subject "_s + quoted(subject));
}

SendSMSResult Delivery::SendSMS(const QString& recipients, const QString& message)
{
    Q_UNUSED(message)
    logPending(u"SendSMS"_s, u"to "_s + quoted(recipients));
    // Nothing was sent, so nothing may claim success.
    return {{u"Status"_s, false}};
}

void Delivery::CallURL(const QString& url, int port, bool mailFallback,
                       const QString& fallbackRecipients, const QString& fallbackSubject,
                       const QString& fallbackMessage)
{
    Q_UNUSED(mailFallback)
    Q_UNUSED(fallbackRecipients)
    Q_UNUSED(fallbackSubject)
    Q_UNUSED(fallbackMessage)
    // The URL may carry the user's credentials for the called service.
    logPending(u"CallURL"_s, quoted(HttpUrl::maskedCredentials(url)) + u" on port %1"_s.arg(port));
}

void setDelivery(std::unique_ptr<Delivery> replacement)
{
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

SendSMSResult SendSMS(const QString& recipients, const QString& message)
{
    return delivery()->SendSMS(recipients, message);
}

void CallURL(const QString& url, int port, bool mailFallback, const QString& fallbackRecipients,
             const QString& fallbackSubject, const QString& fallbackMessage)
{
    delivery()->CallURL(url, port, mailFallback, fallbackRecipients, fallbackSubject,
                        fallbackMessage);
}

} // namespace Notifications
