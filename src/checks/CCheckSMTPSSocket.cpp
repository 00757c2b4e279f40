/*
 * Makes the SMTP check a TLS one by passing the connection type to makeSecure() during
 * construction, before begin() sends.
 */
#include "checks/CCheckSMTPSSocket.h"

CCheckSMTPSSocket::CCheckSMTPSSocket(const QString& idTag, const QString& connectionType)
    : CCheckSMTPSocket(idTag)
{
    makeSecure(connectionType);
}
