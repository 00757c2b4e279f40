#pragma once

#include "checks/CheckObject.h"
#include "checks/ResponseSearch.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The HTTP check: sends the resource's request (headers, GET query or POST form, HEAD in
// the headers-only mode) and judges the answer by its time, status code and content,
// reading at most the chosen amount of the body.
class CCheckHTTPSocket : public CheckObject
{
    Q_OBJECT

public:
    explicit CCheckHTTPSocket(const QString& idTag);

    // Starts the check; false when the resource's row is gone (only the started line was
    // posted then, and the caller drops the object).
    bool begin();

protected:
    // For a check over another client (TLS): the client becomes the check's child.
    CCheckHTTPSocket(const QString& idTag, HttpClient* client);

    void endEvents() override;

private:
    using Fields = QList<QPair<QString, QString>>;

    // Each stored line split at its first "=" (never the first character); lines without
    // one are left out. Any of CR LF, CR and LF ends a line.
    static Fields nameValueLines(const QString& text);
    static QString queryText(const QString& data);
    // Later lines of the same name replace the earlier value in its place.
    static Fields formFields(const QString& data);

    // A handler with arguments that does nothing once the check decided, and lets no
    // exception out.
    template <typename... Args> auto guardedEvent(void (CCheckHTTPSocket::*handler)(Args...));

    void onError(int code);
    void onHeadersReceived();
    void onReceiveProgress(qint64 received, qint64 total, const QByteArray& piece);
    void onPageReceived();
    std::optional<HttpClient::Credentials> onAuthenticationRequired();
    void onWatcherTick();
    void maxResponseSizeReached();
    // The verdict on the body received: time, then status code and content search.
    void judge();
    // Decides by the time limit; true when it did.
    bool decideTimeout();
    bool statusAccepted() const;
    QString withStatus(const QString& text) const;

    HttpClient* m_client;
    // Body bytes of the response so far; the body itself is only searched, never kept.
    qint64 m_bodyBytes = 0;
    int m_authenticationAttempts = 0;
    int m_sizeIndex = 0;
    qint32 m_timeout = 0;
    // Set when the resource has a search text.
    std::optional<ResponseSearch> m_search;
    QString m_requiredStatusCode;
    QString m_user;
    QString m_password;
};
