// Helpers for window tests.
#pragma once
#include <QList>
#include <QWidget>

namespace testtools {

// Sends a mouse move over widget with buttons held and returns the windows that a drag was started on
// (empty when the move started none).
QList<QWidget*> dragsOf(QWidget* widget, Qt::MouseButtons buttons = Qt::LeftButton);

} // namespace testtools
