// stock queries and stock records: the stock per goods and per SKU and
// warehouse, and the movements the stock ledger books
// (server/domain/stockledger.h) as the order detail pages and the movement
// list read them. The reading itself is server/domain/stockqueries.
#include "server/domain/stockrecords.h"
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/query.h"
#include "server/domain/stockqueries.h"

#include <QHash>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// "stock/listStockStream"
//  (a) {stockIds: [id]} (an order's detail page) -> data: those live
//      records with their lines, in the order asked, of those the member
//      may see (stockrecords.h: the stock pages' holders in their
//      warehouses, else the readers of the record's order).
//  (b) {direction ("" | 1 | -1), ordersNo, dateRange, startDay, endDay,
//      orderBy ("opt_time" | "opt_no"), sord, pageNo, pageSize} (the movement
//      list, stock-stream) -> data, totalCount.
Reply listStockStream(CallContext &ctx)
{
    Payload in(ctx.data);
    const bool byIds = in.has(u"stockIds"_s);
    const QStringList ids = in.texts(u"stockIds"_s, u"出入库单"_s, 200, 24);
    const QList<int> direction = in.choices(u"direction"_s, u"出入库方向"_s, {1, -1});
    const QString ordersNo = in.text(u"ordersNo"_s, u"单号"_s, 64);
    const QJsonArray dateRange = in.array(u"dateRange"_s, u"日期"_s, 2);
    const qint64 startDay = in.time(u"startDay"_s, u"开始日期"_s);
    const qint64 endDay = in.time(u"endDay"_s, u"结束日期"_s);
    const QString orderBy = in.text(u"orderBy"_s, u"排序"_s, 16);
    const QString sord = in.text(u"sord"_s, u"排序方向"_s, 4);
    const Paging paging = in.paging(12);
    if (!in.ok())
        return in.refusal();
    if (byIds) {
        const QJsonArray records = stockrecords::live(ctx.db(), *ctx.member, ids);
        return Reply::list(records, records.size());
    }
    if (!ctx.holds({u"stock-stream"_s}))
        return forbidden();
    if (sord != u"asc"_s && sord != u"desc"_s && !sord.isEmpty())
        return Reply::error(err::InvalidParam, u"排序方向只能是 asc 或 desc"_s);
    stockqueries::StreamFilter f;
    f.direction = direction.size() == 1 ? direction.first() : 0;
    f.ordersNo = ordersNo;
    f.from = startDay;
    // A picked range takes its last day whole; a bare end is the end itself.
    if (endDay > 0)
        f.until = dateRange.isEmpty() ? endDay + 1 : endDay + 86'400'000;
    f.orderBy = orderBy;
    f.descending = sord != u"asc"_s;
    f.pageNo = paging.pageNo;
    f.pageSize = paging.pageSize;
    return stockqueries::stream(ctx.db(), *ctx.member, f);
}

// "stock/listGoods" {cid, keyword, warehouseId, pageNo, pageSize} -> data:
// one stock row per goods (_id, name, code, img, spec, spec_list, unit,
// remain_count, holding_count, stock_num, cost_price, cost_amount,
// sales_amount, profit_amount, profit_rate), totalCount.
// "stock/listGoodsSkuData" {same} -> one row per (goods, SKU, warehouse)
// with skuInfo {name, sku_id} (goods with properties) and warehouseInfo
// {name, _id}. Errors: not-found (warehouse), forbidden (a warehouse the
// member does not work in), invalid-param.
stockqueries::StockFilter stockFilter(Payload &in)
{
    stockqueries::StockFilter f;
    f.cid = in.id(u"cid"_s, u"商品分类"_s);
    f.keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    f.warehouseId = in.id(u"warehouseId"_s, u"仓库"_s);
    const Paging paging = in.paging(20);
    f.pageNo = paging.pageNo;
    f.pageSize = paging.pageSize;
    return f;
}

Reply listGoods(CallContext &ctx)
{
    Payload in(ctx.data);
    auto f = stockFilter(in);
    if (!in.ok())
        return in.refusal();
    f.counts = ctx.services.keywordCounts;
    return stockqueries::goods(ctx.db(), *ctx.member, f);
}

Reply listGoodsSkuData(CallContext &ctx)
{
    Payload in(ctx.data);
    auto f = stockFilter(in);
    if (!in.ok())
        return in.refusal();
    f.counts = ctx.services.keywordCounts;
    return stockqueries::skus(ctx.db(), *ctx.member, f);
}

// The stock record a call names by "ordersId"; a missing one fails the payload.
QString recordId(Payload &in)
{
    const QString id = in.id(u"ordersId"_s, u"库存单"_s);
    if (id.isEmpty())
        in.fail(u"库存单不能为空"_s);
    return id;
}

// "stock/getStockOrders" {ordersId} -> data: the stock record (_id, opt_no,
// opt_time, opt_type, rel_extend, warehouse_name, create_uname, remark,
// state, orders_goods with money in cents). Errors: invalid-param,
// not-found (another company's record, or one the member may not see).
Reply getStockOrders(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = recordId(in);
    if (!in.ok())
        return in.refusal();
    return stockrecords::get(ctx.db(), *ctx.member, id);
}

// "stock/deleteOrders" {ordersId} -> nothing. "作废": a stock-in or opening
// stock booked back (opening stock with stock-manage). Errors: not-found,
// invalid-state (a record an order made: undone on the order; voided
// already), stock-insufficient (the stock it added has gone), forbidden.
Reply deleteOrders(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = recordId(in);
    if (!in.ok())
        return in.refusal();
    return stockrecords::remove(ctx.db(), *ctx.member, id);
}

} // namespace

void registerStockRecordActions(QList<ActionSpec> &table)
{
    setHandler(table, u"stock/listStockStream"_s, listStockStream);
    setHandler(table, u"stock/getStockOrders"_s, getStockOrders);
    setHandler(table, u"stock/deleteOrders"_s, deleteOrders);
    setHandler(table, u"stock/listGoods"_s, listGoods);
    setHandler(table, u"stock/listGoodsSkuData"_s, listGoodsSkuData);
}

} // namespace mercavo::server
