#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class TestWorkspace;

// The real program run from a test's application folder: a copy of the built program and a
// link to the Resources folder placed in the folder, started on the offscreen platform,
// killed or asked to quit, and started again. Its error output is kept to wait for what it
// says, and passed on to the test's own. Ended by SIGKILL when still running at the end.
class RealProgram
{
public:
    RealProgram(TestWorkspace& folder, const QString& program, const QString& resources);
    ~RealProgram();
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    // Places the program and the Resources link; false when it cannot.
    bool install();
    // Starts it with these variables added to the test's environment; false when it did not.
    bool start(const QProcessEnvironment& extra = {});
    bool isRunning() const;
    // Until the program says the line on its error output (since its last start), or ends.
    bool waitForOutput(const QByteArray& line, int timeoutMs = 120000);
    // The same for a line that holds the text anywhere.
    bool waitForOutputContaining(const QByteArray& text, int timeoutMs = 120000);
    // Its error output since its last start.
    const QByteArray& output() const { return m_output; }
    // A disk full for the program alone: while on, every write that would make a file longer
    // (or write anything at all) fails as the system fails it past a file size limit, which
    // the program is started to take as a refusal (EFBIG, SIGXFSZ ignored). False when the
    // limit cannot be set.
    bool setDiskFull(bool full);
    // Lets the program go on from a step where it stopped itself.
    bool resume();
    // Until the log holds the message `count` times.
    bool waitForLogMessage(const QString& message, qsizetype count, int timeoutMs = 120000);
    // SIGKILL, stopped or not; true once it has ended as killed.
    bool kill();
    // SIGTERM, as a logout would: the program quits as a confirmed quit does.
    bool requestQuit();
    // SIGTERM, and true once it has ended by itself with exit code 0.
    bool quit(int timeoutMs = 120000);
    // Until it ends by itself with exit code 0.
    bool waitForExit(int timeoutMs = 120000);

private:
    TestWorkspace& m_folder;
    QString m_program;
    QString m_resources;
    QProcess m_process;
    QByteArray m_output;
};
