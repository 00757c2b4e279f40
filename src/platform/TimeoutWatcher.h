#pragma once

#include <QObject>
#include <QTimer>

// The clock of one job on the network: when it started on the monotonic microsecond clock,
// how long it has run, and a tick every 100 ms while enabled, by which the job tests its
// own time limit. A time limit measures the other side, not this program: a tick that comes
// late because the event loop was busy shows how long the job could not proceed, and that
// time does not count against the limit.
class TimeoutWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int PeriodMs = 100;

    explicit TimeoutWatcher(QObject* owner);

    // Takes the start time; the elapsed time counts from here.
    void markStart();
    // Ticks from now on, again and again, until stopped.
    void start();
    void stop();
    bool isEnabled() const { return m_timer.isActive(); }

    // Milliseconds since markStart(), with fraction.
    double elapsedMs() const;
    // The elapsed milliseconds less those the job was held up by this program, as the ticks
    // so far have found them: what is judged against a time limit.
    double judgedMs() const;

    // A duration as compared with a limit and as written into lines: the fraction cut off,
    // held within 32 bits.
    static qint32 wholeMs(double ms);
    // A limit is passed only when the whole milliseconds exceed it, strictly.
    static bool exceeds(double elapsedMs, qint32 limitMs);

signals:
    void tick();

private:
    void onTimeout();

    QTimer m_timer;
    qint64 m_startMicros = 0;
    qint64 m_lastTickMicros = 0;
    qint64 m_heldUpMicros = 0;
};
