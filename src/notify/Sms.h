#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// The SMS channel: one GET of the gateway's URL template filled with recipients and message.
namespace Notifications {

// "Status" (bool, always present) and "MailFallbackFlag" (bool, only after a failed gateway
// call while the mail fallback is on; absent counts as false).
using SendSMSResult = QVariantMap;
using SendSMSContinuation = std::function<void(const SendSMSResult&)>;

// Returns at once. When the request has ended (answer, failure or its own 20 s limit), the
// activity line is written, stamped with the moment the request started, and then the
// continuation gets the result. Without a usable gateway the line and the continuation come
// before the call returns. No event loop is nested: other work goes on meanwhile.
void sendSMSNow(const QString& recipients, const QString& message, SendSMSContinuation then);

} // namespace Notifications

namespace SmsGateway {

// What the sender keeps of a gateway's reply to look for the success value in: the first
// bytes, as a gateway's confirmation is short. The rest is read and counted, not kept.
inline constexpr qint64 KeptReplyBytes = 64 * 1024;

// The request URL: `urlTemplate` with every "<.Recipients>" and "<.MessageContents>" (letter
// case aside) replaced by the URL-encoded recipients (UTF-8) and the URL-encoded message in
// the named encoding (empty for an unknown name). Inserted text is never searched again.
QString requestUrl(const QString& urlTemplate, const QString& recipients, const QString& message,
                   const QString& encoding);

// A template that begins with "https://" (letter case aside) goes over TLS.
bool isSecure(const QString& urlTemplate);

// The gateway's success rule for a finished request (status 0: none arrived).
bool succeeded(int statusCode, const QByteArray& body, const QString& successValue);

} // namespace SmsGateway
