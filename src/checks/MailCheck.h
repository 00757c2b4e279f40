#pragma once

#include "checks/CheckObject.h"

#include <optional>

class LineClient;

// What the POP3 and SMTP checks share: the row's server, login and time limit set on the
// client, TLS for the secure kinds, the verdict on a server's error reply, and a success
// that takes leave of the server before it closes.
class MailCheck : public CheckObject
{
    Q_OBJECT

public:
    // "Server response: <code> - " and the server's text as one line (secrets masked, line
    // ends as "¶", other control characters as blanks), cut after 70 characters with "...";
    // a socket failure's empty text is replaced by the socket error's own message.
    static QString serverResponse(int code, const QString& text);

protected:
    // The client becomes the check's child; the connection type is the plain one ("POP3",
    // "SMTP").
    MailCheck(const QString& idTag, LineClient* client, const QString& connectionType);

    // Over TLS, with the secure connection type that the connection type's text names
    // ("(TLS 1.1)": 4); another text keeps the TLS socket's default type.
    void makeSecure(const QString& connectionType);

    // Announces the check and reads its own row, then sets the client up from it; nothing
    // when the row is gone.
    std::optional<RecordSet> prepare(const QString& selection);
    // The time counts from here; the watcher ends the check once the limit has passed.
    void startWatching();

    void onSuccess();
    void onServerError(int code, const QString& text);

    void endEvents() override;

private:
    void onWatcherTick();

    LineClient* m_client;
    QString m_connectionType;
    bool m_secure = false;
    qint32 m_timeout = 0;
    bool m_leaveServer = false;
};
