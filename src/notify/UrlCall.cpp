/*
 * Makes one HTTP or HTTPS GET to a notification URL and turns whatever happens into a single
 * success or failure. The constructor stores the call's parameters in ObjectCommunication and runs
 * start(), which wires the client's signals and the watcher's ticks before it sends the request.
 * An answer goes through judge(), while connection errors, failed responses and time-outs go
 * straight to end(). ObjectCommunication is the shared state: later steps read the URL, limit and
 * mail texts back from it. Whichever signal reaches end() first decides the result, and m_ended
 * turns later calls away.
 */
#include "notify/UrlCall.h"

#include "core/ActivityLog.h"
#include "notify/Notifications.h"
#include "notify/NotifyClient.h"
#include "notify/Sms.h"
#include "platform/Clock.h"
#include "platform/DisplayText.h"
#include "platform/HttpClient.h"
#include "platform/HttpUrl.h"
#include "platform/TcpSocket.h"
#include "settings/ConfigKeys.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace {

// Written and read through the same constants: a key that differed between the two would silently
// read as 0, false or empty text.
const QString kUrl = u"URL"_s;
const QString kPort = u"Port"_s;
const QString kTimeout = u"Timeout"_s;
const QString kFallback = u"MailFallbackFlag"_s;
const QString kRecipients = u"RemoteNotificationEMailRecipients"_s;
const QString kSubject = u"RemoteNotificationEMailSubject"_s;
const QString kMessage = u"RemoteNotificationEMailMessage"_s;
const QString kStartTime = u"StartTime"_s;
const QString kDuration = u"Duration"_s;

// The limit is stored as text ("45000") and timedOut() turns it back into a number.
QVariantMap communication(const QString& url, int port, bool mailFallback,
                          const QString& recipients, const QString& subject, const QString& message)
{
    return {{kUrl, url},
            {kTimeout, QString::number(CNotificationHTTPSocket::TimeoutMs)},
            {kFallback, mailFallback},
            {kRecipients, recipients},
            {kSubject, subject},
            {kMessage, message},
            {kPort, port}};
}

} // namespace

namespace Notifications {

// The object gets no parent and the caller must not delete it: end() does that. The request is
// already under way when the pointer is returned.
CNotificationHTTPSocket* startURLCall(const QString& url, int port, bool mailFallback,
                                      const QString& fallbackRecipients,
                                      const QString& fallbackSubject,
                                      const QString& fallbackMessage)
{
    if (SmsGateway::isSecure(url))
        return new CNotificationHTTPSSocket(url, port, mailFallback, fallbackRecipients,
                                            fallbackSubject, fallbackMessage);
    return new CNotificationHTTPSocket(url, port, mailFallback, fallbackRecipients, fallbackSubject,
                                       fallbackMessage);
}

} // namespace Notifications

CNotificationHTTPSocket::CNotificationHTTPSocket(const QString& url, int port, bool mailFallback,
                                                 const QString& recipients, const QString& subject,
                                                 const QString& message)
    : ObjectCommunication(communication(url, port, mailFallback, recipients, subject, message)),
      m_watcher(this)
{
    start(false, 0, 80);
}

// The tag selects this constructor so that start() runs once, with the TLS values. Going through
// the public constructor would send a plain request first.
CNotificationHTTPSocket::CNotificationHTTPSocket(Secure, const QString& url, int port,
                                                 bool mailFallback, const QString& recipients,
                                                 const QString& subject, const QString& message)
    : ObjectCommunication(communication(url, port, mailFallback, recipients, subject, message)),
      m_watcher(this)
{
    // The method is read from the settings for each call, so a changed setting applies from the
    // next one.
    start(true,
          NotifyClient::secureConnectionType(
              Config::readInt(ConfigKey::NotificationURLCallHTTPSMethod)),
          443);
}

void CNotificationHTTPSocket::start(bool secure, int connectionType, int standardPort)
{
    // The verdict is the status alone: no byte of the body is kept.
    m_client = NotifyClient::create(secure, connectionType, 0, this);
    const int port = ObjectCommunication.value(kPort).toInt();
    // The client is told the port in either case; the URL changes only for an unusual one. Plain
    // on 8080 differs from 80 and is written in, TLS on 443 is not, but TLS on 80 is.
    m_client->setPort(port);
    // The port goes into the authority only where the URL names none.
    if (port != standardPort)
        ObjectCommunication.insert(
            kUrl, HttpUrl::withPort(ObjectCommunication.value(kUrl).toString(), port));

    connect(m_client, &HttpClient::error, this, [this](int code) {
        logCause(u"No connection to the target server (error code %1)."_s.arg(code));
        end(false);
    });
    connect(m_client, &HttpClient::responseFailed, this, [this] {
        logCause(m_client->failureText(u"The target server's"_s));
        end(false);
    });
    connect(m_client, &HttpClient::pageReceived, this, [this] { judge(); });
    // A long body need not arrive whole: at 102401 bytes with the limit on, the status decides at
    // once, so a 200 within the time succeeds on a partial body.
    connect(m_client, &HttpClient::receiveProgress, this, [this](qint64 received) {
        if (Config::readBool(ConfigKey::URLDownloadLimit) && received > DownloadLimitBytes)
            judge();
    });
    // The duration is refreshed first, because timedOut() compares the stored value and not the
    // clock.
    connect(&m_watcher, &TimeoutWatcher::tick, this, [this] {
        updateDuration();
        if (timedOut() && !m_ended) {
            logCause(u"Timeout (no complete answer from the target server within %1 s)."_s.arg(
                TimeoutMs / 1000));
            end(false);
        }
    });

    // The clock starts before the request, so connecting counts towards the limit as well. The
    // start time is kept in microseconds, the duration in milliseconds.
    m_watcher.markStart();
    ObjectCommunication.insert(kStartTime, static_cast<double>(Clock::microseconds()));
    m_watcher.start();
    m_client->get(ObjectCommunication.value(kUrl).toString());
}

// metaObject() is virtual, so the line names the HTTPS class for a TLS call once that object is
// fully constructed.
void CNotificationHTTPSocket::logCause(const QString& cause) const
{
    // The line masks the link before it cuts it.
    NotifyClient::logCause(QString::fromLatin1(metaObject()->className()) + u" "_s +
                               DisplayText::peerLine(ObjectCommunication.value(kUrl).toString()),
                           cause);
}

void CNotificationHTTPSocket::updateDuration()
{
    ObjectCommunication.insert(kDuration, m_watcher.elapsedMs());
}

// Before the first updateDuration() no duration is stored; it then reads as 0 and nothing has
// timed out.
bool CNotificationHTTPSocket::timedOut() const
{
    return TimeoutWatcher::exceeds(ObjectCommunication.value(kDuration).toDouble(),
                                   ObjectCommunication.value(kTimeout).toInt());
}

// Measures again rather than relying on the last tick: a 200 that arrives after 46 s, before a
// tick has noticed, still fails. Any other status fails too, 204 included, and 0 is logged as a
// connection ended without an answer.
void CNotificationHTTPSocket::judge()
{
    updateDuration();
    const int status = m_client->httpStatusCode();
    const bool success = !timedOut() && status == 200;
    if (!success && !m_ended)
        logCause(timedOut()    ? u"Timeout (the answer came after %1 s)."_s.arg(TimeoutMs / 1000)
                 : status == 0 ? u"The target server ended the connection without an answer "
                                 "(error code %1)."_s.arg(int(TcpSocket::LostConnection))
                               : u"The target server answered with HTTP status %1."_s.arg(status));
    end(success);
}

void CNotificationHTTPSocket::end(bool success)
{
    if (m_ended)
        return;
    // Set before the client is closed, so that a signal raised by closing it cannot end the call
    // twice.
    m_ended = true;
    ActivityLog::append(success ? SayProject::NotificationURLSuccess()
                                : SayProject::NotificationURLError(),
                        Clock::now());
    m_watcher.stop();
    m_client->close();
    // Deferred because end() may be running inside a signal of m_watcher, which is a member of
    // this object, and because the mail below still reads ObjectCommunication.
    deleteLater();
    // Every failure, the time-out included, hands the alert to mail when asked: else an
    // endpoint that hangs would lose it.
    if (!success && ObjectCommunication.value(kFallback, false).toBool())
        Notifications::SendMail(ObjectCommunication.value(kRecipients).toString(),
                                ObjectCommunication.value(kSubject).toString(),
                                ObjectCommunication.value(kMessage).toString());
}

CNotificationHTTPSSocket::CNotificationHTTPSSocket(const QString& url, int port, bool mailFallback,
                                                   const QString& recipients,
                                                   const QString& subject, const QString& message)
    : CNotificationHTTPSocket(Secure{}, url, port, mailFallback, recipients, subject, message)
{
}
