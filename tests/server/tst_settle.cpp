// Receipts and payments against sales and purchase orders: settling in parts and in full,
// reservations of pending receipts (also under concurrent creation), approval
// and void round trips, refusals, numbers and replays, access and tenancy,
// and the balance pages. After every test two books must agree with the
// documents: each order's settled figures with its approved receipt rows, and
// every bucket of every party's balance with a recomputation from the orders
// and receipts themselves.
#include "tests/server/sales_fixture.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <atomic>
#include <random>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

namespace {

// 2026-03-03 09:06:40 on the company's clock (UTC+8).
constexpr qint64 kMarch3 = 1772500000000;
constexpr qint64 kDay = 86'400'000;

// Midnight starting a day on the company's clock.
qint64 midnight(int y, int m, int d)
{
    // Builds 00:00 of the given day at a fixed offset of eight hours east of UTC and returns it in
    // milliseconds since the epoch. Because the offset is fixed, there is no daylight-saving
    // shift, and every day is exactly 24 hours long on this clock.
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone(8 * 3600)).toMSecsSinceEpoch();
}

// Turns an instant into the calendar day it falls on by the company's clock, packed as one
// integer. The cleanup check uses the key `/ 10000` for the year and `/ 100 % 100` for the month.
// An instant at 20:00 UTC is already 04:00 on the next day here, so it gets the next day's key.
qint64 dayKey(qint64 ms)
{
    const QDate d = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(8 * 3600)).date();
    // Packs the date as year·10000 + month·100 + day, so month 3, day 5 of a year Y becomes
    // Y·10000 + 305. These keys sort in calendar order.
    return qint64(d.year()) * 10000 + d.month() * 100 + d.day();
}

// A sales order of one line worth `cents`.
QJsonObject orderData(const QString &no, const QString &storeId, const QString &goodsId, double cents, qint64 date)
{
    // A single line of count 1 whose price, total, original price and original total are all
    // `cents`, at rate 100. The line alone therefore accounts for the whole order amount.
    const QJsonObject line{{u"goods_id"_s, goodsId}, {u"goods_name"_s, u"可乐"_s}, {u"goods_unit"_s, u"个"_s},
        {u"goods_cnt"_s, 1}, {u"goods_price"_s, cents}, {u"total_money"_s, cents}, {u"goods_ori_price"_s, cents},
        {u"total_ori_money"_s, cents}, {u"goods_rate"_s, 100}};
    // The order-level totals all equal `cents`, and both discount and extra fee are zero, so the
    // stored order total is exactly `cents`. That lets each test read an order's open amount
    // straight from the value it passed in.
    return {{u"orders_no"_s, no}, {u"orders_date"_s, double(date)}, {u"orders_type"_s, 1}, {u"receiver_id"_s, storeId},
        {u"orders_goods"_s, QJsonArray{line}}, {u"goods_total_count"_s, 1}, {u"goods_original_money"_s, cents},
        {u"goods_discount_money"_s, 0}, {u"goods_total_money"_s, cents}, {u"orders_discount_money"_s, 0},
        {u"orders_extend_fee"_s, 0}, {u"orders_total_money"_s, cents}};
}

// One row of a receipt: the order it settles and how many cents go against it. The amount is a
// double because amounts carry tenths of a cent (discountSharedOverRows settles an order worth
// 0.3).
struct Alloc {
    QString ordersId;
    // The row's settle amount covers both cash and that row's share of the discount. In
    // settleInPartsAndVoid, a row of 6000 is paid as 5000 cash plus 1000 discount.
    double cents;
};

// A receipt as the editor sends it; the rows' order figures are the
// editor's snapshot, which the server reads again.
QJsonObject receiptData(const QString &no, const QString &storeId, const QList<Alloc> &rows, double money,
    double discount, int settleType = 10, qint64 date = kMarch3)
{
    // Every row carries a zero settled amount, a huge open amount and a placeholder order number.
    // The tests then rely on the server re-reading the real figures: refusals and
    // pendingReceiptsReserve check that its messages quote the true open amounts instead.
    QJsonArray list;
    for (const Alloc &a : rows)
        list.append(
            QJsonObject{{u"orders_id"_s, a.ordersId}, {u"orders_type"_s, u"sales"_s}, {u"orders_no"_s, u"任意"_s},
                {u"settled_money"_s, 0}, {u"unsettle_money"_s, 99999999}, {u"settle_money"_s, a.cents},
                {u"settle_money_val"_s, QString::number(a.cents / 100, 'f', 2)}, {u"remark"_s, u""_s}});
    // A settle type of 21 marks the payer as type 2 and every other type marks it as type 1. The
    // account id is fixed at 10, and refusals swaps in 15 to provoke the unknown-account error.
    // The displayed `settle_money_val` is `cents / 100` to two places, so 6000 is sent as "60.00".
    return {{u"payer_type"_s, settleType == 21 ? 2 : 1}, {u"payer_id"_s, storeId}, {u"payer_name"_s, u"随便"_s},
        {u"settle_type"_s, settleType}, {u"orders_date"_s, double(date)}, {u"orders_no"_s, no},
        {u"orders_list"_s, list}, {u"receipt_money"_s, money}, {u"discount_money"_s, discount}, {u"account_id"_s, 10},
        {u"remark"_s, u"备注"_s}};
}

// Sends the same `{action, data, companyId}` envelope as the fixture's calls, but by hand. This
// lets the request carry a chosen Idempotency-Key header next to the bearer token, which
// numbersAndReplays needs to send one request twice under the same key.
HttpAnswer callWithKey(
    TestBackend &b, const Company &co, const QString &action, const QJsonObject &data, const std::string &key)
{
    httplib::Client c("127.0.0.1", b.port());
    // Allows up to 60 seconds for the answer before giving up.
    c.set_read_timeout(60, 0);
    httplib::Headers h{{"Authorization", "Bearer " + co.token.toStdString()}, {"Idempotency-Key", key}};
    const auto body = QJsonDocument(QJsonObject{{u"action"_s, action}, {u"data"_s, data}, {u"companyId"_s, co.id}})
                          .toJson(QJsonDocument::Compact)
                          .toStdString();
    // Every action goes through this single function endpoint; the action name travels in the
    // body, not in the path.
    auto r = c.Post("/v1/functions/dorvi", h, body, "application/json");
    HttpAnswer a;
    // When the transport fails, `r` is empty and the answer keeps its default-constructed status
    // and JSON. The comparisons in the caller then fail on the missing `data`.
    if (r) {
        a.status = r->status;
        a.json = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
    }
    return a;
}

} // namespace

// Built once in initTestCase and shared by every test function: one backend, one company and its
// fixtures. Orders and receipts therefore accumulate across tests, and the books checked in
// cleanup cover all that has been done so far, not just the last test.
class TstSettle : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> m_b;
    // The logged-in company whose token and id every helper call uses; reach it through co().
    std::unique_ptr<Company> m_co;
    // The warehouse the goods are created in.
    QString m_wh;
    QString m_store; // 朝阳便利店
    QString m_other; // 海淀超市
    // The one supplier that all payments and purchase orders are made against.
    QString m_supplier;
    // The goods item used on every order line.
    QString m_cola;
    // Running counter that keeps document numbers made by no() distinct within a run.
    int m_seq = 0;

    Company &co() { return *m_co; }
    // Appends a fixed digit string and then the next counter value to the prefix, so the first
    // call ends in 1 and the tenth in 10. Since the counter starts above zero, no() never yields
    // the literal receipt number that numbersAndReplays reuses on purpose.
    QString no(const QString &prefix) { return prefix + u"2026030309064"_s + QString::number(++m_seq); }

    // Saves a new sales order (empty ordersId) with sureOk set and returns the id that ok() hands
    // back. The order is worth `cents` and dated `date`, for the given store.
    QString newOrder(const QString &storeId, double cents, qint64 date = kMarch3)
    {
        return co()
            .ok(u"orders/saveOrders"_s,
                {{u"ordersId"_s, u""_s}, {u"data"_s, orderData(no(u"XSD"_s), storeId, m_cola, cents, date)},
                    {u"sureOk"_s, true}})
            .toString();
    }
    // Returns the raw answer so refusal tests can read errCode and errMsg. The receipt number is
    // always fresh, from no().
    HttpAnswer createReceipt(const QString &storeId, const QList<Alloc> &rows, double money, double discount = 0,
        int settleType = 10, qint64 date = kMarch3)
    {
        return co().call(u"settle/createReceiptOrders"_s,
            {{u"data"_s, receiptData(no(u"SKD"_s), storeId, rows, money, discount, settleType, date)}});
    }
    // Convenience wrapper for receipts that are expected to succeed: it returns the new receipt
    // id, or an empty string when the server refused.
    QString receipt(const QString &storeId, const QList<Alloc> &rows, double money, double discount = 0)
    {
        const HttpAnswer a = createReceipt(storeId, rows, money, discount);
        // Logs the whole answer on a refusal, so a failing QVERIFY on the empty id can be traced
        // to the server's message.
        if (!a.errCode().isEmpty())
            qWarning() << a.json;
        return a.json.value(u"data"_s).toString();
    }
    HttpAnswer act(const QString &action, const QString &id)
    {
        // Picks the id key from the action name: actions containing "Payment" get paymentId and
        // all others get receiptId. This lets one helper approve and void both kinds of document.
        return co().call(action, {{action.contains(u"Payment"_s) ? u"paymentId"_s : u"receiptId"_s, id}});
    }
    QJsonObject order(const QString &id) { return co().ok(u"orders/getOrders"_s, {{u"ordersId"_s, id}}).toObject(); }
    // settle_money, settle_discount_money, unsettle_money, settle_state
    QList<double> figures(const QString &id)
    {
        const QJsonObject o = order(id);
        return {o.value(u"settle_money"_s).toDouble(), o.value(u"settle_discount_money"_s).toDouble(),
            o.value(u"unsettle_money"_s).toDouble(), o.value(u"settle_state"_s).toDouble()};
    }
    // Starts from the page's defaults (settle type 1, no state or keyword filter, page 1 of 100
    // rows) and lets the period's keys override or extend them. The returned array is the one page
    // of party rows.
    QJsonArray stats(const QString &action, const QJsonObject &period)
    {
        QJsonObject p{
            {u"settleType"_s, 1}, {u"state"_s, u""_s}, {u"keyword"_s, u""_s}, {u"pageNo"_s, 1}, {u"pageSize"_s, 100}};
        for (auto it = period.begin(); it != period.end(); ++it)
            p.insert(it.key(), it.value());
        return co().list(action, p);
    }
    // Matches on either store_id or supplier_id, so the same helper reads both the store page and
    // the supplier page. An empty object means the party has no row on that page.
    QJsonObject statsRow(const QJsonArray &rows, const QString &partyId)
    {
        for (const QJsonValue &r : rows) {
            if (r[u"store_id"_s].toString() == partyId || r[u"supplier_id"_s].toString() == partyId)
                return r.toObject();
        }
        return {};
    }

    // What the documents say each party owes in [from, to): debt added,
    // received/paid and discounts, in cents.
    struct Owed {
        double should = 0, actual = 0, discount = 0;
        // The amount still owed in the period. Should 10000, actual 6000 and discount 1000 leave
        // 3000 open. It goes negative when more was paid than owed, as with the supplier's
        // advance.
        double open() const { return should - actual - discount; }
    };
    // Recomputes a party's balance straight from the document tables. Party type 1 reads sales
    // orders by receiver, type 2 reads purchase orders by supplier. Voided (state -1) and deleted
    // orders never count, and only approved (state 1), undeleted settle documents add to actual
    // and discount.
    Owed recompute(int partyType, const QString &partyId, qint64 from, qint64 to)
    {
        Owed o;
        auto &db = m_b->db();
        {
            const QString debts = partyType == 1 ? u"SELECT orders_total_money, orders_date FROM sales_orders WHERE "
                                                   "receiver_id = ? AND state <> -1 AND is_deleted = 0"_s
                                                 : u"SELECT orders_total_money, orders_date FROM purchase_orders WHERE "
                                                   "supplier_id = ? AND state <> -1 AND is_deleted = 0"_s;
            for (const auto &r : db.select(debts, {partyId})) {
                const qint64 t = r.value(u"orders_date"_s).toLongLong();
                // Half-open period: an order dated exactly at `to` belongs to the next period. The
                // date filter runs here, not in SQL, so one query serves every period.
                if (t >= from && t < to)
                    o.should += r.value(u"orders_total_money"_s).toLongLong() / 10.0;
            }
        }
        for (const auto &r : db.select(u"SELECT kind, money, discount_money, settle_date FROM settle_orders WHERE "
                                       "party_type = ? AND party_id = ? AND state = 1 AND is_deleted = 0"_s,
                 {partyType, partyId})) {
            const qint64 t = r.value(u"settle_date"_s).toLongLong();
            if (t < from || t >= to)
                continue;
            // A receipt from a store or a payment to a supplier counts as settling the debt and
            // adds. The opposite kind for that party subtracts, so a receipt recorded against a
            // supplier lowers that supplier's actual figure.
            const bool in = (r.value(u"kind"_s).toString() == u"receipt"_s) == (partyType == 1);
            o.actual += (in ? 1 : -1) * r.value(u"money"_s).toLongLong() / 10.0;
            o.discount += (in ? 1 : -1) * r.value(u"discount_money"_s).toLongLong() / 10.0;
        }
        return o;
    }

private Q_SLOTS:
    // Runs once before all tests. If the backend did not start, QVERIFY2 stops the run with its
    // error, since every later step needs it.
    void initTestCase()
    {
        m_b = std::make_unique<TestBackend>();
        QVERIFY2(m_b->ok(), qPrintable(m_b->error()));
        // Creates the company with its administrator account. Every co() call runs as that
        // account, so approvals record it as the approver (see settleInPartsAndVoid).
        m_co = std::make_unique<Company>(makeCompany(*m_b, u"甲公司"_s, u"sara"_s));
        m_wh = makeWarehouse(co(), u"主仓"_s);
        m_store = makeStore(co(), u"朝阳便利店"_s);
        m_other = makeStore(co(), u"海淀超市"_s);
        m_cola = makeGoods(co(), u"可乐"_s, u"KL-1"_s, m_wh, 0);
        // The supplier id is what saveSupplier's data returns; an empty string means the save
        // failed, which the next checks catch.
        m_supplier
            = co().ok(u"supplier/saveSupplier"_s, {{u"name"_s, u"饮料批发部"_s}, {u"contact"_s, u"赵六"_s}}).toString();
        QVERIFY(!m_cola.isEmpty());
        QVERIFY(!m_supplier.isEmpty());
    }

    // The books agree with the documents after every test.
    void cleanup()
    {
        // Runs after every test function, also after each data row of refusals, so any drift in
        // the books is caught by the test that caused it.
        auto &db = m_b->db();
        // Orders per state and settlement state, as the lists count them.
        const QString miscounted = countsMismatch(db);
        // `countsMismatch` returns an empty text when the counts agree and a description of the
        // disagreement otherwise.
        QVERIFY2(miscounted.isEmpty(), qPrintable(miscounted));
        // Orders: settled figures = their approved rows; links = live rows.
        for (const auto &o : db.select(u"SELECT _id, orders_total_money, settle_money, settle_discount_money, "
                                       "settle_state, settle_orders_ids FROM sales_orders UNION ALL "
                                       "SELECT _id, orders_total_money, settle_money, settle_discount_money, "
                                       "settle_state, settle_orders_ids FROM purchase_orders"_s)) {
            const QString id = o.value(u"_id"_s).toString();
            qint64 settled = 0, discount = 0;
            QStringList live;
            for (const auto &r : db.select(
                     u"SELECT settle_id, state, settle_money, discount_share FROM settle_rows WHERE orders_id = ?"_s,
                     {id})) {
                // Only approved rows (state 1) count toward the settled money and discount.
                // Pending rows hold a reservation but book nothing.
                if (r.value(u"state"_s).toInt() == 1) {
                    settled += r.value(u"settle_money"_s).toLongLong();
                    discount += r.value(u"discount_share"_s).toLongLong();
                }
                // Pending (0) and approved (1) rows both count as links to the order; rows with a
                // negative state are neither counted nor linked.
                if (r.value(u"state"_s).toInt() >= 0)
                    live.append(r.value(u"settle_id"_s).toString());
            }
            QCOMPARE(o.value(u"settle_money"_s).toLongLong(), settled);
            QCOMPARE(o.value(u"settle_discount_money"_s).toLongLong(), discount);
            const qint64 total = o.value(u"orders_total_money"_s).toLongLong();
            // The state must follow the money: 9 once settled reaches the total, 0 when nothing is
            // settled, 1 in between. A total of 10000 with 6000 settled gives 1. Settled money
            // includes the discount shares, so 5000 cash plus 1000 discount counts as 6000.
            QCOMPARE(o.value(u"settle_state"_s).toInt(), settled >= total ? 9 : settled == 0 ? 0 : 1);
            QStringList linked;
            for (const QJsonValue &v :
                QJsonDocument::fromJson(o.value(u"settle_orders_ids"_s).toString().toUtf8()).array())
                linked.append(v.toString());
            // Both lists are sorted first, so only membership is compared, not the order the links
            // were stored in.
            live.sort();
            linked.sort();
            QCOMPARE(linked, live);
        }
        // Balances: every day row and every year row (what was booked from
        // 1 January to the end of each month) of every party.
        QHash<QString, std::array<qint64, 3>> expected;
        // Expected year rows, keyed "type/party/year". Slots 0–11 hold should, 12–23 actual and
        // 24–35 discount, month by month.
        QHash<QString, std::array<qint64, 36>> years;
        auto add = [&](int type, const QString &party, qint64 date, qint64 s, qint64 a, qint64 d) {
            const qint64 day = dayKey(date);
            const QString who = QString::number(type) + u'/' + party + u'/';
            auto &e = expected[who + QString::number(day)];
            e[0] += s;
            e[1] += a;
            e[2] += d;
            auto &y = years[who + QString::number(day / 10000)];
            // Adds the amount to its booking month and every later month of that year, which makes
            // each month slot a year-to-date total. An amount booked in month 3 lands in slots 3
            // through 12, while slot 2 stays without it.
            for (int m = int(day / 100 % 100); m <= 12; ++m) {
                y[size_t(m - 1)] += s;
                y[size_t(12 + m - 1)] += a;
                y[size_t(24 + m - 1)] += d;
            }
        };
        // Debts of customers: every live sales order adds its total to should on its own day.
        for (const auto &r : db.select(u"SELECT receiver_id, orders_date, orders_total_money FROM sales_orders "
                                       "WHERE state <> -1 AND is_deleted = 0"_s))
            add(1, r.value(u"receiver_id"_s).toString(), r.value(u"orders_date"_s).toLongLong(),
                r.value(u"orders_total_money"_s).toLongLong(), 0, 0);
        // Debts owed to suppliers: every live purchase order adds its total to should on its own
        // day.
        for (const auto &r : db.select(u"SELECT supplier_id, orders_date, orders_total_money FROM purchase_orders "
                                       "WHERE state <> -1 AND is_deleted = 0"_s))
            add(2, r.value(u"supplier_id"_s).toString(), r.value(u"orders_date"_s).toLongLong(),
                r.value(u"orders_total_money"_s).toLongLong(), 0, 0);
        // Only approved, undeleted settle documents book cash and discount. Pending and voided
        // ones must leave no trace in the balances.
        for (const auto &r : db.select(u"SELECT kind, party_type, party_id, settle_date, money, discount_money "
                                       "FROM settle_orders WHERE state = 1 AND is_deleted = 0"_s)) {
            const int type = r.value(u"party_type"_s).toInt();
            // Same sign rule as recompute: the kind that settles this party's debt adds, and the
            // opposite kind subtracts.
            const qint64 sign = (r.value(u"kind"_s).toString() == u"receipt"_s) == (type == 1) ? 1 : -1;
            add(type, r.value(u"party_id"_s).toString(), r.value(u"settle_date"_s).toLongLong(), 0,
                sign * r.value(u"money"_s).toLongLong(), sign * r.value(u"discount_money"_s).toLongLong());
        }
        // On PostgreSQL a party's day or year may be booked in several rows
        // (one per connection slot): what counts is their sum.
        QHash<QString, std::array<qint64, 3>> heldDays;
        // The stored day rows are keyed exactly like `expected`, so the bucket column must hold
        // the same yyyymmdd text that dayKey produces.
        for (const auto &r : db.select(u"SELECT party_type, party_id, bucket, should_amount, actual_amount, "
                                       "discount_amount FROM partner_balances"_s)) {
            auto &held = heldDays[r.value(u"party_type"_s).toString() + u'/' + r.value(u"party_id"_s).toString()
                + u'/' + r.value(u"bucket"_s).toString()];
            held[0] += r.value(u"should_amount"_s).toLongLong();
            held[1] += r.value(u"actual_amount"_s).toLongLong();
            held[2] += r.value(u"discount_amount"_s).toLongLong();
        }
        for (auto it = heldDays.cbegin(); it != heldDays.cend(); ++it) {
            // A stored key with no expected entry is compared against zeros, so an all-zero
            // leftover bucket passes, but any non-zero one fails. Each matched key is then
            // removed.
            QVERIFY2(it.value() == expected.value(it.key(), {0, 0, 0}), qPrintable(it.key()));
            expected.remove(it.key());
        }
        // Whatever remains is a day that has documents but no balance row; the message lists those
        // keys.
        QVERIFY2(expected.isEmpty(), qPrintable(QStringList(expected.keys()).join(u", "_s)));
        QHash<QString, std::array<qint64, 36>> heldYears;
        // Year rows carry one column per figure and month, named like should_1 through
        // discount_12, and are summed per key as with the day rows.
        for (const auto &r : db.select(u"SELECT * FROM partner_balance_years"_s)) {
            auto &held = heldYears[r.value(u"party_type"_s).toString() + u'/' + r.value(u"party_id"_s).toString()
                + u'/' + r.value(u"year"_s).toString()];
            int i = 0;
            // The running index fills slots in the same should/actual/discount by month layout as
            // `years`.
            for (const char *figure : {"should", "actual", "discount"}) {
                for (int m = 1; m <= 12; ++m)
                    held[size_t(i++)] += r.value(QString::fromLatin1(figure) + u'_' + QString::number(m)).toLongLong();
            }
        }
        for (auto it = heldYears.cbegin(); it != heldYears.cend(); ++it) {
            // A missing expected year defaults to a value-initialized array, that is 36 zeros.
            QVERIFY2(it.value() == years.value(it.key(), {}), qPrintable(it.key()));
            years.remove(it.key());
        }
        QVERIFY2(years.isEmpty(), qPrintable(QStringList(years.keys()).join(u", "_s)));
    }

    // 100.00 settled as 50.00 + 10.00 discount, then the rest; each approval
    // books, each void takes back exactly what it booked.
    void settleInPartsAndVoid()
    {
        // A fresh order of 10000 cents starts with nothing settled and 10000 open.
        const QString o = newOrder(m_store, 10000);
        QCOMPARE(figures(o), (QList<double>{0, 0, 10000, 0}));
        // The row's 6000 equals 5000 cash plus 1000 discount, the sum the server requires.
        const QString r1 = receipt(m_store, {{o, 6000}}, 5000, 1000);
        QVERIFY(!r1.isEmpty());
        // Pending: the order shows nothing settled yet, but links the receipt.
        QCOMPARE(figures(o), (QList<double>{0, 0, 10000, 0}));
        QCOMPARE(order(o).value(u"settle_orders_ids"_s).toArray(), QJsonArray{r1});
        // The first approval succeeds and a second one on the same receipt is refused, so the
        // order is booked only once.
        QCOMPARE(act(u"settle/approvedReceiptOrders"_s, r1).errCode(), QString());
        QCOMPARE(act(u"settle/approvedReceiptOrders"_s, r1).errCode(), u"invalid-state"_s);
        // Approval books the row: 6000 settled (discount included), 1000 of it discount, 10000 −
        // 6000 = 4000 open, partly settled.
        QCOMPARE(figures(o), (QList<double>{6000, 1000, 4000, 1}));

        const QJsonObject detail = co().ok(u"settle/getReceiptOrdersDetail"_s, {{u"receiptId"_s, r1}}).toObject();
        QCOMPARE(detail.value(u"state"_s).toInt(), 1);
        QCOMPARE(detail.value(u"receipt_money"_s).toDouble(), 5000.0);
        QCOMPARE(detail.value(u"discount_money"_s).toDouble(), 1000.0);
        QCOMPARE(detail.value(u"payer_name"_s).toString(), u"朝阳便利店"_s); // the party's, not the page's
        QCOMPARE(detail.value(u"account_name"_s).toString(), u"微信支付"_s);
        QCOMPARE(detail.value(u"refOrdersType"_s).toString(), u"sales"_s);
        QCOMPARE(detail.value(u"approved_name"_s).toString(), u"sara"_s);
        const QJsonObject row = detail.value(u"orders_list"_s).toArray().at(0).toObject();
        QCOMPARE(row.value(u"orders_id"_s).toString(), o);
        // should_settle_money is the order's full total, not what was open when the row was made.
        QCOMPARE(row.value(u"should_settle_money"_s).toDouble(), 10000.0);
        QCOMPARE(row.value(u"settle_money"_s).toDouble(), 6000.0);
        QCOMPARE(row.value(u"settle_state"_s).toInt(), 1);

        // The second receipt takes exactly the 4000 left open, with no discount.
        const QString r2 = receipt(m_store, {{o, 4000}}, 4000);
        QCOMPARE(act(u"settle/approvedReceiptOrders"_s, r2).errCode(), QString());
        // Now 6000 + 4000 = 10000 is settled, the 1000 discount stays from the first receipt,
        // nothing is open and the state is 9.
        QCOMPARE(figures(o), (QList<double>{10000, 1000, 0, 9}));
        // Nothing open: another receipt is refused.
        QCOMPARE(createReceipt(m_store, {{o, 1}}, 1).errCode(), u"invalid-param"_s);
        // An order holding receipts cannot be voided.
        QCOMPARE(co().call(u"orders/deleteOrders"_s, {{u"ordersId"_s, o}}).errCode(), u"in-use"_s);

        // Void the first (approved): back to 40.00 settled, no discount.
        QCOMPARE(act(u"settle/deleteReceiptOrders"_s, r1).errCode(), QString());
        // Only r1's 6000 and 1000 are taken back, and r2's 4000 remains; the link to r1 is gone as
        // well.
        QCOMPARE(figures(o), (QList<double>{4000, 0, 6000, 1}));
        QCOMPARE(order(o).value(u"settle_orders_ids"_s).toArray(), QJsonArray{r2});
        // A voided receipt reads as not found: reading, voiding again and approving it all answer
        // not-found, so a void cannot be repeated or undone.
        QCOMPARE(co().call(u"settle/getReceiptOrdersDetail"_s, {{u"receiptId"_s, r1}}).errCode(), u"not-found"_s);
        QCOMPARE(act(u"settle/deleteReceiptOrders"_s, r1).errCode(), u"not-found"_s);
        QCOMPARE(act(u"settle/approvedReceiptOrders"_s, r1).errCode(), u"not-found"_s);
        QCOMPARE(act(u"settle/deleteReceiptOrders"_s, r2).errCode(), QString());
        // With both receipts voided, the order is back to its untouched figures.
        QCOMPARE(figures(o), (QList<double>{0, 0, 10000, 0}));
        // With no receipt left the order may be voided.
        QCOMPARE(co().call(u"orders/deleteOrders"_s, {{u"ordersId"_s, o}}).errCode(), QString());
    }

    // One receipt over three orders: the discount is shared in proportion
    // and to the tenth of a cent, never more than a row's amount.
    void discountSharedOverRows()
    {
        // The orders hold 100, 200 and 0.3 cents. The rows add up to 300.3, which the receipt
        // covers as 200 cash plus 100.3 discount.
        const QString a = newOrder(m_store, 100);
        const QString b = newOrder(m_store, 200);
        const QString c = newOrder(m_store, 0.3);
        const QString r = receipt(m_store, {{a, 100}, {b, 200}, {c, 0.3}}, 200, 100.3);
        // The shares must add up to the whole discount: 33.3 + 66.7 + 0.3 = 100.3. The smallest
        // order takes its entire 0.3 row as discount.
        QCOMPARE(act(u"settle/approvedReceiptOrders"_s, r).errCode(), QString());
        QCOMPARE(order(a).value(u"settle_discount_money"_s).toDouble(), 33.3);
        QCOMPARE(order(b).value(u"settle_discount_money"_s).toDouble(), 66.7);
        QCOMPARE(order(c).value(u"settle_discount_money"_s).toDouble(), 0.3);
        // Each row settles its whole order, so all three are fully settled, whatever part of them
        // was discount.
        for (const QString &id : {a, b, c})
            QCOMPARE(order(id).value(u"settle_state"_s).toInt(), 9);
        QCOMPARE(act(u"settle/deleteReceiptOrders"_s, r).errCode(), QString());
    }

    // Each row describes one defect to put into an otherwise valid receipt. The base receipt is
    // one row of 6000 against a fresh order of 10000, paid 6000 cash.
    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("change"); // keys replacing the receipt's
        QTest::addColumn<QString>("errCode");
        QTest::addColumn<QString>("message"); // part of errMsg

        // Asks 12000 of an order with 10000 open; the message must quote the open amount, 10000
        // cents shown as 100.00.
        QTest::newRow("above the open amount, naming the order") << QJsonObject{{u"rows"_s, 12000},
            {u"receipt_money"_s, 12000}} << u"invalid-param"_s << u"本次结算金额超过未结金额 100.00 元"_s;
        // The row still asks 6000, but cash 3000 plus no discount sums to 3000.
        QTest::newRow("sum differs from cash + discount")
            << QJsonObject{{u"receipt_money"_s, 3000}} << u"invalid-param"_s << u"必须与明细行结算总额一致"_s;
        QTest::newRow("negative discount") << QJsonObject{{u"receipt_money"_s, 6000}, {u"discount_money"_s, -1000}}
                                           << u"invalid-param"_s << u"优惠金额不能小于 0"_s;
        // A row of zero, with a zero receipt to match, so only the row's amount is wrong.
        QTest::newRow("zero row") << QJsonObject{{u"rows"_s, 0}, {u"receipt_money"_s, 0}} << u"invalid-param"_s
                                  << u"必须大于 0"_s;
        QTest::newRow("no rows") << QJsonObject{{u"orders_list"_s, QJsonArray{}}} << u"invalid-param"_s
                                 << u"待结算订单不能为空"_s;
        // Type 30 is an advance, and the base row is still attached, which advances may not carry.
        QTest::newRow("advance with rows")
            << QJsonObject{{u"settle_type"_s, 30}} << u"invalid-param"_s << u"预收预付款不能关联源单"_s;
        // Type 20 is the payment kind, which a receipt cannot use.
        QTest::newRow("kind of a payment")
            << QJsonObject{{u"settle_type"_s, 20}} << u"invalid-param"_s << u"结算类型不正确"_s;
        // Type 21, with refusals forcing payer type back to 1, so the kind and the party type
        // disagree.
        QTest::newRow("kind for suppliers")
            << QJsonObject{{u"settle_type"_s, 21}} << u"invalid-param"_s << u"结算类型与往来单位类型不符"_s;
        QTest::newRow("unknown account") << QJsonObject{{u"account_id"_s, 15}} << u"invalid-param"_s << u"收款账户"_s;
        // A number carrying the payment prefix instead of the receipt one; the message names the
        // receipt prefix.
        QTest::newRow("number of another kind")
            << QJsonObject{{u"orders_no"_s, u"FKD20260303090640"_s}} << u"invalid-param"_s << u"SKD"_s;
        // "other" is a marker that refusals replaces with the second store's id, while the order
        // belongs to the first store.
        QTest::newRow("order of another customer")
            << QJsonObject{{u"payer_id"_s, u"other"_s}} << u"invalid-param"_s << u"不属于该往来单位"_s;
        // A well-formed id of 24 hex digits that belongs to no customer.
        QTest::newRow("unknown customer")
            << QJsonObject{{u"payer_id"_s, u"0123456789abcdef01234567"_s}} << u"not-found"_s << u"客户不存在"_s;
        // The row points at an order id that does not exist.
        QTest::newRow("unknown order") << QJsonObject{{u"order"_s, u"0123456789abcdef01234567"_s}} << u"not-found"_s
                                       << u"源单不存在"_s;
        // The same order appears in two rows; refusals balances the cash so that only the
        // duplication is wrong.
        QTest::newRow("same order twice") << QJsonObject{{u"twice"_s, true}} << u"invalid-param"_s << u"源单重复"_s;
        // The order is voided before the receipt is sent, so the refusal is about state, not
        // parameters.
        QTest::newRow("voided order") << QJsonObject{{u"voided"_s, true}} << u"invalid-state"_s << u"已作废"_s;
    }

    // Every refusal leaves no receipt behind and the order as it was.
    void refusals()
    {
        QFETCH(QJsonObject, change);
        QFETCH(QString, errCode);
        QFETCH(QString, message);
        // Every data row gets its own fresh order of 10000, so rows do not affect each other's
        // open amounts.
        QString o = newOrder(m_store, 10000);
        if (change.contains(u"voided"_s)) {
            QCOMPARE(co().call(u"orders/deleteOrders"_s, {{u"ordersId"_s, o}}).errCode(), QString());
        }
        QJsonObject data = receiptData(no(u"SKD"_s), m_store, {{o, 6000}}, 6000, 0);
        // The row amount defaults to 6000 when the change does not set one.
        const double rows = change.value(u"rows"_s).toDouble(6000);
        // Takes the single row built by receiptData and rebuilds the list from it, so row-level
        // changes (amount, order id) can be applied.
        QJsonArray list{data.value(u"orders_list"_s).toArray().at(0)};
        QJsonObject row = list.at(0).toObject();
        row.insert(u"settle_money"_s, rows);
        if (change.contains(u"order"_s))
            row.insert(u"orders_id"_s, change.value(u"order"_s));
        list = {row};
        // Adds a second row for the same order worth 1 and raises the cash to match: 6000 + 1 =
        // 6001. Only the repeated order is then wrong.
        if (change.value(u"twice"_s).toBool()) {
            row.insert(u"settle_money"_s, 1);
            list.append(row);
            data.insert(u"receipt_money"_s, rows + 1);
        }
        data.insert(u"orders_list"_s, list);
        // Receipt-level keys replace the built ones as given; an orders_list in the change
        // replaces the rows entirely, which is how the empty-list row works.
        for (const QString &k : {u"receipt_money"_s, u"discount_money"_s, u"settle_type"_s, u"account_id"_s,
                 u"orders_no"_s, u"orders_list"_s})
            if (change.contains(k))
                data.insert(k, change.value(k));
        // The "other" marker is swapped for the second store; any other payer id is sent as it
        // stands.
        if (change.value(u"payer_id"_s) == u"other"_s)
            data.insert(u"payer_id"_s, m_other);
        else if (change.contains(u"payer_id"_s))
            data.insert(u"payer_id"_s, change.value(u"payer_id"_s));
        // Settle type 21 would have made receiptData mark the payer as type 2; forcing 1 keeps the
        // party a customer so the kind mismatches.
        if (change.value(u"settle_type"_s).toInt() == 21)
            data.insert(u"payer_type"_s, 1);

        // Taken after any void, so it is the state the refusal must leave exactly as it was.
        const QList<double> before = figures(o);
        const HttpAnswer a = co().call(u"settle/createReceiptOrders"_s, {{u"data"_s, data}});
        QCOMPARE(a.errCode(), errCode);
        QVERIFY2(
            a.json.value(u"errMsg"_s).toString().contains(message), qPrintable(a.json.value(u"errMsg"_s).toString()));
        QCOMPARE(figures(o), before);
        QVERIFY(order(o).value(u"settle_orders_ids"_s).toArray().isEmpty());
        // No settle document may exist under the number that was sent, which may be the
        // substituted one; this proves nothing was written before the refusal.
        QCOMPARE(m_b->db()
                     .selectOne(u"SELECT COUNT(*) AS n FROM settle_orders WHERE settle_no = ?"_s,
                         {data.value(u"orders_no"_s).toString()})
                     ->value(u"n"_s)
                     .toInt(),
            0);
    }

    // A pending receipt holds its amount: a second one gets only the rest,
    // the order cannot be lowered below it, and a void releases it.
    void pendingReceiptsReserve()
    {
        const QString o = newOrder(m_store, 10000);
        // The pending receipt reserves 7000 of the 10000, leaving 3000 for anyone else.
        const QString held = receipt(m_store, {{o, 7000}}, 7000);
        QVERIFY(!held.isEmpty());
        // 4000 exceeds the 3000 left. The message must quote 30.00 and name the order by its
        // number, read back just below.
        const HttpAnswer over = createReceipt(m_store, {{o, 4000}}, 4000);
        QCOMPARE(over.errCode(), u"invalid-param"_s);
        QVERIFY(over.json.value(u"errMsg"_s).toString().contains(u"30.00 元"_s));
        const QString no = order(o).value(u"orders_no"_s).toString();
        QVERIFY(over.json.value(u"errMsg"_s).toString().contains(no));
        // Lowering the order below what receipts hold is refused.
        const HttpAnswer lower = co().call(u"orders/saveOrders"_s,
            {{u"ordersId"_s, o}, {u"data"_s, orderData(no, m_store, m_cola, 6000, kMarch3)}, {u"sureOk"_s, true}});
        QCOMPARE(lower.errCode(), u"invalid-param"_s);
        QCOMPARE(order(o).value(u"orders_total_money"_s).toDouble(), 10000.0);
        // Exactly the remaining 3000 still fits.
        const QString rest = receipt(m_store, {{o, 3000}}, 3000);
        QVERIFY(!rest.isEmpty());
        QCOMPARE(act(u"settle/deleteReceiptOrders"_s, held).errCode(), QString());
        // Voiding the held receipt released its 7000. The new row of 7000 is paid as 6000 cash
        // plus 1000 discount.
        const QString again = receipt(m_store, {{o, 7000}}, 6000, 1000);
        QVERIFY(!again.isEmpty());
        for (const QString &r : {rest, again})
            QCOMPARE(act(u"settle/approvedReceiptOrders"_s, r).errCode(), QString());
        // Approving both books 3000 + 7000 = 10000, of which 1000 is discount, and the order is
        // fully settled.
        QCOMPARE(figures(o), (QList<double>{10000, 1000, 0, 9}));
        for (const QString &r : {rest, again})
            QCOMPARE(act(u"settle/deleteReceiptOrders"_s, r).errCode(), QString());
        // Raising the order after settling reopens it; the state follows.
        const QString r = receipt(m_store, {{o, 10000}}, 10000);
        QCOMPARE(act(u"settle/approvedReceiptOrders"_s, r).errCode(), QString());
        QCOMPARE(co().call(u"orders/saveOrders"_s,
                         {{u"ordersId"_s, o}, {u"data"_s, orderData(no, m_store, m_cola, 15000, kMarch3)},
                             {u"sureOk"_s, true}})
                     .errCode(),
            QString());
        QCOMPARE(figures(o), (QList<double>{10000, 0, 5000, 1}));
        QCOMPARE(act(u"settle/deleteReceiptOrders"_s, r).errCode(), QString());
    }

    // Twenty orders in one receipt are locked, checked and written together.
    // One of them with less open than asked (a pending receipt holds part of
    // it) refuses the whole receipt, naming that order, and none of the
    // twenty is linked; the same receipt within the open amounts settles all
    // twenty on approval and its void gives all of it back.
    void twentyOrdersInOneReceipt()
    {
        QStringList orders;
        QList<Alloc> rows;
        double sum = 0;
        // Order i is worth 1000 + i, and its row asks its whole amount, so the rows sum to 20 ·
        // 1000 + (0 + … + 19) = 20190.
        for (int i = 0; i < 20; ++i) {
            orders.append(newOrder(m_store, 1000 + i));
            rows.append({orders.last(), 1000.0 + i});
            sum += 1000 + i;
        }
        // Holds 500 of the order at index 12, worth 1012, so only 512 (shown as 5.12) is open
        // there, while the big receipt asks all 1012.
        const QString holder = receipt(m_store, {{orders[12], 500}}, 500);
        QVERIFY(!holder.isEmpty());
        const HttpAnswer over = createReceipt(m_store, rows, sum);
        QCOMPARE(over.errCode(), u"invalid-param"_s);
        const QString msg = over.json.value(u"errMsg"_s).toString();
        QVERIFY2(msg.contains(order(orders[12]).value(u"orders_no"_s).toString()) && msg.contains(u"5.12 元"_s),
            qPrintable(msg));
        // After the refusal, only the held order links anything, and only the holder: none of the
        // other nineteen was linked.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(
                order(orders[i]).value(u"settle_orders_ids"_s).toArray(), i == 12 ? QJsonArray{holder} : QJsonArray{});

        QCOMPARE(act(u"settle/deleteReceiptOrders"_s, holder).errCode(), QString());
        // With the hold released, 20190 − 190 cash plus 190 discount covers all twenty rows.
        const QString r = receipt(m_store, rows, sum - 190, 190);
        QVERIFY(!r.isEmpty());
        QCOMPARE(act(u"settle/approvedReceiptOrders"_s, r).errCode(), QString());
        const QJsonArray lines = co().ok(u"settle/getReceiptOrdersDetail"_s, {{u"receiptId"_s, r}})
                                     .toObject()
                                     .value(u"orders_list"_s)
                                     .toArray();
        QCOMPARE(lines.size(), 20);
        for (int i = 0; i < 20; ++i) {
            // The detail lists the rows in the order they were sent, each settled in full.
            QCOMPARE(lines[i][u"orders_id"_s].toString(), orders[i]);
            QCOMPARE(lines[i][u"settle_state"_s].toInt(), 9);
            // mid(2) keeps only the open amount and the state: nothing open, fully settled.
            QCOMPARE(figures(orders[i]).mid(2), (QList<double>{0, 9}));
        }
        QCOMPARE(act(u"settle/deleteReceiptOrders"_s, r).errCode(), QString());
        for (const QString &o : orders)
            QCOMPARE(figures(o), (QList<double>{0, 0, 1000.0 + orders.indexOf(o), 0}));
    }

    // Eight receipts of 60.00 at once against one order of 100.00: exactly
    // one reserves; the others are refused and leave nothing.
    void concurrentReceiptsReserveOnce()
    {
        const QString o = newOrder(m_store, 10000);
        std::atomic<int> created{0}, refused{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            // The receipt bodies and their numbers are made here, before any thread starts, so the
            // counter in no() is only ever touched by the main thread.
            const QJsonObject data = receiptData(no(u"SKD"_s), m_store, {{o, 6000}}, 6000, 0);
            // Each thread gets its own copy of its body and shares the backend, the company and
            // the counters by reference.
            threads.emplace_back([&, data] {
                TestBackend &b = *m_b;
                // Two rows of 6000 would need 12000 of an order worth 10000, so at most one of the
                // eight can hold its reservation.
                const HttpAnswer a = b.call(u"settle/createReceiptOrders"_s, {{u"data"_s, data}}, co().id, co().token);
                (a.errCode().isEmpty() ? created : refused)++;
            });
        }
        // All threads are joined before the counters are read or the order is checked.
        for (auto &t : threads)
            t.join();
        QCOMPARE(created.load(), 1);
        QCOMPARE(refused.load(), 7);
        // The single accepted receipt is the only link, and voiding it leaves the order clean for
        // cleanup.
        const QJsonArray ids = order(o).value(u"settle_orders_ids"_s).toArray();
        QCOMPARE(ids.size(), 1);
        QCOMPARE(act(u"settle/deleteReceiptOrders"_s, ids.at(0).toString()).errCode(), QString());
    }

    // Receipts over overlapping orders, listed in different orders, made
    // and approved at once: they queue on the orders they share and never
    // deadlock; every order ends settled by exactly what was allocated to it.
    void overlappingReceiptsAtOnce()
    {
        QStringList orders;
        for (int i = 0; i < 12; ++i)
            orders.append(newOrder(m_store, 10000));
        QHash<QString, int> chosen;
        std::vector<std::vector<QJsonObject>> work(6);
        // A fixed seed keeps the shuffles, and so the lock orders tried, the same on every run.
        std::mt19937 rng(7);
        for (auto &receipts : work) {
            for (int round = 0; round < 4; ++round) {
                // Each receipt lists 6 of the 12 orders in a random order, at 100 each, so two
                // receipts can share orders but list them in opposite orders.
                QStringList pick = orders;
                std::shuffle(pick.begin(), pick.end(), rng);
                QList<Alloc> rows;
                for (const QString &o : pick.mid(0, 6)) {
                    rows.append({o, 100});
                    // Counted on the main thread before any thread runs. With 6 threads making 4
                    // receipts each, an order is picked at most 24 times, which is 2400 of its
                    // 10000, so no refusal for amounts is expected.
                    ++chosen[o];
                }
                receipts.push_back(receiptData(no(u"SKD"_s), m_store, rows, 600, 0));
            }
        }
        std::mutex failedMutex;
        QStringList failed;
        std::vector<std::thread> threads;
        for (const auto &receipts : work) {
            threads.emplace_back([&, receipts] {
                TestBackend &b = *m_b;
                for (const QJsonObject &data : receipts) {
                    // Each thread creates and then approves its receipts one after another;
                    // approval is sent only when the creation succeeded.
                    HttpAnswer a = b.call(u"settle/createReceiptOrders"_s, {{u"data"_s, data}}, co().id, co().token);
                    if (a.errCode().isEmpty())
                        a = b.call(u"settle/approvedReceiptOrders"_s,
                            {{u"receiptId"_s, a.json.value(u"data"_s).toString()}}, co().id, co().token);
                    // Any refusal or failed approval is recorded. Under contention, neither a lock
                    // timeout nor a deadlock may surface as an error.
                    if (!a.errCode().isEmpty()) {
                        // Several threads append to the shared list, so the mutex serialises the
                        // appends.
                        std::lock_guard held(failedMutex);
                        failed.append(a.errCode() + u' ' + a.json.value(u"errMsg"_s).toString());
                    }
                }
            });
        }
        for (auto &t : threads)
            t.join();
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u"; "_s)));
        for (const QString &o : orders)
            QCOMPARE(figures(o).first(), chosen.value(o) * 100.0);
    }

    // A receipt sent twice with one key, or twice as the same request, is
    // made once; another receipt under a taken number gets a suffix.
    void numbersAndReplays()
    {
        const QString o = newOrder(m_store, 10000);
        // A fixed number, used three times below, so the numbering rule for taken numbers can be
        // checked.
        const QJsonObject data = receiptData(u"SKD20260303090640"_s, m_store, {{o, 1000}}, 1000, 0);
        const HttpAnswer first = callWithKey(*m_b, co(), u"settle/createReceiptOrders"_s, {{u"data"_s, data}}, "k-1");
        // The second send under the same key returns the same data as the first, meaning no second
        // receipt was made.
        const HttpAnswer again = callWithKey(*m_b, co(), u"settle/createReceiptOrders"_s, {{u"data"_s, data}}, "k-1");
        QCOMPARE(first.errCode(), QString());
        QCOMPARE(again.json.value(u"data"_s), first.json.value(u"data"_s));
        // The identical body sent without a key also returns the first receipt's id, so a repeated
        // request is recognised by its content too.
        const QString replay = co().ok(u"settle/createReceiptOrders"_s, {{u"data"_s, data}}).toString();
        QCOMPARE(replay, first.json.value(u"data"_s).toString());
        QJsonObject other = data;
        other.insert(u"remark"_s, u"另一张"_s);
        // Changing only the remark makes it a different receipt. Its number is taken, so it is
        // stored with the suffix "-2".
        const QString second = co().ok(u"settle/createReceiptOrders"_s, {{u"data"_s, other}}).toString();
        QVERIFY(!second.isEmpty() && second != replay);
        QCOMPARE(co().ok(u"settle/getReceiptOrdersDetail"_s, {{u"receiptId"_s, second}})
                     .toObject()
                     .value(u"receipt_no"_s)
                     .toString(),
            u"SKD20260303090640-2"_s);
        // The first (replayed) receipt and the second one are the order's only two links.
        QCOMPARE(order(o).value(u"settle_orders_ids"_s).toArray().size(), 2);
        // A payment may carry the same digits: numbers are per kind.
        const QString pay
            = co().ok(u"settle/createPaymentOrders"_s,
                      {{u"data"_s,
                          QJsonObject{{u"payee_type"_s, 2}, {u"payee_id"_s, m_supplier}, {u"settle_type"_s, 40},
                              {u"payment_date"_s, double(kMarch3)}, {u"payment_no"_s, u"FKD20260303090640"_s},
                              {u"orders_list"_s, QJsonArray{}}, {u"payment_money"_s, 500}, {u"discount_money"_s, 0},
                              {u"payment_type"_s, 13}, {u"remark"_s, u""_s}}}})
                  .toString();
        QVERIFY(!pay.isEmpty());
        // `replay` is the first receipt's id, so voiding it and `second` removes both receipts
        // that were made.
        for (const QString &r : {replay, second})
            QCOMPARE(act(u"settle/deleteReceiptOrders"_s, r).errCode(), QString());
        QCOMPARE(act(u"settle/deletePaymentOrders"_s, pay).errCode(), QString());
    }

    // The balance pages after a mixed history (orders across a year's end,
    // an edit moving an order to another customer and day, a voided order,
    // orders entered after later ones dated before them, approved, pending
    // and voided receipts, advances both ways) equal the documents over
    // several periods, and so does what was open before each.
    void balancesOverPeriods()
    {
        const QString x = makeStore(co(), u"西城批发"_s);
        // Last hour of a year on the company's clock, so periods that cross the year's end are
        // tested right at the boundary.
        const QString o1 = newOrder(x, 10000, midnight(2025, 12, 31) + 23 * 3600'000);
        // Ten minutes (600,000 ms) into the following year.
        const QString o2 = newOrder(x, 20000, midnight(2026, 1, 1) + 600'000);
        const QString o3 = newOrder(x, 5000, kMarch3);
        // A debt of the second store, so the page has more than one party and its ordering can be
        // checked.
        newOrder(m_other, 7000, midnight(2026, 2, 15));
        const QString o5 = newOrder(x, 3000, kMarch3);
        // Voided at once, so its 3000 must never show in any period.
        QCOMPARE(co().call(u"orders/deleteOrders"_s, {{u"ordersId"_s, o5}}).errCode(), QString());
        const QString o6 = newOrder(x, 4000, midnight(2026, 4, 10));
        // The edit moves the order to the second store, raises it to 4500 and re-dates it; the
        // first store's books must lose it and the second store's gain it.
        QCOMPARE(co().call(u"orders/saveOrders"_s,
                         {{u"ordersId"_s, o6},
                             {u"data"_s,
                                 orderData(order(o6).value(u"orders_no"_s).toString(), m_other, m_cola, 4500,
                                     midnight(2026, 5, 1))},
                             {u"sureOk"_s, true}})
                     .errCode(),
            QString());

        // Returns the new document's id, or an empty string after logging a refusal.
        auto made = [&](const HttpAnswer &a) {
            if (!a.errCode().isEmpty())
                qWarning() << a.json;
            return a.json.value(u"data"_s).toString();
        };
        // A row of 15000 on o2, paid 14000 cash plus 1000 discount, dated a few days into the
        // year.
        const QString r1 = made(createReceipt(x, {{o2, 15000}}, 14000, 1000, 10, midnight(2026, 1, 5)));
        made(createReceipt(x, {{o3, 5000}}, 5000)); // stays pending
        // An advance of 2000 without rows, dated one second before a month's start, so it books on
        // the previous month's last day.
        const QString r3 = made(createReceipt(x, {}, 2000, 0, 30, midnight(2026, 4, 1) - 1000));
        // Approved and then voided just below, so it must vanish from every bucket and from
        // recompute.
        const QString r4 = made(createReceipt(x, {{o1, 10000}}, 10000, 0, 10, midnight(2026, 2, 1)));
        for (const QString &r : {r1, r3, r4})
            QCOMPARE(act(u"settle/approvedReceiptOrders"_s, r).errCode(), QString());
        QCOMPARE(act(u"settle/deleteReceiptOrders"_s, r4).errCode(), QString());
        // Advances to the supplier (type 40) with no rows; only the first one is approved, the
        // second stays pending and must not count.
        auto advance = [&](double cents, qint64 date) {
            return made(co().call(u"settle/createPaymentOrders"_s,
                {{u"data"_s,
                    QJsonObject{{u"payee_type"_s, 2}, {u"payee_id"_s, m_supplier}, {u"payee_name"_s, u"x"_s},
                        {u"settle_type"_s, 40}, {u"payment_date"_s, double(date)}, {u"payment_no"_s, no(u"FKD"_s)},
                        {u"orders_list"_s, QJsonArray{}}, {u"payment_money"_s, cents}, {u"discount_money"_s, 0},
                        {u"payment_type"_s, 12}, {u"remark"_s, u""_s}}}}));
        };
        QCOMPARE(act(u"settle/approvedPaymentOrders"_s, advance(3000, midnight(2026, 2, 1))).errCode(), QString());
        QVERIFY(!advance(1000, midnight(2026, 2, 2)).isEmpty());
        // Orders entered late, dated before days already booked: the day and
        // year rows of those days take them in, and every period after them
        // shows them as owed before it.
        newOrder(x, 800, midnight(2026, 1, 3));
        newOrder(x, 6000, midnight(2025, 11, 20));

        struct Case {
            const char *name;
            qint64 startDay, endDay;
            bool picked; // the picker's dateRange sent: endDay starts the last day
            qint64 from, to; // what that means
        };
        // One millisecond before the next year's midnight, sent as the last instant of the year
        // when no picker range is given.
        const qint64 lastMs2026 = midnight(2027, 1, 1) - 1;
        const QList<Case> cases{
            {"year by picker", midnight(2026, 1, 1), midnight(2026, 12, 31), true, midnight(2026, 1, 1),
                midnight(2027, 1, 1)},
            {"year by default bounds", midnight(2026, 1, 1), lastMs2026, false, midnight(2026, 1, 1),
                midnight(2027, 1, 1)},
            {"one day", midnight(2026, 1, 1), midnight(2026, 1, 1), true, midnight(2026, 1, 1), midnight(2026, 1, 2)},
            {"across the year's end", midnight(2025, 12, 31), midnight(2026, 3, 2), true, midnight(2025, 12, 31),
                midnight(2026, 3, 3)},
            {"days and months", midnight(2026, 3, 3), midnight(2026, 4, 15), true, midnight(2026, 3, 3),
                midnight(2026, 4, 16)},
            {"days, months of two years, days", midnight(2025, 11, 17), midnight(2026, 2, 9), true,
                midnight(2025, 11, 17), midnight(2026, 2, 10)},
            {"midnight end is exclusive", midnight(2026, 1, 1), midnight(2026, 4, 1), false, midnight(2026, 1, 1),
                midnight(2026, 4, 1)},
        };
        for (const Case &c : cases) {
            QJsonObject period{{u"startDay"_s, double(c.startDay)}, {u"endDay"_s, double(c.endDay)}};
            if (c.picked)
                period.insert(u"dateRange"_s, QJsonArray{u"a"_s, u"b"_s});
            // Both pages are read for the same period, since the parties checked include stores
            // and the supplier.
            const QJsonArray stores = stats(u"settle/listStoreSettleStats"_s, period);
            const QJsonArray suppliers = stats(u"settle/listSupplierSettleStats"_s, period);
            // Store rows must come sorted from the most to the least open in the period.
            for (int i = 1; i < stores.size(); ++i)
                QVERIFY(stores[i - 1][u"net_unsettle_amount"_s].toDouble()
                    >= stores[i][u"net_unsettle_amount"_s].toDouble());
            const QList<std::tuple<int, QString, QJsonArray>> parties{
                {1, x, stores}, {1, m_other, stores}, {2, m_supplier, suppliers}};
            for (const auto &[type, party, rows] : parties) {
                const Owed want = recompute(type, party, c.from, c.to);
                const QJsonObject got = statsRow(rows, party);
                const QByteArray what = QByteArray(c.name) + " / " + party.toUtf8();
                // A missing row is allowed only when the documents give the party nothing in the
                // period.
                if (got.isEmpty()) {
                    QVERIFY2(want.should == 0 && want.actual == 0 && want.discount == 0, what);
                    continue;
                }
                QVERIFY2(got.value(u"net_should_amount"_s).toDouble() == want.should, what);
                QVERIFY2(got.value(u"net_actual_amount"_s).toDouble() == want.actual, what);
                QVERIFY2(got.value(u"net_discount_amount"_s).toDouble() == want.discount, what);
                QVERIFY2(got.value(u"net_unsettle_amount"_s).toDouble() == want.open(), what);
                // The amount open before the period is the recomputation from the epoch up to the
                // period's start.
                QVERIFY2(
                    got.value(u"prev_unsettle_amount"_s).toDouble() == recompute(type, party, 0, c.from).open(), what);
            }
        }
        // Pages of one row walk the same order as one page of all, and say
        // how many there are; a page past the end is empty.
        const QJsonObject across{{u"startDay"_s, double(midnight(2025, 12, 31))},
            {u"endDay"_s, double(midnight(2026, 5, 1))}, {u"dateRange"_s, QJsonArray{u"a"_s, u"b"_s}}};
        const QJsonArray all = stats(u"settle/listStoreSettleStats"_s, across);
        QVERIFY(all.size() >= 2);
        // Goes one page past the last, so the empty page beyond the end is checked as well.
        for (int page = 1; page <= all.size() + 1; ++page) {
            QJsonObject p = across;
            p.insert(u"pageNo"_s, page);
            p.insert(u"pageSize"_s, 1);
            const QJsonObject answer = co().call(u"settle/listStoreSettleStats"_s, p).json;
            // Every page reports the same total count, whatever slice it returns.
            QCOMPARE(answer.value(u"totalCount"_s).toInt(), all.size());
            const QJsonArray rows = answer.value(u"data"_s).toArray();
            if (page > all.size()) {
                QVERIFY(rows.isEmpty());
                continue;
            }
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.at(0).toObject(), all.at(page - 1).toObject());
        }
        // Spot checks of the figures the recomputation stands for.
        const QJsonObject year
            = statsRow(stats(u"settle/listStoreSettleStats"_s,
                           {{u"startDay"_s, double(midnight(2026, 1, 1))}, {u"endDay"_s, double(lastMs2026)}}),
                x);
        QCOMPARE(year.value(u"store"_s)[u"name"_s].toString(), u"西城批发"_s);
        QCOMPARE(year.value(u"net_should_amount"_s).toDouble(), 25800.0); // o2 + o3 + 800 (o5 void, o6 moved)
        QCOMPARE(year.value(u"net_actual_amount"_s).toDouble(), 16000.0); // r1 + advance r3
        QCOMPARE(year.value(u"net_discount_amount"_s).toDouble(), 1000.0);
        // Before the year: o1's 10000, whose receipt was voided, plus the late order of 6000.
        QCOMPARE(year.value(u"prev_unsettle_amount"_s).toDouble(), 16000.0); // o1 (its receipt voided) + 6000
        const QJsonObject supplier
            = statsRow(stats(u"settle/listSupplierSettleStats"_s,
                           {{u"startDay"_s, double(midnight(2026, 1, 1))}, {u"endDay"_s, double(lastMs2026)}}),
                m_supplier);
        // Only the approved advance of 3000 counts, and with nothing owed the supplier's balance
        // is −3000.
        QCOMPARE(supplier.value(u"net_actual_amount"_s).toDouble(), 3000.0);
        QCOMPARE(supplier.value(u"net_unsettle_amount"_s).toDouble(), -3000.0); // paid ahead
        // The keyword narrows the parties.
        const QJsonArray found = stats(u"settle/listStoreSettleStats"_s,
            {{u"keyword"_s, u"西城"_s}, {u"startDay"_s, double(midnight(2026, 1, 1))},
                {u"endDay"_s, double(lastMs2026)}});
        // Only the store whose name contains the keyword is left.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0)[u"store_id"_s].toString(), x);
    }

    // Payments settle purchase orders as receipts settle sales orders: the
    // supplier's debt follows the order's save, edit and void, the payment's
    // approval and void; a purchase order cannot be paid by a receipt.
    void paymentsAgainstPurchaseOrders()
    {
        // An empty id creates a purchase order, while an id edits that order under the same
        // number.
        auto purchase = [&](const QString &id, const QString &no, double cents, qint64 date) {
            const QJsonObject line{{u"goods_id"_s, m_cola}, {u"goods_name"_s, u"可乐"_s}, {u"goods_unit"_s, u"个"_s},
                {u"goods_cnt"_s, 1}, {u"goods_price"_s, cents}, {u"total_money"_s, cents}};
            const QJsonObject data{{u"orders_type"_s, 1}, {u"orders_no"_s, no}, {u"orders_date"_s, double(date)},
                {u"supplier_id"_s, m_supplier}, {u"orders_goods"_s, QJsonArray{line}}, {u"goods_total_count"_s, 1},
                {u"goods_total_money"_s, cents}, {u"orders_discount_money"_s, 0}, {u"orders_extend_fee"_s, 0},
                {u"orders_total_money"_s, cents}};
            return co().call(u"purchase/saveOrders"_s, {{u"ordersId"_s, id}, {u"data"_s, data}});
        };
        const QString no = this->no(u"CGD"_s);
        const QString p = purchase({}, no, 30000, kMarch3).json.value(u"data"_s).toString();
        QVERIFY(!p.isEmpty());
        // A payment of type 20 with one row against the purchase order, for which cash plus
        // discount must equal the row.
        auto pay = [&](double settle, double money, double discount) {
            return co().call(u"settle/createPaymentOrders"_s,
                {{u"data"_s,
                    QJsonObject{{u"payee_type"_s, 2}, {u"payee_id"_s, m_supplier}, {u"payee_name"_s, u"x"_s},
                        {u"settle_type"_s, 20}, {u"payment_date"_s, double(kMarch3)},
                        {u"payment_no"_s, this->no(u"FKD"_s)},
                        {u"orders_list"_s,
                            QJsonArray{QJsonObject{
                                {u"orders_id"_s, p}, {u"orders_type"_s, u"purchase"_s}, {u"settle_money"_s, settle}}}},
                        {u"payment_money"_s, money}, {u"discount_money"_s, discount}, {u"payment_type"_s, 13},
                        {u"remark"_s, u""_s}}}});
        };
        // A row of 20000, paid 19000 cash plus 1000 discount, which leaves 10000 of the 30000
        // open.
        const QString first = pay(20000, 19000, 1000).json.value(u"data"_s).toString();
        QVERIFY(!first.isEmpty());
        QCOMPARE(pay(10001, 10001, 0).errCode(), u"invalid-param"_s); // 100.00 left open
        // The order cannot drop below what the pending payment holds.
        QCOMPARE(purchase(p, no, 15000, kMarch3).errCode(), u"invalid-param"_s);
        QCOMPARE(act(u"settle/approvedPaymentOrders"_s, first).errCode(), QString());
        auto read = [&] { return co().ok(u"purchase/getOrders"_s, {{u"ordersId"_s, p}}).toObject(); };
        // Approval books the whole row of 20000 against the order, discount included.
        QCOMPARE(read().value(u"settle_money"_s).toDouble(), 20000.0);
        QCOMPARE(read().value(u"settle_state"_s).toInt(), 1);
        const QJsonObject detail = co().ok(u"settle/getPaymentOrdersDetail"_s, {{u"paymentId"_s, first}}).toObject();
        QCOMPARE(detail.value(u"payment_money"_s).toDouble(), 19000.0);
        QCOMPARE(detail.value(u"payee_name"_s).toString(), u"饮料批发部"_s);
        QCOMPARE(detail.value(u"refOrdersType"_s).toString(), u"purchase"_s);
        QStringList listed;
        // The list's keyword finds payments by the supplier's name.
        for (const QJsonValue &v : co().list(u"settle/listPaymentOrders"_s, {{u"keyword"_s, u"饮料"_s}}))
            listed.append(v[u"_id"_s].toString());
        QVERIFY(listed.contains(first));
        // A receipt is for sales orders: a purchase order is refused there.
        QCOMPARE(co().call(u"settle/createReceiptOrders"_s,
                         {{u"data"_s, receiptData(this->no(u"SKD"_s), m_store, {{p, 100}}, 100, 0)}})
                     .errCode(),
            u"not-found"_s);
        // Raised by an edit: we owe the supplier more, and the order is
        // partly paid still.
        QCOMPARE(purchase(p, no, 40000, kMarch3).errCode(), QString());
        QCOMPARE(read().value(u"unsettle_money"_s).toDouble(), 20000.0);
        const QJsonObject owed = statsRow(
            stats(u"settle/listSupplierSettleStats"_s,
                {{u"startDay"_s, double(midnight(2026, 1, 1))}, {u"endDay"_s, double(midnight(2027, 1, 1) - 1)}}),
            m_supplier);
        const Owed want = recompute(2, m_supplier, midnight(2026, 1, 1), midnight(2027, 1, 1));
        QCOMPARE(owed.value(u"net_should_amount"_s).toDouble(), want.should);
        QCOMPARE(owed.value(u"net_unsettle_amount"_s).toDouble(), want.open());
        // The approved payment blocks the void of the order; once the payment is voided, the state
        // drops back to 0 and the order can go.
        QCOMPARE(co().call(u"purchase/deleteOrders"_s, {{u"ordersId"_s, p}}).errCode(), u"in-use"_s);
        QCOMPARE(act(u"settle/deletePaymentOrders"_s, first).errCode(), QString());
        QCOMPARE(read().value(u"settle_state"_s).toInt(), 0);
        QCOMPARE(co().call(u"purchase/deleteOrders"_s, {{u"ordersId"_s, p}}).errCode(), QString());
    }

    // Purchase orders of one supplier saved on several connections at once
    // (on PostgreSQL each books its connection's balance rows) and some of
    // them voided: the supplier's page still shows what the documents owe.
    void concurrentSavesOfOneSupplier()
    {
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        // Six threads each save five purchase orders. The amounts 1000·(t+1) + i are distinct, and
        // the i-th order is dated i days after the base day.
        for (int t = 0; t < 6; ++t) {
            QList<QJsonObject> orders;
            for (int i = 0; i < 5; ++i) {
                const double cents = 1000 * (t + 1) + i;
                const QJsonObject line{{u"goods_id"_s, m_cola}, {u"goods_name"_s, u"可乐"_s},
                    {u"goods_unit"_s, u"个"_s}, {u"goods_cnt"_s, 1}, {u"goods_price"_s, cents},
                    {u"total_money"_s, cents}};
                // The numbers are drawn from no() here on the main thread, before the threads
                // start.
                orders.append(QJsonObject{{u"orders_type"_s, 1}, {u"orders_no"_s, no(u"CGD"_s)},
                    {u"orders_date"_s, double(kMarch3 + i * 86400000LL)}, {u"supplier_id"_s, m_supplier},
                    {u"orders_goods"_s, QJsonArray{line}}, {u"goods_total_count"_s, 1},
                    {u"goods_total_money"_s, cents}, {u"orders_discount_money"_s, 0}, {u"orders_extend_fee"_s, 0},
                    {u"orders_total_money"_s, cents}});
            }
            threads.emplace_back([&, orders] {
                TestBackend &b = *m_b;
                for (int i = 0; i < orders.size(); ++i) {
                    const HttpAnswer a = b.call(u"purchase/saveOrders"_s,
                        {{u"ordersId"_s, u""_s}, {u"data"_s, orders[i]}}, co().id, co().token);
                    // Orders with odd i are voided right after being saved, so each thread keeps
                    // those with i = 0, 2 and 4. A failed save or a failed void both count as
                    // failures.
                    if (!a.errCode().isEmpty() || (i % 2 == 1
                            && !b.call(u"purchase/deleteOrders"_s, {{u"ordersId"_s, a.json.value(u"data"_s)}},
                                     co().id, co().token)
                                    .errCode()
                                    .isEmpty()))
                        ++failed;
                }
            });
        }
        for (auto &t : threads)
            t.join();
        QCOMPARE(failed.load(), 0);
        // Checks the whole year, and the two days holding the orders with i = 1 and 2, where
        // voided and kept orders sit side by side.
        for (const auto &[from, to] : {std::pair{midnight(2026, 1, 1), midnight(2027, 1, 1)},
                 std::pair{midnight(2026, 3, 4), midnight(2026, 3, 6)}}) {
            const QJsonObject owed = statsRow(
                stats(u"settle/listSupplierSettleStats"_s, {{u"startDay"_s, double(from)}, {u"endDay"_s, double(to - 1)}}),
                m_supplier);
            const Owed want = recompute(2, m_supplier, from, to);
            QCOMPARE(owed.value(u"net_should_amount"_s).toDouble(), want.should);
            QCOMPARE(owed.value(u"net_unsettle_amount"_s).toDouble(), want.open());
            QCOMPARE(owed.value(u"prev_unsettle_amount"_s).toDouble(), recompute(2, m_supplier, 0, from).open());
        }
    }

    // Who may do what: the list page's code, the order tab's id-list read
    // (only receipts of orders the member may read), approval and void
    // codes; another company's receipts and orders are not found.
    void accessAndTenancy()
    {
        const QString o = newOrder(m_store, 10000);
        const QString r = receipt(m_store, {{o, 1000}}, 1000);
        QString sellerId;
        // The clerk may only create receipts, and every other action on receipts or on the stats
        // page is forbidden.
        Company clerk = addMemberWith(*m_b, co(), u"clerk"_s, {u"receipt-orders-create"_s});
        // The seller may create sales orders. The seller's member id is returned through the last
        // argument, so a store can be tied to the seller.
        Company seller = addMemberWith(*m_b, co(), u"seller"_s, {u"sales-orders-create"_s}, &sellerId);
        QCOMPARE(clerk.call(u"settle/listReceiptOrders"_s, {{u"pageNo"_s, 1}}).errCode(), u"forbidden"_s);
        QCOMPARE(clerk.call(u"settle/approvedReceiptOrders"_s, {{u"receiptId"_s, r}}).errCode(), u"forbidden"_s);
        QCOMPARE(clerk.call(u"settle/deleteReceiptOrders"_s, {{u"receiptId"_s, r}}).errCode(), u"forbidden"_s);
        QCOMPARE(clerk.call(u"settle/listStoreSettleStats"_s, {}).errCode(), u"forbidden"_s);
        // The order's tab: the administrator's order is outside the clerk's
        // documents; an order the seller made is inside the seller's.
        const QJsonObject tab{{u"receiptId"_s, QJsonArray{r}}, {u"pageNo"_s, 1}, {u"pageSize"_s, 20}};
        // Given receipt ids, the list answers instead of refusing, but with only what the clerk
        // may read, which here is nothing.
        QCOMPARE(clerk.list(u"settle/listReceiptOrders"_s, tab).size(), 0);
        // A store whose sale_mid is the seller, so orders for it fall within the seller's
        // documents.
        const QString store = makeStore(co(), u"卖家客户"_s, {{u"sale_mid"_s, sellerId}});
        const QString own
            = seller
                  .ok(u"orders/saveOrders"_s,
                      {{u"ordersId"_s, u""_s}, {u"data"_s, orderData(no(u"XSD"_s), store, m_cola, 5000, kMarch3)},
                          {u"sureOk"_s, true}})
                  .toString();
        QVERIFY(!own.isEmpty());
        // Made by the administrator, but on the seller's order, so the seller may read it.
        const QString ownReceipt = receipt(store, {{own, 5000}}, 5000);
        const QJsonArray seen = seller.list(u"settle/listReceiptOrders"_s,
            {{u"receiptId"_s, QJsonArray{r, ownReceipt}}, {u"pageNo"_s, 1}, {u"pageSize"_s, 20}});
        // Of the two ids asked for, the seller sees only the receipt on its own order.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.at(0)[u"_id"_s].toString(), ownReceipt);
        QCOMPARE(co().list(u"settle/listReceiptOrders"_s, tab).size(), 1);

        // Another company: its receipt is not found here, this company's
        // order cannot be settled from there.
        Company other = makeCompany(*m_b, u"乙公司"_s, u"olga"_s);
        const QString otherStore = makeStore(other, u"乙的客户"_s);
        QCOMPARE(other.call(u"settle/getReceiptOrdersDetail"_s, {{u"receiptId"_s, r}}).errCode(), u"not-found"_s);
        QCOMPARE(other.call(u"settle/approvedReceiptOrders"_s, {{u"receiptId"_s, r}}).errCode(), u"not-found"_s);
        QCOMPARE(other.call(u"settle/deleteReceiptOrders"_s, {{u"receiptId"_s, r}}).errCode(), u"not-found"_s);
        QCOMPARE(other.list(u"settle/listReceiptOrders"_s, tab).size(), 0);
        // The other company cannot settle this company's order; the order is not found there.
        QCOMPARE(other
                     .call(u"settle/createReceiptOrders"_s,
                         {{u"data"_s, receiptData(no(u"SKD"_s), otherStore, {{o, 1000}}, 1000, 0)}})
                     .errCode(),
            u"not-found"_s);
        QCOMPARE(other.list(u"settle/listStoreSettleStats"_s, {}).size(), 0);
        // Still pending and untouched.
        QCOMPARE(co().ok(u"settle/getReceiptOrdersDetail"_s, {{u"receiptId"_s, r}}).toObject()[u"state"_s].toInt(), 0);
        // Both receipts were still pending, and voiding them leaves the orders clean for cleanup.
        for (const QString &id : {r, ownReceipt})
            QCOMPARE(act(u"settle/deleteReceiptOrders"_s, id).errCode(), QString());
    }

    // The list page's filters and its export.
    void listAndExport()
    {
        const QString o = newOrder(m_store, 10000);
        const QString pending = receipt(m_store, {{o, 1000}}, 1000);
        // Dated an hour into a later day, so the one-day range below can pick it out alone.
        const QString approved = co().ok(u"settle/createReceiptOrders"_s,
                                         {{u"data"_s,
                                             receiptData(no(u"SKD"_s), m_store, {{o, 2000}}, 2000, 0, 10,
                                                 midnight(2026, 6, 1) + 3600'000)}})
                                     .toString();
        QCOMPARE(act(u"settle/approvedReceiptOrders"_s, approved).errCode(), QString());
        // Returns the ids on the first list page of up to 100 rows, after the given filters are
        // applied.
        auto ids = [&](const QJsonObject &filter) {
            QJsonObject p{{u"pageNo"_s, 1}, {u"pageSize"_s, 100}};
            for (auto it = filter.begin(); it != filter.end(); ++it)
                p.insert(it.key(), it.value());
            QStringList out;
            for (const QJsonValue &v : co().list(u"settle/listReceiptOrders"_s, p))
                out.append(v[u"_id"_s].toString());
            return out;
        };
        QVERIFY(ids({{u"state"_s, QJsonArray{0}}}).contains(pending));
        QVERIFY(!ids({{u"state"_s, QJsonArray{0}}}).contains(approved));
        QVERIFY(ids({{u"state"_s, QJsonArray{1}}}).contains(approved));
        // An empty state means no state filter, so the keyword alone decides.
        QVERIFY(ids({{u"state"_s, u""_s}, {u"keyword"_s, u"朝阳"_s}}).contains(pending));
        // A keyword holding a percent sign finds nothing here.
        QVERIFY(ids({{u"keyword"_s, u"100%"_s}}).isEmpty());
        // A picker range of one day returns only the receipt dated on that day.
        QCOMPARE(ids({{u"dateRange"_s, QJsonArray{u"a"_s, u"b"_s}}, {u"startDay"_s, double(midnight(2026, 6, 1))},
                     {u"endDay"_s, double(midnight(2026, 6, 1))}}),
            QStringList{approved});
        // The export takes the same filters as the list and answers with a file name and a URL
        // instead of rows.
        const HttpAnswer file = co().call(u"settle/exportReceiptOrders"_s, {{u"state"_s, QJsonArray{1}}});
        QCOMPARE(file.errCode(), QString());
        QVERIFY(file.json.value(u"fileName"_s).toString().startsWith(u"收款单列表-"_s));
        const QUrl url(file.json.value(u"fileUrl"_s).toString());
        httplib::Client c("127.0.0.1", m_b->port());
        // Fetches the file from the same server, using the URL's path and its encoded query.
        auto got = c.Get(url.path().toStdString() + "?" + url.query(QUrl::FullyEncoded).toStdString());
        QVERIFY(got && got->status == 200);
        // The body starts with the "PK" signature of a ZIP archive.
        QVERIFY(QByteArray::fromStdString(got->body).startsWith("PK"));
        for (const QString &r : {pending, approved})
            QCOMPARE(act(u"settle/deleteReceiptOrders"_s, r).errCode(), QString());
    }
};

// Builds a main function that runs the tests under a non-GUI application object.
QTEST_GUILESS_MAIN(TstSettle)
#include "tst_settle.moc"
