/*
 * Runs TCP checks against a loopback server inside the test process and compares the lines that a
 * check posts with the expected ones. A test stores a resource with addResource(), starts it and
 * waits for its result through run(), then looks at the verdict, the store or what the server
 * received. The store, the check owner and the search window's ceiling are shared state: init()
 * builds the first two before each test and data row, and cleanup() undoes all three. Most tests
 * are driven by tables, where the expected verdict tells which event ended the check: a match, a
 * close, the size limit or the time limit.
 */
#include "checks/Checks.h"
#include "checks/ResponseSearch.h"
#include "core/CheckOutputLine.h"
#include "platform/TcpSocket.h"
#include "support/CheckLines.h"
#include "support/LoopbackServer.h"
#include "support/StoreFixture.h"
#include "texts/Texts.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

using CheckLines::failure;
using CheckLines::verdict;

namespace {

// One tag serves every test, because each test and each data row gets its own new store.
const QString kTag = u"2025-03-01 08:00:00...123456"_s;
const QString kSlowServer = u"400"_s; // Timeout of checks that are meant to run out

// The store's yes/no columns hold these two words, so a test's bool has to be spelled this way
// before it goes into a record.
QString flag(bool on)
{
    return on ? u"TRUE"_s : u"FALSE"_s;
}

// Failures without a text of their own are reported by number: errorCode(102) gives the code label
// followed by ": 102".
QString errorCode(int code)
{
    return SayProject::LogMessageCode() + u": "_s + QString::number(code);
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
// row, with init() and cleanup() around every row.
class Test_tcpcheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectOnlySucceeds();
    void refusedPortFails();
    void serverClosingEarlyFails();
    void requestLineEnds_data();
    void requestLineEnds();
    void searchTextSplitAcrossWrites();
    void responseSearch_data();
    void responseSearch();
    void sizeLimits_data();
    void sizeLimits();
    void timeLimit_data();
    void timeLimit();
    void lateEventsPostNothing_data();
    void lateEventsPostNothing();
    void unlimitedAnswerIsSearchedAsItFlows_data();
    void unlimitedAnswerIsSearchedAsItFlows();
    void endlessAnswerEndsByTheTimeLimit();

private:
    // A TCP resource on the loopback port; further columns override the defaults.
    void addResource(quint16 port, const Record& fields = {});
    // Gives an empty list if the check can't be started, so a comparison of the verdict fails
    // instead of waiting for a line that won't come.
    QStringList run();

    // Declared before m_checks so that it is also destroyed after it, the same order that
    // cleanup() follows.
    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<CheckOwner> m_checks;
};

void Test_tcpcheck::init()
{
    m_store = std::make_unique<StoreFixture>();
    QVERIFY(m_store->isReady());
    m_checks = std::make_unique<CheckOwner>();
}

// The checks go before the store they were started from. Qt Test calls this after a failed test
// too, so a window ceiling set by one test doesn't carry over to the next.
void Test_tcpcheck::cleanup()
{
    m_checks.reset();
    m_store.reset();
    ResponseSearch::setWindowCeilingForTests(0);
}

void Test_tcpcheck::addResource(quint16 port, const Record& fields)
{
    Record record{{u"ConnectionType"_s, u"TCP"_s},
                  {u"CheckRunningFlag"_s, u"FALSE"_s},
                  {u"Address"_s, u"127.0.0.1"_s},
                  {u"Port"_s, QString::number(port)},
                  {u"Timeout"_s, u"10000"_s},
                  {u"TCPRequestData"_s, QString()},
                  {u"TCPLineEndingsType"_s, u"0"_s},
                  {u"TCPMaxResponseSize"_s, u"5"_s},
                  {u"TCPSearchResponseData"_s, QString()},
                  {u"TCPSearchResponseDataOptionRegEx"_s, u"FALSE"_s}};
    // Overrides replace the value of a default with the same column name. A column that is not
    // among the defaults is passed over, not appended, so a test that needs a new column must
    // first add it to the list above.
    for (const auto& [column, value] : fields) {
        for (auto& field : record) {
            if (field.first == column)
                field.second = value;
        }
    }
    QVERIFY(m_store->addResource(kTag, record));
}

// Only for tests that have nothing to do between the start and the result; the others call
// Checks::start() and waitForResult() themselves.
QStringList Test_tcpcheck::run()
{
    if (!Checks::start(u"TCP"_s, kTag))
        return {};
    return CheckLines::waitForResult(kTag);
}

void Test_tcpcheck::connectOnlySucceeds()
{
    LoopbackServer server;
    addResource(server.port());

    const QStringList fields = run();

    // A result line has four fields: its kind, the tag, the outcome ("0" for success) and a number
    // that differs from run to run, so only its digits are checked.
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields.at(0), CheckOutput::ProcessCheckResults);
    QCOMPARE(fields.at(1), kTag);
    QCOMPARE(fields.at(2), u"0"_s);
    QVERIFY(QRegularExpression(u"^\\d+$"_s).match(fields.at(3)).hasMatch());
    // The line announcing the start has to come before the result, hence first() among all lines
    // of this tag.
    QCOMPARE(CheckLines::of(kTag).first(), CheckOutput::RefreshWMainCheckStarted + u'\t' + kTag);
    // addResource() stored FALSE, so TRUE proves that the flag was written since then.
    QCOMPARE(m_store->resourceField(kTag, u"CheckRunningFlag"_s), u"TRUE"_s);
    QCOMPARE(server.connectionCount(), 1);
    // With empty request data the check connects and sends nothing at all, not even a line end.
    QCOMPARE(server.received(), QByteArray());
}

void Test_tcpcheck::refusedPortFails()
{
    addResource(LoopbackServer::closedPort());
    QCOMPARE(verdict(run()), failure(SayProject::LogMessageConnectionRefused()));
}

// The banner lacks the wanted "OK", so the check goes on waiting until the close ends it. The
// verdict is the close's code 102, not the mismatch that running out of time would give.
void Test_tcpcheck::serverClosingEarlyFails()
{
    LoopbackServer server(LoopbackServer::sendAndClose("220 ready\r\n"));
    addResource(server.port(), {{u"TCPSearchResponseData"_s, u"OK"_s}});
    QCOMPARE(verdict(run()), failure(errorCode(102)));
}

void Test_tcpcheck::requestLineEnds_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("sent");

    // Holds all three kinds of line end, so each type must turn every one of them into its own.
    const QString mixed = u"a\r\nb\rc\nd"_s;
    QTest::newRow("LF") << "0" << mixed << QByteArray("a\nb\nc\nd");
    QTest::newRow("CR LF") << "1" << mixed << QByteArray("a\r\nb\r\nc\r\nd");
    QTest::newRow("CR") << "2" << mixed << QByteArray("a\rb\rc\rd");
    // Only CR followed by LF counts as one line end. In "\n\r" each character stands for itself,
    // so type 1 sends CR LF twice.
    QTest::newRow("LF then CR is two line ends") << "1" << u"x\n\ry"_s << QByteArray("x\r\n\r\ny");
    QTest::newRow("trailing line end kept, none added")
        << "1" << u"QUIT\n"_s << QByteArray("QUIT\r\n");
    // The é is one character in the store but the two bytes C3 A9 on the wire.
    QTest::newRow("no line end, UTF-8")
        << "2" << u"HELO caf\u00e9"_s << QByteArray("HELO caf\xc3\xa9");
}

void Test_tcpcheck::requestLineEnds()
{
    QFETCH(QString, type);
    QFETCH(QString, stored);
    QFETCH(QByteArray, sent);

    LoopbackServer server;
    addResource(server.port(), {{u"TCPRequestData"_s, stored}, {u"TCPLineEndingsType"_s, type}});

    // Without a search text the check succeeds once the request has left.
    QCOMPARE(verdict(run()), QStringList{u"0"_s});
    // The result may be posted before the server has read the bytes, so this comparison is retried
    // until they arrive.
    QTRY_COMPARE(server.received(), sent);
}

// The wanted "server ready" is cut after "ser", so neither write holds it whole; the check must
// keep the first part and search across the seam. The test starts the check itself because it has
// to act between the start and the result.
void Test_tcpcheck::searchTextSplitAcrossWrites()
{
    LoopbackServer server;
    addResource(server.port(), {{u"TCPSearchResponseData"_s, u"server ready"_s}});
    QVERIFY(Checks::start(u"TCP"_s, kTag));
    QVERIFY(server.waitForClient());
    // The socket exists only while the check runs, so it is looked up after the client has
    // connected and before the result can come.
    auto* socket = m_checks->get()->findChild<TcpSocket*>();
    QVERIFY(socket);
    // Connected after the check's own handler, so it fires once the check has read the part.
    QSignalSpy read(socket, &TcpSocket::dataAvailable);
    server.client()->write("+OK POP3 ser");
    // Without this wait the next line would prove nothing, since the check might not have read the
    // first part yet.
    QTRY_VERIFY(read.count() >= 1);
    QVERIFY(CheckLines::resultsOf(kTag).isEmpty());

    server.client()->write("ver ready\r\n");
    QCOMPARE(verdict(CheckLines::waitForResult(kTag)), QStringList{u"0"_s});
}

void Test_tcpcheck::responseSearch_data()
{
    QTest::addColumn<bool>("regEx");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QStringList>("expected");

    const QStringList found{u"0"_s};
    const QStringList mismatch = failure(SayProject::LogMessageReturnValueMismatch());

    QTest::newRow("plain found") << false << "OK" << QByteArray("HTTP/1.0 200 OK\r\n") << found;
    QTest::newRow("plain is case-sensitive") << false << "OK" << QByteArray("ok\r\n") << mismatch;
    QTest::newRow("plain dot is a dot") << false << "a.b" << QByteArray("axb") << mismatch;
    QTest::newRow("plain dot found") << false << "a.b" << QByteArray("xa.by") << found;
    // Nearly every character here has a meaning in regular expressions; a plain search must take
    // them all literally.
    QTest::newRow("plain special characters")
        << false << "C:\\dir[1] costs $5? (no)|{x}^"
        << QByteArray("= C:\\dir[1] costs $5? (no)|{x}^ =") << found;
    QTest::newRow("regex dot is any character") << true << "a.b" << QByteArray("axb") << found;
    QTest::newRow("regex anchored banner")
        << true << "^SSH-2\\.0-\\w+" << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << found;
    // Three digits in a row are one short of the four that the pattern asks for.
    QTest::newRow("regex not matching") << true << "\\d{4}" << QByteArray("abc 123") << mismatch;
    // An unclosed bracket is no valid pattern, and it gets its own message rather than the
    // mismatch.
    QTest::newRow("regex invalid")
        << true << "[" << QByteArray("anything") << failure(SayProject::LogMessageRegExError());
}

void Test_tcpcheck::responseSearch()
{
    QFETCH(bool, regEx);
    QFETCH(QString, search);
    QFETCH(QByteArray, response);
    QFETCH(QStringList, expected);

    LoopbackServer server(LoopbackServer::send(response));
    // The default size index 5 sets no limit, so rows without a match last until this short
    // timeout, which is reported as a mismatch when there is a search text.
    addResource(server.port(), {{u"TCPSearchResponseData"_s, search},
                                {u"TCPSearchResponseDataOptionRegEx"_s, flag(regEx)},
                                {u"Timeout"_s, kSlowServer}});
    QCOMPARE(verdict(run()), expected);
}

void Test_tcpcheck::sizeLimits_data()
{
    QTest::addColumn<QString>("sizeIndex");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    // The server sends `size` bytes and closes: within the limit the close decides (102),
    // beyond it the limit decides before the close is seen.
    const QStringList closed = failure(errorCode(102));
    const QStringList mismatch = failure(SayProject::LogMessageReturnValueMismatch());
    // Bytes allowed by the size indexes 0 to 4; the position in the array is the index that is
    // stored.
    const int limits[] = {10240, 51200, 102400, 256000, 524288};
    for (int index = 0; index < 5; ++index) {
        const QString sizeIndex = QString::number(index);
        const int limit = limits[index];
        QTest::addRow("index %d at the limit", index) << sizeIndex << limit << "NEVER" << closed;
        QTest::addRow("index %d one byte over", index)
            << sizeIndex << limit + 1 << "NEVER" << mismatch;
    }
    // One byte more than the largest limit, yet the close decides, which shows that index 5 has no
    // limit.
    QTest::newRow("unlimited") << "5" << 524289 << "NEVER" << closed;
    // The Z is byte 10241, just past the 10240 allowed, and still gives success: a match wins over
    // the limit.
    QTest::newRow("text beyond the limit is found") << "0" << 10241 << "Z" << QStringList{u"0"_s};
}

void Test_tcpcheck::sizeLimits()
{
    QFETCH(QString, sizeIndex);
    QFETCH(int, size);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    // Exactly `size` bytes with a single Z at the very end, so a search for "Z" succeeds only if
    // the last byte is looked at, and "NEVER" can't match.
    QByteArray response(size - 1, 'a');
    response.append('Z');
    LoopbackServer server(LoopbackServer::sendAndClose(response));
    addResource(server.port(),
                {{u"TCPMaxResponseSize"_s, sizeIndex}, {u"TCPSearchResponseData"_s, search}});
    QCOMPARE(verdict(run()), expected);
}

// The message depends on the search text, not on whether the connection came about. A silent
// server without a search text has no row, because such a check succeeds as soon as it is
// connected.
void Test_tcpcheck::timeLimit_data()
{
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("message");

    const QString timeout = SayProject::LogMessageTimeout();
    const QString mismatch = SayProject::LogMessageReturnValueMismatch();
    QTest::newRow("never connected, no search text") << false << "" << timeout;
    QTest::newRow("never connected, search text") << false << "OK" << mismatch;
    QTest::newRow("silent server, search text") << true << "OK" << mismatch;
}

void Test_tcpcheck::timeLimit()
{
    QFETCH(bool, connects);
    QFETCH(QString, search);
    QFETCH(QString, message);

    LoopbackServer server;
    if (!connects)
        QVERIFY(server.stopAnswering());
    addResource(server.port(), {{u"TCPSearchResponseData"_s, search}, {u"Timeout"_s, u"200"_s}});
    const QStringList fields = run();
    QCOMPARE(verdict(fields), failure(message));
    // The last field is the duration, and after a timeout it must lie above the limit of 200, not
    // merely reach it.
    QVERIFY(fields.at(3).toInt() > 200);
}

void Test_tcpcheck::lateEventsPostNothing_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("regEx");
    QTest::addColumn<QString>("code");

    QTest::newRow("found, then the server closes") << "ready" << false << "0";
    QTest::newRow("invalid pattern, then more data and a close") << "(" << true << "1";
}

void Test_tcpcheck::lateEventsPostNothing()
{
    QFETCH(QString, search);
    QFETCH(bool, regEx);
    QFETCH(QString, code);

    // The flush pushes the first line out on its own, so the check can reach its result there
    // while the second line and the close are still to come.
    LoopbackServer server([](QTcpSocket* client) {
        client->write("ready\r\n");
        client->flush();
        client->write("more\r\n");
        client->disconnectFromHost();
    });
    addResource(server.port(), {{u"TCPSearchResponseData"_s, search},
                                {u"TCPSearchResponseDataOptionRegEx"_s, flag(regEx)}});
    // value() gives an empty string if run() returned nothing, so the test fails cleanly where
    // at() would stop the program.
    QCOMPARE(run().value(2), code);
    // Once the check is gone, neither the server's close nor the time limit can reach it.
    QVERIFY(m_checks->waitUntilEmpty());
    QCOMPARE(CheckLines::resultsOf(kTag).size(), 1);
}

void Test_tcpcheck::unlimitedAnswerIsSearchedAsItFlows_data()
{
    QTest::addColumn<bool>("regEx");
    QTest::addColumn<QString>("search");

    QTest::newRow("plain text") << false << "READY";
    // Matches the same text as the row above, but takes the way of the regular expressions.
    QTest::newRow("regular expression") << true << "READ[Y]";
}

void Test_tcpcheck::unlimitedAnswerIsSearchedAsItFlows()
{
    QFETCH(bool, regEx);
    QFETCH(QString, search);

    // Many times the window streams by before the text comes; it is found all the same.
    ResponseSearch::setWindowCeilingForTests(16 * 1024);
    // 3 MB pass before the text, 192 times the ceiling of 16 KB, so a search that looked only at
    // the start of the answer would miss it. The long timeout below keeps the time limit from
    // deciding first.
    LoopbackServer server(LoopbackServer::stream({}, 3 * 1024 * 1024, "READY\r\n"));
    addResource(server.port(), {{u"TCPMaxResponseSize"_s, u"5"_s},
                                {u"TCPSearchResponseData"_s, search},
                                {u"TCPSearchResponseDataOptionRegEx"_s, flag(regEx)},
                                {u"Timeout"_s, u"60000"_s}});
    QCOMPARE(verdict(run()), QStringList{u"0"_s});
}

// Data keeps coming and no size limit applies, so only the time limit can end this check. If
// arriving data put that limit off, no result would ever be posted.
void Test_tcpcheck::endlessAnswerEndsByTheTimeLimit()
{
    LoopbackServer server(LoopbackServer::stream({}, -1));
    addResource(server.port(), {{u"TCPMaxResponseSize"_s, u"5"_s},
                                {u"TCPSearchResponseData"_s, u"NEVER"_s},
                                {u"Timeout"_s, u"1000"_s}});
    QCOMPARE(verdict(run()), failure(SayProject::LogMessageReturnValueMismatch()));
    QCOMPARE(CheckLines::resultsOf(kTag).size(), 1);
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(Test_tcpcheck)
#include "tst_tcpcheck.moc"
