#pragma once

#include <QByteArray>
#include <QString>

// A URL as the HTTP client reads it: the host and port to connect to and the request
// target to ask for. Any scheme is accepted and ignored (the socket decides on TLS); a
// text without a scheme is read from its authority on. Nothing is ever rejected here: a
// host or port that cannot be used shows as an empty host or port 0, which the socket then
// reports as its error.
class HttpUrl
{
public:
    static HttpUrl parse(const QString& url);

    // The URL with ":" and the port behind its host when it names no port; any other URL
    // (one with a port, or without a usable host) comes back unchanged.
    static QString withPort(const QString& url, int port);

    // Without brackets around an IPv6 address; empty when unusable.
    const QString& host() const { return m_host; }
    bool hasPort() const { return m_hasPort; }
    // The port the URL names; 0 when it names one that cannot be used.
    int port() const { return m_port; }
    // Path and query, at least "/", without the fragment; every byte that may not stand in
    // a request target (blanks, controls, non-ASCII and the like) percent-encoded.
    const QByteArray& requestTarget() const { return m_target; }
    // The value of the Host header: the host (in ASCII form, IPv6 in brackets), and the
    // port unless it is the scheme's standard one.
    QByteArray hostHeader(int port, int standardPort) const;

private:
    static QByteArray encodeTarget(const QString& target);

    QString m_host;
    qsizetype m_hostEnd = -1; // where a port would go; -1 without a usable host
    bool m_hasPort = false;
    int m_port = 0;
    QByteArray m_target;
};
