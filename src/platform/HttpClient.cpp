/*
 * Runs one HTTP request at a time over a TcpSocket and reports the answer by signals.
 * startRequest() resets the state and connectToServer() opens the socket; onConnected() writes the
 * request, and process() feeds arriving bytes to the parser until deliverPage() or failResponse()
 * ends the exchange. A 401 may lead to a further connection within the same request. Handlers may
 * start or close a request from inside a signal, so code that goes on afterwards first checks the
 * m_exchange number it noted before.
 */
#include "platform/HttpClient.h"

#include "platform/HttpAuth.h"
#include "platform/TcpSocket.h"

#include <QRandomGenerator>
#include <QUrl>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

bool holdsBreakingByte(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

bool isNamed(const QByteArray& name, const char* other)
{
    return name.compare(other, Qt::CaseInsensitive) == 0;
}

QByteArray newClientNonce()
{
    // Four 32-bit numbers fill the 16 bytes, which become 32 hexadecimal digits.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return bytes.toHex();
}

} // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent)
{
    m_requestHeaders.append("Accept", "*/*");
    m_requestHeaders.append("Accept-Language", "en");
}

HttpClient::~HttpClient()
{
    dropSocket();
}

bool HttpClient::setRequestHeader(const QString& name, const QString& value)
{
    const QByteArray headerName = name.toUtf8();
    const QByteArray headerValue = value.toUtf8();
    // A colon in the name or a line end in either text would change how the header block is split
    // into fields.
    if (headerName.isEmpty() || headerName.contains(':') || holdsBreakingByte(headerName) ||
        holdsBreakingByte(headerValue))
        return false;
    // An empty value takes the header out, defaults such as Accept included.
    if (headerValue.isEmpty())
        m_requestHeaders.remove(headerName);
    else
        m_requestHeaders.set(headerName, headerValue);
    return true;
}

void HttpClient::setFormData(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Escaping keeps the separators unambiguous: the name "a b" with the value "x&y" gives
        // a%20b=x%26y.
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    // Set even for an empty list, so that a later POST still goes out as a form, with length 0. It
    // stays for the requests after that one.
    m_formBody = body;
}

void HttpClient::setAuthenticationHandler(AuthenticationHandler handler)
{
    m_authenticationHandler = std::move(handler);
}

void HttpClient::getHeaders(const QString& url)
{
    startRequest("HEAD", url);
}

void HttpClient::get(const QString& url)
{
    startRequest("GET", url);
}

void HttpClient::post(const QString& url)
{
    startRequest("POST", url);
}

void HttpClient::close()
{
    dropSocket();
}

TcpSocket* HttpClient::createSocket()
{
    return new TcpSocket;
}

void HttpClient::startRequest(const QByteArray& method, const QString& url)
{
    dropSocket();
    m_method = method;
    m_url = url;
    m_target = HttpUrl::parse(url);
    // Credentials and nonce count belong to one request. They are cleared here and not in
    // connectToServer(), which also runs for the retry that needs them.
    m_authorization.clear();
    m_nonce.clear();
    m_nonceCount = 0;
    m_lastErrorCode = 0;
    connectToServer();
}

void HttpClient::connectToServer()
{
    ++m_exchange;
    m_parser = HttpResponseParser(m_method == "HEAD");
    m_parser.setReadOnWhenFramingBreaks(m_deliverCutPages);
    m_content.clear();
    m_keptBytes = 0;
    m_bodyWhole = false;
    m_statusCode = 0;
    m_errorString.clear();
    m_connected = false;
    m_responseStarted = false;

    m_socket = createSocket();
    m_socket->setParent(this);
    connect(m_socket, &TcpSocket::connected, this, &HttpClient::onConnected);
    connect(m_socket, &TcpSocket::dataAvailable, this, &HttpClient::onDataAvailable);
    connect(m_socket, &TcpSocket::error, this, &HttpClient::onSocketError);
    m_socket->setAddress(m_target.host());
    m_socket->setPort(connectionPort());
    m_socket->connectToServer();
}

// A port in the URL comes first, then the one set on the client, where 0 means none, then the
// standard port.
int HttpClient::connectionPort() const
{
    if (m_target.hasPort())
        return m_target.port();
    return m_port == 0 ? standardPort() : m_port;
}

void HttpClient::dropSocket()
{
    // Raised even when there is no socket, so that code waiting on a signal notices a close() made
    // by its handler.
    ++m_exchange;
    if (!m_socket)
        return;
    // The socket may be the one whose signal is being handled: it goes once that is over.
    m_socket->close();
    m_socket->deleteLater();
    m_socket = nullptr;
}

QByteArray HttpClient::requestBytes() const
{
    // The port the socket connects to, so that the Host header agrees with the connection.
    const int port = connectionPort();
    const bool post = m_method == "POST";
    const bool form = post && m_formBody.has_value();

    QByteArray request = m_method + ' ' + m_target.requestTarget() + " HTTP/1.0\r\n";
    request += "Host: " + m_target.hostHeader(port, standardPort()) + "\r\n";
    for (const auto& [name, value] : m_requestHeaders.fields()) {
        // The client's own values frame the message; a second one would contradict them.
        if (isNamed(name, "Host") || isNamed(name, "Content-Length") ||
            (form && isNamed(name, "Content-Type")) ||
            (!m_authorization.isEmpty() && isNamed(name, "Authorization")))
            continue;
        request += name + ": " + value + "\r\n";
    }
    if (!m_authorization.isEmpty())
        request += "Authorization: " + m_authorization + "\r\n";
    if (form)
        request += "Content-Type: application/x-www-form-urlencoded\r\n";
    // An HTTP/1.0 server cannot tell where a POST body ends without its length.
    if (post)
        request += "Content-Length: " + QByteArray::number(m_formBody.value_or("").size()) + "\r\n";
    request += "\r\n";
    if (form)
        request += *m_formBody;
    return request;
}

void HttpClient::onConnected()
{
    m_connected = true;
    m_socket->write(requestBytes());
    m_socket->flush();
    emit connected();
}

void HttpClient::onDataAvailable()
{
    process(m_socket->readAll());
}

void HttpClient::onSocketError(int code)
{
    // Nothing was sent yet, so this is a failed connection, told by error() and not by
    // responseFailed().
    if (!m_connected) {
        m_lastErrorCode = code;
        dropSocket();
        emit error(m_lastErrorCode);
        return;
    }
    // Once connected, the end of the connection ends the response, whole or cut short.
    const quint64 exchange = m_exchange;
    // The last bytes may arrive together with the close; they are read before the parser hears of
    // the end.
    process(m_socket->readAll());
    // process() may have ended the exchange, and then m_socket is null or belongs to another
    // request.
    if (!isCurrent(exchange))
        return;
    m_parser.connectionClosed(m_socket->endedInOrder(), m_socket->endFault());
    // A server that closes without a byte of answer to a GET or POST has answered it with
    // a page without status or body, which no verdict accepts; for a reader of cut pages, so
    // has one whose close cut the head, which leaves nothing else to wait for.
    const bool headless = !m_responseStarted || (m_deliverCutPages && !m_parser.hasHead());
    if (headless && m_method != "HEAD") {
        deliverPage();
        return;
    }
    // The parser has just been told how the connection ended, so a body that only the close
    // delimits can count as whole here.
    m_bodyWhole = m_parser.state() == HttpResponseParser::State::Complete;
    if (m_bodyWhole || (m_deliverCutPages && m_parser.hasHead()))
        deliverPage();
    else
        failResponse(TcpSocket::LostConnection);
}

void HttpClient::process(const QByteArray& bytes)
{
    const quint64 exchange = m_exchange;
    if (!bytes.isEmpty())
        m_responseStarted = true;
    // Compared with the state after feeding, so that the head is handled once per exchange,
    // whatever pieces it comes in.
    const bool hadHead = m_parser.hasHead();
    const QByteArray body = m_parser.feed(bytes);
    if (m_parser.state() == HttpResponseParser::State::Failed) {
        failResponse(TcpSocket::UnreadableAnswer);
        return;
    }
    if (!hadHead && m_parser.hasHead()) {
        m_statusCode = m_parser.statusCode();
        // Before headersReceived(), so listeners never see the head of a 401 that is being
        // answered.
        if (answerChallenge())
            return;
        emit headersReceived(HttpHeaders(m_parser.headers()), m_statusCode);
        if (!isCurrent(exchange))
            return;
    }
    if (!body.isEmpty()) {
        // A negative limit keeps everything. With a limit of 1000 and 900 bytes kept, a piece of
        // 300 adds 100 and later ones nothing; receiveProgress() still carries each piece in full.
        if (m_keptContentLimit < 0)
            m_content += body;
        else
            m_content +=
                body.first(qBound<qint64>(0, m_keptContentLimit - m_content.size(), body.size()));
        m_keptBytes = m_content.size();
        emit receiveProgress(m_parser.bodyBytes(), m_parser.contentLength(), body);
        if (!isCurrent(exchange))
            return;
    }
    if (m_parser.state() == HttpResponseParser::State::Complete) {
        m_bodyWhole = true;
        deliverPage();
    }
}

QString HttpClient::failureText(const QString& whose) const
{
    if (m_lastErrorCode == TcpSocket::LostConnection)
        return u"%1 answer was cut short (%2, error code %3)."_s.arg(whose, m_errorString)
            .arg(m_lastErrorCode);
    return u"%1 answer could not be read (%2)."_s.arg(whose, m_errorString);
}

void HttpClient::failResponse(int code)
{
    m_lastErrorCode = code;
    // Copied from the parser before the signal, whose handler may start a request that replaces
    // it.
    m_errorString = m_parser.errorString();
    dropSocket();
    emit responseFailed(m_errorString);
}

// True tells process() to stop: either a new connection is under way or the handler has moved the
// client on. False lets the 401 through as an ordinary answer.
bool HttpClient::answerChallenge()
{
    if (m_statusCode != 401 || !m_authenticationHandler)
        return false;
    const std::optional<HttpAuth::Challenge> challenge = HttpAuth::choose(m_parser.headers());
    if (!challenge)
        return false;
    const quint64 exchange = m_exchange;
    const std::optional<Credentials> credentials = m_authenticationHandler(
        QString::fromUtf8(challenge->param("realm")), HttpHeaders(m_parser.headers()));
    if (!isCurrent(exchange))
        return true;
    // Each 401 asks the handler again, a repeated refusal too, so it is this empty answer that
    // ends the attempts.
    if (!credentials)
        return false;

    // A server that hands out the same nonce again expects the count to go on.
    const QByteArray nonce = challenge->param("nonce");
    // The same nonce twice in a row counts 1, then 2; a new one starts again at 1.
    m_nonceCount = nonce == m_nonce ? m_nonceCount + 1 : 1;
    m_nonce = nonce;
    m_authorization =
        HttpAuth::authorization(*challenge, credentials->user, credentials->password, m_method,
                                m_target.requestTarget(), m_nonceCount, newClientNonce());
    // The answer's remaining bytes are given up with the old socket; m_authorization is set by
    // now, so requestBytes() includes it in the next request.
    dropSocket();
    connectToServer();
    return true;
}

void HttpClient::deliverPage()
{
    // Copies: a handler may start the next request, which resets what these come from.
    const HttpHeaders headers = m_parser.headers();
    const QByteArray content = std::exchange(m_content, QByteArray());
    const int status = m_statusCode;
    const bool headRequest = m_method == "HEAD";
    // Before the signal: done afterwards, it would tear down a request that the handler had just
    // started.
    dropSocket();
    // A HEAD request has no page: headersReceived() was its whole result.
    if (!headRequest)
        emit pageReceived(m_url, status, headers, content);
}
