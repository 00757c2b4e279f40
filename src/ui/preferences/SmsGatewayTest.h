#pragma once

#include "ui/preferences/GatewayTest.h"

class HttpClient;
class HttpsClient;

// The SMS gateway's test: one call of the gateway link of the window's fields with the
// default recipient and a sample message, the reply judged by the success value. Status: 10
// connected, 15 reply arriving, 20 reply received, -1 failed.
class SmsGatewayTest : public GatewayTest
{
    Q_OBJECT

public:
    SmsGatewayTest(QPushButton* testButton, QPushButton* cancelButton, QObject* parent);

    // A gateway that has not answered by then fails the test: long enough for the note at
    // 20 s to be seen, as long as the URL call and the mail sender wait.
    static constexpr qint64 TimeLimitMs = 45000;
    // Beside the reply kept in "SMSGatewayReturnContents": how many bytes the reply had.
    static constexpr const char* ReplyBytesKey = "SMSGatewayReturnBytes";

    struct Settings
    {
        QString address;
        int method = 0; // 0 HTTP, 1 to 4 the HTTPS choices
        QString encoding;
        QString defaultRecipient;
        QString successValue;
    };
    void start(const Settings& settings);
    void stop() override;

    // "Velmoran | " and the sample text with its umlauts and euro sign.
    static QString sampleMessage();

    void ThreadCheckSMSConnection_Run();
    void TimerThreadCheckSMSConnection_Action();
    void TimerThreadCheckSMSConnectionSecure_Action();

    HttpClient* SocketSendSMS() const { return m_plain; }
    HttpsClient* SocketSendSMSSecure() const { return m_secure; }
    QTimer* TimerThreadCheckSMSConnection() const { return m_plainTimer; }
    QTimer* TimerThreadCheckSMSConnectionSecure() const { return m_secureTimer; }

private:
    void watch(HttpClient* client, const QString& errorPrefix);
    void recordError(int code, const QString& errorPrefix);
    void step(QTimer* timer, HttpClient* client);
    QString verdict() const;

    HttpClient* m_plain;
    HttpsClient* m_secure;
    QTimer* m_plainTimer;
    QTimer* m_secureTimer;
};
