#include "ui/main/WMain.h"

#include "app/core/QuitRequest.h"
#include "ui/dialogs/WAppQuitConfirmation.h"

#include <QApplication>
#include <QCloseEvent>

WMain::WMain()
{
    setObjectName(QStringLiteral("WMain"));
    setWindowTitle(QStringLiteral("Velmoran"));
    resize(900, 600);
    DBStatus.insert(QStringLiteral("ResourcesChangedFlag"), false);
}

WMain* WMain::Instance()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<WMain*>(window))
            return main;
    }
    return new WMain();
}

void WMain::closeEvent(QCloseEvent* event)
{
    // A confirmed quit closes this window too: it must not ask a second time.
    if (QuitRequest::isQuitting()) {
        event->accept();
        return;
    }
    event->ignore();
    if (WAppQuitConfirmation::Instance()->ShowMe(QString(), QString(), QString()).toInt() != 0)
        QuitRequest::request();
}
