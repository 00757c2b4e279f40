#include "ui/editor/EditorSign.h"

#include <QPainter>

EditorSign::EditorSign(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void EditorSign::setGreen(bool green)
{
    if (m_green == green)
        return;
    m_green = green;
    update();
}

void EditorSign::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), outline());
    // The fill runs from (1, 1) to the right and bottom edges: the outline shows on the top and
    // left sides only.
    painter.fillRect(rect().adjusted(1, 1, 0, 0), m_green ? green() : red());
}
