/*
 * Suspends the engines found under the top-level windows while an object lives; a count keeps
 * inForce() true until the last of several overlapping pauses ends.
 */
#include "ui/controls/MonitoringPause.h"

#include "monitor/MonitoringEngine.h"

#include <QApplication>
#include <QWidget>

namespace {

int g_pauses = 0;

} // namespace

MonitoringPause::MonitoringPause()
{
    ++g_pauses;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (MonitoringEngine* engine : window->findChildren<MonitoringEngine*>()) {
            engine->suspend();
            m_engines.append(engine);
        }
    }
}

MonitoringPause::~MonitoringPause()
{
    --g_pauses;
    // An engine destroyed during the pause reads as null here.
    for (const QPointer<MonitoringEngine>& engine : std::as_const(m_engines)) {
        if (engine)
            engine->resume();
    }
}

bool MonitoringPause::inForce()
{
    return g_pauses > 0;
}
