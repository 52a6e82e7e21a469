// Helpers for window tests.
#pragma once
#include <QAbstractItemView>
#include <QList>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace testtools {

// Sends a mouse move over widget with buttons held and returns the windows that a drag was started on
// (empty when the move started none).
QList<QWidget*> dragsOf(QWidget* widget, Qt::MouseButtons buttons = Qt::LeftButton);

// The child of parent with the object name name and the type T. A window test that names a control
// that is not there cannot go on: it ends the test program with the name.
template <typename T>
T* child(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "no child '%s' of the expected type in '%s'\n", name, qPrintable(parent.objectName()));
        std::abort();
    }
    return found;
}
template <typename T>
T* child(const QObject* parent, const char* name)
{
    return child<T>(*parent, name);
}

// The rows of a list view's model, counted from 0: the texts of one column, and the rows whose check
// box in the first column is checked.
QStringList columnTexts(const QAbstractItemView* view, int column = 0);
QList<int> checkedRows(const QAbstractItemView* view);
// Checks or unchecks a row's box, as a click on it does.
void setChecked(QAbstractItemView* view, int row, bool checked);
// Makes these rows the view's selection, the first of them the current row.
void selectRows(QAbstractItemView* view, const QList<int>& rows);
QList<int> selectedRows(const QAbstractItemView* view);

// Clicks OK on every run summary shown (ripSummary, conversionSummary): they are window-modal over the
// main window, which takes no keys until they are dismissed, as a person does.
void dismissSummaries();

} // namespace testtools
