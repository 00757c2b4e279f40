#include "notify/NotifyClient.h"

#include "platform/HttpsClient.h"
#include "platform/SmtpClient.h"
#include "platform/TlsSocket.h"

namespace NotifyClient {

HttpClient* create(bool secure, int connectionType, QObject* parent)
{
    if (!secure)
        return new HttpClient(parent);
    auto* client = new HttpsClient(parent);
    client->setConnectionType(connectionType);
    return client;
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
        client->setConnectionType(secureConnectionType(method - 1));
    }
    client->setPort(port);
    client->setUsername(username);
    client->setPassword(password);
}

} // namespace NotifyClient
