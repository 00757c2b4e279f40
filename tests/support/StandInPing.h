#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A "ping" first on PATH while this object lives, so that tests never hand the real one a
// name it would look up through the machine's nameserver. Every run records its arguments,
// prints what the test chose and ends as the test chose. PATH is restored on destruction.
class StandInPing
{
public:
    // Until told otherwise a run prints nothing and ends with exit status 0.
    StandInPing();
    ~StandInPing();
    StandInPing(const StandInPing&) = delete;
    StandInPing& operator=(const StandInPing&) = delete;

    bool isReady() const { return m_ready; }

    // Later runs print these and end with the exit status.
    bool answer(int exitStatus, const QByteArray& standardOutput = {},
                const QByteArray& standardError = {});
    // Later runs end with this shell line instead, e.g. "exec sleep 60" or "kill -9 $$".
    bool endWith(const QString& shellLine);

    // The argument lists of the runs so far, oldest first.
    QList<QStringList> runs() const;
    void forgetRuns();

private:
    QString file(const QString& name) const;
    bool writeScript(const QString& ending);

    QTemporaryDir m_dir;
    QByteArray m_path;
    bool m_ready = false;
};
