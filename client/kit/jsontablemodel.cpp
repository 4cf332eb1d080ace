/*
 * Presents a list of JSON objects as a flat table whose columns are described by JsonColumn
 * entries, with a leading tick column when checkable. columnAt() and findColumn() translate
 * between model columns and m_columns by offset(). data() reads each cell from the row's object
 * through cellText(). Ticks are kept in m_checked as row indices, so replacing the rows or
 * toggling checkability clears them. setData() changes ticks only through setChecked(), which
 * reports each change through checkedChanged().
 */
#include "jsontablemodel.h"

#include <QFont>
#include <QSize>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

JsonTableModel::JsonTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void JsonTableModel::setColumns(const QList<JsonColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void JsonTableModel::setCheckable(bool checkable)
{
    if (checkable == m_checkable)
        return;
    beginResetModel();
    m_checkable = checkable;
    m_checked.clear();
    endResetModel();
}

void JsonTableModel::setRows(const QJsonArray &rows)
{
    QList<QJsonObject> list;
    list.reserve(rows.size());
    // Entries that are not objects are dropped, so row numbers count only the objects.
    for (const QJsonValue &v : rows)
        if (v.isObject())
            list.append(v.toObject());
    setRows(list);
}

void JsonTableModel::setRows(const QList<QJsonObject> &rows)
{
    // Taken before the reset so that checkedChanged fires only when ticks were actually lost.
    const bool hadTicks = !m_checked.isEmpty();
    beginResetModel();
    m_rows = rows;
    m_checked.clear();
    endResetModel();
    if (hadTicks)
        Q_EMIT checkedChanged();
}

void JsonTableModel::clear()
{
    setRows(QList<QJsonObject>());
}

QJsonObject JsonTableModel::row(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QJsonObject();
}

void JsonTableModel::updateRow(int row, const QJsonObject &record)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = record;
    // The whole row is announced as changed; its tick stays, because the row index is unchanged.
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int JsonTableModel::findColumn(const QString &key) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).key == key)
            return i + offset();
    return -1;
}

const JsonColumn *JsonTableModel::columnAt(int column) const
{
    const int i = column - offset();
    return i >= 0 && i < m_columns.size() ? &m_columns.at(i) : nullptr;
}

QList<int> JsonTableModel::checkedRows() const
{
    QList<int> out(m_checked.cbegin(), m_checked.cend());
    // Sorted ascending so that callers get rows in table order.
    std::sort(out.begin(), out.end());
    return out;
}

QList<QJsonObject> JsonTableModel::checkedRecords() const
{
    QList<QJsonObject> out;
    for (int r : checkedRows())
        out.append(m_rows.at(r));
    return out;
}

void JsonTableModel::setChecked(int row, bool checked)
{
    if (!m_checkable || row < 0 || row >= m_rows.size() || m_checked.contains(row) == checked)
        return;
    if (checked)
        m_checked.insert(row);
    else
        m_checked.remove(row);
    const QModelIndex cell = index(row, 0);
    Q_EMIT dataChanged(cell, cell, {Qt::CheckStateRole});
    Q_EMIT checkedChanged();
}

QString JsonTableModel::valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers below 9e15, where doubles hold integers exactly, print without a fraction:
        // 42.0 gives "42" and 1.5 gives "1.5". Other values use up to 15 significant digits, and
        // null, arrays and objects give empty text.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    default:
        return {};
    }
}

QString JsonTableModel::cellText(const JsonColumn &column, const QJsonObject &row)
{
    // Columns that hold widgets show no text of their own.
    if (column.widgets)
        return {};
    if (column.format)
        return column.format(row);
    return valueText(row.value(column.key));
}

int JsonTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int JsonTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size()) + offset();
}

QVariant JsonTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QJsonObject &record = m_rows.at(index.row());
    // The full record is returned for any column, including the tick column.
    if (role == RecordRole)
        return record;
    if (m_checkable && index.column() == 0) {
        if (role == Qt::CheckStateRole)
            return m_checked.contains(index.row()) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    const JsonColumn *column = columnAt(index.column());
    if (!column)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (column->rowNumber)
            return QString::number(m_rowNumberOffset + index.row() + 1);
        return cellText(*column, record);
    case Qt::ToolTipRole:
        if (column->tooltip) {
            const QString text = cellText(*column, record);
            // An empty cell gives no tooltip rather than an empty one.
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        return {};
    case Qt::TextAlignmentRole:
        return int(column->alignment);
    case Qt::FontRole:
        if (column->bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if (column->foreground)
            if (const QColor c = column->foreground(record); c.isValid())
                return c;
        // An invalid colour from the callback leaves the view's default colour.
        return {};
    default:
        return {};
    }
}

bool JsonTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_checkable || role != Qt::CheckStateRole || index.column() != 0
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Anything other than Qt::Checked, partially checked included, unticks. True is returned even
    // when the state did not change.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant JsonTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const JsonColumn *column = columnAt(section);
    switch (role) {
    case Qt::DisplayRole:
        return column ? column->title : QString();
    case Qt::TextAlignmentRole:
        // Sections before the first JsonColumn have no column entry; they are centred and
        // CheckColumnWidth wide.
        return column ? int(column->alignment) : int(Qt::AlignCenter);
    case Qt::SizeHintRole: {
        const int width = column ? column->width : CheckColumnWidth;
        // A width of 0 or less gives no size hint, leaving the view's default.
        return width > 0 ? QVariant(QSize(width, 0)) : QVariant();
    }
    default:
        return {};
    }
}

Qt::ItemFlags JsonTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // No cell is editable; only column 0 of a checkable model can be ticked by the user.
    if (m_checkable && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace mercavo
