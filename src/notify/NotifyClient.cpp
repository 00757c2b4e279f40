#include "notify/NotifyClient.h"

#include "platform/HttpsClient.h"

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
    switch (httpsChoice) {
    case 0:
        return 1;
    case 1:
        return 3;
    case 2:
        return 4;
    case 3:
        return 5;
    default:
        return 0;
    }
}

} // namespace NotifyClient
