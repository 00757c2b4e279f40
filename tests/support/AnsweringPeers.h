#pragma once

#include "support/HttpScriptServer.h"
#include "support/TlsLoopbackServer.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// A plain and a TLS server on 127.0.0.1 that take a request, write one answer and end the
// connection: in order (TLS with its closing alert), with a reset (TLS without the alert), or
// with the TCP close alone (TLS without the alert; plain TCP as in order).
class AnsweringPeers
{
public:
    enum class Ending { Close, Reset, CloseWithoutTlsAlert };

    AnsweringPeers(const QByteArray& answer, Ending ending);
    AnsweringPeers(const QByteArray& answer, bool reset)
        : AnsweringPeers(answer, reset ? Ending::Reset : Ending::Close)
    {
    }

    // Whether both listen; test with QVERIFY first.
    bool isListening() const { return m_listening; }
    quint16 port(bool secure) const { return secure ? m_secure.port() : m_plain.port(); }
    // "http://127.0.0.1:<port>" or its TLS twin with "https", then the path.
    QString url(bool secure, const QString& path) const;

private:
    HttpScriptServer m_plain;
    TlsLoopbackServer m_secure;
    bool m_listening = false;
};

Q_DECLARE_METATYPE(AnsweringPeers::Ending)
