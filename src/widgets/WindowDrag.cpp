/*
 * Turns chosen widgets into drag surfaces: a dynamic property marks each one, and an event filter
 * parented to it watches its mouse moves. A move with only the left button held asks the window
 * system to move the widget's top-level window. If a test handler has been set, the handler
 * receives the window instead.
 */
#include "widgets/WindowDrag.h"

#include <QMouseEvent>
#include <QWindow>

namespace tonvera::widgets {

namespace {
const char* const surfaceMarker = "tonveraDragSurface";

std::function<void(QWidget*)>& testHandler()
{
    // There is one handler for the whole program, and it stays empty until
    // setDragHandlerForTesting sets it.
    static std::function<void(QWidget*)> handler;
    return handler;
}

class DragFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (startsDrag(e->buttons())) {
                dragWindow(static_cast<QWidget*>(watched)->window());
                return true; // handled: the parent surfaces must not start a second drag
            }
        }
        return false;
    }
};
} // namespace

bool startsDrag(Qt::MouseButtons buttons) { return buttons == Qt::LeftButton; }

void dragWindow(QWidget* window)
{
    if (!window)
        return;
    if (testHandler()) {
        testHandler()(window);
        return;
    }
    if (QWindow* handle = window->windowHandle())
        handle->startSystemMove();
}

void addDragSurface(QWidget* widget)
{
    if (!widget || widget->property(surfaceMarker).toBool())
        return;
    widget->setProperty(surfaceMarker, true);
    // The filter is a child of widget, so it is deleted with it. The marker keeps a repeated call
    // from installing a second filter.
    widget->installEventFilter(new DragFilter(widget));
}

void removeDragSurface(QWidget* widget)
{
    if (!widget || !widget->property(surfaceMarker).toBool())
        return;
    widget->setProperty(surfaceMarker, false);
    for (DragFilter* filter : widget->findChildren<DragFilter*>(Qt::FindDirectChildrenOnly)) {
        widget->removeEventFilter(filter);
        delete filter;
    }
}

void confineDragToSurfaces(QWidget* container)
{
    // Direct children that are not surfaces get WA_NoMousePropagation, so mouse moves they leave
    // unhandled never reach the container's filter.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->property(surfaceMarker).toBool())
            child->setAttribute(Qt::WA_NoMousePropagation);
}

void setDragHandlerForTesting(std::function<void(QWidget*)> handler) { testHandler() = std::move(handler); }

} // namespace tonvera::widgets
