#pragma once

#include <QString>

#include <functional>

class QWidget;

// Lets a test act in a modal window without a person: an action queued for a window class
// runs inside that window's next modal loop.
namespace ModalSeam {

using Action = std::function<void(QWidget* window)>;

void queue(const QString& windowClass, Action action);
void clear();
// Called by a window just before it enters its modal loop.
void armFor(QWidget* window);

} // namespace ModalSeam
