/*
 * Watches the events of the whole application for combo boxes and spin boxes, first to correct
 * their focus policy, later to hold back wheel turns.
 */
#include "ui/controls/WheelNeedsFocus.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>

namespace {

bool takesValuesByWheel(QObject* object)
{
    return qobject_cast<QComboBox*>(object) || qobject_cast<QAbstractSpinBox*>(object);
}

} // namespace

void WheelNeedsFocus::install(QCoreApplication* application)
{
    // The filter is the application's direct child, so finding one there means a repeated call has
    // nothing to do.
    if (application->findChild<WheelNeedsFocus*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new WheelNeedsFocus(application));
}

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish && takesValuesByWheel(watched)) {
        auto* control = static_cast<QWidget*>(watched);
        // Only the wheel's share is taken away; a control set to another policy, such as NoFocus,
        // keeps it.
        if (control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
    } else if (event->type() == QEvent::Wheel && takesValuesByWheel(watched) &&
               !static_cast<QWidget*>(watched)->hasFocus()) {
        // Ignored, the wheel goes on to what lies under the control.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
