#pragma once

#include "support/ServerProcess.h"

#include <QString>
#include <QStringList>

// A real Dovecot (Debian package "dovecot-pop3d") serving POP3 and, given a certificate,
// POP3S on 127.0.0.1, run in the foreground from a temporary folder that holds its
// configuration, users, mailboxes, state and log; no system service is involved. Failed
// logins are answered at once, and each login's log line names its TLS version.
class DovecotServer
{
public:
    static constexpr const char* Binary = "/usr/sbin/dovecot";

    // The mailbox users (name and password) served.
    void addUser(const QString& name, const QString& password);
    // Certificate and key files (PEM) for POP3S; without them only POP3 is served.
    void setCertificate(const QString& certificateFile, const QString& keyFile);

    // Starts Dovecot with these further configuration lines and waits until it answers.
    bool start(const QString& extraConfig = QString());
    void stop() { m_server.stop(); }

    quint16 pop3Port() const { return m_pop3Port; }
    quint16 pop3sPort() const { return m_pop3sPort; }
    // The lines of its log.
    QStringList log() const;
    QString errorString() const { return m_error; }

private:
    ServerProcess m_server;
    QStringList m_users;
    QString m_certificateFile;
    QString m_keyFile;
    quint16 m_pop3Port = 0;
    quint16 m_pop3sPort = 0;
    QString m_error;
};
