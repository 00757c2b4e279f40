#pragma once

#include "monitor/MonitorWindow.h"

#include <QMainWindow>
#include <QVariantMap>

class MonitoringEngine;
class QTextEdit;
class QTimer;

// The main window. Closing it quits the application after the quit confirmation.
class WMain : public QMainWindow, public MonitorWindow
{
    Q_OBJECT

public:
    static WMain* Instance();

    // Monitoring: the check timer (1000 ms), the interface timer (500 ms) and the activity
    // view; DBStatus and OverallStatsContents come with MonitorWindow.
    QTimer* TimerThreadPerformChecks = nullptr;
    QTimer* TimerAutoRefreshUserInterface = nullptr;
    QTextEdit* TAOverallStats = nullptr;

    // Sets the resource items of the shared menu bar by the number of selected rows; runs
    // before the menus are used while this window is in front.
    void Event_EnableMenuItems();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void showActivityText(const QString& text) override;
    void showActivityBackground(quint32 rgb) override;

private:
    WMain();

    MonitoringEngine* m_engine = nullptr;
    bool m_opened = false;
};
