/*
 * Prepares a maintenance window in two steps: framing sets its identity and background, and
 * placing, called once the size, title and controls are set, positions it and adds the menu bar.
 */
#include "ui/maintenance/WindowPlacement.h"

#include "rules/Palette.h"
#include "ui/controls/AccessibleNames.h"
#include "ui/menu/MenuBarMain.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

void frameMaintenanceWindow(QWidget* window, const QString& name, const QString& title)
{
    window->setObjectName(name);
    // Closing deletes the window, so it must be created with new.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAutoFillBackground(true);
    QPalette background = window->palette();
    background.setColor(QPalette::Window, Palette::windowBackground);
    window->setPalette(background);
    window->setWindowTitle(title);
}

void placeMaintenanceWindow(QWidget* window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a screen 1080 high, half is 540 and the top lands at 540 - 378 = 162.
        const double half = area.height() / 2.0;
        // The position is the client area's; the frame lies around it.
        window->setGeometry(static_cast<int>(area.width() / 2.0 - window->width() / 2.0),
                            static_cast<int>(half - half / 100.0 * 70.0), window->width(),
                            window->height());
    }
    // Prefixes the title set so far; a second call would prefix it again.
    window->setWindowTitle(u"Velmoran | "_s + window->windowTitle());
    AccessibleNames::apply(window);
    // Without a layout, this shifts the existing children down and makes the window taller, so the
    // controls must exist by now.
    MenuBarMain::instance()->install(window);
}
