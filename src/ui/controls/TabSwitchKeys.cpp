/*
 * Binds key sequences to window-wide shortcuts that all end in step(), which picks the nearest
 * enabled tab in one direction and then mends the focus.
 */
#include "ui/controls/TabSwitchKeys.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTabBar>
#include <QWidget>

namespace TabSwitchKeys {

namespace {

void step(QWidget* window, QTabBar* tabs, int by)
{
    const int count = tabs->count();
    if (count < 2)
        return;
    // Read before the switch, which can hide this control or move the focus.
    const QPointer<QWidget> focused = window->focusWidget();
    for (int tried = 1, index = tabs->currentIndex(); tried < count; ++tried) {
        // Adding count keeps the index from going negative: with 4 tabs, 0 and -1 give 3. If no
        // other tab is enabled, the current one stays.
        index = (index + by + count) % count;
        if (tabs->isTabEnabled(index)) {
            tabs->setCurrentIndex(index);
            break;
        }
    }
    // A control of the tab just left is hidden now: the focus goes to the tabs themselves.
    if (!focused || !focused->isVisible())
        tabs->setFocus(Qt::TabFocusReason);
}

} // namespace

void install(QWidget* window, QTabBar* tabs)
{
    const struct
    {
        QKeySequence keys;
        int by;
    } bindings[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto& binding : bindings) {
        auto* shortcut = new QShortcut(binding.keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        const int by = binding.by;
        // With tabs as the context object, the connection ends when the tab bar is deleted.
        QObject::connect(shortcut, &QShortcut::activated, tabs,
                         [window, tabs, by] { step(window, tabs, by); });
    }
}

} // namespace TabSwitchKeys
