/*
 * Keeps a queue of actions per window class and gives the oldest to the next window that arms
 * itself. The key is the address of the class's meta-object, so a subclass does not match its
 * base.
 */
#include "ui/dialogs/ModalSeam.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

QHash<const QMetaObject*, QList<ModalSeam::Action>>& pending()
{
    static QHash<const QMetaObject*, QList<ModalSeam::Action>> actions;
    return actions;
}

} // namespace

namespace ModalSeam {

void queue(const QMetaObject& windowClass, Action action)
{
    pending()[&windowClass].append(std::move(action));
}

void clear()
{
    pending().clear();
}

void armFor(QWidget* window)
{
    auto found = pending().find(window->metaObject());
    if (found == pending().end() || found->isEmpty())
        return;
    Action action = found->takeFirst();
    QPointer<QWidget> guarded(window);
    // The zero timer fires only once events are processed, which is inside the modal loop entered
    // after this call.
    QTimer::singleShot(0, window, [guarded, action] {
        if (guarded)
            action(guarded);
    });
}

} // namespace ModalSeam
