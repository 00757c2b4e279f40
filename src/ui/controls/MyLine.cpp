/*
 * Paints one solid band along the widget's top or left edge; the setters only store a value and
 * ask for a repaint.
 */
#include "ui/controls/MyLine.h"

#include <QPainter>

namespace MyStaticBasisTools {

MyLine::MyLine(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void MyLine::setColour(quint32 colour)
{
    m_colour = colour;
    update();
}

void MyLine::setThickness(int thickness)
{
    m_thickness = thickness;
    update();
}

void MyLine::setDirection(const QString& direction)
{
    m_direction = direction;
    update();
}

void MyLine::paintEvent(QPaintEvent*)
{
    // The grey is written back into the field, so colour() reports it from then on.
    if (m_colour == 0)
        m_colour = 0xA0A0A0;
    const bool vertical = m_direction == QLatin1String("Vertical");
    if (!vertical && height() != m_thickness)
        resize(width(), m_thickness);
    const QColor colour = QColor::fromRgb(m_colour);
    QPainter painter(this);
    // A square pen of the thickness drawn along the edge covers exactly this band.
    if (m_direction == QLatin1String("Horizontal"))
        painter.fillRect(0, 0, width(), m_thickness, colour);
    else if (vertical)
        painter.fillRect(0, 0, m_thickness, height(), colour);
}

} // namespace MyStaticBasisTools
