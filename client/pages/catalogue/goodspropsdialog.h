#pragma once
// The property drawer of the property page (`GoodsPropsDialog`): a company
// property's name and its ordered values, saved through
// "goods/saveGoodsProps". Slides in from the right, 460 px wide.
#include "client/nav/appcontext.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <optional>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace mercavo {

class Drawer;

class GoodsPropsDialog : public QObject {
    Q_OBJECT
public:
    struct ValueRow {
        QString value;
        bool editing = false;
    };
    struct Post {
        QJsonObject record;
        QString error; // the first failed check, shown as an error toast
    };
    // The record sent: every field of the form, `values` being the non-empty
    // texts in row order; checked for a name and at least one value.
    static Post postRecord(const QJsonObject &form, const QList<ValueRow> &rows);

    GoodsPropsDialog(AppContext &ctx, QWidget *host);
    ~GoodsPropsDialog() override;

    void openEmpty();
    void openRecord(const QJsonObject &record);
    void submit();

    Drawer *drawer() const { return m_drawer; }
    QLineEdit *nameInput() const { return m_name; }
    QTableWidget *valueTable() const { return m_table; }
    const QList<ValueRow> &rows() const { return m_rows; }
    void addValueRow();
    void setRowValue(int row, const QString &value); // as typing and leaving the input would
    void deleteRow(int row);

Q_SIGNALS:
    void saved();

private:
    void open(const QJsonObject &form, const QList<ValueRow> &rows);
    void renderRows();

    AppContext &m_ctx;
    Drawer *m_drawer = nullptr; // owned by the host window
    QLineEdit *m_name = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_submit = nullptr;
    QJsonObject m_form;
    QList<ValueRow> m_rows;
};

} // namespace mercavo
