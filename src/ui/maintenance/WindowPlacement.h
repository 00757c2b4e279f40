#pragma once

class QWidget;

// Where the maintenance windows open: centred across the main screen, the top edge at 15 % of
// its height; then "Velmoran | " before the title and the shared menu bar on the window.
void placeMaintenanceWindow(QWidget* window);
