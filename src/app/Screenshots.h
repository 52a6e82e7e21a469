// tonvera --screenshot DIR: every window of the program rendered to DIR/<objectName>.png.
#pragma once
#include <QString>

namespace screenshots {

// Renders every window in the list of Screenshots.cpp; returns the number of files that could not be
// written (0 on success).
int renderAll(const QString& dir);

} // namespace screenshots
