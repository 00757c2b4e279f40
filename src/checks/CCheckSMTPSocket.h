#pragma once

#include "checks/MailCheck.h"

class EmailMessage;
class SmtpClient;

// The SMTP check: sends one test mail from the resource's sender to its recipient,
// logging in when a user name is set, and succeeds once the server has taken the mail.
class CCheckSMTPSocket : public MailCheck
{
    Q_OBJECT

public:
    explicit CCheckSMTPSocket(const QString& idTag);

    // Starts the check; false when the resource's row is gone (only the started line was
    // posted then, and the caller drops the object).
    bool begin();

    // The test mail of a resource row: sender, recipient, identity, content headers,
    // encoded subject ("Velmoran" when none is set) and body.
    static EmailMessage testMail(const RecordSet& row);

private:
    CCheckSMTPSocket(const QString& idTag, SmtpClient* client);

    void onError();
    // A server's error reply as every mail check words it; the client's refusal of an address
    // that could bend the envelope in its own words, whole: no server was asked.
    void onRefusalOrServerError(int code, const QString& text);

    SmtpClient* m_client;
};
