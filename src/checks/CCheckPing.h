#pragma once

#include "checks/CheckObject.h"

#include <QProcess>

// The ping check: runs the system's ping once against the resource's address, with a time
// limit in whole seconds taken from the resource's Timeout, and reports its exit status.
// The command runs asynchronously; of its output only the first line of its error text is
// read, to say why a ping failed.
class CCheckPing : public CheckObject
{
    Q_OBJECT

public:
    explicit CCheckPing(const QString& idTag);

    // Starts the check; false when the resource's row is gone (only the started line was
    // posted then, and the caller drops the object).
    bool begin();

    // Exit status used when ping cannot be started at all, as a shell would report it.
    static constexpr int NotStartedStatus = 127;
    // Exit status for an address ping would read as an option: its own usage error.
    static constexpr int RefusedAddressStatus = 2;

protected:
    void endEvents() override;

private:
    void onFinished();
    void onProcessError();
    // The first line of what ping wrote to its error output, cut short.
    QString pingsOwnWords();
    static QString withDetail(const QString& message, const QString& detail);
    // The time limit first; a failure other than a time-out carries `failure` as its message.
    void decide(int exitStatus, const QString& failure = {});

    QProcess* m_process;
    qint32 m_timeout = 0;
};
