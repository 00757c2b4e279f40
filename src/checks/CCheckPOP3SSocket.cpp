/*
 * Makes the POP3 check a TLS one by passing the connection type to makeSecure() during
 * construction, before begin() connects.
 */
#include "checks/CCheckPOP3SSocket.h"

CCheckPOP3SSocket::CCheckPOP3SSocket(const QString& idTag, const QString& connectionType)
    : CCheckPOP3Socket(idTag)
{
    makeSecure(connectionType);
}
