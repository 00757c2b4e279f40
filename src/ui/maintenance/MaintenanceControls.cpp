/*
 * Names a control for findChild and sets its position within its parent.
 */
#include "ui/maintenance/MaintenanceControls.h"

#include <QPalette>
#include <QWidget>

void nameAndPlace(QWidget* control, const QString& name, const QRect& geometry)
{
    control->setObjectName(name);
    control->setGeometry(geometry);
}
