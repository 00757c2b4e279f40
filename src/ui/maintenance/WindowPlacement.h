#pragma once

class QString;
class QWidget;

// What the maintenance windows share as they are built: their name, the grey background and
// their title; each goes away once it is closed.
void frameMaintenanceWindow(QWidget* window, const QString& name, const QString& title);

// Where the maintenance windows open: centred across the main screen, the top of the client
// area (not of the frame) at 15 % of its height; then "Velmoran | " before the title, the
// controls' names for screen readers (AccessibleNames) and the shared menu bar on the window.
void placeMaintenanceWindow(QWidget* window);
