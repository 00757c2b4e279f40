#include "notify/NotifyClient.h"

#include "platform/HttpClient.h"

namespace NotifyClient {

HttpClient* create(bool secure, int connectionType, QObject* parent)
{
    Q_UNUSED(secure)
    Q_UNUSED(connectionType)
    return new HttpClient(parent);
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
