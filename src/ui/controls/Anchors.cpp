/*
 * Keeps controls in place while their content widget changes size. add() places a control at once;
 * afterwards the event filter answers each resize through apply(), which skips destroyed controls.
 * Placement starts from the design rectangle, so repeated resizes add no drift.
 */
#include "ui/controls/Anchors.h"

#include <QEvent>

Anchors::Anchors(QWidget* content, QSize design)
    : QObject(content), m_content(content), m_design(design)
{
    content->installEventFilter(this);
}

void Anchors::add(QWidget* control, const QRect& design, int edges)
{
    m_controls.append({control, design, edges});
    control->setGeometry(placed(design, edges, m_design, m_content->size()));
}

QRect Anchors::placed(const QRect& design, int edges, QSize designSize, QSize now)
{
    // With a design width of 400, a control at x 300 and 80 wide has a right margin of 20. At
    // width 500, Right alone moves it to x 400; Left with Right widens it to 180.
    const int rightMargin = designSize.width() - (design.x() + design.width());
    const int bottomMargin = designSize.height() - (design.y() + design.height());
    QRect at = design;
    if ((edges & Left) && (edges & Right))
        at.setWidth(now.width() - design.x() - rightMargin);
    else if (edges & Right)
        at.moveLeft(now.width() - rightMargin - design.width());
    if ((edges & Top) && (edges & Bottom))
        at.setHeight(now.height() - design.y() - bottomMargin);
    else if (edges & Bottom)
        at.moveTop(now.height() - bottomMargin - design.height());
    return at;
}

bool Anchors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

void Anchors::apply()
{
    for (const Control& control : m_controls) {
        if (control.widget)
            control.widget->setGeometry(
                placed(control.design, control.edges, m_design, m_content->size()));
    }
}
