#pragma once

#include "checks/CCheckHTTPSocket.h"

// The HTTP check over TLS, with the protocol version its connection type names
// ("HTTPS (TLS 1.1)" and the like). Port 443, or 0, leaves the URL as it is.
class CCheckHTTPSecureSocket : public CCheckHTTPSocket
{
    Q_OBJECT

public:
    CCheckHTTPSecureSocket(const QString& idTag, const QString& connectionType);
};
