/*
 * Starts pulseaudio in a private folder and points this process at it through environment
 * variables. It does not use ServerProcess::launch(), because the server listens on a Unix socket
 * and not on a TCP port. useNone() sets the same variable to a socket path meant not to exist.
 */
#include "support/SoundServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray unixServer(const QString& socket)
{
    return "unix:" + QFile::encodeName(socket);
}

} // namespace

bool SoundServer::isInstalled()
{
    return !QStandardPaths::findExecutable(u"pulseaudio"_s).isEmpty();
}

bool SoundServer::start()
{
    // The server wants its runtime folder to itself.
    const QString runtime = m_server.folder();
    // Takes back the access for group and others that the ServerProcess constructor gave.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = m_server.filePath(u"pulse/native"_s);
    // The speech server that the engine starts finds its own socket through the runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("PULSE_SERVER", unixServer(socket));
    QProcess& process = m_server.process();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, runtime);
    // systemEnvironment() has just copied the PULSE_SERVER set above, which is meant for clients
    // and not for the server itself.
    environment.remove(u"PULSE_SERVER"_s);
    process.setProcessEnvironment(environment);
    // With -n the default startup script is skipped, so only the two modules named here are
    // loaded; the idle time of -1 keeps the server up without clients.
    process.start(u"pulseaudio"_s,
                  {u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"-n"_s,
                   u"--load=module-null-sink"_s, u"--load=module-native-protocol-unix"_s});
    if (!process.waitForStarted())
        return false;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_server.isRunning()) {
        // The socket file appearing is the sign that clients can connect.
        if (QFileInfo::exists(socket))
            return true;
        QTest::qWait(50);
    }
    return false;
}

void SoundServer::useNone()
{
    qputenv("PULSE_SERVER", unixServer(u"/nonexistent/velmoran-test/pulse/native"_s));
}
