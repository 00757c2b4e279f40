#pragma once

#include "ui/controls/PushButton.h"

class QPainter;
class QPixmap;

// A push button whose face is a project picture (two pixels smaller than the button in each
// direction, or a narrower one whose middle is drawn wider) with its caption laid over it, flush
// against one side at a fixed inset. Return presses it as Space does (PushButton).
class BevelButton : public PushButton
{
    Q_OBJECT

public:
    using Picture = const QPixmap* (*)();

    BevelButton(const QString& caption, Picture shown, int inset, QWidget* parent);

    int captionInset() const { return m_inset; }
    Picture face() const { return m_face; }
    // A button whose meaning changes may change its picture with its caption.
    void setFace(Picture shown);
    // The caption ends at the inset from the right edge instead of starting at it from the left.
    void setCaptionFlushRight(bool flushRight) { m_flushRight = flushRight; }
    bool captionFlushRight() const { return m_flushRight; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void drawFace(QPainter& painter, const QRect& inner, const QPixmap& face);

    Picture m_face;
    int m_inset;
    bool m_flushRight = false;
};
