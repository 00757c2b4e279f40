/*
 * Supplies the HTTP check with a client set to the wanted TLS connection type; the base class
 * becomes its parent and runs the check.
 */
#include "checks/CCheckHTTPSecureSocket.h"

#include "platform/HttpsClient.h"
#include "platform/TlsSocket.h"

namespace {

HttpsClient* clientFor(const QString& connectionType)
{
    auto* client = new HttpsClient;
    client->setConnectionType(TlsSocket::connectionTypeOf(connectionType));
    return client;
}

} // namespace

CCheckHTTPSecureSocket::CCheckHTTPSecureSocket(const QString& idTag, const QString& connectionType)
    : CCheckHTTPSocket(idTag, clientFor(connectionType), true)
{
}
