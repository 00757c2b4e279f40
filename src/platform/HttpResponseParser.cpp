#include "platform/HttpResponseParser.h"

#include <QList>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// An interim answer goes before the answer to the request (RFC 9110, 15.2); 101 switches the
// connection to another protocol and is the last this client reads.
bool isInterim(int status)
{
    return status >= 100 && status < 200 && status != 101;
}

// Digits only, and few enough of them to fit; no sign, no blanks inside.
std::optional<qint64> readDecimal(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text.toLongLong();
}

// The size at the start of a chunk-size line, before any extension: hexadecimal digits,
// leading zeros aside few enough to fit.
std::optional<qint64> readChunkSize(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    const qsizetype extension = line.indexOf(';');
    if (extension >= 0)
        line.truncate(extension);
    line = line.trimmed();
    while (line.size() > 1 && line.front() == '0')
        line = line.sliced(1);
    if (line.isEmpty() || line.size() > 15 ||
        !std::all_of(line.begin(), line.end(), [](char c) { return std::isxdigit(uchar(c)); }))
        return std::nullopt;
    return line.toLongLong(nullptr, 16);
}

} // namespace

HttpResponseParser::HttpResponseParser(bool headRequest) : m_headRequest(headRequest)
{
}

QByteArray HttpResponseParser::feed(QByteArrayView data)
{
    if (m_state == State::Body)
        return takeBody(data);
    if (m_state != State::Head)
        return {};

    m_head.append(data);
    // Heads are read one after another from `start`: interim answers (1xx but 101) go before
    // the answer, maybe in the same bytes. The bytes behind a head are not copied for the next.
    qsizetype start = 0;
    for (;;) {
        // Line ends in front of a status line are tolerated, as RFC 9112 allows.
        if (!m_headBegun) {
            while (start < m_head.size() && (m_head.at(start) == '\r' || m_head.at(start) == '\n'))
                ++start;
            if (start == m_head.size()) {
                m_head.clear();
                return {};
            }
            m_headBegun = true;
            m_scanFrom = start;
        }
        // The head ends at the first empty line; a bare LF is accepted as a line end. Scanning
        // resumes just before the new bytes, so a terminator cut in two is still found and a
        // head that trickles in byte by byte is not searched again from its start.
        const qsizetype end = headEnd();
        if (end < 0) {
            if (m_head.size() - start > MaxHeadBytes) {
                fail(u"Response head larger than %1 bytes"_s.arg(MaxHeadBytes));
            } else {
                m_head.remove(0, start);
                m_scanFrom = std::max<qsizetype>(0, m_head.size() - 2);
            }
            return {};
        }
        if (end - start > MaxHeadBytes) {
            fail(u"Response head larger than %1 bytes"_s.arg(MaxHeadBytes));
            return {};
        }
        if (!readHead(QByteArrayView(m_head).sliced(start, end - start)))
            return {};
        m_headBegun = false;
        start = end;
        if (isInterim(m_statusCode)) {
            // Read past, its fields too: the answer follows.
            m_headers = HttpHeaders();
            m_statusCode = 0;
            continue;
        }
        if (!readFraming())
            return {};
        break;
    }

    const QByteArray rest = m_head.mid(start);
    m_head.clear();
    m_head.squeeze();
    m_headRead = true;

    const bool noBody = m_headRequest || (m_statusCode >= 100 && m_statusCode < 200) ||
                        m_statusCode == 204 || m_statusCode == 304 ||
                        (m_framing == Framing::Length && m_contentLength == 0);
    m_state = noBody ? State::Complete : State::Body;
    return m_state == State::Body ? takeBody(rest) : QByteArray();
}

qsizetype HttpResponseParser::headEnd() const
{
    const qsizetype crlf = m_head.indexOf("\n\r\n", m_scanFrom);
    const qsizetype lf = m_head.indexOf("\n\n", m_scanFrom);
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return crlf + 3;
    if (lf >= 0)
        return lf + 2;
    return -1;
}

void HttpResponseParser::connectionClosed(bool inOrder, const QString& fault)
{
    if (m_state == State::Head) {
        cutShort(u"Connection closed before the response head was complete"_s);
    } else if (m_state != State::Body) {
        return;
    } else if (m_framing == Framing::Length) {
        cutShort(u"Connection closed after %1 of the %2 announced body bytes"_s.arg(m_bodyBytes)
                     .arg(m_contentLength));
    } else if (m_framing == Framing::Chunked) {
        cutShort(u"Connection closed before the end of the chunked body"_s);
    } else if (m_framingBroken) {
        // Nothing tells where a body whose framing broke was meant to end.
        cutShort(m_errorString);
    } else if (inOrder) {
        m_state = State::Complete;
    } else {
        // A reset may have cut the body anywhere: nothing tells that it had reached its end.
        cutShort((fault.isEmpty() ? u"Connection ended without an orderly close"_s : fault) +
                 u"; the body had no announced length"_s);
    }
}

bool HttpResponseParser::readHead(QByteArrayView head)
{
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start < head.size();) {
        qsizetype end = head.indexOf('\n', start);
        if (end < 0)
            end = head.size();
        QByteArrayView line = head.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        start = end + 1;
    }

    const QByteArrayView statusLine = lines.value(0);
    if (statusLine.size() < 5 || statusLine.first(5).toByteArray().toUpper() != "HTTP/") {
        fail(u"Not an HTTP status line"_s);
        return false;
    }
    QList<QByteArray> words = statusLine.toByteArray().split(' ');
    words.removeAll(QByteArray());
    // A code that is no number says nothing of how the server answered: taking it for 0 would
    // read a server that answered as one that did not.
    if (words.size() < 2) {
        fail(u"Status line without a status code"_s);
        return false;
    }
    const QByteArray& codeText = words.at(1);
    if (!std::all_of(codeText.begin(), codeText.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        fail(u"Status code is not a number"_s);
        return false;
    }
    const std::optional<qint64> code = readDecimal(codeText);
    if (!code || *code > std::numeric_limits<int>::max()) {
        fail(u"Status code too large"_s);
        return false;
    }
    m_statusCode = int(*code);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines.at(i);
        if (line.isEmpty())
            continue;
        // A folded line continues the field before it (obsolete, but still met).
        if (line.front() == ' ' || line.front() == '\t') {
            m_headers.extendLast(line.trimmed().toByteArray());
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // A line without a name says nothing that could be used; it is passed over.
        if (colon <= 0)
            continue;
        m_headers.append(line.first(colon).trimmed().toByteArray(),
                         line.sliced(colon + 1).trimmed().toByteArray());
    }
    return true;
}

bool HttpResponseParser::readFraming()
{
    // A transfer coding overrides any length (RFC 9112, 6.3): the last coding named frames
    // the body, chunked by its last chunk, any other only by the close.
    QByteArray lastCoding;
    bool coded = false;
    for (const QByteArray& field : m_headers.values("Transfer-Encoding")) {
        coded = true;
        for (const QByteArray& item : field.split(',')) {
            if (!item.trimmed().isEmpty())
                lastCoding = item.trimmed();
        }
    }
    if (coded) {
        m_framing = lastCoding.compare("chunked", Qt::CaseInsensitive) == 0 ? Framing::Chunked
                                                                            : Framing::UntilClose;
        return true;
    }
    if (!readContentLength())
        return false;
    m_framing = m_contentLength >= 0 ? Framing::Length : Framing::UntilClose;
    return true;
}

bool HttpResponseParser::readContentLength()
{
    // Several lengths that disagree, or one that is no number, leave the body's end unknown:
    // RFC 9112 has such a response discarded rather than cut at a guess.
    for (const QByteArray& field : m_headers.values("Content-Length")) {
        for (const QByteArray& item : field.split(',')) {
            const std::optional<qint64> length = readDecimal(item.trimmed());
            if (!length || (m_contentLength >= 0 && *length != m_contentLength)) {
                fail(u"Invalid Content-Length"_s);
                return false;
            }
            m_contentLength = *length;
        }
    }
    return true;
}

QByteArray HttpResponseParser::takeBody(QByteArrayView data)
{
    QByteArray body;
    if (m_framing == Framing::Chunked)
        body = readChunks(data);
    else if (m_framing == Framing::Length)
        body =
            data.first(std::min<qint64>(data.size(), m_contentLength - m_bodyBytes)).toByteArray();
    else
        body = data.toByteArray();
    m_bodyBytes += body.size();
    if (m_framing == Framing::Length && m_bodyBytes == m_contentLength)
        m_state = State::Complete;
    return body;
}

// The body in the bytes of a chunked body: all of them as they came while the framing is
// kept, else the chunks' data alone; either up to the end of the trailer, and past a break
// that is read on, the rest as it came.
QByteArray HttpResponseParser::readChunks(QByteArrayView data)
{
    QByteArray body;
    qsizetype at = 0;
    while (at < data.size() && m_state == State::Body) {
        if (m_chunkPart == ChunkPart::Data) {
            const qint64 taken = std::min<qint64>(m_chunkLeft, data.size() - at);
            if (!m_framingKept)
                body.append(data.sliced(at, taken));
            at += taken;
            m_chunkLeft -= taken;
            if (m_chunkLeft == 0)
                m_chunkPart = ChunkPart::DataEnd;
            continue;
        }
        // The rest are lines; a bare LF ends one too, as in the head.
        const qsizetype lineFeed = data.indexOf('\n', at);
        const qsizetype pieceEnd = lineFeed < 0 ? data.size() : lineFeed;
        if (!takeLinePiece(data.sliced(at, pieceEnd - at)))
            break;
        at = pieceEnd;
        if (lineFeed >= 0) {
            ++at;
            endLine();
        }
        if (m_framingBroken)
            break;
    }
    if (m_framingKept) {
        m_unframed.clear();
        return data.first(m_framingBroken ? data.size() : at).toByteArray();
    }
    if (m_framingBroken) {
        body.append(std::exchange(m_unframed, {}));
        body.append(data.sliced(at));
    }
    return body;
}

// Takes the next bytes of the current line, its line feed not included; false when they
// break the framing.
bool HttpResponseParser::takeLinePiece(QByteArrayView piece)
{
    m_lineBytes += piece.size();
    switch (m_chunkPart) {
    case ChunkPart::SizeLine:
        if (m_lineBytes > MaxChunkLineBytes) {
            breakFraming(u"Chunk size line longer than %1 bytes"_s.arg(MaxChunkLineBytes));
            return false;
        }
        m_line.append(piece);
        return true;
    case ChunkPart::DataEnd:
        // Nothing but the line end may follow a chunk's data.
        if (m_lineBytes > 1 || (!piece.isEmpty() && piece.front() != '\r')) {
            breakFraming(u"Chunk data not followed by a line end"_s);
            return false;
        }
        m_line.append(piece);
        return true;
    case ChunkPart::Trailer:
        m_trailerBytes += piece.size();
        if (m_trailerBytes > MaxHeadBytes) {
            breakFraming(u"Chunk trailer larger than %1 bytes"_s.arg(MaxHeadBytes));
            return false;
        }
        // Only whether the line is empty matters: its first two bytes tell.
        m_line.append(piece.first(std::min<qsizetype>(piece.size(), 2 - m_line.size())));
        return true;
    case ChunkPart::Data:
        break;
    }
    return true;
}

void HttpResponseParser::endLine()
{
    const bool empty = m_lineBytes == 0 || (m_lineBytes == 1 && m_line == "\r");
    switch (m_chunkPart) {
    case ChunkPart::SizeLine:
        if (const std::optional<qint64> size = readChunkSize(m_line)) {
            m_chunkLeft = *size;
            // The chunk of size 0 is the last one; the trailer fields follow it.
            m_chunkPart = *size == 0 ? ChunkPart::Trailer : ChunkPart::Data;
        } else {
            breakFraming(u"Invalid chunk size"_s);
            // Its line feed was taken already.
            m_unframed.append('\n');
        }
        break;
    case ChunkPart::DataEnd:
        m_chunkPart = ChunkPart::SizeLine;
        break;
    case ChunkPart::Trailer:
        ++m_trailerBytes;
        // An empty line ends the trailer, and with it the body.
        if (empty)
            m_state = State::Complete;
        break;
    case ChunkPart::Data:
        break;
    }
    m_line.clear();
    m_lineBytes = 0;
}

void HttpResponseParser::cutShort(const QString& reason)
{
    stop(State::CutShort, reason);
}

void HttpResponseParser::fail(const QString& reason)
{
    stop(State::Failed, reason);
}

void HttpResponseParser::breakFraming(const QString& reason)
{
    if (!m_readOn) {
        fail(reason);
        return;
    }
    m_framingBroken = true;
    m_framing = Framing::UntilClose;
    m_errorString = reason;
    // What is read on begins where the framing broke: the size line or line end being read,
    // whose first bytes may have come in earlier reads. A trailer is past the body's data.
    if (m_chunkPart == ChunkPart::SizeLine || m_chunkPart == ChunkPart::DataEnd)
        m_unframed = m_line;
    m_line.clear();
}

void HttpResponseParser::stop(State state, const QString& reason)
{
    m_state = state;
    m_errorString = reason;
    m_head.clear();
    m_head.squeeze();
    m_line.clear();
}
