#pragma once

#include "platform/TimeoutWatcher.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class CNotificationHTTPSocket;
class HttpClient;

namespace Notifications {

// Starts the URL call: over TLS for a URL beginning "https://" (letter case aside), plain
// for any other. Returns at once; the call reports its outcome in the activity log and
// deletes itself, so the pointer is only good until control returns to the event loop.
CNotificationHTTPSocket* startURLCall(const QString& url, int port, bool mailFallback,
                                      const QString& fallbackRecipients,
                                      const QString& fallbackSubject,
                                      const QString& fallbackMessage);

} // namespace Notifications

// One URL call: a GET judged by its status (only 200 succeeds) within 45 s. It ends with
// exactly one activity line, the fallback mail after any failure when asked for, and then
// deletes itself; nothing of the request reaches it after that.
class CNotificationHTTPSocket : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 TimeoutMs = 45000;
    // Body bytes after which a call with the download limit on is judged at once.
    static constexpr qint64 DownloadLimitBytes = 102400;

    CNotificationHTTPSocket(const QString& url, int port, bool mailFallback,
                            const QString& recipients, const QString& subject,
                            const QString& message);

    QVariantMap ObjectCommunication;

protected:
    struct Secure
    {
    };
    // The TLS twin's start: `standardPort` is the one left out of the URL.
    CNotificationHTTPSocket(Secure, const QString& url, int port, bool mailFallback,
                            const QString& recipients, const QString& subject,
                            const QString& message);

private:
    void start(bool secure, int connectionType, int standardPort);
    // The failure's real cause, for the log: the activity line says "returned an error" for
    // every failure alike.
    void logCause(const QString& cause) const;
    void updateDuration();
    bool timedOut() const;
    void judge();
    void end(bool success);

    TimeoutWatcher m_watcher;
    HttpClient* m_client = nullptr;
    bool m_ended = false;
};

class CNotificationHTTPSSocket : public CNotificationHTTPSocket
{
    Q_OBJECT

public:
    CNotificationHTTPSSocket(const QString& url, int port, bool mailFallback,
                             const QString& recipients, const QString& subject,
                             const QString& message);
};
