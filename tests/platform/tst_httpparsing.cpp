/*
 * Runs byte strings and URLs from tables through the response parser, the URL class and the
 * authentication code, and compares what comes out with the expected columns. Slots come in pairs:
 * the one ending in _data fills a table, and its partner fetches one row at a time. Most response
 * tests go through parse(), which builds a new parser for each run, cuts the input into pieces and
 * copies the parser's final state into an Outcome. The same row is run with several piece sizes,
 * so a result that depends on where the network splits the bytes shows up as a failure. No socket
 * is opened, and the rows share no state.
 */
#include "platform/HttpAuth.h"
#include "platform/HttpResponseParser.h"
#include "platform/HttpUrl.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using State = HttpResponseParser::State;

// Table columns and QFETCH need the type known to Qt's meta-type system. The macro specialises a
// Qt template, so it has to stay at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(HttpAuth::Challenge)

namespace {

// Header fields as "name: value" lines, for comparing.
QByteArrayList fieldLines(const HttpHeaders& headers)
{
    QByteArrayList lines;
    // Fields keep the order in which fields() yields them, and a repeated name gives a line of its
    // own, so comparing the lists also checks order and repeats.
    for (const auto& [name, value] : headers.fields())
        lines.append(name + ": " + value);
    return lines;
}

// What one run of the parser left behind, copied out so that it outlives the parser. The order of
// the members matters: parse() fills them by position.
struct Outcome
{
    State state;
    int status;
    // The announced body length, or -1 where none was announced or the chunked coding replaces it.
    qint64 length;
    // All that the feed() calls returned, joined in order.
    QByteArray body;
    QByteArrayList headers;
    // The parser's error text, which the tests expect to be empty for a complete response.
    QString reason;
};

// Feeds the bytes in pieces of `pieceSize` (all at once for 0), then the close if asked: in
// order, or as a reset.
Outcome parse(const QByteArray& input, qsizetype pieceSize, bool close, bool headRequest,
              bool inOrder = true, bool framingKept = false, const QString& fault = {})
{
    HttpResponseParser parser(headRequest);
    // Set before the first byte goes in, so that the whole body is handed out under one setting.
    parser.setChunkFramingKept(framingKept);
    QByteArray body;
    // The largest piece, the last one being shorter where needed: 12 bytes with a pieceSize of 7
    // go in as 7 and 5. An empty input makes no pass through the loop, so the parser then sees
    // nothing but the close.
    const qsizetype step = pieceSize > 0 ? pieceSize : std::max<qsizetype>(1, input.size());
    for (qsizetype at = 0; at < input.size(); at += step)
        body += parser.feed(QByteArrayView(input).sliced(at, std::min(step, input.size() - at)));
    // Without the close, the state returned is the one the bytes alone led to. This is how rows
    // show that a response completes while the connection is still open. The fault text has an
    // effect only together with a close.
    if (close)
        parser.connectionClosed(inOrder, fault);
    return {parser.state(), parser.statusCode(),          parser.contentLength(),
            body,           fieldLines(parser.headers()), parser.errorString()};
}

// The challenge from the Digest example in RFC 2617, with the qop list left to the caller so that
// both forms of the answer can be tested.
HttpAuth::Challenge rfcChallenge(const QByteArray& qop)
{
    HttpAuth::Challenge challenge{"Digest",
                                  {{"realm", "testrealm@host.com"},
                                   {"nonce", "dcd98b7102dd2f0e8b11d0f600bfb0c093"},
                                   {"opaque", "5ccc069c403ebaf9f0171e9517f40e41"}}};
    // An empty argument leaves the parameter out, which is what selects the older answer without a
    // qop; a parameter with an empty value would be a different case. When present, qop ends up
    // behind opaque, while the expected answers name it before opaque, so the answer's order does
    // not follow the challenge's.
    if (!qop.isEmpty())
        challenge.params.append({"qop", qop});
    return challenge;
}

} // namespace

// The parts of the HTTP client that read untrusted text: response heads, WWW-Authenticate
// challenges and the URLs users type, with the Digest answer checked against RFC 2617.
class Test_httpparsing : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots through the meta-object and pairs them by name: the slot ending in
    // _data runs first, then its partner once per row. Renaming only one of a pair would leave
    // QFETCH without its columns.
    void responses_data();
    void responses();
    void headSizeLimit_data();
    void headSizeLimit();
    void endings_data();
    void endings();
    void chunkedBodies_data();
    void chunkedBodies();
    void brokenChunksReadOnFromTheBreak_data();
    void brokenChunksReadOnFromTheBreak();

    void urls_data();
    void urls();
    void portIntoUrl_data();
    void portIntoUrl();

    void challenges_data();
    void challenges();
    void chosenChallenge_data();
    void chosenChallenge();
    void authorizationValues_data();
    void authorizationValues();
};

// Each row gives the input, whether the connection closes after it and whether the request was
// HEAD, then the expected outcome. States travel as int, so the enum needs no meta-type of its
// own.
void Test_httpparsing::responses_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("headRequest");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArrayList>("headers");

    const int complete = int(State::Complete);
    const int body = int(State::Body);
    const int failed = int(State::Failed);
    const QByteArrayList none;

    // Ten bytes follow the head, but only the five announced ones are handed out. The row has no
    // close, so the count alone must complete the response.
    QTest::newRow("length ends the body, extra bytes dropped")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA") << false << false
        << complete << 200 << qint64(5) << QByteArray("hello")
        << QByteArrayList{"Content-Length: 5"};
    // The length stays -1 and only the close can complete this response. The next row sends the
    // same bytes without it and must remain in Body.
    QTest::newRow("no length: the body runs until the close")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\nabc") << true << false << complete << 200
        << qint64(-1) << QByteArray("abc") << none;
    QTest::newRow("no length, still open")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\nabc") << false << false << body << 200 << qint64(-1)
        << QByteArray("abc") << none;
    // The three bytes that arrived still count as body: being cut short does not take back what
    // was already handed out.
    QTest::newRow("closed within the announced length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << true << false
        << int(State::CutShort) << 200 << qint64(10) << QByteArray("abc")
        << QByteArrayList{"Content-Length: 10"};
    QTest::newRow("bare LF line ends")
        << QByteArray("HTTP/1.0 404 Not Found\nServer: x\n\nbody") << true << false << complete
        << 404 << qint64(-1) << QByteArray("body") << QByteArrayList{"Server: x"};
    QTest::newRow("blank lines before the status line")
        << QByteArray("\r\n\r\nHTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n") << false << false
        << complete << 200 << qint64(0) << QByteArray() << QByteArrayList{"Content-Length: 0"};
    // Completes at the blank line without a close, and the bytes after it are not handed out,
    // although no length says that the body is empty.
    QTest::newRow("status without reason, 204 has no body")
        << QByteArray("HTTP/1.1 204\r\n\r\nnot a body") << false << false << complete << 204
        << qint64(-1) << QByteArray() << none;
    // The announced 10 is still reported as the length, but no body bytes are awaited, so the
    // response is complete with the head.
    QTest::newRow("304 has no body whatever its length")
        << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n") << false << false
        << complete << 304 << qint64(10) << QByteArray() << QByteArrayList{"Content-Length: 10"};
    QTest::newRow("HEAD response has no body whatever its length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n") << false << true << complete
        << 200 << qint64(10) << QByteArray() << QByteArrayList{"Content-Length: 10"};
    QTest::newRow("status code of four digits")
        << QByteArray("HTTP/1.1 3000 Odd\r\n\r\n") << true << false << complete << 3000
        << qint64(-1) << QByteArray() << none;
    // The protocol name is matched in lower case too, and runs of blanks count as one separator.
    QTest::newRow("blanks between the words")
        << QByteArray("http/1.0   302   Found\r\nLocation: /x\r\n\r\n") << true << false << complete
        << 302 << qint64(-1) << QByteArray() << QByteArrayList{"Location: /x"};
    // The line without a colon and the one with nothing before its colon are dropped without
    // failing the head. The indented line joins the field before it with a single space, giving
    // "one two", and blanks on either side of a colon and at the end of a value are trimmed.
    QTest::newRow("lines without a name are passed over, folded lines continue")
        << QByteArray("HTTP/1.0 200 OK\r\nnonsense\r\n: empty\r\nX-A: one\r\n  two\r\n"
                      "X-B :\tthree \r\n\r\n")
        << true << false << complete << 200 << qint64(-1) << QByteArray()
        << QByteArrayList{"X-A: one two", "X-B: three"};
    // Interim answers (1xx but 101) go before the answer and are read past, their fields too.
    QTest::newRow("interim answers before the answer")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-A: 1\r\n\r\n"
                      "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokNO")
        << false << false << complete << 200 << qint64(2) << QByteArray("ok")
        << QByteArrayList{"Content-Length: 2"};
    // The length "five" would fail a final answer, as a later row shows, but an interim answer's
    // fields are not evaluated. The extra empty line before the next status line is skipped, as it
    // is at the very start.
    QTest::newRow("interim answer with a length of its own, bare LF")
        << QByteArray("HTTP/1.1 100 Continue\nContent-Length: five\n\n\r\n"
                      "HTTP/1.0 404 Not Found\n\nbody")
        << true << false << complete << 404 << qint64(-1) << QByteArray("body") << none;
    QTest::newRow("interim answer before the answer to HEAD")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n")
        << false << true << complete << 200 << qint64(10) << QByteArray()
        << QByteArrayList{"Content-Length: 10"};
    // After the interim answer the parser is back in Head with status 0 and no fields, so the 100
    // is not reported. The unfinished line "HTTP/1.1 200" gives no status until its line end
    // arrives.
    QTest::newRow("interim answer, the answer still to come")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200") << false << false
        << int(State::Head) << 0 << qint64(-1) << QByteArray() << none;
    // 101 switches to another protocol: no answer follows that this client could read.
    QTest::newRow("101 ends the answer")
        << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nnot HTTP") << false
        << false << complete << 101 << qint64(-1) << QByteArray() << QByteArrayList{"Upgrade: x"};
    // Both the list "2, 2" and the second field are examined, and since all the values agree the
    // length is 2. The fields themselves are reported as they came, not merged.
    QTest::newRow("equal lengths repeated")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nokNO")
        << false << false << complete << 200 << qint64(2) << QByteArray("ok")
        << QByteArrayList{"Content-Length: 2, 2", "Content-Length: 2"};

    // Adds a row that must end in Failed. responses() checks nothing beyond the state for such
    // rows, so the remaining columns are filled only because a row needs a value for each of them.
    const auto failedHead = [&](const char* name, const QByteArray& input, bool close) {
        QTest::newRow(name) << input << close << false << failed << 0 << qint64(-1) << QByteArray()
                            << none;
    };
    failedHead("not HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false);
    // Only empty lines may come before the status line. Any other text fails the response, even
    // though a good status line follows.
    failedHead("text before the status line", "X\r\n\r\nHTTP/1.0 200 OK\r\n\r\n", false);
    failedHead("lengths that disagree",
               "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", false);
    failedHead("length not a number", "HTTP/1.1 200 OK\r\nContent-Length: five\r\n\r\n", false);
    failedHead("negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false);
    // Twenty nines are about 10^20, while a signed 64-bit number ends near 9.2 * 10^18. The value
    // must be refused, not wrapped or clamped to some other length.
    failedHead("length beyond 64 bits",
               "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", false);
    // These end in CutShort, not Failed: the bytes were acceptable so far, but the connection
    // ended too early. Unlike the failed rows, they have all their columns compared, so neither
    // the field of an unfinished head nor that of an interim answer may be reported.
    for (const auto& [name, input] :
         {std::pair{"closed before the head ended", QByteArray("HTTP/1.0 200 OK\r\nServer: x")},
          std::pair{"closed before anything came", QByteArray()},
          std::pair{"closed after an interim answer",
                    QByteArray("HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\n")}})
        QTest::newRow(name) << input << true << false << int(State::CutShort) << 0 << qint64(-1)
                            << QByteArray() << none;
    // The size of 5 has to be given: built from the pointer alone, the array would stop at the
    // first NUL and the row would test an empty input.
    failedHead("NUL instead of a status line", QByteArray("\0\0\0\n\n", 5), false);
    // A status line whose code is no number tells nothing of how the server answered.
    failedHead("status code not a number", "HTTP/1.1 abc OK\r\n\r\nx", true);
    failedHead("status code 2x0", "HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\nok", false);
    failedHead("status code beyond 32 bits", "HTTP/1.1 99999999999999999999 X\r\n\r\n", true);
    failedHead("status code beyond 64 bits", "HTTP/1.1 99999999999999999999999999 X\r\n\r\n", true);
    failedHead("status line of one word", "HTTP/1.1\r\n\r\n", true);
    // An interim answer is passed over only once its code has been read as a number. With "1x3"
    // the response fails, and the good answer behind it is not looked for.
    failedHead("interim answer with a code that is no number",
               "HTTP/1.1 1x3 Early\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", false);
    failedHead("no status line after an interim answer",
               "HTTP/1.1 100 Continue\r\n\r\nX\r\n\r\nHTTP/1.0 200 OK\r\n\r\n", false);
}

void Test_httpparsing::responses()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, close);
    QFETCH(bool, headRequest);
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(qint64, length);
    QFETCH(QByteArray, body);
    QFETCH(QByteArrayList, headers);

    // However the bytes are cut, the outcome is the same.
    for (const qsizetype pieceSize : {0, 1, 2, 3, 7}) {
        // A pieceSize of 0 feeds everything at once, while 1 puts a cut between any two bytes,
        // including the CR and LF of a line end and the two line ends that close a head.
        const Outcome outcome = parse(input, pieceSize, close, headRequest);
        // Names the piece size in the failure message, which the row name alone would not tell.
        const QByteArray where = "pieces of " + QByteArray::number(pieceSize);
        QVERIFY2(int(outcome.state) == state, where);
        // After a failure only the state is promised, so the other columns are not compared and
        // the loop goes on to the next piece size.
        if (outcome.state == State::Failed)
            continue;
        QVERIFY2(outcome.status == status, where);
        QVERIFY2(outcome.length == length, where);
        QVERIFY2(outcome.body == body, where);
        QVERIFY2(outcome.headers == headers, where);
    }
}

// A headSize counts the whole head, from the status line through the blank line. A negative value
// stands for the same size with interim answers sent first.
void Test_httpparsing::headSizeLimit_data()
{
    QTest::addColumn<qsizetype>("headSize");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<int>("state");

    const qsizetype limit = HttpResponseParser::MaxHeadBytes;
    QTest::newRow("at the limit") << limit << true << int(State::Complete);
    QTest::newRow("one byte over") << limit + 1 << true << int(State::Failed);
    // The head never ends and the connection is not closed, so the parser has to fail on size
    // alone instead of collecting the line without bound.
    QTest::newRow("endless header line") << limit * 4 << false << int(State::Failed);
    // Each head has the limit to itself: interim answers before it do not count.
    QTest::newRow("at the limit after interim answers") << -limit << true << int(State::Complete);
}

void Test_httpparsing::headSizeLimit()
{
    QFETCH(qsizetype, headSize);
    QFETCH(bool, ends);
    QFETCH(int, state);

    // The sign must be read before the next line removes it.
    const bool interimFirst = headSize < 0;
    headSize = std::abs(headSize);
    // A length of 0 lets the response complete as soon as the head ends, so Complete here means
    // that the head was accepted.
    const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nX-Filler: ";
    const QByteArray end = ends ? "\r\n\r\n" : "";
    // The filler makes up whatever is missing. The start takes 46 bytes and the end 4, so a head
    // of 65536 bytes gets 65486 filler bytes. Without an end the filler simply takes those 4 bytes
    // as well.
    const QByteArray head = start + QByteArray(headSize - start.size() - end.size(), 'a') + end;
    // Checks the arithmetic above before the parser is involved, since a head that is off by one
    // would make the rows at the limit meaningless.
    QCOMPARE(head.size(), headSize);
    // Each interim head is a little over half the limit, so two of them together exceed it. If the
    // parser carried its count from one head to the next, the row would fail before the final
    // answer was read.
    const QByteArray interim = "HTTP/1.1 102 Processing\r\nX-Filler: " +
                               QByteArray(HttpResponseParser::MaxHeadBytes / 2, 'b') + "\r\n\r\n";
    const QByteArray input = interimFirst ? interim + interim + head : head;
    // With pieces of 1000 bytes the limit is crossed after many calls, so the size has to be
    // tracked over the whole head and not per call.
    for (const qsizetype pieceSize : {0, 1000})
        QCOMPARE(int(parse(input, pieceSize, false, false).state), state);
}

// The rows vary how the connection ends against how much of the response had arrived. Both the
// state and the exact text of the reason are expected values, so rewording a message in the parser
// means changing it here too.
void Test_httpparsing::endings_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("inOrder");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("reason");

    const QByteArray unannounced = "HTTP/1.0 200 OK\r\n\r\nabc";
    // Only the head: the rows append three, two or no body bytes to it.
    const QByteArray announced = "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n";
    const int complete = int(State::Complete);
    const int cutShort = int(State::CutShort);
    QTest::newRow("no length, closed in order")
        << unannounced << true << QString() << complete << QString();
    // The same bytes as in the row above. Only an orderly close shows that a body without a length
    // is whole, because after a reset the missing part could not be noticed.
    QTest::newRow("no length, reset")
        << unannounced << false << QString() << cutShort
        << "Connection ended without an orderly close; the body had no announced length";
    // The third byte already completed the response, so what happens to the connection afterwards
    // no longer changes the outcome.
    QTest::newRow("length reached, then reset")
        << announced + "abc" << false << QString() << complete << QString();
    // An orderly close does not make up for missing bytes: the announced length decides.
    QTest::newRow("length short, closed in order")
        << announced + "ab" << true << QString() << cutShort
        << "Connection closed after 2 of the 3 announced body bytes";
    QTest::newRow("head only, closed in order")
        << announced << true << QString() << cutShort
        << "Connection closed after 0 of the 3 announced body bytes";
    QTest::newRow("head cut, closed in order")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Le") << true << QString() << cutShort
        << "Connection closed before the response head was complete";
    QTest::newRow("nothing, closed in order")
        << QByteArray() << true << QString() << cutShort
        << "Connection closed before the response head was complete";
    QTest::newRow("204 without a body, reset") << QByteArray("HTTP/1.0 204 No Content\r\n\r\n")
                                               << false << QString() << complete << QString();
    // The connection tells why it did not end in order, when it knows.
    QTest::newRow("no length, closed inside a TLS record")
        << unannounced << false << u"Connection closed inside a TLS record"_s << cutShort
        << "Connection closed inside a TLS record; the body had no announced length";
    // Nothing is left to wait for after the head, so the reset comes too late to matter.
    QTest::newRow("length 0, reset") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")
                                     << false << QString() << complete << QString();
}

// A response ends well only where its end is known and reached: the announced length, or
// without one the peer's orderly close. Any other end cuts it short, and says where.
void Test_httpparsing::endings()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, inOrder);
    QFETCH(QString, fault);
    QFETCH(int, state);
    QFETCH(QString, reason);

    // The count in "2 of the 3" must come out the same when the bytes arrive one by one, so it has
    // to be a total over all calls.
    for (const qsizetype pieceSize : {0, 1, 3}) {
        const Outcome outcome = parse(input, pieceSize, true, false, inOrder, false, fault);
        QCOMPARE(int(outcome.state), state);
        QCOMPARE(outcome.reason, reason);
    }
}

// Covers where a chunked body ends, what its framing may look like and how it fails. Each row
// carries two expected bodies, because chunkedBodies() runs it both with the framing kept and with
// it removed.
void Test_httpparsing::chunkedBodies_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("headRequest");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");

    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const int complete = int(State::Complete);
    const int cutShort = int(State::CutShort);
    const int failed = int(State::Failed);
    // The reason expected where nothing went wrong: an empty text.
    const QString open;
    // `body` is the body as it came, chunk lines and trailer included; `data` is what the
    // chunks hold, the body as the server sent it.
    const auto row = [&](const char* name, const QByteArray& body, const QByteArray& data,
                         const QByteArray& after, bool close, int state, const QString& reason) {
        // The bytes in `after` follow the end of the body and must appear in neither expected
        // body. A failed row gets an empty body, which chunkedBodies() does not compare.
        QTest::newRow(name) << chunked + body + after << close << false << state
                            << (state == failed ? QByteArray() : body) << data << reason;
    };

    row("ends at the last chunk, connection still open", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
        "hello world", "NEXT", false, complete, open);
    // "A" is hexadecimal for the ten digits that follow. What stands behind the first semicolon is
    // ignored, even with a quoted semicolon in it, and "000" is as good a last chunk as "0".
    row("extension, capitals, leading zeros, bare LF", "A ; name=\"v;x\"\r\n0123456789\r\n000\n\n",
        "0123456789", {}, false, complete, open);
    row("trailer fields", "5\r\nhello\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n", "hello", "NEXT", false,
        complete, open);
    // Two characters and 4093 fillers make 4095, or 4096 with the CR. The row over the limit has
    // one filler more. Changing how the parser counts the line end would move this boundary by a
    // byte.
    row("size line at its limit",
        "1;" + QByteArray(HttpResponseParser::MaxChunkLineBytes - 3, 'e') + "\r\nx\r\n0\r\n\r\n",
        "x", {}, false, complete, open);
    // Behind the size line come 3 bytes of "X: ", 65530 fillers and the line ends, which makes
    // 65536 bytes without the final LF. One filler more must fail, as a later row shows.
    row("trailer at its limit",
        "0\r\nX: " + QByteArray(HttpResponseParser::MaxHeadBytes - 6, 't') + "\r\n\r\n", {}, {},
        false, complete, open);
    // "b" is 11, exactly the length of the text that looks like a small chunked body of its own.
    // Data has to be taken by count and never searched for line ends, or the body would stop too
    // early.
    row("data holding line ends and size lines", "b\r\n1\r\nx\r\n0\r\n\r\n\r\n0\r\n\r\n",
        "1\r\nx\r\n0\r\n\r\n", {}, false, complete, open);
    row("closed inside a chunk", "5\r\nhel", "hel", {}, true, cutShort,
        u"Connection closed before the end of the chunked body"_s);
    // All the data announced so far has arrived, but without the chunk of size 0 the end is not
    // known, so even an orderly close cuts the body short.
    row("closed before the last chunk", "5\r\nhello\r\n", "hello", {}, true, cutShort,
        u"Connection closed before the end of the chunked body"_s);
    // The last chunk alone is not the end either: the empty line after the trailer is still
    // missing.
    row("closed inside the trailer", "0\r\nX-Sum: 1\r\n", {}, {}, true, cutShort,
        u"Connection closed before the end of the chunked body"_s);
    // The size must be valid as a whole. Reading the leading 5 and ignoring the "g" would hide a
    // broken framing.
    row("size not hexadecimal", "5g\r\nhello\r\n0\r\n\r\n", {}, {}, false, failed,
        u"Invalid chunk size"_s);
    row("size with a sign", "+5\r\nhello\r\n0\r\n\r\n", {}, {}, false, failed,
        u"Invalid chunk size"_s);
    // Empty lines are skipped before a status line, but not before a chunk size.
    row("empty size line", "\r\n5\r\nhello\r\n0\r\n\r\n", {}, {}, false, failed,
        u"Invalid chunk size"_s);
    // A 1 and fifteen zeros in hexadecimal is 2^60, the smallest value that no longer fits in 60
    // bits.
    row("size beyond 60 bits", "1000000000000000\r\nx", {}, {}, false, failed,
        u"Invalid chunk size"_s);
    // Two bytes are taken as data, and the next one is an "l" where a line end has to stand.
    row("data longer than its size", "2\r\nhello\r\n0\r\n\r\n", {}, {}, false, failed,
        u"Chunk data not followed by a line end"_s);
    row("size line over its limit",
        "1;" + QByteArray(HttpResponseParser::MaxChunkLineBytes - 2, 'e') + "\r\nx\r\n0\r\n\r\n",
        {}, {}, false, failed, u"Chunk size line longer than 4096 bytes"_s);
    // No line end ever comes and the connection stays open, so the limit itself has to stop the
    // reading.
    row("endless size line", "1;" + QByteArray(4 * HttpResponseParser::MaxChunkLineBytes, 'e'), {},
        {}, false, failed, u"Chunk size line longer than 4096 bytes"_s);
    row("trailer over its limit",
        "0\r\nX: " + QByteArray(HttpResponseParser::MaxHeadBytes - 5, 't') + "\r\n\r\n", {}, {},
        false, failed, u"Chunk trailer larger than 65536 bytes"_s);

    const QByteArray body = "5\r\nhello\r\n0\r\n\r\n";
    // The length of 3 is ignored: the body runs to its last chunk, and chunkedBodies() expects the
    // reported length to be -1. This row and those below write out their own table entries because
    // row() has a fixed head and is never a HEAD request.
    QTest::newRow("chunked overrides a length")
        << "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n" + body
        << false << false << complete << body << QByteArray("hello") << open;
    // The codings of several fields count as one list in order, and the last name decides, in any
    // letter case.
    QTest::newRow("chunked as the last of the codings")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: x, Chunked\r\n\r\n" +
               body
        << false << false << complete << body << QByteArray("hello") << open;
    // With gzip last, the chunk lines are not read as framing, so both expected bodies are the raw
    // bytes. The length of 3 is ignored here as well: had it counted, the body would end after "5"
    // and its line end.
    QTest::newRow("another coding last: the body runs until the close")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\nContent-Length: 3\r\n\r\n" + body
        << true << false << complete << body << body << open;
    QTest::newRow("HEAD: no body")
        << chunked << false << true << complete << QByteArray() << QByteArray() << open;
    QTest::newRow("304: no body")
        << QByteArray("HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n") << false
        << false << complete << QByteArray() << QByteArray() << open;
}

// `body` is what follows the head, and `data` is what the reader must get. The two differ only by
// the framing that was read correctly before the break.
void Test_httpparsing::brokenChunksReadOnFromTheBreak_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("a plain body under a chunked head")
        << QByteArray("Status: OK\r\nsecond line\r\n")
        << QByteArray("Status: OK\r\nsecond line\r\n");
    // The first chunk is good, so its size line and the line end after its data are removed. "zz"
    // is no size, and from its first byte on everything is body.
    QTest::newRow("a size that is no number after a chunk")
        << QByteArray("3\r\nabc\r\nzz\r\nmore") << QByteArray("abczz\r\nmore");
    // The size line was valid and stays removed. "wel" goes out as data, and where a line end
    // should follow comes "come", so the rest is passed on as it is, including what looks like a
    // last chunk.
    QTest::newRow("data longer than its size")
        << QByteArray("3\r\nwelcome\r\n0\r\n\r\n") << QByteArray("welcome\r\n0\r\n\r\n");
    // The CR may be the start of the expected line end until the X arrives, possibly in a later
    // piece. It must then be handed out and not lost.
    QTest::newRow("a carriage return and more after a chunk's data")
        << QByteArray("3\r\nabc\rX\r\n") << QByteArray("abc\rX\r\n");
    // At 4098 characters the line is over the limit. All of it has to come out, so the parser must
    // still have the part it had read before giving up on it.
    const QByteArray longLine = "1;" + QByteArray(HttpResponseParser::MaxChunkLineBytes, 'e');
    QTest::newRow("a size line over its limit") << longLine + "\r\nx\r\n" << longLine + "\r\nx\r\n";
}

// A reader that reads on where the chunk framing breaks gets the body from the first byte of
// the line that broke it, in whatever pieces the line came: a server that announces chunks
// and sends a plain body loses nothing of it.
void Test_httpparsing::brokenChunksReadOnFromTheBreak()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, data);

    const QByteArray input = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + body;
    // The loop below steps by this number directly, so 0 would never end. The 100000 is larger
    // than any of the inputs and feeds them at once.
    for (const qsizetype pieceSize : {1, 2, 3, 7, 1000, 100000}) {
        // parse() does not offer the read-on setting, so the feeding loop is repeated here with a
        // parser of its own.
        HttpResponseParser parser(false);
        parser.setReadOnWhenFramingBreaks(true);
        QByteArray received;
        for (qsizetype at = 0; at < input.size(); at += pieceSize)
            received += parser.feed(
                QByteArrayView(input).sliced(at, std::min(pieceSize, input.size() - at)));
        parser.connectionClosed(true, {});
        QCOMPARE(received, data);
        // The final state is left open apart from this: reading on must not count as a failure.
        QVERIFY(parser.state() != HttpResponseParser::State::Failed);
    }
}

// A chunked body ends at its last chunk and the empty line after its trailer, also while the
// connection stays open; its size lines and trailer are bounded, and a framing that cannot be
// read fails the response. It is handed out as the chunks hold it, or as it came when the
// framing is kept.
void Test_httpparsing::chunkedBodies()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, close);
    QFETCH(bool, headRequest);
    QFETCH(int, state);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);

    // The state, the reason and the length must not depend on whether the framing is kept. Only
    // the body differs.
    for (const bool framingKept : {false, true}) {
        for (const qsizetype pieceSize : {0, 1, 2, 3, 7, 1000}) {
            const Outcome outcome = parse(input, pieceSize, close, headRequest, true, framingKept);
            const QByteArray where = "pieces of " + QByteArray::number(pieceSize) +
                                     (framingKept ? ", framing kept" : ", data only");
            QVERIFY2(int(outcome.state) == state, where);
            QVERIFY2(outcome.reason == reason, where + ": " + outcome.reason.toUtf8());
            // Holds for each row, also for those whose head names a Content-Length, because a
            // Transfer-Encoding takes its place.
            QVERIFY2(outcome.length == -1, where);
            // Bytes may have been handed out before the framing broke, and how many is not laid
            // down here.
            if (outcome.state != State::Failed)
                QVERIFY2(outcome.body == (framingKept ? body : data), where);
        }
    }
}

// `target` is what goes into the request line, and `hostHeader` the value of the Host field. An
// empty host marks a URL that names no usable one.
void Test_httpparsing::urls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // -1: the URL names none
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("hostHeader"); // for the client's port 80

    QTest::newRow("plain") << "http://example.com/a/b.html?x=1"
                           << "example.com" << -1 << QByteArray("/a/b.html?x=1")
                           << QByteArray("example.com");
    QTest::newRow("no path") << "http://example.com"
                             << "example.com" << -1 << QByteArray("/") << QByteArray("example.com");
    // A request target has to begin with a slash, so one is put before the query.
    QTest::newRow("query without a path") << "http://h?q=1"
                                          << "h" << -1 << QByteArray("/?q=1") << QByteArray("h");
    QTest::newRow("port") << "http://127.0.0.1:8080/x"
                          << "127.0.0.1" << 8080 << QByteArray("/x")
                          << QByteArray("127.0.0.1:8080");
    QTest::newRow("colon without a port") << "http://h:/x"
                                          << "h" << -1 << QByteArray("/x") << QByteArray("h");
    // A port that cannot be used is reported as 0 and not as -1, so a caller can tell a bad port
    // from a missing one. It must not be read as 80 by stopping at the "a".
    QTest::newRow("port not a number") << "http://h:80a/"
                                       << "h" << 0 << QByteArray("/") << QByteArray("h:0");
    QTest::newRow("port beyond 16 bits") << "http://h:65536/"
                                         << "h" << 0 << QByteArray("/") << QByteArray("h:0");
    // The user information ends within the host part; the "@" in the path is ordinary text and
    // stays.
    QTest::newRow("user information is not sent")
        << "http://user:pw@h/x@y"
        << "h" << -1 << QByteArray("/x@y") << QByteArray("h");
    // The host is given without its brackets, but the Host field needs them again to keep the
    // address apart from the port.
    QTest::newRow("IPv6") << "http://[::1]:81/"
                          << "::1" << 81 << QByteArray("/") << QByteArray("[::1]:81");
    QTest::newRow("IPv6 unclosed") << "http://[::1/"
                                   << "" << -1 << QByteArray("/") << QByteArray("");
    QTest::newRow("no scheme") << "localhost/index.html"
                               << "localhost" << -1 << QByteArray("/index.html")
                               << QByteArray("localhost");
    // The "?" behind the "#" belongs to the fragment and starts no second query.
    QTest::newRow("fragment is not sent") << "http://h/p?q#frag?x"
                                          << "h" << -1 << QByteArray("/p?q") << QByteArray("h");
    // Characters outside ASCII are encoded as their UTF-8 bytes, so the one letter u-umlaut
    // becomes the two escapes %C3%BC.
    QTest::newRow("illegal bytes are percent-encoded")
        << u"http://h/a b/\u00fc\t?q=x y&r=\"<>\\^`{|}"_s << "h" << -1
        << QByteArray("/a%20b/%C3%BC%09?q=x%20y&r=%22%3C%3E%5C%5E%60%7B%7C%7D") << QByteArray("h");
    // Complete escapes are passed on without being decoded or changed in case. A "%" not followed
    // by two hexadecimal digits becomes %25, also when the text ends too soon, as in "%4".
    QTest::newRow("escapes stay, a stray percent sign is escaped")
        << "http://h/%41%2f?v=100%&w=%zz%4"
        << "h" << -1 << QByteArray("/%41%2f?v=100%25&w=%25zz%254") << QByteArray("h");
    // Sent raw, the CR LF would end the request line and begin a header field. Encoded, it stays
    // within the target; the colon is allowed there and is kept.
    QTest::newRow("line ends cannot split the request")
        << "http://h/x\r\nHost: evil"
        << "h" << -1 << QByteArray("/x%0D%0AHost:%20evil") << QByteArray("h");
    QTest::newRow("blank in the host") << "http://h x/"
                                       << "" << -1 << QByteArray("/") << QByteArray("");
    QTest::newRow("empty") << ""
                           << "" << -1 << QByteArray("/") << QByteArray("");
    // host() keeps the name as typed, while the Host field carries its ASCII form.
    QTest::newRow("international host in ASCII form")
        << u"http://b\u00fccher.example/"_s << u"b\u00fccher.example"_s << -1 << QByteArray("/")
        << QByteArray("xn--bcher-kva.example");
}

void Test_httpparsing::urls()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, hostHeader);

    const HttpUrl parsed = HttpUrl::parse(url);
    QCOMPARE(parsed.host(), host);
    // Folds "no port" into -1, so that one column covers both cases and 0 stays free for an
    // unusable port.
    QCOMPARE(parsed.hasPort() ? parsed.port() : -1, port);
    QCOMPARE(parsed.requestTarget(), target);
    if (!host.isEmpty())
        QCOMPARE(parsed.hostHeader(parsed.hasPort() ? parsed.port() : 80, 80), hostHeader);
}

void Test_httpparsing::portIntoUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("withPort");

    QTest::newRow("host without a dot") << "http://localhost/index.html"
                                        << "http://localhost:8080/index.html";
    QTest::newRow("dotted host, query") << "http://127.0.0.1/p?a=1&c=3"
                                        << "http://127.0.0.1:8080/p?a=1&c=3";
    QTest::newRow("dots only in the path") << "http://intranet/v1.2/x"
                                           << "http://intranet:8080/v1.2/x";
    // The port goes where the host ends, which here is at the "?". Looking for the first slash
    // would put it inside the query.
    QTest::newRow("query without a path, with a slash") << "http://example.com?next=/a.b"
                                                        << "http://example.com:8080?next=/a.b";
    QTest::newRow("host alone") << "http://example.com"
                                << "http://example.com:8080";
    QTest::newRow("user information") << "http://u@h/"
                                      << "http://u@h:8080/";
    QTest::newRow("IPv6") << "http://[::1]/"
                          << "http://[::1]:8080/";
    // The colon already there is used, so no second one is added.
    QTest::newRow("empty port") << "http://h:/x"
                                << "http://h:8080/x";
    // A port in the URL wins over the one passed in, and the URL comes back unchanged, as it does
    // when there is no host to attach a port to.
    QTest::newRow("port named already") << "http://example.com:81/x"
                                        << "http://example.com:81/x";
    QTest::newRow("no usable host") << "http:///x"
                                    << "http:///x";
}

void Test_httpparsing::portIntoUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, withPort);

    QCOMPARE(HttpUrl::withPort(url, 8080), withPort);
}

void Test_httpparsing::challenges_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArrayList>("parsed"); // scheme, then name=value per parameter

    QTest::newRow("Basic") << QByteArray("Basic realm=\"Staff only\"")
                           << QByteArrayList{"Basic", "realm=Staff only"};
    // Commas inside quotes separate nothing, and a backslash is removed from before the character
    // it escapes. Parameter names come out in lower case, so "QOP" is found as "qop".
    QTest::newRow("Digest with quoted commas and escapes")
        << QByteArray("Digest realm=\"a, \\\"b\\\"\", QOP=\"auth,auth-int\",nonce=abc ,"
                      "algorithm=MD5")
        << QByteArrayList{"Digest", "realm=a, \"b\"", "qop=auth,auth-int", "nonce=abc",
                          "algorithm=MD5"};
    // A comma separates both parameters and challenges. "Basic" starts a new challenge because it
    // is a word followed by another name, not by an equals sign.
    QTest::newRow("two challenges in one field")
        << QByteArray("Newauth realm=\"apps\", type=1, Basic realm=\"simple\"")
        << QByteArrayList{"Newauth", "realm=apps", "type=1", "|", "Basic", "realm=simple"};
    // The expected text holds one equals sign, the one that challenges() itself adds. The token is
    // thus stored as a parameter name without its padding and with an empty value, and the next
    // challenge is still found.
    QTest::newRow("token68 does not break what follows")
        << QByteArray("Negotiate a87421000492aa874209af8bc028==, Basic realm=x")
        << QByteArrayList{"Negotiate", "a87421000492aa874209af8bc028=", "|", "Basic", "realm=x"};
    QTest::newRow("parameter before any scheme is dropped")
        << QByteArray("realm=x") << QByteArrayList{};
    QTest::newRow("unterminated string")
        << QByteArray("Basic realm=\"open") << QByteArrayList{"Basic", "realm=open"};
    QTest::newRow("nothing") << QByteArray(" , ,") << QByteArrayList{};
}

void Test_httpparsing::challenges()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArrayList, parsed);

    QByteArrayList actual;
    for (const HttpAuth::Challenge& challenge : HttpAuth::parseChallenges(field)) {
        // The bar stands only between challenges, so that a parameter attached to the wrong scheme
        // shows in the comparison.
        if (!actual.isEmpty())
            actual.append("|");
        actual.append(challenge.scheme);
        for (const auto& [name, value] : challenge.params)
            actual.append(name + '=' + value);
    }
    QCOMPARE(actual, parsed);
}

void Test_httpparsing::chosenChallenge_data()
{
    QTest::addColumn<QByteArrayList>("fields");
    QTest::addColumn<QByteArray>("chosen"); // the realm of the chosen one; empty for none

    // Digest is chosen although Basic comes first: the kind of scheme counts before the order of
    // the fields.
    QTest::newRow("Digest before Basic")
        << QByteArrayList{"Basic realm=b", "Digest realm=d, nonce=n"} << QByteArray("d");
    QTest::newRow("Digest MD5 with qop auth among others")
        << QByteArrayList{"Digest realm=d, nonce=n, algorithm=md5, qop=\"auth-int, auth\""}
        << QByteArray("d");
    // Both challenges stand in one field. One that cannot be answered must not keep a usable one
    // from being chosen.
    QTest::newRow("Digest SHA-256 is passed over for Basic")
        << QByteArrayList{"Digest realm=d, nonce=n, algorithm=SHA-256, Basic realm=b"}
        << QByteArray("b");
    // Without "auth" in the list there is no answer this client can give, and nothing is chosen
    // instead of trying anyway.
    QTest::newRow("Digest with auth-int only")
        << QByteArrayList{"Digest realm=d, nonce=n, qop=auth-int"} << QByteArray();
    QTest::newRow("Digest without a nonce") << QByteArrayList{"Digest realm=d"} << QByteArray();
    QTest::newRow("unknown schemes only")
        << QByteArrayList{"Bearer realm=x", "NTLM"} << QByteArray();
    QTest::newRow("scheme in other letter case")
        << QByteArrayList{"bAsIc realm=b"} << QByteArray("b");
}

void Test_httpparsing::chosenChallenge()
{
    QFETCH(QByteArrayList, fields);
    QFETCH(QByteArray, chosen);

    HttpHeaders headers;
    for (const QByteArray& field : fields)
        headers.append("WWW-Authenticate", field);
    const std::optional<HttpAuth::Challenge> challenge = HttpAuth::choose(headers);
    // An empty realm in the table means that no challenge is expected, so a row that expects one
    // must name a realm that is not empty.
    QCOMPARE(challenge.has_value(), !chosen.isEmpty());
    if (challenge)
        QCOMPARE(challenge->param("realm"), chosen);
}

void Test_httpparsing::authorizationValues_data()
{
    QTest::addColumn<HttpAuth::Challenge>("challenge");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("nonceCount");
    QTest::addColumn<QByteArray>("value");

    // The value is the user, a colon and the password in Base64. Method and nonce count play no
    // part in it.
    QTest::newRow("Basic") << HttpAuth::Challenge{"Basic", {}} << "Aladdin"
                           << "open sesame" << QByteArray("GET") << 1
                           << QByteArray("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    QTest::newRow("Basic with empty credentials")
        << HttpAuth::Challenge{"Basic", {}} << ""
        << "" << QByteArray("GET") << 1 << QByteArray("Basic Og==");
    // RFC 2617, section 3.5.
    QTest::newRow("Digest qop=auth")
        << rfcChallenge("auth,auth-int") << "Mufasa"
        << "Circle Of Life" << QByteArray("GET") << 1
        << QByteArray("Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
                      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
                      "qop=auth, nc=00000001, cnonce=\"0a4f113b\", "
                      "response=\"6629fae49393a05397450978507c4ef1\", "
                      "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    // The method and the nonce count both go into the hash, so the response differs from the row
    // above. The count is written as eight hexadecimal digits.
    QTest::newRow("Digest qop=auth, HEAD, second use of the nonce")
        << rfcChallenge("auth") << "Mufasa"
        << "Circle Of Life" << QByteArray("HEAD") << 2
        << QByteArray("Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
                      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
                      "qop=auth, nc=00000002, cnonce=\"0a4f113b\", "
                      "response=\"cb7ffa7986dee3439e3899171cc3af66\", "
                      "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    // Without a qop the answer leaves out nc and cnonce, and the hash is formed without them.
    QTest::newRow("Digest without qop")
        << rfcChallenge({}) << "Mufasa"
        << "Circle Of Life" << QByteArray("GET") << 1
        << QByteArray("Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
                      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
                      "response=\"670fd8c2df070c60b045671b8b24ff02\", "
                      "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    // Quotes and backslashes get a backslash so that they cannot end the quoted string. The CR LF
    // in the nonce is removed, which keeps "X: y" inside the value instead of starting a header
    // field of its own. The algorithm is repeated because the challenge named one.
    QTest::newRow("quotes escaped, line ends from the server dropped")
        << HttpAuth::Challenge{"Digest",
                               {{"realm", "r\"\\"}, {"nonce", "n\r\nX: y"}, {"algorithm", "MD5"}}}
        << "a\"b"
        << "" << QByteArray("GET") << 1
        << QByteArray("Digest username=\"a\\\"b\", realm=\"r\\\"\\\\\", nonce=\"nX: y\", "
                      "uri=\"/dir/index.html\", algorithm=MD5, "
                      "response=\"3114043137c4ff422e2d40f724ea6ff0\"");
}

void Test_httpparsing::authorizationValues()
{
    QFETCH(HttpAuth::Challenge, challenge);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, method);
    QFETCH(int, nonceCount);
    QFETCH(QByteArray, value);

    // The cnonce is passed in and fixed, since a random one would change the response hash with
    // each run. The path must match the uri in the expected values, because it is hashed too.
    QCOMPARE(HttpAuth::authorization(challenge, user, password, method, "/dir/index.html",
                                     nonceCount, "0a4f113b"),
             value);
}

// Runs the tests with a QCoreApplication and needs no display. The moc output is included below
// because the Q_OBJECT class is defined in this source file, and it has to come after the class.
QTEST_GUILESS_MAIN(Test_httpparsing)
#include "tst_httpparsing.moc"
