#include "ui/controls/MyProgressBar.h"

#include <QAccessible>
#include <QPainter>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace MyStaticBasisTools {

namespace {

constexpr int kBlockWidth = 40;

} // namespace

MyProgressBar::MyProgressBar(QWidget* parent) : QWidget(parent), m_heartbeat(new QTimer(this))
{
    m_heartbeat->setObjectName(u"TimerHeartbeat"_s);
    m_heartbeat->setInterval(10);
    connect(m_heartbeat, &QTimer::timeout, this, &MyProgressBar::Heartbeat);
}

void MyProgressBar::setMaximum(int maximum)
{
    if (maximum == m_maximum)
        return;
    const bool wasRunning = m_maximum == 0;
    m_maximum = maximum;
    followMotion();
    update();
    if (wasRunning != (maximum == 0)) {
        // A screen reader tells when the bar starts or stops running.
        QAccessible::State running;
        running.busy = true;
        QAccessibleStateChangeEvent event(this, running);
        QAccessible::updateAccessibility(&event);
    }
}

void MyProgressBar::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    // A screen reader tells the new value as it comes.
    QAccessibleValueChangeEvent event(this, value);
    QAccessible::updateAccessibility(&event);
}

void MyProgressBar::setBackgroundColour(quint32 colour)
{
    m_background = colour;
    update();
}

void MyProgressBar::setForegroundColour(quint32 colour)
{
    m_foreground = colour;
    update();
}

void MyProgressBar::Heartbeat()
{
    update();
}

void MyProgressBar::followMotion()
{
    if (m_maximum == 0 && isVisible())
        m_heartbeat->start();
    else
        m_heartbeat->stop();
}

void MyProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followMotion();
}

void MyProgressBar::hideEvent(QHideEvent* event)
{
    m_heartbeat->stop();
    QWidget::hideEvent(event);
}

void MyProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const QColor background = QColor::fromRgb(m_background);
    const QColor foreground = QColor::fromRgb(m_foreground);
    if (m_maximum == 0) {
        // The block moves one pixel per paint and re-enters from wholly outside the left edge.
        ++m_xRunningPosition;
        if (m_xRunningPosition > w)
            m_xRunningPosition = -kBlockWidth;
        painter.fillRect(0, 0, w, h, background);
        painter.fillRect(m_xRunningPosition, 0, kBlockWidth, h, foreground);
        return;
    }
    // 64-bit, so a value beyond the documented range cannot overflow.
    const double percentage = static_cast<double>(qint64(m_value) * 100) / m_maximum;
    const double filled = std::ceil(percentage * w / 100.0);
    // A value above the maximum fills the bar; zero or below fills nothing.
    m_barCurrentPosition = filled > w ? w : filled < 0 ? 0 : static_cast<int>(filled);
    painter.fillRect(0, 0, w, h, background);
    painter.fillRect(0, 0, m_barCurrentPosition, h, foreground);
}

} // namespace MyStaticBasisTools
