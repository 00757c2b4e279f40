#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C) into a call on the event loop:
// the signal handler only writes the signal's number into a pipe, and the loop reads it and
// calls the action, which may do anything the program does.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(int signal)>;

    // Installs the handlers; one object at a time. False when the pipe cannot be made.
    static bool install(Action action, QObject* parent);
    ~QuitSignals() override;

    // "SIGTERM" for 15, and so on.
    static QString signalName(int signal);

private:
    QuitSignals(Action action, QObject* parent);
    void readSignal();

    Action m_action;
    QSocketNotifier* m_notifier = nullptr;
};
