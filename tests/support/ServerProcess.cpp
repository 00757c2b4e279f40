/*
 * Runs a server program from a temporary folder and takes an accepted TCP connection as the sign
 * that it is ready. Callers put the server's files in place with writeFile() and adjust process()
 * before launch(). A failed launch() stops the program again, and the destructor stops one still
 * running.
 */
#include "support/ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

ServerProcess::ServerProcess()
{
    // Linux sends this signal when the thread that started the child ends, so launch() belongs on
    // a thread that outlives the server.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A temporary folder is private to its owner; the server's own users must get in.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::writeFile(const QString& name, const QByteArray& content) const
{
    const QString path = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

QByteArray ServerProcess::readFile(const QString& name) const
{
    QFile file(m_dir.filePath(name));
    // A missing file and an empty one look the same to the caller.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ServerProcess::launch(const QString& program, const QStringList& arguments, quint16 port)
{
    if (!m_dir.isValid())
        return false;
    m_process.start(program, arguments);
    QDeadlineTimer deadline(15000);
    // Ends early when the program does, for example on a bad argument, instead of using up the 15
    // seconds.
    while (!deadline.hasExpired() && isRunning()) {
        QTcpSocket probe;
        probe.connectToHost(u"127.0.0.1"_s, port);
        if (probe.waitForConnected(200))
            return true;
        QTest::qWait(50);
    }
    stop();
    return false;
}

void ServerProcess::stop()
{
    if (!isRunning())
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
