// tonvera --screenshot DIR: every window of the program rendered to DIR/<objectName>.png.
#pragma once
#include <QString>

namespace tonvera::settings { class AppState; }

namespace tonvera::app::screenshots {

// Renders every window in the list of Screenshots.cpp; returns the number of files that could not be
// written (0 on success).
int renderAll(const QString& dir, settings::AppState& state);

} // namespace tonvera::app::screenshots
