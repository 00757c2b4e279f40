#pragma once

#include "support/HttpScriptServer.h"
#include "support/TlsLoopbackServer.h"
#include "support/TlsRecordPeer.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// A plain and a TLS server on 127.0.0.1 that take a request, write one answer and end the
// connection: in order (TLS with its closing alert), with a reset (TLS without the alert), with
// the TCP close alone (TLS without the alert; plain TCP as in order), or (TLS only) with the
// TCP close in the middle of the TLS record that carries the answer's body, its head sent whole
// in a record before it.
class AnsweringPeers
{
public:
    enum class Ending { Close, Reset, CloseWithoutTlsAlert, CloseInsideTlsRecord };

    AnsweringPeers(const QByteArray& answer, Ending ending);
    AnsweringPeers(const QByteArray& answer, bool reset)
        : AnsweringPeers(answer, reset ? Ending::Reset : Ending::Close)
    {
    }

    // Whether both listen; test with QVERIFY first.
    bool isListening() const { return m_listening; }
    quint16 port(bool secure) const;
    // "http://127.0.0.1:<port>" or its TLS twin with "https", then the path.
    QString url(bool secure, const QString& path) const;

private:
    HttpScriptServer m_plain;
    TlsLoopbackServer m_secure;
    TlsRecordPeer m_records;
    Ending m_ending;
    bool m_listening = false;
};

Q_DECLARE_METATYPE(AnsweringPeers::Ending)
