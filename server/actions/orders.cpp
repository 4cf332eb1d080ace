// orders: sales orders — entry, detail and lifecycle. The rules (sums, prices,
// states, stock) are the domain's (server/domain/salesorders.h); handlers
// read the payload and hand it over.
#include "server/actions/documents.h"
#include "server/domain/salesorders.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

using documents::byOrderId;

// "orders/saveOrders" {ordersId ("" = new), data: the order (money in
// cents), sureOk} -> data: the order's _id. Header: Idempotency-Key makes a
// replay answer the first call. Errors: invalid-param (fields, sums, no
// lines), price-below-min, not-found (customer, goods, salesman, order),
// invalid-state, forbidden.
Reply saveOrders(CallContext &ctx)
{
    Payload top(ctx.data);
    const QString ordersId = top.id(u"ordersId"_s, u"订单"_s);
    Reply refusal;
    const auto raw = documents::saveData(ctx, top, &refusal);
    if (!raw)
        return refusal;
    Payload in = top.nested(*raw, {});
    sales::Draft d;
    d.ordersNo = in.text(u"orders_no"_s, u"订单编号"_s, 40);
    d.ordersDate = in.time(u"orders_date"_s, u"开单日期"_s);
    d.receiverId = in.id(u"receiver_id"_s, u"客户"_s);
    d.saleManid = in.id(u"sale_manid"_s, u"业务员"_s);
    d.ordersRemark = in.text(u"orders_remark"_s, u"订单备注"_s, 600);
    d.createRemark = in.text(u"create_remark"_s, u"内部备注"_s, 600);
    d.prepareId = in.id(u"prepare_id"_s, u"预订单"_s);
    d.identifys = in.array(u"orders_identifys"_s, u"订单标识"_s, 20);
    d.totals = documents::readTotals(in, true);
    d.lines = documents::readLines(in, true);
    if (ordersId.isEmpty() && d.ordersNo.isEmpty())
        in.fail(u"订单编号不能为空"_s);
    if (d.receiverId.isEmpty())
        in.fail(u"请选择客户"_s);
    if (!in.ok())
        return in.refusal();
    return sales::save(ctx.db(), *ctx.member, ordersId, std::move(d), ctx.idempotencyKey);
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

// "orders/listOrders" {state, settleState (a list or "unsettle"), dateRange
// + startDay/endDay, ordersNo, storeId, goodsId, userIds, warehouseIds,
// areaIds, dateSort, pageNo, pageSize} -> data: the orders the member may
// read, newest first, with their lines and what is still to be received;
// totalCount. The sales list and the source-order pickers of returns and
// receipts read it. Errors: invalid-param.
Reply listOrders(CallContext &ctx)
{
    Payload in(ctx.data);
    docs::ListFilter f = documents::readListFilter(in, u"storeId"_s, u"receiver_id"_s);
    documents::readSalesFilter(in, f);
    const Paging paging = in.paging(10);
    if (!in.ok())
        return in.refusal();
    return sales::list(ctx.db(), *ctx.member, f, paging.pageNo, paging.pageSize);
}

} // namespace

void registerOrdersActions(QList<ActionSpec> &table)
{
    setHandler(table, u"orders/saveOrders"_s, saveOrders);
    // {ordersId} -> data: the order (lines, totals, settlement, stock links).
    setHandler(table, u"orders/getOrders"_s, byOrderId<sales::get>);
    setHandler(table, u"orders/listOrders"_s, listOrders);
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
