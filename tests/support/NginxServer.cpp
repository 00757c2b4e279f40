/*
 * Runs nginx as a child process on a configuration that start() writes into a temporary folder,
 * and reports success once the port takes a connection. setTls() only stores values that start()
 * turns into directives, so it has to come first, and url() needs the port that start() picks.
 * addFile(), the configuration and both logs share that folder. stop() can be repeated, and the
 * destructor calls it too.
 */
#include "support/NginxServer.h"

#include "support/LoopbackServer.h"
#include "support/TestCertificates.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    // Creates the missing parent folders, so a name such as "www/a/page.html" works at once. A
    // failure here shows up in open() below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// A file that cannot be opened reads as empty, so accessLog() gives an empty list before nginx has
// created its log.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

NginxServer::NginxServer()
{
    // nginx stops with a test that dies, instead of holding its port.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

NginxServer::~NginxServer()
{
    // Gives nginx the chance to end on SIGTERM; the destructor of a QProcess still running would
    // kill it outright.
    stop();
}

bool NginxServer::addFile(const QString& path, const QByteArray& content)
{
    return writeFile(m_dir.filePath(path), content);
}

QString NginxServer::url(const QString& path) const
{
    const QString scheme = m_certificateFile.isEmpty() ? u"http"_s : u"https"_s;
    // The path has to begin with a slash. It is filled in last, so an escape such as "%20" in it
    // is not taken for a place marker by a later arg().
    return u"%1://127.0.0.1:%2%3"_s.arg(scheme).arg(m_port).arg(path);
}

void NginxServer::setTls(const QString& certificateFile, const QString& protocols,
                         const QString& ciphers)
{
    m_certificateFile = certificateFile;
    m_protocols = protocols.isEmpty() ? u"TLSv1.2 TLSv1.3"_s : protocols;
    m_ciphers = ciphers;
}

QString NginxServer::tlsDirectives() const
{
    if (m_certificateFile.isEmpty())
        return {};
    QString directives =
        u"    ssl_certificate %1;\n    ssl_certificate_key %2;\n"
        "    ssl_protocols %3;\n"_s.arg(m_certificateFile, TestCertificates::instance().keyFile(),
                                        m_protocols);
    // Without a cipher list the directive is left out and nginx keeps its own default.
    if (!m_ciphers.isEmpty())
        directives += u"    ssl_ciphers %1;\n"_s.arg(m_ciphers);
    return directives;
}

bool NginxServer::start(const QString& serverDirectives)
{
    if (!m_dir.isValid() || !QFileInfo::exists(QString::fromLatin1(Binary))) {
        m_error =
            u"%1 is missing: install the Debian package nginx"_s.arg(QString::fromLatin1(Binary));
        return false;
    }
    QDir(m_dir.path()).mkpath(u"www"_s);
    // The port has to be known before the configuration is put together, because the listen
    // directive holds it.
    m_port = LoopbackServer::closedPort();
    const QString dir = m_dir.path();
    // As root, nginx would hand its workers to "nobody", who cannot read this folder.
    const QString user = ::geteuid() == 0 ? u"user root;\n"_s : QString();
    const bool tls = !m_certificateFile.isEmpty();
    // "daemon off" keeps nginx as the direct child of m_process, so that its state and signals
    // apply to nginx itself. The folder and the port are filled in first, then %3 to %6 in a
    // single pass, so percent signs inside serverDirectives stay as they are.
    const QString config =
        user + u"daemon off;\nworker_processes 1;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
               "events { worker_connections 64; }\n"
               "http {\n"
               "  default_type text/html;\n"
               "  log_format probe '$request|$http_host|$http_accept|$http_accept_language|"
               "$remote_user|$status|$request_body%4';\n"
               "  access_log %1/access.log probe;\n"
               "  client_body_temp_path %1/tmp/body;\n  proxy_temp_path %1/tmp/proxy;\n"
               "  fastcgi_temp_path %1/tmp/fastcgi;\n  uwsgi_temp_path %1/tmp/uwsgi;\n"
               "  scgi_temp_path %1/tmp/scgi;\n"
               "  server {\n    listen 127.0.0.1:%2%5;\n    root %1/www;\n%6%3\n  }\n"
               "}\n"_s.arg(dir)
                   .arg(m_port)
                   .arg(serverDirectives, tls ? u"|$ssl_protocol"_s : QString(),
                        tls ? u" ssl"_s : QString(), tlsDirectives());
    // nginx creates the last folder of each temp path itself, but not the "tmp" above it.
    QDir(dir).mkpath(u"tmp"_s);
    const QString configFile = m_dir.filePath(u"nginx.conf"_s);
    if (!writeFile(configFile, config.toUtf8())) {
        m_error = u"Cannot write "_s + configFile;
        return false;
    }

    // The -e option sends errors found before the configuration is read to the same error.log,
    // which the failure message below quotes.
    m_process.start(QString::fromLatin1(Binary),
                    {u"-c"_s, configFile, u"-p"_s, dir, u"-e"_s, m_dir.filePath(u"error.log"_s)});
    // Waits up to 15 seconds, but gives up as soon as nginx ends, as it does on a faulty
    // directive. The probe sends no request and so leaves no line in the access log.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        QTcpSocket probe;
        probe.connectToHost(u"127.0.0.1"_s, m_port);
        if (probe.waitForConnected(200))
            return true;
        QTest::qWait(50);
    }
    m_error =
        u"nginx did not come up: "_s + QString::fromUtf8(readFile(m_dir.filePath(u"error.log"_s)));
    stop();
    return false;
}

void NginxServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Waits at most 5 seconds for an orderly end and 5 more after SIGKILL.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList NginxServer::accessLog() const
{
    // Reads the whole log anew on each call. nginx logs a request when it has finished with it, so
    // the line can appear a moment after the client has its answer.
    return QString::fromUtf8(readFile(m_dir.filePath(u"access.log"_s)))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
