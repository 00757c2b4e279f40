#pragma once

#include "core/AppState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

// The application object: start-up, shutdown, activation and the last stop for errors that
// no other code handled.
class App : public QApplication
{
    Q_OBJECT

public:
    App(int& argc, char** argv);
    ~App() override;

    static App* instance();
    AppState& state() { return m_state; }

    void Event_Open();
    void Event_Close();
    bool Event_CancelClose();
    bool Event_UnhandledException(const QString& message);
    void Event_Activate();

    QVariantMap BuildConfiguration();

    // What ends the event loop once the close sequence has run; tests replace it.
    void setExitAction(std::function<void()> action) { m_exitAction = std::move(action); }
    // SIGTERM, SIGINT and SIGHUP quit as a confirmed quit does.
    void installQuitSignals();
    // The program's event loop; a quit ends it once every modal wait inside it has returned.
    int run();
    // The whole quit sequence: cancel-close, closing the windows, the close event.
    void quitSequence();

    bool notify(QObject* receiver, QEvent* event) override;

    // Menu handlers, registered under the name of their item: true when the command is handled,
    // false lets the item's built-in action run (only the quit item has one).
    bool MIAssistanceUpdates_Action();
    bool MIAssistanceAbout_Action();
    bool MIAssistanceWebHelp_Action();
    bool MISoftwareHealthReport_Action();
    bool MIMyPreferences_Action();
    bool MIAppQuit_Action();
    bool MIResourcesPrintOverview_Action();
    bool MIResourcesAdd_Action();
    bool MIResourcesClone_Action();
    bool MIResourcesDelete_Action();
    bool MIResourcesEdit_Action();
    bool MIResourcesReset_Action();
    bool MIResourcesStatusFlagSwitch_Action();
    bool MIAssistanceDocumentation_Action();

private:
    void RegisterMenuHandlers();
    void BuildPrerequisites();
    void StartupTasks();
    void InitialTasks();
    void FinalTasks();
    bool CancelCloseTasks();
    // Asks the open windows that may refuse to close; true when one keeps itself open.
    bool windowKeepsOpen();
    // Closes the windows, runs the close event and ends the event loop.
    void closeAndExit();
    bool startupStopped() const;

    AppState m_state;
    // The parent of every running check; gone at the close, so no check outlives the program.
    std::unique_ptr<QObject> m_runningChecks = std::make_unique<QObject>();
    // Receives the reports of damaged databases, so that the close can deliver those still
    // waiting and nothing else.
    std::unique_ptr<QObject> m_damageReports = std::make_unique<QObject>();
    std::function<void()> m_exitAction;
    bool m_closed = false;
    // The loop level of run()'s loop; 0 where no such loop runs (tests).
    int m_mainLoopLevel = 0;
    // Since when the quit has waited for modal waits to return.
    QElapsedTimer m_modalWait;
    bool m_running = false;
};
