/*
 * Draws spokes around the widget's centre and moves their fading on by one spoke at each timer
 * tick. Showing starts the timer and hiding stops it; m_step is kept, so the wheel goes on from
 * where it stood.
 */
#include "ui/controls/ProgressWheel.h"

#include "rules/Palette.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kSpokes = 12;
constexpr int kTurnMs = 80;

} // namespace

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent), m_turn(new QTimer(this))
{
    setFocusPolicy(Qt::NoFocus);
    m_turn->setInterval(kTurnMs);
    connect(m_turn, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void ProgressWheel::showEvent(QShowEvent* event)
{
    m_turn->start();
    QWidget::showEvent(event);
}

void ProgressWheel::hideEvent(QHideEvent* event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

void ProgressWheel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(Palette::wheelGrey);
    // From 15 pixels up, a spoke's end at 0.45 of the side plus its round cap of 0.05 just reaches
    // the edge.
    pen.setWidthF(std::max(1.5, side / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade out.
        const int behind = (m_step - i + kSpokes) % kSpokes;
        QColor colour = pen.color();
        // At step 2, spoke 2 has alpha 1.0, spoke 1 about 0.93, and spoke 3, eleven behind, 0.25.
        colour.setAlphaF(1.0 - 0.75 * behind / (kSpokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}
