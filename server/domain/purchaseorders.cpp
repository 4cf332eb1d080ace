#include "server/domain/purchaseorders.h"

#include "server/domain/crypto.h"
#include "server/domain/query.h"
#include "server/domain/readscope.h"
#include "server/domain/records.h"
#include "server/domain/settlement.h"
#include "server/domain/stockledger.h"

#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::purchase {

namespace {

const docs::Kind kKind{u"purchase_orders"_s, u"进货单不存在"_s, kQueryAll};

Reply notFound()
{
    return Reply::error(err::NotFound, kKind.notFound);
}

// The orders the member may read, filtered.
CompanyQuery ordersQuery(Database &db, const Membership &m, const docs::ListFilter &filter)
{
    return docs::listQuery(db, kKind, records::purchaseOrder(), m, filter);
}

// What a save reads and checks before it writes: the lines against the
// catalogue and the supplier. Answers the order's columns, or the refusal.
std::variant<Reply, QVariantMap> prepare(Database &db, const Membership &m, Draft &d)
{
    if (auto refusal = docs::checkLines(db, m.companyId, d.lines, d.totals, false))
        return *refusal;
    // The supplier's copy on the order is taken from its record, whatever the
    // page sent.
    auto supplier = CompanyQuery(db, u"suppliers"_s, records::supplier(), m.companyId).byId(d.supplierId);
    if (!supplier)
        return Reply::error(err::NotFound, u"供应商不存在"_s);
    const QJsonObject s = records::supplier().record(*supplier);
    QJsonObject copy;
    for (const QString &key : {u"_id"_s, u"name"_s, u"contact"_s, u"telephone"_s, u"address"_s})
        copy.insert(key, s.value(key));
    QVariantMap columns = docs::totalsColumns(d.totals);
    columns.insert({
        {u"orders_date"_s, d.ordersDate},
        {u"supplier_id"_s, d.supplierId},
        {u"supplier"_s, jsonColumn(copy)},
        {u"orders_goods"_s, docs::linesColumn(d.lines, false)},
        {u"orders_remark"_s, d.remark},
        {u"create_remark"_s, d.createRemark},
    });
    d.digest = docs::draftDigest(columns, {u"supplier"_s});
    return columns;
}

// The writing half of a save, inside its transaction: the new order
// numbered, or the stored one checked in its state and replaced.
Reply write(Database &db, const Membership &m, const QString &ordersId, const Draft &d, QVariantMap columns)
{
    if (ordersId.isEmpty()) {
        const qint64 now = nowMs();
        columns.insert({{u"company_id"_s, m.companyId}, {u"state"_s, state::Draft}, {u"orders_type"_s, 1},
            {u"sales_name"_s, m.memberName}, {u"create_uid"_s, m.uid}, {u"create_uname"_s, m.memberName},
            {u"create_time"_s, now}, {u"update_time"_s, now}});
        const qint64 total = scaled(d.totals.totalMoney, kMoneyPlaces);
        columns.insert(u"settle_state"_s, settlement::stateOf(0, total));
        bool replayed = false;
        auto id = docs::insertNumbered(db, kKind, columns, d.ordersNo, m.uid, d.digest, &replayed);
        if (!id)
            return Reply::error(err::Conflict, u"订单编号已被占用"_s);
        // We owe the supplier the order from the day it is made until it is voided.
        if (!replayed)
            settlement::bookDebt(db, m.companyId, settlement::Party::Supplier, d.supplierId, d.ordersDate, total);
        return Reply::ok(*id);
    }

    auto order = docs::lock(db, kKind, m.companyId, ordersId);
    if (!order || !docs::visible(m, kKind, *order))
        return notFound();
    const int st = order->value(u"state"_s).toInt();
    if (st != state::Draft && st != state::Approved)
        return Reply::error(err::InvalidState, u"进货单已入库或已作废，不能修改"_s);
    // Paid and pending payments both hold part of the order.
    const qint64 settled = order->value(u"settle_money"_s).toLongLong();
    const qint64 chargeoff = order->value(u"settle_chargeoff_money"_s).toLongLong();
    const qint64 total = scaled(d.totals.totalMoney, kMoneyPlaces);
    if (total < settled + chargeoff + settlement::reserved(db, ordersId))
        return Reply::error(err::InvalidParam, u"订单金额不能小于已付款金额"_s);
    columns.insert(u"settle_state"_s, settlement::stateOf(settled + chargeoff, total));
    settlement::moveDebt(db, m.companyId, settlement::Party::Supplier,
        {order->value(u"supplier_id"_s).toString(), order->value(u"orders_date"_s).toLongLong(),
            order->value(u"orders_total_money"_s).toLongLong()},
        {d.supplierId, d.ordersDate, total});
    if (!docs::updateInState(db, kKind, m.companyId, ordersId, st, columns))
        return docs::stateChanged();
    return Reply::ok(ordersId);
}

// An answer's orders as the member may see them: a purchase order's prices
// are purchase prices.
Reply shown(const Membership &m, Reply reply)
{
    const QStringList hidden = scope::hiddenPurchaseFields(m);
    if (!hidden.isEmpty() && reply.hasData()) {
        QJsonValue data = reply.data();
        scope::hidePrices(data, hidden);
        reply.setData(data);
    }
    return reply;
}

std::optional<Reply> voidStock(Database &db, const Membership &m, const Row &order, QVariantMap &sets)
{
    return docs::voidStock(db, m, order, sets, u"进货单已有退货，不能撤销入库"_s);
}

} // namespace

Reply save(Database &db, const Membership &m, const QString &ordersId, Draft draft, const QString &idempotencyKey)
{
    // A member who cannot see an order's purchase prices reads them as empty:
    // saving what they were shown would wipe the prices, so they may enter
    // new orders but not rewrite stored ones.
    if (!ordersId.isEmpty() && !scope::hiddenPurchaseFields(m).isEmpty())
        return Reply::error(err::Forbidden, u"您没有查看进货价的权限，不能修改进货单"_s);
    return docs::replayable(
        db, m, idempotencyKey, u"purchase/saveOrders"_s, [&] { return prepare(db, m, draft); },
        [&](QVariantMap columns) { return write(db, m, ordersId, draft, std::move(columns)); });
}

Reply get(Database &db, const Membership &m, const QString &ordersId)
{
    return shown(m, docs::read(db, kKind, records::purchaseOrder(), m, ordersId));
}

Reply list(Database &db, const Membership &m, const docs::ListFilter &filter, int pageNo, int pageSize)
{
    return shown(m, docs::list(db, kKind, records::purchaseOrder(), m, filter, pageNo, pageSize));
}

void forEachOrder(Database &db, const Membership &m, const docs::ListFilter &filter,
    const std::function<bool(const QJsonObject &)> &each)
{
    // Keyset chunks, newest first: each chunk starts below the last row of
    // the one before, so no chunk rereads what came before it.
    constexpr int kChunk = 200;
    const QStringList hidden = scope::hiddenPurchaseFields(m);
    std::optional<std::pair<qint64, QString>> after;
    for (;;) {
        CompanyQuery q = ordersQuery(db, m, filter);
        if (after)
            q.where(u"(t.orders_date, t._id) < (?, ?)"_s, {after->first, after->second});
        q.sortBy(u"t.orders_date"_s, true);
        const QList<Row> rows = q.rows(kChunk);
        for (const Row &r : rows) {
            QJsonValue order = records::purchaseOrder().record(r);
            scope::hidePrices(order, hidden);
            if (!each(order.toObject()))
                return;
        }
        if (rows.size() < kChunk)
            return;
        after = {rows.last().value(u"orders_date"_s).toLongLong(), rows.last().value(u"_id"_s).toString()};
    }
}

Reply approve(Database &db, const Membership &m, const QString &ordersId)
{
    // Others' orders: holders of approve-orders-all, or approvers who may
    // read the order.
    const bool approveAll = m.holdsAny({u"approve-orders-all"_s});
    return docs::transition(
        db, kKind, m, ordersId, {state::Draft}, state::Approved,
        [&](const Row &, QVariantMap &sets) -> std::optional<Reply> {
            sets.insert(u"approved_uid"_s, m.uid);
            sets.insert(u"approved_uname"_s, m.memberName);
            sets.insert(u"approved_time"_s, nowMs());
            return std::nullopt;
        },
        [&](const Row &order) { return approveAll || docs::visible(m, kKind, order); });
}

Reply intoStock(Database &db, const Membership &m, const QString &ordersId, const QString &warehouseId)
{
    if (warehouseId.isEmpty())
        return Reply::error(err::InvalidParam, u"请选择商品存放的仓库"_s);
    const auto plan = docs::planStock(db, kKind, m.companyId, ordersId, stockkind::Purchase);
    return docs::transition(
        db, kKind, m, ordersId, {state::Approved}, state::Stocked, [&](const Row &order, QVariantMap &sets) {
            StockMovement mv;
            mv.optType = stockkind::Purchase;
            mv.warehouseId = warehouseId;
            const QJsonObject supplier = docs::jsonObject(order.value(u"supplier"_s));
            mv.relExtend = {{u"_id"_s, order.value(u"supplier_id"_s).toString()},
                {u"name"_s, supplier.value(u"name"_s).toString()}, {u"type"_s, u"supplier"_s}};
            mv.relOrdersType = u"purchase"_s;
            return docs::bookLines(db, m, order, mv, sets, plan ? &*plan : nullptr);
        });
}

Reply cancel(Database &db, const Membership &m, const QString &ordersId)
{
    return docs::transition(db, kKind, m, ordersId, {state::Stocked}, state::Approved,
        [&](const Row &order, QVariantMap &sets) { return voidStock(db, m, order, sets); });
}

Reply complete(Database &db, const Membership &m, const QString &ordersId)
{
    return docs::transition(db, kKind, m, ordersId, {state::Stocked}, state::Completed);
}

Reply remove(Database &db, const Membership &m, const QString &ordersId)
{
    return docs::transition(db, kKind, m, ordersId, {state::Draft, state::Approved, state::Stocked, state::Completed},
        state::Voided, [&](const Row &order, QVariantMap &sets) -> std::optional<Reply> {
            if (!docs::jsonArray(order.value(u"settle_orders_ids"_s)).isEmpty())
                return Reply::error(err::InUse, u"进货单已有付款单，请先作废付款单"_s);
            settlement::bookDebt(db, m.companyId, settlement::Party::Supplier, order.value(u"supplier_id"_s).toString(),
                order.value(u"orders_date"_s).toLongLong(), -order.value(u"orders_total_money"_s).toLongLong());
            if (order.value(u"state"_s).toInt() >= state::Stocked)
                return voidStock(db, m, order, sets);
            return std::nullopt;
        });
}

} // namespace mercavo::server::purchase
