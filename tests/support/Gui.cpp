#include "Gui.h"

#include "widgets/WindowDrag.h"

#include <QApplication>
#include <QMouseEvent>

namespace testtools {

QList<QWidget*> dragsOf(QWidget* widget, Qt::MouseButtons buttons)
{
    QList<QWidget*> dragged;
    tonvera::widgets::setDragHandlerForTesting([&](QWidget* w) { dragged << w; });
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    tonvera::widgets::setDragHandlerForTesting({});
    return dragged;
}

} // namespace testtools
