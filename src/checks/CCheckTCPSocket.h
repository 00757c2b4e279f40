#pragma once

#include "checks/CheckObject.h"
#include "checks/ResponseLimit.h"
#include "checks/ResponseSearch.h"

#include <QByteArray>

#include <optional>

class TcpSocket;

// The TCP check: connects to the resource's address and port, sends the stored request
// and judges the answer by its search text, size limit and time limit.
class CCheckTCPSocket : public CheckObject
{
    Q_OBJECT

public:
    explicit CCheckTCPSocket(const QString& idTag);

    // Starts the check; false when the resource's row is gone (nothing was posted then and
    // the caller drops the object).
    bool begin();

protected:
    void endEvents() override;

private:
    // The stored request with every line end (CR LF, lone CR, lone LF) made the chosen one:
    // 0 LF, 1 CR LF, 2 CR; any other type leaves the text as stored.
    static QString convertLineEnds(const QString& text, int lineEndingsType);

    void onConnected();
    void onSendComplete();
    void onError(int code);
    void onDataAvailable();
    void onWatcherTick();
    void maxResponseSizeReached();
    // Without a search text the socket's error state is the verdict.
    void finishBySocketState();
    // Decides when the text is found or the pattern is invalid; a missing text fails only
    // once the answer is complete.
    void judgeResponse(bool complete);
    QString errorCodeMessage() const;

    TcpSocket* m_socket;
    // Bytes of the answer so far; the bytes themselves are searched as they come and let go.
    qint64 m_receivedBytes = 0;
    QByteArray m_request;
    // Set when the resource has a search text.
    std::optional<ResponseSearch> m_search;
    qint64 m_responseLimit = ResponseLimit::Unlimited;
    qint32 m_timeout = 0;
};
