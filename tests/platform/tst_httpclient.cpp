/*
 * Runs the HTTP client, plain and over TLS, against servers on loopback and compares the bytes it
 * sends and the events it reports. Most tests pair a client with an EventLog, which turns its
 * signals into short texts, so that one list comparison covers order, numbers and content
 * together. Failures of a response come through a separate signal that the log leaves out, and are
 * watched with a QSignalSpy. Client and servers share one thread, so nothing moves until a waiting
 * check runs the event loop. TLS tests need the certificates that initTestCase() makes trusted.
 */
#include "platform/HttpClient.h"
#include "platform/HttpsClient.h"
#include "platform/TcpSocket.h"
#include "platform/TlsRecords.h"
#include "support/AnsweringPeers.h"
#include "support/HttpScriptServer.h"
#include "support/LoopbackServer.h"
#include "support/TestCertificates.h"
#include "support/TlsLoopbackServer.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Fields = QList<QPair<QString, QString>>;

// The body is 7 bytes long, which is why expected events read "progress 7/7 welcome".
const QByteArray kOk = "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nwelcome";

// What the client reports, one text per event, in order.
class EventLog
{
public:
    // Connects four signals. responseFailed is not among them, so an empty log does not mean that
    // a request went well. A test that adds its own slots after making the log gets each event
    // recorded before its slot runs.
    explicit EventLog(HttpClient& client)
    {
        QObject::connect(&client, &HttpClient::error, &client, [this](int code) {
            m_events.append("error " + QByteArray::number(code));
        });
        QObject::connect(&client, &HttpClient::headersReceived, &client,
                         [this](const HttpHeaders&, int status) {
                             m_events.append("headers " + QByteArray::number(status));
                         });
        // The total is -1 when no length was announced, as in "progress 2/-1 ab".
        QObject::connect(&client, &HttpClient::receiveProgress, &client,
                         [this](qint64 received, qint64 total, const QByteArray& piece) {
                             m_events.append("progress " + QByteArray::number(received) + '/' +
                                             QByteArray::number(total) + ' ' + piece);
                         });
        QObject::connect(
            &client, &HttpClient::pageReceived, &client,
            [this](const QString&, int status, const HttpHeaders&, const QByteArray& content) {
                // The blank is written even before an empty body, so an empty page with status 204
                // reads "page 204 " with a blank at its end.
                m_events.append("page " + QByteArray::number(status) + ' ' + content);
            });
    }

    const QByteArrayList& events() const { return m_events; }

private:
    QByteArrayList m_events;
};

// Any method other than HEAD and POST becomes a GET, so a misspelt one in a data row would pass
// unnoticed as a GET.
void startRequest(HttpClient& client, const QByteArray& method, const QString& url)
{
    if (method == "HEAD")
        client.getHeaders(url);
    else if (method == "POST")
        client.post(url);
    else
        client.get(url);
}

} // namespace

// The HTTP/1.0 client against scripted servers on loopback: the bytes it sends, the order
// of its events, what it does with responses it cannot read, and authentication.
class Test_httpclient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestAsSent_data();
    void requestAsSent();
    void headersThatCouldSplitTheRequest_data();
    void headersThatCouldSplitTheRequest();
    void events_data();
    void events();
    void closeInsideAnEventEndsTheRequest();
    void errorsBeforeAConnection_data();
    void errorsBeforeAConnection();
    void unreadableResponsesRaiseOnlyTheirFailure_data();
    void unreadableResponsesRaiseOnlyTheirFailure();
    void closedBeforeAnyByte_data();
    void closedBeforeAnyByte();
    void cutShortAnswersFail_data();
    void cutShortAnswersFail();
    void wholeAnswersArePages_data();
    void wholeAnswersArePages();
    void unfollowedTlsSessionsReadAsBefore();
    void cutPagesWhenAskedFor_data();
    void cutPagesWhenAskedFor();
    void overTls_data();
    void overTls();
    void basicAuthentication();
    void digestAuthentication_data();
    void digestAuthentication();
    void refusedChallengeIsDeliveredAsResponse();
    void keptContentLimit_data();
    void keptContentLimit();
};

void Test_httpclient::initTestCase()
{
    // Must come before the TLS tests: without it the localhost certificate would be refused just
    // as the self-signed one is.
    QVERIFY2(TestCertificates::trustInProcess(),
             qPrintable(TestCertificates::instance().errorString()));
}

void Test_httpclient::requestAsSent_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path"); // behind http://127.0.0.1:<port>; "*" names no port
    QTest::addColumn<Fields>("headers");
    QTest::addColumn<bool>("withForm");
    QTest::addColumn<Fields>("form");
    QTest::addColumn<QByteArray>("request"); // "%1" stands for the port

    const QByteArray defaults = "Accept: */*\r\nAccept-Language: en\r\n";
    const QByteArray host = "Host: 127.0.0.1:%1\r\n";

    QTest::newRow("GET with the defaults")
        << QByteArray("GET") << "/index.html?a=1&c=3" << Fields{} << false << Fields{}
        << "GET /index.html?a=1&c=3 HTTP/1.0\r\n" + host + defaults + "\r\n";
    // The fragment follows the port directly, so the URL has no path at all and the request line
    // must still say "/".
    QTest::newRow("no path; the fragment stays out")
        << QByteArray("GET") << "#top" << Fields{} << false << Fields{}
        << "GET / HTTP/1.0\r\n" + host + defaults + "\r\n";
    // The star keeps the port out of the URL; requestAsSent() sets it on the client instead. The
    // Host line names that port all the same, and the blank in the path goes out as %20.
    QTest::newRow("port from the client when the URL names none")
        << QByteArray("GET") << "*/x y" << Fields{} << false << Fields{}
        << "GET /x%20y HTTP/1.0\r\n" + host + defaults + "\r\n";
    QTest::newRow("HEAD sends no form data")
        << QByteArray("HEAD") << "/" << Fields{} << true << Fields{{u"a"_s, u"1"_s}}
        << "HEAD / HTTP/1.0\r\n" + host + defaults + "\r\n";
    QTest::newRow("GET sends no form data")
        << QByteArray("GET") << "/" << Fields{} << true << Fields{{u"a"_s, u"1"_s}}
        << "GET / HTTP/1.0\r\n" + host + defaults + "\r\n";
    // Blanks become %20 and not a plus sign, the umlaut its two UTF-8 bytes, and a field without a
    // value keeps its equals sign. The length counts the encoded text: 3 for "a=1", 21 for
    // "b%20c=" with its value, 6 for "empty=" and 2 separators make 32.
    QTest::newRow("POST with form data, URL-encoded in order")
        << QByteArray("POST") << "/form" << Fields{} << true
        << Fields{{u"a"_s, u"1"_s}, {u"b c"_s, u"\u00e4&=+"_s}, {u"empty"_s, u""_s}}
        << "POST /form HTTP/1.0\r\n" + host + defaults +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 32\r\n\r\n"
               "a=1&b%20c=%C3%A4%26%3D%2B&empty=";
    // With no form set, a content type given as a header stays as it is.
    QTest::newRow("POST without form data has a length of 0")
        << QByteArray("POST") << "/" << Fields{{u"Content-Type"_s, u"text/plain"_s}} << false
        << Fields{}
        << "POST / HTTP/1.0\r\n" + host + defaults +
               "Content-Type: text/plain\r\nContent-Length: 0\r\n\r\n";
    // The form is set but has no fields. It still decides the content type, although the header's
    // name was written in lower case, and the length is 0.
    QTest::newRow("the form's content type replaces one set as a header")
        << QByteArray("POST") << "/" << Fields{{u"content-type"_s, u"text/plain"_s}} << true
        << Fields{}
        << "POST / HTTP/1.0\r\n" + host + defaults +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n\r\n";
    // Names match without regard to case, and a replacement keeps the place but takes the new
    // spelling. An empty value removes a default and adds nothing where there was none. "Accept "
    // with its blank is a name of its own, and the blank before "spaced" is kept, so two follow
    // the colon. Host and Content-Length are accepted by the setter but do not reach the request.
    QTest::newRow("headers replaced, removed and added; Host and length are the client's")
        << QByteArray("GET") << "/" << Fields{{u"accept"_s, u"text/html"_s},
                                              {u"Accept-Language"_s, u""_s},
                                              {u"X-Probe"_s, u"a=b"_s},
                                              {u"Accept "_s, u" spaced"_s},
                                              {u"Host"_s, u"elsewhere.example"_s},
                                              {u"Content-Length"_s, u"99"_s},
                                              {u"X-Unset"_s, u""_s}}
        << false << Fields{}
        << "GET / HTTP/1.0\r\n" + host +
               "accept: text/html\r\nX-Probe: a=b\r\nAccept :  spaced\r\n\r\n";
}

void Test_httpclient::requestAsSent()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(Fields, headers);
    QFETCH(bool, withForm);
    QFETCH(Fields, form);
    QFETCH(QByteArray, request);

    HttpScriptServer server(HttpScriptServer::reply(kOk));
    HttpClient client;
    EventLog log(client);
    // Each header of these rows must be accepted, even those that the request then leaves out.
    for (const auto& [name, value] : headers)
        QVERIFY(client.setRequestHeader(name, value));
    if (withForm)
        client.setFormData(form);
    QString url = server.url(path);
    if (path.startsWith(QLatin1Char('*'))) {
        url = u"http://127.0.0.1"_s + path.mid(1);
        client.setPort(server.port());
    }
    startRequest(client, method, url);

    // A HEAD request gets no page event, so its headers event is the last one to wait for.
    QTRY_VERIFY(!log.events().isEmpty() &&
                log.events().last().startsWith(method == "HEAD" ? "headers" : "page"));
    // arg() replaces only the lowest-numbered marker, here %1 with the port, so escapes such as
    // %20 or %26 in the expected text stay as they are. Comparing the whole list also shows that
    // just one request was sent.
    QCOMPARE(server.requests(),
             QList<QByteArray>{QString::fromLatin1(request).arg(server.port()).toLatin1()});
}

void Test_httpclient::headersThatCouldSplitTheRequest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    QTest::newRow("line end in the value") << "X-A"
                                           << "1\r\nX-B: 2";
    QTest::newRow("line feed in the value") << "X-A"
                                            << "1\nX-B: 2";
    // The escape takes exactly four digits, so this is "1", a NUL and "2". The literal carries its
    // length, and the NUL does not cut it short.
    QTest::newRow("NUL in the value") << "X-A" << u"1\u00002"_s;
    // Put before a colon and a value, this name would end its own line and begin a second header.
    QTest::newRow("colon in the name") << "X-A: 1\r\nX-B"
                                       << "2";
    QTest::newRow("carriage return in the name") << "X\rA"
                                                 << "1";
    QTest::newRow("empty name") << ""
                                << "1";
}

void Test_httpclient::headersThatCouldSplitTheRequest()
{
    QFETCH(QString, name);
    QFETCH(QString, value);

    HttpClient client;
    // A refused header must leave the list as it was, defaults included. No request is needed to
    // see that.
    const QList<HttpHeaders::Field> before = client.requestHeaders().fields();
    QVERIFY(!client.setRequestHeader(name, value));
    QCOMPARE(client.requestHeaders().fields(), before);
}

void Test_httpclient::events_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArrayList>("pieces"); // each sent once the client reported the last
    QTest::addColumn<bool>("closeAtEnd");
    QTest::addColumn<QByteArrayList>("events");

    // The head travels alone, so the headers event comes before there is a body. The page follows
    // at the tenth byte, with the connection still open.
    QTest::newRow("announced length, body in pieces")
        << QByteArray("GET")
        << QByteArrayList{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "abc", "defghij"}
        << false
        << QByteArrayList{"headers 200", "progress 3/10 abc", "progress 10/10 defghij",
                          "page 200 abcdefghij"};
    // Neither a length nor chunks, so only the close can end the body. Until then the total is -1.
    QTest::newRow("body until the close")
        << QByteArray("GET") << QByteArrayList{"HTTP/1.0 200 OK\r\n\r\nab", "c"} << true
        << QByteArrayList{"headers 200", "progress 2/-1 ab", "progress 3/-1 c", "page 200 abc"};
    // 4 of 100 bytes is a cut answer. The log ends without a page; the failure itself is not
    // something it records.
    QTest::newRow("break within the announced length: no page")
        << QByteArray("GET")
        << QByteArrayList{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", "part"} << true
        << QByteArrayList{"headers 200", "progress 4/100 part"};
    // A chunked body is the chunks' data: its framing is no part of the page.
    QTest::newRow("chunked: the page at the last chunk, the connection still open")
        << QByteArray("GET")
        << QByteArrayList{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "3\r\nabc\r\n",
                          "0\r\n\r\n"}
        << false << QByteArrayList{"headers 200", "progress 3/-1 abc", "page 200 abc"};
    // The first piece breaks off in the middle of a 4-byte chunk, and its "se" is reported at
    // once. The second piece completes that chunk and brings another whole one, reported together
    // as "ntOK", which makes 6 bytes. The trailer line shows up in no event.
    QTest::newRow("chunked: a chunk in pieces, a trailer")
        << QByteArray("GET")
        << QByteArrayList{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nse",
                          "nt\r\n2\r\nOK\r\n0\r\nX-Sum: 1\r\n\r\n"}
        << false
        << QByteArrayList{"headers 200", "progress 2/-1 se", "progress 6/-1 ntOK",
                          "page 200 sentOK"};
    // The announced 100 bytes describe what a GET would bring. Waiting for them would never end,
    // as the server sends nothing more and keeps the connection open.
    QTest::newRow("HEAD: the headers alone")
        << QByteArray("HEAD") << QByteArrayList{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"}
        << false << QByteArrayList{"headers 200"};
    // The status alone says that there is no body, so the page must come without a length and
    // without a close.
    QTest::newRow("204: no body, an empty page")
        << QByteArray("GET") << QByteArrayList{"HTTP/1.1 204 No Content\r\n\r\n"} << false
        << QByteArrayList{"headers 204", "page 204 "};
    QTest::newRow("redirection delivered, not followed")
        << QByteArray("GET")
        << QByteArrayList{"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\n"
                          "moved"}
        << false << QByteArrayList{"headers 302", "progress 5/5 moved", "page 302 moved"};
    QTest::newRow("401 without a handler is a response like others")
        << QByteArray("GET")
        << QByteArrayList{"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=x\r\n\r\n"
                          "no"}
        << true << QByteArrayList{"headers 401", "progress 2/-1 no", "page 401 no"};
}

void Test_httpclient::events()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, closeAtEnd);
    QFETCH(QByteArrayList, events);

    // A guarded pointer, since the socket belongs to the server and may be deleted once the
    // connection ends. The check after the events then counts a null pointer as closed.
    QPointer<QTcpSocket> connection;
    // The server only remembers the connection and answers nothing itself; the pieces are written
    // from the client's own events.
    HttpScriptServer server([&](const QByteArray&, QTcpSocket* client) { connection = client; });
    HttpClient client;
    EventLog log(client);
    // The next piece leaves only once the client has reported the one before.
    const auto sendNext = [&] {
        // Events go on after the last piece has been sent, so an empty list is normal here.
        if (!connection || pieces.isEmpty())
            return;
        // disconnectFromHost() first lets pending bytes go out, so the last piece still arrives
        // before the close.
        connection->write(pieces.takeFirst());
        if (pieces.isEmpty() && closeAtEnd)
            connection->disconnectFromHost();
    };
    // Connected after the log, so an event is recorded before the piece it sets off is sent. For
    // "abc" and "defghij" this gives two progress events, where sending both at once could merge
    // them.
    connect(&client, &HttpClient::headersReceived, this, sendNext);
    connect(&client, &HttpClient::receiveProgress, this, sendNext);
    startRequest(client, method, server.url(u"/"_s));
    QTRY_VERIFY(connection);
    // No event has come yet, so the first piece has to be sent by hand.
    sendNext();

    QTRY_COMPARE(log.events(), events);
    // The client ends the connection once the response is complete.
    QTRY_COMPARE(connection ? connection->state() : QAbstractSocket::UnconnectedState,
                 QAbstractSocket::UnconnectedState);
    // A redirection or a 401 must not lead to a second request.
    QCOMPARE(server.requests().size(), 1);
}

void Test_httpclient::closeInsideAnEventEndsTheRequest()
{
    QPointer<QTcpSocket> connection;
    // The whole answer goes out at once, so that the body is likely to be waiting already when the
    // headers event closes the client.
    HttpScriptServer server([&](const QByteArray& request, QTcpSocket* client) {
        connection = client;
        HttpScriptServer::reply(kOk)(request, client);
    });
    HttpClient client;
    EventLog log(client);
    // The log was connected first, so it still records the headers before this slot closes the
    // connection.
    connect(&client, &HttpClient::headersReceived, &client, &HttpClient::close);
    client.get(server.url(u"/"_s));

    QTRY_COMPARE(log.events(), QByteArrayList{"headers 200"});
    // The body was in the socket buffer already; once the connection is down on the server's
    // side too, whatever it could cause has been delivered, and nothing of it may surface.
    QTRY_COMPARE(connection ? connection->state() : QAbstractSocket::UnconnectedState,
                 QAbstractSocket::UnconnectedState);
    QCoreApplication::processEvents();
    QCOMPARE(log.events(), QByteArrayList{"headers 200"});
}

void Test_httpclient::errorsBeforeAConnection_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("event");

    // The port is picked when the rows are built, and nothing is expected to listen on it when the
    // request is made.
    const QString refused = u"http://127.0.0.1:%1/"_s.arg(LoopbackServer::closedPort());
    QTest::newRow("refused") << refused << QByteArray("error 103");
    QTest::newRow("no host") << "http:///index.html" << QByteArray("error 103");
    QTest::newRow("host with a blank") << "http://local host/" << QByteArray("error 103");
    // Both ends outside the valid ports, 0 and 70000, give 107, unlike the unusable hosts above
    // with 103.
    QTest::newRow("port 0") << "http://127.0.0.1:0/" << QByteArray("error 107");
    QTest::newRow("port beyond 65535") << "http://127.0.0.1:70000/" << QByteArray("error 107");
}

void Test_httpclient::errorsBeforeAConnection()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, event);

    HttpClient client;
    EventLog log(client);
    client.get(url);
    QTRY_COMPARE(log.events(), QByteArrayList{event});
    // Cutting the first six characters, "error ", leaves the number, so "error 103" is compared as
    // 103.
    QCOMPARE(client.lastErrorCode(), event.mid(6).toInt());
}

void Test_httpclient::unreadableResponsesRaiseOnlyTheirFailure_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("reason");

    // The blank line that ends a head never comes, although the status line was complete.
    QTest::newRow("closed before the head ended")
        << QByteArray("HTTP/1.0 200 OK\r\nServer: x") << "Connection closed before";
    QTest::newRow("not HTTP") << QByteArray("220 smtp.example ESMTP\r\n\r\n")
                              << "Not an HTTP status line";
    // The filler alone is 71680 bytes, above the 65536 of 64 KiB, so the head is refused although
    // it ends properly.
    QTest::newRow("head beyond 64 KiB")
        << "HTTP/1.0 200 OK\r\nX-Filler: " + QByteArray(70 * 1024, 'a') + "\r\n\r\nbody"
        << "Response head larger";
    // A length in exponent form is refused and not read as 1 or 1000, as either would put the
    // body's end in the wrong place.
    QTest::newRow("invalid length")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1e3\r\n\r\nbody")
        << "Invalid Content-Length";
}

// No page event, only the failure, once.
void Test_httpclient::unreadableResponsesRaiseOnlyTheirFailure()
{
    QFETCH(QByteArray, response);
    QFETCH(QString, reason);

    HttpScriptServer server(HttpScriptServer::reply(response));
    HttpClient client;
    EventLog log(client);
    // The log does not listen to this signal, so the failure needs a spy of its own.
    QSignalSpy failed(&client, &HttpClient::responseFailed);
    client.get(server.url(u"/"_s));

    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(failed.first().first().toString().startsWith(reason));
    QVERIFY(client.errorString().startsWith(reason));
    // Neither headers nor an error event may come with the failure, also where the status line
    // itself was readable.
    QCOMPARE(log.events(), QByteArrayList{});
}

void Test_httpclient::closedBeforeAnyByte_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArrayList>("events");

    // Runs the same three methods over both transports, with the same events expected from each.
    for (const bool secure : {false, true}) {
        const char* transport = secure ? "TLS" : "plain";
        QTest::addRow("%s GET", transport)
            << secure << QByteArray("GET") << QByteArrayList{"page 0 "};
        QTest::addRow("%s POST", transport)
            << secure << QByteArray("POST") << QByteArrayList{"page 0 "};
        QTest::addRow("%s HEAD", transport) << secure << QByteArray("HEAD") << QByteArrayList{};
    }
}

// A connection the server ends after the request without a byte of answer: a GET or POST
// gets an empty page without status at once, a HEAD nothing.
void Test_httpclient::closedBeforeAnyByte()
{
    QFETCH(bool, secure);
    QFETCH(QByteArray, method);
    QFETCH(QByteArrayList, events);

    // An empty reply: the server takes the request and closes without sending a byte.
    HttpScriptServer plainServer(HttpScriptServer::reply({}));
    TlsLoopbackServer tlsServer(TestCertificates::instance().localhostFile(),
                                TlsLoopbackServer::closeOnRequest());
    // Both servers run in each row, and the URL chooses the one that is asked.
    QVERIFY(tlsServer.start());
    std::unique_ptr<HttpClient> client(secure ? new HttpsClient : new HttpClient);
    EventLog log(*client);
    startRequest(*client, method,
                 secure ? u"https://127.0.0.1:%1/"_s.arg(tlsServer.port())
                        : plainServer.url(u"/"_s));

    // A HEAD reports no event, and an empty log would match before anything had happened. The
    // error text is therefore the sign that the close has been seen, and only then is the log
    // compared.
    if (events.isEmpty()) {
        QTRY_VERIFY(client->errorString().startsWith(u"Connection closed before"_s));
        QCOMPARE(log.events(), events);
    } else {
        QTRY_COMPARE(log.events(), events);
        // Zero says that no status line was ever read.
        QCOMPARE(client->httpStatusCode(), 0);
    }
}

void Test_httpclient::cutShortAnswersFail_data()
{
    using Ending = AnsweringPeers::Ending;
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<QString>("reason");

    // The rows send at most ten of these 1000 bytes, so no ending can make the answer whole.
    const QByteArray announced = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const bool secure : {false, true}) {
        const char* transport = secure ? "TLS" : "plain";
        QTest::addRow("%s, length short, closed", transport)
            << secure << announced + "0123456789" << Ending::Close << qint64(10)
            << "Connection closed after 10 of the 1000 announced body bytes";
        // The known length decides here, so a reset gives the same reason as an orderly close.
        QTest::addRow("%s, length short, reset", transport)
            << secure << announced + "0123456789" << Ending::Reset << qint64(10)
            << "Connection closed after 10 of the 1000 announced body bytes";
        QTest::addRow("%s, head only", transport)
            << secure << announced << Ending::Close << qint64(0)
            << "Connection closed after 0 of the 1000 announced body bytes";
        // The body has not begun, so its count is 0, and the reason speaks of the head and not of
        // a length.
        QTest::addRow("%s, head cut", transport)
            << secure << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << Ending::Close << qint64(0)
            << "Connection closed before the response head was complete";
        QTest::addRow("%s, status line cut", transport)
            << secure << QByteArray("HTTP/1.1 2") << Ending::Close << qint64(0)
            << "Connection closed before the response head was complete";
        // The count is of the chunks' data, without their framing.
        QTest::addRow("%s, chunks without the last", transport)
            << secure << chunked + "5\r\nhello\r\n"
            << Ending::Close << qint64(5) << "Connection closed before the end of the chunked body";
        // The chunk of size 0 has come, but not the empty line after the trailer, so the body has
        // not ended yet. The count is 5 for "hello".
        QTest::addRow("%s, chunks without the trailer's end", transport)
            << secure << chunked + "5\r\nhello\r\n0\r\nX-Sum: 1\r\n"
            << Ending::Close << qint64(5) << "Connection closed before the end of the chunked body";
        // Without a length the close is the only end mark, and a reset cannot serve as one: more
        // might have followed the ten bytes.
        QTest::addRow("%s, no length, reset", transport)
            << secure << QByteArray("HTTP/1.0 200 OK\r\n\r\n0123456789") << Ending::Reset
            << qint64(10) << "Connection ended without an orderly close";
    }
    // A TCP close without TLS's closing alert ends no answer whose end is known and not yet
    // reached.
    QTest::newRow("TLS, length short, closed without the alert")
        << true << announced + "0123456789" << Ending::CloseWithoutTlsAlert << qint64(10)
        << "Connection closed after 10 of the 1000 announced body bytes";
    QTest::newRow("TLS, chunks without the last, closed without the alert")
        << true << chunked + "5\r\nhello\r\n"
        << Ending::CloseWithoutTlsAlert << qint64(5)
        << "Connection closed before the end of the chunked body";
    // Nor does one in the middle of a TLS record, which leaves part of the answer unread: the
    // body's record never reaches the reader.
    QTest::newRow("TLS, no length, closed inside a TLS record")
        << true << QByteArray("HTTP/1.0 200 OK\r\n\r\n0123456789") << Ending::CloseInsideTlsRecord
        << qint64(0) << "Connection closed inside a TLS record; the body had no announced length";
}

// An answer that ends before its end is known and reached is a lost connection: the failure
// with its worded cause, once, and no page, over TCP and TLS alike.
void Test_httpclient::cutShortAnswersFail()
{
    QFETCH(bool, secure);
    QFETCH(QByteArray, answer);
    QFETCH(AnsweringPeers::Ending, ending);
    QFETCH(qint64, bodyBytes);
    QFETCH(QString, reason);

    AnsweringPeers peers(answer, ending);
    QVERIFY(peers.isListening());
    std::unique_ptr<HttpClient> client(secure ? new HttpsClient : new HttpClient);
    QSignalSpy pages(client.get(), &HttpClient::pageReceived);
    QSignalSpy failed(client.get(), &HttpClient::responseFailed);
    client->get(peers.url(secure, u"/"_s));

    QTRY_COMPARE(failed.size(), 1);
    QVERIFY2(failed.first().first().toString().startsWith(reason),
             qPrintable(failed.first().first().toString()));
    // The failure also sets an error code, the same one for each kind of cut, while the reason
    // tells them apart.
    QCOMPARE(client->lastErrorCode(), int(TcpSocket::LostConnection));
    QCOMPARE(client->bodyBytesReceived(), bodyBytes);
    // Gives a page or a second failure that is still queued the chance to arrive, so that the two
    // counts after it mean something.
    QCoreApplication::processEvents();
    QCOMPARE(pages.size(), 0);
    QCOMPARE(failed.size(), 1);
}

void Test_httpclient::wholeAnswersArePages_data()
{
    using Ending = AnsweringPeers::Ending;
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QByteArray>("page");

    // The same ten bytes as in the answer with a length, but only the close marks their end.
    const QByteArray unannounced = "HTTP/1.0 200 OK\r\n\r\n0123456789";
    // The second chunk's size of 6 counts the blank before "world", so the joined data is "hello
    // world" without a trace of the framing.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
    const QByteArray announced = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
    for (const bool secure : {false, true}) {
        const char* transport = secure ? "TLS" : "plain";
        QTest::addRow("%s, no length, closed", transport)
            << secure << unannounced << Ending::Close << QByteArray("page 200 0123456789");
        // All ten announced bytes have arrived when the reset comes, so it no longer matters how
        // the connection ends.
        QTest::addRow("%s, length reached, reset", transport)
            << secure << announced << Ending::Reset << QByteArray("page 200 0123456789");
        QTest::addRow("%s, chunked, closed", transport)
            << secure << chunked << Ending::Close << QByteArray("page 200 hello world");
    }
    // Many servers end TLS with the TCP close alone: the body without a length ends there.
    QTest::newRow("TLS, no length, closed without the alert")
        << true << unannounced << Ending::CloseWithoutTlsAlert << QByteArray("page 200 0123456789");
    // The last chunk marks the end by itself, so the missing alert changes nothing.
    QTest::newRow("TLS, chunked, closed without the alert")
        << true << chunked << Ending::CloseWithoutTlsAlert << QByteArray("page 200 hello world");
    // Interim answers go before the final one, which is the answer.
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
                               "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n";
    for (const bool secure : {false, true}) {
        const char* transport = secure ? "TLS" : "plain";
        QTest::addRow("%s, interim answers, then a length", transport)
            << secure << interim + announced << Ending::Close << QByteArray("page 200 0123456789");
        QTest::addRow("%s, interim answers, then chunks", transport)
            << secure << interim + chunked << Ending::Close << QByteArray("page 200 hello world");
    }
}

// An answer that ends as HTTP says it ends is the page, whole, with the body the server sent,
// over TCP and TLS alike.
void Test_httpclient::wholeAnswersArePages()
{
    QFETCH(bool, secure);
    QFETCH(QByteArray, answer);
    QFETCH(AnsweringPeers::Ending, ending);
    QFETCH(QByteArray, page);

    AnsweringPeers peers(answer, ending);
    QVERIFY(peers.isListening());
    std::unique_ptr<HttpClient> client(secure ? new HttpsClient : new HttpClient);
    EventLog log(*client);
    QSignalSpy failed(client.get(), &HttpClient::responseFailed);
    client->get(peers.url(secure, u"/"_s));

    // The page is the last event of a good answer, so waiting for it leaves the log complete for
    // the checks below.
    QTRY_VERIFY(!log.events().isEmpty() && log.events().last().startsWith("page"));
    QCOMPARE(log.events().last(), page);
    QVERIFY(client->bodyWhole());
    QCOMPARE(failed.size(), 0);
    // The head of the answer is told once, and no interim one.
    QByteArrayList heads;
    // With interim answers in front, a status of 100, 102 or 103 would show up here as an extra
    // entry.
    for (const QByteArray& event : log.events())
        if (event.startsWith("headers"))
            heads.append(event);
    QCOMPARE(heads, QByteArrayList{"headers 200"});
}

// A TLS session whose records cannot be followed still works: every close of it counts as
// one between two records, so a body without a length ends at the close with what whole
// records brought, as the TLS layer alone would have it; why is told once for each cause, not
// per connection, with the peer it was first seen with.
void Test_httpclient::unfollowedTlsSessionsReadAsBefore()
{
    // Declared before the guard below, so it still exists when the guard takes the observer that
    // refers to it away.
    QStringList told;
    TlsRecords::setUnfollowedObserver([&told](const QString& cause, const QString& peer) {
        told.append(cause + u" / "_s + peer);
    });
    // Both settings are static and would reach the tests that follow. A failing check returns
    // early, so the guard puts them back on that way too.
    const auto restore = qScopeGuard([] {
        TlsRecords::refuseFollowingForTests({});
        TlsRecords::setUnfollowedObserver(nullptr);
    });
    // The same ending as in a row of cutShortAnswersFail(), where it is a failure. Here the
    // records are not followed, so the cut cannot be noticed and the answer counts as whole.
    AnsweringPeers peers("HTTP/1.0 200 OK\r\n\r\n0123456789",
                         AnsweringPeers::Ending::CloseInsideTlsRecord);
    QVERIFY(peers.isListening());
    const QString first = u"refused by the test"_s;
    const QString second = u"refused by the test for another cause"_s;
    // Four connections with two causes. The repeats, one directly after the first and one after
    // another cause in between, must not be told again.
    for (const QString& cause : {first, first, second, first}) {
        TlsRecords::refuseFollowingForTests(cause);
        HttpsClient client;
        EventLog log(client);
        QSignalSpy failed(&client, &HttpClient::responseFailed);
        client.get(peers.url(true, u"/"_s));

        QTRY_VERIFY(!log.events().isEmpty() && log.events().last().startsWith("page"));
        // The record with the ten bytes was cut, so none of them reached the client and the body
        // is empty.
        QCOMPARE(log.events().last(), QByteArray("page 200 "));
        QVERIFY(client.bodyWhole());
        QCOMPARE(failed.size(), 0);
    }
    // Only the TLS port can appear, as all four requests went there.
    const QString peer = u"127.0.0.1:"_s + QString::number(peers.port(true));
    QCOMPARE(told, (QStringList{first + u" / "_s + peer, second + u" / "_s + peer}));
}

void Test_httpclient::cutPagesWhenAskedFor_data()
{
    using Ending = AnsweringPeers::Ending;
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("whole");

    for (const bool secure : {false, true}) {
        const char* transport = secure ? "TLS" : "plain";
        // The failure of cutShortAnswersFail() becomes a page here; the flag for a whole body is
        // what still tells it from a complete one.
        QTest::addRow("%s, length short", transport)
            << secure << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc")
            << Ending::Close << QByteArray("page 200 abc") << false;
        // This row and the next send the same bytes. Only the way the connection ends decides
        // whether the body counts as whole.
        QTest::addRow("%s, no length, reset", transport)
            << secure << QByteArray("HTTP/1.0 200 OK\r\n\r\nabc") << Ending::Reset
            << QByteArray("page 200 abc") << false;
        QTest::addRow("%s, no length, closed", transport)
            << secure << QByteArray("HTTP/1.0 200 OK\r\n\r\nabc") << Ending::Close
            << QByteArray("page 200 abc") << true;
        // A close that cuts the head leaves a page without status or body, at once.
        QTest::addRow("%s, head cut", transport)
            << secure << QByteArray("HTTP/1.0 200 OK\r\nServer") << Ending::Close
            << QByteArray("page 0 ") << false;
        QTest::addRow("%s, status line cut", transport)
            << secure << QByteArray("HTTP/1.1 2") << Ending::Close << QByteArray("page 0 ")
            << false;
        // A reset inside the head is treated like a close there: a page with status 0 and no body.
        QTest::addRow("%s, status line cut, reset", transport)
            << secure << QByteArray("HTTP/1.1 2") << Ending::Reset << QByteArray("page 0 ")
            << false;
        // A whole chunked body is its chunks' data; chunks that break off are read on to the
        // close, past the break as the bytes came.
        QTest::addRow("%s, chunked, whole", transport)
            << secure
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3\r\nabc\r\n0\r\n\r\n")
            << Ending::Close << QByteArray("page 200 abc") << true;
        // After the three bytes "wel" a line end should follow, but "come" does. From there on the
        // bytes are passed on as they came, so the later framing ends up in the page.
        QTest::addRow("%s, chunk longer than its size", transport)
            << secure
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3\r\nwelcome\r\n0\r\n\r\n")
            << Ending::Close << QByteArray("page 200 welcome\r\n0\r\n\r\n") << false;
        // The first chunk is sound and gives "abc" without its framing. "zz" is no hexadecimal
        // size, so it and what follows are taken over unchanged, which gives "abczz", a line end
        // and "more".
        QTest::addRow("%s, chunk size no number", transport)
            << secure
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3\r\nabc\r\nzz\r\nmore")
            << Ending::Close << QByteArray("page 200 abczz\r\nmore") << false;
    }
    QTest::newRow("TLS, no length, closed without the alert")
        << true << QByteArray("HTTP/1.0 200 OK\r\n\r\nabc") << Ending::CloseWithoutTlsAlert
        << QByteArray("page 200 abc") << true;
    // As a reset does, a close inside a TLS record leaves what arrived, not whole.
    QTest::newRow("TLS, no length, closed inside a TLS record")
        << true << QByteArray("HTTP/1.0 200 OK\r\n\r\nabc") << Ending::CloseInsideTlsRecord
        << QByteArray("page 200 ") << false;
}

// A reader that judges whatever arrived gets a cut answer as its page, told apart as not
// whole, a head that its close cut as a page without status, and a chunked body's data.
void Test_httpclient::cutPagesWhenAskedFor()
{
    QFETCH(bool, secure);
    QFETCH(QByteArray, answer);
    QFETCH(AnsweringPeers::Ending, ending);
    QFETCH(QByteArray, page);
    QFETCH(bool, whole);

    AnsweringPeers peers(answer, ending);
    QVERIFY(peers.isListening());
    std::unique_ptr<HttpClient> client(secure ? new HttpsClient : new HttpClient);
    // Set before the request starts, so that it holds for the whole answer.
    client->setDeliverCutPages(true);
    EventLog log(*client);
    QSignalSpy failed(client.get(), &HttpClient::responseFailed);
    client->get(peers.url(secure, u"/"_s));

    QTRY_VERIFY(!log.events().isEmpty() && log.events().last().startsWith("page"));
    QCOMPARE(log.events().last(), page);
    QCOMPARE(client->bodyWhole(), whole);
    // In this mode a cut answer is told as a page only, not as a failure as well.
    QCOMPARE(failed.size(), 0);
}

void Test_httpclient::overTls_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<int>("connectionType");
    QTest::addColumn<QByteArrayList>("events");

    const TestCertificates& certificates = TestCertificates::instance();
    QTest::newRow("trusted") << certificates.localhostFile() << 1
                             << QByteArrayList{"headers 200", "progress 7/7 welcome",
                                               "page 200 welcome"};
    // Expects the same events as the trusted row, so another connection type must not show in what
    // the client reports.
    QTest::newRow("TLS 1.2") << certificates.localhostFile() << 5
                             << QByteArrayList{"headers 200", "progress 7/7 welcome",
                                               "page 200 welcome"};
    // The certificate is not among the trusted ones, so the request ends with an error before any
    // headers.
    QTest::newRow("self-signed") << certificates.selfSignedFile() << 1
                                 << QByteArrayList{"error 109"};
}

void Test_httpclient::overTls()
{
    QFETCH(QString, certificate);
    QFETCH(int, connectionType);
    QFETCH(QByteArrayList, events);

    TlsLoopbackServer server(certificate, TlsLoopbackServer::replyOnRequest(kOk));
    QVERIFY(server.start());
    HttpsClient client;
    // Read before the URL with its own port is requested, so these are the client's initial
    // values.
    QCOMPARE(client.port(), 443);
    QCOMPARE(client.standardPort(), 443);
    client.setConnectionType(connectionType);
    EventLog log(client);
    // Uses the name localhost and not the address, because the certificate has to match the host
    // that is asked for. The Host line below repeats the name.
    client.get(u"https://localhost:%1/x"_s.arg(server.port()));

    QTRY_COMPARE(log.events(), events);
    // The refused certificate leaves a single event and no page, so a request is compared only in
    // the rows that got an answer.
    if (events.size() > 1) {
        QCOMPARE(server.received(),
                 "GET /x HTTP/1.0\r\nHost: localhost:" + QByteArray::number(server.port()) +
                     "\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n");
    }
}

void Test_httpclient::basicAuthentication()
{
    // Any request without the expected credentials gets a 401. The accepted value is the Basic
    // form, base64 of name and password joined by a colon, of what the handler below returns.
    HttpScriptServer server([](const QByteArray& request, QTcpSocket* client) {
        client->write(HttpScriptServer::headerOf(request, "Authorization") == "Basic dXNlcjpwYXNz"
                          ? kOk
                          : "HTTP/1.0 401 Unauthorized\r\n"
                            "WWW-Authenticate: Basic realm=\"Test realm\"\r\n\r\ndenied");
        // Ends the connection after each answer, so the second attempt needs a new one.
        client->disconnectFromHost();
    });
    HttpClient client;
    EventLog log(client);
    QStringList realms;
    client.setAuthenticationHandler([&](const QString& realm, const HttpHeaders& headers) {
        // Records both arguments: the realm already taken out of its quotes, and the header as the
        // server sent it.
        realms.append(realm + u" / "_s + QString::fromLatin1(headers.value("WWW-Authenticate")));
        return std::optional<HttpClient::Credentials>({u"user"_s, u"pass"_s});
    });
    client.get(server.url(u"/private"_s));

    // The 401 that was answered with credentials appears nowhere in the log; its headers and its
    // "denied" stay inside the client.
    QTRY_COMPARE(log.events(),
                 (QByteArrayList{"headers 200", "progress 7/7 welcome", "page 200 welcome"}));
    QCOMPARE(realms, QStringList{u"Test realm / Basic realm=\"Test realm\""_s});
    QCOMPARE(server.requests().size(), 2);
    // The first request goes out without credentials, as they are sent only once the server has
    // asked for them.
    QCOMPARE(HttpScriptServer::headerOf(server.requests().at(0), "Authorization"), QByteArray());
}

void Test_httpclient::digestAuthentication_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QByteArrayList>("events");

    const QByteArrayList page{"headers 200", "progress 7/7 welcome", "page 200 welcome"};
    QTest::newRow("qop=auth") << QByteArray("GET")
                              << QByteArray("Digest realm=\"r\", nonce=\"n1\", qop=\"auth\", "
                                            "opaque=\"o\", algorithm=MD5")
                              << page;
    // Without qop the digest is formed without a count and a client nonce, so this row takes a
    // different calculation from the one above.
    QTest::newRow("without qop") << QByteArray("GET")
                                 << QByteArray("Digest realm=\"r\", nonce=\"n2\"") << page;
    // The client has to find "auth" in a list where it is not the first choice. A HEAD also puts
    // another method into the digest and ends with its headers.
    QTest::newRow("HEAD, qop offered among others")
        << QByteArray("HEAD")
        << QByteArray("Digest realm=\"r\", nonce=\"n3\", qop=\"auth-int,auth\"")
        << QByteArrayList{"headers 200"};
}

void Test_httpclient::digestAuthentication()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, challenge);
    QFETCH(QByteArrayList, events);

    // The server knows the same name and password as the handler below, and gives the page only
    // for a digest that fits them.
    HttpScriptServer server(
        HttpScriptServer::digest(challenge, u"Mufasa"_s, u"Circle Of Life"_s, kOk));
    HttpClient client;
    EventLog log(client);
    client.setAuthenticationHandler([](const QString&, const HttpHeaders&) {
        return std::optional<HttpClient::Credentials>({u"Mufasa"_s, u"Circle Of Life"_s});
    });
    // The path has a query with an escape. The digest covers the request target, so both sides
    // must use it in exactly the same spelling.
    startRequest(client, method, server.url(u"/dir/index.html?x=a%20b"_s));

    QTRY_COMPARE(log.events(), events);
    // One request to receive the challenge and one to answer it; a wrong digest would bring a
    // further round.
    QCOMPARE(server.requests().size(), 2);
}

void Test_httpclient::refusedChallengeIsDeliveredAsResponse()
{
    // The same nonce every time: the count goes on, the client nonce is new each time.
    const QByteArray challenge = "Digest realm=\"r\", nonce=\"same\", qop=\"auth\"";
    HttpScriptServer server(HttpScriptServer::digest(challenge, u"user"_s, u"right"_s, kOk));
    HttpClient client;
    EventLog log(client);
    int asked = 0;
    client.setAuthenticationHandler([&](const QString&, const HttpHeaders&) {
        // The first two calls give a wrong password and the third gives nothing, which ends the
        // attempts. The 401 at hand is then delivered as an ordinary response.
        return ++asked <= 2 ? std::optional<HttpClient::Credentials>({u"user"_s, u"wrong"_s})
                            : std::nullopt;
    });
    client.get(server.url(u"/"_s));

    QTRY_COMPARE(log.events(),
                 (QByteArrayList{"headers 401", "progress 6/6 denied", "page 401 denied"}));
    QCOMPARE(asked, 3);
    // One request without credentials and two with wrong ones. The third call of the handler sends
    // nothing more.
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(client.httpStatusCode(), 401);
    // The first request carries no Authorization, so the two compared here are at positions 1 and
    // 2.
    const QByteArray second = HttpScriptServer::headerOf(server.requests().at(1), "Authorization");
    const QByteArray third = HttpScriptServer::headerOf(server.requests().at(2), "Authorization");
    // The count belongs to the server's nonce. As that stays the same, the second use must say 2,
    // in eight digits and without quotes.
    QVERIFY(second.contains(", nc=00000001, "));
    QVERIFY(third.contains(", nc=00000002, "));
    const QRegularExpression clientNonce(u"cnonce=\"([0-9a-f]{32})\""_s);
    QVERIFY(clientNonce.match(QString::fromLatin1(second)).hasMatch());
    // A client nonce used twice would give the same text in both requests, even though the count
    // went on.
    QVERIFY(clientNonce.match(QString::fromLatin1(second)).captured(1) !=
            clientNonce.match(QString::fromLatin1(third)).captured(1));
}

void Test_httpclient::keptContentLimit_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("delivered");

    const qint64 body = 3 * 1024 * 1024;
    // -1 sets no limit, so all 3145728 bytes are kept. 0 is a limit like any other and leaves the
    // page empty.
    QTest::newRow("all") << qint64(-1) << body;
    QTest::newRow("the first 1000 bytes") << qint64(1000) << qint64(1000);
    QTest::newRow("nothing") << qint64(0) << qint64(0);
}

void Test_httpclient::keptContentLimit()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, delivered);

    // A body far larger than one read: every piece still reaches the progress event.
    const qint64 body = 3 * 1024 * 1024;
    HttpScriptServer server(
        HttpScriptServer::reply("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body) +
                                "\r\n\r\n" + QByteArray(body, 'b')));
    HttpClient client;
    // The limit concerns only what is kept for the page event, not what is read from the
    // connection or reported as progress.
    client.setKeptContentLimit(limit);
    qint64 received = 0;
    qint64 pieces = 0;
    connect(&client, &HttpClient::receiveProgress, this,
            [&](qint64 count, qint64, const QByteArray& piece) {
                // The count is a running total and is overwritten, while the pieces are added up.
                // If both reach the body's size, no byte was skipped or reported twice.
                received = count;
                pieces += piece.size();
            });
    QSignalSpy pages(&client, &HttpClient::pageReceived);
    client.get(server.url(u"/"_s));

    // Allows more than the usual five seconds, as the body is large and passes through the event
    // loop in many pieces.
    QVERIFY(pages.wait(20000));
    // The content is the fourth argument of the signal, after the URL, the status and the headers.
    // Its length is the limit, or the full body without one.
    QCOMPARE(pages.first().at(3).toByteArray(), QByteArray(delivered, 'b'));
    QCOMPARE(received, body);
    QCOMPARE(pieces, body);
}

// The sockets on both sides work through the event loop, for which a QCoreApplication without a
// display is enough.
QTEST_GUILESS_MAIN(Test_httpclient)
#include "tst_httpclient.moc"
