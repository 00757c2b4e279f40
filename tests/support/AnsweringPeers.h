#pragma once

#include "support/HttpScriptServer.h"
#include "support/TlsLoopbackServer.h"

#include <QByteArray>
#include <QString>

// A plain and a TLS server on 127.0.0.1 that take a request, write one answer and end the
// connection: in order (TLS with its closing alert) or with a reset (TLS without it).
class AnsweringPeers
{
public:
    AnsweringPeers(const QByteArray& answer, bool reset);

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
