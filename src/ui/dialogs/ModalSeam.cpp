#include "ui/dialogs/ModalSeam.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

QHash<QString, QList<ModalSeam::Action>>& pending()
{
    static QHash<QString, QList<ModalSeam::Action>> actions;
    return actions;
}

} // namespace

namespace ModalSeam {

void queue(const QString& windowClass, Action action)
{
    pending()[windowClass].append(std::move(action));
}

void clear()
{
    pending().clear();
}

void armFor(QWidget* window)
{
    auto found = pending().find(QString::fromLatin1(window->metaObject()->className()));
    if (found == pending().end() || found->isEmpty())
        return;
    Action action = found->takeFirst();
    QPointer<QWidget> guarded(window);
    QTimer::singleShot(0, window, [guarded, action] {
        if (guarded)
            action(guarded);
    });
}

} // namespace ModalSeam
