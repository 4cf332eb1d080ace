#pragma once
// The stock record detail ("库存单详细", route parameter `ordersId`): any
// stock record, whatever booked it (a stock-in, opening stock, a sales or
// purchase order), with its number, warehouse, kind and related party, its
// lines and its remark; "作废" books a record back. The movement list links
// every record here. A record that cannot be read closes the page.
#include "client/base/access.h"
#include "client/nav/appcontext.h"
#include "client/nav/router.h"

#include <QJsonObject>
#include <QWidget>

class QLabel;
class QPushButton;

namespace mercavo {

class OrderDetailHeader;
class OrdersGoodsTableView;

class StockOrdersDetail : public QWidget {
    Q_OBJECT

public:
    StockOrdersDetail(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);

    // The stored record as the page shows it: each line's price and amount in
    // yuan with exactly two decimals.
    static QJsonObject shownRecord(const QJsonObject &stored);
    // "变动类型": the kind's name, and "-> " with the related party when there
    // is one.
    static QString kindText(const QJsonObject &record);
    // Whether "作废" is offered: a live record, to users who may book stock
    // in (or manage stock); opening stock only to the latter.
    static bool mayVoid(const QJsonObject &record, const AccessSubject &user);

    void reload();
    // "作废", after its confirmation.
    void remove();

    QJsonObject record() const { return m_record; }
    bool isLoading() const { return m_loading; }
    OrderDetailHeader *head() const { return m_head; }
    OrdersGoodsTableView *lines() const { return m_lines; }
    QLabel *remarkText() const { return m_remark; }
    QPushButton *voidButton() const;

Q_SIGNALS:
    void loaded(bool ok);

private:
    void show(const QJsonObject &stored);

    AppContext &m_ctx;
    QString m_ordersId;
    QJsonObject m_record;
    bool m_loading = false;

    OrderDetailHeader *m_head = nullptr;
    OrdersGoodsTableView *m_lines = nullptr;
    QLabel *m_remark = nullptr;
};

} // namespace mercavo
