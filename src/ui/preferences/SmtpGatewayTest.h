#pragma once

#include "ui/preferences/GatewayTest.h"

class EmailMessage;
class SmtpClient;

// The mail gateway's test: one mail through the server of the window's fields, its progress
// on the test button. Status: 10 greeted, 20 the mail was taken, 30 all sent, -1 failed.
class SmtpGatewayTest : public GatewayTest
{
    Q_OBJECT

public:
    static constexpr const char* Subject = "SMTP connection check - ignore this mail";

    SmtpGatewayTest(QPushButton* testButton, QPushButton* cancelButton, QObject* parent);

    // Server, method (row of the menu), port text, user name, password, sender and default
    // recipient, as the fields hold them.
    struct Settings
    {
        QString server;
        int method = 0;
        QString port;
        QString userName;
        QString password;
        QString sender;
        QString defaultRecipient;
    };
    void start(const Settings& settings);
    void stop() override;

    // The test's message for a port that the mail sender could not use.
    static QString SayPortUnusable(const QString& language = QString());

    // Characters of a server's reply kept for the details window and the log.
    static constexpr qsizetype ReplyShownLength = 500;

    void ThreadCheckSMTPConnection_Run();
    void TimerThreadCheckSMTPConnection_Action();
    void SocketSendMail_ConnectionEstablished();
    void SocketSendMail_MessageSent();
    void SocketSendMail_MailSent();
    void SocketSendMail_Error();
    void SocketSendMail_ServerError(int code, const QString& text);

    SmtpClient* SocketSendMail() const { return m_client; }
    QTimer* TimerThreadCheckSMTPConnection() const { return m_timer; }

private:
    SmtpClient* m_client;
    QTimer* m_timer;
};
