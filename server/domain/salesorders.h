#pragma once
// Sales orders: saving (checks of the lines and sums against each other, the
// goods' minimum prices, numbering, replays) and the lifecycle
//
//   0 已制单 -approve-> 1 已审核 -outStock-> 2 已出库 -deliver-> 3 已发货 -complete-> 9 已完成
//   2/3/4/9 -cancel ("撤销")-> 1 (stock booked back)      any but -1 -delete ("作废")-> -1
//
// Every change reads the order under a row lock inside one transaction,
// checks the state it expects, and commits the state, the stock balances and
// the stock record together or not at all, so a second identical change is
// refused and books nothing twice.
#include "common/decimal.h"
#include "server/domain/membership.h"
#include "server/domain/orderdocs.h"
#include "server/domain/reply.h"
#include "server/storage/database.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace mercavo::server::sales {

namespace state {
constexpr int Draft = 0; // 已制单
constexpr int Approved = 1; // 已审核
constexpr int Shipped = 2; // 已出库
constexpr int Delivered = 3; // 已发货
constexpr int Signed = 4; // 已签收
constexpr int Completed = 9; // 已完成
constexpr int Voided = -1; // 已废弃
} // namespace state

// Codes that widen what a member may read or do with others' orders.
inline const QString kQueryAll = QStringLiteral("sales-orders-query-all");

using Line = docs::Line;

// An order as the entry page sends it (money in cents), read by the handler.
struct Draft {
    QString ordersNo;
    qint64 ordersDate = 0;
    QString receiverId;
    QString saleManid;
    QString ordersRemark;
    QString createRemark;
    QString prepareId;
    QJsonArray identifys;
    docs::Totals totals;
    QList<Line> lines;
    QString digest; // of the draft (made by the save), to tell a replay from another order with the same number
};

// Creates (ordersId "") or replaces an order; answers its _id. With an
// idempotency key, a replay answers the first call's reply.
Reply save(Database &db, const Membership &m, const QString &ordersId, Draft draft, const QString &idempotencyKey);

// The order, if the member may read it.
Reply get(Database &db, const Membership &m, const QString &ordersId);

// A page of the orders the member may read, newest first, with their lines
// (the source-order pickers show and hand them on).
Reply list(Database &db, const Membership &m, const docs::ListFilter &filter, int pageNo, int pageSize);

Reply approve(Database &db, const Membership &m, const QString &ordersId);
Reply outStock(Database &db, const Membership &m, const QString &ordersId, const QString &warehouseId);
Reply deliver(Database &db, const Membership &m, const QString &ordersId);
Reply complete(Database &db, const Membership &m, const QString &ordersId);
Reply cancel(Database &db, const Membership &m, const QString &ordersId);
Reply remove(Database &db, const Membership &m, const QString &ordersId);

} // namespace mercavo::server::sales
