#include "Gui.h"

#include "widgets/WindowDrag.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <algorithm>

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

QStringList columnTexts(const QAbstractItemView* view, int column)
{
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts << view->model()->index(row, column).data().toString();
    return texts;
}

QList<int> checkedRows(const QAbstractItemView* view)
{
    QList<int> rows;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        if (view->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            rows << row;
    return rows;
}

void setChecked(QAbstractItemView* view, int row, bool checked)
{
    view->model()->setData(view->model()->index(row, 0), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void selectRows(QAbstractItemView* view, const QList<int>& rows)
{
    view->selectionModel()->clear();
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!rows.isEmpty())
        view->selectionModel()->setCurrentIndex(view->model()->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
}

QList<int> selectedRows(const QAbstractItemView* view)
{
    QList<int> rows;
    for (const QModelIndex& cell : view->selectionModel()->selectedRows())
        rows << cell.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void dismissSummaries()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && (box->objectName() == "ripSummary" || box->objectName() == "conversionSummary"))
            box->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace testtools
