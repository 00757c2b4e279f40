/*
 * Sends an SMS by calling the gateway's URL and reports the outcome to the activity log and to a
 * continuation. The settings are checked first, and an unusable gateway is refused on the spot.
 * Otherwise the URL is built from the template and a self-owning request object takes over. An
 * answer, a connection error or the time limit then leads to one closing step, which stops the
 * request, writes the activity line and calls the continuation, in that order.
 */
#include "notify/Sms.h"

#include "core/ActivityLog.h"
#include "notify/NotifyClient.h"
#include "notify/SmsEncoding.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/TcpSocket.h"
#include "platform/TimeoutWatcher.h"
#include "settings/ConfigKeys.h"
#include "texts/Texts.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint32 kLimitMs = 20000;

// One gateway request; deletes itself once it has reported.
class SmsRequest : public QObject
{
public:
    SmsRequest(const QString& url, bool secure, int connectionType,
               Notifications::SendSMSContinuation then)
        : m_then(std::move(then)), m_started(Clock::now()), m_watcher(this)
    {
        // The request is the client's parent, so the client goes away with it and no separate
        // delete is needed.
        m_client = NotifyClient::create(secure, connectionType, SmsGateway::KeptReplyBytes, this);
        // The signals are connected before get() is called, so that nothing reported during the
        // call is missed.
        connect(m_client, &HttpClient::error, this, [this](int code) {
            fail(u"No connection to the SMS gateway (error code %1)."_s.arg(code));
        });
        connect(m_client, &HttpClient::responseFailed, this,
                [this] { fail(m_client->failureText(u"The SMS gateway's"_s)); });
        connect(m_client, &HttpClient::pageReceived, this,
                [this](const QString&, int status, const HttpHeaders&, const QByteArray& body) {
                    // A page without a status: the connection ended before a byte of answer.
                    if (status == 0)
                        return fail(u"The SMS gateway ended the connection without an answer "
                                    "(error code %1)."_s.arg(int(TcpSocket::LostConnection)));
                    judge(status, body);
                });
        connect(&m_watcher, &TimeoutWatcher::tick, this, [this] {
            // The limit covers the whole exchange from markStart() on, so a gateway that sends its
            // answer very slowly is cut off too. It is noticed at a tick, which can be a little
            // after the 20 s.
            if (TimeoutWatcher::exceeds(m_watcher.elapsedMs(), kLimitMs))
                fail(u"Timeout (no complete answer from the SMS gateway within %1 s)."_s.arg(
                    kLimitMs / 1000));
        });
        m_watcher.markStart();
        m_watcher.start();
        m_client->get(url);
    }

private:
    void judge(int status, const QByteArray& body)
    {
        // Read when the answer arrives, not when the request starts. The same value decides the
        // verdict and the wording of the failure, so it is read only once here.
        const QString successValue = Config::readText(ConfigKey::SMSSuccessReturnValue);
        if (SmsGateway::succeeded(status, body, successValue))
            return finish(true);
        fail(successValue.isEmpty()
                 ? u"The SMS gateway answered with HTTP status %1."_s.arg(status)
                 : u"The SMS gateway's answer (HTTP status %1) holds no success value."_s.arg(
                       status));
    }

    // The activity line can only say that the gateway failed, so the log says what happened,
    // once for every failure.
    void fail(const QString& cause)
    {
        NotifyClient::logCause(u"Notifications.SendSMS"_s, cause);
        finish(false);
    }

    void finish(bool sent)
    {
        // The watcher and the client are stopped before anything is reported, because the
        // continuation may run code of any length while this object still exists.
        m_watcher.stop();
        m_client->close();
        Notifications::SendSMSResult result{{u"Status"_s, sent}};
        // The flag is only added here, so a refusal in sendSMSNow, which makes no gateway call,
        // does not carry it.
        if (!sent && Config::readBool(ConfigKey::SMSMailFallback))
            result.insert(u"MailFallbackFlag"_s, true);
        ActivityLog::append(sent ? SayProject::NotificationSMSSuccess()
                                 : SayProject::NotificationSMSError(),
                            m_started);
        // Only queues the deletion, so m_then is still valid while the continuation runs below.
        deleteLater();
        if (m_then)
            m_then(result);
    }

    Notifications::SendSMSContinuation m_then;
    QDateTime m_started;
    TimeoutWatcher m_watcher;
    HttpClient* m_client = nullptr;
};

// Every occurrence of `placeholder` (letter case aside) replaced by `value`, taken literally.
QString fillIn(const QString& text, const QString& placeholder, const QString& value)
{
    QString filled;
    qsizetype done = 0;
    // The search runs over the original text and continues behind the last match, so inserted
    // values are not looked at. The placeholder must not be empty, or the search would stop at the
    // same position forever.
    for (qsizetype at = text.indexOf(placeholder, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(placeholder, done, Qt::CaseInsensitive)) {
        // In "to=<.Recipients>&m" the match is at 3 and 13 characters long: "to=" and the value
        // are copied, and the search goes on at 16 with "&m".
        filled += text.mid(done, at - done) + value;
        done = at + placeholder.size();
    }
    return filled + text.mid(done);
}

} // namespace

namespace SmsGateway {

QString requestUrl(const QString& urlTemplate, const QString& recipients, const QString& message,
                   const QString& encoding)
{
    // Encoding comes before insertion so that the values cannot break the URL's structure:
    // recipients "+1 23" become "%2B1%2023", and a message "A&B" in UTF-8 becomes "A%26B" instead
    // of starting a new parameter.
    const QString encodedRecipients = QString::fromLatin1(recipients.toUtf8().toPercentEncoding());
    const QString encodedMessage = QString::fromLatin1(
        SmsEncoding::convert(message, encoding).value_or(QByteArray()).toPercentEncoding());
    // One pass per placeholder over the template's own text: the recipients cannot hold a
    // "<" once encoded, so the message's placeholder is never found inside them.
    return fillIn(fillIn(urlTemplate, u"<.Recipients>"_s, encodedRecipients),
                  u"<.MessageContents>"_s, encodedMessage);
}

bool isSecure(const QString& urlTemplate)
{
    return urlTemplate.left(8).compare(QLatin1String("https://"), Qt::CaseInsensitive) == 0;
}

bool succeeded(int statusCode, const QByteArray& body, const QString& successValue)
{
    // Without a configured value the status decides: 200 and 302 count as sent, 201 and 404 do
    // not. With one, only the body counts and the status is not looked at.
    if (successValue.isEmpty())
        return statusCode == 200 || QString::number(statusCode).startsWith(QLatin1Char('3'));
    return QString::fromUtf8(body).contains(successValue, Qt::CaseInsensitive);
}

} // namespace SmsGateway

namespace Notifications {

void sendSMSNow(const QString& recipients, const QString& message, SendSMSContinuation then)
{
    // Holds the continuation by reference, so it may only be used before the continuation is moved
    // into the request at the end.
    const auto refuse = [&](const QString& line) {
        ActivityLog::append(line, Clock::now());
        if (then)
            then(SendSMSResult{{u"Status"_s, false}});
    };
    // The address is tested before the on/off setting, so a gateway that is both missing and
    // switched off is reported as not configured.
    const QString urlTemplate = Config::readText(ConfigKey::SMSGatewayAddress);
    if (urlTemplate.isEmpty())
        return refuse(SayProject::NotificationSMSNotConfigured());
    if (!Config::readBool(ConfigKey::SMSGatewayStatus))
        return refuse(SayProject::NotificationSMSDisabled());

    const QString to =
        recipients.isEmpty() ? Config::readText(ConfigKey::SMSDefaultRecipient) : recipients;
    QString encoding = Config::readText(ConfigKey::SMSGatewayEncoding);
    // A name outside the list would send an empty message.
    if (!SmsEncoding::names().contains(encoding, Qt::CaseInsensitive)) {
        const QString fallback =
            Config::toStoredText(defaultConfiguration().value(ConfigKey::SMSGatewayEncoding));
        Config::reportUnusable(ConfigKey::SMSGatewayEncoding, encoding, fallback);
        encoding = fallback;
    }
    const QString url = SmsGateway::requestUrl(urlTemplate, to, message, encoding);
    // No owner is kept, as the request deletes itself. The template alone decides on TLS; the
    // connection method only selects the version. Method 0 gives choice -1, which falls back to
    // code 0.
    new SmsRequest(url, SmsGateway::isSecure(urlTemplate),
                   // Choice 0 is plain HTTP; 1 to 4 are the HTTPS choices.
                   NotifyClient::secureConnectionType(
                       Config::readInt(ConfigKey::SMSGatewayConnectionMethod) - 1),
                   std::move(then));
}

} // namespace Notifications
