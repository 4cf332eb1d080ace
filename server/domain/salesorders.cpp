/*
 * Sales-order operations built on the shared document helpers in docs, with kKind naming the
 * table, the not-found message and the read-all code. save runs through docs::replayable. prepare
 * first checks the lines, the minimum prices, the customer within the member's scope and the
 * salesman, and yields the order's columns and its digest. write then either inserts a numbered
 * draft and books the customer's debt, or locks a stored order, checks its state and the money
 * already settled on it, moves the debt and replaces it. Each lifecycle call hands transition the
 * states it accepts, an optional effect that adds columns or books stock, and an optional check on
 * who may act. remove also reverses the debt and, once the order has shipped, the stock.
 */
#include "server/domain/salesorders.h"

#include "server/domain/orderdocs.h"

#include "server/domain/crypto.h"
#include "server/domain/idempotency.h"
#include "server/domain/query.h"
#include "server/domain/readscope.h"
#include "server/domain/records.h"
#include "server/domain/settlement.h"
#include "server/domain/stockledger.h"
#include "server/storage/dialect.h"

#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <functional>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::sales {

namespace {

// The third field is the code that lets a member read orders that are not their own.
const docs::Kind kKind{u"sales_orders"_s, u"订单不存在"_s, kQueryAll};

using docs::jsonArray;
using docs::jsonObject;

Reply notFound()
{
    return Reply::error(err::NotFound, kKind.notFound);
}

bool visible(const Membership &m, const Row &order)
{
    return docs::visible(m, kKind, order);
}

QVariantMap draftColumns(const Draft &d, const QJsonObject &receiver, const QString &salesName)
{
    // The totals' columns come first, and the draft's fields are inserted beside them. The
    // receiver is kept as the JSON text of the customer's record.
    QVariantMap columns = docs::totalsColumns(d.totals);
    columns.insert({
        {u"orders_date"_s, d.ordersDate},
        {u"receiver_id"_s, d.receiverId},
        {u"receiver"_s, jsonColumn(receiver)},
        {u"sale_manid"_s, d.saleManid},
        {u"sales_name"_s, salesName},
        {u"orders_goods"_s, docs::linesColumn(d.lines, true)},
        {u"orders_remark"_s, d.ordersRemark},
        {u"create_remark"_s, d.createRemark},
        {u"prepare_id"_s, d.prepareId},
        {u"orders_identifys"_s, jsonColumn(d.identifys)},
    });
    return columns;
}

// A sale below the goods' lowest price for the line's unit is refused.
std::optional<Reply> minPriceRule(const docs::GoodsInfo &g, const Line &l)
{
    const Decimal min = g.minPriceFor(l.skuId, l.goodsSpec, l.goodsUnit);
    // A zero minimum means the goods set none. For example, a minimum of 1250 cents and a price of
    // 1200 are refused with "12.50 元/" and the unit.
    if (!min.isZero() && l.price < min)
        return Reply::error(u"price-below-min"_s,
            u"商品「"_s + l.goodsName + u"」的售价低于最低售价 "_s + (min / Decimal(100)).toFixed(2) + u" 元/"_s
                + l.goodsUnit);
    return std::nullopt;
}

// What a save reads and checks before it writes: the lines against the
// catalogue, the customer and the salesman. Answers the order's columns, or
// the refusal.
std::variant<Reply, QVariantMap> prepare(Database &db, const Membership &m, const QString &ordersId, Draft &d)
{
    // Only creation needs the create code; a replaced order is checked in write by its state and
    // the member's role.
    if (ordersId.isEmpty() && !m.holdsAny({u"sales-orders-create"_s}))
        return Reply::error(err::Forbidden, u"无权限执行该操作"_s);
    // minPriceRule is passed as the check each line must also pass, and the first refusal is
    // answered.
    if (auto refusal = docs::checkLines(db, m.companyId, d.lines, d.totals, true, minPriceRule))
        return *refusal;
    // The customer must be one the member may see; its copy on the order is
    // refreshed from the customer record, whatever the page sent.
    CompanyQuery stores(db, u"stores"_s, records::storeSimple(), m.companyId);
    const scope::Condition storeScope = scope::stores(db, m);
    // An empty condition means the member may deal with every customer.
    if (!storeScope.isEmpty())
        stores.where(storeScope.sql, storeScope.args);
    auto store = stores.byId(d.receiverId);
    if (!store)
        return Reply::error(err::NotFound, u"客户不存在"_s);
    const QJsonObject receiver = records::storeSimple().record(*store);
    // Without a chosen salesman, the member saving the order is named.
    QString salesName = m.memberName;
    if (!d.saleManid.isEmpty()) {
        auto man = CompanyTable(db, u"members"_s, m.companyId).find(d.saleManid, u"member_name"_s);
        if (!man)
            return Reply::error(err::NotFound, u"业务员不存在"_s);
        salesName = man->value(u"member_name"_s).toString();
    }
    QVariantMap columns = draftColumns(d, receiver, salesName);
    // The digest leaves out the two copies read from other records, so it rests on the draft's own
    // fields.
    d.digest = docs::draftDigest(columns, {u"receiver"_s, u"sales_name"_s});
    return columns;
}

// The writing half of a save, inside its transaction: the new order
// numbered, or the stored one checked in its state and replaced.
Reply write(Database &db, const Membership &m, const QString &ordersId, const Draft &d, QVariantMap columns)
{
    if (ordersId.isEmpty()) {
        const qint64 now = nowMs();
        columns.insert({{u"company_id"_s, m.companyId}, {u"state"_s, state::Draft}, {u"orders_type"_s, 1},
            {u"create_uid"_s, m.uid}, {u"create_uname"_s, m.memberName}, {u"create_time"_s, now},
            {u"update_time"_s, now}});
        // The total in cents becomes tenths of a cent, so 1234.5 is stored as 12345.
        const qint64 total = scaled(d.totals.totalMoney, kMoneyPlaces);
        // A positive total starts Unsettled. A zero total is already Settled, since stateOf
        // compares settled >= should (0 >= 0).
        columns.insert(u"settle_state"_s, settlement::stateOf(0, total));
        bool replayed = false;
        auto id = docs::insertNumbered(db, kKind, columns, d.ordersNo, m.uid, d.digest, &replayed);
        // No id means the number is held by another order.
        if (!id)
            return Reply::error(err::Conflict, u"订单编号已被占用"_s);
        // The customer owes the order from the day it is made until it is voided.
        if (!replayed)
            settlement::bookDebt(db, m.companyId, settlement::Party::Customer, d.receiverId, d.ordersDate, total);
        return Reply::ok(*id);
    }

    // The stored order is read under a row lock, so its state and settled figures cannot move
    // before the update.
    auto order = docs::lock(db, kKind, m.companyId, ordersId);
    if (!order || !visible(m, *order))
        return notFound();
    const int st = order->value(u"state"_s).toInt();
    const bool approver = m.holdsAny({u"sales-orders-approve"_s, u"approve-orders-all"_s});
    const bool maker = order->value(u"create_uid"_s).toString() == m.uid;
    // A draft may be changed by its maker or an approver, an approved order only by an approver.
    // Any other state, for example Shipped (2), is InvalidState, while a maker without approval
    // rights facing an Approved order gets Forbidden.
    if (!(st == state::Draft && (maker || approver)) && !(st == state::Approved && approver)) {
        if (st == state::Draft || st == state::Approved)
            return Reply::error(err::Forbidden, u"无权限修改该订单"_s);
        return Reply::error(err::InvalidState, u"订单已出库或已作废，不能修改"_s);
    }
    // Received and pending receipts both hold part of the order.
    const qint64 settled = order->value(u"settle_money"_s).toLongLong();
    const qint64 chargeoff = order->value(u"settle_chargeoff_money"_s).toLongLong();
    const qint64 total = scaled(d.totals.totalMoney, kMoneyPlaces);
    // reserved sums the pending receipt rows on the order. For example, a total of 1000 with 600
    // settled, 0 charged off and 500 pending is 1000 < 1100, which is refused.
    if (total < settled + chargeoff + settlement::reserved(db, ordersId))
        return Reply::error(err::InvalidParam, u"订单金额不能小于已收款金额"_s);
    // The settlement state is worked out again against the new total.
    columns.insert(u"settle_state"_s, settlement::stateOf(settled + chargeoff, total));
    // The old customer, date and amount are taken off, and the new ones booked.
    settlement::moveDebt(db, m.companyId, settlement::Party::Customer,
        {order->value(u"receiver_id"_s).toString(), order->value(u"orders_date"_s).toLongLong(),
            order->value(u"orders_total_money"_s).toLongLong()},
        {d.receiverId, d.ordersDate, total});
    // Refused when the stored state is no longer the one checked above.
    if (!docs::updateInState(db, kKind, m.companyId, ordersId, st, columns))
        return docs::stateChanged();
    return Reply::ok(ordersId);
}

Reply transition(Database &db, const Membership &m, const QString &ordersId, const QList<int> &from, int to,
    const docs::Effect &effect = {}, const std::function<bool(const Row &)> &mayAct = {})
{
    return docs::transition(db, kKind, m, ordersId, from, to, effect, mayAct);
}

std::optional<Reply> voidStock(Database &db, const Membership &m, const Row &order, QVariantMap &sets)
{
    return docs::voidStock(db, m, order, sets, u"订单已有退货，不能撤销出库"_s);
}

} // namespace

Reply save(Database &db, const Membership &m, const QString &ordersId, Draft draft, const QString &idempotencyKey)
{
    return docs::replayable(
        db, m, idempotencyKey, u"orders/saveOrders"_s, [&] { return prepare(db, m, ordersId, draft); },
        [&](QVariantMap columns) { return write(db, m, ordersId, draft, std::move(columns)); });
}

Reply get(Database &db, const Membership &m, const QString &ordersId)
{
    // Cost figures of the lines are hidden from members who may not see
    // costs by the dispatcher, like every answer's.
    return docs::read(db, kKind, records::salesOrder(), m, ordersId);
}

Reply list(Database &db, const Membership &m, const docs::ListFilter &filter, int pageNo, int pageSize)
{
    return docs::list(db, kKind, records::salesOrder(), m, filter, pageNo, pageSize);
}

Reply approve(Database &db, const Membership &m, const QString &ordersId)
{
    // Others' orders: holders of approve-orders-all, or approvers who may
    // read the order.
    const bool approveAll = m.holdsAny({u"approve-orders-all"_s});
    return transition(
        db, m, ordersId, {state::Draft}, state::Approved,
        [&](const Row &, QVariantMap &sets) -> std::optional<Reply> {
            sets.insert(u"approved_uid"_s, m.uid);
            sets.insert(u"approved_uname"_s, m.memberName);
            sets.insert(u"approved_time"_s, nowMs());
            return std::nullopt;
        },
        [&](const Row &order) { return approveAll || visible(m, order); });
}

Reply outStock(Database &db, const Membership &m, const QString &ordersId, const QString &warehouseId)
{
    if (warehouseId.isEmpty())
        return Reply::error(err::InvalidParam, u"请选择出库仓库"_s);
    const QStringList allowed = scope::salesWarehouses(db, m);
    // An empty list means every warehouse is allowed.
    if (!allowed.isEmpty() && !allowed.contains(warehouseId))
        return Reply::error(err::Forbidden, u"无权从该仓库出库"_s);
    // The plan is read before the transition; without one, bookLines gets nullptr.
    const auto plan = docs::planStock(db, kKind, m.companyId, ordersId, stockkind::Sales);
    return transition(db, m, ordersId, {state::Approved}, state::Shipped, [&](const Row &order, QVariantMap &sets) {
        StockMovement mv;
        mv.optType = stockkind::Sales;
        mv.warehouseId = warehouseId;
        const QJsonObject receiver = jsonObject(order.value(u"receiver"_s));
        // The customer's id and name, as stored on the order, name the counterpart of the stock
        // movement.
        mv.relExtend = {{u"_id"_s, order.value(u"receiver_id"_s).toString()},
            {u"name"_s, receiver.value(u"name"_s).toString()}, {u"type"_s, u"store"_s}};
        mv.relOrdersType = u"sales"_s;
        return docs::bookLines(db, m, order, mv, sets, plan ? &*plan : nullptr);
    });
}

Reply deliver(Database &db, const Membership &m, const QString &ordersId)
{
    return transition(db, m, ordersId, {state::Shipped}, state::Delivered);
}

Reply complete(Database &db, const Membership &m, const QString &ordersId)
{
    // Both Delivered and Signed orders may be completed.
    return transition(db, m, ordersId, {state::Delivered, state::Signed}, state::Completed);
}

Reply cancel(Database &db, const Membership &m, const QString &ordersId)
{
    // Any state from Shipped on returns to Approved, and voidStock books the stock back; it
    // refuses an order that already has returns.
    return transition(db, m, ordersId, {state::Shipped, state::Delivered, state::Signed, state::Completed},
        state::Approved, [&](const Row &order, QVariantMap &sets) { return voidStock(db, m, order, sets); });
}

Reply remove(Database &db, const Membership &m, const QString &ordersId)
{
    // Administrators void in any state; holders of a deleting or approving
    // code while the order is not yet out of stock; the maker a draft.
    const bool deleter = m.holdsAny({u"approve-orders-all"_s, u"sales-orders-delete"_s, u"delete-orders-all"_s});
    int st = 0;
    bool allowed = false;
    {
        // This read takes no lock. Its state is handed to transition as the only one accepted.
        auto row = CompanyQuery(db, kKind.table, records::salesOrder(), m.companyId).byId(ordersId);
        if (!row || !visible(m, *row))
            return notFound();
        st = row->value(u"state"_s).toInt();
        const bool maker = row->value(u"create_uid"_s).toString() == m.uid;
        allowed
            = m.isAdmin || (deleter && (st == state::Draft || st == state::Approved)) || (maker && st == state::Draft);
    }
    // An order already voided is answered as a changed state, not as forbidden.
    if (st == state::Voided)
        return docs::stateChanged();
    if (!allowed)
        return Reply::error(err::Forbidden, u"无权限作废该订单"_s);
    // The state read above is the one the change expects: if it moved
    // meanwhile, the change is refused.
    return transition(
        db, m, ordersId, {st}, state::Voided, [&](const Row &order, QVariantMap &sets) -> std::optional<Reply> {
            // Receipts add their ids to settle_orders_ids when they claim the order, so any id
            // still listed blocks the void.
            if (!jsonArray(order.value(u"settle_orders_ids"_s)).isEmpty())
                return Reply::error(err::InUse, u"订单已有收款单，请先作废收款单"_s);
            // The negated total reverses the debt booked when the order was made, on the same
            // customer and date.
            settlement::bookDebt(db, m.companyId, settlement::Party::Customer, order.value(u"receiver_id"_s).toString(),
                order.value(u"orders_date"_s).toLongLong(), -order.value(u"orders_total_money"_s).toLongLong());
            // Only Shipped (2), Delivered (3), Signed (4) and Completed (9) have booked stock to
            // undo; Draft and Approved have none.
            if (st >= state::Shipped)
                return voidStock(db, m, order, sets);
            return std::nullopt;
        });
}

} // namespace mercavo::server::sales
