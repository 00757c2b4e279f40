#pragma once

#include "monitor/Scheduler.h"
#include "platform/FailureEpisode.h"
#include "store/StatisticsWriter.h"

#include <QObject>

#include <functional>

class MonitorWindow;
class QTimer;

// The heartbeat of monitoring, driven by the main window's two timers: every second the link
// test, the outage bookkeeping and a scheduler pass; every half second the drain of the check
// output queue and the activity view. Everything runs on the main thread.
class MonitoringEngine : public QObject
{
    Q_OBJECT

public:
    // Maximum characters the activity view keeps before new lines go on top.
    static constexpr int kActivityViewLimit = 512000;
    // How long one turn of the event loop spends starting checks: the checks already under way
    // must be served in time. A turn of starting, one of applying results and the sockets'
    // events between them can all run before the next timer, so together they stay well under
    // a tenth of a second. Each turn ends with a commit, so turns are not made shorter than that.
    static constexpr int kStartSliceMs = 15;
    // The same for applying results, commit included: what is left waits for the next turn.
    static constexpr int kDrainSliceMs = 25;
    // The same for folding waiting results into their statistics rows, once per interface tick
    // whose results are all applied, in a turn of its own, commit included: at most a
    // twentieth of the time, about 3 ms a row late in the day.
    static constexpr int kFoldSliceMs = 20;

    explicit MonitoringEngine(MonitorWindow& window, QObject* parent = nullptr);

    // The 1000 ms check timer and the 500 ms interface timer. Each tick stops its timer and
    // re-arms it when done, whatever happened inside, while monitoring is on.
    void attachTimers(QTimer* checks, QTimer* refresh);

    // The window has opened: the first network test (the reliable one when the settings ask
    // for it), its activity lines, then the timers start.
    void windowOpened();
    // The window has closed: the timers stop and stay stopped.
    void windowClosed();
    // Holds the timers still while the databases are away (a restore); resume() starts them
    // again only when they were running before.
    void suspend();
    void resume();

    // The tick of the timer named "TimerThreadPerformChecks"; it runs on the main thread.
    void checkTick();
    void TimerAutoRefreshUserInterface_Action();

    Scheduler& scheduler() { return m_scheduler; }

    // Status prefix of an activity line, chosen from the status word of a result line.
    static QString statusPrefix(const QString& line);

    // Runs one tick's action; an error goes to the unhandled-error handling when it begins an
    // episode of errors, and the episode's end is logged with its count.
    static void runGuarded(const std::function<void()>& action, FailureEpisode& errors);

private:
    void runTick(QTimer* timer, void (MonitoringEngine::*action)(), FailureEpisode& errors);
    void setMonitoring(bool on);
    void startRecoveryNotice();
    // Starts the next slice of the scheduler pass under way and asks for the one after.
    void continuePass();
    // One slice of the pass under way; true while it goes on.
    bool passSlice();
    void endPass();
    // Applies more of the waiting results at the next turn of the event loop.
    void continueDrainSoon();
    // Results wait to be applied, or to be written (see UnwrittenResults).
    static bool drainWanted();
    // Applies waiting results, and writes those that wait in memory, for about `budgetMs`;
    // true once none waits, or when they wait for the next tick because they cannot be
    // written now.
    bool drain(int budgetMs);

    MonitorWindow& m_window;
    Scheduler m_scheduler;
    // The next slice of a pass and of a drain. Timers rather than posted calls: with 10,000
    // resources all due at once, this gave a third of the event-loop stalls over 100 ms that
    // posted calls gave, and used a fifth less CPU.
    QTimer* m_passSlice = nullptr;
    QTimer* m_drainSlice = nullptr;
    QTimer* m_foldSlice = nullptr;
    QTimer* m_checks = nullptr;
    QTimer* m_refresh = nullptr;
    bool m_monitoring = false;
    bool m_suspended = false;
    bool m_passRunning = false;
    // The pass under way has made its due list.
    bool m_passDecided = false;
    // A tick came while a pass was under way: the next pass follows it at once.
    bool m_passMissed = false;
    bool m_drainPending = false;
    bool m_noticeRunning = false;
    bool m_noticePending = false;
    FailureEpisode m_checkErrors;
    FailureEpisode m_refreshErrors;
    // Moves the results waiting for their day's statistics rows into them, a little at a time.
    StatisticsWriter::Folding m_folding;
};
