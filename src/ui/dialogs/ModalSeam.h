#pragma once

#include <QMetaObject>

#include <functional>

class QWidget;

// Lets a test act in a modal window without a person: an action queued for a window class
// runs inside the next modal loop of a window of exactly that class.
namespace ModalSeam {

using Action = std::function<void(QWidget* window)>;

void queue(const QMetaObject& windowClass, Action action);
template <typename Window> void queue(Action action)
{
    queue(Window::staticMetaObject, std::move(action));
}
void clear();
// Called by a window just before it enters its modal loop.
void armFor(QWidget* window);

} // namespace ModalSeam
