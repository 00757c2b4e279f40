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

    // While one is held, the event loop takes no quit signal: a signal that comes waits in the
    // pipe, where `pending` sees it, for `takePending` or the loop once the hold has ended. For a
    // wait that serves some events but must not run the action in the middle of its work.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
    // Whether a signal has come that the action has not been called for yet; asked on any
    // thread, without the event loop.
    static bool pending();
    // Calls the action for the signals that wait, now.
    static void takePending();

private:
    QuitSignals(Action action, QObject* parent);
    void readSignal();

    Action m_action;
    QSocketNotifier* m_notifier = nullptr;
};
