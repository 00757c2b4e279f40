/*
 * Runs a copy of the program as a child process, steers it with signals and follows it through its
 * error output, its log and its exit state. install() has to come before the first start(), and
 * start() can be repeated after each end. The waits keep the event loop turning, which lets the
 * constructor's handler fill m_output. They also stop when the program ends, so a wait does not
 * run to its time-out after a crash.
 */
#include "support/RealProgram.h"

#include "support/TestWorkspace.h"

#include <QFile>
#include <QTest>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>
#include <sys/types.h>

using namespace Qt::StringLiterals;

RealProgram::RealProgram(TestWorkspace& folder, const QString& program, const QString& resources)
    : m_folder(folder), m_program(program), m_resources(resources)
{
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] {
        const QByteArray read = m_process.readAllStandardError();
        m_output += read;
        std::fwrite(read.constData(), 1, std::size_t(read.size()), stderr);
    });
}

RealProgram::~RealProgram()
{
    if (isRunning())
        kill();
}

bool RealProgram::install()
{
    const QString copy = m_folder.file(u"velmoran"_s);
    // copy() and link() do not replace an existing name, so a second install() into the same
    // folder returns false.
    return QFile::copy(m_program, copy) &&
           QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner) &&
           QFile::link(m_resources, m_folder.file(u"Resources"_s));
}

bool RealProgram::start(const QProcessEnvironment& extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // Inserted last, so the caller's variables win even over the offscreen platform set above.
    environment.insert(extra);
    // Keeps the waits from matching something the previous run said.
    m_output.clear();
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // A write past the file size limit (setDiskFull) then fails instead of ending the program.
    m_process.setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_IGN); });
    m_process.start(m_folder.file(u"velmoran"_s), {});
    // True means only that the process exists; what it has reached by then is for waitForOutput()
    // to tell.
    return m_process.waitForStarted(30000);
}

bool RealProgram::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool RealProgram::waitForOutput(const QByteArray& line, int timeoutMs)
{
    // The line end keeps a longer line from matching: "step 1" is not met by "step 12", though it
    // is by "at step 1", since the start of the line is not checked.
    const QByteArray wanted = line + '\n';
    // The wait also succeeds when the program ends, so the second check decides whether the line
    // really came.
    return QTest::qWaitFor([&] { return m_output.contains(wanted) || !isRunning(); }, timeoutMs) &&
           m_output.contains(wanted);
}

bool RealProgram::waitForOutputContaining(const QByteArray& text, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_output.contains(text) || !isRunning(); }, timeoutMs) &&
           m_output.contains(text);
}

bool RealProgram::setDiskFull(bool full)
{
    // Only the soft limit drops to 0. The hard limit stays unlimited, because a process without
    // privileges could not raise it again to lift the block.
    const rlimit limit{full ? 0 : RLIM_INFINITY, RLIM_INFINITY};
    return isRunning() &&
           ::prlimit(static_cast<pid_t>(m_process.processId()), RLIMIT_FSIZE, &limit, nullptr) == 0;
}

bool RealProgram::resume()
{
    return isRunning() && ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT) == 0;
}

bool RealProgram::waitForLogMessage(const QString& message, qsizetype count, int timeoutMs)
{
    return QTest::qWaitFor(
               [&] { return m_folder.logMessages().count(message) >= count || !isRunning(); },
               timeoutMs) &&
           m_folder.logMessages().count(message) >= count;
}

bool RealProgram::kill()
{
    // A process id of 0 would name the test's own process group.
    if (!isRunning() || ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL) != 0)
        return false;
    // CrashExit shows that a signal ended the program, not an exit of its own just before.
    return QTest::qWaitFor([&] { return !isRunning(); }, 30000) &&
           m_process.exitStatus() == QProcess::CrashExit;
}

bool RealProgram::requestQuit()
{
    // Returns once the signal is sent; waitForExit() tells how the program took it.
    return isRunning() && ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM) == 0;
}

bool RealProgram::quit(int timeoutMs)
{
    return requestQuit() && waitForExit(timeoutMs);
}

bool RealProgram::waitForExit(int timeoutMs)
{
    // A program that SIGTERM ends without a handler counts as CrashExit, so it fails here.
    return QTest::qWaitFor([&] { return !isRunning(); }, timeoutMs) &&
           m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}
