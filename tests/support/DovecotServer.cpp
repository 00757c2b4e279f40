/*
 * Writes a users file and a configuration into the server process's folder, then launches Dovecot
 * on free loopback ports. Users and certificate are read only in start(), so addUser() and
 * setCertificate() must come before it. The configuration is joined from text pieces that depend
 * on whether there is a certificate and whether the test runs as root.
 */
#include "support/DovecotServer.h"

#include "support/LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace Qt::StringLiterals;

void DovecotServer::addUser(const QString& name, const QString& password)
{
    // One line of the passwd file: user a with password b gives a:{PLAIN}b.
    m_users.append(name + u":{PLAIN}"_s + password);
}

void DovecotServer::setCertificate(const QString& certificateFile, const QString& keyFile)
{
    m_certificateFile = certificateFile;
    m_keyFile = keyFile;
}

bool DovecotServer::start(const QString& extraConfig)
{
    if (!QFileInfo::exists(QString::fromLatin1(Binary))) {
        m_error = u"%1 is missing: install the Debian package dovecot-pop3d"_s.arg(
            QString::fromLatin1(Binary));
        return false;
    }
    const QString dir = m_server.folder();
    const QList<quint16> ports = LoopbackServer::closedPorts(2);
    m_pop3Port = ports.at(0);
    const bool secure = !m_certificateFile.isEmpty();
    // Stays 0 without a certificate, as no POP3S listener is configured then.
    m_pop3sPort = secure ? ports.at(1) : 0;

    // The mailboxes belong to "nobody", who must be able to write there.
    QDir(dir).mkpath(u"mail"_s);
    QFile::setPermissions(dir + u"/mail"_s, QFileDevice::Permissions(0x7777));
    if (!m_server.writeFile(u"passwd"_s, (m_users.join(QLatin1Char('\n')) + u"\n"_s).toUtf8()))
        return false;

    // The %1 stays open until users.arg(dir) below fills it. The %u is no place marker for arg(),
    // which wants digits, so it reaches Dovecot as its variable for the user name.
    QString users =
        u"userdb {\n  driver = static\n  args = uid=nobody gid=nogroup home=%1/mail/%u\n}\n"_s;
    // Without root, everything runs as the test's own user.
    if (::geteuid() != 0) {
        const QString me = QString::fromLocal8Bit(qgetenv("USER"));
        // All four markers are replaced in one pass, and %1 is replaced by itself, so this text
        // too still has its %1 for the folder.
        users = u"default_internal_user = %2\ndefault_login_user = %2\n"
                "userdb {\n  driver = static\n  args = uid=%3 gid=%4 home=%1/mail/%u\n}\n"_s.arg(
                    u"%1"_s, me, QString::number(::geteuid()), QString::number(::getegid()));
    }
    QString listeners = u"  inet_listener pop3 {\n    port = %1\n  }\n"_s.arg(m_pop3Port);
    QString tls = u"ssl = no\n"_s;
    if (secure) {
        listeners +=
            u"  inet_listener pop3s {\n    port = %1\n    ssl = yes\n  }\n"_s.arg(m_pop3sPort);
        tls = u"ssl = yes\nssl_cert = <%1\nssl_key = <%2\n"_s.arg(m_certificateFile, m_keyFile);
    }
    // Each piece gets its own arg() before the joining, so a percent sign in the certificate paths
    // or in extraConfig is not taken for a marker.
    const QString config =
        u"base_dir = %1/run\nstate_dir = %1/state\nlog_path = %1/dovecot.log\n"
        "listen = 127.0.0.1\nprotocols = pop3\n"_s.arg(dir) +
        tls +
        u"disable_plaintext_auth = no\nauth_mechanisms = plain\nauth_failure_delay = 0\n"
        "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN %1/passwd\n}\n"_s.arg(dir) +
        users.arg(dir) + u"mail_location = maildir:%1/mail/%u\n"_s.arg(dir) +
        u"service pop3-login {\n"_s + listeners + u"}\n"_s +
        // Failed logins would otherwise slow down the next ones.
        u"service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n"
        "login_log_format_elements = user=<%u> method=%m rip=%r lip=%l mpid=%e %c %k\n"_s +
        extraConfig + u"\n"_s;
    if (!m_server.writeFile(u"dovecot.conf"_s, config.toUtf8())) {
        m_error = u"Cannot write the configuration"_s;
        return false;
    }
    if (!m_server.launch(QString::fromLatin1(Binary),
                         {u"-F"_s, u"-c"_s, m_server.filePath(u"dovecot.conf"_s)}, m_pop3Port)) {
        // Dovecot's own log goes into the error, since it runs apart from the test and gives its
        // reasons there.
        m_error =
            u"dovecot did not come up: "_s + QString::fromUtf8(m_server.readFile(u"dovecot.log"_s));
        return false;
    }
    return true;
}

QStringList DovecotServer::log() const
{
    return QString::fromUtf8(m_server.readFile(u"dovecot.log"_s))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
