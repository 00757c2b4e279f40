#pragma once

#include <QList>
#include <QPointer>

class MonitoringEngine;

// Holds the monitoring of every open window still while the workspace databases change under
// it; the engines go on when the pause ends, unless it is kept (the program then quits).
class MonitoringPause
{
public:
    MonitoringPause();
    ~MonitoringPause();
    MonitoringPause(const MonitoringPause&) = delete;
    MonitoringPause& operator=(const MonitoringPause&) = delete;

    // The engines stay still after the pause ends.
    void keep() { m_engines.clear(); }
    // Whether a pause is in force: other work that writes the workspace waits too.
    static bool inForce();

private:
    QList<QPointer<MonitoringEngine>> m_engines;
};
