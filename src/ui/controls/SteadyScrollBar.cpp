#include "ui/controls/SteadyScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look face;
    face.handle =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // The arrows may be drawn dimmed at either end.
    face.atStart = option.sliderValue <= option.minimum;
    face.atEnd = option.sliderValue >= option.maximum;
    return face;
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    // Everything else that changes the face (size, state, hover, palette, style) asks for its
    // own paint; only these changes are answered here.
    if (look() == m_painted)
        return;
    QScrollBar::sliderChange(change);
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    m_painted = look();
    QScrollBar::paintEvent(event);
}
