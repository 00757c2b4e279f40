#pragma once

#include <QRect>
#include <QScrollBar>

// A scroll bar that paints again only when it would look different. A text view that takes a
// line on top every second changes its range every second; once the handle is at its smallest
// and the view at the top, nothing of the bar moves, yet a plain bar (and the frame behind it)
// would be painted anew each time: about half of what an idle monitor spent on the screen.
class SteadyScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the range, the step and the value decide of the bar's face.
    struct Look
    {
        QRect handle;
        bool atStart = false;
        bool atEnd = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    Look m_painted;
};
