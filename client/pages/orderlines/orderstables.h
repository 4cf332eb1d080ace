#pragma once
// The read-only line tables of the sales and purchase detail pages: the
// order's lines (`OrdersGoodsTableView`) and the lines of a stock movement
// (`OrdersStockGoodsTable`), each with a summary row ("合计", the quantity sum
// and the amount sum with two decimals). Money arrives in yuan. The line kind
// picks the columns: sales lines show their original price and rate.
#include "client/kit/jsontablemodel.h"
#include "client/pages/orderlines/orderlines.h"

#include <QJsonArray>
#include <QTableView>

namespace mercavo {

class LinesTable : public QTableView {
    Q_OBJECT
public:
    void setLines(const QJsonArray &lines);
    JsonTableModel *model() const { return m_model; }
    // The summary row's texts under the quantity and the amount.
    QString countSum() const { return m_countSum; }
    QString moneySum() const { return m_moneySum; }

protected:
    explicit LinesTable(const QString &countKey, QWidget *parent = nullptr);
    static QList<JsonColumn> columnsFor(const orderlines::LineKind &kind, bool stock);
    JsonTableModel *m_model = nullptr;

private:
    QString m_countKey;
    QString m_countSum;
    QString m_moneySum;
};

class OrdersGoodsTableView : public LinesTable {
    Q_OBJECT
public:
    explicit OrdersGoodsTableView(
        const orderlines::LineKind &kind = orderlines::LineKind::sales(), QWidget *parent = nullptr);
};

class OrdersStockGoodsTable : public LinesTable {
    Q_OBJECT
public:
    explicit OrdersStockGoodsTable(
        const orderlines::LineKind &kind = orderlines::LineKind::sales(), QWidget *parent = nullptr);
};

} // namespace mercavo
