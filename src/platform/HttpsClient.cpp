/*
 * Starts with port 443 and the SecureProtocols type, and gives every socket it creates the valid
 * connection type set last.
 */
#include "platform/HttpsClient.h"

#include "platform/TlsSocket.h"

HttpsClient::HttpsClient(QObject* parent)
    : HttpClient(parent), m_connectionType(TlsSocket::SecureProtocols)
{
    setPort(443);
}

void HttpsClient::setConnectionType(int connectionType)
{
    if (TlsSocket::isConnectionType(connectionType))
        m_connectionType = connectionType;
}

TcpSocket* HttpsClient::createSocket()
{
    auto* socket = new TlsSocket;
    socket->setConnectionType(m_connectionType);
    return socket;
}
