#pragma once

#include <QApplication>
#include <QWidget>

// The find-or-create accessor of the windows that exist at most once: the open window of exactly
// this class that `usable` accepts (not closed, not waiting for an answer, ...), else the one
// `create` makes. A window of a derived class is another window.
namespace WindowSingleton {

template <typename Window, typename Usable, typename Create>
Window* openOrCreate(Usable usable, Create create)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->metaObject() != &Window::staticMetaObject)
            continue;
        auto* open = static_cast<Window*>(window);
        if (usable(*open))
            return open;
    }
    return create();
}

} // namespace WindowSingleton
