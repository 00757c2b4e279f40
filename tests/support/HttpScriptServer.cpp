/*
 * Plays a scripted HTTP peer on the loopback interface. Bytes of a connection gather in a buffer
 * of its own until one whole request is there, which is first logged and then handed to the
 * responder with its socket. The static methods supply what goes back: raw response bytes, and
 * responders that write them, reset the connection or demand a Digest login. Both the framing of
 * requests and the Digest check read header values through headerOf.
 */
#include "support/HttpScriptServer.h"

#include <QCryptographicHash>
#include <QMap>
#include <QRegularExpression>

#include <memory>

#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

// The length of a whole request in `data`; -1 while it is still arriving.
qsizetype wholeRequestLength(const QByteArray& data)
{
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return -1;
    const QByteArray length = HttpScriptServer::headerOf(data.left(headEnd + 4), "Content-Length");
    // A missing Content-Length converts to 0, so such a request ends with its head. A head of 40
    // bytes with its blank line and a length of 5 makes 45; with 44 bytes buffered the answer is
    // still -1.
    const qsizetype total = headEnd + 4 + length.toLongLong();
    return data.size() >= total ? total : -1;
}

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

QMap<QByteArray, QByteArray> digestFields(const QByteArray& authorization)
{
    // A value is either quoted, and may then hold commas and spaces, or bare up to the next comma
    // or space. At most one of the two captures is filled, so joining them gives the value:
    // `Digest realm="a b", qop=auth` yields realm `a b` and qop `auth`.
    static const QRegularExpression field(u"(\\w+)=(?:\"([^\"]*)\"|([^,\\s]*))"_s);
    QMap<QByteArray, QByteArray> fields;
    auto matches = field.globalMatch(QString::fromUtf8(authorization));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        fields.insert(match.captured(1).toUtf8(), (match.captured(2) + match.captured(3)).toUtf8());
    }
    return fields;
}

} // namespace

HttpScriptServer::HttpScriptServer(Responder responder) : m_responder(std::move(responder))
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpScriptServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost);
}

QString HttpScriptServer::url(const QString& path) const
{
    return u"http://127.0.0.1:%1%2"_s.arg(port()).arg(path);
}

void HttpScriptServer::onNewConnection()
{
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        // Makes the socket a child of this object instead of m_server; it is kept until this
        // object goes.
        client->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
            *buffer += client->readAll();
            const qsizetype length = wholeRequestLength(*buffer);
            if (length < 0)
                return;
            m_requests.append(buffer->left(length));
            // Cuts off this request alone, so the start of a following one on the same connection
            // stays buffered.
            buffer->remove(0, length);
            // The responder must be callable, and one that answers later must copy the request, as
            // the reference points into a growing list.
            m_responder(m_requests.last(), client);
        });
    }
}

QByteArray HttpScriptServer::headerOf(const QByteArray& request, const QByteArray& name)
{
    // The scan does not stop at the blank line, which is why wholeRequestLength passes the head
    // alone. The first match wins, and trimming drops the line's '\r'.
    for (const QByteArray& line : request.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray HttpScriptServer::response(int status, const QByteArray& body)
{
    return "HTTP/1.0 " + QByteArray::number(status) +
           " X\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray HttpScriptServer::chunkedResponse(int status, const QByteArrayList& pieces)
{
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(status) + " X\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal, so 26 bytes are announced as `1a`. A piece must not be empty:
    // its size of 0 would end the body early.
    for (const QByteArray& piece : pieces)
        response += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    return response + "0\r\n\r\n";
}

HttpScriptServer::Responder HttpScriptServer::reply(const QByteArray& response)
{
    return [response](const QByteArray&, QTcpSocket* client) {
        client->write(response);
        client->disconnectFromHost();
    };
}

HttpScriptServer::Responder HttpScriptServer::reset()
{
    return [](const QByteArray&, QTcpSocket* client) { resetConnection(client); };
}

void HttpScriptServer::resetConnection(QTcpSocket* client)
{
    // abort() discards what Qt still buffers, so written bytes must be passed to the system first.
    client->flush();
    // A linger time of zero makes the close a reset instead of an orderly end.
    const linger abrupt{1, 0};
    ::setsockopt(int(client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    client->abort();
}

HttpScriptServer::Responder HttpScriptServer::digest(const QByteArray& challenge,
                                                     const QString& user, const QString& password,
                                                     const QByteArray& response)
{
    return [=](const QByteArray& request, QTcpSocket* client) {
        const QList<QByteArray> requestLine = request.left(request.indexOf('\r')).split(' ');
        const QByteArray authorization = headerOf(request, "Authorization");
        const QMap<QByteArray, QByteArray> fields = digestFields(authorization);
        const QMap<QByteArray, QByteArray> issued = digestFields(challenge);
        const QByteArray ha1 =
            md5Hex(user.toUtf8() + ':' + issued.value("realm") + ':' + password.toUtf8());
        const QByteArray ha2 = md5Hex(requestLine.value(0) + ':' + fields.value("uri"));
        // With a qop the count and the client's nonce enter the hash; without one the shorter,
        // older form applies.
        const QByteArray expected =
            fields.contains("qop")
                ? md5Hex(ha1 + ':' + issued.value("nonce") + ':' + fields.value("nc") + ':' +
                         fields.value("cnonce") + ':' + fields.value("qop") + ':' + ha2)
                : md5Hex(ha1 + ':' + issued.value("nonce") + ':' + ha2);
        const bool answered =
            authorization.startsWith("Digest ") && fields.value("uri") == requestLine.value(1) &&
            fields.value("nonce") == issued.value("nonce") && fields.value("response") == expected;
        // The same challenge goes out each time, so nothing need be remembered between the refused
        // connection and the one that brings the answer.
        client->write(answered ? response
                               : "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: " + challenge +
                                     "\r\nContent-Length: 6\r\n\r\ndenied");
        client->disconnectFromHost();
    };
}
