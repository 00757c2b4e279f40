/*
 * Keeps a function instead of a pixmap and stretches what it returns over the whole widget,
 * without preserving proportions.
 */
#include "ui/controls/PictureCanvas.h"

#include <QPainter>
#include <QPixmap>

PictureCanvas::PictureCanvas(Picture shown, QWidget* parent) : QWidget(parent), m_picture(shown)
{
    setFocusPolicy(Qt::NoFocus);
    // Clicks go to whatever lies under the canvas.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureCanvas::setPicture(Picture shown)
{
    m_picture = shown;
    update();
}

void PictureCanvas::paintEvent(QPaintEvent*)
{
    // No function or no picture yet: nothing is painted.
    const QPixmap* picture = m_picture ? m_picture() : nullptr;
    if (!picture)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), *picture, picture->rect());
}
