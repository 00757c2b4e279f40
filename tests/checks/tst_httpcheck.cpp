/*
 * Runs the HTTP check from the stored resource to the posted verdict, and the HTTPS check on part
 * of the same rows. A test stores one resource under kTag with addResource, starts its check and
 * waits for the result line through run, and compares the verdict; nginx's access log or a
 * scripted server then tells what was sent. The order matters, because addResource also records
 * the connection type that run starts. Both nginx servers live for the whole run, while the store
 * and the check owner are made anew for every data row. Only the test that sends a body in two
 * parts starts its check itself, as it has to act before the verdict.
 */
#include "checks/Checks.h"
#include "checks/ResponseSearch.h"
#include "platform/HttpClient.h"
#include "support/CheckLines.h"
#include "support/HttpScriptServer.h"
#include "support/LoopbackServer.h"
#include "support/NginxServer.h"
#include "support/StoreFixture.h"
#include "support/TestCertificates.h"
#include "support/TlsLoopbackServer.h"
#include "texts/Texts.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

using CheckLines::failure;
using CheckLines::verdict;

namespace {

const QString kTag = u"2025-03-01 08:00:00...654321"_s;

// The contentSearch rows depend on this text. The third line is full of characters that mean
// something in a pattern, line2 stands alone on its line for the anchors, and no three digits
// follow each other, so that a search for three digits fails.
const QByteArray kPage = "<html>\n<title>Velmoran test page</title>\n"
                         "<p>a.b costs $5 (C:\\dir\\[1]+2=3?)</p>\nline2\n</html>\n";

const QStringList kSuccess{u"0"_s};

// Status 0 stands for an answer that ended before a status could be read; the transport rows
// expect it where the server closes early.
QStringList statusFailure(int status)
{
    return failure(SayProject::LogMessageHTTPStatusCode() + u": "_s + QString::number(status));
}

// The verdict when the search text was found but the status is not accepted. Its message differs
// from the plain status failure, so a test can tell whether the search took place.
QStringList matchedButStatus(int status)
{
    return failure(SayProject::LogMessageReturnValueMatchHTTPStatusCode() + u": "_s +
                   QString::number(status));
}

QByteArray filledBody(qsizetype size)
{
    return QByteArray(size, 'a');
}

// The connection type of the check over TLS, and what nginx logs for it.
const QString kSecureType = u"HTTPS (TLS 1.2)"_s;
// Appended to the expected log lines of the TLS server, which log the protocol version as one more
// field.
const QString kSecureLogEnd = u"|TLSv1.2"_s;

// A prefix for row names: the same row is called "page, 404" without TLS and "TLS, page, 404" with
// it, which keeps the names distinct.
const char* transportName(bool secure)
{
    return secure ? "TLS, " : "";
}

} // namespace

// The HTTP check end to end: resources in the encrypted workspace databases, checked
// against a real nginx and against scripted servers on loopback. The HTTPS check shares
// the verdicts: the rows marked "secure" run it against the same nginx over TLS.
class Test_httpcheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls init and cleanup around every data row, but initTestCase and cleanupTestCase
    // once around the whole run.
    void init();
    void cleanup();

    void statusVerdicts_data();
    void statusVerdicts();
    void contentSearch_data();
    void contentSearch();
    void requestsAsNginxReceivesThem_data();
    void requestsAsNginxReceivesThem();
    void requestHeadersAsSent();
    void basicAuthentication_data();
    void basicAuthentication();
    void digestAuthentication_data();
    void digestAuthentication();
    void sizeLimitBoundaries_data();
    void sizeLimitBoundaries();
    void sizeLimitJudgesThePartReceived_data();
    void sizeLimitJudgesThePartReceived();
    void oneLineWhenTheLimitEndsThePage();
    void transport_data();
    void transport();
    void unreadableAnswerFailsAtOnce_data();
    void unreadableAnswerFailsAtOnce();
    void unlimitedBodyLongerThanWhatIsKept_data();
    void unlimitedBodyLongerThanWhatIsKept();
    void endlessBodyEndsByTheTimeLimit_data();
    void endlessBodyEndsByTheTimeLimit();
    void bodyInTwoPartsIsJudgedWhole_data();
    void bodyInTwoPartsIsJudgedWhole();

private:
    // An HTTP resource; further columns override the defaults.
    void addResource(const QString& address, const Record& fields = {});
    // An HTTPS resource when secure; its Port column is 443 unless given.
    void addResource(bool secure, const QString& address, Record fields = {});
    QStringList run();
    NginxServer& nginx(bool secure) { return secure ? m_tlsNginx : m_nginx; }
    // The access log's lines that came after `seen` lines, once `count` of them are there.
    QStringList newLogLines(const NginxServer& server, qsizetype seen, qsizetype count);

    NginxServer m_nginx;
    NginxServer m_tlsNginx;
    // Taken by addResource from the finished columns, so that run starts the check for the type
    // that was stored.
    QString m_connectionType;
    // Declared before m_checks, as members are destroyed in reverse order: the checks go first,
    // and the state they work on after them.
    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<CheckOwner> m_checks;
};

// Both servers get the same files and locations, so a row can run against either by its secure
// flag alone. When a step fails here, Qt Test runs none of the tests.
void Test_httpcheck::initTestCase()
{
    // Comes first because the TLS rows need a server certificate that the checks in this process
    // accept.
    QVERIFY2(TestCertificates::trustInProcess(),
             qPrintable(TestCertificates::instance().errorString()));
    m_tlsNginx.setTls(TestCertificates::instance().localhostFile());
    for (NginxServer* server : {&m_nginx, &m_tlsNginx}) {
        const QString folder = server->folder();
        QVERIFY(server->addFile(u"www/index.html"_s, kPage));
        QVERIFY(server->addFile(u"www/private/index.html"_s, "staff only\n"));
        QVERIFY(server->addFile(u"www/12000.html"_s, filledBody(12000)));
        // 20000 + 6 + 29994 bytes make 50000. The text begins at byte 20000: past the 10240 bytes
        // of size index 1, but within the 51200 of index 2, which holds the whole page.
        QVERIFY(server->addFile(u"www/50000.html"_s,
                                filledBody(20000) + "NEEDLE" + filledBody(30000 - 6)));
        // The {PLAIN} prefix tells nginx that the password is stored as written, so no hash has to
        // be made.
        QVERIFY(server->addFile(u"htpasswd"_s, "velmoran:{PLAIN}secret\n"));
        // nginx fills its request body variable only where it reads the body, as it does to pass a
        // request on. So /form is proxied to /echo, and the POST rows can find the form in the
        // log. The access log is off for /echo, or each form would leave a second line and upset
        // the counts. The adjacent literals are joined before arg runs, so %1 is replaced wherever
        // it stands in the text; the names with a dollar sign are left for nginx.
        const QString directives =
            u"    location = /status/204 { return 204; }\n"
            "    location = /status/302 { return 302 /index.html; }\n"
            "    location = /status/304 { return 304; }\n"
            "    location = /status/500 { return 500; }\n"
            "    location /private/ { auth_basic \"Velmoran test\";"
            " auth_basic_user_file %1/htpasswd; }\n"
            "    location = /form { proxy_pass $scheme://127.0.0.1:$server_port/echo; }\n"
            "    location = /echo { access_log off; return 200 \"received\\n\"; }\n"_s.arg(folder);
        QVERIFY2(server->start(directives), qPrintable(server->errorString()));
    }
}

void Test_httpcheck::cleanupTestCase()
{
    m_nginx.stop();
    m_tlsNginx.stop();
}

// The store has to be ready before a check can be started, and the owner has to exist before
// Checks::start so that the tests can wait for its checks or search its children.
void Test_httpcheck::init()
{
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
    m_checks = std::make_unique<CheckOwner>();
}

void Test_httpcheck::cleanup()
{
    // Checks that are still running use the store's application state, so they have to end before
    // the store is destroyed.
    m_checks.reset();
    m_store.reset();
    // The ceiling is static and outlives the store. One test lowers it to 16 KiB, and this call
    // after every row keeps that value from reaching the next.
    ResponseSearch::setWindowCeilingForTests(0);
}

// Puts the HTTPS defaults in front of the test's own fields. The other overload lets the last
// value of a column win, so a Port given by the test still replaces the 443 set here. The fields
// are taken by value because they are extended.
void Test_httpcheck::addResource(bool secure, const QString& address, Record fields)
{
    if (secure) {
        fields.prepend({u"Port"_s, u"443"_s});
        fields.prepend({u"ConnectionType"_s, kSecureType});
    }
    addResource(address, fields);
}

// Starts from a full set of defaults and lays the given fields over them in order. With Port 443
// followed by Port 8443 in the fields, the row is stored with 8443, and the default 80 is gone.
void Test_httpcheck::addResource(const QString& address, const Record& fields)
{
    // By default a resource is a GET without login, search text or required status. Size index 6
    // sets no limit on the body, and the time limit is ten seconds.
    QMap<QString, QString> columns{{u"ConnectionType"_s, u"HTTP"_s},
                                   {u"CheckRunningFlag"_s, u"FALSE"_s},
                                   {u"Address"_s, address},
                                   {u"Port"_s, u"80"_s},
                                   {u"Timeout"_s, u"10000"_s},
                                   {u"HTTPRequestDataType"_s, u"GET"_s},
                                   {u"HTTPRequestHeaders"_s, QString()},
                                   {u"HTTPRequestData"_s, QString()},
                                   {u"HTTPAuthenticationUser"_s, QString()},
                                   {u"HTTPAuthenticationPassword"_s, QString()},
                                   {u"RequiredHTTPStatusCode"_s, QString()},
                                   {u"HTTPMaxResponseSize"_s, u"6"_s},
                                   {u"HTTPSearchResponseData"_s, QString()},
                                   {u"HTTPSearchResponseDataOptionRegEx"_s, u"FALSE"_s}};
    // QMap::insert replaces the value of a key that is already there, so every column reaches the
    // row once, however often it was given.
    for (const auto& [column, value] : fields)
        columns.insert(column, value);
    m_connectionType = columns.value(u"ConnectionType"_s);
    Record record;
    for (auto column = columns.cbegin(); column != columns.cend(); ++column)
        record.append({column.key(), column.value()});
    QVERIFY(m_store->addResource(kTag, record));
}

// Gives the fields of the first result line. The list is empty both when no check was started and
// when no result came within the default wait of 20 seconds, so a time limit meant to be reached
// has to be shorter than that.
QStringList Test_httpcheck::run()
{
    if (!Checks::start(m_connectionType, kTag))
        return {};
    return CheckLines::waitForResult(kTag);
}

// Waits at most ten seconds for the lines and then returns whatever is there, so a missing line
// shows in the caller's comparison. With 4 lines seen and 3 expected, it polls until the log holds
// 7.
QStringList Test_httpcheck::newLogLines(const NginxServer& server, qsizetype seen, qsizetype count)
{
    // nginx writes its log line once the response has gone, possibly after the verdict.
    QDeadlineTimer deadline(10000);
    while (server.accessLog().size() < seen + count && !deadline.hasExpired())
        QTest::qWait(10);
    // Everything after the seen lines is returned, not just count of them, so a surplus request
    // that is already logged makes the comparison fail.
    return server.accessLog().mid(seen);
}

void Test_httpcheck::statusVerdicts_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sizeIndex");
    QTest::addColumn<QString>("required");
    QTest::addColumn<QStringList>("expected");

    for (const bool secure : {false, true}) {
        // Index 6 reads the page without a limit, index 0 asks for the headers only. Most statuses
        // are judged alike either way; 304 is not.
        for (const char* index : {"6", "0"}) {
            const bool headersOnly = QByteArrayView(index) == "0";
            // Adds a row and streams its secure flag, so each row below goes on with the path. It
            // returns the QTestData by reference, as streaming has to continue on the same row.
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::addRow("%s%s, %s", transportName(secure),
                                     headersOnly ? "headers only" : "page", name)
                       << secure;
            };
            row("200") << "/index.html" << index << "" << kSuccess;
            row("404") << "/missing.html" << index << "" << statusFailure(404);
            row("404 required, 404") << "/missing.html" << index << "404" << kSuccess;
            // Over TLS the first three rows are enough, since the verdict is shared: 16 rows run
            // without TLS and 6 with it.
            if (secure)
                continue;
            row("302") << "/status/302" << index << "" << kSuccess;
            // A 204 or 304 has no body, which the page verdict never accepts.
            row("204") << "/status/204" << index << "" << statusFailure(204);
            // Headers alone make a 304 a success, while a 204 fails in both modes.
            row("304") << "/status/304" << index << ""
                       << (headersOnly ? kSuccess : statusFailure(304));
            row("500") << "/status/500" << index << "" << statusFailure(500);
            // A required status replaces the usual rule instead of adding to it: a 200, fine by
            // default, fails when 404 is required.
            row("404 required, 200") << "/index.html" << index << "404" << statusFailure(200);
        }
    }
}

void Test_httpcheck::statusVerdicts()
{
    QFETCH(bool, secure);
    QFETCH(QString, path);
    QFETCH(QString, sizeIndex);
    QFETCH(QString, required);
    QFETCH(QStringList, expected);

    addResource(secure, nginx(secure).url(path),
                {{u"HTTPMaxResponseSize"_s, sizeIndex}, {u"RequiredHTTPStatusCode"_s, required}});
    const QStringList fields = run();
    QCOMPARE(verdict(fields), expected);
    // The result line starts with the name of the function to call and the resource's tag,
    // followed by the verdict, the duration and, for a failure only, its message. That makes four
    // fields for a success and five for a failure.
    QCOMPARE(fields.value(0), u"GlobalFunctions.ProcessCheckResults"_s);
    QCOMPARE(fields.value(1), kTag);
    QVERIFY(QRegularExpression(u"^\\d+$"_s).match(fields.value(3)).hasMatch());
    QCOMPARE(fields.size(), expected == kSuccess ? 4 : 5);
    // The row was stored with FALSE, so TRUE is the check's own write, and posting the verdict has
    // not taken it back.
    QCOMPARE(m_store->resourceField(kTag, u"CheckRunningFlag"_s), u"TRUE"_s);
    // The announcement has to come before anything else the check posts for this resource.
    QCOMPARE(CheckLines::of(kTag).first(), u"GlobalFunctions.RefreshWMainCheckStarted\t"_s + kTag);
}

void Test_httpcheck::contentSearch_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("regEx");
    QTest::addColumn<QString>("required");
    QTest::addColumn<QStringList>("expected");

    const QStringList mismatch = failure(SayProject::LogMessageReturnValueMismatch());
    const auto row = [](const char* name, bool secure = false) -> QTestData& {
        return QTest::addRow("%s%s", transportName(secure), name) << secure;
    };
    row("plain, found", true) << "/index.html"
                              << "Velmoran test page" << false << "" << kSuccess;
    row("regex, anchors match at every line", true) << "/index.html"
                                                    << "^line2$" << true << "" << kSuccess;
    // The search text comes from nginx's own error page: a body is searched whatever its status,
    // and the status is looked at after a match.
    row("found, status not accepted", true)
        << "/missing.html"
        << "404 Not Found" << false << "" << matchedButStatus(404);
    row("plain, found") << "/index.html"
                        << "Velmoran test page" << false << "" << kSuccess;
    row("plain, case differs") << "/index.html"
                               << "velmoran Test page" << false << "" << mismatch;
    // This row and the next use the same text. As plain text it needs a real full stop, which the
    // page lacks; as a pattern it matches the blank between the two words.
    row("plain, a full stop is a full stop") << "/index.html"
                                             << "Velmoran.test" << false << "" << mismatch;
    row("regex, a full stop is any character") << "/index.html"
                                               << "Velmoran.test" << true << "" << kSuccess;
    row("plain, characters a pattern would read otherwise")
        << "/index.html"
        << "(C:\\dir\\[1]+2=3?)" << false << "" << kSuccess;
    row("plain, a dollar sign is a dollar sign") << "/index.html"
                                                 << "costs $5 (" << false << "" << kSuccess;
    row("plain, an open parenthesis") << "/index.html"
                                      << "(" << false << "" << kSuccess;
    // A pattern that cannot be compiled has a message of its own, so it is not mistaken for text
    // that was not found. The row above finds the same character as plain text.
    row("regex, invalid") << "/index.html"
                          << "(" << true << "" << failure(SayProject::LogMessageRegExError());
    row("regex, anchors match at every line") << "/index.html"
                                              << "^line2$" << true << "" << kSuccess;
    // In the page a line feed stands between the closing tag and line2, and the full stop must not
    // cover it.
    row("regex, a full stop does not match a line end") << "/index.html"
                                                        << "</p>.line2" << true << "" << mismatch;
    row("regex, no match") << "/index.html"
                           << "\\d{3}" << true << "" << mismatch;
    row("found, status not accepted") << "/missing.html"
                                      << "404 Not Found" << false << "" << matchedButStatus(404);
    row("found, required status") << "/missing.html"
                                  << "404 Not Found" << false << "404" << kSuccess;
    // The page has status 404 and lacks the text. The mismatch is reported and the status is not,
    // so the search decides first.
    row("not found, status not looked at") << "/missing.html"
                                           << "Velmoran" << false << "" << mismatch;
    // The text stands in the body of the 302 itself and not in /index.html, where it points.
    // Finding it shows that the redirection was not followed.
    row("found in a redirection's body") << "/status/302"
                                         << "302 Found" << false << "" << kSuccess;
    row("found in an error page, status 500")
        << "/status/500"
        << "Internal Server Error" << false << "" << matchedButStatus(500);
}

void Test_httpcheck::contentSearch()
{
    QFETCH(bool, secure);
    QFETCH(QString, path);
    QFETCH(QString, search);
    QFETCH(bool, regEx);
    QFETCH(QString, required);
    QFETCH(QStringList, expected);

    addResource(secure, nginx(secure).url(path),
                {{u"HTTPSearchResponseData"_s, search},
                 {u"HTTPSearchResponseDataOptionRegEx"_s, regEx ? u"TRUE"_s : u"FALSE"_s},
                 {u"RequiredHTTPStatusCode"_s, required}});
    QCOMPARE(verdict(run()), expected);
}

// Each row gives a resource and the one line nginx must log for it, so the request is judged by
// what a real server understood. Every row must also succeed, which the test asserts before it
// looks at the log.
void Test_httpcheck::requestsAsNginxReceivesThem_data()
{
    QTest::addColumn<bool>("secure");     // over TLS: "https://", and nginx logs the version
    QTest::addColumn<QString>("address"); // "%1" stands for nginx's port
    QTest::addColumn<bool>("portColumn"); // nginx's port in the Port column, else 80
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("headers");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("sizeIndex");
    QTest::addColumn<QString>("logLine"); // "%1" stands for nginx's port

    // Rows run without TLS unless told otherwise. The data of the first row ends its lines with CR
    // LF, LF and CR in turn; "b" has no equals sign and "=x" has no name, which leaves a=1 and
    // c=3.
    const auto row = [](const char* name, bool secure = false) -> QTestData& {
        return QTest::addRow("%s%s", transportName(secure), name) << secure;
    };
    // request line | Host | Accept | Accept-Language | user | status | body
    row("GET query, lines without a name left out")
        << "http://127.0.0.1:%1/index.html" << false << "GET"
        << ""
        << "a=1\r\nb\nc=3\r=x"
        << "6"
        << "GET /index.html?a=1&c=3 HTTP/1.0|127.0.0.1:%1|*/*|en|-|200|-";
    // The question mark is added because there is data, before it is known whether any line of it
    // can be used.
    row("GET data without any name gives a lone question mark")
        << "http://127.0.0.1:%1/index.html" << false << "GET"
        << ""
        << "b"
        << "6"
        << "GET /index.html? HTTP/1.0|127.0.0.1:%1|*/*|en|-|200|-";
    row("GET query, blanks percent-encoded")
        << "http://127.0.0.1:%1/index.html" << false << "GET"
        << ""
        << "q=two words"
        << "6"
        << "GET /index.html?q=two%20words HTTP/1.0|127.0.0.1:%1|*/*|en|-|200|-";
    row("port from the Port column into a host without a dot")
        << "http://localhost/index.html" << true << "GET"
        << ""
        << "a=1"
        << "6"
        << "GET /index.html?a=1 HTTP/1.0|localhost:%1|*/*|en|-|200|-";
    row("port named in the address wins over the Port column")
        << "http://127.0.0.1:%1/index.html" << true << "GET"
        << ""
        << ""
        << "6"
        << "GET /index.html HTTP/1.0|127.0.0.1:%1|*/*|en|-|200|-";
    // A header given without a value is removed: nginx logs "-" for Accept-Language, while Accept
    // carries the new value.
    row("request headers replace and remove the defaults")
        << "http://127.0.0.1:%1/index.html" << false << "GET"
        << "Accept=text/html\nAccept-Language="
        << ""
        << "6"
        << "GET /index.html HTTP/1.0|127.0.0.1:%1|text/html|-|-|200|-";
    row("POST without data") << "http://127.0.0.1:%1/form" << false << "POST"
                             << ""
                             << ""
                             << "6"
                             << "POST /form HTTP/1.0|127.0.0.1:%1|*/*|en|-|200|";
    for (const bool secure : {false, true}) {
        row("port from the Port column, dotted host", secure)
            << "http://127.0.0.1/index.html" << true << "GET"
            << ""
            << ""
            << "6"
            << "GET /index.html HTTP/1.0|127.0.0.1:%1|*/*|en|-|200|-";
        // The later a=2 replaces the value but keeps the place of a=1, so a still comes before
        // name. The line without an equals sign is dropped, and the blank and the ampersand in the
        // value are percent-encoded, or the ampersand would split the form.
        row("POST form, a later line replaces an earlier value", secure)
            << "http://127.0.0.1:%1/form" << false << "POST"
            << ""
            << "a=1\nname=Jo Doe&Co\na=2\nnoequals"
            << "6"
            << "POST /form HTTP/1.0|127.0.0.1:%1|*/*|en|-|200|a=2&name=Jo%20Doe%26Co";
        // Index 0 turns both request types into HEAD. The form of a POST is left out, but in the
        // next row the query of a GET stays, because it is part of the address.
        row("headers only: HEAD for POST, without the form", secure)
            << "http://127.0.0.1:%1/index.html" << false << "POST"
            << ""
            << "a=1"
            << "0"
            << "HEAD /index.html HTTP/1.0|127.0.0.1:%1|*/*|en|-|200|-";
        row("headers only: HEAD for GET, with the query", secure)
            << "http://127.0.0.1:%1/index.html" << false << "GET"
            << ""
            << "a=1"
            << "0"
            << "HEAD /index.html?a=1 HTTP/1.0|127.0.0.1:%1|*/*|en|-|200|-";
    }
}

void Test_httpcheck::requestsAsNginxReceivesThem()
{
    QFETCH(bool, secure);
    QFETCH(QString, address);
    QFETCH(bool, portColumn);
    QFETCH(QString, type);
    QFETCH(QString, headers);
    QFETCH(QString, data);
    QFETCH(QString, sizeIndex);
    QFETCH(QString, logLine);

    NginxServer& server = nginx(secure);
    const QString port = QString::number(server.port());
    // The rows are written for plain HTTP; for TLS the scheme is changed and the protocol version
    // is added to the end of the log line.
    if (secure) {
        address.replace(u"http://"_s, u"https://"_s);
        logLine += kSecureLogEnd;
    }
    Record fields{{u"HTTPRequestDataType"_s, type},
                  {u"HTTPRequestHeaders"_s, headers},
                  {u"HTTPRequestData"_s, data},
                  {u"HTTPMaxResponseSize"_s, sizeIndex}};
    if (portColumn)
        fields.append({u"Port"_s, port});
    addResource(secure, address.replace(u"%1"_s, port), fields);
    // Counted before the check starts, so that lines logged by earlier rows are not taken for this
    // one's.
    const qsizetype seen = server.accessLog().size();
    QCOMPARE(verdict(run()), kSuccess);
    QCOMPARE(newLogLines(server, seen, 1), QStringList{logLine.replace(u"%1"_s, port)});
}

// Compares the raw bytes of the request, which the access log cannot show: the order of the
// headers, their blanks, and that nothing else is sent.
void Test_httpcheck::requestHeadersAsSent()
{
    HttpScriptServer server(
        HttpScriptServer::reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    // Each line is split at its first equals sign, so X-Probe keeps "a=b". Blanks around the sign
    // are kept on both sides. Accept-Language is removed by its empty value, and lines without a
    // name or an equals sign are dropped, as is the one with a null character in its value. That
    // character survives in the literal because the _s suffix takes the length from the literal
    // and not from a terminator.
    addResource(server.url(u"/"_s),
                {{u"HTTPRequestHeaders"_s, u"Accept=text/html\r\nX-Probe=a=b\rAccept-Language=\n"
                                           "=x\nNoEqualsSign\nX-Spaced = value \n"
                                           "X-Bad=a\u0000b"_s}});
    QCOMPARE(verdict(run()), kSuccess);
    QCOMPARE(
        server.requests(),
        QList<QByteArray>{"GET / HTTP/1.0\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
                          "\r\nAccept: text/html\r\nX-Probe: a=b\r\nX-Spaced :  value \r\n\r\n"});
}

void Test_httpcheck::basicAuthentication_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sizeIndex");
    QTest::addColumn<QString>("required");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("logLines");

    // The first request goes out without credentials, so nginx logs "-" as the user and answers
    // 401. The user name appears only in the requests that answer the challenge.
    const QString challenged = u"GET /private/ HTTP/1.0|127.0.0.1:%1|*/*|en|-|401|-"_s;
    const QString wrong = u"GET /private/ HTTP/1.0|127.0.0.1:%1|*/*|en|velmoran|401|-"_s;
    QTest::newRow("right password")
        << false << "secret"
        << "6"
        << "" << kSuccess
        << QStringList{challenged, u"GET /private/ HTTP/1.0|127.0.0.1:%1|*/*|en|"
                                   "velmoran|200|-"_s};
    // The first request and two answered challenges: three in all, then the 401 is judged.
    for (const bool secure : {false, true}) {
        QTest::addRow("%swrong password", transportName(secure))
            << secure << "wrong"
            << "6"
            << "" << statusFailure(401) << QStringList{challenged, wrong, wrong};
    }
    // The check still answers the challenge twice before it accepts the 401; a required 401 does
    // not make it stop at the first.
    QTest::newRow("wrong password, 401 required")
        << false << "wrong"
        << "6"
        << "401" << kSuccess << QStringList{challenged, wrong, wrong};
    // HEAD requests go through the same three rounds, so only the method in the expected lines
    // changes.
    QString head = wrong;
    head.replace(u"GET"_s, u"HEAD"_s);
    QString headChallenged = challenged;
    headChallenged.replace(u"GET"_s, u"HEAD"_s);
    QTest::newRow("wrong password, headers only")
        << false << "wrong"
        << "0"
        << "" << statusFailure(401) << QStringList{headChallenged, head, head};
}

void Test_httpcheck::basicAuthentication()
{
    QFETCH(bool, secure);
    QFETCH(QString, password);
    QFETCH(QString, sizeIndex);
    QFETCH(QString, required);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, logLines);

    NginxServer& server = nginx(secure);
    addResource(secure, server.url(u"/private/"_s),
                {{u"HTTPAuthenticationUser"_s, u"velmoran"_s},
                 {u"HTTPAuthenticationPassword"_s, password},
                 {u"HTTPMaxResponseSize"_s, sizeIndex},
                 {u"RequiredHTTPStatusCode"_s, required}});
    const qsizetype seen = server.accessLog().size();
    QCOMPARE(verdict(run()), expected);
    // Fills in the port, which is known only once the server runs, and the TLS field where nginx
    // logs one.
    for (QString& line : logLines)
        line = line.arg(server.port()) + (secure ? kSecureLogEnd : QString());
    QCOMPARE(newLogLines(server, seen, logLines.size()), logLines);
}

// The request counts show the rounds: two are the challenge and its accepted answer, three mean
// that a second answer was refused as well and the 401 was judged.
void Test_httpcheck::digestAuthentication_data()
{
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("requests");

    // With qop=auth the answer also covers a client nonce and a request counter; without qop the
    // older, shorter calculation applies. Both forms have to be accepted by the server's own
    // calculation.
    const QByteArray withQop = "Digest realm=\"vlm\", nonce=\"4e6f6e6365\", qop=\"auth\", "
                               "opaque=\"xyz\", algorithm=MD5";
    const QByteArray withoutQop = "Digest realm=\"vlm\", nonce=\"4e6f6e6365\"";
    QTest::newRow("qop=auth") << withQop << "secret" << kSuccess << 2;
    QTest::newRow("without qop") << withoutQop << "secret" << kSuccess << 2;
    QTest::newRow("wrong password") << withQop << "wrong" << statusFailure(401) << 3;
}

void Test_httpcheck::digestAuthentication()
{
    QFETCH(QByteArray, challenge);
    QFETCH(QString, password);
    QFETCH(QStringList, expected);
    QFETCH(int, requests);

    HttpScriptServer server(
        HttpScriptServer::digest(challenge, u"velmoran"_s, u"secret"_s,
                                 "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nwelcome"));
    // The address has a query because the digest is calculated over the whole request target. An
    // answer calculated over the path alone would not match.
    addResource(server.url(u"/private/?page=1"_s), {{u"HTTPAuthenticationUser"_s, u"velmoran"_s},
                                                    {u"HTTPAuthenticationPassword"_s, password}});
    QCOMPARE(verdict(run()), expected);
    QCOMPARE(server.requests().size(), requests);
}

// Checks both sides of each limit. At index 1 a body of 10240 bytes is not beyond the limit, so
// the check goes on waiting and times out, while 10241 bytes end it at once with a success.
void Test_httpcheck::sizeLimitBoundaries_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("sizeIndex");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    // The server sends the body and holds the connection open without announcing a length:
    // only a body beyond the limit ends the check before its time limit, judged on what
    // arrived.
    const int limits[] = {10240, 51200, 102400, 256000, 524288};
    const QStringList timeout = failure(SayProject::LogMessageTimeout());
    for (int index = 1; index <= 5; ++index) {
        const int limit = limits[index - 1];
        for (const bool secure : {false, true}) {
            // The limit is counted the same way over TLS, so one index is enough there.
            if (secure && index > 1)
                break;
            QTest::addRow("%sindex %d at the limit", transportName(secure), index)
                << secure << QString::number(index) << filledBody(limit) << "" << timeout;
            QTest::addRow("%sindex %d one byte over", transportName(secure), index)
                << secure << QString::number(index) << filledBody(limit + 1) << "" << kSuccess;
        }
    }
    // One byte more than the largest limit: index 6 does not stop at it, so only the time limit
    // ends the check.
    QTest::newRow("unlimited") << false << "6" << filledBody(524289) << "" << timeout;
    // Reaching the limit ends the check as a mismatch at once. It does not wait for text that
    // might still come.
    QTest::newRow("text the server has not sent yet")
        << false << "1" << filledBody(10241) << "NEEDLE"
        << failure(SayProject::LogMessageReturnValueMismatch());
    // The text starts at byte 10237, so three of its letters lie within the limit and three beyond
    // it. It is found because the bytes that arrive with the crossing are searched too and not cut
    // off at 10240.
    QTest::newRow("text across the limit") << false << "1" << filledBody(10237) + "NEEDLE"
                                           << "NEEDLE" << kSuccess;
}

void Test_httpcheck::sizeLimitBoundaries()
{
    QFETCH(bool, secure);
    QFETCH(QString, sizeIndex);
    QFETCH(QByteArray, body);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    const QByteArray response = "HTTP/1.0 200 OK\r\n\r\n" + body;
    // Writes the body and leaves the connection open, so that its end cannot serve as the end of
    // the page.
    HttpScriptServer server(
        [response](const QByteArray&, QTcpSocket* client) { client->write(response); });
    TlsLoopbackServer tlsServer(TestCertificates::instance().localhostFile(),
                                TlsLoopbackServer::replyOnRequest(response));
    QVERIFY(tlsServer.start());
    // Only the rows that have to time out get a short limit; in the others a slow transfer must
    // not turn into a time-out.
    addResource(secure,
                secure ? u"https://127.0.0.1:%1/"_s.arg(tlsServer.port()) : server.url(u"/"_s),
                {{u"HTTPMaxResponseSize"_s, sizeIndex},
                 {u"HTTPSearchResponseData"_s, search},
                 {u"Timeout"_s,
                  expected == failure(SayProject::LogMessageTimeout()) ? u"500"_s : u"20000"_s}});
    QCOMPARE(verdict(run()), expected);
}

void Test_httpcheck::sizeLimitJudgesThePartReceived_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sizeIndex");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("required");
    QTest::addColumn<QStringList>("expected");

    // Index 2 allows 51200 bytes, so the 50000 of this page arrive whole and the text in the
    // middle is found.
    QTest::newRow("whole body within the limit") << "/50000.html"
                                                 << "2"
                                                 << "NEEDLE"
                                                 << "" << kSuccess;
    QTest::newRow("status rule on a cut page, 200") << "/50000.html"
                                                    << "1"
                                                    << ""
                                                    << "" << kSuccess;
    // The cut at index 1 does not change the status rule: the 200 is judged against the required
    // 404 just as on a whole page.
    QTest::newRow("status rule on a cut page, required 404") << "/50000.html"
                                                             << "1"
                                                             << ""
                                                             << "404" << statusFailure(200);
    // The page begins with the letter a, so the text is found in the part received, and only then
    // does the status fail.
    QTest::newRow("found on a cut page, required 404") << "/50000.html"
                                                       << "1"
                                                       << "aaa"
                                                       << "404" << matchedButStatus(200);
    QTest::newRow("invalid pattern on a cut page")
        << "/50000.html"
        << "1"
        << "("
        << "" << failure(SayProject::LogMessageRegExError());
}

void Test_httpcheck::sizeLimitJudgesThePartReceived()
{
    QFETCH(QString, path);
    QFETCH(QString, sizeIndex);
    QFETCH(QString, search);
    QFETCH(QString, required);
    QFETCH(QStringList, expected);

    // The only row whose text is meant as a pattern is the one with the lone parenthesis, so the
    // option is taken from the text and needs no column.
    addResource(m_nginx.url(path), {{u"HTTPMaxResponseSize"_s, sizeIndex},
                                    {u"HTTPSearchResponseData"_s, search},
                                    {u"HTTPSearchResponseDataOptionRegEx"_s,
                                     search == u"("_s ? u"TRUE"_s : u"FALSE"_s},
                                    {u"RequiredHTTPStatusCode"_s, required}});
    QCOMPARE(verdict(run()), expected);
}

void Test_httpcheck::oneLineWhenTheLimitEndsThePage()
{
    // The piece that crosses the limit also completes the announced length.
    HttpScriptServer server(HttpScriptServer::reply(
        "HTTP/1.0 200 OK\r\nContent-Length: 12000\r\n\r\n" + filledBody(12000)));
    // 12000 bytes are more than the 10240 of index 1, so passing the limit and completing the page
    // can fall together. Each could end the check, but only one may post.
    addResource(server.url(u"/"_s), {{u"HTTPMaxResponseSize"_s, u"1"_s}});
    QCOMPARE(verdict(run()), kSuccess);
    // Once the check is gone, neither the rest of the page nor its time limit can post.
    QVERIFY(m_checks->waitUntilEmpty());
    QCOMPARE(CheckLines::resultsOf(kTag).size(), 1);
}

void Test_httpcheck::transport_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("sizeIndex");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    const QStringList timeout = failure(SayProject::LogMessageTimeout());
    QTest::newRow("connection refused") << "refused"
                                        << "6"
                                        << "GET"
                                        << "" << failure(SayProject::LogMessageConnectionRefused());
    // Ports end at 65535, so no connection can be tried. The check must report this at once with a
    // code and not run into its time limit.
    QTest::newRow("unusable port") << "port 70000"
                                   << "6"
                                   << "GET"
                                   << "" << failure(SayProject::LogMessageCode() + u": 107"_s);
    QTest::newRow("silent server") << "silent"
                                   << "6"
                                   << "GET"
                                   << "" << timeout;
    QTest::newRow("silent server, headers only") << "silent"
                                                 << "0"
                                                 << "GET"
                                                 << "" << timeout;
    // A headers-only check has no page to judge, so an answer without a complete head leaves it
    // waiting until the time limit. The GET rows below decide at once.
    QTest::newRow("closed before the headers, headers only") << "closes before headers"
                                                             << "0"
                                                             << "GET"
                                                             << "" << timeout;
    // A close that cuts the head leaves the page received so far, without status or body,
    // and that decides at once.
    QTest::newRow("closed before the headers, GET") << "closes before headers"
                                                    << "6"
                                                    << "GET"
                                                    << "" << statusFailure(0);
    QTest::newRow("closed in the status line, GET") << "closes in the status line"
                                                    << "6"
                                                    << "GET"
                                                    << "" << statusFailure(0);
    QTest::newRow("closed in the status line, POST") << "closes in the status line"
                                                     << "6"
                                                     << "POST"
                                                     << "" << statusFailure(0);
    // With a search text the missing page counts as a mismatch, and the status 0 is not reported,
    // because the search decides first.
    QTest::newRow("closed in the status line, search text")
        << "closes in the status line"
        << "6"
        << "GET"
        << "welcome" << failure(SayProject::LogMessageReturnValueMismatch());
    QTest::newRow("closed in the status line, headers only") << "closes in the status line"
                                                             << "0"
                                                             << "GET"
                                                             << "" << timeout;
    // The content search reads a chunked body's data: its framing is no part of it.
    QTest::newRow("whole chunks: the data is searched") << "whole chunks"
                                                        << "6"
                                                        << "GET"
                                                        << "abcdef" << kSuccess;
    // On the wire the two chunks read abc, line end, 3, line end, def. The search text spans that
    // border and would match if the framing were searched as well.
    QTest::newRow("whole chunks: the framing is not")
        << "whole chunks"
        << "6"
        << "GET"
        << "abc\r\n3" << failure(SayProject::LogMessageReturnValueMismatch());
    // The head announces 100 bytes and ten arrive before the close. The status is 200 and the text
    // is among the ten, so the check succeeds.
    QTest::newRow("closed mid-body: the part received is judged") << "closes mid-body"
                                                                  << "6"
                                                                  << "GET"
                                                                  << "first half" << kSuccess;
    QTest::newRow("closed mid-body: text in the missing part")
        << "closes mid-body"
        << "6"
        << "GET"
        << "second half" << failure(SayProject::LogMessageReturnValueMismatch());
    // The body's first line is no chunk size, although the head announces chunks. The body is then
    // searched as plain text from its start.
    QTest::newRow("a plain body under a chunked head is judged whole") << "plain body said chunked"
                                                                       << "6"
                                                                       << "GET"
                                                                       << "Status: OK" << kSuccess;
    // The chunk size says 3, but seven letters follow before the line end. The search still finds
    // the whole word, so the letters after the third are not lost.
    QTest::newRow("chunks that break off: what arrived is judged") << "broken chunks"
                                                                   << "6"
                                                                   << "GET"
                                                                   << "welcome" << kSuccess;
    // Interim answers go before the answer, and the answer's status is judged, not theirs.
    QTest::newRow("interim answers, then 200, page") << "interim, then 200"
                                                     << "6"
                                                     << "GET"
                                                     << "" << kSuccess;
    // The last interim answer is a 103. The verdict names 404, the status of the head that follows
    // it.
    QTest::newRow("interim answers, then 404, headers only") << "interim, then 404"
                                                             << "0"
                                                             << "GET"
                                                             << "" << statusFailure(404);
    // The server would answer with a 200, yet a type other than GET and POST ends in the time-out
    // verdict.
    QTest::newRow("request type neither GET nor POST") << "serves"
                                                       << "6"
                                                       << "PUT"
                                                       << "" << timeout;
    QTest::newRow("closed unanswered, GET") << "closes unanswered"
                                            << "6"
                                            << "GET"
                                            << "" << statusFailure(0);
    QTest::newRow("closed unanswered, POST") << "closes unanswered"
                                             << "6"
                                             << "POST"
                                             << "" << statusFailure(0);
    QTest::newRow("closed unanswered, headers only") << "closes unanswered"
                                                     << "0"
                                                     << "GET"
                                                     << "" << timeout;
    // The reader's cause follows the general message, so the user can see what was wrong with the
    // answer.
    QTest::newRow("unreadable response")
        << "garbage"
        << "6"
        << "GET"
        << "" << failure(SayProject::LogMessageUnreadableAnswer() + u": Not an HTTP status line"_s);
}

void Test_httpcheck::transport()
{
    QFETCH(QString, situation);
    QFETCH(QString, sizeIndex);
    QFETCH(QString, type);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    const bool timesOut = expected == failure(SayProject::LogMessageTimeout());
    // The situations without a branch of their own keep this answer: "serves" gets it as it
    // stands, and in the refused, silent and port rows it is never sent.
    QByteArray response = "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nwelcome";
    if (situation == u"closes before headers")
        response = "HTTP/1.0 200 OK\r\nContent-Le";
    else if (situation == u"closes in the status line")
        response = "HTTP/1.1 2";
    else if (situation == u"whole chunks")
        response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n3\r\ndef\r\n"
                   "0\r\n\r\n";
    else if (situation == u"closes mid-body")
        response = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nfirst half";
    else if (situation == u"broken chunks")
        response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nwelcome\r\n0\r\n\r\n";
    else if (situation == u"plain body said chunked")
        response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nStatus: OK\r\nend\r\n";
    else if (situation == u"garbage")
        response = "SSH-2.0-OpenSSH_9.2\r\n\r\n";
    else if (situation == u"closes unanswered")
        response.clear();
    else if (situation == u"interim, then 200")
        response.prepend("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n");
    else if (situation == u"interim, then 404")
        response = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                   "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found";
    // The silent server takes the request and does nothing, which keeps the connection open. The
    // others write their response and close, even when the response is empty.
    HttpScriptServer server(situation == u"silent"
                                ? HttpScriptServer::Responder([](const QByteArray&, QTcpSocket*) {})
                                : HttpScriptServer::reply(response));
    QString address = server.url(u"/"_s);
    if (situation == u"refused")
        address = u"http://127.0.0.1:%1/"_s.arg(LoopbackServer::closedPort());
    else if (situation == u"port 70000")
        address = u"http://127.0.0.1/"_s;
    addResource(address, {{u"Port"_s, situation == u"port 70000" ? u"70000"_s : u"80"_s},
                          {u"HTTPMaxResponseSize"_s, sizeIndex},
                          {u"HTTPRequestDataType"_s, type},
                          {u"HTTPSearchResponseData"_s, search},
                          // Short only where the time-out is the expected verdict, so that
                          // a loaded machine cannot turn a success into a time-out.
                          {u"Timeout"_s, timesOut ? u"500"_s : u"10000"_s}});
    const QStringList fields = run();
    QCOMPARE(verdict(fields), expected);
    // The limit has to be passed and not merely reached, so the duration posted for a limit of 500
    // is at least 501.
    if (timesOut)
        QVERIFY(fields.value(3).toInt() > 500);
}

void Test_httpcheck::unreadableAnswerFailsAtOnce_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("sizeIndex");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("cause");

    // 71680 bytes in one header are enough to pass the limit of 65536 for the whole head.
    const QByteArray large(70 * 1024, 'a');
    // Each head is paired with the cause the check has to report. The interim 103 is followed by a
    // good answer, which must not rescue it: the size limit holds for interim heads too.
    const struct
    {
        const char* name;
        QByteArray answer;
        const char* cause;
    } heads[] = {
        {"head over 64 KiB", "HTTP/1.1 200 OK\r\nX-Large: " + large + "\r\n\r\nok",
         "Response head larger than 65536 bytes"},
        {"interim 103 over 64 KiB",
         "HTTP/1.1 103 Early Hints\r\nLink: " + large +
             "\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         "Response head larger than 65536 bytes"},
        {"length 4x4", "HTTP/1.1 200 OK\r\nContent-Length: 4x4\r\n\r\nbody",
         "Invalid Content-Length"},
        {"lengths that disagree",
         "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nbody",
         "Invalid Content-Length"},
        {"ICY status line", "ICY 200 OK\r\nicy-name: radio\r\n\r\nbody", "Not an HTTP status line"},
        {"status code 2x0", "HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\nok",
         "Status code is not a number"},
        {"status line without a code", "HTTP/1.1\r\nContent-Length: 2\r\n\r\nok",
         "Status line without a status code"},
    };
    for (const bool secure : {false, true}) {
        for (const auto& [name, answer, cause] : heads) {
            for (const char* index : {"6", "0"}) {
                const bool headersOnly = QByteArrayView(index) == "0";
                // A headers-only request, and a check over TLS, read through the same client:
                // two heads show each.
                const bool shown = QByteArrayView(name) == "head over 64 KiB" ||
                                   QByteArrayView(name) == "status code 2x0";
                // Leaves eleven rows: all seven heads for a page without TLS, and the two shown
                // ones each for headers only and for TLS. TLS together with headers only is
                // skipped.
                if ((secure && headersOnly) || ((secure || headersOnly) && !shown))
                    continue;
                QTest::addRow("%s%s, %s", transportName(secure),
                              headersOnly ? "headers only" : "page", name)
                    << secure << index << answer << QString::fromLatin1(cause);
            }
        }
    }
}

// The server sends what cannot be read and keeps the connection open: waiting could only end
// in the time limit, so the check ends at once, with the reader's cause.
void Test_httpcheck::unreadableAnswerFailsAtOnce()
{
    QFETCH(bool, secure);
    QFETCH(QString, sizeIndex);
    QFETCH(QByteArray, answer);
    QFETCH(QString, cause);

    HttpScriptServer server(
        [answer](const QByteArray&, QTcpSocket* client) { client->write(answer); });
    TlsLoopbackServer tlsServer(TestCertificates::instance().localhostFile(),
                                TlsLoopbackServer::replyOnRequest(answer));
    QVERIFY(tlsServer.start());
    // The ten-minute limit is far longer than the 20 seconds run waits. A check that kept waiting
    // would therefore give no result and fail the test instead of passing late.
    addResource(secure,
                secure ? u"https://127.0.0.1:%1/"_s.arg(tlsServer.port()) : server.url(u"/"_s),
                {{u"HTTPMaxResponseSize"_s, sizeIndex}, {u"Timeout"_s, u"600000"_s}});
    QCOMPARE(verdict(run()), failure(SayProject::LogMessageUnreadableAnswer() + u": "_s + cause));
    // Only when the check is gone is it certain that no second line can follow, so the count comes
    // after this wait.
    QVERIFY(m_checks->waitUntilEmpty());
    QCOMPARE(CheckLines::resultsOf(kTag).size(), 1);
}

void Test_httpcheck::unlimitedBodyLongerThanWhatIsKept_data()
{
    QTest::addColumn<bool>("regEx");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    // A plain text is looked for all the way, a regular expression in the body's first bytes,
    // as many as it keeps.
    QTest::newRow("plain text at the end") << false << "NEEDLE" << kSuccess;
    QTest::newRow("regular expression at the start") << true << "^x{64}" << kSuccess;
    // As a pattern this matches the NEEDLE at the end of the body. It fails only because a pattern
    // is tried on the bytes kept from the start, and the text comes long after them.
    QTest::newRow("regular expression past what is kept")
        << true << "NEED[L]E" << failure(SayProject::LogMessageReturnValueMismatch());
}

void Test_httpcheck::unlimitedBodyLongerThanWhatIsKept()
{
    QFETCH(bool, regEx);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    // Many times what is kept streams by before the text comes.
    ResponseSearch::setWindowCeilingForTests(16 * 1024);
    // 3 MiB are 192 times the 16 KiB set as the ceiling, so the text at the end cannot be within
    // the kept part.
    const qint64 filler = 3 * 1024 * 1024;
    // The announced length counts the six letters of the text after the filler, 3145734 bytes in
    // all, so the check knows when the body is complete.
    LoopbackServer server(LoopbackServer::stream(
        "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(filler + 6) + "\r\n\r\n", filler,
        "NEEDLE"));
    addResource(u"http://127.0.0.1:%1/"_s.arg(server.port()),
                {{u"HTTPMaxResponseSize"_s, u"6"_s},
                 {u"HTTPSearchResponseData"_s, search},
                 {u"HTTPSearchResponseDataOptionRegEx"_s, regEx ? u"TRUE"_s : u"FALSE"_s},
                 {u"Timeout"_s, u"60000"_s}});
    QCOMPARE(verdict(run()), expected);
}

void Test_httpcheck::endlessBodyEndsByTheTimeLimit_data()
{
    QTest::addColumn<QString>("search");

    QTest::newRow("no search text") << "";
    QTest::newRow("search text") << "NEVER";
}

void Test_httpcheck::endlessBodyEndsByTheTimeLimit()
{
    QFETCH(QString, search);

    // A filler of -1 streams without end and the head announces no length. With size index 6
    // neither the length nor the limit can end the check.
    LoopbackServer server(LoopbackServer::stream("HTTP/1.0 200 OK\r\n\r\n", -1));
    addResource(u"http://127.0.0.1:%1/"_s.arg(server.port()),
                {{u"HTTPMaxResponseSize"_s, u"6"_s},
                 {u"HTTPSearchResponseData"_s, search},
                 {u"Timeout"_s, u"1000"_s}});
    QCOMPARE(verdict(run()), failure(SayProject::LogMessageTimeout()));
    QCOMPARE(CheckLines::resultsOf(kTag).size(), 1);
}

void Test_httpcheck::bodyInTwoPartsIsJudgedWhole_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    const QStringList mismatch = failure(SayProject::LogMessageReturnValueMismatch());
    // Chunked, each part is a chunk of its own: the search sees the data, never the framing
    // between the chunks.
    for (const bool chunked : {false, true}) {
        const char* how = chunked ? "chunks" : "pieces";
        // The whole line reads "Status: OKAY". This pattern would match if the first part were
        // judged alone, where the text ends after OK, so a success here would mean a verdict given
        // too early.
        QTest::addRow("%s: $ where the first part ends", how)
            << chunked << "Status: OK$" << mismatch;
        // In the first part nothing follows OK, so the lookahead would be satisfied; in the whole
        // body AY follows and it is not.
        QTest::addRow("%s: lookahead where the first part ends", how)
            << chunked << "OK(?!AY)" << mismatch;
        QTest::addRow("%s: $ where the line ends", how) << chunked << "Status: OKAY$" << kSuccess;
    }
}

void Test_httpcheck::bodyInTwoPartsIsJudgedWhole()
{
    QFETCH(bool, chunked);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    // The server writes the second part only once the check has read the first.
    const QByteArray first = "<html>\nStatus: OK";
    QByteArray second = "AY\nend\n";
    // Set when the request arrives, so the test can write the second part later. A QPointer turns
    // null if the socket is deleted in the meantime.
    QPointer<QTcpSocket> connection;
    // Runs later from the event loop, after second may have been framed below. That does no harm,
    // as only the unchunked branch reads its size, and there it is still the bare seven bytes: 17
    // + 7 gives a Content-Length of 24. Chunked, the first part goes out with its size in
    // hexadecimal, 11 for 17 bytes.
    HttpScriptServer server([&](const QByteArray&, QTcpSocket* client) {
        connection = client;
        if (chunked)
            client->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                          QByteArray::number(first.size(), 16) + "\r\n" + first + "\r\n");
        else
            client->write("HTTP/1.0 200 OK\r\nContent-Length: " +
                          QByteArray::number(first.size() + second.size()) + "\r\n\r\n" + first);
    });
    // Frames the second part as a chunk of its own and adds the empty chunk that ends the body.
    if (chunked)
        second = QByteArray::number(second.size(), 16) + "\r\n" + second + "\r\n0\r\n\r\n";
    addResource(server.url(u"/"_s), {{u"HTTPSearchResponseData"_s, search},
                                     {u"HTTPSearchResponseDataOptionRegEx"_s, u"TRUE"_s}});
    // Started directly and not through run, which would block until the verdict while the second
    // part is still to be sent.
    QVERIFY(Checks::start(m_connectionType, kTag));
    auto* client = m_checks->get()->findChild<HttpClient*>();
    QVERIFY(client);
    qint64 read = 0;
    // The context object of the connection below. It is declared after read and so destroyed
    // before it, which ends the connection before the lambda's reference can dangle.
    QObject listening;
    connect(client, &HttpClient::receiveProgress, &listening,
            [&read](qint64 received, qint64, const QByteArray&) { read = received; });
    // Until the client has reported the 17 bytes of the first part, sending the second could let
    // both arrive together, and the test would prove nothing.
    QTRY_VERIFY(read >= first.size());
    QVERIFY(connection);
    connection->write(second);
    // Qt writes out pending data before it closes the connection, so the second part is not lost.
    connection->disconnectFromHost();
    QCOMPARE(verdict(CheckLines::waitForResult(kTag)), expected);
}

QTEST_GUILESS_MAIN(Test_httpcheck)
#include "tst_httpcheck.moc"
