/*
 * Lets plain widgets drag their top-level window. addDragSurface installs an event filter that, on
 * a mouse move with only the left button held, asks the window system to move the window, or
 * passes the window to a test handler if one is set. A dynamic property marks widgets already made
 * surfaces, so repeated calls install just one filter.
 */
#include "app/chrome/MoveForm.h"

#include <QMouseEvent>
#include <QWindow>

namespace MoveForm {

namespace {
std::function<void(QWidget*)>& testHandler()
{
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
                DragForm(static_cast<QWidget*>(watched)->window());
                return true; // handled: the parent surfaces must not start a second drag
            }
        }
        return false;
    }
};
} // namespace

// The comparison is exact, so holding the left button together with any other button starts no
// drag.
bool startsDrag(Qt::MouseButtons buttons) { return buttons == Qt::LeftButton; }

void DragForm(QWidget* window)
{
    if (!window)
        return;
    if (testHandler()) {
        testHandler()(window);
        return;
    }
    // A window without a native handle yet is not moved.
    if (QWindow* handle = window->windowHandle())
        handle->startSystemMove();
}

void addDragSurface(QWidget* widget)
{
    static const char* const marker = "tonveraDragSurface";
    if (!widget || widget->property(marker).toBool())
        return;
    widget->setProperty(marker, true);
    // The filter is parented to the widget and is deleted with it.
    widget->installEventFilter(new DragFilter(widget));
}

void setDragHandlerForTesting(std::function<void(QWidget*)> handler) { testHandler() = std::move(handler); }

} // namespace MoveForm
