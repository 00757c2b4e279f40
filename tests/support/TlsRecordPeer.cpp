/*
 * Runs the server side of TLS by hand between a plain QTcpSocket and two memory BIOs: received
 * bytes go into the input BIO, and what OpenSSL produces is drained from the output BIO and
 * written to the socket. As the encrypted bytes pass through here before they leave, the last
 * record can be cut at a chosen byte. The constructor prepares the context and listens,
 * onNewConnection() picks an answer, and onReadyRead() carries handshake and request until
 * answer() sends the records and closes.
 */
#include "support/TlsRecordPeer.h"

#include "support/TestCertificates.h"

#include <QTcpSocket>

#include <openssl/bio.h>
#include <openssl/ssl.h>

namespace {

constexpr qsizetype kRecordHeaderBytes = 5;

// Everything the TLS library has written for the peer so far.
QByteArray drain(BIO* output)
{
    QByteArray bytes;
    char buffer[16384];
    // BIO_read gives zero or less once the memory BIO is empty, which ends the loop.
    for (int read = 0; (read = BIO_read(output, buffer, int(sizeof buffer))) > 0;)
        bytes.append(buffer, read);
    return bytes;
}

} // namespace

struct TlsRecordPeer::Context
{
    SSL_CTX* context = nullptr;
    ~Context() { SSL_CTX_free(context); }
};

// Kept alive by the readyRead handler that captures it. SSL_free also frees both BIOs, which
// SSL_set_bio handed over to the SSL object, so they must not be freed here.
struct TlsRecordPeer::Session
{
    QTcpSocket* socket = nullptr;
    SSL* ssl = nullptr;
    BIO* input = nullptr;
    BIO* output = nullptr;
    Answer answer;
    QByteArray request;
    bool answered = false;
    ~Session() { SSL_free(ssl); }
};

TlsRecordPeer::TlsRecordPeer(QList<Answer> answers)
    : m_answers(std::move(answers)), m_context(std::make_unique<Context>())
{
    const TestCertificates& certificates = TestCertificates::instance();
    // When the context, certificate or key fails, the constructor returns before listening, and
    // isListening() stays false.
    m_context->context = SSL_CTX_new(TLS_server_method());
    if (!m_context->context ||
        SSL_CTX_use_certificate_chain_file(
            m_context->context, certificates.localhostFile().toLocal8Bit().constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_context->context,
                                    certificates.keyFile().toLocal8Bit().constData(),
                                    SSL_FILETYPE_PEM) != 1)
        return;
    // Every version a client may choose, TLS 1.0 and 1.1 at the lowered level they need.
    SSL_CTX_set_min_proto_version(m_context->context, TLS1_VERSION);
    SSL_CTX_set_cipher_list(m_context->context, "DEFAULT:@SECLEVEL=0");
    connect(&m_server, &QTcpServer::newConnection, this, &TlsRecordPeer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost);
}

TlsRecordPeer::~TlsRecordPeer() = default;

TlsRecordPeer::Answer TlsRecordPeer::headThenBody(const QByteArray& response, Cut cut)
{
    // For "HTTP/1.1 200 OK\r\n\r\nhi" headEnd is 15: the head takes 19 bytes, blank line included,
    // and the body is "hi". Without a blank line the whole response is one record.
    const qsizetype headEnd = response.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return {{response}, cut};
    return {{response.first(headEnd + 4), response.sliced(headEnd + 4)}, cut};
}

void TlsRecordPeer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        auto session = std::make_shared<Session>();
        session->socket = socket;
        // With two answers, connections 0, 1 and 2 get answers 0, 1 and 1. An empty list gives
        // index -1 and so a default answer: no records, just the close.
        session->answer = m_answers.value(std::min<qsizetype>(m_connections, m_answers.size() - 1));
        ++m_connections;
        session->ssl = SSL_new(m_context->context);
        session->input = BIO_new(BIO_s_mem());
        session->output = BIO_new(BIO_s_mem());
        SSL_set_bio(session->ssl, session->input, session->output);
        SSL_set_accept_state(session->ssl);
        connect(socket, &QTcpSocket::readyRead, this, [this, session] { onReadyRead(*session); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TlsRecordPeer::onReadyRead(Session& session)
{
    const QByteArray bytes = session.socket->readAll();
    BIO_write(session.input, bytes.constData(), int(bytes.size()));
    if (!SSL_is_init_finished(session.ssl))
        SSL_do_handshake(session.ssl);
    // Checked again rather than with an else, since the bytes that finish the handshake may
    // already carry the request.
    if (SSL_is_init_finished(session.ssl)) {
        char buffer[4096];
        for (int read = 0; (read = SSL_read(session.ssl, buffer, int(sizeof buffer))) > 0;) {
            session.request.append(buffer, read);
            m_received.append(buffer, read);
        }
    }
    // Handshake output must leave before answer() runs; otherwise it would sit in front of the
    // first record and a cut could fall into it.
    session.socket->write(drain(session.output));
    if (!session.answered && session.request.contains("\r\n\r\n"))
        answer(session);
}

void TlsRecordPeer::answer(Session& session)
{
    session.answered = true;
    const QByteArrayList& records = session.answer.records;
    QByteArray wire;
    for (qsizetype i = 0; i < records.size(); ++i) {
        SSL_write(session.ssl, records.at(i).constData(), int(records.at(i).size()));
        // Drained piece by piece, so that after the loop wire holds just what the last piece
        // produced, not yet sent.
        wire = drain(session.output);
        if (i + 1 < records.size())
            session.socket->write(wire);
    }
    switch (session.answer.cut) {
    case Cut::None:
        break;
    case Cut::InsideHeader:
        wire.truncate(3);
        break;
    case Cut::AfterHeader:
        wire.truncate(kRecordHeaderBytes);
        break;
    case Cut::InsideBody:
        // Of 105 bytes, 5 + 100 / 2 = 55 go out, while the header still announces the full body.
        wire.truncate(kRecordHeaderBytes + (wire.size() - kRecordHeaderBytes) / 2);
        break;
    }
    session.socket->write(wire);
    // The TCP close alone, once everything written has left.
    session.socket->disconnectFromHost();
}
