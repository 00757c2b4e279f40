#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// An HTTP server on 127.0.0.1 for tests that scripts exact replies: once a request has
// arrived whole (its head and the body its Content-Length announces), the responder gets
// it with its connection and answers as the test wants, at once or later.
class HttpScriptServer : public QObject
{
    Q_OBJECT

public:
    using Responder = std::function<void(const QByteArray& request, QTcpSocket* client)>;

    explicit HttpScriptServer(Responder responder);

    // An HTTP/1.0 response with this status and body, its length announced.
    static QByteArray response(int status, const QByteArray& body);
    // An HTTP/1.1 response with this status whose body is sent chunked, one chunk for each
    // piece, as a proxy or a gateway may answer.
    static QByteArray chunkedResponse(int status, const QByteArrayList& pieces);
    // Writes the response and closes the connection.
    static Responder reply(const QByteArray& response);
    // Takes the request and resets the connection (RST) without a byte of answer.
    static Responder reset();
    // Ends the connection with a reset (RST) instead of an orderly close, once what was
    // written has left; a TLS connection, too, ends so without its closing alert.
    static void resetConnection(QTcpSocket* client);
    // Answers 401 with this challenge unless the request carries a Digest answer that is
    // right for the user and password; then `response`.
    static Responder digest(const QByteArray& challenge, const QString& user,
                            const QString& password, const QByteArray& response);

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const;
    // Every request received, whole, in the order of arrival.
    const QList<QByteArray>& requests() const { return m_requests; }

    // The value of a header in a request; empty when it is not there.
    static QByteArray headerOf(const QByteArray& request, const QByteArray& name);

private:
    void onNewConnection();

    QTcpServer m_server;
    Responder m_responder;
    QList<QByteArray> m_requests;
};
