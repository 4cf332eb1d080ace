// Sales orders: saving and its refusals, numbering and replays, the
// lifecycle with stock booked in base units, undo, scope and permissions,
// and concurrent stock-outs of one SKU. After every test the ledger must
// add up: each balance equals the sum of the live movements of its key.
#include "tests/server/sales_fixture.h"

#include "server/domain/membership.h"
#include "server/domain/orderdocs.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

namespace {

// Line totals are rounded to one decimal place: qRound64(count × price × 10) / 10. For example, 3
// × 333 gives 999. goods_rate is 100 and the original price equals the price, so these lines carry
// no line discount.
QJsonObject line(const QString &goodsId, const QString &name, const QString &unit, double count, double price)
{
    const double total = qRound64(count * price * 10) / 10.0;
    return {{u"goods_id"_s, goodsId}, {u"goods_name"_s, name}, {u"goods_unit"_s, unit}, {u"goods_cnt"_s, count},
        {u"goods_price"_s, price}, {u"total_money"_s, total}, {u"goods_ori_price"_s, price},
        {u"total_ori_money"_s, total}, {u"goods_rate"_s, 100}};
}

// An order whose header sums its lines.
QJsonObject order(
    const QString &no, const QString &storeId, const QJsonArray &lines, double discount = 0, double fee = 0)
{
    // The header is made to agree with its lines: count and goods total are the sums, and the
    // order total is goods total + fee − discount. saveRefusals breaks one of these rules at a
    // time.
    double count = 0, total = 0;
    for (const QJsonValue &l : lines) {
        count += l[u"goods_cnt"_s].toDouble();
        total += l[u"total_money"_s].toDouble();
    }
    // The receiver copy and create_uname carry made-up names. savedAsTheServerKnowsIt checks that
    // the server replaces both.
    return {{u"orders_no"_s, no}, {u"orders_date"_s, 1772500000000.0}, {u"orders_type"_s, 1},
        {u"receiver_id"_s, storeId}, {u"receiver"_s, QJsonObject{{u"_id"_s, storeId}, {u"name"_s, u"随便"_s}}},
        {u"orders_goods"_s, lines}, {u"goods_total_count"_s, count}, {u"goods_original_money"_s, total},
        {u"goods_discount_money"_s, 0}, {u"goods_total_money"_s, total}, {u"orders_discount_money"_s, discount},
        {u"orders_extend_fee"_s, fee}, {u"orders_total_money"_s, total + fee - discount},
        {u"create_uname"_s, u"伪造的名字"_s}};
}

QJsonObject saveArgs(const QJsonObject &data, const QString &id = {})
{
    // sureOk is always true here. An empty ordersId saves a new order, and an id edits that order.
    return {{u"ordersId"_s, id}, {u"data"_s, data}, {u"sureOk"_s, true}};
}

// A POST of an action to a server at `port`, with optional extra headers.
HttpAnswer callAt(
    int port, const QString &action, const QJsonObject &data, const Company &co, const httplib::Headers &extra = {})
{
    // A client is built on each call, so many threads can call at once without sharing a
    // connection. The long read timeout covers calls that wait while many clients contend.
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    // The extra headers are added after Authorization. httplib::Headers is a multimap, so a
    // duplicate name adds a second header instead of replacing the first.
    httplib::Headers h{{"Authorization", "Bearer " + co.token.toStdString()}};
    h.insert(extra.begin(), extra.end());
    const auto body = QJsonDocument(QJsonObject{{u"action"_s, action}, {u"data"_s, data}, {u"companyId"_s, co.id}})
                          .toJson(QJsonDocument::Compact)
                          .toStdString();
    // If the request gets no response, the answer keeps its default status and an empty json.
    auto r = c.Post("/v1/functions/dorvi", h, body, "application/json");
    HttpAnswer a;
    if (r) {
        a.status = r->status;
        a.json = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
    }
    return a;
}

} // namespace

// Most tests share one backend and one company with one warehouse, one customer and cola. Each
// test makes its own orders, so tests do not depend on one another's state, while cleanup checks
// the ledger after every one.
class TstSales : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> m_b;
    // Holds a value Company and is set in initTestCase. co() dereferences it.
    std::unique_ptr<Company> m_co;
    QString m_wh; // 主仓
    QString m_store; // 客户
    QString m_cola; // 可乐: 个 / 箱 of 12, 100 个 in 主仓, cost 100
    // Counter shared by order numbers and by the names of goods made per row. It only grows, so
    // each value is used once in a run.
    int m_seq = 0;

    Company &co() { return *m_co; }
    // Each call gives a number not used before in this run, for example the fixed prefix followed
    // by 5.
    QString nextNo() { return u"XSD20260303090507"_s + QString::number(++m_seq); }

    QString newOrder(const QJsonArray &lines)
    {
        return co().ok(u"orders/saveOrders"_s, saveArgs(order(nextNo(), m_store, lines))).toString();
    }
    QJsonObject get(const QString &id) { return co().ok(u"orders/getOrders"_s, {{u"ordersId"_s, id}}).toObject(); }
    int stateOf(const QString &id) { return get(id).value(u"state"_s).toInt(); }
    // Keys in extra are added beside ordersId. The answer is returned unchecked, so callers can
    // test refusals.
    HttpAnswer act(const QString &action, const QString &id, const QJsonObject &extra = {})
    {
        QJsonObject data{{u"ordersId"_s, id}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            data.insert(it.key(), it.value());
        return co().call(action, data);
    }
    // The table stores counts as integers scaled by 10000, so 710000 reads as 71. When there is no
    // balance row the result is 0, the same as an empty balance.
    double balance(const QString &goodsId, const QString &warehouseId)
    {
        auto row = m_b->db().selectOne(
            u"SELECT remain_count FROM stock_balances WHERE company_id = ? AND goods_id = ? AND warehouse_id = ?"_s,
            {co().id, goodsId, warehouseId});
        return row ? row->value(u"remain_count"_s).toLongLong() / 10000.0 : 0;
    }
    // Drives a new order of 1 箱 of cola to `target`.
    QString orderIn(int target)
    {
        // Each call makes a new order of one 箱, which is 12 个 of cola. path[i] is the action that
        // leads to state reached[i]. reached only bounds the loop, which stops as soon as the
        // order is at target. Target 0 therefore runs no action, and target 9 runs all four.
        const QString id = newOrder({line(m_cola, u"可乐"_s, u"箱"_s, 1, 2800)});
        const QList<std::pair<QString, QJsonObject>> path{{u"orders/approvedOrders"_s, {}},
            {u"orders/outStock"_s, {{u"warehouseId"_s, m_wh}}}, {u"orders/deliverOrders"_s, {}},
            {u"orders/completeOrders"_s, {}}};
        const QList<int> reached{1, 2, 3, 9};
        // -1 is reached by deleting the draft directly.
        if (target == -1) {
            act(u"orders/deleteOrders"_s, id);
            return id;
        }
        for (int i = 0; i < reached.size() && stateOf(id) != target; ++i) {
            const HttpAnswer a = act(path[i].first, id, path[i].second);
            // Failures are only logged. lifecycle then checks that the order really reached
            // `from`.
            if (!a.errCode().isEmpty())
                qWarning() << a.json;
        }
        return id;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The backend is set up once for the whole class, and every test reuses it.
        m_b = std::make_unique<TestBackend>();
        QVERIFY2(m_b->ok(), qPrintable(m_b->error()));
        m_co = std::make_unique<Company>(makeCompany(*m_b, u"甲公司"_s, u"sara"_s));
        m_wh = makeWarehouse(co(), u"主仓"_s);
        m_store = makeStore(co(), u"朝阳便利店"_s);
        m_cola = makeGoods(co(), u"可乐"_s, u"KL-1"_s, m_wh, 100000);
        QVERIFY(!m_cola.isEmpty());
    }

    // Each balance is the sum of the live movements booked to its key.
    void cleanup()
    {
        // Both checks return an empty string when the ledger is consistent, and a description when
        // it is not. Because they run in cleanup, they run after every test function and every
        // data row.
        const QString off = ledgerMismatch(m_b->db());
        QVERIFY2(off.isEmpty(), qPrintable(off));
        const QString miscounted = countsMismatch(m_b->db());
        QVERIFY2(miscounted.isEmpty(), qPrintable(miscounted));
    }

    // The table is the full 6 × 6 grid of action and starting state. A pair not in the action's
    // map gets -2, so an illegal move, such as cancel from 1 or complete from 2, must be refused.
    void lifecycle_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("to"); // -2: refused as a changed state
        const QList<int> states{0, 1, 2, 3, 9, -1};
        const QList<std::pair<QString, QHash<int, int>>> allowed{
            {u"orders/approvedOrders"_s, {{0, 1}}},
            {u"orders/outStock"_s, {{1, 2}}},
            {u"orders/deliverOrders"_s, {{2, 3}}},
            {u"orders/completeOrders"_s, {{3, 9}}},
            {u"orders/cancelOrders"_s, {{2, 1}, {3, 1}, {9, 1}}},
            {u"orders/deleteOrders"_s, {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {9, -1}}},
        };
        for (const auto &[action, moves] : allowed) {
            for (int from : states) {
                // The row is named by the part of the action after '/', for example "cancelOrders
                // from 9".
                QTest::addRow("%s from %d", qPrintable(action.section(u'/', 1)), from)
                    << from << action << moves.value(from, -2);
            }
        }
    }

    // Every allowed change once, every other refused without effect; the
    // stock follows: out at stock-out, back at undo and at voiding.
    void lifecycle()
    {
        QFETCH(int, from);
        QFETCH(QString, action);
        QFETCH(int, to);
        // The same warehouseId is sent with every action, so only the state decides the answer.
        const QString id = orderIn(from);
        QCOMPARE(stateOf(id), from);
        const double before = balance(m_cola, m_wh);
        const HttpAnswer a = act(action, id, {{u"warehouseId"_s, m_wh}});
        if (to == -2) {
            QCOMPARE(a.errCode(), u"invalid-state"_s);
            QCOMPARE(stateOf(id), from);
            QCOMPARE(balance(m_cola, m_wh), before);
            return;
        }
        QCOMPARE(a.errCode(), QString());
        QCOMPARE(stateOf(id), to);
        // States 2, 3 and 9 mean the 箱 has left. outStock from 1 to 2 takes 12. cancel from 9 to 1
        // adds 12 back. delete from 3 to -1 adds 12 back. delete from 0 to -1 changes nothing.
        const bool wasOut = from >= 2;
        const bool isOut = to >= 2;
        QCOMPARE(balance(m_cola, m_wh), before + (wasOut && !isOut ? 12 : 0) - (!wasOut && isOut ? 12 : 0));
        // The same change again is refused and books nothing.
        QCOMPARE(act(action, id, {{u"warehouseId"_s, m_wh}}).errCode(), u"invalid-state"_s);
        QCOMPARE(stateOf(id), to);
    }

    // 2 箱 and 5 个 leave as 29 个; undo brings back exactly what left.
    void stockInBaseUnits()
    {
        // A separate backend and company, so the balance starts at exactly 100 and no other test's
        // movements count.
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company c = makeCompany(b, u"乙公司"_s, u"tom"_s);
        const QString wh = makeWarehouse(c, u"一号仓"_s);
        const QString store = makeStore(c, u"客户甲"_s);
        const QString goods = makeGoods(c, u"毛巾"_s, u"MJ-1"_s, wh, 100);
        const QString id
            = c.ok(u"orders/saveOrders"_s,
                   saveArgs(order(u"XSD1"_s, store,
                       {line(goods, u"毛巾"_s, u"箱"_s, 2, 2800), line(goods, u"毛巾"_s, u"个"_s, 5, 250)})))
                  .toString();
        QCOMPARE(c.call(u"orders/approvedOrders"_s, {{u"ordersId"_s, id}}).errCode(), QString());
        // An empty warehouse is refused with its message before any stock moves.
        QCOMPARE(c.call(u"orders/outStock"_s, {{u"ordersId"_s, id}, {u"warehouseId"_s, u""_s}})
                     .json.value(u"errMsg"_s)
                     .toString(),
            u"请选择出库仓库"_s);
        QCOMPARE(c.call(u"orders/outStock"_s, {{u"ordersId"_s, id}, {u"warehouseId"_s, wh}}).errCode(), QString());
        // The row is dereferenced directly, so this assumes the towel already has a balance row.
        auto remain = [&] {
            return b.db()
                       .selectOne(u"SELECT remain_count FROM stock_balances WHERE goods_id = ?"_s, {goods})
                       ->value(u"remain_count"_s)
                       .toLongLong()
                / 10000.0;
        };
        // 2 箱 × 12 + 5 个 = 29 base units out, so 100 − 29 = 71.
        QCOMPARE(remain(), 71.0);
        QJsonObject o = c.ok(u"orders/getOrders"_s, {{u"ordersId"_s, id}}).toObject();
        QCOMPARE(o.value(u"warehouse_id"_s).toString(), wh);
        const QString stockId = o.value(u"rel_stock_id"_s).toString();
        // The order lists exactly one stock record, the one rel_stock_id names.
        QCOMPARE(o.value(u"stock_ids"_s).toArray(), QJsonArray{stockId});
        // The first line records its base count, 2 × 12 = 24, and the goods' cost of 100.
        QCOMPARE(o.value(u"orders_goods"_s).toArray().at(0)[u"base_cnt"_s].toDouble(), 24.0);
        QCOMPARE(o.value(u"orders_goods"_s).toArray().at(0)[u"cost_price"_s].toDouble(), 100.0);
        // The movement, as the detail page's stock tab reads it.
        QJsonArray stream = c.list(u"stock/listStockStream"_s, {{u"stockIds"_s, QJsonArray{stockId}}});
        QCOMPARE(stream.size(), 1);
        QJsonObject rec = stream.at(0).toObject();
        QCOMPARE(rec.value(u"opt_type"_s).toInt(), -1);
        QVERIFY(rec.value(u"opt_no"_s).toString().startsWith(u"CKD"_s));
        QCOMPARE(rec.value(u"rel_extend"_s)[u"name"_s].toString(), u"客户甲"_s);
        QCOMPARE(rec.value(u"orders_goods"_s).toArray().size(), 2);
        // The record totals both lines: 2 × 2800 + 5 × 250 = 6850.
        QCOMPARE(rec.value(u"total_price"_s).toDouble(), 6850.0);

        // Undo: the movement is voided and the stock is back.
        QCOMPARE(c.call(u"orders/cancelOrders"_s, {{u"ordersId"_s, id}}).errCode(), QString());
        QCOMPARE(remain(), 100.0);
        QCOMPARE(c.list(u"stock/listStockStream"_s, {{u"stockIds"_s, QJsonArray{stockId}}}).size(), 0);
        o = c.ok(u"orders/getOrders"_s, {{u"ordersId"_s, id}}).toObject();
        QCOMPARE(o.value(u"state"_s).toInt(), 1);
        QVERIFY(o.value(u"stock_ids"_s).toArray().isEmpty());
        QVERIFY(!o.contains(u"rel_stock_id"_s));

        // More than there is: refused, naming the goods; nothing moves.
        const QString big = c.ok(u"orders/saveOrders"_s,
                                 saveArgs(order(u"XSD2"_s, store, {line(goods, u"毛巾"_s, u"箱"_s, 9, 2800)})))
                                .toString();
        c.call(u"orders/approvedOrders"_s, {{u"ordersId"_s, big}});
        const HttpAnswer a = c.call(u"orders/outStock"_s, {{u"ordersId"_s, big}, {u"warehouseId"_s, wh}});
        QCOMPARE(a.errCode(), u"stock-insufficient"_s);
        QCOMPARE(a.json.value(u"errMsg"_s).toString(), u"商品「毛巾」库存不足"_s);
        QCOMPARE(remain(), 100.0);
        // The refused order stays approved.
        QCOMPARE(c.ok(u"orders/getOrders"_s, {{u"ordersId"_s, big}}).toObject().value(u"state"_s).toInt(), 1);

        // Goods never stocked in the warehouse beside goods that are: refused
        // naming them; the stocked goods keep their 100 and no balance is made.
        const QString none = makeGoods(c, u"浴巾"_s, u"YJ-1"_s, wh, 0);
        const QString mixed = c.ok(u"orders/saveOrders"_s,
                                   saveArgs(order(u"XSD3"_s, store,
                                       {line(goods, u"毛巾"_s, u"个"_s, 1, 250), line(none, u"浴巾"_s, u"个"_s, 1, 250)})))
                                  .toString();
        c.call(u"orders/approvedOrders"_s, {{u"ordersId"_s, mixed}});
        const HttpAnswer m = c.call(u"orders/outStock"_s, {{u"ordersId"_s, mixed}, {u"warehouseId"_s, wh}});
        QCOMPARE(m.json.value(u"errMsg"_s).toString(), u"商品「浴巾」库存不足"_s);
        QCOMPARE(remain(), 100.0);
        QVERIFY(!b.db().selectOne(u"SELECT 1 AS x FROM stock_balances WHERE goods_id = ?"_s, {none}));
    }

    // How change is applied in saveRefusals: keys under "line" patch the single line, "no lines"
    // empties the list, and every other key overwrites the header. The base is 3 个 at 250, a total
    // of 750, of goods whose minimum price is 200; the message shows 200 as 2.00.
    void saveRefusals_data()
    {
        QTest::addColumn<QJsonObject>("change"); // over a valid order of 3 个 at 250
        QTest::addColumn<QString>("errCode");
        QTest::addColumn<QString>("message");
        auto withLine = [](const QJsonObject &l) { return QJsonObject{{u"line"_s, l}}; };
        QTest::newRow("negative quantity")
            << withLine({{u"goods_cnt"_s, -3}, {u"total_money"_s, -750}}) << u"invalid-param"_s << u"数量不能小于 0"_s;
        QTest::newRow("negative price") << withLine({{u"goods_price"_s, -250}}) << u"invalid-param"_s
                                        << u"单价不能小于 0"_s;
        // 752 is 2 off the 750 the line's count and price give. savedAsTheServerKnowsIt shows that
        // an error of 1 passes.
        QTest::newRow("line total off by two cents")
            << withLine({{u"total_money"_s, 752}}) << u"invalid-param"_s << u"金额与数量、单价不符"_s;
        QTest::newRow("header total off")
            << QJsonObject{{u"orders_total_money"_s, 760}} << u"invalid-param"_s << u"订单金额"_s;
        // The total of −50 is consistent with 750 − 800, so only the rule that a total cannot be
        // negative refuses it.
        QTest::newRow("discount over goods total")
            << QJsonObject{{u"orders_discount_money"_s, 800}, {u"orders_total_money"_s, -50}} << u"invalid-param"_s
            << u"订单金额不能小于 0"_s;
        QTest::newRow("below minimum price") << withLine({{u"goods_price"_s, 190}, {u"total_money"_s, 570}})
                                             << u"price-below-min"_s << u"低于最低售价 2.00 元/个"_s;
        QTest::newRow("unit the goods lacks")
            << withLine({{u"goods_unit"_s, u"吨"_s}}) << u"invalid-param"_s << u"没有单位「吨」"_s;
        QTest::newRow("no lines") << QJsonObject{{u"no lines"_s, true}} << u"invalid-param"_s << u"商品清单为空"_s;
        // A well-formed id that names no customer gives not-found, not invalid-param.
        QTest::newRow("unknown customer")
            << QJsonObject{{u"receiver_id"_s, u"0123456789abcdef01234567"_s}} << u"not-found"_s << u"客户不存在"_s;
    }

    void saveRefusals()
    {
        QFETCH(QJsonObject, change);
        QFETCH(QString, errCode);
        QFETCH(QString, message);
        // A static, so the limited-price goods are made on the first row and reused by every later
        // row.
        static QString minGoods;
        if (minGoods.isEmpty())
            minGoods = makeGoods(co(), u"限价糖"_s, u"TANG-1"_s, m_wh, 0, 200);
        QJsonObject l = line(minGoods, u"限价糖"_s, u"个"_s, 3, 250);
        const QJsonObject lineChange = change.value(u"line"_s).toObject();
        for (auto it = lineChange.begin(); it != lineChange.end(); ++it)
            l.insert(it.key(), it.value());
        QJsonObject o = order(nextNo(), m_store, change.contains(u"no lines"_s) ? QJsonArray{} : QJsonArray{l});
        for (auto it = change.begin(); it != change.end(); ++it) {
            if (it.key() != u"line"_s && it.key() != u"no lines"_s)
                o.insert(it.key(), it.value());
        }
        // The order count before and after the call proves that a refused save writes nothing.
        const qint64 before
            = m_b->db().selectOne(u"SELECT COUNT(*) AS n FROM sales_orders"_s)->value(u"n"_s).toLongLong();
        const HttpAnswer a = co().call(u"orders/saveOrders"_s, saveArgs(o));
        QCOMPARE(a.errCode(), errCode);
        QVERIFY2(
            a.json.value(u"errMsg"_s).toString().contains(message), qPrintable(a.json.value(u"errMsg"_s).toString()));
        QCOMPARE(m_b->db().selectOne(u"SELECT COUNT(*) AS n FROM sales_orders"_s)->value(u"n"_s).toLongLong(), before);
    }

    // A save checks its lines against the goods as they are now, however
    // they were written since an earlier save read them (the server keeps
    // goods it has read): each row writes the goods straight into the table,
    // as no action of the goods module does.
    void savesSeeGoodsWrittenSinceRead_data()
    {
        // Each statement binds the new goods' id to its single ?.
        QTest::addColumn<QString>("write"); // ? is the goods id
        QTest::addColumn<QString>("errCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unit dropped") << u"UPDATE goods SET unit_list = '[{\"unit\":\"个\",\"scale\":1}]' WHERE _id = ?"_s
                                      << u"invalid-param"_s << u"没有单位「箱」"_s;
        // The UPDATE counts the row even when REPLACE finds no match, so it is the errCode check
        // that proves the minimum price really changed.
        QTest::newRow("minimum price raised")
            << u"UPDATE goods SET sku_datas = REPLACE(sku_datas, '\"min_price\":0', '\"min_price\":5000') WHERE _id = ?"_s
            << u"price-below-min"_s << u"低于最低售价 50.00 元/箱"_s;
        QTest::newRow("deleted") << u"UPDATE goods SET is_deleted = 1 WHERE _id = ?"_s << u"not-found"_s
                                 << u"不存在或已删除"_s;
    }

    // Each row makes its own goods, with a name and code kept unique by m_seq. The first save must
    // succeed, so the server has read the goods. The direct write must touch exactly one row. Then
    // an identical save must be refused.
    void savesSeeGoodsWrittenSinceRead()
    {
        QFETCH(QString, write);
        QFETCH(QString, errCode);
        QFETCH(QString, message);
        const QString name = u"汽水"_s + QString::number(++m_seq);
        const QString goods = makeGoods(co(), name, u"QS-"_s + QString::number(m_seq), m_wh, 0);
        const QJsonArray lines{line(goods, name, u"箱"_s, 1, 2800)};
        QVERIFY(!newOrder(lines).isEmpty());
        QCOMPARE(m_b->db().exec(write, {goods}), 1);
        const HttpAnswer a = co().call(u"orders/saveOrders"_s, saveArgs(order(nextNo(), m_store, lines)));
        QCOMPARE(a.errCode(), errCode);
        QVERIFY2(
            a.json.value(u"errMsg"_s).toString().contains(message), qPrintable(a.json.value(u"errMsg"_s).toString()));
    }

    // What the server takes from itself, not the page: the maker's name, the
    // customer copy, goods of a line typed by number; a cent of rounding
    // per line passes.
    void savedAsTheServerKnowsIt()
    {
        // The line names no goods_id, only the code KL-1, and the server must resolve it to cola.
        // 3 × 333 = 999 against 1000 sent, an error of one per line, which passes.
        QJsonObject free = line({}, u"可乐"_s, u"个"_s, 3, 333);
        free.insert(u"goods_no"_s, u"KL-1"_s);
        free.insert(u"total_money"_s, 1000); // 999 exactly; the page rounded up
        free.insert(u"total_ori_money"_s, 1000);
        const QString id = co().ok(u"orders/saveOrders"_s, saveArgs(order(nextNo(), m_store, {free}))).toString();
        QVERIFY(!id.isEmpty());
        const QJsonObject o = get(id);
        QCOMPARE(o.value(u"create_uname"_s).toString(), u"sara"_s);
        QCOMPARE(o.value(u"receiver"_s)[u"name"_s].toString(), u"朝阳便利店"_s);
        QCOMPARE(o.value(u"store_id"_s).toString(), m_store);
        QCOMPARE(o.value(u"orders_goods"_s).toArray().at(0)[u"goods_id"_s].toString(), m_cola);
        QCOMPARE(o.value(u"orders_goods_count"_s).toDouble(), 3.0);
        // A new order's unsettled amount equals its total.
        QCOMPARE(o.value(u"unsettle_money"_s).toDouble(), 1000.0);
        // Editing keeps the number whatever is sent.
        QJsonObject edited = order(u"XSD-OTHER"_s, m_store, {line(m_cola, u"可乐"_s, u"个"_s, 2, 250)});
        QCOMPARE(co().ok(u"orders/saveOrders"_s, saveArgs(edited, id)).toString(), id);
        QCOMPARE(get(id).value(u"orders_no"_s).toString(), o.value(u"orders_no"_s).toString());
        QCOMPARE(get(id).value(u"orders_total_money"_s).toDouble(), 500.0);
    }

    // Another order under a taken number gets a suffix; the same save sent
    // again, in a row or at once from 8 clients, makes one order; a replay
    // under an Idempotency-Key gets the first answer.
    void numbersAndReplays()
    {
        const QString no = nextNo();
        const QJsonObject first = order(no, m_store, {line(m_cola, u"可乐"_s, u"个"_s, 1, 250)});
        // Sending the identical save a second time returns the same id.
        const QString a = co().ok(u"orders/saveOrders"_s, saveArgs(first)).toString();
        QCOMPARE(co().ok(u"orders/saveOrders"_s, saveArgs(first)).toString(), a);
        const QString b
            = co().ok(u"orders/saveOrders"_s, saveArgs(order(no, m_store, {line(m_cola, u"可乐"_s, u"个"_s, 2, 250)})))
                  .toString();
        QVERIFY(b != a);
        // Different content under a number already taken gets the suffix -2.
        QCOMPARE(get(b).value(u"orders_no"_s).toString(), no + u"-2"_s);

        // Runs twice, without and with an Idempotency-Key. The key is built from m_seq, which
        // nextNo has just advanced, so the two runs never share a key. Each thread writes only its
        // own slot of ids.
        for (const bool withKey : {false, true}) {
            const QJsonObject o = order(nextNo(), m_store, {line(m_cola, u"可乐"_s, u"个"_s, 1, 250)});
            const httplib::Headers h
                = withKey ? httplib::Headers{{"Idempotency-Key", "k-" + std::to_string(m_seq)}} : httplib::Headers{};
            std::vector<std::thread> threads;
            QStringList ids(8);
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&, i] {
                    ids[i] = callAt(m_b->port(), u"orders/saveOrders"_s, saveArgs(o), co(), h)
                                 .json.value(u"data"_s)
                                 .toString();
                });
            for (auto &t : threads)
                t.join();
            // All 8 answers carry one id, and LIKE on the number as a prefix also catches any
            // suffixed copy. So exactly one order was made.
            QCOMPARE(ids.count(ids.first()), 8);
            QCOMPARE(m_b->db()
                         .selectOne(u"SELECT COUNT(*) AS n FROM sales_orders WHERE orders_no LIKE ?"_s,
                             {QString(o.value(u"orders_no"_s).toString() + u'%')})
                         ->value(u"n"_s)
                         .toInt(),
                1);
        }
        // A key is one request: the same key for another order answers the first.
        const httplib::Headers h{{"Idempotency-Key", "same-key"}};
        const QString k1 = callAt(m_b->port(), u"orders/saveOrders"_s,
            saveArgs(order(nextNo(), m_store, {line(m_cola, u"可乐"_s, u"个"_s, 1, 250)})), co(), h)
                               .json.value(u"data"_s)
                               .toString();
        // The same key with another body, 5 个 instead of 1, must return the first order's id.
        const QString k2 = callAt(m_b->port(), u"orders/saveOrders"_s,
            saveArgs(order(nextNo(), m_store, {line(m_cola, u"可乐"_s, u"个"_s, 5, 250)})), co(), h)
                               .json.value(u"data"_s)
                               .toString();
        QCOMPARE(k2, k1);
    }

    // Permission codes are checked by the server, stock-out included, and a
    // member without query-orders-all reads only the orders they made or sell.
    void permissionsAndScope()
    {
        // The clerk can create and query but lacks query-orders-all. mid receives the clerk's
        // member id, so an order can name the clerk as its salesman.
        QString mid;
        Company clerk = addMemberWith(
            *m_b, co(), u"clerk"_s, {u"sales-orders-create"_s, u"sales-orders-query"_s, u"query-store-all"_s}, &mid);
        const QString mine = clerk
                                 .ok(u"orders/saveOrders"_s,
                                     saveArgs(order(nextNo(), m_store, {line(m_cola, u"可乐"_s, u"个"_s, 1, 250)})))
                                 .toString();
        QVERIFY(!mine.isEmpty());
        const QString theirs = newOrder({line(m_cola, u"可乐"_s, u"个"_s, 1, 250)});
        QJsonObject sold = order(nextNo(), m_store, {line(m_cola, u"可乐"_s, u"个"_s, 1, 250)});
        sold.insert(u"sale_manid"_s, mid);
        const QString sells = co().ok(u"orders/saveOrders"_s, saveArgs(sold)).toString();
        // The clerk reads an order it made and one it sells, where sales_name resolves to the
        // clerk's name. An order of someone else's reads as not-found, not forbidden.
        QCOMPARE(clerk.call(u"orders/getOrders"_s, {{u"ordersId"_s, mine}}).errCode(), QString());
        QCOMPARE(clerk.call(u"orders/getOrders"_s, {{u"ordersId"_s, sells}})
                     .json.value(u"data"_s)[u"sales_name"_s]
                     .toString(),
            u"clerk"_s);
        QCOMPARE(clerk.call(u"orders/getOrders"_s, {{u"ordersId"_s, theirs}}).errCode(), u"not-found"_s);
        // Approving needs a code the clerk lacks.
        QCOMPARE(clerk.call(u"orders/approvedOrders"_s, {{u"ordersId"_s, mine}}).errCode(), u"forbidden"_s);
        // The maker voids a draft of their own, not another's.
        QCOMPARE(clerk.call(u"orders/deleteOrders"_s, {{u"ordersId"_s, theirs}}).errCode(), u"not-found"_s);
        QCOMPARE(clerk.call(u"orders/deleteOrders"_s, {{u"ordersId"_s, mine}}).errCode(), QString());

        // Stock-out needs its own code, and a warehouse the member may use.
        Company approver = addMemberWith(*m_b, co(), u"boss"_s, {u"sales-orders-approve"_s, u"query-orders-all"_s});
        QCOMPARE(approver.call(u"orders/approvedOrders"_s, {{u"ordersId"_s, theirs}}).errCode(), QString());
        QCOMPARE(approver.call(u"orders/outStock"_s, {{u"ordersId"_s, theirs}, {u"warehouseId"_s, m_wh}}).errCode(),
            u"forbidden"_s);
        QString shipperId;
        Company shipper
            = addMemberWith(*m_b, co(), u"ship"_s, {u"sales-orders-outstock"_s, u"query-orders-all"_s}, &shipperId);
        const QString other = makeWarehouse(co(), u"别的仓"_s);
        // The member's warehouse list is set straight in the table to another warehouse only. That
        // makes m_wh forbidden to them even though they hold the stock-out code.
        m_b->db().exec(
            u"UPDATE members SET warehouse_ids = ? WHERE _id = ?"_s, {QString(u"[\""_s + other + u"\"]"_s), shipperId});
        QCOMPARE(shipper.call(u"orders/outStock"_s, {{u"ordersId"_s, theirs}, {u"warehouseId"_s, m_wh}}).errCode(),
            u"forbidden"_s);
        // Neither refusal moved the order.
        QCOMPARE(stateOf(theirs), 1);

        // Lines carry their cost once shipped, to members who may see costs.
        Company keeper = addMemberWith(*m_b, co(), u"keeper"_s, {u"sales-orders-outstock"_s, u"query-orders-all"_s});
        QCOMPARE(keeper.call(u"orders/outStock"_s, {{u"ordersId"_s, theirs}, {u"warehouseId"_s, m_wh}}).errCode(),
            QString());
        auto cost = [&](Company &who) {
            return who.ok(u"orders/getOrders"_s, {{u"ordersId"_s, theirs}})[u"orders_goods"_s][0][u"cost_price"_s];
        };
        QVERIFY(cost(keeper).isNull());
        QCOMPARE(cost(co()).toDouble(), 100.0);
    }

private:
    // The sales list and the source-order pickers: five orders of another
    // company, over five days, in every kind of state.
    struct ListFixture {
        // Built on first use and kept for the rest of the run. A separate company, so the orders
        // of other tests never show in these counts.
        std::unique_ptr<Company> co;
        std::unique_ptr<Company> clerk; // sells XL-2, made XL-3; sees nothing else
        QString clerkId, wh, storeA, storeB, goodsA, goodsB;
        QStringList ids; // XL-0 … XL-4
    };
    std::unique_ptr<ListFixture> m_list;
    // Milliseconds in one day.
    static constexpr qint64 kDay = 86'400'000;
    static constexpr qint64 kDay0 = 1772467200000; // a local midnight

    // The final states are: XL-0 draft (0); XL-1 approved and marked settled by a direct update;
    // XL-2 shipped (2), sold by the clerk; XL-3 a draft the clerk made; XL-4 voided (-1). Order i
    // is dated day i plus one hour, for i + 1 个 at 250.
    ListFixture &listFixture()
    {
        if (m_list)
            return *m_list;
        m_list = std::make_unique<ListFixture>();
        ListFixture &f = *m_list;
        f.co = std::make_unique<Company>(makeCompany(*m_b, u"丁公司"_s, u"dora"_s));
        Company &c = *f.co;
        f.wh = makeWarehouse(c, u"丁仓"_s);
        f.storeA = makeStore(c, u"朝阳店"_s, {{u"area_ids"_s, QJsonArray{u"110000"_s, u"110100"_s, u"110105"_s}}});
        f.storeB = makeStore(c, u"天津店"_s);
        f.goodsA = makeGoods(c, u"雪碧"_s, u"XB-1"_s, f.wh, 100);
        f.goodsB = makeGoods(c, u"芬达"_s, u"FD-1"_s, f.wh, 100);
        f.clerk = std::make_unique<Company>(addMemberWith(*m_b, c, u"dclerk"_s,
            {u"sales-orders-create"_s, u"sales-orders-query"_s, u"query-store-all"_s}, &f.clerkId));
        struct Spec {
            QString store, goods;
            Company *maker;
            QString saleMan;
        };
        // Each Spec gives the store, goods, maker and salesman of one order. Store A takes XL-0,
        // XL-2 and XL-4; goods B appears only on XL-1; XL-3 is made by the clerk.
        const QList<Spec> specs{{f.storeA, f.goodsA, &c, {}}, {f.storeB, f.goodsB, &c, {}},
            {f.storeA, f.goodsA, &c, f.clerkId}, {f.storeB, f.goodsA, f.clerk.get(), {}}, {f.storeA, f.goodsA, &c, {}}};
        for (int i = 0; i < specs.size(); ++i) {
            QJsonObject data = order(u"XL-"_s + QString::number(i), specs[i].store,
                {line(specs[i].goods, u"饮料"_s, u"个"_s, i + 1, 250)});
            // The extra hour puts each order inside its day rather than on midnight.
            data.insert(u"orders_date"_s, double(kDay0 + i * kDay + 3'600'000));
            data.insert(u"sale_manid"_s, specs[i].saleMan);
            f.ids.append(specs[i].maker->ok(u"orders/saveOrders"_s, saveArgs(data)).toString());
        }
        auto step = [&](const QString &action, int i, const QJsonObject &extra = {}) {
            QJsonObject data{{u"ordersId"_s, f.ids[i]}};
            for (auto it = extra.begin(); it != extra.end(); ++it)
                data.insert(it.key(), it.value());
            const HttpAnswer a = c.call(action, data);
            if (!a.errCode().isEmpty())
                qWarning() << action << a.json;
        };
        step(u"orders/approvedOrders"_s, 1);
        step(u"orders/approvedOrders"_s, 2);
        step(u"orders/outStock"_s, 2, {{u"warehouseId"_s, f.wh}});
        // XL-4 is deleted while still a draft, so no stock comes back.
        step(u"orders/deleteOrders"_s, 4);
        // XL-1 paid in full (receipts are tested with settlement).
        m_b->db().exec(u"UPDATE sales_orders SET settle_state = 9, settle_money = orders_total_money WHERE _id = ?"_s,
            {f.ids[1]});
        return f;
    }

private Q_SLOTS:
    // Expected results are given as the digits after "XL-", newest first: 43210 means XL-4 down to
    // XL-0. Placeholders such as <goodsB> stand for ids made later in the fixture and are swapped
    // in by listFilters.
    void listFilters_data()
    {
        QTest::addColumn<QJsonObject>("filter");
        QTest::addColumn<QString>("numbers"); // listed, newest first
        auto range = [](int first, int last) {
            return QJsonObject{{u"dateRange"_s, QJsonArray{u"a"_s, u"b"_s}}, {u"startDay"_s, double(kDay0 + first * kDay)},
                {u"endDay"_s, double(kDay0 + last * kDay)}};
        };
        QTest::newRow("all") << QJsonObject{{u"state"_s, u""_s}} << u"43210"_s;
        QTest::newRow("state 0") << QJsonObject{{u"state"_s, 0}} << u"30"_s;
        QTest::newRow("states 1 and 2") << QJsonObject{{u"state"_s, QJsonArray{1, 2}}} << u"21"_s;
        QTest::newRow("voided") << QJsonObject{{u"state"_s, QJsonArray{-1}}} << u"4"_s;
        QTest::newRow("settled") << QJsonObject{{u"settleState"_s, QJsonArray{9}}} << u"1"_s;
        // Settle states 0 and 1 still include the voided XL-4. The picker row below leaves it out,
        // along with the settled XL-1.
        QTest::newRow("not settled") << QJsonObject{{u"settleState"_s, QJsonArray{0, 1}}} << u"4320"_s;
        QTest::newRow("picker: unsettled, not voided")
            << QJsonObject{{u"settleState"_s, u"unsettle"_s}, {u"dateSort"_s, u"desc"_s}, {u"state"_s, QJsonArray{}}}
            << u"320"_s;
        // The number matches in any case. XL_ finds nothing, which shows the underscore is taken
        // literally, not as a LIKE wildcard.
        QTest::newRow("number") << QJsonObject{{u"ordersNo"_s, u"xl-3"_s}} << u"3"_s;
        QTest::newRow("number is literal") << QJsonObject{{u"ordersNo"_s, u"XL_"_s}} << u""_s;
        // endDay is the midnight that starts the last day, yet the order at day 2 plus one hour is
        // listed. The end day therefore counts as a whole day.
        QTest::newRow("two days") << range(1, 2) << u"21"_s;
        QTest::newRow("one day") << range(4, 4) << u"4"_s;
        QTest::newRow("goods") << QJsonObject{{u"goodsId"_s, u"<goodsB>"_s}} << u"1"_s;
        // XL-3 matches as made by the clerk, and XL-2 as sold by the clerk.
        QTest::newRow("salesman or maker") << QJsonObject{{u"userIds"_s, QJsonArray{u"<clerk>"_s}}} << u"32"_s;
        QTest::newRow("stock-out warehouse") << QJsonObject{{u"warehouseIds"_s, QJsonArray{u"<wh>"_s}}} << u"2"_s;
        // Store A carries both of these area ids, so its three orders are listed.
        QTest::newRow("city") << QJsonObject{{u"areaIds"_s, QJsonArray{u"110000"_s, u"110100"_s}}} << u"420"_s;
        QTest::newRow("other province") << QJsonObject{{u"areaIds"_s, QJsonArray{u"120000"_s}}} << u""_s;
        QTest::newRow("customer, unsettled")
            << QJsonObject{{u"storeId"_s, u"<storeA>"_s}, {u"settleState"_s, u"unsettle"_s}} << u"20"_s;
    }

    void listFilters()
    {
        QFETCH(QJsonObject, filter);
        QFETCH(QString, numbers);
        ListFixture &f = listFixture();
        const QHash<QString, QString> ids{{u"<goodsB>"_s, f.goodsB}, {u"<clerk>"_s, f.clerkId}, {u"<wh>"_s, f.wh},
            {u"<storeA>"_s, f.storeA}};
        // A string value, or an array whose first element is a placeholder, is replaced by the
        // real id. Such an array becomes a one-element array.
        for (auto it = filter.begin(); it != filter.end(); ++it) {
            if (it->isString() && ids.contains(it->toString()))
                *it = ids.value(it->toString());
            else if (it->isArray() && ids.contains(it->toArray().first().toString()))
                *it = QJsonArray{ids.value(it->toArray().first().toString())};
        }
        // Page size 15 fits all five orders on one page, so totalCount must equal the number of
        // orders listed.
        filter.insert(u"pageNo"_s, 1);
        filter.insert(u"pageSize"_s, 15);
        const HttpAnswer a = f.co->call(u"orders/listOrders"_s, filter);
        QCOMPARE(a.errCode(), QString());
        QString listed;
        for (const QJsonValue &r : a.json[u"data"_s].toArray())
            listed += r[u"orders_no"_s].toString().section(u'-', 1);
        QCOMPARE(listed, numbers);
        QCOMPARE(a.json[u"totalCount"_s].toInt(), numbers.size());
    }

    // Pages with the whole count, the rows the pickers hand on, the salesman's
    // scope, other companies, and refusals.
    void listPagingAndScope()
    {
        ListFixture &f = listFixture();
        // Page 2 of size 2, newest first, holds XL-2 and XL-1. totalCount still counts all 5
        // orders.
        const HttpAnswer page = f.co->call(u"orders/listOrders"_s, {{u"pageNo"_s, 2}, {u"pageSize"_s, 2}});
        QCOMPARE(page.json[u"totalCount"_s].toInt(), 5);
        const QJsonArray rows = page.json[u"data"_s].toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][u"orders_no"_s].toString(), u"XL-2"_s);
        const QJsonObject row = rows[0].toObject();
        QCOMPARE(row[u"receiver"_s][u"name"_s].toString(), u"朝阳店"_s);
        QCOMPARE(row[u"orders_goods"_s].toArray().size(), 1);
        // XL-2 is 3 个 × 250 = 750, not yet settled.
        QCOMPARE(row[u"unsettle_money"_s].toDouble(), 750.0);
        QCOMPARE(row[u"goods_total_count"_s].toDouble(), 3.0);
        // Lines shipped carry their cost, hidden from members without cost-price.
        QCOMPARE(row[u"orders_goods"_s][0][u"cost_price"_s].toDouble(), 100.0);

        auto numbers = [](Company &who, const QJsonObject &filter) {
            QStringList out;
            for (const QJsonValue &r : who.list(u"orders/listOrders"_s, filter))
                out.append(r[u"orders_no"_s].toString());
            return out;
        };
        // The clerk sees only XL-3 and XL-2. XL-2 is the shipped one, so its cost must be hidden.
        const QJsonArray clerkRows = f.clerk->list(u"orders/listOrders"_s, {});
        QCOMPARE(numbers(*f.clerk, {}), (QStringList{u"XL-3"_s, u"XL-2"_s}));
        QVERIFY(clerkRows[1][u"orders_goods"_s][0][u"cost_price"_s].isNull());
        // A receipt maker without the list's code reads through the picker, in scope.
        Company cashier = addMemberWith(*m_b, *f.co, u"dcash"_s, {u"receipt-orders-create"_s});
        QCOMPARE(numbers(cashier, {{u"settleState"_s, u"unsettle"_s}}), QStringList());
        Company nobody = addMemberWith(*m_b, *f.co, u"dnobody"_s, {u"goods-query"_s});
        QCOMPARE(nobody.call(u"orders/listOrders"_s, {}).errCode(), u"forbidden"_s);

        // Another company sees none of these orders, even when filtering by store A's id.
        Company other = makeCompany(*m_b, u"戊公司"_s, u"eve"_s);
        QCOMPARE(numbers(other, {}), QStringList());
        QCOMPARE(numbers(other, {{u"storeId"_s, f.storeA}}), QStringList());

        // Refused filters: a goodsId that is not an id, the unknown state 7, and a start day after
        // the end day.
        QCOMPARE(f.co->call(u"orders/listOrders"_s, {{u"goodsId"_s, u"not an id"_s}}).errCode(), u"invalid-param"_s);
        QCOMPARE(f.co->call(u"orders/listOrders"_s, {{u"state"_s, 7}}).errCode(), u"invalid-param"_s);
        QCOMPARE(f.co->call(u"orders/listOrders"_s,
                         {{u"dateRange"_s, QJsonArray{u"a"_s, u"b"_s}}, {u"startDay"_s, double(kDay0 + kDay)},
                             {u"endDay"_s, double(kDay0)}})
                     .errCode(),
            u"invalid-param"_s);
        // A very large pageSize is accepted, and the five orders come back.
        QCOMPARE(f.co->list(u"orders/listOrders"_s, {{u"pageSize"_s, 100000}}).size(), 5);
    }

    // A stock record's detail: the records of the stock pages' warehouses, or
    // of orders the member may read; never another company's.
    void stockRecordDetail()
    {
        ListFixture &f = listFixture();
        Company &c = *f.co;
        // The stock record XL-2's shipment made.
        const QString recordId
            = c.ok(u"orders/getOrders"_s, {{u"ordersId"_s, f.ids[2]}}).toObject()[u"rel_stock_id"_s].toString();
        QVERIFY(!recordId.isEmpty());
        const QJsonObject rec = c.ok(u"stock/getStockOrders"_s, {{u"ordersId"_s, recordId}}).toObject();
        QCOMPARE(rec[u"_id"_s].toString(), recordId);
        QCOMPARE(rec[u"opt_type"_s].toInt(), -1);
        QCOMPARE(rec[u"warehouse_name"_s].toString(), u"丁仓"_s);
        QCOMPARE(rec[u"rel_extend"_s][u"name"_s].toString(), u"朝阳店"_s);
        QVERIFY(rec[u"opt_no"_s].toString().size() > 4);
        const QJsonArray lines = rec[u"orders_goods"_s].toArray();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0][u"goods_cnt"_s].toDouble(), 3.0);
        QCOMPARE(lines[0][u"goods_price"_s].toDouble(), 250.0);
        QCOMPARE(lines[0][u"total_money"_s].toDouble(), 750.0);
        QCOMPARE(lines[0][u"cost_price"_s].toDouble(), 100.0);

        auto detail = [&](Company &who, const QString &id) {
            return who.call(u"stock/getStockOrders"_s, {{u"ordersId"_s, id}});
        };
        // The clerk sells XL-2: its record, without costs.
        const HttpAnswer clerk = detail(*f.clerk, recordId);
        QCOMPARE(clerk.errCode(), QString());
        QVERIFY(clerk.json[u"data"_s][u"orders_goods"_s][0][u"cost_price"_s].isNull());
        // Opening stock belongs to no order: the stock pages' holders only.
        const QString opening = m_b->db()
                                    .selectOne(u"SELECT _id FROM stock_records WHERE company_id = ? AND opt_type = 0"_s,
                                        {c.id})
                                    ->value(u"_id"_s)
                                    .toString();
        QCOMPARE(detail(*f.clerk, opening).errCode(), u"not-found"_s);
        QString keeperId;
        // Reading with stock-stream succeeds until the member's warehouses are cut to one that
        // holds none of this stock.
        Company keeper = addMemberWith(*m_b, c, u"dkeeper"_s, {u"stock-stream"_s}, &keeperId);
        QCOMPARE(detail(keeper, opening).errCode(), QString());
        const QString elsewhere = makeWarehouse(c, u"丁二仓"_s);
        m_b->db().exec(u"UPDATE members SET warehouse_ids = ? WHERE _id = ?"_s,
            {QString(u"[\""_s + elsewhere + u"\"]"_s), keeperId});
        QCOMPARE(detail(keeper, opening).errCode(), u"not-found"_s);

        Company other = makeCompany(*m_b, u"己公司"_s, u"fay"_s);
        QCOMPARE(detail(other, recordId).errCode(), u"not-found"_s);
        // A request without ordersId is refused as invalid-param.
        QCOMPARE(c.call(u"stock/getStockOrders"_s, {}).errCode(), u"invalid-param"_s);
    }

    // Voiding a record from its page: only one no document made, only while
    // the stock it added is still there, once.
    void stockRecordVoid()
    {
        // This test changes the shared fixture, leaving 芬达 at 0. QTest runs slots in declaration
        // order, so it runs after the list tests that read the fixture.
        ListFixture &f = listFixture();
        Company &c = *f.co;
        auto opening = [&](const QString &goodsId) {
            return m_b->db()
                .selectOne(u"SELECT r._id FROM stock_records r JOIN stock_record_lines l ON l.record_id = r._id "
                           "WHERE r.company_id = ? AND r.opt_type = 0 AND l.goods_id = ?"_s,
                    {c.id, goodsId})
                ->value(u"_id"_s)
                .toString();
        };
        auto stockOf = [&](const QString &goodsId) {
            auto row = m_b->db().selectOne(
                u"SELECT remain_count FROM stock_balances WHERE company_id = ? AND goods_id = ? AND warehouse_id = ?"_s,
                {c.id, goodsId, f.wh});
            // A missing row gives -1, so it can be told apart from a balance of 0.
            return row ? row->value(u"remain_count"_s).toLongLong() / 10000.0 : -1;
        };
        auto voiding = [&](Company &who, const QString &id) {
            return who.call(u"stock/deleteOrders"_s, {{u"ordersId"_s, id}}).errCode();
        };
        const QString shipped
            = c.ok(u"orders/getOrders"_s, {{u"ordersId"_s, f.ids[2]}}).toObject()[u"rel_stock_id"_s].toString();
        // A record made by a sales document cannot be voided from the stock page.
        QCOMPARE(voiding(c, shipped), u"invalid-state"_s);
        // 3 of 雪碧's opening 100 were shipped: its opening cannot go back.
        QCOMPARE(voiding(c, opening(f.goodsA)), u"stock-insufficient"_s);
        QCOMPARE(stockOf(f.goodsA), 97.0);
        Company stocker = addMemberWith(*m_b, c, u"dstocker"_s, {u"stock-into"_s});
        // stock-into is not enough to void, and another company cannot see the record at all.
        QCOMPARE(voiding(stocker, opening(f.goodsB)), u"forbidden"_s);
        Company other = makeCompany(*m_b, u"庚公司"_s, u"gus"_s);
        QCOMPARE(voiding(other, opening(f.goodsB)), u"not-found"_s);
        // 芬达's 100 are untouched, because XL-1 was only approved, never shipped. Voiding takes its
        // stock to 0, and a second void finds the record already at -1.
        QCOMPARE(voiding(c, opening(f.goodsB)), QString());
        QCOMPARE(stockOf(f.goodsB), 0.0);
        QCOMPARE(voiding(c, opening(f.goodsB)), u"invalid-state"_s);
        QCOMPARE(c.ok(u"stock/getStockOrders"_s, {{u"ordersId"_s, opening(f.goodsB)}})[u"state"_s].toInt(), -1);
    }

    // A stock-out reads the order's lines and their goods before it takes
    // the lock: lines changed meanwhile are booked as they now stand, and
    // goods deleted meanwhile take no stock.
    void stockOutPlannedBeforeItsLock()
    {
        // Calls planStock and transition directly instead of over HTTP, so a write can be made
        // between planning and the locked transition.
        server::Database &db = m_b->db();
        const QString wh = makeWarehouse(co(), u"计划仓"_s);
        const QString tea = makeGoods(co(), u"茶"_s, u"CH-1"_s, wh, 50);
        const QString water = makeGoods(co(), u"水"_s, u"SH-1"_s, wh, 50);
        const server::docs::Kind kind{u"sales_orders"_s, u"订单不存在"_s, QString()};
        const auto member = server::loadMembership(db, co().uid, co().id);
        QVERIFY(member);
        // Each use makes a new approved order and plans its stock-out outside the lock.
        auto planned = [&](const QString &goods, double count) {
            const QString id = newOrder({line(goods, u"茶"_s, u"个"_s, count, 250)});
            act(u"orders/approvedOrders"_s, id);
            auto plan = server::docs::planStock(db, kind, co().id, id, server::stockkind::Sales);
            return std::make_pair(id, plan);
        };
        // Moves the order from state 1 to 2. The booking callback is handed the earlier plan.
        auto shipOut = [&](const QString &id, const server::docs::StockPlan &plan) {
            return server::docs::transition(
                db, kind, *member, id, {1}, 2, [&](const server::Row &order, QVariantMap &sets) {
                    server::StockMovement mv;
                    mv.optType = server::stockkind::Sales;
                    mv.warehouseId = wh;
                    return server::docs::bookLines(db, *member, order, mv, sets, &plan);
                });
        };

        auto [edited, editedPlan] = planned(tea, 2);
        QVERIFY(editedPlan);
        // The stored lines are rewritten with the tea id swapped for the water id, after the plan
        // was made.
        db.exec(u"UPDATE sales_orders SET orders_goods = ? WHERE _id = ?"_s,
            {QString(editedPlan->linesText).replace(tea, water), edited});
        // The booking follows the lines as they stand now: tea keeps 50 and water drops to 48.
        QVERIFY(!shipOut(edited, *editedPlan).failed());
        QCOMPARE(balance(tea, wh), 50.0);
        QCOMPARE(balance(water, wh), 48.0);

        auto [orphan, orphanPlan] = planned(tea, 3);
        QVERIFY(orphanPlan);
        db.exec(u"UPDATE goods SET is_deleted = 1 WHERE _id = ?"_s, {tea});
        const server::Reply refused = shipOut(orphan, *orphanPlan);
        // The tea is restored before any assertion, so a failed check cannot leave it deleted for
        // later tests.
        db.exec(u"UPDATE goods SET is_deleted = 0 WHERE _id = ?"_s, {tea});
        QCOMPARE(refused.errCode(), u"not-found"_s);
        QCOMPARE(balance(tea, wh), 50.0);
        QCOMPARE(stateOf(orphan), 1);
    }

    // 32 clients each send 100 stock-outs of one SKU (orders of 1) against a
    // stock of 3,000: exactly 3,000 pass, the rest are refused for stock, and
    // nothing is left. On PostgreSQL half the clients go to a second server
    // process on the same database.
    void concurrentStockOuts()
    {
        // Stock 3000 against 3200 approved orders of 1 each. Every client works on its own 100
        // orders, ids[t × 100 + i], so no order is sent twice.
        const QString wh = makeWarehouse(co(), u"抢购仓"_s);
        const QString goods = makeGoods(co(), u"限量款"_s, u"XL-1"_s, wh, 3000);
        const QString seed = newOrder({line(goods, u"限量款"_s, u"个"_s, 1, 250)});
        QCOMPARE(act(u"orders/approvedOrders"_s, seed).errCode(), QString());
        // 3,199 more approved orders like it, copied in one transaction.
        {
            // The copies share the seed's state, lines and totals. Each gets a unique number
            // COPY-i and an id of 24 characters, "c0ffee" plus 18 digits.
            server::Transaction tx(m_b->db());
            for (int i = 1; i < 3200; ++i) {
                m_b->db().exec(
                    u"INSERT INTO sales_orders (_id, company_id, orders_no, orders_date, state, receiver_id, receiver, "
                    "orders_goods, goods_total_count, goods_total_money, orders_total_money, create_uid, create_uname, "
                    "create_time, update_time) SELECT ?, company_id, ?, orders_date, state, receiver_id, receiver, "
                    "orders_goods, goods_total_count, goods_total_money, orders_total_money, create_uid, create_uname, "
                    "create_time, update_time FROM sales_orders WHERE _id = ?"_s,
                    {QString(u"c0ffee"_s + QString::number(i).rightJustified(18, u'0')),
                        QString(u"COPY-"_s + QString::number(i)), seed});
            }
            tx.commit();
        }
        QStringList ids;
        // Orders are found by the goods id in their lines text. There must be exactly the seed and
        // its 3199 copies.
        for (const server::Row &r :
            m_b->db().select(u"SELECT _id FROM sales_orders WHERE orders_goods LIKE ? AND state = 1"_s,
                {QString(u"%"_s + goods + u"%"_s)}))
            ids.append(r.value(u"_id"_s).toString());
        QCOMPARE(ids.size(), 3200);

        QList<int> ports{m_b->port()};
        QProcess second;
        // Only on PostgreSQL. A second process on the same database means the stock rule has to
        // hold across processes, not just within one.
        if (m_b->engine() == u"postgres"_s) {
            // Port 0: the server takes a free one and names it on stderr; the
            // per-call log lines are silenced.
            second.start(QStringLiteral(MERCAVO_SERVER_BIN),
                {u"serve"_s, u"--db"_s, m_b->dbUrl(), u"--listen"_s, u"127.0.0.1:0"_s, u"--quiet"_s});
            QVERIFY(second.waitForStarted());
            int port = 0;
            QByteArray said;
            // Waits for at most 100 reads of about 100 ms each for the line that names the port.
            for (int i = 0; i < 100 && !port; ++i) {
                second.waitForReadyRead(100);
                said += second.readAllStandardError();
                const auto m
                    = QRegularExpression(u"listening on http://127.0.0.1:(\\d+)"_s).match(QString::fromUtf8(said));
                if (m.hasMatch())
                    port = m.captured(1).toInt();
            }
            QVERIFY2(port > 0, said.constData());
            ports.append(port);
        }
        // Atomic because all 32 threads count. other++ == 0 logs only the first unexpected answer.
        std::atomic<int> passed{0}, short_{0}, other{0};
        std::vector<std::thread> clients;
        for (int t = 0; t < 32; ++t) {
            clients.emplace_back([&, t] {
                for (int i = 0; i < 100; ++i) {
                    // Clients alternate between the ports by t % size. With one server, every
                    // client uses it.
                    const HttpAnswer a = callAt(ports[t % ports.size()], u"orders/outStock"_s,
                        {{u"ordersId"_s, ids[t * 100 + i]}, {u"warehouseId"_s, wh}}, co());
                    if (a.errCode().isEmpty() && a.status == 200)
                        ++passed;
                    else if (a.errCode() == u"stock-insufficient"_s)
                        ++short_;
                    else if (other++ == 0)
                        qWarning() << "stock-out failed:" << a.status << a.json;
                }
            });
        }
        for (auto &c : clients)
            c.join();
        // The second server is stopped before the checks.
        if (second.state() == QProcess::Running) {
            second.terminate();
            second.waitForFinished(5000);
        }
        // 3000 passed plus 200 short makes all 3200 calls. The stock ends at exactly 0, and
        // exactly 3000 orders reached state 2.
        QCOMPARE(other.load(), 0);
        QCOMPARE(passed.load(), 3000);
        QCOMPARE(short_.load(), 200);
        QCOMPARE(balance(goods, wh), 0.0);
        QCOMPARE(m_b->db()
                     .selectOne(u"SELECT COUNT(*) AS n FROM sales_orders WHERE orders_goods LIKE ? AND state = 2"_s,
                         {QString(u"%"_s + goods + u"%"_s)})
                     ->value(u"n"_s)
                     .toInt(),
            3000);
    }
};

QTEST_GUILESS_MAIN(TstSales)
#include "tst_sales.moc"
