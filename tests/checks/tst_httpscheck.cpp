/*
 * Runs the HTTPS check against local TLS servers and compares the one result line it leaves with
 * the verdict a data row expects. A test stores a resource row with addResource(), which also
 * remembers the connection type, and then calls run(), which starts the check of that type and
 * waits for its end; the two have to be called in this order. The URL rule is also tested by
 * itself, by a direct call without a server. Store and check owner are built anew for each data
 * row, while the nginx server for the version tests is started once and shared.
 */
#include "checks/CCheckHTTPSocket.h"
#include "checks/Checks.h"
#include "support/CheckLines.h"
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

// The key that ties a test together: addResource() stores the row under it, and run() starts the
// check and looks up its lines by it. One fixed value is enough, since a test stores a single row
// and init() makes a new store.
const QString kTag = u"2025-03-01 08:00:00...765432"_s;

// Content-Length has to stay equal to the length of the body: "welcome" has 7 characters.
const QByteArray kOk = "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nwelcome";

const QStringList kSuccess{u"0"_s};

// The verdict of a check that failed with a bare error code. codeFailure(108) expects the code
// text followed by ": 108".
QStringList codeFailure(int code)
{
    return failure(SayProject::LogMessageCode() + u": "_s + QString::number(code));
}

} // namespace

// What TLS adds to the HTTP check: the protocol version the connection type names, the
// handshake and certificate failures, and the port rule of the secure check. The verdicts
// themselves are the HTTP check's and are tested with it, over TLS as well.
class Test_httpscheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void versions_data();
    void versions();
    void handshakeFailures_data();
    void handshakeFailures();
    void unreachable_data();
    void unreachable();
    void closedAfterTheRequest_data();
    void closedAfterTheRequest();
    void requestUrl_data();
    void requestUrl();
    void requestedAs_data();
    void requestedAs();

private:
    // Fields given in the last argument take the place of the defaults or are added to them. It
    // also sets the connection type that run() uses.
    void addResource(const QString& connectionType, const QString& address,
                     const Record& fields = {});
    // Returns the result line of the check, or something else when the run itself went wrong: an
    // empty list if the check did not start, a text if it did not end, or the result lines found
    // if there was not exactly one.
    QStringList run();

    NginxServer m_allVersions;
    // Declared before the check owner, so that it is destroyed after it, in the same order that
    // cleanup() keeps.
    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<CheckOwner> m_checks;
    QString m_connectionType;
};

void Test_httpscheck::initTestCase()
{
    // Comes before the tests because the rows that expect success meet the localhost certificate,
    // which the checks in this process have to accept.
    QVERIFY2(TestCertificates::trustInProcess(),
             qPrintable(TestCertificates::instance().errorString()));
    // TLS 1.0 and 1.1 need OpenSSL's lowest security level on both sides.
    m_allVersions.setTls(TestCertificates::instance().localhostFile(),
                         u"TLSv1 TLSv1.1 TLSv1.2 TLSv1.3"_s, u"DEFAULT:@SECLEVEL=0"_s);
    // nginx fills in $ssl_protocol for each connection, so one server with the four versions
    // enabled can answer for each version row.
    QVERIFY2(m_allVersions.start(u"    location /v { return 200 \"$ssl_protocol\"; }"_s),
             qPrintable(m_allVersions.errorString()));
}

void Test_httpscheck::init()
{
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
    m_checks = std::make_unique<CheckOwner>();
}

void Test_httpscheck::cleanup()
{
    // The checks go before the store, the reverse of the order in init(), so that no check is left
    // when the store it was started on goes away.
    m_checks.reset();
    m_store.reset();
}

void Test_httpscheck::addResource(const QString& connectionType, const QString& address,
                                  const Record& fields)
{
    m_connectionType = connectionType;
    // Defaults for a plain GET with a time limit that a local server should not reach. Port is
    // 443, which leaves the URL alone, so a test can put its server's port into the address
    // itself.
    Record record{{u"ConnectionType"_s, connectionType},
                  {u"CheckRunningFlag"_s, u"FALSE"_s},
                  {u"Address"_s, address},
                  {u"Port"_s, u"443"_s},
                  {u"Timeout"_s, u"10000"_s},
                  {u"HTTPRequestDataType"_s, u"GET"_s},
                  {u"HTTPMaxResponseSize"_s, u"6"_s},
                  {u"HTTPSearchResponseDataOptionRegEx"_s, u"FALSE"_s}};
    for (const auto& field : fields) {
        // The old entry goes before the new one is added, so a column stands in the record once.
        // versions() relies on it: its TRUE for the regular expression option replaces the FALSE
        // above. A column without a default, such as HTTPSearchResponseData, is simply appended.
        record.removeIf([&field](const auto& other) { return other.first == field.first; });
        record.append(field);
    }
    QVERIFY(m_store->addResource(kTag, record));
}

QStringList Test_httpscheck::run()
{
    if (!Checks::start(m_connectionType, kTag))
        return {};
    const QStringList result = CheckLines::waitForResult(kTag);
    // Once the check is gone nothing can follow: its one line is all there is.
    if (!m_checks->waitUntilEmpty())
        return {u"the check did not end"_s};
    // Counted only after the check has gone, since a second line could still arrive before that.
    // Handing back the lines found lets the failed comparison show them.
    if (CheckLines::resultsOf(kTag).size() != 1)
        return CheckLines::resultsOf(kTag);
    return result;
}

void Test_httpscheck::versions_data()
{
    QTest::addColumn<QString>("connectionType");
    QTest::addColumn<QString>("search");

    // The patterns are anchored at both ends and escape the dot. Without the "$", "^TLSv1" would
    // also match a page that says "TLSv1.2", and a wrong version would pass.
    QTest::newRow("TLS 1") << "HTTPS (TLS 1)"
                           << "^TLSv1$";
    QTest::newRow("TLS 1.1") << "HTTPS (TLS 1.1)"
                             << "^TLSv1\\.1$";
    QTest::newRow("TLS 1.2") << "HTTPS (TLS 1.2)"
                             << "^TLSv1\\.2$";
    // This type names no single version. The server allows TLS 1.0 to 1.3, so the highest of these
    // is expected.
    QTest::newRow("SSL 2/3 negotiates the best") << "HTTPS (SSL 2/3)"
                                                 << "^TLSv1\\.3$";
    QTest::newRow("letter case ignored") << "https (tls 1.1)"
                                         << "^TLSv1\\.1$";
}

// The page names the version nginx saw, so the search proves it.
void Test_httpscheck::versions()
{
    QFETCH(QString, connectionType);
    QFETCH(QString, search);

    addResource(connectionType, m_allVersions.url(u"/v"_s),
                {{u"HTTPSearchResponseData"_s, search},
                 {u"HTTPSearchResponseDataOptionRegEx"_s, u"TRUE"_s}});
    QCOMPARE(verdict(run()), kSuccess);
}

void Test_httpscheck::handshakeFailures_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("protocols");
    QTest::addColumn<QString>("ciphers");
    QTest::addColumn<QString>("connectionType");
    QTest::addColumn<QStringList>("expected");
    // The host the request names; empty for the server's own address.
    QTest::addColumn<QString>("host");

    // Two codes are expected here: 108 where check and server share no protocol version, and 109
    // where the handshake gets as far as the certificate and the check does not accept it.
    const TestCertificates& certificates = TestCertificates::instance();
    const QString localhost = certificates.localhostFile();
    QTest::newRow("TLS 1.2 against TLS 1.3 only")
        << localhost << "TLSv1.3"
        << ""
        << "HTTPS (TLS 1.2)" << codeFailure(108) << QString();
    QTest::newRow("TLS 1 against TLS 1.2 only") << localhost << "TLSv1.2"
                                                << ""
                                                << "HTTPS (TLS 1)" << codeFailure(108) << QString();
    // Security level 0 lets the server really speak the two old versions. The failure therefore
    // shows that this connection type does not go down to them.
    QTest::newRow("SSL 2/3 against TLS 1.0 and 1.1 only")
        << localhost << "TLSv1 TLSv1.1"
        << "DEFAULT:@SECLEVEL=0"
        << "HTTPS (SSL 2/3)" << codeFailure(108) << QString();
    QTest::newRow("self-signed") << certificates.selfSignedFile() << ""
                                 << ""
                                 << "HTTPS (SSL 2/3)" << codeFailure(109) << QString();
    QTest::newRow("certificate for another name")
        << certificates.otherNameFile() << ""
        << ""
        << "HTTPS (TLS 1.2)" << codeFailure(109) << QString();
    // The common name fits, the subjectAltName does not: the alternative names decide.
    QTest::newRow("alternative name for another host, common name localhost")
        << certificates.otherNameLocalhostCommonNameFile() << ""
        << ""
        << "HTTPS (TLS 1.2)" << codeFailure(109) << u"localhost"_s;
}

void Test_httpscheck::handshakeFailures()
{
    QFETCH(QString, certificate);
    QFETCH(QString, protocols);
    QFETCH(QString, ciphers);
    QFETCH(QString, connectionType);
    QFETCH(QStringList, expected);
    QFETCH(QString, host);

    // Each row gets a server of its own, because certificate, protocols and ciphers are fixed
    // before the start.
    NginxServer server;
    server.setTls(certificate, protocols, ciphers);
    QVERIFY2(server.start({}), qPrintable(server.errorString()));
    // The replacement below relies on url() naming the server as 127.0.0.1. With the host
    // "localhost" the request goes to the same server under the name that the certificate's common
    // name carries.
    QString url = server.url(u"/"_s);
    if (!host.isEmpty())
        url.replace(u"127.0.0.1"_s, host);
    addResource(connectionType, url);
    QCOMPARE(verdict(run()), expected);
}

void Test_httpscheck::unreachable_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("refused") << true << failure(SayProject::LogMessageConnectionRefused());
    QTest::newRow("peer that never answers the handshake")
        << false << failure(SayProject::LogMessageTimeout());
}

void Test_httpscheck::unreachable()
{
    QFETCH(bool, refused);
    QFETCH(QStringList, expected);

    LoopbackServer silent;
    // The silent server accepts connections but has no script to answer with, so the handshake
    // stays open until the time limit. Its object lives to the end of the test and keeps the port
    // open while the check runs.
    const quint16 port = refused ? LoopbackServer::closedPort() : silent.port();
    // The refused row keeps a long limit, so that its verdict can only come from the refusal; the
    // silent row has to wait its limit out and gets a short one.
    addResource(u"HTTPS (TLS 1.2)"_s, u"https://127.0.0.1:%1/"_s.arg(port),
                {{u"Timeout"_s, refused ? u"10000"_s : u"500"_s}});
    QCOMPARE(verdict(run()), expected);
}

void Test_httpscheck::closedAfterTheRequest_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("alert");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("sizeIndex");
    QTest::addColumn<QStringList>("expected");

    // The size index decides what a cut answer means. With "6" the page is wanted and the close
    // ends it, so a status of 0 is reported. With "0" only the headers are wanted, and a close
    // before their end leaves the verdict to the time limit.
    const QStringList noStatus = failure(SayProject::LogMessageHTTPStatusCode() + u": 0"_s);
    const QStringList timeout = failure(SayProject::LogMessageTimeout());
    const QByteArray statusCut = "HTTP/1.1 2";
    // The status line is whole here, but the head does not end. Its row still expects status 0, so
    // a status counts only once the head is complete.
    const QByteArray headCut = "HTTP/1.0 200 OK\r\nContent-Le";
    QTest::newRow("GET") << QByteArray() << true << "GET"
                         << "6" << noStatus;
    QTest::newRow("POST") << QByteArray() << true << "POST"
                          << "6" << noStatus;
    QTest::newRow("headers only") << QByteArray() << true << "GET"
                                  << "0" << timeout;
    // A close that cuts the head leaves the page without status, judged at once.
    QTest::newRow("status line cut, GET") << statusCut << true << "GET"
                                          << "6" << noStatus;
    QTest::newRow("status line cut without the alert, GET") << statusCut << false << "GET"
                                                            << "6" << noStatus;
    QTest::newRow("head cut, POST") << headCut << true << "POST"
                                    << "6" << noStatus;
    QTest::newRow("status line cut, headers only") << statusCut << true << "GET"
                                                   << "0" << timeout;
    // Interim answers go before the answer, and the answer's status is judged, not theirs.
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n";
    QTest::newRow("interim answers, then 200, page")
        << interim + "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nwelcome" << false << "GET"
        << "6" << kSuccess;
    QTest::newRow("interim answers, then 404, headers only")
        << interim + "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found" << false
        << "GET"
        << "0" << failure(SayProject::LogMessageHTTPStatusCode() + u": 404"_s);
}

// A peer that completes the handshake and closes after the request, without a byte of answer,
// within the answer's head or after an answer that interim answers precede, with or without
// TLS's closing alert.
void Test_httpscheck::closedAfterTheRequest()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, alert);
    QFETCH(QString, type);
    QFETCH(QString, sizeIndex);
    QFETCH(QStringList, expected);

    TlsLoopbackServer server(TestCertificates::instance().localhostFile(),
                             TlsLoopbackServer::onRequest([answer, alert](QSslSocket* client) {
                                 // The answer may be empty, and then nothing is written before the
                                 // close. disconnectFromHost() first sends what is still waiting
                                 // and then closes TLS in the regular way, with the alert.
                                 client->write(answer);
                                 if (alert)
                                     client->disconnectFromHost();
                                 else
                                     TlsLoopbackServer::closeWithoutAlert(client);
                             }));
    QVERIFY(server.start());
    const bool timesOut = expected == failure(SayProject::LogMessageTimeout());
    // The long limit shows that a verdict other than the time-out comes from the close.
    addResource(u"HTTPS (SSL 2/3)"_s, u"https://127.0.0.1:%1/"_s.arg(server.port()),
                {{u"HTTPRequestDataType"_s, type},
                 {u"HTTPMaxResponseSize"_s, sizeIndex},
                 {u"Timeout"_s, timesOut ? u"500"_s : u"600000"_s}});
    QCOMPARE(verdict(run()), expected);
    // A received request proves that the handshake was completed, so the verdict belongs to the
    // close after it and not to a failed connection.
    QVERIFY(!server.received().isEmpty());
}

void Test_httpscheck::requestUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("url");

    QTest::newRow("port after the host, path untouched")
        << "https://localhost/index.html" << 8443 << true << "https://localhost:8443/index.html";
    // Without a path the port goes between the host and the "?", not at the end of the URL.
    QTest::newRow("no path, a query")
        << "https://127.0.0.1?a=1" << 8443 << true << "https://127.0.0.1:8443?a=1";
    QTest::newRow("443 leaves the URL alone")
        << "https://localhost/index.html" << 443 << true << "https://localhost/index.html";
    QTest::newRow("0 leaves the URL alone")
        << "https://localhost/index.html" << 0 << true << "https://localhost/index.html";
    // A port in the URL wins over the Port column: 8443 stays and 9000 is not used.
    QTest::newRow("the URL's own port is kept")
        << "https://h:8443/x" << 9000 << true << "https://h:8443/x";
    QTest::newRow("plain HTTP: 80 leaves the URL alone")
        << "http://localhost/x" << 80 << false << "http://localhost/x";
    QTest::newRow("plain HTTP: 443 is a port like any other")
        << "http://localhost/x" << 443 << false << "http://localhost:443/x";
}

void Test_httpscheck::requestUrl()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(bool, secure);
    QFETCH(QString, url);

    // The default port goes with the scheme. With secure false it is 80, so 443 differs from it
    // and is written into the URL as ":443".
    QCOMPARE(CCheckHTTPSocket::requestUrl(address, port, secure ? 443 : 80, secure), url);
}

void Test_httpscheck::requestedAs_data()
{
    QTest::addColumn<QString>("address"); // "%1" stands for the server's port
    QTest::addColumn<bool>("portColumn"); // the server's port in the Port column, else 9000
    QTest::addColumn<QString>("data");
    QTest::addColumn<QByteArray>("requestHead"); // "%1" stands for the server's port

    QTest::newRow("port from the Port column")
        << "https://localhost/index.html" << true << ""
        << QByteArray("GET /index.html HTTP/1.0\r\nHost: localhost:%1\r\n");
    // The address has neither path nor query. The check has to supply the "/" and join the request
    // data to it with "?", which gives "/?a=1".
    QTest::newRow("no path, GET data")
        << "https://127.0.0.1" << true << "a=1"
        << QByteArray("GET /?a=1 HTTP/1.0\r\nHost: 127.0.0.1:%1\r\n");
    QTest::newRow("the URL's own port wins")
        << "https://127.0.0.1:%1/x" << false << ""
        << QByteArray("GET /x HTTP/1.0\r\nHost: 127.0.0.1:%1\r\n");
}

void Test_httpscheck::requestedAs()
{
    QFETCH(QString, address);
    QFETCH(bool, portColumn);
    QFETCH(QString, data);
    QFETCH(QByteArray, requestHead);

    TlsLoopbackServer server(TestCertificates::instance().localhostFile(),
                             TlsLoopbackServer::replyOnRequest(kOk));
    QVERIFY(server.start());
    const QString port = QString::number(server.port());
    // An address without "%1" is left as it is and reaches the server by the Port column. In the
    // row with its own port the column holds 9000, so a check that preferred the column would miss
    // the server.
    addResource(u"HTTPS (TLS 1.2)"_s, address.replace(u"%1"_s, port),
                {{u"Port"_s, portColumn ? port : u"9000"_s}, {u"HTTPRequestData"_s, data}});
    QCOMPARE(verdict(run()), kSuccess);
    // Only the start is compared, as further header lines may follow. The Host line has to carry
    // the port because it is not the default one.
    QVERIFY2(server.received().startsWith(requestHead.replace("%1", port.toLatin1())),
             server.received().constData());
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT stands
// in this source file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(Test_httpscheck)
#include "tst_httpscheck.moc"
