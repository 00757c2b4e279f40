#include "ui/controls/BevelButton.h"

#include "rules/Palette.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

BevelButton::BevelButton(const QString& caption, Picture shown, int inset, QWidget* parent)
    : QPushButton(caption, parent), m_face(shown), m_inset(inset)
{
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

void BevelButton::setFace(Picture shown)
{
    m_face = shown;
    update();
}

namespace {

const char* const kWindowOwnsReturn = "vlmWindowOwnsReturn";

bool isReturnOrEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The same key as Space: the button goes down on the press and acts on the release, so a
// Return pressed elsewhere (answering a question that closed over this button) does nothing
// here, and a held key does not act again.
QKeyEvent asSpace(const QKeyEvent* event)
{
    return QKeyEvent(event->type(), Qt::Key_Space, event->modifiers() & ~Qt::KeypadModifier,
                     QStringLiteral(" "), event->isAutoRepeat(), ushort(event->count()));
}

} // namespace

void BevelButton::claimReturnFor(QWidget* window)
{
    window->setProperty(kWindowOwnsReturn, true);
}

bool BevelButton::returnPressesMe() const
{
    return m_returnPresses && !window()->property(kWindowOwnsReturn).toBool();
}

void BevelButton::keyPressEvent(QKeyEvent* event)
{
    takeKey(event, true);
}

void BevelButton::keyReleaseEvent(QKeyEvent* event)
{
    takeKey(event, false);
}

void BevelButton::takeKey(QKeyEvent* event, bool press)
{
    const auto base = [this, press](QKeyEvent* key) {
        if (press)
            QPushButton::keyPressEvent(key);
        else
            QPushButton::keyReleaseEvent(key);
    };
    if (!isReturnOrEnter(event)) {
        base(event);
    } else if (!returnPressesMe()) {
        event->ignore();
    } else {
        QKeyEvent space = asSpace(event);
        base(&space);
        event->setAccepted(space.isAccepted());
    }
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
