#include "ui/controls/PictureCanvas.h"

#include <QPainter>
#include <QPixmap>

PictureCanvas::PictureCanvas(Picture picture, QWidget* parent) : QWidget(parent), m_picture(picture)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureCanvas::setPicture(Picture picture)
{
    m_picture = picture;
    update();
}

void PictureCanvas::paintEvent(QPaintEvent*)
{
    const QPixmap* picture = m_picture ? m_picture() : nullptr;
    if (!picture)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), *picture, picture->rect());
}
