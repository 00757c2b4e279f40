#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real nginx (Debian package "nginx") on 127.0.0.1 and a free port, run in the
// foreground from a temporary folder that holds its configuration, pid, logs, temporary
// files and document root; no system service is involved. The access log records one line
// per request: the request line, the Host, Accept and Accept-Language headers, the user of
// Basic authentication, the status and the request body (where nginx has read it), joined
// by "|". In TLS mode the log line ends with "|" and the protocol version of the connection
// ("TLSv1.2").
class NginxServer
{
public:
    static constexpr const char* Binary = "/usr/sbin/nginx";

    NginxServer();
    ~NginxServer();

    // Writes a file into the server's folder; the document root is its folder "www".
    bool addFile(const QString& path, const QByteArray& content);
    // TLS mode, set before start(): the certificate file (its key is TestCertificates'),
    // the versions offered (ssl_protocols, empty for nginx's own "TLSv1.2 TLSv1.3") and, when
    // not empty, ssl_ciphers.
    void setTls(const QString& certificateFile, const QString& protocols = {},
                const QString& ciphers = {});

    // Starts nginx with these directives inside its one server block (the listen, root and
    // log directives are given) and waits until it accepts connections.
    bool start(const QString& serverDirectives);
    void stop();

    quint16 port() const { return m_port; }
    QString url(const QString& path) const;
    QString folder() const { return m_dir.path(); }
    QStringList accessLog() const;
    // What went wrong in start(), with nginx's error log.
    QString errorString() const { return m_error; }

private:
    QString tlsDirectives() const;

    QTemporaryDir m_dir;
    QString m_certificateFile; // empty: plain HTTP
    QString m_protocols;
    QString m_ciphers;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
