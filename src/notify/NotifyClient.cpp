#include "notify/NotifyClient.h"

#include "platform/HttpsClient.h"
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

} // namespace NotifyClient
