#pragma once

#include "platform/HttpHeaders.h"
#include "platform/HttpResponseParser.h"
#include "platform/HttpUrl.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class TcpSocket;

// An HTTP/1.0 client on the platform's TcpSocket: one connection per request, no
// redirections followed, no cache, no headers of its own beyond Host and the defaults
// "Accept: */*" and "Accept-Language: en". Requests are asynchronous; the outcome arrives
// as events, in this order: connected, headersReceived, receiveProgress for each piece of body,
// pageReceived. They tell of the answer to the request: interim answers (1xx but 101) before
// it are read past. The body they carry is the one the server sent: a chunked body without its
// framing. error is raised only when no connection came about. Once connected, a page
// comes only for a response that ended as HTTP says it ends (HttpResponseParser): a
// connection that ends before that fails the response with responseFailed and the code
// LostConnection, unless cut pages are asked for (setDeliverCutPages). A connection that
// ends before any byte of a response gives a GET or POST the page with status 0 and no body
// (a HEAD a failure). A response that cannot be read fails with UnreadableAnswer; one that
// never ends raises nothing, so callers bound every request with their own time limit. A
// TLS client is this class over a TLS socket (HttpsClient).
class HttpClient : public QObject
{
    Q_OBJECT

public:
    struct Credentials
    {
        QString user;
        QString password;
    };
    // Asked on a 401 response with a challenge the client can answer (Basic, or Digest
    // with MD5): credentials send the request again with them, none lets the 401 response
    // through like any other.
    using AuthenticationHandler = std::function<std::optional<Credentials>(
        const QString& realm, const HttpHeaders& responseHeaders)>;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // The port for URLs that name none; 0 stands for the standard port.
    void setPort(int port) { m_port = port; }
    int port() const { return m_port; }
    // The port that the Host header leaves out: 80, 443 over TLS.
    virtual int standardPort() const { return 80; }

    // Replaces the header of that name (letter case aside); an empty value removes it.
    // Host and Content-Length are always the client's own. False, and nothing changed, for
    // a name or value that could break the request apart (line ends, NUL, a colon in the
    // name, an empty name).
    bool setRequestHeader(const QString& name, const QString& value);
    const HttpHeaders& requestHeaders() const { return m_requestHeaders; }

    // The body of later POST requests: the pairs URL-encoded as name=value joined by "&",
    // sent as application/x-www-form-urlencoded.
    void setFormData(const QList<QPair<QString, QString>>& fields);

    void setAuthenticationHandler(AuthenticationHandler handler);

    // What the page event carries of a body unless told otherwise: a peer decides how much
    // it sends, so no client keeps a body whole by default.
    static constexpr qint64 DefaultKeptContentBytes = 64 * 1024;
    // The page event carries at most this many bytes of the body (the first ones); a reader
    // that judges the pieces of receiveProgress as they come needs none. Negative: all.
    void setKeptContentLimit(qint64 bytes) { m_keptContentLimit = bytes; }
    qint64 keptContentLimit() const { return m_keptContentLimit; }
    // Of the current or last response: the body bytes that arrived, and those of them kept
    // for the page event (the rest was counted and dropped).
    qint64 bodyBytesReceived() const { return m_parser.bodyBytes(); }
    qint64 bodyBytesKept() const { return m_keptBytes; }
    // Of the response being received: its announced body length, -1 when none was announced.
    qint64 contentLength() const { return m_parser.contentLength(); }
    // A reader that judges whatever arrived (a resource check) has a response whose connection
    // ended early delivered as its page, as far as it came; bodyWhole() then tells it apart. A
    // close that cuts the head gives a GET or POST the page with status 0 and no body at once.
    // A chunked body whose framing breaks is read on to the close, what follows the break as
    // it came. By default such a response fails instead.
    void setDeliverCutPages(bool deliver) { m_deliverCutPages = deliver; }
    // Of the last page: whether its body ended as HTTP says it ends: at the announced length,
    // at the last chunk, or without either when the server ended the connection in order
    // (TcpSocket::endedInOrder). False only for a cut page or the page with status 0.
    bool bodyWhole() const { return m_bodyWhole; }

    // Each request ends whatever request was still running.
    void getHeaders(const QString& url); // HEAD: headersReceived only
    void get(const QString& url);
    void post(const QString& url); // with the form data, if any

    // The status code of the response being received (0 before its status line).
    int httpStatusCode() const { return m_statusCode; }
    // The code of the last error event, or of the last responseFailed: LostConnection for a
    // response that its connection cut short, UnreadableAnswer for one that cannot be read.
    int lastErrorCode() const { return m_lastErrorCode; }
    // Why the last response failed; empty otherwise.
    QString errorString() const { return m_errorString; }
    // The last failed response in words, for a log: `whose` answer ("The SMS gateway's") was
    // cut short by its connection, or could not be read, and why.
    QString failureText(const QString& whose) const;

    // Ends the request at once; no event follows.
    void close();

signals:
    void error(int code);
    // The connection stands (for TLS: its handshake is done) and the request has gone out.
    void connected();
    void headersReceived(const HttpHeaders& headers, int statusCode);
    // `received` counts the body bytes of this response so far, `piece` included; `total`
    // is the announced length, -1 when none was announced.
    void receiveProgress(qint64 received, qint64 total, const QByteArray& piece);
    void pageReceived(const QString& url, int statusCode, const HttpHeaders& headers,
                      const QByteArray& content);
    // The response was cut short or could not be read (errorString() and lastErrorCode() say
    // which) and its connection is closed: nothing else follows for this request.
    void responseFailed(const QString& reason);

protected:
    // A new, unconnected socket for each connection; a TLS client returns a TLS socket.
    virtual TcpSocket* createSocket();

private:
    void startRequest(const QByteArray& method, const QString& url);
    void connectToServer();
    void dropSocket();
    QByteArray requestBytes() const;
    void onConnected();
    void onDataAvailable();
    void onSocketError(int code);
    void process(const QByteArray& bytes);
    void failResponse(int code);
    bool answerChallenge();
    void deliverPage();
    int connectionPort() const;
    bool isCurrent(quint64 exchange) const { return exchange == m_exchange; }

    int m_port = 80;
    HttpHeaders m_requestHeaders;
    std::optional<QByteArray> m_formBody;
    AuthenticationHandler m_authenticationHandler;

    QByteArray m_method;
    QString m_url;
    HttpUrl m_target;
    QByteArray m_authorization;
    QByteArray m_nonce;
    int m_nonceCount = 0;

    // Counts connections and closes, so that code after an event can tell whether the
    // handler ended or replaced the exchange it belonged to.
    quint64 m_exchange = 0;
    TcpSocket* m_socket = nullptr;
    bool m_connected = false;
    bool m_responseStarted = false;
    HttpResponseParser m_parser;
    QByteArray m_content;
    qint64 m_keptContentLimit = DefaultKeptContentBytes;
    qint64 m_keptBytes = 0;
    bool m_deliverCutPages = false;
    bool m_bodyWhole = false;
    int m_statusCode = 0;
    int m_lastErrorCode = 0;
    QString m_errorString;
};
