#pragma once

#include "platform/TcpSocket.h"

#include <QObject>
#include <QVariantMap>

class HttpsClient;
class QTimer;

// One search of the maker's product page for a newer release. It runs asynchronously and
// ends with exactly one finished(), always after start() has returned.
class UpdateSearch : public QObject
{
    Q_OBJECT

public:
    // The code in the log line of a request that ran out of time.
    static constexpr int TimedOut = TcpSocket::TimedOut;
    // What the search reads of the page at most: a release code stands near its top. A page
    // that goes on is judged on these first bytes and its connection closed.
    static constexpr qint64 PageBytes = 256 * 1024;

    explicit UpdateSearch(QObject* parent = nullptr);

    // Writes the first log line, records the date of the search, then asks the page.
    void start();
    QVariantMap result() const { return m_result; }
    bool isFinished() const { return m_finished; }

    // How long the request may take; tests shorten it. Non-positive: the standard 45 s.
    static void setTimeLimit(int milliseconds);

    // Whether a release code found on the page is newer than the installed one: their digit
    // runs compared as numbers.
    static bool isNewer(const QString& found, const QString& installed);

signals:
    void finished(const QVariantMap& result);

private:
    void onPiece(const QByteArray& piece);
    void onPage();
    void fail(int code);
    void finish();

    QVariantMap m_result;
    QByteArray m_page;
    HttpsClient* m_client = nullptr;
    QTimer* m_limit = nullptr;
    bool m_finished = false;
};
