#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A server program run by a test: in the foreground, from a temporary folder of its own
// that others may read (servers drop their privileges), on 127.0.0.1 and a free port. It
// ends with the test, also with one that dies.
class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();

    QString folder() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    bool writeFile(const QString& name, const QByteArray& content) const;
    QByteArray readFile(const QString& name) const;

    // Starts the program and waits until the port takes connections (or the program ends).
    bool launch(const QString& program, const QStringList& arguments, quint16 port);
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    QProcess& process() { return m_process; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};
