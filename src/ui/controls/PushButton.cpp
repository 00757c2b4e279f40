#include "ui/controls/PushButton.h"

#include <QKeyEvent>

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

PushButton::PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    // Return presses the focused button, never a default one elsewhere in a dialogue.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

void PushButton::claimReturnFor(QWidget* window)
{
    window->setProperty(kWindowOwnsReturn, true);
}

bool PushButton::returnPressesMe() const
{
    return m_returnPresses && !window()->property(kWindowOwnsReturn).toBool();
}

void PushButton::keyPressEvent(QKeyEvent* event)
{
    takeKey(event, true);
}

void PushButton::keyReleaseEvent(QKeyEvent* event)
{
    takeKey(event, false);
}

void PushButton::takeKey(QKeyEvent* event, bool press)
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
