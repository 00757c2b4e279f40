#pragma once

#include <QWidget>

class QTimer;

namespace MyStaticBasisTools {

// A progress bar that fills in proportion to Value out of Maximum, or, with Maximum 0, shows a
// 40-pixel block running across it. Users just set the values: a new value or maximum repaints
// the bar, and the running block moves every 10 ms from a timer of the bar's own. That timer
// runs only while the block runs in a shown bar: a bar that does not move (kept hidden until a
// long command runs, or standing still once a search ended) would otherwise wake the program a
// hundred times a second at rest.
class MyProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit MyProgressBar(QWidget* parent = nullptr);

    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);
    int value() const { return m_value; }
    void setValue(int value);
    quint32 backgroundColour() const { return m_background; }
    void setBackgroundColour(quint32 colour);
    quint32 foregroundColour() const { return m_foreground; }
    void setForegroundColour(quint32 colour);

    // Width of the filled part at the last determinate paint.
    int barCurrentPosition() const { return m_barCurrentPosition; }
    // Left edge of the running block.
    int xRunningPosition() const { return m_xRunningPosition; }
    QTimer* timerHeartbeat() const { return m_heartbeat; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Heartbeat();
    // Runs the timer while the block runs in a shown bar, and stops it otherwise.
    void followMotion();

    int m_maximum = 100;
    int m_value = 0;
    quint32 m_background = 0xE8E8E8;
    quint32 m_foreground = 0xFFD858;
    QTimer* m_heartbeat;
    int m_barCurrentPosition = 0;
    int m_xRunningPosition = 0;
};

} // namespace MyStaticBasisTools
