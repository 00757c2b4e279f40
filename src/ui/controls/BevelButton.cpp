#include "ui/controls/BevelButton.h"

#include "rules/Palette.h"

#include <QPainter>
#include <QPixmap>

BevelButton::BevelButton(const QString& caption, Picture shown, int inset, QWidget* parent)
    : PushButton(caption, parent), m_face(shown), m_inset(inset)
{
}

void BevelButton::setFace(Picture shown)
{
    m_face = shown;
    update();
}

void BevelButton::drawFace(QPainter& painter, const QRect& inner, const QPixmap& face)
{
    const int width = face.width();
    if (width == inner.width() || width > inner.width() || width < 3) {
        painter.drawPixmap(inner, face, face.rect());
        return;
    }
    // A face made narrower than the button keeps its two halves as drawn, so a symbol on it
    // stays round; the column between them is stretched over the rest. The faces run from top
    // to bottom in one shade per row, so the stretched column leaves no seam.
    const int left = width / 2;
    const int right = width - left - 1;
    const int height = inner.height();
    painter.drawPixmap(QRect(inner.left(), inner.top(), left, height), face,
                       QRect(0, 0, left, face.height()));
    painter.drawPixmap(
        QRect(inner.left() + left, inner.top(), inner.width() - left - right, height), face,
        QRect(left, 0, 1, face.height()));
    painter.drawPixmap(QRect(inner.right() + 1 - right, inner.top(), right, height), face,
                       QRect(width - right, 0, right, face.height()));
}

void BevelButton::paintEvent(QPaintEvent* event)
{
    const QPixmap* face = m_face ? m_face() : nullptr;
    if (!face) {
        // Without its picture the button still works, in the platform's look.
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    drawFace(painter, inner, *face);
    if (isDown())
        painter.fillRect(inner, Palette::pressedShade);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    painter.setPen(Palette::black);
    painter.setFont(font());
    if (m_flushRight)
        painter.drawText(rect().adjusted(2, 0, -m_inset, 0), Qt::AlignRight | Qt::AlignVCenter,
                         text());
    else
        painter.drawText(rect().adjusted(m_inset, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
}
