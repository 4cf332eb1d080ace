// purchase: purchase orders — entry, list, export, detail and lifecycle. The
// rules (sums, states, stock) are the domain's
// (server/domain/purchaseorders.h); handlers read the payload and hand it
// over.
#include "server/actions/documents.h"
#include "server/domain/exports.h"
#include "server/domain/purchaseorders.h"
#include "server/domain/readscope.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

using documents::byOrderId;

// "purchase/saveOrders" {ordersId ("" = new), data: the order (money in
// cents)} -> data: the order's _id. Header: Idempotency-Key makes a replay
// answer the first call. Errors: invalid-param (fields, sums, no lines, a
// line without goods), not-found (supplier, goods, order), invalid-state
// (edit after stock-in or voiding), conflict.
Reply saveOrders(CallContext &ctx)
{
    Payload top(ctx.data);
    const QString ordersId = top.id(u"ordersId"_s, u"订单"_s);
    Reply refusal;
    const auto raw = documents::saveData(ctx, top, &refusal);
    if (!raw)
        return refusal;
    Payload in = top.nested(*raw, {});
    purchase::Draft d;
    d.ordersNo = in.text(u"orders_no"_s, u"订单编号"_s, 40);
    d.ordersDate = in.time(u"orders_date"_s, u"开单日期"_s);
    d.supplierId = in.id(u"supplier_id"_s, u"供应商"_s);
    // The page sends its remark as both remark and orders_remark.
    d.remark = in.text(in.has(u"remark"_s) ? u"remark"_s : u"orders_remark"_s, u"订单备注"_s, 600);
    d.createRemark = in.text(u"create_remark"_s, u"内部备注"_s, 600);
    d.totals = documents::readTotals(in, false);
    d.lines = documents::readLines(in, false);
    if (ordersId.isEmpty() && d.ordersNo.isEmpty())
        in.fail(u"订单编号不能为空"_s);
    if (d.supplierId.isEmpty())
        in.fail(u"请选择供应商"_s);
    if (!in.ok())
        return in.refusal();
    return purchase::save(ctx.db(), *ctx.member, ordersId, std::move(d), ctx.idempotencyKey);
}

docs::ListFilter listFilter(Payload &in)
{
    return documents::readListFilter(in, u"supplierId"_s, u"supplier_id"_s);
}

// "purchase/listOrders" {state, settleState, dateRange + startDay/endDay,
// ordersNo, supplierId, pageNo, pageSize} -> data: orders the member may
// read, newest first; totalCount.
Reply listOrders(CallContext &ctx)
{
    Payload in(ctx.data);
    const docs::ListFilter f = listFilter(in);
    const Paging paging = in.paging(20);
    if (!in.ok())
        return in.refusal();
    return purchase::list(ctx.db(), *ctx.member, f, paging.pageNo, paging.pageSize);
}

// A figure withheld from the member stays an empty cell.
QVariant yuan(const QJsonValue &cents)
{
    return cents.isNull() || cents.isUndefined() ? QVariant() : QVariant(cents.toDouble() / 100.0);
}

// "purchase/exportOrders" {the list's filter, hasDetail} -> fileUrl,
// fileName: the orders the list would show in its columns, one row per
// order, or with hasDetail one row per line (the order's columns repeated).
// Errors: invalid-param (more than the export limit).
Reply exportOrders(CallContext &ctx)
{
    Payload in(ctx.data);
    const docs::ListFilter f = listFilter(in);
    const bool detail = in.flag(u"hasDetail"_s);
    if (!in.ok())
        return in.refusal();
    static const QStringList settleNames{u"未付款"_s, u"部分付款"_s, u"已付款"_s};
    static const QHash<int, QString> stateNames{
        {0, u"已制单"_s}, {1, u"已审核"_s}, {2, u"已入库"_s}, {9, u"已完成"_s}, {-1, u"已废弃"_s}};
    QList<xlsx::Column> columns{{u"进货单号"_s, 24}, {u"下单时间"_s, 20}, {u"供应商名称"_s, 24}, {u"商品件数"_s, 10},
        {u"订单金额"_s, 12}, {u"结算状态"_s, 10}, {u"付款金额"_s, 12}, {u"订单状态"_s, 10}, {u"经办人"_s, 12},
        {u"备注"_s, 30}};
    if (detail) {
        columns.append({{u"商品名称"_s, 28}, {u"商品编号"_s, 16}, {u"规格/属性"_s, 20}, {u"单位"_s, 8}, {u"数量"_s, 10},
            {u"单价(元)"_s, 12}, {u"金额小计(元)"_s, 14}, {u"商品备注"_s, 20}});
    }
    // A file leaves the server without passing the dispatcher's masking; the
    // orders come with their purchase prices already hidden from the member.
    const QStringList hidden = scope::hiddenPriceFields(*ctx.member);
    const Membership &m = *ctx.member;
    return exports::stream(
        ctx.db(), {ctx.companyId, ctx.uid, ctx.baseUrl, u"进货订单"_s}, columns, [&](const exports::RowSink &add) {
            purchase::forEachOrder(ctx.db(), m, f, [&](const QJsonObject &order) {
                const int settle = order.value(u"settle_state"_s).toInt();
                const QVariantList head{order.value(u"orders_no"_s).toString(),
                    exports::dateTime(qint64(order.value(u"orders_date"_s).toDouble())),
                    order.value(u"supplier"_s)[u"name"_s].toString(), order.value(u"goods_total_count"_s).toDouble(),
                    yuan(order.value(u"orders_total_money"_s)),
                    settleNames.value(settle == 9 ? 2
                            : settle == 1         ? 1
                                                  : 0),
                    yuan(order.value(u"settle_money"_s)), stateNames.value(order.value(u"state"_s).toInt()),
                    order.value(u"create_uname"_s).toString(), order.value(u"remark"_s).toString()};
                if (!detail)
                    return add(head);
                for (const QJsonValue &v : order.value(u"orders_goods"_s).toArray()) {
                    QJsonValue line = v;
                    if (!hidden.isEmpty())
                        scope::hidePrices(line, hidden);
                    QVariantList row = head;
                    row << line[u"goods_name"_s].toString() << line[u"goods_no"_s].toString()
                        << line[u"goods_spec"_s].toString() << line[u"goods_unit"_s].toString()
                        << line[u"goods_cnt"_s].toDouble() << yuan(line[u"goods_price"_s])
                        << yuan(line[u"total_money"_s]) << line[u"remark"_s].toString();
                    if (!add(row))
                        return false;
                }
                return true;
            });
        });
}

// "purchase/intoStock" {ordersId, warehouseId} -> nothing. Books every goods
// line into the warehouse as one 进货入库 record. Errors: invalid-param
// ("请选择商品存放的仓库"), invalid-state, not-found (order, warehouse,
// goods).
Reply intoStock(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"ordersId"_s, u"订单"_s);
    const QString warehouseId = in.id(u"warehouseId"_s, u"入库仓库"_s);
    if (!in.ok())
        return in.refusal();
    return purchase::intoStock(ctx.db(), *ctx.member, id, warehouseId);
}

} // namespace

void registerPurchaseActions(QList<ActionSpec> &table)
{
    setHandler(table, u"purchase/saveOrders"_s, saveOrders);
    // {ordersId} -> data: the order (lines, totals, settlement, stock links).
    setHandler(table, u"purchase/getOrders"_s, byOrderId<purchase::get>);
    setHandler(table, u"purchase/listOrders"_s, listOrders);
    setHandler(table, u"purchase/exportOrders"_s, exportOrders);
    // {ordersId} -> nothing; each refuses a state other than the one it
    // starts from (invalid-state) and an order the member may not read
    // (not-found). Undoing a stock-in refuses (stock-insufficient) when
    // later movements left too little stock to take back; voiding refuses
    // (in-use) while payments or returns refer to the order.
    setHandler(table, u"purchase/approvedOrders"_s, byOrderId<purchase::approve>);
    setHandler(table, u"purchase/intoStock"_s, intoStock);
    setHandler(table, u"purchase/cancelOrders"_s, byOrderId<purchase::cancel>);
    setHandler(table, u"purchase/completeOrders"_s, byOrderId<purchase::complete>);
    setHandler(table, u"purchase/deleteOrders"_s, byOrderId<purchase::remove>);
}

} // namespace mercavo::server
