#pragma once

#include "platform/HttpHeaders.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads one HTTP response from the bytes of a connection as they arrive: the status line,
// the header block and the body, after any interim answers (1xx but 101), which HTTP has a
// client read past. The body ends at the announced Content-Length, at the last
// chunk of a chunked body, or, with neither, when the connection closes in order; a
// connection that ends before that cuts the response short. What the server sends is
// untrusted: the head, each chunk-size line and the trailer are bounded in size, each byte is
// looked at a bounded number of times however it is cut into pieces, and a head or a chunk
// that cannot be read fails the response instead of guessing.
class HttpResponseParser
{
public:
    // Status line and header fields together; a larger head fails the response. Each
    // interim answer's head, and the trailer fields after the last chunk, have the same bound.
    static constexpr qsizetype MaxHeadBytes = 64 * 1024;
    // A chunk's size line with its extensions; a longer one fails the response.
    static constexpr qsizetype MaxChunkLineBytes = 4 * 1024;

    // CutShort: the connection ended before the response did (errorString() says where).
    // Failed: what the server sent cannot be read as a response.
    enum class State { Head, Body, Complete, CutShort, Failed };

    // The response to a HEAD request has no body, whatever its headers announce.
    explicit HttpResponseParser(bool headRequest = false);

    // For a reader that judges whatever arrives (a resource check): a chunked body whose
    // framing breaks is read on as plain bytes until the connection ends, as if it had no
    // framing, and is cut short then whatever the end, instead of failing at the break.
    void setReadOnWhenFramingBreaks(bool readOn) { m_readOn = readOn; }
    // For a reader of the body's bytes as they came over the connection: a chunked body is
    // handed out with its chunk-size lines and trailer. By default only the chunks' data is,
    // the body as the server sent it, which is what every reader in the program judges.
    void setChunkFramingKept(bool kept) { m_framingKept = kept; }

    // Takes the next bytes of the connection and returns those that belong to the body;
    // bytes beyond its end are dropped. A chunked body is handed out as it arrives, without
    // its framing unless that is kept; past a break that is read on, as the bytes came.
    QByteArray feed(QByteArrayView data);
    // The connection has ended; `inOrder` says whether the peer ended it in order
    // (TcpSocket::endedInOrder), and `fault` why not, when known (TcpSocket::endFault). A
    // body without a length or chunks ends here, whole only when the end was in order; any
    // other response not yet complete is cut short.
    void connectionClosed(bool inOrder, const QString& fault = {});

    State state() const { return m_state; }
    // Whether the status line and the header fields have been read, also of a response that
    // was cut short or failed afterwards. Interim answers (1xx but 101) are read past: the head
    // is the answer's, and so are the status code and the fields below.
    bool hasHead() const { return m_headRead; }
    // The second blank-separated word of the status line read as a number; 0 before the head
    // is read. A status line without such a number fails the response.
    int statusCode() const { return m_statusCode; }
    const HttpHeaders& headers() const { return m_headers; }
    // The announced body length; -1 when the response announces none (also for a chunked
    // body, whose Transfer-Encoding overrides a length).
    qint64 contentLength() const { return m_contentLength; }
    // The body bytes handed out so far (of a chunked body without its framing: its data).
    qint64 bodyBytes() const { return m_bodyBytes; }
    // Why the response failed or was cut short.
    const QString& errorString() const { return m_errorString; }

private:
    enum class Framing { Length, Chunked, UntilClose };
    enum class ChunkPart { SizeLine, Data, DataEnd, Trailer };

    qsizetype headEnd() const;
    bool readHead(QByteArrayView head);
    bool readFraming();
    bool readContentLength();
    QByteArray takeBody(QByteArrayView data);
    QByteArray readChunks(QByteArrayView data);
    bool takeLinePiece(QByteArrayView piece);
    void endLine();
    void cutShort(const QString& reason);
    void fail(const QString& reason);
    void breakFraming(const QString& reason);
    void stop(State state, const QString& reason);

    bool m_headRequest;
    bool m_readOn = false;
    bool m_framingKept = false;
    // The chunk framing broke and the body is read on until the close (m_readOn), from the
    // first byte of the line that broke it, which these hold when earlier reads brought them.
    bool m_framingBroken = false;
    QByteArray m_unframed;
    State m_state = State::Head;
    QByteArray m_head;
    // Whether the head being read has begun: line ends before a status line are passed over.
    bool m_headBegun = false;
    qsizetype m_scanFrom = 0;
    bool m_headRead = false;
    int m_statusCode = 0;
    HttpHeaders m_headers;
    Framing m_framing = Framing::UntilClose;
    qint64 m_contentLength = -1;
    qint64 m_bodyBytes = 0;
    // Of a chunked body: where in its framing the next byte falls, the chunk bytes still to
    // come, and the line being read (of a size line all of it, of other lines its start).
    ChunkPart m_chunkPart = ChunkPart::SizeLine;
    qint64 m_chunkLeft = 0;
    QByteArray m_line;
    qsizetype m_lineBytes = 0;
    qsizetype m_trailerBytes = 0;
    QString m_errorString;
};
