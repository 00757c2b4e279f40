#include "platform/HttpResponseParser.h"

#include <QList>

#include <algorithm>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Digits only, and few enough of them to fit; no sign, no blanks inside.
std::optional<qint64> readDecimal(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text.toLongLong();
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

    // Line ends in front of the status line are tolerated, as RFC 9112 allows.
    if (m_head.isEmpty()) {
        while (!data.isEmpty() && (data.front() == '\r' || data.front() == '\n'))
            data = data.sliced(1);
    }
    m_head.append(data);

    // The head ends at the first empty line; a bare LF is accepted as a line end. Scanning
    // resumes just before the new bytes, so a terminator cut in two is still found and a
    // head that trickles in byte by byte is not searched again from its start.
    const qsizetype crlf = m_head.indexOf("\n\r\n", m_scanFrom);
    const qsizetype lf = m_head.indexOf("\n\n", m_scanFrom);
    qsizetype end = -1;
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        end = crlf + 3;
    else if (lf >= 0)
        end = lf + 2;
    if (end < 0) {
        if (m_head.size() > MaxHeadBytes)
            fail(u"Response head larger than %1 bytes"_s.arg(MaxHeadBytes));
        else
            m_scanFrom = std::max<qsizetype>(0, m_head.size() - 2);
        return {};
    }
    if (end > MaxHeadBytes) {
        fail(u"Response head larger than %1 bytes"_s.arg(MaxHeadBytes));
        return {};
    }

    const QByteArray rest = m_head.mid(end);
    m_head.truncate(end);
    if (!readHead(m_head))
        return {};
    m_head.clear();
    m_head.squeeze();

    const bool noBody = m_headRequest || (m_statusCode >= 100 && m_statusCode < 200) ||
                        m_statusCode == 204 || m_statusCode == 304 || m_contentLength == 0;
    m_state = noBody ? State::Complete : State::Body;
    return m_state == State::Body ? takeBody(rest) : QByteArray();
}

void HttpResponseParser::connectionClosed()
{
    if (m_state == State::Body)
        m_state = State::Complete;
    else if (m_state == State::Head)
        fail(u"Connection closed before the response head was complete"_s);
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
    const QList<QByteArray> words = statusLine.toByteArray().split(' ');
    qsizetype word = 0;
    for (const QByteArray& text : words) {
        if (text.isEmpty())
            continue;
        if (word++ == 1) {
            const std::optional<qint64> code = readDecimal(text);
            m_statusCode = code && *code <= std::numeric_limits<int>::max() ? int(*code) : 0;
            break;
        }
    }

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
    return readContentLength();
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
    if (m_contentLength >= 0)
        data = data.first(std::min<qint64>(data.size(), m_contentLength - m_bodyBytes));
    m_bodyBytes += data.size();
    if (m_contentLength >= 0 && m_bodyBytes == m_contentLength)
        m_state = State::Complete;
    return data.toByteArray();
}

void HttpResponseParser::fail(const QString& reason)
{
    m_state = State::Failed;
    m_errorString = reason;
    m_head.clear();
    m_head.squeeze();
}
