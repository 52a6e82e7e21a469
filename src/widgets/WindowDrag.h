// Dragging borderless windows by their passive parts: a drag surface starts a system move of its
// window when the mouse moves over it with the left button alone held down.
#pragma once
#include <QWidget>
#include <functional>

namespace tonvera::widgets {

// True only for the left button alone.
bool startsDrag(Qt::MouseButtons buttons);

// Asks the window system to move window with the mouse until the button is released. Failures are ignored.
void dragWindow(QWidget* window);

// Makes widget a drag surface of its window (widget may be the window itself). Idempotent.
void addDragSurface(QWidget* widget);

// Undoes addDragSurface (a window that must not be dragged, such as a format menu).
void removeDragSurface(QWidget* widget);

// Only the listed surfaces drag: every direct child of container that is not a drag surface keeps its
// mouse moves to itself instead of passing them on to a surface beneath it. Call once the children exist.
void confineDragToSurfaces(QWidget* container);

// Tests replace the system move to see which windows a drag reached; pass {} to restore it.
void setDragHandlerForTesting(std::function<void(QWidget* window)> handler);

} // namespace tonvera::widgets
