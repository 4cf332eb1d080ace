#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <functional>

namespace mercavo {

// One column of a table over JSON records: which key it shows, its header,
// its width and alignment, and optionally how a record is turned into the
// cell's text (a state code into its name, cents into yuan, ...).
struct JsonColumn {
    QString key;   // the record's key; also the column's name for findColumn()
    QString title; // header text
    int width = 0; // pixels; 0 lets the column take the remaining width
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Text of the cell; when empty the value under `key` is shown as text.
    std::function<QString(const QJsonObject &row)> format;
    // The cell's full text as tool tip, for columns whose text may be cut.
    bool tooltip = false;
    // The cell's text colour when it is not the table's own (a state in red):
    // read at paint time, so a palette role follows recolouring. An invalid
    // colour keeps the table's.
    std::function<QColor(const QJsonObject &row)> foreground;
    // Bold text (a total the eye should find first).
    bool bold = false;
    // The row's number ("序号"): its place in the table plus the model's
    // row-number offset (the rows of earlier pages).
    bool rowNumber = false;
    // A column without text of its own: the view puts widgets in it (row
    // buttons). Its cells show nothing.
    bool widgets = false;

    static JsonColumn text(const QString &key, const QString &title, int width = 0)
    {
        JsonColumn c;
        c.key = key;
        c.title = title;
        c.width = width;
        return c;
    }
};

// A read-only table over a list of JSON records (the `data` of a list
// answer). The model keeps the records as they came, so a page can hand a
// row back to the back end or to an editor unchanged.
//
// With setCheckable(true) a first column of check boxes is added (the
// selection column of a list); checkedRows() tells which rows are ticked.
class JsonTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Qt::UserRole: the whole record of the row, as a QJsonObject.
    static constexpr int RecordRole = Qt::UserRole;
    // Width of the check-box column.
    static constexpr int CheckColumnWidth = 55;

    explicit JsonTableModel(QObject *parent = nullptr);

    void setColumns(const QList<JsonColumn> &columns);
    const QList<JsonColumn> &columns() const { return m_columns; }
    void setCheckable(bool checkable);
    bool isCheckable() const { return m_checkable; }

    // Replaces every row (a model reset); elements that are not objects are
    // skipped. Ticks are cleared.
    void setRows(const QJsonArray &rows);
    void setRows(const QList<QJsonObject> &rows);
    void clear();
    const QList<QJsonObject> &rows() const { return m_rows; }
    QJsonObject row(int row) const;
    // Replaces one row's record in place.
    void updateRow(int row, const QJsonObject &record);

    // The model column of a JsonColumn key (the check column counted); -1
    // when absent.
    int findColumn(const QString &key) const;
    // The JsonColumn shown in a model column; nullptr for the check column.
    const JsonColumn *columnAt(int column) const;

    // Added to the place of a row in its row-number column.
    void setRowNumberOffset(int offset) { m_rowNumberOffset = offset; }
    QList<int> checkedRows() const;
    QList<QJsonObject> checkedRecords() const;
    void setChecked(int row, bool checked);

    // The text a JSON value shows as: text as is, whole numbers without a
    // fraction, other numbers in their shortest form, true/false, and nothing
    // for null, absent, arrays and objects.
    static QString valueText(const QJsonValue &value);
    // The text of a cell as the column shows it.
    static QString cellText(const JsonColumn &column, const QJsonObject &row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void checkedChanged();

private:
    int offset() const { return m_checkable ? 1 : 0; }

    QList<JsonColumn> m_columns;
    QList<QJsonObject> m_rows;
    QSet<int> m_checked;
    bool m_checkable = false;
    int m_rowNumberOffset = 0;
};

} // namespace mercavo
