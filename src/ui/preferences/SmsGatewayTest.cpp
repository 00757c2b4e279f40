/*
 * Tries out the SMS gateway by calling its link once over HTTP or HTTPS and judging the reply.
 * start() stores the settings in the shared dictionary, starts the timer that fits the address and
 * sends the request. The clients' signals only record progress, replies and errors there, while
 * step(), run by the timer, turns that record into captions and ends the test. Signal handlers
 * therefore never touch the buttons.
 */
#include "ui/preferences/SmsGatewayTest.h"

#include "notify/Sms.h"
#include "platform/HttpsClient.h"
#include "platform/LineClient.h"
#include "platform/TcpSocket.h"
#include "platform/TlsSocket.h"
#include "settings/MyLog.h"
#include "texts/Texts.h"
#include "ui/preferences/WManageConfiguration.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kStatus = u"SMSStatus"_s;
const QString kStatusCode = u"SMSHTTPStatusCode"_s;
const QString kContents = u"SMSGatewayReturnContents"_s;
// Both prefixes leave a parenthesis open, which recordError() closes after the code.
const QString kPlainErrorPrefix =
    u"WManageConfiguration.SocketSendSMS.Error: HTTP service error (code "_s;
const QString kSecureErrorPrefix =
    u"WManageConfiguration.SocketSendSMSSecure.Error: HTTPS service error (code "_s;

} // namespace

// One client and one timer for each kind of connection, all children of this object; a test uses
// just one pair. The timers come from createTimer(), so that isRunning() finds them.
SmsGatewayTest::SmsGatewayTest(QPushButton* testButton, QPushButton* cancelButton, QObject* parent)
    : GatewayTest(testButton, cancelButton, parent), m_plain(new HttpClient(this)),
      m_secure(new HttpsClient(this)),
      m_plainTimer(createTimer(u"TimerThreadCheckSMSConnection"_s)),
      m_secureTimer(createTimer(u"TimerThreadCheckSMSConnectionSecure"_s))
{
    m_plain->setObjectName(u"SocketSendSMS"_s);
    m_secure->setObjectName(u"SocketSendSMSSecure"_s);
    // What the verdict and the details window need of a reply; the rest is counted.
    m_plain->setKeptContentLimit(SmsGateway::KeptReplyBytes);
    m_secure->setKeptContentLimit(SmsGateway::KeptReplyBytes);
    watch(m_plain, kPlainErrorPrefix);
    watch(m_secure, kSecureErrorPrefix);
    connect(m_plainTimer, &QTimer::timeout, this,
            &SmsGatewayTest::TimerThreadCheckSMSConnection_Action);
    connect(m_secureTimer, &QTimer::timeout, this,
            &SmsGatewayTest::TimerThreadCheckSMSConnectionSecure_Action);
}

void SmsGatewayTest::watch(HttpClient* client, const QString& errorPrefix)
{
    connect(client, &HttpClient::connected, this, [this] { m_communication.insert(kStatus, 10); });
    connect(client, &HttpClient::receiveProgress, this,
            [this] { m_communication.insert(kStatus, 15); });
    connect(client, &HttpClient::pageReceived, this,
            [this, client, errorPrefix](const QString&, int statusCode, const HttpHeaders&,
                                        const QByteArray& content) {
                // A page without a status: the connection ended before a byte of answer,
                // which is no answer to judge.
                if (statusCode == 0)
                    return recordError(TcpSocket::LostConnection, errorPrefix);
                // Status 20 is written before the reply's other values, which is harmless because
                // the timer runs on the same thread and cannot tick within this handler.
                m_communication.insert(kStatus, 20);
                m_communication.insert(kContents, LineClient::decodeText(content));
                m_communication.insert(kStatusCode, statusCode);
                // Counts the whole body, which may be longer than the content stored above, since
                // that is limited to KeptReplyBytes.
                m_communication.insert(QString::fromLatin1(ReplyBytesKey),
                                       client->bodyBytesReceived());
            });
    connect(client, &HttpClient::error, this,
            [this, errorPrefix](int code) { recordError(code, errorPrefix); });
    // A reply cut short by its connection (LostConnection), or one that cannot be read, ends
    // the connection without any other event.
    // The result window keeps its one text for every other code; the log says why.
    connect(client, &HttpClient::responseFailed, this, [this, client, errorPrefix] {
        MyLog::Write(MyLog::Warning, u"WManageConfiguration.%1: "_s.arg(client->objectName()) +
                                         client->failureText(u"The SMS gateway's"_s));
        recordError(client->lastErrorCode(), errorPrefix);
    });
}

void SmsGatewayTest::recordError(int code, const QString& errorPrefix)
{
    // Errors, unreadable replies, pages without a status and the time limit all end up here. The
    // -1 makes step() finish the test as failed; the code and text remain in the dictionary.
    m_communication.insert(kStatus, -1);
    m_communication.insert(u"SMSErrorCode"_s, code);
    m_communication.insert(u"SMSErrorMessage"_s,
                           code == TcpSocket::LostConnection ? u"Lost connection too early !"_s
                           : code == TcpSocket::NotFoundOrRefused
                               ? u"Server not found - URL misspelled ?"_s
                           : code == TimedOutCode ? SayProject::LogMessageTimeout()
                                                  : u"Unspecific network error !"_s);
    MyLog::Write(MyLog::Error, errorPrefix + QString::number(code) + u")."_s);
}

QString SmsGatewayTest::sampleMessage()
{
    return u"Velmoran | "_s + SayProject::SampleTextMessageContents();
}

void SmsGatewayTest::start(const Settings& settings)
{
    // Has to come before the request: begin() replaces the dictionary, and
    // ThreadCheckSMSConnection_Run() reads its settings from there.
    begin(SmsGateway::isSecure(settings.address) ? m_secureTimer : m_plainTimer,
          {{u"SMSGatewayAddress"_s, settings.address},
           {u"SMSGatewayConnectionMethod"_s, settings.method},
           {u"SMSGatewayEncoding"_s, settings.encoding},
           {u"SMSDefaultRecipient"_s, settings.defaultRecipient},
           {u"SMSSuccessReturnValue"_s, settings.successValue}});
    ThreadCheckSMSConnection_Run();
}

void SmsGatewayTest::stop()
{
    // Stops both pairs whichever was in use. Unlike end(), this leaves the buttons alone.
    m_plainTimer->stop();
    m_secureTimer->stop();
    m_plain->close();
    m_secure->close();
}

void SmsGatewayTest::ThreadCheckSMSConnection_Run()
{
    const QString address = m_communication.value(u"SMSGatewayAddress"_s).toString();
    // The same link the SMS sender would call: recipient and message filled in alike.
    const QString url = SmsGateway::requestUrl(
        address, m_communication.value(u"SMSDefaultRecipient"_s).toString(), sampleMessage(),
        m_communication.value(u"SMSGatewayEncoding"_s).toString());
    m_communication.insert(u"GatewayURL"_s, url);
    if (SmsGateway::isSecure(address)) {
        // Choices 1 to 4 are the HTTPS versions; any other negotiates the best one.
        m_secure->setConnectionType(TlsSocket::connectionTypeOfChoice(
            m_communication.value(u"SMSGatewayConnectionMethod"_s).toInt() - 1));
        m_secure->setPort(443);
        m_secure->get(url);
    } else {
        m_plain->setPort(80);
        m_plain->get(url);
    }
}

QString SmsGatewayTest::verdict() const
{
    const QString successValue = m_communication.value(u"SMSSuccessReturnValue"_s).toString();
    // With no success value to look for, only the HTTP status can speak: 404 counts as failed,
    // while 200 is reported as an unknown outcome rather than a success.
    if (successValue.isEmpty()) {
        // An answer with an error status is no sign that the message went out.
        return status(kStatusCode) >= 400 ? WManageConfiguration::SayServerConnectionFailed()
                                          : WManageConfiguration::SayServerUnknownSuccessState();
    }
    // The success value is a regular expression that may match anywhere in the stored reply: "OK"
    // is found in "Result: OK 17". An invalid pattern counts as failed. The HTTP status plays no
    // part in this case.
    const QRegularExpression pattern(successValue);
    if (pattern.isValid() && pattern.match(m_communication.value(kContents).toString()).hasMatch())
        return WManageConfiguration::SayServerConnectionOK();
    return WManageConfiguration::SayServerConnectionFailed();
}

void SmsGatewayTest::step(QTimer* timer, HttpClient* client)
{
    // The caption is set afresh on every tick, which removes the note about a slow test, so
    // noteIfSlow() has to follow and add it again.
    m_testButton->setText(Say1::WorkingPleaseWait());
    noteIfSlow();
    // A gateway that does not answer must not keep the test running until a cancel.
    if (status(kStatus) != 20 && status(kStatus) != -1 && timeLimitPassed(TimeLimitMs)) {
        // Only a test without a result gets here, so a reply that has already arrived is still
        // judged after the limit. The recorded -1 is read just below, which ends the test within
        // this same tick.
        client->close();
        recordError(TimedOutCode, client == m_secure ? kSecureErrorPrefix : kPlainErrorPrefix);
    }
    // Read after the time limit check, because that may just have changed the status. Values 0 and
    // 15 match no branch and keep the waiting caption.
    const int s = status(kStatus);
    if (s == -1) {
        end(timer, WManageConfiguration::SayServerConnectionFailed());
        client->close();
    } else if (s == 10) {
        m_testButton->setText(WManageConfiguration::SayServerConnectedRetrieveContents());
    } else if (s == 20) {
        // The verdict is formed from the dictionary, so the connection can be closed afterwards
        // without losing the reply.
        end(timer, verdict());
        client->close();
    }
    // Checked last, so a cancel wins over a result seen in the same tick: the caption returns to
    // the idle text instead of the verdict. Calling end() a second time only stops a stopped timer
    // and sets the same button states again.
    if (cancellationRequested()) {
        end(timer, WManageConfiguration::SayBBCheckConnectionSMS());
        client->close();
    }
}

void SmsGatewayTest::TimerThreadCheckSMSConnection_Action()
{
    step(m_plainTimer, m_plain);
}

void SmsGatewayTest::TimerThreadCheckSMSConnectionSecure_Action()
{
    step(m_secureTimer, m_secure);
}
