#pragma once

#include <QPushButton>

class QPainter;
class QPixmap;

// A push button whose face is a project picture (two pixels smaller than the button in each
// direction, or a narrower one whose middle is drawn wider) with its caption laid over it, flush
// against one side at a fixed inset.
class BevelButton : public QPushButton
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

    // A window whose Return key has a meaning of its own (answering a dialogue, closing the
    // window) claims the key: its buttons then leave Return and keypad Enter to the window. In
    // every other window they press the focused button, as Space does.
    static void claimReturnFor(QWidget* window);
    // A button that Return and keypad Enter never press, in any window (one that gives up, where
    // no key may): Space and a click still do.
    void leaveReturnAlone() { m_returnPresses = false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Return and keypad Enter press the button like Space, whatever the platform theme says,
    // unless the window claimed them.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool returnPressesMe() const;
    void takeKey(QKeyEvent* event, bool press);
    static void drawFace(QPainter& painter, const QRect& inner, const QPixmap& face);

    Picture m_face;
    int m_inset;
    bool m_flushRight = false;
    bool m_returnPresses = true;
};
