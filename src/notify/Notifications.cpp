#include "notify/Notifications.h"

#include "settings/MyLog.h"

namespace {

std::unique_ptr<Notifications::Delivery>& delivery()
{
    static std::unique_ptr<Notifications::Delivery> current =
        std::make_unique<Notifications::Delivery>();
    return current;
}

void logPending(const QString& sender, const QString& what)
{
    MyLog::Write(MyLog::Info, QStringLiteral("Notifications.") + sender +
                                  QStringLiteral(" (delivery not available yet): ") + what);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

namespace Notifications {

bool Delivery::PlaySound()
{
    logPending(QStringLiteral("PlaySound"), QStringLiteral("sound"));
    return true;
}

void Delivery::Speak(const QString& label, int kind)
{
    logPending(QStringLiteral("Speak"), QStringLiteral("kind %1 for ").arg(kind) + quoted(label));
}

void Delivery::ShowPopUp(const QString& text, int autoCloseMs, int kind)
{
    logPending(QStringLiteral("ShowPopUp"),
               QStringLiteral("kind %1, closing after %2 ms: ").arg(kind).arg(autoCloseMs) +
                   quoted(text));
}

void Delivery::SendMail(const QString& recipients, const QString& subject, const QString& body)
{
    Q_UNUSED(body)
    logPending(QStringLiteral("SendMail"), QStringLiteral("to ") + quoted(recipients) +
                                               QStringLiteral(", subject ") + quoted(subject));
}

SendSMSResult Delivery::SendSMS(const QString& recipients, const QString& message)
{
    Q_UNUSED(message)
    logPending(QStringLiteral("SendSMS"), QStringLiteral("to ") + quoted(recipients));
    // Nothing was sent, so nothing may claim success.
    return {{QStringLiteral("Status"), false}};
}

void Delivery::CallURL(const QString& url, int port, bool mailFallback,
                       const QString& fallbackRecipients, const QString& fallbackSubject,
                       const QString& fallbackMessage)
{
    Q_UNUSED(mailFallback)
    Q_UNUSED(fallbackRecipients)
    Q_UNUSED(fallbackSubject)
    Q_UNUSED(fallbackMessage)
    logPending(QStringLiteral("CallURL"), quoted(url) + QStringLiteral(" on port %1").arg(port));
}

void setDelivery(std::unique_ptr<Delivery> replacement)
{
    delivery() = replacement ? std::move(replacement) : std::make_unique<Delivery>();
}

bool PlaySound()
{
    return delivery()->PlaySound();
}

void Speak(const QString& label, int kind)
{
    delivery()->Speak(label, kind);
}

void ShowPopUp(const QString& text, int autoCloseMs, int kind)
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
