#pragma once

#include "platform/HttpHeaders.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads one HTTP response from the bytes of a connection as they arrive: the status line,
// the header block and the body, which ends at the announced Content-Length or, without
// one, when the connection closes. What the server sends is untrusted: the head is bounded
// in size, each byte is looked at a bounded number of times however it is cut into pieces,
// and a head that cannot be read fails the response instead of guessing.
class HttpResponseParser
{
public:
    // Status line and header fields together; a larger head fails the response.
    static constexpr qsizetype MaxHeadBytes = 64 * 1024;

    enum class State { Head, Body, Complete, Failed };

    // The response to a HEAD request has no body, whatever its headers announce.
    explicit HttpResponseParser(bool headRequest = false);

    // Takes the next bytes of the connection and returns those that belong to the body;
    // bytes beyond an announced length are dropped.
    QByteArray feed(QByteArrayView data);
    // The connection has ended: the body received so far is the whole body. A response
    // whose head never ended fails.
    void connectionClosed();

    State state() const { return m_state; }
    bool hasHead() const { return m_state == State::Body || m_state == State::Complete; }
    // The second blank-separated word of the status line read as a number; 0 when it is
    // not one.
    int statusCode() const { return m_statusCode; }
    const HttpHeaders& headers() const { return m_headers; }
    // The announced body length; -1 when the response announces none.
    qint64 contentLength() const { return m_contentLength; }
    qint64 bodyBytes() const { return m_bodyBytes; }
    // Why the response failed.
    const QString& errorString() const { return m_errorString; }

private:
    bool readHead(QByteArrayView head);
    bool readContentLength();
    QByteArray takeBody(QByteArrayView data);
    void fail(const QString& reason);

    bool m_headRequest;
    State m_state = State::Head;
    QByteArray m_head;
    qsizetype m_scanFrom = 0;
    int m_statusCode = 0;
    HttpHeaders m_headers;
    qint64 m_contentLength = -1;
    qint64 m_bodyBytes = 0;
    QString m_errorString;
};
