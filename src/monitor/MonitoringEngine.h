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
    // How long a turn of the event loop of its own spends starting checks or applying results
    // (commit included for results) while a pass or a drain goes on. A turn does one of the two
    // and commits once: a commit syncs the disk four times, about as long whatever it holds,
    // and a turn that did both committed twice, each time for half as much. While both wait,
    // they take turns. A turn, its commit and the sockets' events of the checks it started stay
    // well under a tenth of a second, so the checks under way are served in time (turns of
    // 40 ms did not always).
    static constexpr int kTurnMs = 30;
    // The first slice of a pass runs inside the check tick, and a drain with no pass under way
    // inside the interface tick: shorter, since a turn of its own may follow in the same turn
    // of the event loop.
    static constexpr int kStartSliceMs = 15;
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
    // A turn of its own: the next slice of the pass under way or of the drain, taking turns
    // while both wait.
    void takeTurn();
    // Starts the next slice of the scheduler pass under way and asks for the one after.
    void continuePass();
    // One slice of the pass under way, for about `sliceMs`; true while it goes on.
    bool passSlice(int sliceMs);
    void endPass();
    // The next slice of the pass at a turn of its own.
    void continuePassSoon();
    // Applies more of the waiting results at a turn of its own.
    void continueDrainSoon();
    // Results wait to be applied, or to be written (see UnwrittenResults).
    static bool drainWanted();
    // Applies waiting results, and writes those that wait in memory, for about `budgetMs`;
    // true once none waits, or when they wait for the next tick because they cannot be
    // written now.
    bool drain(int budgetMs);

    MonitorWindow& m_window;
    Scheduler m_scheduler;
    // The next turn for a pass or a drain. A timer rather than posted calls: with 10,000
    // resources all due at once, this gave a third of the event-loop stalls over 100 ms that
    // posted calls gave, and used a fifth less CPU.
    QTimer* m_turn = nullptr;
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
    // The pass under way and the drain each wait for a turn.
    bool m_passPending = false;
    bool m_drainPending = false;
    // The last turn started checks: applying results has the next one.
    bool m_lastTurnStarted = false;
    bool m_noticeRunning = false;
    bool m_noticePending = false;
    FailureEpisode m_checkErrors;
    FailureEpisode m_refreshErrors;
    // Moves the results waiting for their day's statistics rows into them, a little at a time.
    StatisticsWriter::Folding m_folding;
};
