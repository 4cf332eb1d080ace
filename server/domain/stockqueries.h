#pragma once
// What the stock pages read: stock per goods, stock per (goods, SKU,
// warehouse), and the stream of stock records. Everything here only reads
// what the stock ledger (stockledger.h) keeps:
//  - remain_count: the balance in base units;
//  - holding_count: base units on approved sales orders not yet shipped. No
//    warehouse is chosen for an order before it ships, so holdings show on
//    goods rows over all warehouses; a row of one warehouse holds nothing;
//  - stock_num = remain_count - holding_count;
//  - cost_price: the ledger's moving-average cost per base unit (on a goods
//    row: the stock value over the count); cost_amount = count x cost;
//  - sales_amount: count x the wholesale price of the SKU's base unit;
//    profit_amount = sales - cost; profit_rate in percent of sales.
// Cost and profit figures are hidden from members without cost-price by the
// dispatcher (scope::hidePrices); a member bound to warehouses sees only
// those warehouses' stock and records.
#include "server/domain/goodssearch.h"
#include "server/domain/membership.h"
#include "server/domain/reply.h"
#include "server/storage/database.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace mercavo::server::stockqueries {

struct StockFilter {
    QString cid; // top-level category; "" any
    QString keyword; // goods name or number (the SKU rows: also the SKU's properties)
    QString warehouseId; // "" every warehouse the member may see
    int pageNo = 1;
    int pageSize = 20;
    goodssearch::KeptCounts *counts = nullptr; // goods keyword counts kept across calls; none: read each time
};

// "库存商品": one row per goods (live goods of every state; with a warehouse,
// those ever stocked there), newest first.
Reply goods(Database &db, const Membership &m, const StockFilter &f);
// "库存明细": one row per balance (goods, SKU, warehouse) ever booked.
Reply skus(Database &db, const Membership &m, const StockFilter &f);

struct StreamFilter {
    int direction = 0; // 1 stock-in kinds, -1 stock-out kinds, 0 both
    QString ordersNo; // part of the record number
    qint64 from = 0; // opt_time >= from; 0: open
    qint64 until = 0; // opt_time < until; 0: open
    QString orderBy; // a key of streamSortKeys(); "" the newest first
    bool descending = true;
    int pageNo = 1;
    int pageSize = 12;
};
// The keys the stream may be sorted by.
QStringList streamSortKeys();
// "库存变动": the live records, with their lines.
Reply stream(Database &db, const Membership &m, const StreamFilter &f);

// Stock record rows as records with their lines (`orders_goods`), in the
// order of `rows`, without the prices m may not see of each
// (scope::hiddenMovementFields).
QJsonArray withLines(Database &db, const Membership &m, const QList<Row> &rows);

} // namespace mercavo::server::stockqueries
