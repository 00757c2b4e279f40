#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <memory>

class QTcpSocket;

// A TLS server on 127.0.0.1 for tests that writes its own TLS records over memory buffers, so
// that it can do what no TLS library does: end the connection in the middle of a record. Each
// connection answers its request (once the request's head is whole) with the records of its
// answer, one record for each piece (of up to 16 KiB), may cut the last record short, and then
// ends the connection with the TCP close alone, without TLS's closing alert. Its certificate
// is TestCertificates' localhost one; it speaks TLS 1.0 to 1.3.
class TlsRecordPeer : public QObject
{
    Q_OBJECT

public:
    // How much of the last record goes out: all of it; only the first three bytes of its
    // five-byte header; its header and nothing of its body; its header and half its body.
    enum class Cut { None, InsideHeader, AfterHeader, InsideBody };

    struct Answer
    {
        QByteArrayList records;
        Cut cut = Cut::None;
    };

    // Connection n gets answers[n]; later ones the last answer.
    explicit TlsRecordPeer(QList<Answer> answers);
    ~TlsRecordPeer() override;

    // An HTTP answer in two records, its head and its body, the body's record cut as asked.
    static Answer headThenBody(const QByteArray& response, Cut cut);

    // Whether it listens; test with QVERIFY first.
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // Every request received, decrypted.
    QByteArray received() const { return m_received; }

private:
    struct Session;

    void onNewConnection();
    void onReadyRead(Session& session);
    void answer(Session& session);

    QTcpServer m_server;
    QList<Answer> m_answers;
    struct Context;
    std::unique_ptr<Context> m_context;
    int m_connections = 0;
    QByteArray m_received;
};

Q_DECLARE_METATYPE(TlsRecordPeer::Cut)
