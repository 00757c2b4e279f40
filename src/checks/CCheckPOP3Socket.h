#pragma once

#include "checks/MailCheck.h"

class Pop3Client;

// The POP3 check: logs in to the resource's mailbox with its user name and password and
// succeeds once the server accepts the password.
class CCheckPOP3Socket : public MailCheck
{
    Q_OBJECT

public:
    explicit CCheckPOP3Socket(const QString& idTag);

    // Starts the check; false when the resource's row is gone (only the started line was
    // posted then, and the caller drops the object).
    bool begin();

private:
    CCheckPOP3Socket(const QString& idTag, Pop3Client* client);

    Pop3Client* m_client;
};
