#include "ui/controls/ModalFocus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Whether the modal window keeps `window` from input: one modal to the application keeps
// every other window, one modal to its window keeps the windows it lies over; neither keeps
// a window opened from it.
bool keepsFromInput(const QWidget* modal, const QWidget* window)
{
    if (modal == window || !modal->isVisible() || !modal->isModal())
        return false;
    for (const QWidget* owner = window; owner; owner = owner->parentWidget()) {
        if (owner == modal)
            return false;
    }
    if (modal->windowModality() == Qt::ApplicationModal)
        return true;
    for (const QWidget* below = modal->parentWidget(); below; below = below->parentWidget()) {
        if (below->window() == window)
            return true;
    }
    return false;
}

// The window that waits for an answer over `window`: the newest modal one when it keeps it,
// else the one that lies over it.
QWidget* questionOver(const QWidget* window)
{
    QWidget* top = QApplication::activeModalWidget();
    if (top && keepsFromInput(top, window))
        return top;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (keepsFromInput(candidate, window) && !(top && keepsFromInput(top, candidate)))
            return candidate;
    }
    return nullptr;
}

} // namespace

void ModalFocus::install(QCoreApplication* application)
{
    if (application->findChild<ModalFocus*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new ModalFocus(application));
}

bool ModalFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        if (QWidget* question = questionOver(static_cast<QWidget*>(watched))) {
            // Once the activation under way has ended.
            QTimer::singleShot(0, question, [guarded = QPointer<QWidget>(question)] {
                if (guarded && guarded->isVisible()) {
                    guarded->raise();
                    guarded->activateWindow();
                }
            });
        }
    }
    return QObject::eventFilter(watched, event);
}
