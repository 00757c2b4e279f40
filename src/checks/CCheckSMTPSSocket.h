#pragma once

#include "checks/CCheckSMTPSocket.h"

// The SMTPS check: the SMTP check that sends the test mail over TLS: from the connection's start
// for "(SSL 2/3)", by STARTTLS for the TLS versions, with the protocol versions its connection type
// names.
class CCheckSMTPSSocket : public CCheckSMTPSocket
{
    Q_OBJECT

public:
    CCheckSMTPSSocket(const QString& idTag, const QString& connectionType);
};
