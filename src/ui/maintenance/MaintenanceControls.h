#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QWidget;

// Small steps that every maintenance window takes for its controls.

// Gives a control its name and its place in its parent.
void nameAndPlace(QWidget* control, const QString& name, const QRect& geometry);

template <class Control>
Control* named(Control* control, const QString& name, const QRect& geometry)
{
    nameAndPlace(control, name, geometry);
    return control;
}
