#pragma once

#include <QString>

class AppState;

// Lays out an application folder in `folder` and connects new, empty encrypted resource and
// statistics databases under the built-in key, with the default settings. False (and a line on
// stderr) when a database cannot be made.
bool openBenchWorkspace(AppState& app, const QString& folder);
