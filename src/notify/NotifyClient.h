#pragma once

#include <QString>

#include <functional>

class HttpClient;
class QObject;
class SmtpClient;

// The HTTP client of a notification request: over TLS with the given connection-type code
// (0: the client's default), or plain.
namespace NotifyClient {

// It keeps at most `keptBytes` of a reply's body for the verdict and counts the rest.
HttpClient* create(bool secure, int connectionType, qint64 keptBytes, QObject* parent);

// Tests: told of every client that create() makes, so that its counters can be read.
void setCreationObserver(std::function<void(HttpClient*)> observer);

// A sender's failure whose activity line cannot tell it ("…returned an error" also for a
// peer that said nothing): the real cause goes to the log, once per failure.
void logCause(const QString& sender, const QString& cause);

// The connection-type code of the preferences' HTTPS choices "(SSL 2/3)", "(TLS 1)",
// "(TLS 1.1)", "(TLS 1.2)" (0 to 3): 1, 3, 4, 5; 0 for any other value.
int secureConnectionType(int httpsChoice);

// Points an SMTP client at the gateway. Connection method 0 is plain; 1 TLS from the first
// byte; 2 to 4 STARTTLS with exactly TLS 1.0, 1.1, 1.2; any other leaves the encryption as it is.
void setUpSmtp(SmtpClient* client, const QString& address, int method, int port,
               const QString& username, const QString& password);

} // namespace NotifyClient
