#include "ui/controls/WindowWait.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Input holds in force in the whole application: none, and the input filter lets all pass.
int g_inputHolds = 0;

// Lives as a child of the window while waits are on it.
class Waits : public QObject
{
public:
    explicit Waits(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(u"WindowWaits"_s);
        window->installEventFilter(this);
    }

    static Waits* of(QWidget* window)
    {
        return window->findChild<Waits*>(u"WindowWaits"_s, Qt::FindDirectChildrenOnly);
    }

    int count = 0;
    int inputHolds = 0;
    bool deletionAsked = false;

    // Takes the window's input while an answer waits for its handler.
    bool takesInput(QObject* watched, QEvent* event) const
    {
        if (inputHolds == 0 || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != m_window)
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Accepted: the key is the window's, so no shortcut runs on it.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        default:
            return false;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::DeferredDelete && count > 0) {
            deletionAsked = true;
            return true;
        }
        return false;
    }

private:
    QWidget* m_window;
};

// Sees the events of the window's controls, which the window's own filter does not.
class InputFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (g_inputHolds == 0)
            return false;
        // The close box reaches the window's platform window first, and a window already
        // closing (its closing question answered) would close there without being asked.
        if (event->type() == QEvent::Close && watched->isWindowType()) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                const Waits* waits = top->windowHandle() == watched ? Waits::of(top) : nullptr;
                if (waits && waits->inputHolds > 0) {
                    event->ignore();
                    return true;
                }
            }
            return false;
        }
        if (!watched->isWidgetType())
            return false;
        const Waits* waits = Waits::of(static_cast<QWidget*>(watched)->window());
        return waits && waits->takesInput(watched, event);
    }
};

void installInputFilter()
{
    static const QString name = u"WindowWaitInput"_s;
    if (!qApp->findChild<InputFilter*>(name, Qt::FindDirectChildrenOnly)) {
        auto* filter = new InputFilter(qApp);
        filter->setObjectName(name);
        qApp->installEventFilter(filter);
    }
}

} // namespace

WindowWait::WindowWait(QWidget* window)
    : m_window(window ? window->window() : nullptr), m_hadWindow(window)
{
    if (!m_window)
        return;
    Waits* waits = Waits::of(m_window);
    if (!waits)
        waits = new Waits(m_window);
    ++waits->count;
}

WindowWait::~WindowWait()
{
    if (m_holdsInput)
        --g_inputHolds;
    if (!m_window)
        return;
    Waits* waits = Waits::of(m_window);
    if (!waits)
        return;
    if (m_holdsInput)
        --waits->inputHolds;
    if (--waits->count > 0)
        return;
    const bool deletionAsked = waits->deletionAsked;
    delete waits;
    // At the event loop the handler returns to, not in a wait it may still open.
    if (deletionAsked)
        m_window->deleteLater();
}

bool WindowWait::windowGone() const
{
    // Deleted at once, not by a close: gone all the same.
    if (!m_window)
        return m_hadWindow;
    const Waits* waits = Waits::of(m_window);
    return waits && waits->deletionAsked;
}

void WindowWait::holdInput()
{
    if (!m_window || m_holdsInput)
        return;
    if (Waits* waits = Waits::of(m_window)) {
        installInputFilter();
        ++waits->inputHolds;
        ++g_inputHolds;
        m_holdsInput = true;
    }
}
