// The stock pages' reads: stock per goods and per SKU and warehouse, and the
// movement stream, after a mixed history (opening stock in two warehouses,
// sales shipped, a shipment undone, orders approved but not shipped, a
// purchase put into stock and another put in and undone). The
// figures are checked against the ledger's own tables, with the sums worked
// out by hand for the goods that moves most.
#include "server/domain/stockledger.h"
#include "tests/server/sales_fixture.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;
using mercavo::server::Database;
using mercavo::server::Row;
using mercavo::server::StockLedger;
using mercavo::server::Transaction;

namespace {

// Builds one sales line with the original price equal to the price and a rate of 100, so the
// line's original total equals its total. The spec is the SKU name, which is empty for goods
// without properties. Example: 2 箱 at 2800 give a total of 5600.0.
QJsonObject line(const QString &goodsId, const QString &name, const QString &unit, double count, double price,
    const QString &spec = {})
{
    // Rounds the total to one decimal. 3 件 at 250 give 7500 tenths, so 750.0; a count of 0.333 at
    // 10 gives 33.3 tenths, rounded to 33, so 3.3.
    const double total = qRound64(count * price * 10) / 10.0;
    return {{u"goods_id"_s, goodsId}, {u"goods_name"_s, name}, {u"goods_unit"_s, unit}, {u"goods_spec"_s, spec},
        {u"goods_cnt"_s, count}, {u"goods_price"_s, price}, {u"total_money"_s, total}, {u"goods_ori_price"_s, price},
        {u"total_ori_money"_s, total}, {u"goods_rate"_s, 100}};
}

// Wraps lines into the saveOrders body and sums their counts and totals. Both discounts and the
// extra fee are zero, so the original, goods and order totals are the same sum. Example: the first
// sale's 2 箱 and 3 件 give a count of 5 and a total of 6350.
QJsonObject order(const QString &no, const QString &storeId, const QJsonArray &lines)
{
    double count = 0, total = 0;
    for (const QJsonValue &l : lines) {
        count += l[u"goods_cnt"_s].toDouble();
        total += l[u"total_money"_s].toDouble();
    }
    // Every order has the same date and names `storeId` as its receiver, so orders differ only in
    // number and lines.
    return {{u"ordersId"_s, QString()}, {u"sureOk"_s, true},
        {u"data"_s,
            QJsonObject{{u"orders_no"_s, no}, {u"orders_date"_s, 1772500000000.0}, {u"orders_type"_s, 1},
                {u"receiver_id"_s, storeId}, {u"receiver"_s, QJsonObject{{u"_id"_s, storeId}, {u"name"_s, u"客户"_s}}},
                {u"orders_goods"_s, lines}, {u"goods_total_count"_s, count}, {u"goods_original_money"_s, total},
                {u"goods_discount_money"_s, 0}, {u"goods_total_money"_s, total}, {u"orders_discount_money"_s, 0},
                {u"orders_extend_fee"_s, 0}, {u"orders_total_money"_s, total}}}};
}

// Returns the first row whose goods name and SKU name both match. A row without skuInfo reads its
// SKU name as empty, so it matches the default. When nothing matches it returns an empty object,
// whose fields then read as 0 or empty and fail the caller's comparisons.
QJsonObject byName(const QJsonArray &rows, const QString &name, const QString &sku = {})
{
    for (const QJsonValue &v : rows) {
        if (v[u"name"_s].toString() == name && v[u"skuInfo"_s][u"name"_s].toString() == sku)
            return v.toObject();
    }
    return {};
}

} // namespace

// initTestCase builds one shared history, and most test functions read it in declaration order.
// cleanup checks the ledger and the kept page keys after each function. Several tests change rows
// by direct SQL and put them back, and some build companies of their own so their counts stay
// apart.
class TstStockQueries : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> m_b;
    std::unique_ptr<Company> m_co;
    QString m_whA, m_whB; // 东仓, 西仓
    QString m_cola; // 个 / 箱 of 12, 250 a 个: 100 in 东仓 at 100, 20 in 西仓 at 130
    // The drinks category id, used as a list filter and as the target when goods are moved between
    // categories.
    QString m_colaCat;
    QString m_shirt; // sizes S (250) and M (260): 10 S at 50 and 5 M at 60 in 东仓
    // The customer every sale goes to; the stock-out record names it under rel_extend.
    QString m_store;
    // Bumped for every order number and for every company, member and clerk name made here, so
    // names stay unique across test functions and data rows.
    int m_seq = 0;

    Company &co() { return *m_co; }

    // Saves the order, then runs each step on its id. Only the ship step gets a warehouse, and it
    // is always 东仓. Any failed step stops the whole run, since every later figure assumes the full
    // history.
    QString sell(const QJsonArray &lines, const QStringList &steps)
    {
        const QString id
            = co().ok(u"orders/saveOrders"_s, order(u"XSD2026121310000"_s + QString::number(++m_seq), m_store, lines))
                  .toString();
        for (const QString &step : steps) {
            QJsonObject data{{u"ordersId"_s, id}};
            if (step == u"orders/outStock"_s)
                data.insert(u"warehouseId"_s, m_whA);
            const HttpAnswer a = co().call(step, data);
            if (!a.errCode().isEmpty())
                qFatal("%s: %s", qPrintable(step), qPrintable(a.json.value(u"errMsg"_s).toString()));
        }
        return id;
    }

    // Every balance equals the sum of the live movements of its key.
    void ledgerAddsUp()
    {
        // For each balance, the subquery adds the base counts of that goods, SKU and warehouse on
        // live records (state 1) of the same company. Lines of records with opt_type 0 or above
        // are added and the rest subtracted. A key with no live lines sums to 0 through COALESCE.
        const auto rows = m_b->db().select(
            u"SELECT b.goods_id, b.sku_id, b.warehouse_id, b.remain_count, "
            "(SELECT COALESCE(SUM(CASE WHEN r.opt_type >= 0 THEN l.base_cnt ELSE -l.base_cnt END), 0) "
            " FROM stock_record_lines l JOIN stock_records r ON r._id = l.record_id "
            " WHERE r.state = 1 AND r.company_id = b.company_id AND l.goods_id = b.goods_id "
            " AND l.goods_sku_id = b.sku_id AND r.warehouse_id = b.warehouse_id) AS moved "
            "FROM stock_balances b"_s);
        // An empty balance table would let the loop pass without checking anything.
        QVERIFY(!rows.isEmpty());
        for (const auto &r : rows)
            QCOMPARE(r.value(u"remain_count"_s).toLongLong(), r.value(u"moved"_s).toLongLong());
    }

    // The keys and counts the stock pages read agree with the balances and
    // the goods: one key per balance with its goods' time, state and
    // category, and
    // per warehouse the keys and goods of live goods.
    void keptKeysAddUp()
    {
        Database &db = m_b->db();
        // n counts balances whose goods exist. kept counts those with a matching key row, since
        // COUNT skips the nulls of the left join. agree counts keys whose time, live flag and
        // category equal the goods' create time, 1 minus is_deleted, and cid.
        const auto keys
            = db.selectOne(u"SELECT COUNT(*) AS n, COUNT(k.goods_id) AS kept, "
                           "SUM(CASE WHEN k.goods_time = g.create_time AND k.live = 1 - g.is_deleted AND k.cid = g.cid "
                           "THEN 1 ELSE 0 END) AS agree "
                           "FROM stock_balances b JOIN goods g ON g._id = b.goods_id LEFT JOIN stock_page_keys k "
                           "ON k.company_id = b.company_id AND k.goods_id = b.goods_id AND k.sku_id = b.sku_id "
                           "AND k.warehouse_id = b.warehouse_id"_s);
        QCOMPARE(keys->value(u"kept"_s).toLongLong(), keys->value(u"n"_s).toLongLong());
        QCOMPARE(keys->value(u"agree"_s).toLongLong(), keys->value(u"n"_s).toLongLong());
        // Equal totals, with every balance kept, mean the key table holds no row beyond the
        // balances.
        QCOMPARE(db.selectOne(u"SELECT COUNT(*) AS n FROM stock_page_keys"_s)->value(u"n"_s).toLongLong(),
            keys->value(u"n"_s).toLongLong());
        // The helper returns a message naming any stored count that disagrees; an empty text means
        // they all agree.
        const QString miscounted = stockCountsMismatch(db);
        QVERIFY2(miscounted.isEmpty(), qPrintable(miscounted));
        // The live goods per block for the goods list (PostgreSQL: summed
        // over the connections' slots).
        {
            // Maps company, level and block to a count. Zero counts are skipped, so a block left
            // at 0 after deletes compares equal to a block that was never written.
            auto goodsBlocks = [&](const QString &sql) {
                QMap<QString, qint64> out;
                for (const Row &r : db.select(sql)) {
                    if (r.value(u"n"_s).toLongLong() != 0)
                        out.insert(r.value(u"company_id"_s).toString() + r.value(u"level"_s).toString() + u'/'
                                + r.value(u"block"_s).toString(),
                            r.value(u"n"_s).toLongLong());
                }
                return out;
            };
            // Recounts live goods per block, dividing their create time as integers by 1024,
            // 1048576 and 1073741824 ms. Example: a create time of 1,780,000,000,000 falls in
            // level 1 block 1,738,281,250, level 2 block 1,697,540 and level 3 block 1,657.
            QCOMPARE(goodsBlocks(u"SELECT company_id, level, block, SUM(n) AS n FROM goods_page_blocks "
                                 "GROUP BY company_id, level, block"_s),
                goodsBlocks(u"SELECT g.company_id, l.level, g.create_time / l.size AS block, COUNT(*) AS n "
                            "FROM goods g CROSS JOIN (SELECT 1 AS level, 1024 AS size UNION ALL SELECT 2, 1048576 "
                            "UNION ALL SELECT 3, 1073741824) l WHERE g.is_deleted = 0 "
                            "GROUP BY g.company_id, l.level, g.create_time / l.size"_s));
        }
    }

    // The ids of every page of `pageSize` of a stock list, in order, and
    // each page's total.
    QStringList allPages(const QString &action, QJsonObject filter, int pageSize, qint64 *total, Company *as = nullptr)
    {
        QStringList ids;
        // Stops after 50 pages so a list that never returns a short page cannot loop forever;
        // every call here has far fewer rows.
        for (int pageNo = 1; pageNo <= 50; ++pageNo) {
            filter.insert(u"pageNo"_s, pageNo);
            filter.insert(u"pageSize"_s, pageSize);
            // Uses the given member's session when one is passed, and the company keeper's
            // otherwise.
            const HttpAnswer a = (as ? *as : co()).call(action, filter);
            // A failed page returns its error code as the only entry, so the caller's comparison
            // fails and shows the code.
            if (!a.errCode().isEmpty())
                return {a.errCode()};
            *total = qint64(a.json.value(u"totalCount"_s).toDouble());
            const QJsonArray rows = a.json.value(u"data"_s).toArray();
            // The key joins goods id, SKU id and warehouse id, the same way the tests build
            // expected lists from SQL. Parts a row lacks read as empty, so a row without skuInfo
            // or warehouseInfo is keyed by its _id alone.
            for (const QJsonValue &r : rows)
                ids.append(r[u"_id"_s].toString() + r[u"skuInfo"_s][u"sku_id"_s].toString()
                    + r[u"warehouseInfo"_s][u"_id"_s].toString());
            // A short page ends the list. When the row count is a multiple of the page size, one
            // more call returns an empty page and stops.
            if (rows.size() < pageSize)
                break;
        }
        return ids;
    }

private Q_SLOTS:
    // Builds the shared history in order: company, two warehouses, a customer, two categories, two
    // goods with openings, five sales and two purchases. Every step must succeed, or the run
    // stops.
    void initTestCase()
    {
        m_b = std::make_unique<TestBackend>();
        QVERIFY2(m_b->ok(), qPrintable(m_b->error()));
        m_co = std::make_unique<Company>(makeCompany(*m_b, u"甲商贸"_s, u"keeper"_s));
        m_whA = makeWarehouse(co(), u"东仓"_s);
        m_whB = makeWarehouse(co(), u"西仓"_s);
        m_store = makeStore(co(), u"客户甲"_s);
        m_colaCat = co().ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"饮料"_s}}).toString();
        const QString clothes = co().ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"服装"_s}}).toString();
        // An unnamed SKU is the single SKU of goods without properties; a named one lists its
        // property value under skus.
        auto sku = [](const QString &name, const QString &unit, double price) {
            QJsonObject o{{u"unit"_s, unit}, {u"price"_s, price}, {u"market_price"_s, price}, {u"bid_price"_s, 80}};
            if (!name.isEmpty()) {
                o.insert(u"name"_s, name);
                o.insert(u"skus"_s, QJsonArray{name});
            }
            return o;
        };
        // One opening: a count at a cost in a warehouse, for the SKU of that name (empty for goods
        // without properties).
        auto stock = [](const QString &wh, const QString &name, double n, double cost) {
            return QJsonObject{
                {u"warehouse_id"_s, wh}, {u"name"_s, name}, {u"stock_num"_s, n}, {u"cost_price"_s, cost}};
        };
        // One 箱 is 12 个, so a 箱 line moves 12 base units: the 2 箱 shipped take 24 from 东仓.
        const QJsonArray units{
            QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}}, QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 12}}};
        // Cola's SKUs are per unit, 250 a 个 and 2800 a 箱. Its openings are 100 个 in 东仓 at 100 and
        // 20 in 西仓 at 130.
        m_cola = co().ok(u"goods/saveGoods"_s,
                         {{u"goods_id"_s, QString()}, {u"name"_s, u"可乐"_s}, {u"code"_s, u"KL-1"_s},
                             {u"unit"_s, u"个"_s}, {u"cids"_s, QJsonArray{m_colaCat}}, {u"unit_list"_s, units},
                             {u"sku_datas"_s, QJsonArray{sku({}, u"个"_s, 250), sku({}, u"箱"_s, 2800)}},
                             {u"stock_datas"_s, QJsonArray{stock(m_whA, {}, 100, 100), stock(m_whB, {}, 20, 130)}},
                             {u"state"_s, 1}})
                     .toString();
        // The shirt has one property with two values, each an SKU with its own price. Both
        // openings go into 东仓 only.
        m_shirt = co().ok(u"goods/saveGoods"_s,
                          {{u"goods_id"_s, QString()}, {u"name"_s, u"T恤"_s}, {u"code"_s, u"TX-1"_s},
                              {u"unit"_s, u"件"_s}, {u"cids"_s, QJsonArray{clothes}},
                              {u"unit_list"_s, QJsonArray{QJsonObject{{u"unit"_s, u"件"_s}, {u"scale"_s, 1}}}},
                              {u"spec_list"_s,
                                  QJsonArray{
                                      QJsonObject{{u"name"_s, u"尺码"_s}, {u"values"_s, QJsonArray{u"S"_s, u"M"_s}}}}},
                              {u"sku_datas"_s, QJsonArray{sku(u"S"_s, u"件"_s, 250), sku(u"M"_s, u"件"_s, 260)}},
                              {u"stock_datas"_s, QJsonArray{stock(m_whA, u"S"_s, 10, 50), stock(m_whA, u"M"_s, 5, 60)}},
                              {u"state"_s, 1}})
                      .toString();
        QVERIFY(!m_cola.isEmpty() && !m_shirt.isEmpty());

        // Approval, then shipment from 东仓, the warehouse sell adds to the ship step.
        const QStringList ship{u"orders/approvedOrders"_s, u"orders/outStock"_s};
        // Shipped: 2 箱 of cola and 3 S shirts from 东仓.
        sell({line(m_cola, u"可乐"_s, u"箱"_s, 2, 2800), line(m_shirt, u"T恤"_s, u"件"_s, 3, 250, u"S"_s)}, ship);
        // Shipped, then the shipment undone: back to approved, so it holds 12.
        sell({line(m_cola, u"可乐"_s, u"箱"_s, 1, 2800)}, ship + QStringList{u"orders/cancelOrders"_s});
        // Approved, not shipped: holds 5 more.
        sell({line(m_cola, u"可乐"_s, u"个"_s, 5, 250)}, {u"orders/approvedOrders"_s});
        // Not approved, and voided: hold nothing.
        sell({line(m_cola, u"可乐"_s, u"个"_s, 7, 250)}, {});
        // Approved, then deleted: its hold of 9 must be released.
        sell({line(m_cola, u"可乐"_s, u"个"_s, 9, 250)}, {u"orders/approvedOrders"_s, u"orders/deleteOrders"_s});

        // Bought into 西仓: 2 箱 at 1800 (150 a 个), and 1 箱 at 2400 put in
        // and taken back out.
        const QString supplier
            = co().ok(u"supplier/saveSupplier"_s,
                      {{u"name"_s, u"供应商"_s}, {u"contact"_s, u"赵六"_s}, {u"telephone"_s, u"13900000000"_s}})
                  .toString();
        // Saves a one-line purchase of cola counted in 箱, then runs each step with 西仓 as the
        // warehouse. A failure stops the run, as in sell.
        auto buy = [&](double boxes, double price, const QStringList &steps) {
            const QJsonObject l{{u"goods_id"_s, m_cola}, {u"goods_name"_s, u"可乐"_s}, {u"goods_unit"_s, u"箱"_s},
                {u"goods_cnt"_s, boxes}, {u"goods_price"_s, price}, {u"total_money"_s, boxes * price}};
            const QJsonObject data{{u"orders_type"_s, 1},
                {u"orders_no"_s, QString(u"CGD2026121310000"_s + QString::number(++m_seq))},
                {u"orders_date"_s, 1772500000000.0}, {u"supplier_id"_s, supplier},
                {u"supplier"_s, QJsonObject{{u"_id"_s, supplier}, {u"name"_s, u"供应商"_s}}},
                {u"orders_goods"_s, QJsonArray{l}}, {u"goods_total_count"_s, boxes},
                {u"goods_total_money"_s, boxes * price}, {u"orders_discount_money"_s, 0}, {u"orders_extend_fee"_s, 0},
                {u"orders_total_money"_s, boxes * price}};
            const QString id
                = co().ok(u"purchase/saveOrders"_s, {{u"ordersId"_s, QString()}, {u"data"_s, data}}).toString();
            for (const QString &step : steps) {
                const HttpAnswer a = co().call(step, {{u"ordersId"_s, id}, {u"warehouseId"_s, m_whB}});
                if (!a.errCode().isEmpty())
                    qFatal("%s: %s", qPrintable(step), qPrintable(a.json.value(u"errMsg"_s).toString()));
            }
        };
        const QStringList stockIn{u"purchase/approvedOrders"_s, u"purchase/intoStock"_s};
        // 2 箱 are 24 个 at 150 each, so 西仓 goes from 20 at 130 to 44. The kept value at this point
        // is 2600 + 3600 = 6200.
        buy(2, 1800, stockIn);
        // 1 箱 at 2400 (200 a 个) comes in and goes out again, so 西仓's count ends at 44. Its average
        // after that round trip is left to the ledger and read through westCost rather than fixed
        // here.
        buy(1, 2400, stockIn + QStringList{u"purchase/cancelOrders"_s});
    }

    // The ledger's average cost per 个 of cola in 西仓 (cents).
    double westCost()
    {
        // The stored cost is ten times the figure the pages show, so dividing by 10 gives the
        // page's cost per 个.
        auto b = m_b->db().selectOne(
            u"SELECT cost_price FROM stock_balances WHERE goods_id = ? AND warehouse_id = ?"_s, {m_cola, m_whB});
        return b->value(u"cost_price"_s).toLongLong() / 10.0;
    }

    // Runs after every test function and data row. Any direct SQL a test does must therefore leave
    // balances, records and kept keys in step when the test ends.
    void cleanup()
    {
        ledgerAddsUp();
        keptKeysAddUp();
    }

    void goodsRowsAgreeWithTheLedger()
    {
        const HttpAnswer a = co().call(u"stock/listGoods"_s, {{u"pageNo"_s, 1}, {u"pageSize"_s, 20}});
        QCOMPARE(a.errCode(), QString());
        // Two rows, cola and the shirt, both on the first page of 20.
        QCOMPARE(a.json.value(u"totalCount"_s).toInt(), 2);
        const QJsonArray rows = a.json.value(u"data"_s).toArray();
        // The shirt was saved after cola, so it comes first.
        QCOMPARE(rows.at(0)[u"name"_s].toString(), u"T恤"_s); // newest first
        // Cola: 东仓 100 - 24 = 76 at 100 (the undone 12 came back at the cost
        // they left with); 西仓 20 + 24 bought = 44 at the ledger's average;
        // approved orders hold 12 + 5.
        const double west = westCost();
        const QJsonObject cola = byName(rows, u"可乐"_s);
        // Figures come in the base unit, even though most sales were in 箱.
        QCOMPARE(cola[u"unit"_s].toString(), u"个"_s);
        // 76 in 东仓 and 44 in 西仓.
        QCOMPARE(cola[u"remain_count"_s].toDouble(), 120.0);
        QCOMPARE(cola[u"holding_count"_s].toDouble(), 17.0);
        // Available stock is the remaining count minus the held count: 120 − 17 = 103.
        QCOMPARE(cola[u"stock_num"_s].toDouble(), 103.0);
        // The value is 东仓's 76 at the opening cost plus 西仓's 44 at the ledger's average.
        const double cost = 76 * 100.0 + 44 * west;
        QCOMPARE(cola[u"cost_amount"_s].toDouble(), cost);
        // The average over all 120, rounded to a tenth.
        QCOMPARE(cola[u"cost_price"_s].toDouble(), qRound64(cost / 120 * 10) / 10.0);
        // The sales value prices all 120 remaining, held ones included, at the 个 price of 250.
        QCOMPARE(cola[u"sales_amount"_s].toDouble(), 120 * 250.0);
        QCOMPARE(cola[u"profit_amount"_s].toDouble(), 30000.0 - cost);
        // Profit over sales value, as a percentage with two decimals. Example: a cost of 13,800
        // would give 16,200 / 30,000 = 0.54, shown as 54.00.
        QCOMPARE(cola[u"profit_rate"_s].toDouble(), qRound64((30000.0 - cost) / 30000.0 * 10000) / 100.0);
        // Shirts: S 7 at 50 (price 250), M 5 at 60 (price 260).
        const QJsonObject shirt = byName(rows, u"T恤"_s);
        // S is 10 − 3 shipped = 7, plus 5 M.
        QCOMPARE(shirt[u"remain_count"_s].toDouble(), 12.0);
        QCOMPARE(shirt[u"holding_count"_s].toDouble(), 0.0);
        QCOMPARE(shirt[u"cost_amount"_s].toDouble(), 7 * 50.0 + 5 * 60.0);
        QCOMPARE(shirt[u"sales_amount"_s].toDouble(), 7 * 250.0 + 5 * 260.0);
        // The goods row keeps the property list but not the SKU data.
        QCOMPARE(shirt[u"spec_list"_s].toArray().size(), 1);
        QVERIFY(!shirt.contains(u"sku_datas"_s));

        // The goods rows sum what the ledger holds for each goods.
        for (const QJsonValue &r : rows) {
            // Sums the stored counts per goods across SKUs and warehouses; the CAST makes the sum
            // an integer.
            auto sum = m_b->db().selectOne(
                u"SELECT CAST(SUM(remain_count) AS BIGINT) AS n FROM stock_balances WHERE goods_id = ?"_s,
                {r[u"_id"_s].toString()});
            // Stored counts are ten-thousandths of the page's count, so 120 on the page must equal
            // 1,200,000 in the table.
            QCOMPARE(qRound64(r[u"remain_count"_s].toDouble() * 10000), sum->value(u"n"_s).toLongLong());
        }
    }

    void oneWarehouse()
    {
        // A warehouse's rows hold nothing: no order has chosen a warehouse
        // before it ships.
        const QJsonArray east = co().list(u"stock/listGoods"_s, {{u"warehouseId"_s, m_whA}});
        QCOMPARE(east.size(), 2);
        const QJsonObject cola = byName(east, u"可乐"_s);
        QCOMPARE(cola[u"remain_count"_s].toDouble(), 76.0);
        // Holds belong to orders that have no warehouse yet, so a warehouse's rows show none and
        // stock_num equals the remaining count.
        QCOMPARE(cola[u"holding_count"_s].toDouble(), 0.0);
        QCOMPARE(cola[u"stock_num"_s].toDouble(), 76.0);
        // The undone 12 came back at 100, so 东仓's cost stays at the opening's.
        QCOMPARE(cola[u"cost_price"_s].toDouble(), 100.0);
        const HttpAnswer west = co().call(u"stock/listGoods"_s, {{u"warehouseId"_s, m_whB}});
        QCOMPARE(west.json.value(u"totalCount"_s).toInt(), 1); // no shirt was ever in 西仓
        QCOMPARE(west.json.value(u"data"_s)[0][u"remain_count"_s].toDouble(), 44.0);
        // 西仓 holds only cola, so its row's cost is exactly that balance's cost.
        QCOMPARE(west.json.value(u"data"_s)[0][u"cost_price"_s].toDouble(), westCost());
    }

    void skuRows()
    {
        // An empty cid means all categories.
        const HttpAnswer a = co().call(u"stock/listGoodsSkuData"_s, {{u"cid"_s, QString()}, {u"pageSize"_s, 20}});
        QCOMPARE(a.errCode(), QString());
        // S and M in 东仓, and cola in 东仓 and in 西仓.
        QCOMPARE(a.json.value(u"totalCount"_s).toInt(), 4);
        const QJsonArray rows = a.json.value(u"data"_s).toArray();
        const QJsonObject s = byName(rows, u"T恤"_s, u"S"_s);
        QCOMPARE(s[u"warehouseInfo"_s][u"name"_s].toString(), u"东仓"_s);
        QCOMPARE(s[u"remain_count"_s].toDouble(), 7.0);
        QCOMPARE(s[u"stock_num"_s].toDouble(), 7.0);
        QCOMPARE(s[u"cost_price"_s].toDouble(), 50.0);
        QCOMPARE(s[u"sales_amount"_s].toDouble(), 7 * 250.0);
        // (1750 − 350) / 1750 = 0.8, shown as 80.
        QCOMPARE(s[u"profit_rate"_s].toDouble(), 80.0);
        // A goods without properties has no skuInfo; one row per warehouse.
        int colaRows = 0;
        for (const QJsonValue &r : rows) {
            if (r[u"name"_s].toString() == u"可乐"_s) {
                ++colaRows;
                QVERIFY(!r.toObject().contains(u"skuInfo"_s));
            }
        }
        QCOMPARE(colaRows, 2);
        // Every row is a balance of the ledger, at its count and cost.
        for (const QJsonValue &r : rows) {
            // For cola rows the missing skuInfo reads as an empty SKU id, which matches the
            // balance's empty sku_id.
            auto b = m_b->db().selectOne(u"SELECT remain_count, cost_price FROM stock_balances "
                                         "WHERE goods_id = ? AND sku_id = ? AND warehouse_id = ?"_s,
                {r[u"_id"_s].toString(), r[u"skuInfo"_s][u"sku_id"_s].toString(),
                    r[u"warehouseInfo"_s][u"_id"_s].toString()});
            QVERIFY(b);
            // Counts are compared in ten-thousandths and costs in tenths, the scales the ledger's
            // table uses.
            QCOMPARE(qRound64(r[u"remain_count"_s].toDouble() * 10000), b->value(u"remain_count"_s).toLongLong());
            QCOMPARE(qRound64(r[u"cost_price"_s].toDouble() * 10), b->value(u"cost_price"_s).toLongLong());
        }
    }

    // Two goods edited at once, each given the same two new SKU names but
    // listing them in the other order, both go through: neither save waits
    // on the other's first name while holding its own. (Goods made new queue
    // on the company's goods count anyway; edits share nothing else.)
    void editsAddingTheSameNewNamesAtOnce()
    {
        // A company of its own, so its SKU names and goods are counted apart from the shared
        // history.
        Company c = makeCompany(*m_b, u"己商贸"_s, u"jimmy"_s);
        const QString cat = c.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"杂货"_s}}).toString();
        // Makes a goods body whose one property has the given colours in order, each an SKU at
        // price 1. An empty id saves new goods; a known id edits that goods.
        auto goods = [&](const QString &id, int n, const QStringList &colours) {
            QJsonArray skus;
            for (const QString &colour : colours)
                skus.append(QJsonObject{
                    {u"name"_s, colour}, {u"skus"_s, QJsonArray{colour}}, {u"unit"_s, u"件"_s}, {u"price"_s, 1}});
            return QJsonObject{{u"goods_id"_s, id}, {u"name"_s, QString(u"货"_s + QString::number(n))},
                {u"code"_s, QString(u"SN-"_s + QString::number(n))}, {u"unit"_s, u"件"_s}, {u"cids"_s, QJsonArray{cat}},
                {u"unit_list"_s, QJsonArray{QJsonObject{{u"unit"_s, u"件"_s}, {u"scale"_s, 1}}}},
                {u"spec_list"_s,
                    QJsonArray{
                        QJsonObject{{u"name"_s, u"颜色"_s}, {u"values"_s, QJsonArray::fromStringList(colours)}}}},
                {u"sku_datas"_s, skus}, {u"state"_s, 1}};
        };
        // 40 rounds of two edits need 80 goods, each first saved with only 白.
        const int rounds = 40;
        QStringList ids;
        for (int n = 0; n < rounds * 2; ++n)
            ids.append(c.ok(u"goods/saveGoods"_s, goods({}, n, {u"白"_s})).toString());
        QVERIFY(!ids.contains(QString()));

        std::atomic<int> failed{0};
        for (int round = 0; round < rounds; ++round) {
            // Two names that are new in each round, so every round adds two names the company has
            // never had.
            const QString first = u"色"_s + QString::number(round) + u"甲"_s;
            const QString second = u"色"_s + QString::number(round) + u"乙"_s;
            std::atomic<int> ready{0};
            std::vector<std::thread> savers;
            // Thread t edits goods round × 2 + t. Thread 0 lists the names first then second;
            // thread 1 lists second then first.
            for (int t = 0; t < 2; ++t) {
                savers.emplace_back([&, t] {
                    const int n = round * 2 + t;
                    // The body is built before the barrier, so both saves start as close together
                    // as possible.
                    const QJsonObject edit
                        = goods(ids[n], n, t == 0 ? QStringList{first, second} : QStringList{second, first});
                    // Each thread counts itself in, then yields until both have, so neither calls
                    // before the other is ready.
                    for (++ready; ready.load() < 2;)
                        std::this_thread::yield();
                    const HttpAnswer a = c.call(u"goods/saveGoods"_s, edit);
                    // Counts every failure but logs only the first, so one broken round does not
                    // flood the output.
                    if ((a.status != 200 || !a.errCode().isEmpty()) && failed++ == 0)
                        qWarning() << "save failed:" << a.status << a.json;
                });
            }
            // Each round joins both threads before the next round starts, so rounds never overlap.
            for (auto &s : savers)
                s.join();
        }
        QCOMPARE(failed.load(), 0);
        // Expects one name row per distinct name in the company: 白 once plus two per round, 1 + 40
        // × 2 = 81.
        QCOMPARE(m_b->db()
                     .selectOne(u"SELECT COUNT(*) AS n FROM goods_sku_names WHERE company_id = ?"_s, {c.id})
                     ->value(u"n"_s)
                     .toInt(),
            rounds * 2 + 1);
    }

    void filters_data()
    {
        // Each row names the list called, the filter sent, and the rows expected in order. filters
        // replaces @cola and @west with the drinks category and 西仓.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("filter");
        QTest::addColumn<QStringList>("expected"); // name/SKU of each row, in order

        QTest::newRow("goods by category")
            << u"stock/listGoods"_s << QJsonObject{{u"cid"_s, u"@cola"_s}} << QStringList{u"可乐"_s};
        QTest::newRow("goods by name") << u"stock/listGoods"_s << QJsonObject{{u"keyword"_s, u"恤"_s}}
                                       << QStringList{u"T恤"_s};
        // The number KL-1 is matched regardless of case.
        QTest::newRow("goods by number, any case")
            << u"stock/listGoods"_s << QJsonObject{{u"keyword"_s, u"kl-"_s}} << QStringList{u"可乐"_s};
        // A % in the keyword must match only a literal %, which no name or number here contains.
        QTest::newRow("goods, % is literal")
            << u"stock/listGoods"_s << QJsonObject{{u"keyword"_s, u"%"_s}} << QStringList{};
        // With one row a page, page 2 holds the older goods, cola.
        QTest::newRow("second page of one")
            << u"stock/listGoods"_s << QJsonObject{{u"pageNo"_s, 2}, {u"pageSize"_s, 1}} << QStringList{u"可乐"_s};
        // m matches the shirt's M regardless of case; neither goods' name nor number contains an
        // m.
        QTest::newRow("SKUs by property")
            << u"stock/listGoodsSkuData"_s << QJsonObject{{u"keyword"_s, u"m"_s}} << QStringList{u"T恤/M"_s};
        QTest::newRow("SKUs by name in one warehouse")
            << u"stock/listGoodsSkuData"_s << QJsonObject{{u"keyword"_s, u"可乐"_s}, {u"warehouseId"_s, u"@west"_s}}
            << QStringList{u"可乐"_s};
        QTest::newRow("SKUs, % is literal")
            << u"stock/listGoodsSkuData"_s << QJsonObject{{u"keyword"_s, u"%"_s}} << QStringList{};
        QTest::newRow("SKUs of one warehouse")
            << u"stock/listGoodsSkuData"_s << QJsonObject{{u"warehouseId"_s, u"@west"_s}} << QStringList{u"可乐"_s};
    }

    // Replaces the placeholders, sends one request and compares the rows' names, adding /SKU where
    // a row has an SKU name.
    void filters()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, filter);
        QFETCH(QStringList, expected);
        for (auto it = filter.begin(); it != filter.end(); ++it) {
            if (it.value() == u"@cola"_s)
                *it = m_colaCat;
            else if (it.value() == u"@west"_s)
                *it = m_whB;
        }
        const HttpAnswer a = co().call(action, filter);
        QCOMPARE(a.errCode(), QString());
        QStringList names;
        for (const QJsonValue &r : a.json.value(u"data"_s).toArray()) {
            const QString sku = r[u"skuInfo"_s][u"name"_s].toString();
            names.append(r[u"name"_s].toString() + (sku.isEmpty() ? QString() : u'/' + sku));
        }
        QCOMPARE(names, expected);
    }

    void stream()
    {
        // Live records: the openings and the one shipment that stands; the
        // undone shipment is hidden.
        const auto records = [&](const QJsonObject &filter) {
            const HttpAnswer a = co().call(u"stock/listStockStream"_s, filter);
            if (!a.errCode().isEmpty())
                qWarning() << a.json;
            return a;
        };
        // One page of up to 12, newest first by movement time.
        const HttpAnswer all = records({{u"isPaging"_s, true}, {u"orderBy"_s, u"opt_time"_s}, {u"sord"_s, u"desc"_s},
            {u"pageNo"_s, 1}, {u"pageSize"_s, 12}});
        QCOMPARE(all.errCode(), QString());
        const int live = all.json.value(u"totalCount"_s).toInt();
        auto stored = m_b->db().selectOne(
            u"SELECT COUNT(*) AS n FROM stock_records WHERE company_id = ? AND state = 1"_s, {co().id});
        // The stream's total must equal the number of live records of the company, no more and no
        // fewer.
        QCOMPARE(live, stored->value(u"n"_s).toInt());
        const QJsonArray rows = all.json.value(u"data"_s).toArray();
        // Order is checked only within this first page.
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i - 1][u"opt_time"_s].toDouble() >= rows[i][u"opt_time"_s].toDouble());

        // Stock-out only: the undone shipment's record is no longer live, leaving the one that
        // stands.
        const QJsonArray out = records({{u"direction"_s, -1}}).json.value(u"data"_s).toArray();
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0][u"opt_type"_s].toInt(), -1);
        // The standing shipment had two lines, cola and the S shirt.
        QCOMPARE(out[0][u"orders_goods"_s].toArray().size(), 2); // counted by the page
        QCOMPARE(out[0][u"rel_extend"_s][u"name"_s].toString(), u"客户甲"_s);
        QCOMPARE(out[0][u"warehouse_name"_s].toString(), u"东仓"_s);
        // Every other live record counts as a stock-in: the openings and the kept purchase.
        QCOMPARE(records({{u"direction"_s, 1}}).json.value(u"totalCount"_s).toInt(), live - 1);

        // A part of a number finds that record.
        const QString no = out[0][u"opt_no"_s].toString();
        // Twelve characters from the fourth one on, a middle part of the number.
        const QJsonArray found = records({{u"ordersNo"_s, no.mid(3, 12)}}).json.value(u"data"_s).toArray();
        QVERIFY(!found.isEmpty());
        QCOMPARE(records({{u"ordersNo"_s, no}}).json.value(u"totalCount"_s).toInt(), 1);

        // The picked range takes its last day whole; a range in the past has nothing.
        const qint64 t = qint64(out[0][u"opt_time"_s].toDouble());
        // The day start in UTC ms. Example: 1,772,500,000,000 leaves 4,000,000 over a whole number
        // of days, so that day starts at 1,772,496,000,000.
        const qint64 day = t - t % 86'400'000;
        // With start and end both set to that day start, the range still spans the whole day, so
        // every live record of this run is counted.
        QCOMPARE(records({{u"dateRange"_s, QJsonArray{1, 2}}, {u"startDay"_s, day}, {u"endDay"_s, day}})
                     .json.value(u"totalCount"_s)
                     .toInt(),
            live);
        // A range ending 2,000 ms after the epoch lies long before any record.
        QCOMPARE(records({{u"dateRange"_s, QJsonArray{1, 2}}, {u"startDay"_s, 1000}, {u"endDay"_s, 2000}})
                     .json.value(u"data"_s)
                     .toArray()
                     .size(),
            0);

        // Sorted by number both ways.
        const QJsonArray asc = records({{u"orderBy"_s, u"opt_no"_s}, {u"sord"_s, u"asc"_s}}).json[u"data"_s].toArray();
        // Numbers must be strictly increasing, so they are also distinct.
        for (int i = 1; i < asc.size(); ++i)
            QVERIFY(asc[i - 1][u"opt_no"_s].toString() < asc[i][u"opt_no"_s].toString());
    }

    void refusals_data()
    {
        // Each row sends one bad field to a list and expects the named error code.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("errCode");
        // A sort field that is not a column name must be refused, not put into the query.
        QTest::newRow("sort by an unknown field")
            << u"stock/listStockStream"_s << QJsonObject{{u"orderBy"_s, u"total_price; DROP TABLE goods"_s}}
            << u"invalid-param"_s;
        // A real column that is not among the offered sort fields is refused too.
        QTest::newRow("sort by a column not offered")
            << u"stock/listStockStream"_s << QJsonObject{{u"orderBy"_s, u"create_uid"_s}} << u"invalid-param"_s;
        QTest::newRow("sideways") << u"stock/listStockStream"_s << QJsonObject{{u"sord"_s, u"sideways"_s}}
                                  << u"invalid-param"_s;
        // Only −1 and 1 are sent as directions elsewhere; 2 must be refused.
        QTest::newRow("direction 2") << u"stock/listStockStream"_s << QJsonObject{{u"direction"_s, 2}}
                                     << u"invalid-param"_s;
        // A warehouse id that exists but belongs to another company reads as not found.
        QTest::newRow("warehouse of another company")
            << u"stock/listGoods"_s << QJsonObject{{u"warehouseId"_s, u"@foreign-warehouse"_s}} << u"not-found"_s;
        // An id not shaped like a warehouse id is refused as a bad parameter, not reported as not
        // found.
        QTest::newRow("warehouse id of no shape")
            << u"stock/listGoodsSkuData"_s << QJsonObject{{u"warehouseId"_s, u"x' OR 1=1"_s}} << u"invalid-param"_s;
    }

    void refusals()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, data);
        QFETCH(QString, errCode);
        // Each data row makes its own other company, with a name kept unique by m_seq.
        const QString n = QString::number(++m_seq);
        Company other = makeCompany(*m_b, u"乙商贸"_s + n, u"other"_s + n);
        const QString foreignWh = makeWarehouse(other, u"乙仓"_s);
        // Puts the other company's warehouse id where the placeholder was.
        for (auto it = data.begin(); it != data.end(); ++it) {
            if (it.value() == u"@foreign-warehouse"_s)
                *it = foreignWh;
        }
        QCOMPARE(co().call(action, data).errCode(), errCode);
    }

    void anotherCompanySeesNothingOfOurs()
    {
        // A new company with no goods, records or stock of its own.
        Company other = makeCompany(*m_b, u"丙商贸"_s, u"third"_s);
        QCOMPARE(other.call(u"stock/listGoods"_s, {}).json.value(u"totalCount"_s).toInt(), 0);
        QCOMPARE(other.call(u"stock/listGoodsSkuData"_s, {}).json.value(u"totalCount"_s).toInt(), 0);
        QCOMPARE(other.call(u"stock/listStockStream"_s, {}).json.value(u"totalCount"_s).toInt(), 0);
        // Our category id narrows their list to nothing, never to our goods.
        QCOMPARE(other.call(u"stock/listGoods"_s, {{u"cid"_s, m_colaCat}}).json.value(u"data"_s).toArray().size(), 0);
    }

    void costFiguresNeedCostPrice_data()
    {
        // Each row gives a member's permission codes and whether the cost figures should show.
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("seesCost");
        QTest::newRow("stock codes only") << QStringList{u"stock-query"_s, u"stock-stream"_s} << false;
        QTest::newRow("with cost-price") << QStringList{u"stock-query"_s, u"stock-stream"_s, u"cost-price"_s} << true;
    }

    void costFiguresNeedCostPrice()
    {
        QFETCH(QStringList, codes);
        QFETCH(bool, seesCost);
        // A new member of the keeper's company with only the given codes, under a unique name.
        Company clerk = addMemberWith(*m_b, co(), u"clerk"_s + QString::number(++m_seq), codes);
        for (const QString &action : {u"stock/listGoods"_s, u"stock/listGoodsSkuData"_s}) {
            // Takes the first row of each list; the sales value and count are shown to every
            // member with the stock codes.
            const QJsonObject row = clerk.list(action, {}).at(0).toObject();
            QVERIFY(row[u"sales_amount"_s].isDouble());
            QVERIFY(row[u"remain_count"_s].isDouble());
            // Each cost figure is null without cost-price and present with it.
            for (const QString &key : {u"cost_price"_s, u"cost_amount"_s, u"profit_amount"_s, u"profit_rate"_s})
                QCOMPARE(row[key].isNull(), !seesCost);
        }
        const QJsonArray out = clerk.list(u"stock/listStockStream"_s, {{u"direction"_s, -1}});
        // The stock-out's lines carry a cost price under the same rule.
        QCOMPARE(out[0][u"orders_goods"_s][0][u"cost_price"_s].isNull(), !seesCost);
    }

    // What goods came in at (a purchase price or the cost of an opening) is
    // a purchase price and a cost: a member who may see neither sees none of
    // a stock-in's prices and amounts, on the list, by id and in the detail.
    // A sale's stock-out carries the sale's own prices and shows them.
    void movementPricesNeedBidOrCostPrice_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("seesPrices");
        QTest::newRow("stock codes only") << QStringList{u"stock-query"_s, u"stock-stream"_s} << false;
        QTest::newRow("with bid-price") << QStringList{u"stock-stream"_s, u"bid-price"_s} << true;
        QTest::newRow("with cost-price") << QStringList{u"stock-stream"_s, u"cost-price"_s} << true;
    }

    void movementPricesNeedBidOrCostPrice()
    {
        QFETCH(QStringList, codes);
        QFETCH(bool, seesPrices);
        Company clerk = addMemberWith(*m_b, co(), u"pricer"_s + QString::number(++m_seq), codes);
        // Up to 50 stock-ins in one page; the history has at least three, the openings and the
        // kept purchase.
        const QJsonArray in = clerk.list(u"stock/listStockStream"_s, {{u"direction"_s, 1}, {u"pageSize"_s, 50}});
        QVERIFY(in.size() >= 3);
        QStringList ids;
        for (const QJsonValue &r : in)
            ids.append(r[u"_id"_s].toString());
        // Asking by id must return the same records, one for each id.
        const QJsonArray byId
            = clerk.list(u"stock/listStockStream"_s, {{u"stockIds"_s, QJsonArray::fromStringList(ids)}});
        QCOMPARE(byId.size(), in.size());
        // Both reads, by list and by id, must hide prices the same way.
        for (const QJsonArray &records : {in, byId}) {
            for (const QJsonValue &r : records) {
                QCOMPARE(r[u"total_price"_s].isNull(), !seesPrices);
                QCOMPARE(r[u"goods_total_money"_s].isNull(), !seesPrices);
                // Counts stay visible whatever the codes.
                QCOMPARE(r[u"goods_total_count"_s].isDouble(), true);
                for (const QJsonValue &l : r[u"orders_goods"_s].toArray()) {
                    QCOMPARE(l[u"goods_price"_s].isNull(), !seesPrices);
                    QCOMPARE(l[u"total_money"_s].isNull(), !seesPrices);
                    QVERIFY(l[u"goods_cnt"_s].isDouble());
                }
            }
        }
        // The detail of the first stock-in hides its prices the same way.
        const QJsonObject detail = clerk.ok(u"stock/getStockOrders"_s, {{u"ordersId"_s, ids.first()}}).toObject();
        QCOMPARE(detail[u"total_price"_s].isNull(), !seesPrices);
        QCOMPARE(detail[u"orders_goods"_s][0][u"goods_price"_s].isNull(), !seesPrices);

        const QJsonArray out = clerk.list(u"stock/listStockStream"_s, {{u"direction"_s, -1}});
        // The standing shipment's total is 2 箱 at 2800 plus 3 件 at 250, which is 6350. It shows
        // even for a member without bid or cost price.
        QCOMPARE(out[0][u"total_price"_s].toDouble(), 2800 * 2 + 250 * 3.0);
        QCOMPARE(out[0][u"orders_goods"_s][0][u"goods_price"_s].toDouble(), 2800.0);
    }

    // The number of goods a keyword finds is kept between pages; a goods
    // saved or renamed in between shows in the next answer.
    void keywordCountsFollowTheGoods()
    {
        // A company of its own, so the keyword counts only these goods.
        Company c = makeCompany(*m_b, u"庚商贸"_s, u"gina"_s);
        const QString wh = makeWarehouse(c, u"东仓"_s);
        const QString cat = c.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"杂货"_s}}).toString();
        // Saves or edits goods of that name, with one unnamed SKU and an opening of 1 at 5 in its
        // warehouse. The number follows the name, so a rename changes both.
        auto save = [&](const QString &id, const QString &name) {
            return c
                .ok(u"goods/saveGoods"_s,
                    {{u"goods_id"_s, id}, {u"name"_s, name}, {u"code"_s, QString(u"KC-"_s + name)},
                        {u"unit"_s, u"件"_s}, {u"cids"_s, QJsonArray{cat}},
                        {u"unit_list"_s, QJsonArray{QJsonObject{{u"unit"_s, u"件"_s}, {u"scale"_s, 1}}}},
                        {u"sku_datas"_s, QJsonArray{QJsonObject{{u"unit"_s, u"件"_s}, {u"price"_s, 10}}}},
                        {u"stock_datas"_s,
                            QJsonArray{QJsonObject{{u"warehouse_id"_s, wh}, {u"name"_s, u""_s}, {u"stock_num"_s, 1},
                                {u"cost_price"_s, 5}}}},
                        {u"state"_s, 1}})
                .toString();
        };
        // The totals from both lists for the keyword, with −1 standing for an error.
        auto found = [&] {
            QList<int> totals;
            for (const QString &action : {u"stock/listGoods"_s, u"stock/listGoodsSkuData"_s}) {
                const HttpAnswer a = c.call(action, {{u"keyword"_s, u"款台灯"_s}});
                totals.append(a.errCode().isEmpty() ? a.json.value(u"totalCount"_s).toInt() : -1);
            }
            return totals;
        };
        const QString first = save({}, u"新款台灯甲"_s);
        save({}, u"新款台灯乙"_s);
        QCOMPARE(found(), (QList<int>{2, 2}));
        // Asked again with nothing changed, the count must stay the same.
        QCOMPARE(found(), (QList<int>{2, 2}));
        // A third match saved in between raises both totals.
        save({}, u"新款台灯丙"_s);
        QCOMPARE(found(), (QList<int>{3, 3}));
        // Renaming the first goods to a name (and number) without the keyword drops it from both
        // lists.
        save(first, u"落地灯"_s);
        QCOMPARE(found(), (QList<int>{2, 2}));
    }

    void needTheirCodes()
    {
        // A member with only the goods code.
        Company clerk = addMemberWith(*m_b, co(), u"nocodes"_s, {u"goods-query"_s});
        QCOMPARE(clerk.call(u"stock/listGoods"_s, {}).errCode(), u"forbidden"_s);
        QCOMPARE(clerk.call(u"stock/listGoodsSkuData"_s, {}).errCode(), u"forbidden"_s);
        QCOMPARE(clerk.call(u"stock/listStockStream"_s, {}).errCode(), u"forbidden"_s);
    }

    void memberOfOneWarehouse()
    {
        QString memberId;
        Company clerk = addMemberWith(
            *m_b, co(), u"westclerk"_s, {u"stock-query"_s, u"stock-stream"_s, u"cost-price"_s}, &memberId);
        // Limits the member to 西仓 by writing the list of warehouse ids straight into the member
        // row.
        m_b->db().exec(
            u"UPDATE members SET warehouse_ids = ? WHERE _id = ?"_s, {QString(u"[\""_s + m_whB + u"\"]"_s), memberId});
        const QJsonArray goods = clerk.list(u"stock/listGoods"_s, {});
        // Only cola has stock in 西仓: 44 个.
        QCOMPARE(goods.size(), 1);
        QCOMPARE(goods[0][u"remain_count"_s].toDouble(), 44.0);
        for (const QJsonValue &r : clerk.list(u"stock/listGoodsSkuData"_s, {}))
            QCOMPARE(r[u"warehouseInfo"_s][u"_id"_s].toString(), m_whB);
        for (const QJsonValue &r : clerk.list(u"stock/listStockStream"_s, {}))
            QCOMPARE(r[u"warehouse_name"_s].toString(), u"西仓"_s);
        // Naming a warehouse outside the member's list is forbidden, not answered with an empty
        // list.
        QCOMPARE(clerk.call(u"stock/listGoods"_s, {{u"warehouseId"_s, m_whA}}).errCode(), u"forbidden"_s);

        // 东仓's records are not theirs by id either, asked for alone or
        // among their own.
        QStringList east, west;
        // Splits the company's live records by warehouse.
        for (const Row &r : m_b->db().select(
                 u"SELECT _id, warehouse_id FROM stock_records WHERE company_id = ? AND state = 1"_s, {co().id}))
            (r.value(u"warehouse_id"_s).toString() == m_whA ? east : west).append(r.value(u"_id"_s).toString());
        QVERIFY(!east.isEmpty() && !west.isEmpty());
        QStringList shown;
        for (const QJsonValue &r :
            clerk.list(u"stock/listStockStream"_s, {{u"stockIds"_s, QJsonArray::fromStringList(east + west)}}))
            shown.append(r[u"_id"_s].toString());
        // Asked for every id, the member gets only 西仓's records.
        QCOMPARE(shown, west);
        // Another warehouse's record reads as not found, the same as a record that does not exist.
        QCOMPARE(clerk.call(u"stock/getStockOrders"_s, {{u"ordersId"_s, east.first()}}).errCode(), u"not-found"_s);
        QCOMPARE(clerk.call(u"stock/getStockOrders"_s, {{u"ordersId"_s, west.first()}}).errCode(), QString());
    }

    // Pages read through the kept keys list, page after page, what the
    // balances and goods hold, in the pages' order (newest goods first,
    // then SKU and warehouse), with the same total on every page.
    void keyPagesMatchTheBalances_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("warehouse"); // "east", "west", "" all, "both": a member of both
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("drinks"); // the category of cola and tissues
        // Each row picks a list, which warehouses to read, a keyword, and whether to filter on the
        // drinks category.
        QTest::newRow("SKU rows") << u"stock/listGoodsSkuData"_s << QString() << QString() << false;
        QTest::newRow("SKU rows of 东仓") << u"stock/listGoodsSkuData"_s << u"east"_s << QString() << false;
        QTest::newRow("SKU rows of a member of both") << u"stock/listGoodsSkuData"_s << u"both"_s << QString() << false;
        QTest::newRow("SKU rows by goods number, any case")
            << u"stock/listGoodsSkuData"_s << QString() << u"tx-"_s << false;
        QTest::newRow("SKU rows by goods or SKU name") << u"stock/listGoodsSkuData"_s << u"both"_s << u"s"_s << false;
        QTest::newRow("SKU rows of a category") << u"stock/listGoodsSkuData"_s << QString() << QString() << true;
        QTest::newRow("SKU rows of a category in 西仓")
            << u"stock/listGoodsSkuData"_s << u"west"_s << QString() << true;
        QTest::newRow("SKU rows of a category, member of both")
            << u"stock/listGoodsSkuData"_s << u"both"_s << QString() << true;
        QTest::newRow("goods of 东仓") << u"stock/listGoods"_s << u"east"_s << QString() << false;
        QTest::newRow("goods of 西仓") << u"stock/listGoods"_s << u"west"_s << QString() << false;
        QTest::newRow("goods of a member of both") << u"stock/listGoods"_s << u"both"_s << QString() << false;
    }

    void keyPagesMatchTheBalances()
    {
        QFETCH(QString, action);
        QFETCH(QString, warehouse);
        QFETCH(QString, keyword);
        QFETCH(bool, drinks);
        // SKU rows are keyed by goods, SKU and warehouse; goods rows by goods alone.
        const bool perSku = action == u"stock/listGoodsSkuData"_s;
        QStringList warehouses{m_whA, m_whB};
        QJsonObject filter;
        std::optional<Company> member;
        // A member limited to both warehouses sends no warehouse in the filter and must read the
        // same rows as the keeper reads unfiltered.
        if (warehouse == u"both"_s) {
            QString memberId;
            member.emplace(addMemberWith(
                *m_b, co(), u"both"_s + QString::number(++m_seq), {u"stock-query"_s, u"stock-stream"_s}, &memberId));
            m_b->db().exec(u"UPDATE members SET warehouse_ids = ? WHERE _id = ?"_s,
                {QString(u"[\""_s + m_whA + u"\", \""_s + m_whB + u"\"]"_s), memberId});
        } else if (!warehouse.isEmpty()) {
            // One warehouse is named in the filter; the expected query then gets it twice for its
            // IN list.
            warehouses = {warehouse == u"east"_s ? m_whA : m_whB};
            filter.insert(u"warehouseId"_s, warehouses.first());
        }
        // The goods form is DISTINCT over goods and keeps create_time so it can be ordered by it.
        // Its missing sku and wh columns read as empty, so each key is the goods id alone.
        QString sql = perSku ? u"SELECT g._id AS id, b.sku_id AS sku, b.warehouse_id AS wh"_s
                             : u"SELECT DISTINCT g._id AS id, g.create_time"_s;
        // The SKU join applies only to balances with an SKU, so an SKU name can match the keyword.
        // The category test lets every goods through when cid is empty.
        sql += u" FROM stock_balances b JOIN goods g ON g._id = b.goods_id AND g.is_deleted = 0 "
               "LEFT JOIN goods_skus s ON s.sku_id = b.sku_id AND b.sku_id <> '' "
               "WHERE b.company_id = ? AND b.warehouse_id IN (?, ?) "
               "AND (LOWER(g.name) LIKE ? OR LOWER(g.code) LIKE ? OR LOWER(s.name) LIKE ?) "
               "AND (g.cid = ? OR ? = '') ORDER BY g.create_time DESC, g._id DESC"_s;
        // Ties within one goods are ordered by SKU id, then by warehouse id.
        if (perSku)
            sql += u", b.sku_id, b.warehouse_id"_s;
        if (!keyword.isEmpty())
            filter.insert(u"keyword"_s, keyword);
        const QString cid = drinks ? m_colaCat : QString();
        if (drinks)
            filter.insert(u"cid"_s, cid);
        // An empty keyword gives %%, which matches every name; the keywords in the rows are
        // already lower case.
        const QString like = u'%' + keyword + u'%';
        QStringList expected;
        for (const Row &r :
            m_b->db().select(sql, {co().id, warehouses.first(), warehouses.last(), like, like, like, cid, cid}))
            expected.append(r.value(u"id"_s).toString() + r.value(u"sku"_s).toString() + r.value(u"wh"_s).toString());
        QVERIFY(!expected.isEmpty());
        // A page size of 1 gives many pages; a page size of 3 makes pages cut one goods' rows
        // apart.
        for (int pageSize : {1, 3}) {
            qint64 total = -1;
            QCOMPARE(allPages(action, filter, pageSize, &total, member ? &*member : nullptr), expected);
            QCOMPARE(total, expected.size());
        }
    }

    // Deep pages start in the block of creation time their offset falls in:
    // goods made milliseconds, seconds, minutes, days and years apart (two
    // in the same millisecond), one of them deleted, are paged exactly as
    // the balances order them, on every page of every size, and the blocks'
    // counts follow goods re-dated, deleted and restored.
    void deepPagesAcrossTimeBlocks()
    {
        // A company of its own, so only these goods' times decide the blocks.
        Company c = makeCompany(*m_b, u"丁商贸"_s, u"dina"_s);
        const QString east = makeWarehouse(c, u"东仓"_s);
        const QString west = makeWarehouse(c, u"西仓"_s);
        const QString cat = c.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"杂货"_s}}).toString();
        // Two goods in the same millisecond, then others 300 ms, 1.5 s, 70 s, about 42 minutes, 25
        // hours, about 35 days and about 463 days before base. Blocks are 1024 ms, 1,048,576 ms
        // (about 17 minutes) and 1,073,741,824 ms (about 12 days), so the ages cross every level.
        const QList<qint64> agesMs{0, 0, 300, 1500, 70'000, 2'500'000, 90'000'000, 3'000'000'000, 40'000'000'000};
        const qint64 base = 1'780'000'000'000;
        QStringList ids;
        for (int i = 0; i < agesMs.size(); ++i) {
            // Goods 1, 4 and 7 have sizes S and M, each with 2 in 东仓.
            const bool sizes = i % 3 == 1;
            QJsonArray skus, stock, specs;
            if (sizes) {
                specs.append(QJsonObject{{u"name"_s, u"尺码"_s}, {u"values"_s, QJsonArray{u"S"_s, u"M"_s}}});
                for (const QString &size : {u"S"_s, u"M"_s}) {
                    skus.append(QJsonObject{
                        {u"name"_s, size}, {u"skus"_s, QJsonArray{size}}, {u"unit"_s, u"件"_s}, {u"price"_s, 100}});
                    stock.append(QJsonObject{
                        {u"warehouse_id"_s, east}, {u"name"_s, size}, {u"stock_num"_s, 2}, {u"cost_price"_s, 50}});
                }
            } else {
                skus.append(QJsonObject{{u"unit"_s, u"件"_s}, {u"price"_s, 100}});
            }
            // Goods without sizes get one opening, odd ones in 东仓 and even ones in 西仓. Of the
            // sized goods only goods 4 gets an extra S, in 西仓. 西仓 thus holds goods 0, 2, 4, 6 and
            // 8.
            if (!sizes || i % 2 == 0)
                stock.append(QJsonObject{{u"warehouse_id"_s, i % 2 ? east : west}, {u"name"_s, sizes ? u"S"_s : u""_s},
                    {u"stock_num"_s, 1}, {u"cost_price"_s, 50}});
            ids.append(
                c.ok(u"goods/saveGoods"_s,
                     {{u"goods_id"_s, QString()}, {u"name"_s, QString(u"货"_s + QString::number(i))},
                         {u"code"_s, QString(u"H-"_s + QString::number(i))}, {u"unit"_s, u"件"_s},
                         {u"cids"_s, QJsonArray{cat}},
                         {u"unit_list"_s, QJsonArray{QJsonObject{{u"unit"_s, u"件"_s}, {u"scale"_s, 1}}}},
                         {u"spec_list"_s, specs}, {u"sku_datas"_s, skus}, {u"stock_datas"_s, stock}, {u"state"_s, 1}})
                    .toString());
            QVERIFY(!ids.last().isEmpty());
            // Replaces the saved create time so the ages above set the order; goods 0 and 1 both
            // get base.
            m_b->db().exec(u"UPDATE goods SET create_time = ? WHERE _id = ?"_s, {base - agesMs[i], ids.last()});
        }
        // Deletes goods 5, which is in 东仓, straight in the table.
        m_b->db().exec(u"UPDATE goods SET is_deleted = 1 WHERE _id = ?"_s, {ids[5]});
        // (The goods list's total is kept by the goods' own delete.)
        m_b->db().exec(u"UPDATE goods_counts SET n = n - 1 WHERE company_id = ? AND state = 1"_s, {c.id});
        keptKeysAddUp();

        // The balances of live goods in the given warehouses, in the order the pages use.
        auto expected = [&](bool perSku, const QStringList &warehouses) {
            QString sql = perSku ? u"SELECT g._id AS id, b.sku_id AS sku, b.warehouse_id AS wh"_s
                                 : u"SELECT DISTINCT g._id AS id, g.create_time"_s;
            sql += u" FROM stock_balances b JOIN goods g ON g._id = b.goods_id AND g.is_deleted = 0 "
                   "WHERE b.company_id = ? AND b.warehouse_id IN (?, ?) ORDER BY g.create_time DESC, g._id DESC"_s;
            if (perSku)
                sql += u", b.sku_id, b.warehouse_id"_s;
            QStringList out;
            for (const Row &r : m_b->db().select(sql, {c.id, warehouses.first(), warehouses.last()}))
                out.append(r.value(u"id"_s).toString() + r.value(u"sku"_s).toString() + r.value(u"wh"_s).toString());
            return out;
        };
        struct Case {
            QString action;
            QString warehouse;
        };
        // SKU rows over both warehouses and over 东仓; goods rows over both warehouses, over 东仓 and
        // over 西仓.
        for (const Case &k : {Case{u"stock/listGoodsSkuData"_s, QString()}, Case{u"stock/listGoodsSkuData"_s, east},
                 Case{u"stock/listGoods"_s, QString()}, Case{u"stock/listGoods"_s, east},
                 Case{u"stock/listGoods"_s, west}}) {
            const bool perSku = k.action == u"stock/listGoodsSkuData"_s;
            const QStringList want
                = expected(perSku, k.warehouse.isEmpty() ? QStringList{east, west} : QStringList{k.warehouse});
            // Every case has at least four rows; 东仓 has goods 1, 3, 4 and 7 once goods 5 is
            // deleted.
            QVERIFY(want.size() >= 4);
            QJsonObject filter;
            if (!k.warehouse.isEmpty())
                filter.insert(u"warehouseId"_s, k.warehouse);
            // Page sizes 1, 2, 3 and 5 make pages start in different blocks.
            for (int pageSize : {1, 2, 3, 5}) {
                qint64 total = -1;
                QCOMPARE(allPages(k.action, filter, pageSize, &total, &c), want);
                QCOMPARE(total, want.size());
            }
            // A page past the end is empty, with the same total.
            filter.insert(u"pageNo"_s, 100);
            filter.insert(u"pageSize"_s, 3);
            const HttpAnswer past = c.call(k.action, filter);
            QCOMPARE(past.json.value(u"data"_s).toArray().size(), 0);
            QCOMPARE(qint64(past.json.value(u"totalCount"_s).toDouble()), want.size());
        }
        // Restores goods 5 and its count, then moves goods 8 from oldest to 5 ms after base, the
        // newest of all. Both its old and new blocks change, and the key check and cleanup must
        // see that.
        m_b->db().exec(u"UPDATE goods SET is_deleted = 0 WHERE _id = ?"_s, {ids[5]});
        m_b->db().exec(u"UPDATE goods_counts SET n = n + 1 WHERE company_id = ? AND state = 1"_s, {c.id});
        m_b->db().exec(u"UPDATE goods SET create_time = ? WHERE _id = ?"_s, {base + 5, ids[8]});
        keptKeysAddUp();
    }

    // A goods moved to another category takes its keys along.
    void keysFollowTheGoodsCategory()
    {
        // Counts the shirt's SKU rows in the drinks category.
        auto shirtRows = [&] {
            int n = 0;
            for (const QJsonValue &r : co().list(u"stock/listGoodsSkuData"_s, {{u"cid"_s, m_colaCat}}))
                n += r[u"_id"_s].toString() == m_shirt;
            return n;
        };
        QCOMPARE(shirtRows(), 0);
        // Keeps the shirt's own category so it can be put back afterwards.
        const QString clothes
            = m_b->db().selectOne(u"SELECT cid FROM goods WHERE _id = ?"_s, {m_shirt})->value(u"cid"_s).toString();
        // Moves the shirt in the goods table only; its kept keys must take the new category.
        m_b->db().exec(u"UPDATE goods SET cid = ? WHERE _id = ?"_s, {m_colaCat, m_shirt});
        keptKeysAddUp();
        // Both its SKUs, S and M, now show under drinks.
        QCOMPARE(shirtRows(), 2);
        // Puts the category back for later tests.
        m_b->db().exec(u"UPDATE goods SET cid = ? WHERE _id = ?"_s, {clothes, m_shirt});
    }

    // A goods whose stock is all gone may be deleted: its balance rows leave
    // the pages and their totals, and come back if it is restored.
    void deletedGoodsLeaveThePages()
    {
        // Tissues in the drinks category with no properties: 5 in 东仓 and 3 in 西仓, at 100.
        const QString tissue
            = co().ok(u"goods/saveGoods"_s,
                      {{u"goods_id"_s, QString()}, {u"name"_s, u"纸巾"_s}, {u"code"_s, u"ZJ-1"_s}, {u"unit"_s, u"包"_s},
                          {u"cids"_s, QJsonArray{m_colaCat}},
                          {u"unit_list"_s, QJsonArray{QJsonObject{{u"unit"_s, u"包"_s}, {u"scale"_s, 1}}}},
                          {u"sku_datas"_s, QJsonArray{QJsonObject{{u"unit"_s, u"包"_s}, {u"price"_s, 300}}}},
                          {u"stock_datas"_s,
                              QJsonArray{
                                  QJsonObject{{u"warehouse_id"_s, m_whA}, {u"stock_num"_s, 5}, {u"cost_price"_s, 100}},
                                  QJsonObject{
                                      {u"warehouse_id"_s, m_whB}, {u"stock_num"_s, 3}, {u"cost_price"_s, 100}}}},
                          {u"state"_s, 1}})
                  .toString();
        QVERIFY(!tissue.isEmpty());
        // The SKU rows over all warehouses and the goods rows of 西仓.
        auto totals = [&] {
            return QList<qint64>{
                qint64(co().call(u"stock/listGoodsSkuData"_s, {}).json.value(u"totalCount"_s).toDouble()),
                qint64(co().call(u"stock/listGoods"_s, {{u"warehouseId"_s, m_whB}})
                           .json.value(u"totalCount"_s)
                           .toDouble())};
        };
        // The four earlier SKU rows plus tissues in two warehouses make 6; 西仓's goods are cola and
        // tissues.
        QCOMPARE(totals(), (QList<qint64>{6, 2}));
        // Goods with stock left cannot be deleted.
        QCOMPARE(co().call(u"goods/deleteGoods"_s, {{u"goods_id"_s, tissue}}).errCode(), u"in-use"_s);
        // Its openings voided: nothing left, the balance rows stay at 0.
        {
            // Voids each record that holds a tissue line, all in one transaction. If a void fails,
            // its refusal text is shown.
            Transaction tx(m_b->db());
            StockLedger ledger(m_b->db(), co().id);
            for (const Row &r :
                m_b->db().select(u"SELECT DISTINCT record_id FROM stock_record_lines WHERE goods_id = ?"_s, {tissue})) {
                QString refusal;
                QVERIFY2(ledger.voidRecord(r.value(u"record_id"_s).toString(), &refusal), qPrintable(refusal));
            }
            tx.commit();
        }
        keptKeysAddUp();
        // With nothing left, the delete goes through.
        QCOMPARE(co().call(u"goods/deleteGoods"_s, {{u"goods_id"_s, tissue}}).errCode(), QString());
        // Tissues' two SKU rows and 西仓 goods row leave the totals.
        QCOMPARE(totals(), (QList<qint64>{4, 1}));
        for (const QJsonValue &r : co().list(u"stock/listGoodsSkuData"_s, {}))
            QVERIFY(r[u"_id"_s].toString() != tissue);
        keptKeysAddUp();
        // Undeleting in the table brings the rows and totals back. Deleting again drops them and
        // leaves tissues deleted for the tests that follow.
        m_b->db().exec(u"UPDATE goods SET is_deleted = 0 WHERE _id = ?"_s, {tissue});
        QCOMPARE(totals(), (QList<qint64>{6, 2}));
        keptKeysAddUp();
        m_b->db().exec(u"UPDATE goods SET is_deleted = 1 WHERE _id = ?"_s, {tissue});
        QCOMPARE(totals(), (QList<qint64>{4, 1}));
    }

    // What users type of a record number: all of it, its tail, a middle
    // part, the kind's letters. Every page must match the records read
    // straight from the table, in the list's order, with the filter's other
    // conditions.
    void numberSearch_data()
    {
        QTest::addColumn<QString>("typed"); // @no: a stock-out's number, @tail, @mid parts of it
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<bool>("descending");
        // Each row picks what is typed and how the list is filtered and sorted; direction 0 means
        // both.
        QTest::newRow("whole number") << u"@no"_s << 0 << u"opt_time"_s << true;
        QTest::newRow("whole number in lower case") << u"@lower"_s << 0 << u"opt_time"_s << true;
        QTest::newRow("its tail") << u"@tail"_s << 0 << u"opt_time"_s << true;
        QTest::newRow("date and time, by number") << u"@mid"_s << 0 << u"opt_no"_s << false;
        QTest::newRow("date and time, stock-in, oldest first") << u"@mid"_s << 1 << u"opt_time"_s << false;
        // The kind letters appear in every stock-in number here, so many records match.
        QTest::newRow("kind letters") << u"rkd"_s << 0 << u"opt_no"_s << true;
        // No number contains this text, so the list is empty with a total of 0.
        QTest::newRow("no such number") << u"XYZ9"_s << 0 << u"opt_time"_s << true;
    }

    void numberSearch()
    {
        QFETCH(QString, typed);
        QFETCH(int, direction);
        QFETCH(QString, orderBy);
        QFETCH(bool, descending);
        // The number of the standing stock-out.
        const QString no = co().list(u"stock/listStockStream"_s, {{u"direction"_s, -1}}).at(0)[u"opt_no"_s].toString();
        // The number must be longer than 12 so @mid's part, 12 characters from the fourth one,
        // lies inside it.
        QVERIFY(no.size() > 12);
        // Placeholders become the whole number, the number in lower case, its last 7 characters,
        // or its middle part. Anything else is sent as typed.
        const QString k = typed == u"@no"_s ? no
            : typed == u"@lower"_s          ? no.toLower()
            : typed == u"@tail"_s           ? no.right(7)
            : typed == u"@mid"_s            ? no.mid(3, 12)
                                            : typed;
        // Matches regardless of case, over live records only.
        QString where = u"company_id = ? AND state = 1 AND is_deleted = 0 AND LOWER(opt_no) LIKE ?"_s;
        if (direction != 0)
            where += direction > 0 ? u" AND opt_type >= 0"_s : u" AND opt_type < 0"_s;
        const QString dir = descending ? u" DESC"_s : u" ASC"_s;
        QStringList expected;
        // _id breaks ties in the same direction as the sort.
        for (const Row &r : m_b->db().select(
                 u"SELECT _id FROM stock_records WHERE "_s + where + u" ORDER BY "_s + orderBy + dir + u", _id"_s + dir,
                 {co().id, QString(u'%' + k.toLower() + u'%')}))
            expected.append(r.value(u"_id"_s).toString());
        QJsonObject filter{{u"ordersNo"_s, k}, {u"orderBy"_s, orderBy}, {u"sord"_s, descending ? u"desc"_s : u"asc"_s}};
        if (direction != 0)
            filter.insert(u"direction"_s, direction);
        qint64 total = -1;
        // Two to a page, so each answer must continue exactly where the last one stopped.
        QCOMPARE(allPages(u"stock/listStockStream"_s, filter, 2, &total), expected);
        QCOMPARE(total, expected.size());
    }

    // The number index holds every company's records: another company's
    // record is found by its own company only.
    void numberSearchStaysInTheCompany()
    {
        // A second company with a warehouse and one goods, whose opening is its only record.
        Company other = makeCompany(*m_b, u"丁商贸"_s, u"fourth"_s);
        const QString wh = makeWarehouse(other, u"丁仓"_s);
        const QString cups = other.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"杯具"_s}}).toString();
        other.ok(u"goods/saveGoods"_s,
            {{u"goods_id"_s, QString()}, {u"name"_s, u"杯子"_s}, {u"code"_s, u"BZ-1"_s}, {u"unit"_s, u"个"_s},
                {u"cids"_s, QJsonArray{cups}},
                {u"unit_list"_s, QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}}}},
                {u"sku_datas"_s, QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"price"_s, 100}}}},
                {u"stock_datas"_s,
                    QJsonArray{QJsonObject{{u"warehouse_id"_s, wh}, {u"stock_num"_s, 1}, {u"cost_price"_s, 50}}}},
                {u"state"_s, 1}});
        const QJsonArray theirs = other.list(u"stock/listStockStream"_s, {});
        QCOMPARE(theirs.size(), 1);
        const QString no = theirs[0][u"opt_no"_s].toString();
        // Both the whole number and its tail find the record for its owner.
        for (const QString &typed : {no, no.right(7)}) {
            const HttpAnswer found = other.call(u"stock/listStockStream"_s, {{u"ordersNo"_s, typed}});
            QCOMPARE(found.json.value(u"totalCount"_s).toInt(), 1);
            // Our company's search for the same text must not include their record.
            for (const QJsonValue &r : co().list(u"stock/listStockStream"_s, {{u"ordersNo"_s, typed}}))
                QVERIFY(r[u"_id"_s].toString() != theirs[0][u"_id"_s].toString());
        }
    }

    // A number the index cannot serve (too short, or in more than 10,000
    // records) is looked for record by record only over a short stretch of
    // the stream; over a long one it is refused with a message, never
    // answered with a guess. In a company of 20,001 records ten seconds
    // apart (a little over two days).
    void numberSearchOutsideTheIndex_data()
    {
        // Each row gives the text typed, whether the search is limited to one day, and whether it
        // must be refused.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("oneDay");
        QTest::addColumn<bool>("refused");
        QTest::newRow("two characters") << u"12"_s << false << true;
        QTest::newRow("two characters in a day") << u"12"_s << true << false;
        // Every number here starts RKD2, so this text matches all 20,001.
        QTest::newRow("in every number") << u"rkd2"_s << false << true;
        QTest::newRow("in every number of a day") << u"rkd2"_s << true << false;
        // 0012345 appears only in RKD20000012345, the record at x = 12345.
        QTest::newRow("a rare part still by the index") << u"0012345"_s << false << false;
        QTest::newRow("a rare part in a day") << u"0012345"_s << true << false;
    }

    void numberSearchOutsideTheIndex()
    {
        QFETCH(QString, typed);
        QFETCH(bool, oneDay);
        QFETCH(bool, refused);
        // Static, so the crowded company is made once and reused by every data row.
        static std::optional<Company> crowded;
        const qint64 base = 1767225600000; // a UTC midnight
        if (!crowded) {
            crowded.emplace(makeCompany(*m_b, u"戊商贸"_s, u"fifth"_s));
            // Builds the numbers 0 to 20,000 with the engine's own series form, and the 24-digit
            // hex ids to go with them.
            const bool pg = m_b->engine() == u"postgres"_s;
            const QString series = pg ? u"SELECT x FROM generate_series(0, 20000) AS s(x)"_s
                                      : u"WITH RECURSIVE s(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM s "
                                        "WHERE x < 20000) SELECT x FROM s"_s;
            const QString id = pg ? u"lpad(to_hex(x), 24, '0')"_s : u"printf('%024x', x)"_s;
            // Record x gets the number RKD followed by 20,000,000,000 + x, a time of base + x × 10
            // s, type 2 and state 1. The last record, x = 20,000, lies 200,000 s after base.
            m_b->db().exec(u"INSERT INTO stock_records (_id, company_id, opt_no, opt_time, opt_type, warehouse_id, "
                           "warehouse_name, goods_total_count, goods_total_money, total_price, state, create_uname, "
                           "create_time, update_time) SELECT "_s
                    + id
                    + u", ?, 'RKD' || CAST(20000000000 + x AS TEXT), CAST(? AS BIGINT) + x * 10000, 2, 'w', '仓', 1, "
                      u"0, 0, 1, "
                      "'甲', ?, ? FROM ("_s
                    + series + u") q"_s,
                {crowded->id, base, base, base});
        }
        // One page of up to 100 rows.
        QJsonObject filter{{u"ordersNo"_s, typed}, {u"pageSize"_s, 100}};
        QString where = u"company_id = ? AND LOWER(opt_no) LIKE ?"_s;
        // The typed texts are already lower case, to match LOWER(opt_no).
        QVariantList args{crowded->id, QString(u'%' + typed + u'%')};
        if (oneDay) {
            // From 1 day to 2 days after base, with both ends included in the expected query: x
            // runs from 8,640 to 17,280, which is 8,641 records.
            filter.insert(u"startDay"_s, base + 86'400'000);
            filter.insert(u"endDay"_s, base + 2 * 86'400'000);
            where += u" AND opt_time >= ? AND opt_time <= ?"_s;
            args << base + 86'400'000 << base + 2 * 86'400'000;
        }
        const HttpAnswer a = crowded->call(u"stock/listStockStream"_s, filter);
        if (refused) {
            // Refused as a bad parameter, with the message text checked.
            QCOMPARE(a.errCode(), u"invalid-param"_s);
            QVERIFY(a.json.value(u"errMsg"_s).toString().contains(u"更完整的单号"_s));
            return;
        }
        QCOMPARE(a.errCode(), QString());
        QStringList expected;
        for (const Row &r : m_b->db().select(
                 u"SELECT _id FROM stock_records WHERE "_s + where + u" ORDER BY opt_time DESC, _id DESC"_s, args))
            expected.append(r.value(u"_id"_s).toString());
        QVERIFY(!expected.isEmpty());
        // The total counts every match, not only those on the page.
        QCOMPARE(a.json.value(u"totalCount"_s).toInt(), expected.size());
        QStringList shown;
        for (const QJsonValue &r : a.json.value(u"data"_s).toArray())
            shown.append(r[u"_id"_s].toString());
        // Only the first 100, newest first, are on the page.
        QCOMPARE(shown, expected.mid(0, 100));
    }

    // Runs last: it moves the records apart in time. Pages are found through
    // the per-day counts; every page of every filter must match the records
    // read straight from the table, and the counts must follow the moves.
    void streamPagesAcrossDays_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<int>("fromHours"); // from the first record's day start; -1: open
        QTest::addColumn<int>("untilHours");
        // Each row gives the direction, the order, and an optional window in hours from base.
        QTest::newRow("all, newest first") << 0 << true << -1 << -1;
        QTest::newRow("all, oldest first") << 0 << false << -1 << -1;
        QTest::newRow("stock-in") << 1 << true << -1 << -1;
        QTest::newRow("stock-out, oldest first") << -1 << false << -1 << -1;
        // 30 to 90 hours starts and ends inside days.
        QTest::newRow("a period cutting days") << 0 << true << 30 << 90;
        QTest::newRow("a period cutting days, oldest first") << 0 << false << 30 << 90;
        // 13 to 200 hours covers many days of stock-ins.
        QTest::newRow("stock-in in a period") << 1 << true << 13 << 200;
    }

    void streamPagesAcrossDays()
    {
        QFETCH(int, direction);
        QFETCH(bool, descending);
        QFETCH(int, fromHours);
        QFETCH(int, untilHours);
        const qint64 hour = 3'600'000;
        const qint64 base = 1767225600000; // a UTC midnight
        // Live and voided records alike, 20 hours apart (several a day).
        const auto ids = m_b->db().select(
            u"SELECT _id FROM stock_records WHERE company_id = ? ORDER BY create_time, _id"_s, {co().id});
        // Record i moves to base + 20 i hours + (i mod 3) × 7 minutes. Records 0 to 3 land at 0 h,
        // 20 h 7 min, 40 h 14 min and 60 h, on days 0, 0, 1 and 2. Each data row writes the same
        // times again.
        for (int i = 0; i < ids.size(); ++i)
            m_b->db().exec(u"UPDATE stock_records SET opt_time = ? WHERE _id = ?"_s,
                {base + i * 20 * hour + (i % 3) * 7 * 60'000, ids[i].value(u"_id"_s)});

        // The expected records are live and not deleted, filtered the same way the list is asked
        // to filter.
        QString where = u"company_id = ? AND state = 1 AND is_deleted = 0"_s;
        QVariantList args{co().id};
        QJsonObject filter{{u"orderBy"_s, u"opt_time"_s}, {u"sord"_s, descending ? u"desc"_s : u"asc"_s}};
        if (direction != 0) {
            where += direction > 0 ? u" AND opt_type >= 0"_s : u" AND opt_type < 0"_s;
            filter.insert(u"direction"_s, direction);
        }
        if (fromHours >= 0) {
            where += u" AND opt_time >= ? AND opt_time <= ?"_s;
            // The window is inclusive at both ends here, and the same bounds are sent to the list.
            args << base + fromHours * hour << base + untilHours * hour;
            filter.insert(u"startDay"_s, base + fromHours * hour);
            filter.insert(u"endDay"_s, base + untilHours * hour);
        }
        QStringList expected;
        // Ties in time are ordered by _id in the same direction.
        for (const auto &r : m_b->db().select(u"SELECT _id FROM stock_records WHERE "_s + where
                     + u" ORDER BY opt_time "_s + (descending ? u"DESC, _id DESC"_s : u"ASC, _id ASC"_s),
                 args))
            expected.append(r.value(u"_id"_s).toString());
        QVERIFY(!expected.isEmpty());

        QStringList paged;
        // Pages of 2 run up to the expected count plus one, far past the last full page, so every
        // later page must come back empty.
        for (int pageNo = 1; pageNo <= expected.size() + 1; ++pageNo) {
            filter.insert(u"pageNo"_s, pageNo);
            filter.insert(u"pageSize"_s, 2);
            const HttpAnswer a = co().call(u"stock/listStockStream"_s, filter);
            QCOMPARE(a.errCode(), QString());
            // Every page, empty ones included, must report the same total.
            QCOMPARE(a.json.value(u"totalCount"_s).toInt(), expected.size());
            for (const QJsonValue &r : a.json.value(u"data"_s).toArray())
                paged.append(r[u"_id"_s].toString());
        }
        QCOMPARE(paged, expected);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TstStockQueries)
#include "tst_stockqueries.moc"
