#pragma once

#include <QPushButton>

// A push button that Return and keypad Enter press as Space does, whatever the desktop's key
// theme says: the toolkit leaves Return to a dialogue's default button, so in a plain window a
// keyboard user could press a focused button with Space only.
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(const QString& caption = QString(), QWidget* parent = nullptr);

    // A window whose Return key has a meaning of its own (answering a dialogue, closing the
    // window) claims the key: its buttons then leave Return and keypad Enter to the window. In
    // every other window they press the focused button, as Space does.
    static void claimReturnFor(QWidget* window);
    // A button that Return and keypad Enter never press, in any window (one that gives up, where
    // no key may): Space and a click still do.
    void leaveReturnAlone() { m_returnPresses = false; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool returnPressesMe() const;
    void takeKey(QKeyEvent* event, bool press);

    bool m_returnPresses = true;
};
