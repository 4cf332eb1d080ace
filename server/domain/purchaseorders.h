#pragma once
// Purchase orders: goods bought from one supplier at purchase prices, saved
// (lines and sums checked against each other, numbering, replays) and carried
// through their life
//
//   0 已制单 -approve-> 1 已审核 -intoStock-> 2 已入库 -complete-> 9 已完成
//   2 -cancel ("撤销入库")-> 1 (the stock-in voided)
//   any but -1 -delete ("作废")-> -1 (a stock-in voided with it)
//
// Putting into stock books every goods line in base units as one 进货入库
// record, which moves the moving-average cost of each goods/SKU/warehouse.
// Undoing takes exactly that back and is refused when later movements left
// too little stock. Every change runs under the order's row lock in one
// transaction and moves the state only from the one it expects.
#include "server/domain/membership.h"
#include "server/domain/orderdocs.h"
#include "server/domain/reply.h"
#include "server/storage/database.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

namespace mercavo::server::purchase {

namespace state {
constexpr int Draft = 0; // 已制单
constexpr int Approved = 1; // 已审核
constexpr int Stocked = 2; // 已入库
constexpr int Completed = 9; // 已完成
constexpr int Voided = -1; // 已废弃
} // namespace state

// Holders read and act on others' purchase orders.
inline const QString kQueryAll = QStringLiteral("purchase-orders-query-all");

// An order as the entry page sends it (money in cents), read by the handler.
struct Draft {
    QString ordersNo;
    qint64 ordersDate = 0;
    QString supplierId;
    QString remark;
    QString createRemark;
    docs::Totals totals;
    QList<docs::Line> lines;
    QString digest; // of the draft (made by the save), to tell a replay from another order with the same number
};

// Creates (ordersId "") or replaces an order in state 0 or 1; answers its
// _id. With an idempotency key, a replay answers the first call's reply.
Reply save(Database &db, const Membership &m, const QString &ordersId, Draft draft, const QString &idempotencyKey);

// The order, if the member may read it.
Reply get(Database &db, const Membership &m, const QString &ordersId);

// A page of the orders the member may read, newest first.
Reply list(Database &db, const Membership &m, const docs::ListFilter &filter, int pageNo, int pageSize);

// Every order of the filter the member may read, newest first, in chunks
// (the rows of one chunk are handed over before the next is read). `each`
// answers false to stop.
void forEachOrder(Database &db, const Membership &m, const docs::ListFilter &filter,
    const std::function<bool(const QJsonObject &)> &each);

Reply approve(Database &db, const Membership &m, const QString &ordersId);
Reply intoStock(Database &db, const Membership &m, const QString &ordersId, const QString &warehouseId);
Reply cancel(Database &db, const Membership &m, const QString &ordersId);
Reply complete(Database &db, const Membership &m, const QString &ordersId);
Reply remove(Database &db, const Membership &m, const QString &ordersId);

} // namespace mercavo::server::purchase
