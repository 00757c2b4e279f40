// Fuzz target for everything the HTTP client reads from a server: the response head and
// body framing, WWW-Authenticate challenges and the Digest answer built from them, and the
// URL reading. Built as a libFuzzer target by clang; elsewhere as a standalone driver that
// replays the files it is given, or, without any, runs a fixed number of random mutations
// of a few seed responses.

#include "platform/HttpAuth.h"
#include "platform/HttpResponseParser.h"
#include "platform/HttpUrl.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

struct Reading
{
    HttpResponseParser::State state;
    int status;
    qint64 length;
    QByteArray body;
};

Reading readResponse(QByteArrayView input, qsizetype pieceSize, bool headRequest, bool inOrder,
                     bool framingKept, HttpResponseParser* keep = nullptr)
{
    HttpResponseParser parser(headRequest);
    parser.setChunkFramingKept(framingKept);
    QByteArray body;
    for (qsizetype at = 0; at < input.size(); at += pieceSize)
        body += parser.feed(input.sliced(at, std::min(pieceSize, input.size() - at)));
    parser.connectionClosed(inOrder);
    // Whatever the bytes, a response ends complete, cut short or failed once the connection
    // has ended, and only a failure or a cut leaves a reason.
    if (parser.state() == HttpResponseParser::State::Head ||
        parser.state() == HttpResponseParser::State::Body ||
        (parser.state() == HttpResponseParser::State::Complete) != parser.errorString().isEmpty())
        std::abort();
    // What the parser counts is what it handed out, and never more than it announced.
    if (body.size() != parser.bodyBytes() ||
        (parser.contentLength() >= 0 && parser.bodyBytes() > parser.contentLength()))
        std::abort();
    if (keep)
        *keep = parser;
    return {parser.state(), parser.statusCode(), parser.contentLength(), body};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the request kind, whether the connection ends in order and how
    // the rest is cut into pieces.
    const uint8_t control = data[0];
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const bool headRequest = control & 1;
    const bool inOrder = control & 2;

    HttpResponseParser parser;
    QByteArray asItCame;
    // The body as it came, chunk framing included, and as the server sent it.
    for (const bool framingKept : {true, false}) {
        const Reading whole = readResponse(input, std::max<qsizetype>(1, input.size()), headRequest,
                                           inOrder, framingKept, &parser);
        const Reading pieces =
            readResponse(input, 1 + (control >> 2), headRequest, inOrder, framingKept);
        // However the bytes arrive, the reading is the same; only of a body whose framing
        // broke may more have been handed out before the break was seen.
        if (whole.state != pieces.state || whole.status != pieces.status ||
            whole.length != pieces.length ||
            (whole.state != HttpResponseParser::State::Failed && whole.body != pieces.body))
            std::abort();
        // Without its framing a body only loses bytes, and one that was never chunked none.
        if (framingKept)
            asItCame = whole.body;
        else if (whole.body.size() > asItCame.size() ||
                 (whole.length >= 0 && whole.body != asItCame))
            std::abort();
    }

    for (const QByteArray& field : parser.headers().values("WWW-Authenticate"))
        HttpAuth::parseChallenges(field);
    if (const auto challenge = HttpAuth::choose(parser.headers())) {
        const QByteArray value =
            HttpAuth::authorization(*challenge, u"user"_s, u"pw"_s, "GET", "/", 1, "c");
        // Nothing a server sends may reach the next request's header block as a line end.
        if (value.contains('\r') || value.contains('\n'))
            std::abort();
    }

    const QString url = QString::fromUtf8(input);
    const HttpUrl parsed = HttpUrl::parse(url);
    const QByteArray target = parsed.requestTarget();
    if (!target.startsWith('/') || std::any_of(target.begin(), target.end(), [](char c) {
            return uchar(c) <= 0x20 || uchar(c) >= 0x7f;
        }))
        std::abort();
    HttpUrl::withPort(url, 8080);
    return 0;
}

#ifndef VLM_LIBFUZZER

#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char** argv)
{
    const auto run = [](const QByteArray& input) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()),
                               size_t(input.size()));
    };
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            QFile file(QString::fromLocal8Bit(argv[i]));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", argv[i]);
                return 1;
            }
            run(file.readAll());
        }
        return 0;
    }

    const QByteArray seeds[] = {
        "\x04HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "\x10HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\", "
        "qop=\"auth\"\r\nWWW-Authenticate: Basic realm=x\r\n\r\n",
        "\x01HTTP/1.1 302 Found\nLocation: http://h:8/a b?c#d\n X: folded\n\nbody",
        "\x0aHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n0\r\n"
        "X-Sum: 1\r\n\r\n",
        "\x06HTTP/1.1 100 Continue\r\n\r\n\r\nHTTP/1.1 103 Early Hints\nLink: </a>\n\n"
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
    };
    QRandomGenerator random(20250301);
    for (int round = 0; round < 200000; ++round) {
        QByteArray input = seeds[random.bounded(int(std::size(seeds)))];
        for (int edits = random.bounded(1, 8); edits > 0; --edits) {
            if (input.isEmpty())
                input.append('\0');
            const qsizetype at = random.bounded(qsizetype(0), input.size());
            switch (random.bounded(3)) {
            case 0:
                input[at] = char(random.bounded(256));
                break;
            case 1:
                input.insert(at, char(random.bounded(256)));
                break;
            default:
                input.remove(at, random.bounded(1, 4));
            }
        }
        run(input);
    }
    std::puts("200000 inputs, no fault");
    return 0;
}

#endif
