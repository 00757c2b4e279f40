#pragma once

#include "platform/TimeoutWatcher.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class EmailMessage;
class SmtpClient;

namespace Notifications {

// Sends one notification mail through the configured gateway. Without a usable gateway it
// writes the one activity line that says why and sends nothing; otherwise the mail socket
// writes the line of its outcome later.
void sendMailNow(const QString& recipients, const QString& subject, const QString& body);

} // namespace Notifications

// Delivers one notification mail to the gateway of the settings and ends with exactly one
// activity line: sent, or not sent (an error, an error reply, or 45 s gone by). Then it
// closes its connection and deletes itself; nothing of the connection reaches it after that.
class CNotificationMailSocket : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 TimeoutMs = 45000;

    explicit CNotificationMailSocket(const EmailMessage& message);

    QVariantMap ObjectCommunication;

private:
    // Not sent: the cause goes to the log, then the line.
    void fail(const QString& cause);
    void end(bool sent);

    SmtpClient* m_client = nullptr;
    TimeoutWatcher m_watcher;
    bool m_ended = false;
};
