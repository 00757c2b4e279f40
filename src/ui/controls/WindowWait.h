#pragma once

#include <QPointer>
#include <QWidget>

// A handler of a window that waits for an answer (a question, a file dialogue) while events go
// on: the window may be closed meanwhile, by a quit or by code. It is not deleted before the
// last wait on it has ended, so the handler never touches a deleted window; it asks windowGone()
// and ends without acting on a window that has gone.
class WindowWait
{
public:
    // Waits on `window`'s window; null waits on none.
    explicit WindowWait(QWidget* window);
    ~WindowWait();
    WindowWait(const WindowWait&) = delete;
    WindowWait& operator=(const WindowWait&) = delete;

    // True once the window was closed for good (its deletion asked) while a wait was on it.
    bool windowGone() const;
    // The answer is in, but the handler goes on only when this wait ends (another wait may lie
    // over it): until then the window takes no input, so nothing typed or chosen there is lost
    // or acted on behind the handler's back, and it does not close.
    void holdInput();

private:
    QPointer<QWidget> m_window;
    bool m_hadWindow;
    bool m_holdsInput = false;
};
