// orders: sales orders — entry, detail and lifecycle. The rules (sums, prices,
// states, stock) are the domain's (server/domain/salesorders.h); handlers
// read the payload and hand it over.
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/crypto.h"
#include "server/domain/salesorders.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// The most lines one order may carry.
constexpr int kMaxLines = 1000;

// "orders/saveOrders" {ordersId ("" = new), data: the order (money in
// cents), sureOk} -> data: the order's _id. Header: Idempotency-Key makes a
// replay answer the first call. Errors: invalid-param (fields, sums, no
// lines), price-below-min, not-found (customer, goods, salesman, order),
// invalid-state, forbidden.
Reply saveOrders(CallContext &ctx)
{
    Payload top(ctx.data);
    const QString ordersId = top.id(u"ordersId"_s, u"订单"_s);
    if (!top.has(u"data"_s) || !ctx.data.value(u"data"_s).isObject())
        top.fail(u"订单数据不能为空"_s);
    if (!top.ok())
        return top.refusal();
    const QJsonObject raw = ctx.data.value(u"data"_s).toObject();
    Payload in = top.nested(raw, {});
    sales::Draft d;
    d.ordersNo = in.text(u"orders_no"_s, u"订单编号"_s, 40);
    d.ordersDate = in.time(u"orders_date"_s, u"开单日期"_s);
    d.receiverId = in.id(u"receiver_id"_s, u"客户"_s);
    d.saleManid = in.id(u"sale_manid"_s, u"业务员"_s);
    d.ordersRemark = in.text(u"orders_remark"_s, u"订单备注"_s, 600);
    d.createRemark = in.text(u"create_remark"_s, u"内部备注"_s, 600);
    d.prepareId = in.id(u"prepare_id"_s, u"预订单"_s);
    d.identifys = in.array(u"orders_identifys"_s, u"订单标识"_s, 20);
    d.goodsTotalCount = in.quantity(u"goods_total_count"_s, u"商品总数"_s);
    d.goodsOriginalMoney = in.money(u"goods_original_money"_s, u"商品原价金额"_s);
    d.goodsDiscountMoney = in.money(u"goods_discount_money"_s, u"商品优惠金额"_s);
    d.goodsTotalMoney = in.money(u"goods_total_money"_s, u"商品金额"_s);
    d.extendFee = in.money(u"orders_extend_fee"_s, u"其他费用"_s);
    d.discountMoney = in.money(u"orders_discount_money"_s, u"整单优惠"_s);
    d.totalMoney = in.money(u"orders_total_money"_s, u"订单金额"_s);
    const QJsonArray lines = in.array(u"orders_goods"_s, u"商品清单"_s, kMaxLines);
    for (int i = 0; i < lines.size(); ++i) {
        Payload l = in.nested(lines[i].toObject(), u"商品["_s + QString::number(i + 1) + u"]"_s);
        sales::Line line;
        line.goodsId = l.id(u"goods_id"_s, u"商品"_s);
        line.skuId = l.text(u"goods_sku_id"_s, u"单品"_s, 64);
        line.goodsNo = l.text(u"goods_no"_s, u"商品编号"_s, 64);
        line.goodsName = l.name(u"goods_name"_s, u"商品名称"_s, 1, 128, u"商品名称不能为空"_s);
        line.goodsSpec = l.text(u"goods_spec"_s, u"规格"_s, 128);
        line.goodsUnit = l.text(u"goods_unit"_s, u"单位"_s, 16);
        line.goodsImg = l.text(u"goods_img"_s, u"图片"_s, 512);
        line.remark = l.text(u"remark"_s, u"备注"_s, 200);
        line.count = l.quantity(u"goods_cnt"_s, u"数量"_s);
        line.price = l.money(u"goods_price"_s, u"单价"_s);
        line.total = l.money(u"total_money"_s, u"金额"_s);
        line.oriPrice = l.money(u"goods_ori_price"_s, u"原价"_s);
        line.oriTotal = l.money(u"total_ori_money"_s, u"原价金额"_s);
        line.rate = l.decimal(u"goods_rate"_s, u"折扣率"_s, 2, Payload::Excess::Round);
        if (line.rate > Decimal(100))
            l.fail(u"折扣率不能大于 100"_s);
        if (!lines[i].isObject())
            l.fail(u"商品明细格式不正确"_s);
        d.lines.append(line);
    }
    if (ordersId.isEmpty() && d.ordersNo.isEmpty())
        in.fail(u"订单编号不能为空"_s);
    if (d.receiverId.isEmpty())
        in.fail(u"请选择客户"_s);
    if (!in.ok())
        return in.refusal();
    // The request itself, in a canonical form (keys sorted), tells a replay
    // of this save from another order that happens to share its number.
    d.digest = sha256Hex(QJsonDocument(ctx.data).toJson(QJsonDocument::Compact));
    return sales::save(ctx.db(), *ctx.member, ordersId, std::move(d), ctx.idempotencyKey);
}

// The order id of a lifecycle action's payload.
std::optional<QString> orderId(CallContext &ctx, Reply *refusal)
{
    Payload in(ctx.data);
    const QString id = in.id(u"ordersId"_s, u"订单"_s);
    if (id.isEmpty())
        in.fail(u"订单不能为空"_s);
    if (!in.ok()) {
        *refusal = in.refusal();
        return std::nullopt;
    }
    return id;
}

template <Reply (*Action)(Database &, const Membership &, const QString &)> Reply byOrderId(CallContext &ctx)
{
    Reply refusal;
    auto id = orderId(ctx, &refusal);
    if (!id)
        return refusal;
    return Action(ctx.db(), *ctx.member, *id);
}

// "orders/outStock" {ordersId, warehouseId} -> nothing. Books every goods
// line out of the warehouse as one 销售出库 record. Errors: invalid-param
// ("请选择出库仓库"), stock-insufficient (naming the goods), invalid-state,
// forbidden (a warehouse the member may not ship from), not-found.
Reply outStock(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"ordersId"_s, u"订单"_s);
    const QString warehouseId = in.id(u"warehouseId"_s, u"出库仓库"_s);
    if (!in.ok())
        return in.refusal();
    return sales::outStock(ctx.db(), *ctx.member, id, warehouseId);
}

} // namespace

void registerOrdersActions(QList<ActionSpec> &table)
{
    setHandler(table, u"orders/saveOrders"_s, saveOrders);
    // {ordersId} -> data: the order (lines, totals, settlement, stock links).
    setHandler(table, u"orders/getOrders"_s, byOrderId<sales::get>);
    // {ordersId} -> nothing; each refuses a state other than the one it
    // starts from (invalid-state) and an order the member may not read
    // (not-found).
    setHandler(table, u"orders/approvedOrders"_s, byOrderId<sales::approve>);
    setHandler(table, u"orders/outStock"_s, outStock);
    setHandler(table, u"orders/deliverOrders"_s, byOrderId<sales::deliver>);
    setHandler(table, u"orders/completeOrders"_s, byOrderId<sales::complete>);
    setHandler(table, u"orders/cancelOrders"_s, byOrderId<sales::cancel>);
    setHandler(table, u"orders/deleteOrders"_s, byOrderId<sales::remove>);
}

} // namespace mercavo::server
