#pragma once

#include <QObject>

class QCoreApplication;

// The keyboard stays with a window that waits for an answer. A window that a modal one keeps
// from input may still become the active window (a click on it, its menu bar); the keys sent
// there would be lost, and with them the only way to answer. The modal window that keeps it
// takes the activation back.
class ModalFocus : public QObject
{
    Q_OBJECT

public:
    // For every window of the application; once is enough.
    static void install(QCoreApplication* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
