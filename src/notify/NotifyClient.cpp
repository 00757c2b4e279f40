/*
 * Builds and configures the network clients that notification senders use, and gives the senders a
 * common form for logging why a request failed. The client's class and limits are settled before
 * the caller receives it, so the caller only connects its signals and starts the request.
 */
#include "notify/NotifyClient.h"

#include "platform/HttpsClient.h"
#include "platform/SmtpClient.h"
#include "platform/TlsSocket.h"
#include "settings/MyLog.h"

using namespace Qt::StringLiterals;

namespace NotifyClient {

namespace {

std::function<void(HttpClient*)>& creationObserver()
{
    static std::function<void(HttpClient*)> observer;
    return observer;
}

} // namespace

HttpClient* create(bool secure, int connectionType, qint64 keptBytes, QObject* parent)
{
    HttpClient* client = nullptr;
    if (secure) {
        // Keeps the derived type because the connection type is set on HttpsClient; for a plain
        // client the code is not used.
        auto* tls = new HttpsClient(parent);
        tls->setConnectionType(connectionType);
        client = tls;
    } else {
        client = new HttpClient(parent);
    }
    client->setKeptContentLimit(keptBytes);
    // Comes last, so the observer sees a client that is already configured but has no request yet.
    if (creationObserver())
        creationObserver()(client);
    return client;
}

void setCreationObserver(std::function<void(HttpClient*)> observer)
{
    creationObserver() = std::move(observer);
}

void logCause(const QString& sender, const QString& cause)
{
    MyLog::Write(MyLog::Warning, sender + u": "_s + cause);
}

int secureConnectionType(int httpsChoice)
{
    return TlsSocket::connectionTypeOfChoice(httpsChoice, 0);
}

void setUpSmtp(SmtpClient* client, const QString& address, int method, int port,
               const QString& username, const QString& password)
{
    client->setAddress(address);
    if (method == 0) {
        client->setSecure(false);
    } else if (method >= 1 && method <= 4) {
        client->setSecure(true);
        // Methods count from 1 and choices from 0: method 3 becomes choice 2, which gives code 4
        // (TLS 1.1).
        client->setConnectionType(secureConnectionType(method - 1));
    }
    client->setPort(port);
    client->setUsername(username);
    client->setPassword(password);
}

} // namespace NotifyClient
