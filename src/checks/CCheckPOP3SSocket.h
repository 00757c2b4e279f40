#pragma once

#include "checks/CCheckPOP3Socket.h"

// The POP3S check: the POP3 check that logs in to the mailbox over TLS from the connection's start,
// with the protocol versions its connection type names.
class CCheckPOP3SSocket : public CCheckPOP3Socket
{
    Q_OBJECT

public:
    CCheckPOP3SSocket(const QString& idTag, const QString& connectionType);
};
