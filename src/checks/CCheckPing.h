#pragma once

#include "checks/CheckObject.h"

#include <QProcess>

// The ping check: runs the system's ping once against the resource's address, with a time
// limit in whole seconds taken from the resource's Timeout, and reports its exit status.
// The command runs asynchronously; its output is never read.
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
    void closeConnection() override;

private:
    void onFinished();
    void onProcessError();
    void decide(int exitStatus);

    QProcess* m_process;
    qint32 m_timeout = 0;
};
