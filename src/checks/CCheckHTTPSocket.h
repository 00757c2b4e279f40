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

    // The URL requested for an address and a Port: the port goes into the URL's authority
    // unless it is the standard one (or 0 where that stands for the standard one) or the
    // URL names a port itself.
    static QString requestUrl(const QString& address, int port, int standardPort,
                              bool portZeroIsStandard);

protected:
    // For a check over another client (TLS): the client becomes the check's child. With
    // portZeroIsStandard a Port of 0 leaves the URL alone and the client uses its standard
    // port; otherwise 0 goes into the URL like any other port.
    CCheckHTTPSocket(const QString& idTag, HttpClient* client, bool portZeroIsStandard);

    void endEvents() override;

private:
    using Fields = QList<QPair<QString, QString>>;

    // Each stored line split at its first "=" (never the first character); lines without
    // one are left out. Any of CR LF, CR and LF ends a line.
    static Fields nameValueLines(const QString& text);
    static QString queryText(const QString& data);
    // Later lines of the same name replace the earlier value in its place.
    static Fields formFields(const QString& data);

    void onError(int code);
    void onHeadersReceived();
    void onReceiveProgress(qint64 received, qint64 total, const QByteArray& piece);
    void onPageReceived();
    void onResponseFailed(const QString& reason);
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
    bool m_portZeroIsStandard;
    // Body bytes of the response so far; the body itself goes to the search alone.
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
