// The record work of the receipt and payment editors: rows made from orders,
// row amounts as confirmed, the actual amount and discount they imply, the
// check before saving and the record sent.
#include "client/pages/accounting/settledraft.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::settle;

namespace {

// Builds an order as the back end lists it, with amounts in cents, since 10000 is shown as
// "100.00" below. Its open amount is the total less what is settled, and its state is 1 once
// anything is settled. For example, order("b", 8000, 3000) is open by 5000.
QJsonObject order(const QString &id, double total, double settled = 0)
{
    return {{u"_id"_s, id}, {u"orders_no"_s, QString(u"XSD"_s + id)}, {u"orders_date"_s, 1700000000000.0},
        {u"orders_total_money"_s, total}, {u"settle_money"_s, settled}, {u"unsettle_money"_s, total - settled},
        {u"settle_state"_s, settled > 0 ? 1 : 0}, {u"goods_total_count"_s, 3}};
}

// Shorthand for the receipt and payment flavors, which each test passes to the settle functions
// that take a flavor.
const Flavor &receipt()
{
    return flavor(Direction::Receipt);
}
const Flavor &payment()
{
    return flavor(Direction::Payment);
}

} // namespace

class TestSettleDraft : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row lists the kinds offered for a direction and party type, in the order given; the
    // first one is the editor's default kind.
    void kinds_data()
    {
        QTest::addColumn<bool>("isReceipt");
        QTest::addColumn<int>("partyType");
        QTest::addColumn<QList<int>>("kinds");
        QTest::newRow("receipt from a customer") << true << Customer << QList<int>{10, 30};
        QTest::newRow("receipt from a supplier") << true << Supplier << QList<int>{21};
        QTest::newRow("payment to a customer") << false << Customer << QList<int>{11};
        QTest::newRow("payment to a supplier") << false << Supplier << QList<int>{20, 40};
    }
    void kinds()
    {
        QFETCH(bool, isReceipt);
        QFETCH(int, partyType);
        QFETCH(QList<int>, kinds);
        QList<int> got;
        for (const Kind &k : kindsFor(isReceipt ? receipt() : payment(), partyType))
            got.append(k.value);
        QCOMPARE(got, kinds);
        // firstKind must agree with the head of the kindsFor list.
        QCOMPARE(firstKind(isReceipt ? receipt() : payment(), partyType), kinds.first());
        // Kinds 30 and 40 map to no order type, while 21 maps to purchase returns; these checks do
        // not depend on the data row.
        QCOMPARE(refOrdersType(30), QString());
        QCOMPARE(refOrdersType(40), QString());
        QCOMPARE(refOrdersType(21), u"purchase-refund"_s);
    }

    // Two orders fill their rows with what is open; lowering a row lowers
    // the actual amount; an order picked twice is listed once.
    void rowsAndActualAmount()
    {
        // Order "a" is open by its whole 10000, and "b" by 8000 − 3000 = 5000; each row starts at
        // the order's open amount.
        QList<QJsonObject> rows = appendRows({}, {order(u"a"_s, 10000), order(u"b"_s, 8000, 3000)}, u"sales"_s);
        // Picking "a" again adds nothing, because rows are kept once per order id.
        rows = appendRows(rows, {order(u"a"_s, 10000)}, u"sales"_s);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rowIds(rows), (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(rows[1].value(u"settle_money"_s).toDouble(), 5000.0);
        // The order's already-settled amount is carried into settled_money, so settle_money can
        // hold this payment's amount.
        QCOMPARE(rows[1].value(u"settled_money"_s).toDouble(), 3000.0);
        QCOMPARE(rows[1].value(u"orders_type"_s).toString(), u"sales"_s);
        // 10000 + 5000 cents with no discount gives "150.00".
        QCOMPARE(actualAmount(rows, {}), u"150.00"_s);
        // Confirming 80 on row "a" sets it to 8000 cents, so the total becomes 8000 + 5000 =
        // 13000, shown as "130.00".
        rows[0] = settle::confirmAmount(receipt(), rows[0], u"80"_s).row;
        QCOMPARE(actualAmount(rows, {}), u"130.00"_s);
        // The second argument is the discount in yuan, so 130.00 − 0.50 = 129.50.
        QCOMPARE(actualAmount(rows, u"0.5"_s), u"129.50"_s);
        // The open sum still adds the open amounts (10000 + 5000), not the confirmed ones.
        QCOMPARE(unsettleSum(rows).toString(), u"15000"_s);
    }

    // An order read without its open amount is open by its amount due less
    // what is settled.
    void openAmountOfAnOrderWithoutOne()
    {
        QJsonObject o = order(u"a"_s, 10000, 2500);
        o.remove(u"unsettle_money"_s);
        // With no unsettle_money, the open amount is the total less what is settled: 10000 − 2500
        // = 7500.
        QCOMPARE(sourceRow(o, u"sales"_s).value(u"unsettle_money"_s).toDouble(), 7500.0);
        o.insert(u"should_settle_money"_s, 9000);
        // When should_settle_money is present it is the amount due instead of the total, giving
        // 9000 − 2500 = 6500.
        QCOMPARE(sourceRow(o, u"sales"_s).value(u"settle_money"_s).toDouble(), 6500.0);
    }

    // An empty or zero entry becomes the 1-cent minimum, and an entry above the open amount is cut
    // to it with capped set. Receipts keep a tenth of a cent as typed; payments store it but show
    // two decimals, rounded.
    void confirmAmount_data()
    {
        QTest::addColumn<bool>("isReceipt");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("cents");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("capped");
        // The row is open by 100.00.
        QTest::newRow("zero is one cent") << true << u"0"_s << 1.0 << u"0.01"_s << false;
        QTest::newRow("nothing is one cent") << true << u""_s << 1.0 << u"0.01"_s << false;
        QTest::newRow("above the open amount") << true << u"100.01"_s << 10000.0 << u"100.00"_s << true;
        // This case guards against 0.29 × 100 coming out just under 29 in binary floating point.
        QTest::newRow("0.29 stays 29 cents") << true << u"0.29"_s << 29.0 << u"0.29"_s << false;
        QTest::newRow("a tenth of a cent, receipt") << true << u"12.345"_s << 1234.5 << u"12.345"_s << false;
        QTest::newRow("a tenth of a cent, payment") << false << u"12.345"_s << 1234.5 << u"12.35"_s << false;
        QTest::newRow("payment shows two decimals") << false << u"7"_s << 700.0 << u"7.00"_s << false;
    }
    void confirmAmount()
    {
        QFETCH(bool, isReceipt);
        QFETCH(QString, typed);
        QFETCH(double, cents);
        QFETCH(QString, shown);
        QFETCH(bool, capped);
        // The row comes from an unsettled order of 10000 cents, so it is open by 100.00.
        const QJsonObject row = sourceRow(order(u"a"_s, 10000), u"sales"_s);
        const Confirmed c = settle::confirmAmount(isReceipt ? receipt() : payment(), row, typed);
        QCOMPARE(c.row.value(u"settle_money"_s).toDouble(), cents);
        QCOMPARE(c.row.value(u"settle_money_val"_s).toString(), shown);
        QCOMPARE(c.capped, capped);
    }

    // The rows add to 150.00, and the discount is that sum less the actual amount, floored at
    // zero.
    void discount_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("discount");
        QTest::newRow("less received") << u"140"_s << u"10.00"_s;
        QTest::newRow("all received") << u"150.00"_s << u"0.00"_s;
        // More cash than the rows is no negative discount.
        QTest::newRow("more received") << u"160"_s << u"0.00"_s;
    }
    void discount()
    {
        QFETCH(QString, actual);
        QFETCH(QString, discount);
        const QList<QJsonObject> rows = appendRows({}, {order(u"a"_s, 10000), order(u"b"_s, 5000)}, u"sales"_s);
        QCOMPARE(discountFor(rows, actual), discount);
    }

    // An empty refusal means checkAmounts accepts the header; otherwise the column holds the exact
    // refusal text expected.
    void checkBeforeSaving_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<double>>("rowCents");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("refusal");
        const QString mismatch = receipt().mismatchToast;
        QTest::newRow("rows equal actual + discount")
            << 10 << QList<double>{10000, 5000} << u"140.00"_s << u"10.00"_s << QString();
        // An empty discount counts as zero, so 140 + 0 falls short of the rows' 150 and is refused
        // as a mismatch.
        QTest::newRow("discount missing") << 10 << QList<double>{10000, 5000} << u"140.00"_s << u""_s << mismatch;
        QTest::newRow("more than the rows")
            << 10 << QList<double>{10000, 5000} << u"150.00"_s << u"0.01"_s << receipt().overToast;
        QTest::newRow("negative discount")
            << 10 << QList<double>{10000, 5000} << u"160.00"_s << u"-10.00"_s << u"优惠金额不能小于0"_s;
        QTest::newRow("0.29 against 0.29") << 10 << QList<double>{29} << u"0.29"_s << u""_s << QString();
        QTest::newRow("a tenth of a cent") << 10 << QList<double>{1234.5} << u"12.345"_s << u""_s << QString();
        QTest::newRow("no rows") << 10 << QList<double>{} << u"1.00"_s << u""_s << u"待结算订单不能为空"_s;
        // Kind 30 is accepted with no rows, where kind 10 is refused.
        QTest::newRow("advance needs no rows") << 30 << QList<double>{} << u"1.00"_s << u""_s << QString();
    }
    void checkBeforeSaving()
    {
        QFETCH(int, kind);
        QFETCH(QList<double>, rowCents);
        QFETCH(QString, actual);
        QFETCH(QString, discount);
        QFETCH(QString, refusal);
        QList<QJsonObject> rows;
        for (double c : rowCents)
            rows.append(sourceRow(order(QString::number(rows.size()), c), u"sales"_s));
        Header h;
        h.kind = kind;
        h.actualYuan = actual;
        h.discountYuan = discount;
        // value_or turns "no refusal" into an empty string so it can be compared with the column.
        QCOMPARE(checkAmounts(receipt(), h, rows).value_or(QString()), refusal);
    }

    // The record under the flavor's own keys; an advance sends no rows even
    // when rows were added under another kind.
    void record()
    {
        // One row of 2990 cents.
        const QList<QJsonObject> rows = appendRows({}, {order(u"a"_s, 2990)}, u"sales"_s);
        Header h;
        h.partyType = Customer;
        h.partyId = u"s1"_s;
        h.partyName = u"南城超市"_s;
        h.kind = 10;
        h.at = QDateTime(QDate(2026, 12, 13), QTime(9, 8, 7, 600));
        h.actualYuan = u"29.00"_s;
        h.discountYuan = u"0.9"_s;
        h.account = 12;
        h.remark = u"现结"_s;
        QJsonObject r = buildRecord(receipt(), h, rows);
        // The number is "SKD" followed by the time as year through second; the 600 ms do not
        // appear in it.
        QCOMPARE(r.value(u"orders_no"_s).toString(), u"SKD20261213090807"_s);
        QCOMPARE(r.value(u"orders_date"_s).toDouble(), double(h.at.toMSecsSinceEpoch()));
        // Yuan become cents: 29.00 gives 2900 and 0.9 gives 90.
        QCOMPARE(r.value(u"receipt_money"_s).toDouble(), 2900.0);
        QCOMPARE(r.value(u"discount_money"_s).toDouble(), 90.0);
        QCOMPARE(r.value(u"account_id"_s).toInt(), 12);
        QCOMPARE(r.value(u"payer_id"_s).toString(), u"s1"_s);
        QCOMPARE(r.value(u"payer_name"_s).toString(), u"南城超市"_s);
        QCOMPARE(r.value(u"orders_list"_s).toArray().size(), 1);

        // As an advance, kind 30 sends an empty order list and a zero discount, though the header
        // still holds 0.9.
        h.kind = 30;
        r = buildRecord(receipt(), h, rows);
        QVERIFY(r.value(u"orders_list"_s).toArray().isEmpty());
        QCOMPARE(r.value(u"discount_money"_s).toDouble(), 0.0);

        // The payment flavor writes the same header under its own keys: payment_no with "FKD",
        // payment_money, the account as payment_type and the party type as payee_type.
        h.partyType = Supplier;
        h.kind = 20;
        r = buildRecord(payment(), h, rows);
        QCOMPARE(r.value(u"payment_no"_s).toString(), u"FKD20261213090807"_s);
        QCOMPARE(r.value(u"payment_money"_s).toDouble(), 2900.0);
        QCOMPARE(r.value(u"payment_type"_s).toInt(), 12);
        QCOMPARE(r.value(u"payee_type"_s).toInt(), Supplier);
        // The receipt's keys must not also be present.
        QVERIFY(r.contains(u"payment_date"_s) && !r.contains(u"orders_date"_s) && !r.contains(u"payer_id"_s));
    }

    // Each orders type maps, per flavor, to the action that loads it and the kind it opens. A
    // purchase order on a receipt and an unknown type give no prefill.
    void prefill_data()
    {
        QTest::addColumn<bool>("isReceipt");
        QTest::addColumn<QString>("ordersType");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("kind");
        QTest::newRow("sales order") << true << u"sales"_s << u"orders/getOrders"_s << 10;
        QTest::newRow("purchase return") << true << u"purchase-refund"_s << u"purchase/getRefundOrders"_s << 21;
        QTest::newRow("sales return") << false << u"sales-refund"_s << u"orders/getRefundOrders"_s << 11;
        QTest::newRow("purchase order") << false << u"purchase"_s << u"purchase/getOrders"_s << 20;
        QTest::newRow("purchase order on a receipt") << true << u"purchase"_s << QString() << 0;
        QTest::newRow("unknown") << false << u"x"_s << QString() << 0;
    }
    void prefill()
    {
        QFETCH(bool, isReceipt);
        QFETCH(QString, ordersType);
        QFETCH(QString, action);
        QFETCH(int, kind);
        const std::optional<Prefill> p = prefillFor(isReceipt ? receipt() : payment(), ordersType);
        QCOMPARE(p ? p->loadAction : QString(), action);
        QCOMPARE(p ? p->kind : 0, kind);
        // The kind chosen must map back to the same orders type.
        if (p)
            QCOMPARE(refOrdersType(p->kind), ordersType);
    }
};

// The tests create no widgets, so they run without a GUI.
QTEST_GUILESS_MAIN(TestSettleDraft)
#include "tst_settledraft.moc"
