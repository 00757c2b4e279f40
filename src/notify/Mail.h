#pragma once

#include "platform/EmailMessage.h"
#include "platform/TimeoutWatcher.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class SmtpClient;

namespace Notifications {

// Sends one notification mail through the configured gateway. Without a usable gateway it
// writes the one activity line that says why and sends nothing; otherwise the mail socket
// writes the line of its outcome later.
// Recipients that can be used are sent to; one that cannot (its form, or as the server takes
// it) is left out, and the others get the mail.
void sendMailNow(const QString& recipients, const QString& subject, const QString& body);

// Logs each recipient left out with why, and gives each an activity line; when nobody was
// left the first one's line says that the mail was not sent.
void tellLeftOut(const QString& source, const QList<EmailMessage::LeftOut>& leftOut, bool noneLeft);

} // namespace Notifications

// Delivers one notification mail to the gateway of the settings and ends with one activity
// line per recipient left out and exactly one of the outcome: sent, or not sent (an error, an
// error reply, every recipient left out, a sender the server cannot take, or 45 s gone by).
// Then it closes its connection and deletes itself; nothing of the connection reaches it after
// that.
class CNotificationMailSocket : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 TimeoutMs = 45000;

    explicit CNotificationMailSocket(const EmailMessage& message);

    QVariantMap ObjectCommunication;

private:
    // Not sent: the cause goes to the log, then the line (the server's error, unless given).
    void fail(const QString& cause, const QString& line = {});
    // `noneLeft`: every recipient was left out, and the first one's line tells it. Otherwise the
    // last line is `line`, or the one of the outcome.
    void end(bool sent, bool noneLeft = false, const QString& line = {});

    SmtpClient* m_client = nullptr;
    TimeoutWatcher m_watcher;
    bool m_ended = false;
    QList<EmailMessage::LeftOut> m_leftOut;
    // The sender as typed and why the server cannot take it; empty while it can.
    EmailMessage::LeftOut m_senderRefused;
};
