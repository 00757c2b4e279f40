#pragma once

#include <QFont>

// The fixed-pitch font of the activity log and the printed overview.
QFont fixedPitchFont();
