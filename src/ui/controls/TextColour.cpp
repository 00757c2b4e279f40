/*
 * Changes two roles in a copy of the control's palette, so its other colours stay.
 */
#include "ui/controls/TextColour.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

void setTextColour(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    control->setPalette(palette);
}
