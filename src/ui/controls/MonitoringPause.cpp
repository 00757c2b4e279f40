#include "ui/controls/MonitoringPause.h"

#include "monitor/MonitoringEngine.h"

#include <QApplication>
#include <QWidget>

MonitoringPause::MonitoringPause()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (MonitoringEngine* engine : window->findChildren<MonitoringEngine*>()) {
            engine->suspend();
            m_engines.append(engine);
        }
    }
}

MonitoringPause::~MonitoringPause()
{
    for (const QPointer<MonitoringEngine>& engine : std::as_const(m_engines)) {
        if (engine)
            engine->resume();
    }
}
