// tonvera --screenshot DIR: every window of the program rendered to DIR/<objectName>.png.
#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace tonvera::settings { class AppState; }

namespace tonvera::app::screenshots {

// Every window of the program as it first appears, not shown: one function each that makes it over the
// main window (its owner, or none where the window has none; the caller deletes it).
std::vector<std::function<QWidget*(QWidget* mainWindow)>> everyWindow(settings::AppState& state);

// Renders every window in the list of Screenshots.cpp; returns the number of files that could not be
// written (0 on success).
int renderAll(const QString& dir, settings::AppState& state);

} // namespace tonvera::app::screenshots
