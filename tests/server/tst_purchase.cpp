// Purchase orders: saving and its refusals, numbering and replays, the
// lifecycle with stock booked in base units at a moving-average cost, undo
// refused once the goods have gone, scope, other companies' ids, price
// masking, and the list and its export. After every test the ledger must add
// up: each balance equals the sum of the live movements of its key, and the
// stock pages' kept counts equal what they count.
#include "tests/server/sales_fixture.h"

#include "server/domain/crypto.h"

#include <QSet>
#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

namespace {

// Builds one order line as the entry page sends it, with total_money set to count × price rounded
// to one decimal: 2 × 1250.5 gives qRound64(25010) / 10.0 = 2501.0. Money is in cents here, since
// the export shows totals divided by 100. The sku, number, image and remark fields go out empty.
QJsonObject line(const QString &goodsId, const QString &name, const QString &unit, double count, double price)
{
    return {{u"goods_id"_s, goodsId}, {u"goods_sku_id"_s, u""_s}, {u"goods_no"_s, u""_s}, {u"goods_img"_s, u""_s},
        {u"goods_name"_s, name}, {u"goods_spec"_s, u""_s}, {u"goods_unit"_s, unit}, {u"goods_cnt"_s, count},
        {u"goods_price"_s, price}, {u"total_money"_s, qRound64(count * price * 10) / 10.0}, {u"remark"_s, u""_s}};
}

// An order as the entry page sends it, its header summing its lines.
QJsonObject order(const QString &no, const QString &supplierId, const QJsonArray &lines, double discount = 0,
    double fee = 0, qint64 date = 1772500000000)
{
    // goods_total_count adds goods_cnt whatever the unit, so 2 个 plus 1 箱 counts 3, not 14. The
    // order total is lines + fee − discount: 2501 + 50 − 100 = 2451. The supplier name sent here
    // is not what the server reads back; savedAndEdited checks the stored name instead.
    double count = 0, total = 0;
    for (const QJsonValue &l : lines) {
        count += l[u"goods_cnt"_s].toDouble();
        total += l[u"total_money"_s].toDouble();
    }
    return {{u"orders_type"_s, 1}, {u"orders_no"_s, no}, {u"orders_date"_s, double(date)},
        {u"supplier_id"_s, supplierId},
        {u"supplier"_s, QJsonObject{{u"_id"_s, supplierId}, {u"name"_s, u"页面上的名字"_s}}},
        {u"remark"_s, u"尽快到货"_s}, {u"orders_remark"_s, u"尽快到货"_s}, {u"orders_goods"_s, lines},
        {u"goods_total_count"_s, count}, {u"goods_total_money"_s, total}, {u"orders_discount_money"_s, discount},
        {u"orders_extend_fee"_s, fee}, {u"orders_total_money"_s, total + fee - discount}, {u"create_uname"_s, u""_s}};
}

// An empty ordersId saves a new order; a non-empty one edits that order.
QJsonObject saveArgs(const QJsonObject &data, const QString &id = {})
{
    return {{u"ordersId"_s, id}, {u"data"_s, data}};
}

} // namespace

// All slots share one backend, one company, one warehouse, one supplier and the cola goods made in
// initTestCase. Stock and orders therefore pile up from test to test, which is why tests compare
// balances against a reading taken first rather than against fixed totals.
class TstPurchase : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> m_b;
    // The company every helper acts as unless a member or another company is passed in.
    std::unique_ptr<Company> m_co;
    QString m_wh; // 主仓
    QString m_supplier; // 供应商
    QString m_cola; // 可乐: 个 / 箱 of 12, 1000 个 in 主仓 at 100
    // A shared counter for order numbers, store names and sale numbers, so no two calls in one run
    // produce the same number.
    int m_seq = 0;

    Company &co() { return *m_co; }
    // The counter goes up before use, so the first number ends in "1" and a later call never
    // repeats an earlier one.
    QString nextNo() { return u"CGD20260303090507"_s + QString::number(++m_seq); }
    // Returns the new supplier's id as a string; the contact and telephone are fixed, and
    // savedAndEdited reads the telephone back.
    QString makeSupplier(Company &c, const QString &name)
    {
        return c
            .ok(u"supplier/saveSupplier"_s,
                {{u"name"_s, name}, {u"contact"_s, u"赵六"_s}, {u"telephone"_s, u"13900000000"_s}})
            .toString();
    }
    // Saves a fresh order with the next number from the fixture supplier, as the given member when
    // `as` is set.
    QString newOrder(const QJsonArray &lines, Company *as = nullptr)
    {
        return (as ? *as : co()).ok(u"purchase/saveOrders"_s, saveArgs(order(nextNo(), m_supplier, lines))).toString();
    }
    QJsonObject get(const QString &id) { return co().ok(u"purchase/getOrders"_s, {{u"ordersId"_s, id}}).toObject(); }
    int stateOf(const QString &id) { return get(id).value(u"state"_s).toInt(); }
    // Sends the order id and always the main warehouse. Actions other than stock-in get the
    // warehouse too, so this one helper serves every transition.
    HttpAnswer act(const QString &action, const QString &id, Company *as = nullptr)
    {
        return (as ? *as : co()).call(action, {{u"ordersId"_s, id}, {u"warehouseId"_s, m_wh}});
    }
    // Base units in stock and the average cost per base unit (cents).
    std::pair<double, double> balance(const QString &goodsId, const QString &warehouseId)
    {
        // The table keeps remain_count scaled by 10000 and cost_price by 10. A row of 340000 and
        // 6412 reads back as 34 个 at 641.2 cents. Goods never booked into the warehouse have no
        // row and read as {0, 0}.
        auto row = m_b->db().selectOne(u"SELECT remain_count, cost_price FROM stock_balances "
                                       "WHERE company_id = ? AND goods_id = ? AND warehouse_id = ?"_s,
            {co().id, goodsId, warehouseId});
        if (!row)
            return {0, 0};
        return {row->value(u"remain_count"_s).toLongLong() / 10000.0, row->value(u"cost_price"_s).toLongLong() / 10.0};
    }
    // Drives a new order of 1 箱 of cola to `target`.
    QString orderIn(int target)
    {
        // One 箱 at 1200 cents is 12 个 in base units, the 12 that lifecycle expects to move in and
        // out.
        const QString id = newOrder({line(m_cola, u"可乐"_s, u"箱"_s, 1, 1200)});
        // Target -1 voids the order straight from state 0 and skips the loop.
        if (target == -1) {
            act(u"purchase/deleteOrders"_s, id);
            return id;
        }
        // Each step is tried only while the order is short of the target, and `reached` serves
        // only to bound the loop at three steps. Target 0 runs nothing; target 9 runs approve
        // (0→1), stock-in (1→2) and complete (2→9).
        const QStringList path{u"purchase/approvedOrders"_s, u"purchase/intoStock"_s, u"purchase/completeOrders"_s};
        const QList<int> reached{1, 2, 9};
        for (int i = 0; i < reached.size() && stateOf(id) != target; ++i) {
            const HttpAnswer a = act(path[i], id);
            // A failed step is only logged. Callers check the state they got, as lifecycle does
            // before acting.
            if (!a.errCode().isEmpty())
                qWarning() << a.json;
        }
        return id;
    }
    // Leaves the order approved and stocked into the main warehouse, in state 2 with its goods
    // counted in the balance.
    QString stockedOrder(const QJsonArray &lines)
    {
        const QString id = newOrder(lines);
        act(u"purchase/approvedOrders"_s, id);
        const HttpAnswer a = act(u"purchase/intoStock"_s, id);
        if (!a.errCode().isEmpty())
            qWarning() << a.json;
        return id;
    }
    // Sells `count` 个 of `goodsId` out of 主仓; the sales order's id.
    QString sell(const QString &goodsId, double count)
    {
        // Each sale goes to a store of its own, named with the shared counter, and sells at 900
        // cents per 个 in base units. After approval it ships from the main warehouse, so the goods
        // leave the balance the purchase filled.
        const QString store = makeStore(co(), u"便利店"_s + QString::number(++m_seq));
        const double total = count * 900;
        const QJsonObject data{{u"orders_no"_s, QString(u"XSD2026"_s + QString::number(++m_seq))},
            {u"orders_date"_s, 1772500000000.0}, {u"receiver_id"_s, store},
            {u"orders_goods"_s,
                QJsonArray{QJsonObject{{u"goods_id"_s, goodsId}, {u"goods_name"_s, u"x"_s}, {u"goods_unit"_s, u"个"_s},
                    {u"goods_cnt"_s, count}, {u"goods_price"_s, 900}, {u"total_money"_s, total}}}},
            {u"goods_total_count"_s, count}, {u"goods_total_money"_s, total}, {u"orders_total_money"_s, total}};
        // sureOk is sent with the sale, and ok() is used for save, approval and stock-out alike,
        // so a refused sale shows up at that call.
        const QString id
            = co().ok(u"orders/saveOrders"_s, {{u"ordersId"_s, u""_s}, {u"data"_s, data}, {u"sureOk"_s, true}})
                  .toString();
        co().ok(u"orders/approvedOrders"_s, {{u"ordersId"_s, id}});
        co().ok(u"orders/outStock"_s, {{u"ordersId"_s, id}, {u"warehouseId"_s, m_wh}});
        return id;
    }

private Q_SLOTS:
    // Runs once before every slot. The cola starts with 1000 个 in the main warehouse, which lets
    // lifecycle's orders move stock without running out.
    void initTestCase()
    {
        m_b = std::make_unique<TestBackend>();
        QVERIFY2(m_b->ok(), qPrintable(m_b->error()));
        m_co = std::make_unique<Company>(makeCompany(*m_b, u"甲公司"_s, u"sara"_s));
        m_wh = makeWarehouse(co(), u"主仓"_s);
        m_supplier = makeSupplier(co(), u"华东饮料批发"_s);
        m_cola = makeGoods(co(), u"可乐"_s, u"KL-1"_s, m_wh, 1000);
        QVERIFY(!m_cola.isEmpty() && !m_supplier.isEmpty());
    }

    // Runs after every test function and every data row, so a row that leaves the ledger or the
    // kept counts off fails right there, not in some later test.
    void cleanup()
    {
        const QString off = ledgerMismatch(m_b->db());
        QVERIFY2(off.isEmpty(), qPrintable(off));
        const QString miscounted = countsMismatch(m_b->db());
        QVERIFY2(miscounted.isEmpty(), qPrintable(miscounted));
        const QString stockMiscounted = stockCountsMismatch(m_b->db());
        QVERIFY2(stockMiscounted.isEmpty(), qPrintable(stockMiscounted));
    }

    // Crosses 5 actions with 5 states into 25 rows; any pair missing from `allowed` expects -2.
    // For example, "cancelOrders from 9" finds no 9 in {{2, 1}} and expects a refusal. The row
    // name keeps only the part after the slash, e.g. "intoStock from 1".
    void lifecycle_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("to"); // -2: refused as a changed state
        // -1 is the voided state; 9 is reached only through completion.
        const QList<int> states{0, 1, 2, 9, -1};
        const QList<std::pair<QString, QHash<int, int>>> allowed{
            {u"purchase/approvedOrders"_s, {{0, 1}}},
            {u"purchase/intoStock"_s, {{1, 2}}},
            {u"purchase/cancelOrders"_s, {{2, 1}}},
            {u"purchase/completeOrders"_s, {{2, 9}}},
            {u"purchase/deleteOrders"_s, {{0, -1}, {1, -1}, {2, -1}, {9, -1}}},
        };
        for (const auto &[action, moves] : allowed) {
            for (int from : states) {
                QTest::addRow("%s from %d", qPrintable(action.section(u'/', 1)), from)
                    << from << action << moves.value(from, -2);
            }
        }
    }

    // Every allowed change once, every other refused without effect; the
    // stock follows: 12 个 in at stock-in, out again at undo and at voiding.
    void lifecycle()
    {
        QFETCH(int, from);
        QFETCH(QString, action);
        QFETCH(int, to);
        // Every row starts from a new order, so no two rows share an order, though they share the
        // cola balance.
        const QString id = orderIn(from);
        QCOMPARE(stateOf(id), from);
        // Taken after orderIn, so the 12 个 booked while reaching states 2 or 9 are already in
        // `before`.
        const double before = balance(m_cola, m_wh).first;
        const HttpAnswer a = act(action, id);
        if (to == -2) {
            QCOMPARE(a.errCode(), u"invalid-state"_s);
            QCOMPARE(stateOf(id), from);
            QCOMPARE(balance(m_cola, m_wh).first, before);
            return;
        }
        QCOMPARE(a.errCode(), QString());
        QCOMPARE(stateOf(id), to);
        // Stock sits in the warehouse only in states 2 and 9. Deleting from 9 goes from in to out,
        // giving before − 12; intoStock from 1 gives before + 12; approving 0→1 leaves the balance
        // as it was.
        const bool wasIn = from == 2 || from == 9;
        const bool isIn = to == 2 || to == 9;
        QCOMPARE(balance(m_cola, m_wh).first, before + (isIn && !wasIn ? 12 : 0) - (wasIn && !isIn ? 12 : 0));
        const QJsonObject o = get(id);
        // The stock-in link and its id list exist only while the goods are in; undo and voiding
        // must remove both.
        QCOMPARE(o.contains(u"rel_stock_id"_s), isIn);
        QCOMPARE(o.value(u"stock_ids"_s).toArray().size(), isIn ? 1 : 0);
        // The same change again is refused and books nothing.
        QCOMPARE(act(action, id).errCode(), u"invalid-state"_s);
        QCOMPARE(stateOf(id), to);
    }

    // Two purchases at different prices average the cost; a sale leaves at
    // that average; undoing the second purchase takes its 24 个 back out and
    // leaves the average as it was.
    void movingAverageCost()
    {
        // Made with no stock, so the averages below start from an empty balance.
        const QString tea = makeGoods(co(), u"红茶"_s, u"HC-1"_s, m_wh, 0);
        const QString first = stockedOrder({line(tea, u"红茶"_s, u"个"_s, 10, 500)});
        QCOMPARE(balance(tea, m_wh), std::make_pair(10.0, 500.0));
        // 2 箱 at 84 元 the 箱: 24 个 at 7 元.
        const QString second = stockedOrder({line(tea, u"红茶"_s, u"箱"_s, 2, 8400)});
        QCOMPARE(stateOf(second), 2);
        QCOMPARE(balance(tea, m_wh), std::make_pair(34.0, 641.2)); // (10×500 + 24×700) / 34

        // The stock-in record: kind 2 in base units, linked to the order.
        const QJsonObject o = get(second);
        // Looks up the stream by the order's stock id, which must give exactly one record of kind
        // 2 naming the stored supplier.
        const QJsonArray rec
            = co().list(u"stock/listStockStream"_s, {{u"stockIds"_s, QJsonArray{o[u"rel_stock_id"_s]}}});
        QCOMPARE(rec.size(), 1);
        QCOMPARE(rec[0][u"opt_type"_s].toInt(), 2);
        QCOMPARE(rec[0][u"rel_extend"_s][u"name"_s].toString(), u"华东饮料批发"_s);
        // The order's line is rewritten at stock-in with its base count (2 箱 = 24) and the average
        // cost that resulted.
        const QJsonObject stocked = o[u"orders_goods"_s][0].toObject();
        QCOMPARE(stocked[u"base_cnt"_s].toDouble(), 24.0);
        QCOMPARE(stocked[u"cost_price"_s].toDouble(), 641.2);

        // Selling 5 of 34 leaves 29; a sale takes stock out at the current average and does not
        // change it.
        const QString sale = sell(tea, 5);
        const QJsonObject sold = co().ok(u"orders/getOrders"_s, {{u"ordersId"_s, sale}}).toObject();
        QCOMPARE(sold[u"orders_goods"_s][0][u"cost_price"_s].toDouble(), 641.2);
        QCOMPARE(balance(tea, m_wh), std::make_pair(29.0, 641.2));

        // Undo takes back all 24 个 of the second order, 29 − 24 = 5. The average stays 641.2, not
        // the 500 of the first purchase.
        QCOMPARE(act(u"purchase/cancelOrders"_s, second).errCode(), QString());
        QCOMPARE(balance(tea, m_wh), std::make_pair(5.0, 641.2));
        const QJsonObject undone = get(second);
        QCOMPARE(undone[u"state"_s].toInt(), 1);
        QVERIFY(!undone.contains(u"rel_stock_id"_s));
        // Undo also strips the booked cost from the order's line, along with the stock link.
        QVERIFY(!undone[u"orders_goods"_s][0].toObject().contains(u"cost_price"_s));
        // Put in again, it books anew and averages again.
        QCOMPARE(act(u"purchase/intoStock"_s, second).errCode(), QString());
        QCOMPARE(balance(tea, m_wh).first, 29.0);
        QCOMPARE(stateOf(first), 2);
    }

    // Eight clients put orders of goods never stocked before into a new
    // warehouse at once, so their first stock-ins make balance rows (and
    // raise the stock pages' counts) side by side, several racing for the
    // same row: every one passes, the stock is all there, and cleanup()
    // finds the ledger and the kept counts right.
    void concurrentFirstStockIns()
    {
        // A warehouse of its own, so no balance row exists yet for any goods in it.
        const QString wh = makeWarehouse(co(), u"新仓"_s);
        QStringList goods;
        for (int i = 0; i < 12; ++i) {
            // The goods are registered with no stock in the main warehouse; all the stock-ins
            // below go into the new one.
            goods.append(makeGoods(co(), u"新品"_s + QString::number(i), u"XP-"_s + QString::number(i), m_wh, 0));
            // Seconds apart, so the goods fall in different blocks of the
            // stock pages' counts.
            m_b->db().exec(u"UPDATE goods SET create_time = create_time - ? WHERE _id = ?"_s, {i * 3000, goods[i]});
        }
        QStringList orders;
        // In 32 orders, line k takes goods (n × 5 + k × 7) mod 12. The offsets k × 7 mod 12 are 0,
        // 7, 2, 9, so each order names four different goods. Across orders the same goods recur,
        // which makes the threads race for the same rows. Thirty-two orders of four lines at 1 个
        // each is 128 个.
        for (int n = 0; n < 32; ++n) {
            QJsonArray lines;
            for (int k = 0; k < 4; ++k)
                lines.append(line(goods[(n * 5 + k * 7) % goods.size()], u"新品"_s, u"个"_s, 1, 100));
            orders.append(newOrder(lines));
            // Approved beforehand on this thread, so the threads only race on stock-in.
            QCOMPARE(act(u"purchase/approvedOrders"_s, orders.last()).errCode(), QString());
        }
        std::atomic<int> failed{0};
        std::vector<std::thread> clients;
        // Thread t takes orders t, t + 8, t + 16 and t + 24: four orders each, none taken twice.
        for (int t = 0; t < 8; ++t) {
            clients.emplace_back([&, t] {
                for (int i = t; i < orders.size(); i += 8) {
                    const HttpAnswer a
                        = co().call(u"purchase/intoStock"_s, {{u"ordersId"_s, orders[i]}, {u"warehouseId"_s, wh}});
                    // A failure is either a non-200 status or an error code. Only the first is
                    // logged, though every one is counted.
                    if ((a.status != 200 || !a.errCode().isEmpty()) && failed++ == 0)
                        qWarning() << "stock-in failed:" << a.status << a.json;
                }
            });
        }
        for (auto &c : clients)
            c.join();
        QCOMPARE(failed.load(), 0);
        double total = 0;
        for (const QString &g : std::as_const(goods))
            total += balance(g, wh).first;
        // Adds the new warehouse's balances over all 12 goods, which must hold all 128 个.
        QCOMPARE(total, 128.0);
    }

    // Once a sale has taken the goods, neither undo nor voiding can take the
    // purchase back: refused with the goods' name, nothing changed.
    void undoRefusedWhenStockHasGone()
    {
        // New goods with no stock, so the 10 bought are the only ones there.
        const QString juice = makeGoods(co(), u"橙汁"_s, u"CZ-1"_s, m_wh, 0);
        const QString id = stockedOrder({line(juice, u"橙汁"_s, u"个"_s, 10, 300)});
        // Eight of the ten leave, so taking the purchase back would need 10 个 when only 2 remain.
        sell(juice, 8);
        for (const QString &action : {u"purchase/cancelOrders"_s, u"purchase/deleteOrders"_s}) {
            const HttpAnswer a = act(action, id);
            QCOMPARE(a.errCode(), u"stock-insufficient"_s);
            // The message must name the goods, which lets the page tell the user which item blocks
            // the undo.
            QVERIFY2(a.json[u"errMsg"_s].toString().contains(u"橙汁"_s), qPrintable(a.json[u"errMsg"_s].toString()));
            QCOMPARE(stateOf(id), 2);
            QCOMPARE(balance(juice, m_wh).first, 2.0);
        }
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QJsonObject>("change"); // keys over a good order
        QTest::addColumn<QString>("code");
        auto lines = [&](const QJsonObject &l) { return QJsonObject{{u"orders_goods"_s, QJsonArray{l}}}; };
        // Count × price is 600, but the line claims 900.
        QJsonObject wrongTotal = line(u"*"_s, u"可乐"_s, u"个"_s, 2, 300);
        wrongTotal.insert(u"total_money"_s, 900);
        QTest::addRow("line total") << lines(wrongTotal) << u"invalid-param"_s;
        // The header disagrees with the 600 its lines add up to; the order total moves with it, so
        // only that mismatch is wrong.
        QTest::addRow("goods total") << QJsonObject{{u"goods_total_money"_s, 999}, {u"orders_total_money"_s, 999}}
                                     << u"invalid-param"_s;
        QTest::addRow("count") << QJsonObject{{u"goods_total_count"_s, 7}} << u"invalid-param"_s;
        QTest::addRow("order total") << QJsonObject{{u"orders_total_money"_s, 1}} << u"invalid-param"_s;
        // The total −4400 is 600 − 5000, consistent with the discount, so only the rule that a
        // discount may not exceed the goods can refuse it.
        QTest::addRow("discount above goods")
            << QJsonObject{{u"orders_discount_money"_s, 5000}, {u"orders_total_money"_s, -4400}} << u"invalid-param"_s;
        QTest::addRow("no lines") << QJsonObject{{u"orders_goods"_s, QJsonArray{}}} << u"invalid-param"_s;
        QTest::addRow("no supplier") << QJsonObject{{u"supplier_id"_s, u""_s}} << u"invalid-param"_s;
        // Well formed but naming no record, so the answer is not-found rather than invalid-param,
        // as with the unknown goods below.
        QTest::addRow("unknown supplier")
            << QJsonObject{{u"supplier_id"_s, u"0123456789abcdef01234567"_s}} << u"not-found"_s;
        QTest::addRow("negative count") << lines(line(u"*"_s, u"可乐"_s, u"个"_s, -1, 300)) << u"invalid-param"_s;
        // An empty goods id marks a typed line not tied to any goods, which a purchase order
        // refuses.
        QTest::addRow("free text line") << lines(line(u""_s, u"随手写的"_s, u"个"_s, 1, 300)) << u"invalid-param"_s;
        // 桶 is not among the cola's units (个 and 箱).
        QTest::addRow("unknown unit") << lines(line(u"*"_s, u"可乐"_s, u"桶"_s, 1, 300)) << u"invalid-param"_s;
        QTest::addRow("unknown goods") << lines(line(u"0123456789abcdef01234567"_s, u"可乐"_s, u"个"_s, 1, 300))
                                       << u"not-found"_s;
    }

    // A bad order is refused and stores nothing (a goods id "*" stands for
    // the fixture's goods).
    void saveRefusals()
    {
        QFETCH(QJsonObject, change);
        QFETCH(QString, code);
        // The order built here is valid; only the row's overrides make it bad.
        QJsonObject data = order(nextNo(), m_supplier, {line(m_cola, u"可乐"_s, u"个"_s, 2, 300)});
        for (auto it = change.begin(); it != change.end(); ++it)
            data.insert(it.key(), it.value());
        QJsonArray lines = data[u"orders_goods"_s].toArray();
        // Rows cannot know the cola's id when the data is built, so "*" is swapped for it on each
        // line here.
        for (int i = 0; i < lines.size(); ++i) {
            QJsonObject l = lines[i].toObject();
            if (l[u"goods_id"_s].toString() == u"*"_s)
                l.insert(u"goods_id"_s, m_cola);
            lines[i] = l;
        }
        data.insert(u"orders_goods"_s, lines);
        // Counts every purchase order across companies before and after the call; an equal count
        // shows the refusal stored nothing.
        const qint64 before
            = m_b->db().selectOne(u"SELECT COUNT(*) AS n FROM purchase_orders"_s)->value(u"n"_s).toLongLong();
        const HttpAnswer a = co().call(u"purchase/saveOrders"_s, saveArgs(data));
        QCOMPARE(a.errCode(), code);
        QVERIFY(!a.json[u"errMsg"_s].toString().isEmpty());
        QCOMPARE(
            m_b->db().selectOne(u"SELECT COUNT(*) AS n FROM purchase_orders"_s)->value(u"n"_s).toLongLong(), before);
    }

    // What the page reads back: the supplier from its record, the maker's
    // name from the membership, the lines and sums as sent; edits keep the
    // number and stop once the goods are in stock.
    void savedAndEdited()
    {
        const QString no = nextNo();
        // 2 箱 at 1250.5 with 100 off and 50 fee comes to 2501 + 50 − 100 = 2451 cents.
        QJsonObject data = order(no, m_supplier, {line(m_cola, u"可乐"_s, u"箱"_s, 2, 1250.5)}, 100, 50);
        const QString id = co().ok(u"purchase/saveOrders"_s, saveArgs(data)).toString();
        QJsonObject o = get(id);
        QCOMPARE(o[u"orders_no"_s].toString(), no);
        // The page sent its own supplier name; the reply must carry the name and telephone from
        // the supplier record.
        QCOMPARE(o[u"supplier"_s][u"name"_s].toString(), u"华东饮料批发"_s);
        QCOMPARE(o[u"supplier"_s][u"telephone"_s].toString(), u"13900000000"_s);
        // create_uname went out empty and comes back as the logged-in member's name.
        QCOMPARE(o[u"create_uname"_s].toString(), u"sara"_s);
        QCOMPARE(o[u"remark"_s].toString(), u"尽快到货"_s);
        QCOMPARE(o[u"orders_total_money"_s].toDouble(), 2451.0);
        QCOMPARE(o[u"orders_goods_count"_s].toDouble(), 2.0);
        QCOMPARE(o[u"orders_goods"_s][0][u"goods_price"_s].toDouble(), 1250.5);
        QCOMPARE(o[u"settle_state"_s].toInt(), 0);
        // Nothing is paid yet, so all of the total is still owed and settle_state is 0.
        QCOMPARE(o[u"unsettle_money"_s].toDouble(), 2451.0);

        act(u"purchase/approvedOrders"_s, id);
        // The edit sends a new number, but the stored number stays as it was; the remark does
        // change.
        data.insert(u"orders_no"_s, u"CGD-changed"_s);
        data.insert(u"remark"_s, u"改过"_s);
        QCOMPARE(co().ok(u"purchase/saveOrders"_s, saveArgs(data, id)).toString(), id);
        o = get(id);
        QCOMPARE(o[u"orders_no"_s].toString(), no);
        QCOMPARE(o[u"remark"_s].toString(), u"改过"_s);
        QCOMPARE(o[u"approved_uname"_s].toString(), u"sara"_s);
        QCOMPARE(o[u"state"_s].toInt(), 1);

        act(u"purchase/intoStock"_s, id);
        // Editing is refused once stocked (state 2) and again once voided.
        QCOMPARE(co().call(u"purchase/saveOrders"_s, saveArgs(data, id)).errCode(), u"invalid-state"_s);
        act(u"purchase/deleteOrders"_s, id);
        QCOMPARE(co().call(u"purchase/saveOrders"_s, saveArgs(data, id)).errCode(), u"invalid-state"_s);
    }

    // A number already held gets a suffix; the same request again (a retry
    // after a lost answer) and a replayed idempotency key give the first id.
    void numbersAndReplays()
    {
        const QString no = nextNo();
        const QJsonObject data = order(no, m_supplier, {line(m_cola, u"可乐"_s, u"个"_s, 1, 100)});
        const QString first = co().ok(u"purchase/saveOrders"_s, saveArgs(data)).toString();
        // Identical data sent twice returns the first id, not a second order.
        QCOMPARE(co().ok(u"purchase/saveOrders"_s, saveArgs(data)).toString(), first);
        QJsonObject other = data;
        other.insert(u"remark"_s, u"另一张"_s);
        // Same number, different content: a new order whose number gets the suffix "-2".
        const QString second = co().ok(u"purchase/saveOrders"_s, saveArgs(other)).toString();
        QVERIFY(second != first);
        QCOMPARE(get(second)[u"orders_no"_s].toString(), no + u"-2"_s);

        // Goes past the helpers with raw HTTP so it can send the same Idempotency-Key twice. The
        // second answer must carry the id of the first.
        const QJsonObject body{{u"action"_s, u"purchase/saveOrders"_s},
            {u"data"_s, saveArgs(order(nextNo(), m_supplier, {line(m_cola, u"可乐"_s, u"个"_s, 1, 100)}))},
            {u"companyId"_s, co().id}};
        httplib::Client c("127.0.0.1", m_b->port());
        const httplib::Headers h{{"Authorization", "Bearer " + co().token.toStdString()}, {"Idempotency-Key", "po-1"}};
        const std::string text = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        auto r1 = c.Post("/v1/functions/dorvi", h, text, "application/json");
        auto r2 = c.Post("/v1/functions/dorvi", h, text, "application/json");
        QVERIFY(r1 && r2);
        const QString id1 = QJsonDocument::fromJson(QByteArray::fromStdString(r1->body))[u"data"_s].toString();
        QVERIFY(!id1.isEmpty());
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(r2->body))[u"data"_s].toString(), id1);
    }

    // A member reads and acts on their own orders only, and without
    // cost-price sees no stock-in costs; another company's ids are unknown.
    void scopeMaskingAndOtherCompanies()
    {
        // The company admin's order, stocked, which the clerk must not see or act on.
        const QString adminOrder = stockedOrder({line(m_cola, u"可乐"_s, u"个"_s, 3, 100)});
        // The clerk gets query, create, approve and stock-in on purchase orders, but no cost-price
        // or query-all.
        Company clerk = addMemberWith(*m_b, co(), u"clerk"_s,
            {u"purchase-orders-query"_s, u"purchase-orders-create"_s, u"purchase-orders-approve"_s,
                u"purchase-orders-intostock"_s});
        const QString own = newOrder({line(m_cola, u"可乐"_s, u"个"_s, 2, 100)}, &clerk);
        QCOMPARE(act(u"purchase/approvedOrders"_s, own, &clerk).errCode(), QString());
        QCOMPARE(act(u"purchase/intoStock"_s, own, &clerk).errCode(), QString());
        const QJsonObject mine = clerk.ok(u"purchase/getOrders"_s, {{u"ordersId"_s, own}}).toObject();
        // The clerk stocked this order and can read it, yet its booked cost comes back null; the
        // admin reads a number.
        QVERIFY(mine[u"orders_goods"_s][0][u"cost_price"_s].isNull());
        QVERIFY(get(own)[u"orders_goods"_s][0][u"cost_price"_s].isDouble());
        // Another member's order is answered as not-found, not forbidden, so the clerk cannot tell
        // that it exists.
        QCOMPARE(clerk.call(u"purchase/getOrders"_s, {{u"ordersId"_s, adminOrder}}).errCode(), u"not-found"_s);
        // The stock-in records of the detail page: their own order's only.
        auto records = [&](const QString &orderId) {
            const QJsonValue rec = get(orderId)[u"rel_stock_id"_s];
            return clerk.list(u"stock/listStockStream"_s, {{u"stockIds"_s, QJsonArray{rec}}}).size();
        };
        QCOMPARE(records(own), 1);
        QCOMPARE(records(adminOrder), 0);
        // Completing the admin's order and cancelling the clerk's own order both come back
        // forbidden; the clerk holds no code for either action.
        QCOMPARE(act(u"purchase/completeOrders"_s, adminOrder, &clerk).errCode(), u"forbidden"_s);
        const QJsonArray listed = clerk.list(u"purchase/listOrders"_s, {{u"pageNo"_s, 1}, {u"pageSize"_s, 100}});
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0][u"_id"_s].toString(), own);
        QCOMPARE(clerk.call(u"purchase/cancelOrders"_s, {{u"ordersId"_s, own}}).errCode(), u"forbidden"_s);

        Company other = makeCompany(*m_b, u"乙公司"_s, u"otto"_s);
        const QString otherWh = makeWarehouse(other, u"乙仓"_s);
        const QString otherSupplier = makeSupplier(other, u"乙的供应商"_s);
        // To another company this id is unknown, both for reading and for each change.
        for (const QString &action : {u"purchase/getOrders"_s, u"purchase/approvedOrders"_s, u"purchase/cancelOrders"_s,
                 u"purchase/deleteOrders"_s})
            QCOMPARE(other.call(action, {{u"ordersId"_s, adminOrder}}).errCode(), u"not-found"_s);
        // The supplier exists, but in another company, so for this company it is not-found.
        QCOMPARE(co().call(u"purchase/saveOrders"_s,
                         saveArgs(order(nextNo(), otherSupplier, {line(m_cola, u"可乐"_s, u"个"_s, 1, 100)})))
                     .errCode(),
            u"not-found"_s);
        const QString approved = orderIn(1);
        // The approved order stays in state 1 after both refusals: a warehouse of another company
        // is not-found, an empty one invalid-param.
        QCOMPARE(co().call(u"purchase/intoStock"_s, {{u"ordersId"_s, approved}, {u"warehouseId"_s, otherWh}}).errCode(),
            u"not-found"_s);
        QCOMPARE(co().call(u"purchase/intoStock"_s, {{u"ordersId"_s, approved}, {u"warehouseId"_s, u""_s}}).errCode(),
            u"invalid-param"_s);
        QCOMPARE(stateOf(approved), 1);
    }

    // A purchase order's prices are purchase prices: a member without
    // bid-price reads none of them, nor the totals made of them, by id, in
    // the list, in the export or in a payment settling the order; quantities
    // and what was paid stay.
    void purchasePricesNeedBidPrice_data()
    {
        // Every reader row gets query-all, so the admin's order is in reach and only the price
        // masking differs between rows.
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("seesPrices");
        const QStringList reader{u"purchase-orders-query"_s, u"purchase-orders-query-all"_s, u"purchase-orders-create"_s,
            u"payment-orders-query"_s};
        QTest::newRow("reader") << reader << false;
        QTest::newRow("cost-price is not enough") << reader + QStringList{u"cost-price"_s} << false;
        QTest::newRow("with bid-price") << reader + QStringList{u"bid-price"_s} << true;
    }

    void purchasePricesNeedBidPrice()
    {
        QFETCH(QStringList, codes);
        QFETCH(bool, seesPrices);
        // 3 个 at 150 is 450 and 1 箱 at 1700 is 1700; with 50 fee and 100 off the total is 2100
        // cents. The count is 3 + 1 = 4.
        const QString no = nextNo();
        const QString id
            = co().ok(u"purchase/saveOrders"_s,
                      saveArgs(order(no, m_supplier,
                          {line(m_cola, u"可乐"_s, u"个"_s, 3, 150), line(m_cola, u"可乐"_s, u"箱"_s, 1, 1700)}, 100,
                          50)))
                  .toString();
        // A new member for each row, named with the shared counter so names never repeat.
        Company reader = addMemberWith(*m_b, co(), u"reader"_s + QString::number(++m_seq), codes);

        const QJsonObject byId = reader.ok(u"purchase/getOrders"_s, {{u"ordersId"_s, id}}).toObject();
        QCOMPARE(byId[u"goods_total_count"_s].toDouble(), 4.0);
        // Discount and paid amounts are not purchase prices and stay visible to every reader.
        QCOMPARE(byId[u"orders_discount_money"_s].toDouble(), 100.0);
        QCOMPARE(byId[u"settle_money"_s].toDouble(), 0.0);
        const QJsonArray listed = reader.list(u"purchase/listOrders"_s, {{u"ordersNo"_s, no}});
        QCOMPARE(listed.size(), 1);
        // The same masking must hold for the detail by id and for the list row.
        for (const QJsonObject &o : {byId, listed[0].toObject()}) {
            for (const QString &key : {u"goods_total_money"_s, u"orders_total_money"_s})
                QCOMPARE(o[key].isNull(), !seesPrices);
            for (const QJsonValue &l : o[u"orders_goods"_s].toArray()) {
                QVERIFY(l[u"goods_cnt"_s].isDouble());
                QCOMPARE(l[u"goods_price"_s].isNull(), !seesPrices);
                QCOMPARE(l[u"total_money"_s].isNull(), !seesPrices);
            }
        }
        if (seesPrices)
            QCOMPARE(byId[u"orders_total_money"_s].toDouble(), 450 + 1700 + 50 - 100.0);
        // Saving back what was shown would wipe prices that were only hidden:
        // such a member may not rewrite a stored order, which stays as it was.
        if (!seesPrices) {
            // Masked fields come back null, so sending `shown` back would store nulls over real
            // prices.
            QJsonObject shown = byId;
            shown.insert(u"remark"_s, u"改过"_s);
            QCOMPARE(reader.call(u"purchase/saveOrders"_s, saveArgs(shown, id)).errCode(), u"forbidden"_s);
            const QJsonObject kept = get(id);
            QCOMPARE(kept[u"orders_total_money"_s].toDouble(), 450 + 1700 + 50 - 100.0);
            QCOMPARE(kept[u"orders_goods"_s][0][u"goods_price"_s].toDouble(), 150.0);
            QVERIFY(kept[u"remark"_s].toString() != u"改过"_s);
        }

        // A payment of part of the order: its rows keep what it pays on the
        // order, not the order's total nor what was owed.
        const QString payment = co().ok(u"settle/createPaymentOrders"_s,
                                        {{u"data"_s,
                                            QJsonObject{{u"payee_type"_s, 2}, {u"payee_id"_s, m_supplier},
                                                {u"settle_type"_s, 20}, {u"payment_date"_s, 1772500000000.0},
                                                {u"payment_no"_s, QString(u"FKD"_s + no)},
                                                {u"orders_list"_s,
                                                    QJsonArray{QJsonObject{{u"orders_id"_s, id},
                                                        {u"orders_type"_s, u"purchase"_s}, {u"settle_money"_s, 300}}}},
                                                {u"payment_money"_s, 300}, {u"discount_money"_s, 0},
                                                {u"payment_type"_s, 13}, {u"remark"_s, u""_s}}}})
                                    .toString();
        QVERIFY(!payment.isEmpty());
        const QJsonObject paid
            = reader.ok(u"settle/getPaymentOrdersDetail"_s, {{u"paymentId"_s, payment}}).toObject();
        QCOMPARE(paid[u"payment_money"_s].toDouble(), 300.0);
        const QJsonObject row = paid[u"orders_list"_s][0].toObject();
        // The row keeps the 300 this payment settles and the count of 4; the order total and the
        // amount owed follow the price masking.
        QCOMPARE(row[u"settle_money"_s].toDouble(), 300.0);
        QCOMPARE(row[u"orders_goods_cnt"_s].toDouble(), 4.0);
        for (const QString &key : {u"orders_total_money"_s, u"should_settle_money"_s})
            QCOMPARE(row[key].isNull(), !seesPrices);
        if (seesPrices)
            QCOMPARE(row[u"should_settle_money"_s].toDouble(), 450 + 1700 + 50 - 100.0);
        // The payment is removed again, and its removal must succeed.
        QCOMPARE(co().call(u"settle/deletePaymentOrders"_s, {{u"paymentId"_s, payment}}).errCode(), QString());

        // The detail export: 订单金额 (4), 单价 (15) and 金额小计 (16) are
        // empty cells, the quantities (14) are there.
        const QList<QStringList> rows = exportedRows(
            *m_b, reader.call(u"purchase/exportOrders"_s, {{u"ordersNo"_s, no}, {u"hasDetail"_s, true}}));
        // (A row ends at its last filled cell.)
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].value(14), u"3"_s);
        // Export money is in yuan: 2100 cents shows as 21, 150 as 1.5 and 1700 as 17. The first
        // detail row is the 3 个 line, the second the 箱 line.
        QCOMPARE(rows[1].value(4), seesPrices ? u"21"_s : QString());
        QCOMPARE(rows[1].value(15), seesPrices ? u"1.5"_s : QString());
        QCOMPARE(rows[2].value(16), seesPrices ? u"17"_s : QString());
    }

    // The list's filters, and the export of the same filter read back with a
    // spreadsheet reader: one row per order, or per line with the detail.
    void listAndExport()
    {
        // A company of its own, so its list and exports hold only the three orders made here.
        Company co2 = makeCompany(*m_b, u"丙公司"_s, u"cora"_s);
        const QString wh = makeWarehouse(co2, u"丙仓"_s);
        const QString sup = makeSupplier(co2, u"丙的供应商"_s);
        const QString goods = makeGoods(co2, u"矿泉水"_s, u"KS-1"_s, wh, 0);
        const qint64 day = 86'400'000;
        const qint64 d0 = 1772467200000; // a local midnight
        QStringList ids;
        // One remark holds what markup must escape.
        const QString markup = u"<急> & \"快\" 'a'"_s;
        // Order i has (i + 1) 个 at 200 plus 1 箱 at 2000, dated at 1 a.m. on day i after d0.
        for (int i = 0; i < 3; ++i) {
            QJsonObject data = order(u"CGD-L"_s + QString::number(i), sup,
                {line(goods, u"矿泉水"_s, u"个"_s, i + 1, 200), line(goods, u"矿泉水"_s, u"箱"_s, 1, 2000)}, 0, 0,
                d0 + i * day + 3600000);
            if (i == 1) {
                data.insert(u"remark"_s, markup);
                data.insert(u"orders_remark"_s, markup);
            }
            ids.append(co2.ok(u"purchase/saveOrders"_s, saveArgs(data)).toString());
        }
        // Only CGD-L2 moves to state 1; the other two stay in state 0.
        co2.ok(u"purchase/approvedOrders"_s, {{u"ordersId"_s, ids[2]}});
        auto listed = [&](const QJsonObject &f) {
            QStringList out;
            for (const QJsonValue &r : co2.list(u"purchase/listOrders"_s, f))
                out.append(r[u"orders_no"_s].toString());
            return out;
        };
        // The list comes back newest date first.
        QCOMPARE(listed({}), (QStringList{u"CGD-L2"_s, u"CGD-L1"_s, u"CGD-L0"_s}));
        QCOMPARE(listed({{u"state"_s, 1}}), QStringList{u"CGD-L2"_s});
        // An empty state array applies no state filter. The lowercase "l1" still finds CGD-L1, so
        // the number match ignores case.
        QCOMPARE(listed({{u"state"_s, QJsonArray{}}, {u"ordersNo"_s, u"l1"_s}}), QStringList{u"CGD-L1"_s});
        // The strings in dateRange are not dates; the result follows startDay and endDay. endDay
        // is the midnight starting day 1, yet L1 at 1 a.m. that day is included, so the end day
        // counts in full and L2 falls outside.
        QCOMPARE(listed({{u"dateRange"_s, QJsonArray{u"a"_s, u"b"_s}}, {u"startDay"_s, double(d0)},
                     {u"endDay"_s, double(d0 + day)}}),
            (QStringList{u"CGD-L1"_s, u"CGD-L0"_s}));
        QCOMPARE(listed({{u"supplierId"_s, sup}, {u"settleState"_s, u"unsettle"_s}}).size(), 3);
        // Page 2 of size 2 holds the third order alone, while totalCount still counts all 3.
        const HttpAnswer page = co2.call(u"purchase/listOrders"_s, {{u"pageNo"_s, 2}, {u"pageSize"_s, 2}});
        QCOMPARE(page.json[u"totalCount"_s].toInt(), 3);
        QCOMPARE(page.json[u"data"_s].toArray().size(), 1);

        // An empty state string, like an empty array, applies no state filter.
        const QJsonObject filter{{u"state"_s, u""_s}, {u"ordersNo"_s, u"CGD-L"_s}};
        HttpAnswer a = co2.call(u"purchase/exportOrders"_s, filter);
        QCOMPARE(a.errCode(), QString());
        QVERIFY(a.json[u"fileName"_s].toString().startsWith(u"进货订单-"_s));
        QList<QStringList> rows = exportedRows(*m_b, a);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].mid(0, 3), (QStringList{u"进货单号"_s, u"下单时间"_s, u"供应商名称"_s}));
        const QJsonArray list = co2.list(u"purchase/listOrders"_s, filter);
        // Export rows follow the list's order for the same filter, and column 4 is the total in
        // cents divided by 100.
        for (int i = 0; i < list.size(); ++i) {
            const QJsonObject o = list[i].toObject();
            QCOMPARE(rows[i + 1][0], o[u"orders_no"_s].toString());
            QCOMPARE(rows[i + 1][2], u"丙的供应商"_s);
            QCOMPARE(rows[i + 1][3].toDouble(), o[u"goods_total_count"_s].toDouble());
            QCOMPARE(rows[i + 1][4].toDouble(), o[u"orders_total_money"_s].toDouble() / 100);
            // The first row is CGD-L2, the only approved order, so its state cell differs from the
            // other two.
            QCOMPARE(rows[i + 1][7], i == 0 ? u"已审核"_s : u"已制单"_s);
        }
        // CGD-L2 is dated an hour past local midnight, so its time reads 01:00:00 in the sheet.
        QCOMPARE(rows[1][1], u"2026-03-05 01:00:00"_s);
        // The second row is CGD-L1, whose remark must read back exactly as saved, markup
        // characters included.
        QCOMPARE(rows[2][9], markup);

        // The detail export of state 1 holds only CGD-L2, one row for each of its two lines.
        a = co2.call(u"purchase/exportOrders"_s, {{u"state"_s, 1}, {u"hasDetail"_s, true}});
        rows = exportedRows(*m_b, a);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1][0], u"CGD-L2"_s);
        // Columns 10 to 16 are name, two blank cells, unit, count, price and subtotal. 3 个 at 200
        // cents shows as price 2 and subtotal 6.
        QCOMPARE(rows[1].mid(10, 7), (QStringList{u"矿泉水"_s, u""_s, u""_s, u"个"_s, u"3"_s, u"2"_s, u"6"_s}));
        QCOMPARE(rows[2][13], u"箱"_s);
    }

    // A large export is read in chunks: every order once, across chunk
    // boundaries that fall among orders of the same date.
    void exportReadsEveryOrderOnce()
    {
        Company big = makeCompany(*m_b, u"丁公司"_s, u"dora"_s);
        const qint64 now = 1772500000000;
        // 450 bare rows are inserted in one transaction, which is faster than saving 450 orders
        // through the API.
        server::Transaction tx(m_b->db());
        for (int i = 0; i < 450; ++i) {
            // Only three distinct dates (now, now − 1000, now − 2000) for 450 rows, so every chunk
            // boundary falls among orders of equal date.
            m_b->db().exec(u"INSERT INTO purchase_orders (_id, company_id, orders_no, orders_date, create_time, "
                           "update_time) VALUES (?, ?, ?, ?, ?, ?)"_s,
                {server::newId(), big.id, QString(u"CGD-B"_s + QString::number(i)), now - (i % 3) * 1000, now, now});
        }
        tx.commit();
        const QList<QStringList> rows = exportedRows(*m_b, big.call(u"purchase/exportOrders"_s, {}));
        // A header plus 450 rows, and 450 distinct numbers, means no order was skipped or read
        // twice across chunks.
        QCOMPARE(rows.size(), 451);
        QSet<QString> numbers;
        for (int i = 1; i < rows.size(); ++i)
            numbers.insert(rows[i][0]);
        QCOMPARE(numbers.size(), 450);
    }
};

// Runs the slots without a GUI application; initTestCase first, then cleanup after each test.
QTEST_GUILESS_MAIN(TstPurchase)
#include "tst_purchase.moc"
