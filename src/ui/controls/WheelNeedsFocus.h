#pragma once

#include <QObject>

class QCoreApplication;

// Menus and number fields take the mouse wheel only once they have the focus: a wheel turned
// over a form on the way elsewhere must not change a value unseen (the connection type of an
// editor, and with it the fields of the other family). The wheel neither gives them the focus.
class WheelNeedsFocus : public QObject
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
