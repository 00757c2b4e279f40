/*
 * Draws a two-colour sign whose state its owner sets through setRed().
 */
#include "ui/preferences/ValiditySign.h"

#include "rules/Palette.h"

#include <QPainter>

ValiditySign::ValiditySign(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ValiditySign::setRed(bool red)
{
    if (m_red == red)
        return;
    m_red = red;
    update();
}

void ValiditySign::paintEvent(QPaintEvent*)
{
    // The grey shows on the top and left edges only.
    QPainter painter(this);
    painter.fillRect(0, 0, 40, 20, Palette::greyText);
    // As 1 + 39 = 40 and 1 + 19 = 20, the coloured part reaches the right and bottom edges.
    painter.fillRect(1, 1, 39, 19, m_red ? Palette::signRed : Palette::signGreen);
}
