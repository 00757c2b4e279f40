#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

// Keeps the controls of a window that places them itself at their distances to the edges
// they are anchored to, as the content area changes its size. A control anchored to both
// edges of a pair stretches; anchored to one it keeps its size and moves with that edge.
class Anchors : public QObject
{
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    // Positions are content coordinates at the design size.
    Anchors(QWidget* content, QSize design);

    void add(QWidget* control, const QRect& design, int edges);

    static QRect placed(const QRect& design, int edges, QSize designSize, QSize now);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Control
    {
        QPointer<QWidget> widget;
        QRect design;
        int edges;
    };

    void apply();

    QWidget* m_content;
    QSize m_design;
    QList<Control> m_controls;
};
