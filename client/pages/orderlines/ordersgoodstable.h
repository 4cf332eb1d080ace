#pragma once
// The order-line editor (`OrdersGoodsTable`) shared by the sales order,
// sales return, pre-order and purchase entry pages: an editable grid of
// lines, a footer with the goods totals, and the ways to add lines (the quick
// picker of a blank line, the goods selection dialog, the scan box and, for
// sales lines, the line import). The line kind says which price a line starts
// from and which columns and tools the grid has.
// It holds money in yuan; the pages convert to cents when they load and save.
// The arithmetic is orderlines.h's; this widget shows it and applies it.
#include "client/nav/appcontext.h"
#include "client/pages/orderlines/orderlines.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace mercavo {

class AuxGoodsSelecter;
class AuxGoodsSelectDialog;

class OrdersGoodsTable : public QWidget {
    Q_OBJECT

public:
    explicit OrdersGoodsTable(
        AppContext &ctx, const orderlines::LineKind &kind = orderlines::LineKind::sales(), QWidget *parent = nullptr);
    const orderlines::LineKind &kind() const { return m_kind; }
    ~OrdersGoodsTable() override;

    // Busy indicator over the grid.
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

    // Replaces every line by lines made from `records` (keeping the unit map)
    // and recomputes.
    void initData(const QJsonArray &records);
    // One blank line at the end.
    void addEmpty();
    orderlines::Summary summary() const { return m_summary; }
    QJsonObject getSummaryData() const { return m_summary.toJson(); }
    // The lines with a name, in display order.
    QJsonArray getListData() const;
    const QList<QJsonObject> &lines() const { return m_lines; }

    // What the controls of a line do (also reachable for tests).
    void insertBelow(int row);
    void removeLine(int row);
    // Drops line `from` on the place of line `to`: the two change places.
    void swapLines(int from, int to);
    // A pick of the quick picker of blank line `row` ({goodsId, goods, others}).
    void pickGoods(int row, const QJsonObject &picked);
    // Enter in the quick picker: a line of free text named `text`.
    void submitFreeText(int row, const QString &text);
    // The goods selection dialog's items, appended.
    void addItems(const QJsonArray &items);
    // A goods looked up by code: one line of quantity 1 appended.
    void scan(const QString &code);
    void setScanMode(bool on);
    bool scanMode() const { return m_scanMode; }
    // A unit chosen in the drop-down of line `row`.
    void chooseUnit(int row, const QString &unit);
    // The unit map entry of a goods (its unit list).
    QJsonArray unitsOf(const QString &goodsId) const { return m_units.value(goodsId); }
    void recompute();

    // Widgets of the grid, by line and line key ("goods_cnt", "goods_ori_price",
    // "goods_rate", "goods_price", "goods_spec" for a free-text line).
    QLineEdit *box(int row, const QString &key) const;
    QComboBox *unitBox(int row) const;
    AuxGoodsSelecter *quickPicker(int row) const;
    QLabel *rowHandle(int row) const;
    QTableWidget *grid() const { return m_grid; }
    QLineEdit *scanBox() const { return m_scanBox; }
    QPushButton *scanButton() const { return m_scanButton; }
    QPushButton *selectButton() const { return m_selectButton; }
    QPushButton *importButton() const { return m_importButton; } // sales lines only
    AuxGoodsSelectDialog *selectDialog() const { return m_selectDialog; }
    QLabel *footer() const { return m_footer; }

Q_SIGNALS:
    // After every recomputation of the totals.
    void change();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void buildRow(int row);
    QWidget *nameCell(int row);
    QWidget *specCell(int row);
    QComboBox *makeUnitBox(int row);
    void fillUnitBox(QComboBox *box, int row);
    QLineEdit *amountBox(int row, const QString &key, const QString &placeholder);
    void leaveBox(QLineEdit *box);
    void refreshTexts();
    void openTextPanel(QWidget *anchor, int row, const QString &key, const QString &title, const QString &placeholder,
        const QString &hint = {}, bool multiline = false);
    void rememberUnits(const QJsonObject &goods);
    void loadUnits(int row);
    int rowOfWidget(QObject *widget) const;
    void updateFooter();

    AppContext &m_ctx;
    const orderlines::LineKind m_kind;
    QList<QJsonObject> m_lines;
    QHash<QString, QJsonArray> m_units; // goods id -> its unit_list
    orderlines::Summary m_summary;
    bool m_scanMode = false;
    bool m_loading = false;
    int m_dragFrom = -1;

    QTableWidget *m_grid = nullptr;
    QLabel *m_busy = nullptr;
    QLabel *m_footer = nullptr;
    QLineEdit *m_scanBox = nullptr;
    QPushButton *m_scanButton = nullptr;
    QPushButton *m_selectButton = nullptr;
    QPushButton *m_importButton = nullptr;
    AuxGoodsSelectDialog *m_selectDialog = nullptr; // made on first use
};

} // namespace mercavo
