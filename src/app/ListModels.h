// The main window's two lists as models: the file list (lvConvert) and the CD track list (audiolist).
// Each row is a value with a check box in front of its first column; every cell shows its whole text as
// its tooltip. The window's views show them; a conversion reads a copy of the rows when it starts.
#pragma once
#include "cd/TrackList.h"

#include <QAbstractTableModel>
#include <QString>
#include <utility>
#include <vector>

namespace tonvera::app {

// A row of the file list.
struct FileRow {
    QString path;        // the source's full path, as the dialog or the desktop gave it
    QString lengthText;  // its playing time, "03:05 Min"
    QString fileName;    // the path's file name, which names the output
    bool checked = false;
};

// Rows of type Row (a value with a member `bool checked`), one column per QString member of Row.
// Row positions count from 0.
template <typename Row>
class CheckableRowsModel final : public QAbstractTableModel {
public:
    struct Column {
        QString header;
        QString Row::*text;
    };

    explicit CheckableRowsModel(std::vector<Column> columns, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_columns(std::move(columns))
    {
    }

    const std::vector<Row>& rows() const { return m_rows; }
    const Row& row(int position) const { return m_rows.at(size_t(position)); }

    // Inserts rows before position (rowCount(): at the end), in their order.
    void insert(int position, std::vector<Row> rows)
    {
        if (rows.empty())
            return;
        beginInsertRows({}, position, position + int(rows.size()) - 1);
        m_rows.insert(m_rows.begin() + position, std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
        endInsertRows();
    }
    void setRows(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    void clear() { setRows({}); }
    void setRow(int position, Row row)
    {
        m_rows.at(size_t(position)) = std::move(row);
        emit dataChanged(index(position, 0), index(position, columnCount() - 1));
    }
    void setChecked(int position, bool checked)
    {
        m_rows.at(size_t(position)).checked = checked;
        const QModelIndex cell = index(position, 0);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }
    void setAllChecked(bool checked)
    {
        if (m_rows.empty())
            return;
        for (Row& row : m_rows)
            row.checked = checked;
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    QVariant data(const QModelIndex& cell, int role) const override
    {
        if (!checkIndex(cell, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const Row& row = m_rows[size_t(cell.row())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            const QString& text = row.*(m_columns[size_t(cell.column())].text);
            return text.isEmpty() && role == Qt::ToolTipRole ? QVariant() : QVariant(text);
        }
        case Qt::CheckStateRole:
            return cell.column() == 0 ? QVariant(row.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
        default:
            return {};
        }
    }
    bool setData(const QModelIndex& cell, const QVariant& value, int role) override
    {
        if (role != Qt::CheckStateRole || cell.column() != 0
            || !checkIndex(cell, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return false;
        setChecked(cell.row(), value.toInt() == Qt::Checked);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& cell) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(cell) | Qt::ItemNeverHasChildren;
        if (cell.column() == 0)
            flags |= Qt::ItemIsUserCheckable;
        return flags;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
            return m_columns[size_t(section)].header;
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    bool removeRows(int position, int count, const QModelIndex& parent = {}) override
    {
        if (parent.isValid() || count <= 0 || position < 0 || position + count > rowCount())
            return false;
        beginRemoveRows({}, position, position + count - 1);
        m_rows.erase(m_rows.begin() + position, m_rows.begin() + position + count);
        endRemoveRows();
        return true;
    }

private:
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
};

using FileListModel = CheckableRowsModel<FileRow>;
// Row k is track k + 1 of the disc.
using TrackListModel = CheckableRowsModel<cd::TrackRow>;

} // namespace tonvera::app
