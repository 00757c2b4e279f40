/*
 * Splits a URL by hand into host, port and request target. parse() cuts out the authority, reads
 * host and port from it and leaves the rest to encodeTarget(). It also records where the host ends
 * in the original text, which is where withPort() puts a port. hostHeader() works from the host
 * that parse() stored.
 */
#include "platform/HttpUrl.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// What RFC 3986 admits in a path or query besides percent-escapes.
bool isTargetByte(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("-._~!$&'()*+,;=:@/?").contains(c);
}

// Blanks and controls would split the request line or the Host header.
bool isUsableHost(QStringView host)
{
    if (host.isEmpty())
        return false;
    return std::none_of(host.begin(), host.end(),
                        [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7f; });
}

// A port written as digits; anything else, or one beyond 16 bits, cannot be used.
int readPort(QStringView text)
{
    // Five digits at most keep toInt() far from overflow, which leaves the 16-bit limit to test:
    // "65535" passes, "65536" gives 0.
    if (text.isEmpty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return 0;
    const int port = text.toInt();
    return port <= 65535 ? port : 0;
}

} // namespace

HttpUrl HttpUrl::parse(const QString& url)
{
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*://"_s);
    HttpUrl result;

    const QRegularExpressionMatch schemeMatch = scheme.match(url);
    const qsizetype start = schemeMatch.hasMatch() ? schemeMatch.capturedEnd() : 0;
    // The authority ends at the first "/", "?" or "#", so in "host/a@b:1" neither "@" nor ":" is
    // taken for user information or a port.
    qsizetype end = start;
    while (end < url.size() && !QStringView(u"/?#").contains(url.at(end)))
        ++end;
    // User information in front of the host is never sent.
    const qsizetype hostStart =
        start + QStringView(url).mid(start, end - start).lastIndexOf(QLatin1Char('@')) + 1;
    const QStringView hostPort = QStringView(url).mid(hostStart, end - hostStart);

    QStringView host;
    qsizetype hostLength = -1;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        // For "[::1]:8080" close is 4, so host is "::1" and hostLength 5, and the port text starts
        // at the colon. Other text right after the bracket leaves hostLength at -1 and the host
        // unset.
        if (close > 0 && (close + 1 == hostPort.size() || hostPort.at(close + 1) == u':')) {
            host = hostPort.mid(1, close - 1);
            hostLength = close + 1;
        }
    } else {
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        host = colon < 0 ? hostPort : hostPort.left(colon);
        hostLength = host.size();
    }
    if (hostLength >= 0 && isUsableHost(host)) {
        result.m_host = host.toString();
        result.m_hostEnd = hostStart + hostLength;
        const QStringView portText = hostPort.mid(hostLength);
        // "host:" names no port, as RFC 3986 reads it.
        if (portText.size() > 1) {
            result.m_hasPort = true;
            result.m_port = readPort(portText.mid(1));
        }
    }
    result.m_target = encodeTarget(url.mid(end));
    return result;
}

QString HttpUrl::withPort(const QString& url, int port)
{
    const HttpUrl parsed = parse(url);
    // m_hasPort is also set for a port that cannot be used, so "host:99999" comes back as it is.
    if (parsed.m_hostEnd < 0 || parsed.m_hasPort)
        return url;
    QString result = url;
    // A colon that names no port is replaced, not doubled.
    const qsizetype length = result.mid(parsed.m_hostEnd, 1) == QLatin1String(":") ? 1 : 0;
    return result.replace(parsed.m_hostEnd, length, QLatin1Char(':') + QString::number(port));
}

QByteArray HttpUrl::hostHeader(int port, int standardPort) const
{
    QByteArray host;
    // parse() cuts an unbracketed host at its first colon, so a colon here means the host stood in
    // brackets.
    if (m_host.contains(QLatin1Char(':'))) {
        host = '[' + m_host.toLatin1() + ']';
    } else {
        host = QUrl::toAce(m_host);
        if (host.isEmpty())
            host = m_host.toUtf8();
    }
    if (port != standardPort)
        host += ':' + QByteArray::number(port);
    return host;
}

QByteArray HttpUrl::encodeTarget(const QString& target)
{
    const qsizetype fragment = target.indexOf(QLatin1Char('#'));
    // Without a fragment the index is -1, for which left() returns the whole text.
    const QByteArray bytes = target.left(fragment).toUtf8();
    QByteArray encoded;
    encoded.reserve(bytes.size() + 1);
    if (!bytes.startsWith('/'))
        encoded += '/';
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // An escape already present is kept, so "%20" does not become "%2520"; the bare "%" of
        // "100%" becomes "%25".
        const bool existingEscape = c == '%' && i + 2 < bytes.size() &&
                                    isHexDigit(bytes.at(i + 1)) && isHexDigit(bytes.at(i + 2));
        if (isTargetByte(c) || existingEscape) {
            encoded += c;
        } else {
            encoded += '%';
            // The unsigned cast keeps bytes above 0x7f from turning negative; the padding makes a
            // line feed "%0A", not "%A".
            encoded +=
                QByteArray::number(static_cast<uchar>(c), 16).rightJustified(2, '0').toUpper();
        }
    }
    return encoded;
}
