// The order-line record work without widgets: the two-decimal rounding of
// binary values, the keystroke filter of amount boxes, making lines, the
// price of a chosen unit and the totals.
#include "client/kit/amountfilter.h"
#include "client/pages/orderlines/orderlines.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

// Only free functions of orderlines and clipAmount are exercised, so QTEST_APPLESS_MAIN below runs
// the slots without creating an application object.
class TestOrderLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a double with the exact text round2 must return, so both the rounding and the
    // fixed two-decimal format, sign included, are checked.
    void round2_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // 1.005 lies just below 1.005 in binary, 2.675 just below 2.675;
        // 0.125 is exact, a tie, and goes away from zero.
        QTest::newRow("1.005") << 1.005 << u"1.00"_s;
        QTest::newRow("2.675") << 2.675 << u"2.67"_s;
        QTest::newRow("0.125") << 0.125 << u"0.13"_s;
        QTest::newRow("-0.125") << -0.125 << u"-0.13"_s;
        // The sum is stored slightly above 0.3, yet the text must still be 0.30, with no extra
        // digits.
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << u"0.30"_s;
        QTest::newRow("3 × 8.5") << 3 * 8.5 << u"25.50"_s;
        // Dividing and then multiplying leaves floating error around 33.3; whichever way it
        // drifts, the expected text is 33.30.
        QTest::newRow("3.33 / 10 × 100") << 3.33 / 10 * 100 << u"33.30"_s;
        // The same product comes back in chooseUnit: 18.00 for a box of 12 at 1.50, times the
        // factor 0.86, gives 15.48.
        QTest::newRow("18 × 0.86") << 18 * 0.86 << u"15.48"_s;
        QTest::newRow("tiny") << 1e-9 << u"0.00"_s;
        // The expected 12345678.99 shows that the stored binary value decides the result and that
        // the written .995 does not round upward.
        QTest::newRow("large") << 12345678.995 << u"12345678.99"_s;
        // A NaN gives the text 0.00, not a "nan" string, so a bad figure never reaches a price
        // box.
        QTest::newRow("not a number") << qQNaN() << u"0.00"_s;
    }
    // Compares strings, not doubles, so a result such as "0.3" or "1.0" fails even if it is
    // numerically right.
    void round2()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(orderlines::round2(value), text);
    }

    // The kept text is always a prefix of the typed text: the input is cut at the first character
    // that breaks the rule (digits first, one point, at most two decimals), and later characters
    // are dropped rather than skipped. "a1" therefore keeps nothing, even though "1" is a digit.
    void clipAmount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("two decimals") << u"12.345"_s << u"12.34"_s;
        QTest::newRow("price 3.333") << u"3.333"_s << u"3.33"_s;
        QTest::newRow("not a digit first") << u"a1"_s << u""_s;
        QTest::newRow("point first") << u".5"_s << u""_s;
        QTest::newRow("minus") << u"-3"_s << u""_s;
        QTest::newRow("second point") << u"1.2.3"_s << u"1.2"_s;
        // A trailing point is kept so the user can go on typing the decimals.
        QTest::newRow("trailing point") << u"7."_s << u"7."_s;
        // Only ASCII digits count, so a full-width digit in front empties the whole input.
        QTest::newRow("full-width digit") << u"１2"_s << u""_s;
    }
    void clipAmount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        // Qualified because the slot clipAmount hides the free function of the same name inside
        // the class.
        QCOMPARE(mercavo::clipAmount(typed), kept);
    }

    // Covers the two sources a line is made from (a goods record and a stored line) and the blank
    // line.
    void makeLine()
    {
        // A goods record: wholesale price in cents becomes yuan; defaults fill
        // quantity and remark.
        const QJsonObject goods{{u"_id"_s, u"g1"_s}, {u"code"_s, u"A-1"_s}, {u"name"_s, u"可乐"_s},
            {u"unit"_s, u"个"_s}, {u"price"_s, 150}, {u"img"_s, u"x.png"_s}};
        // The second argument is the default quantity and the third the remark; the goods price of
        // 150 cents becomes "1.50" for both the price and the original price, with rate 100.
        QJsonObject line = orderlines::makeLine(goods, 1, u"赠品"_s);
        QCOMPARE(line.value(u"goods_id"_s).toString(), u"g1"_s);
        QCOMPARE(line.value(u"goods_no"_s).toString(), u"A-1"_s);
        QCOMPARE(line.value(u"goods_unit"_s).toString(), u"个"_s);
        QCOMPARE(line.value(u"goods_price"_s).toString(), u"1.50"_s);
        QCOMPARE(line.value(u"goods_ori_price"_s).toString(), u"1.50"_s);
        QCOMPARE(line.value(u"goods_rate"_s).toDouble(), 100.0);
        QCOMPARE(line.value(u"goods_cnt"_s).toDouble(), 1.0);
        QCOMPARE(line.value(u"remark"_s).toString(), u"赠品"_s);

        // A stored line keeps its own figures; a rate of 0 counts as none, and
        // fields that are not a line's are dropped.
        const QJsonObject stored{{u"goods_name"_s, u"雪碧"_s}, {u"goods_cnt"_s, 2}, {u"goods_price"_s, u"8.00"_s},
            {u"goods_ori_price"_s, u"10.00"_s}, {u"goods_rate"_s, 0}, {u"total_money"_s, u"16.00"_s},
            {u"refund_cnt"_s, 1}};
        line = orderlines::makeLine(stored, 1);
        QCOMPARE(line.value(u"goods_cnt"_s).toDouble(), 2.0);
        QCOMPARE(line.value(u"goods_price"_s).toString(), u"8.00"_s);
        QCOMPARE(line.value(u"goods_ori_price"_s).toString(), u"10.00"_s);
        // The stored rate 0 comes back as 100, while the stored prices stay as they were.
        QCOMPARE(line.value(u"goods_rate"_s).toDouble(), 100.0);
        QVERIFY(!line.contains(u"refund_cnt"_s));
        // Equal key counts, together with refund_cnt being gone, show that the result carries the
        // keys of lineKeys and nothing more.
        QCOMPARE(QStringList(line.keys()).size(), orderlines::lineKeys().size());

        // A blank line has price "0.00" and quantity 0, and isBlank accepts it.
        const QJsonObject blank = orderlines::blankLine();
        QVERIFY(orderlines::isBlank(blank));
        QCOMPARE(blank.value(u"goods_price"_s).toString(), u"0.00"_s);
        QCOMPARE(blank.value(u"goods_cnt"_s).toDouble(), 0.0);
    }

    // "taken" is what chooseUnit returns; original, price and rateText are read after recompute.
    void chooseUnit_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QJsonValue>("rate");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("rateText");
        // 85.50 % applies as the factor 0.86.
        QTest::newRow("box, rate 85.50") << u""_s << QJsonValue(u"85.50"_s) << u"箱"_s << true << u"18.00"_s
                                         << u"15.48"_s << u"85.50"_s;
        // Back to the piece at rate 100: the original price is the goods price, 150 cents, which
        // gives 1.50, and the price equals it.
        QTest::newRow("back to the piece")
            << u""_s << QJsonValue(100) << u"个"_s << true << u"1.50"_s << u"1.50"_s << u"100.00"_s;
        // A SKU named like the line's spec and priced per box wins over the
        // goods price times the scale.
        QTest::newRow("SKU priced per box")
            << u"红"_s << QJsonValue(100) << u"箱"_s << true << u"17.00"_s << u"17.00"_s << u"100.00"_s;
        // No SKU is named 蓝, so the box price falls back to 1.50 × 12 = 18.00.
        QTest::newRow("other spec: price × scale")
            << u"蓝"_s << QJsonValue(100) << u"箱"_s << true << u"18.00"_s << u"18.00"_s << u"100.00"_s;
        // An empty rate set after makeLine reads as 0, which gives price 0.00 and rate text
        // "0.00", unlike the rate 0 in makeLine's input, which became 100.
        QTest::newRow("empty rate: price 0")
            << u""_s << QJsonValue(u""_s) << u"箱"_s << true << u"18.00"_s << u"0.00"_s << u"0.00"_s;
        // 吨 is not in the unit list, so chooseUnit returns false and the line keeps its piece
        // figures; rateText is not checked.
        QTest::newRow("unit not the goods'")
            << u""_s << QJsonValue(100) << u"吨"_s << false << u"1.50"_s << u"1.50"_s << u""_s;
    }
    void chooseUnit()
    {
        QFETCH(QString, spec);
        QFETCH(QJsonValue, rate);
        QFETCH(QString, unit);
        QFETCH(bool, taken);
        QFETCH(QString, original);
        QFETCH(QString, price);
        QFETCH(QString, rateText);
        const QJsonArray units{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}},
            QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 12}, {u"unit_desc"_s, u"(12个)"_s}}};
        // The goods has two SKUs named 红, one per unit; the box SKU's 1700 cents gives the 17.00
        // row.
        const QJsonObject goods{{u"_id"_s, u"g"_s}, {u"price"_s, 150}, {u"unit_list"_s, units},
            {u"sku_datas"_s,
                QJsonArray{QJsonObject{{u"name"_s, u"红"_s}, {u"unit"_s, u"个"_s}, {u"price"_s, 150}},
                    QJsonObject{{u"name"_s, u"红"_s}, {u"unit"_s, u"箱"_s}, {u"price"_s, 1700}}}}};
        // The spec and rate are overwritten after makeLine, so only chooseUnit and recompute
        // decide the checked figures.
        QJsonObject line = orderlines::makeLine(goods, 1);
        line[u"goods_spec"_s] = spec;
        line[u"goods_rate"_s] = rate;
        QCOMPARE(orderlines::chooseUnit(line, goods, units, unit), taken);
        QList<QJsonObject> lines{line};
        orderlines::recompute(lines);
        QCOMPARE(lines[0].value(u"goods_ori_price"_s).toString(), original);
        QCOMPARE(lines[0].value(u"goods_price"_s).toString(), price);
        // A refused unit leaves nothing new to check in the rate or the unit.
        if (taken) {
            QCOMPARE(lines[0].value(u"goods_rate"_s).toString(), rateText);
            QCOMPARE(lines[0].value(u"goods_unit"_s).toString(), unit);
        }

        // unitGroups puts one unit in base and the box among the others, labelled as its unit
        // followed by its unit_desc: 箱 + (12个) gives 箱(12个).
        const orderlines::UnitGroups groups = orderlines::unitGroups(units);
        QCOMPARE(groups.base.size(), 1);
        QCOMPARE(groups.others.first().label, u"箱(12个)"_s);
    }

    void totals()
    {
        // Quantities 0.1 and 0.2: the count is not rounded to two places; a
        // line without a name still counts.
        QList<QJsonObject> lines{
            orderlines::makeLine({{u"goods_name"_s, u"甲"_s}, {u"goods_cnt"_s, 0.1}, {u"goods_price"_s, u"3.00"_s}}),
            orderlines::makeLine({{u"goods_cnt"_s, 0.2}, {u"goods_price"_s, u"2.00"_s}})};
        // Quantity × price per line: 0.1 × 3.00 = 0.30 and 0.2 × 2.00 = 0.40, summing to 0.70;
        // with no original prices the discount is 0.
        const orderlines::Summary s = orderlines::recompute(lines);
        // An exact comparison with 0.1 + 0.2 proves the counts are summed as raw doubles;
        // countText then shows 0.3, without trailing zeros.
        QCOMPARE(s.goodsTotalCount, 0.1 + 0.2);
        QCOMPARE(orderlines::countText(s.goodsTotalCount), u"0.3"_s);
        QCOMPARE(lines[0].value(u"total_money"_s).toString(), u"0.30"_s);
        QCOMPARE(lines[1].value(u"total_money"_s).toString(), u"0.40"_s);
        QCOMPARE(orderlines::round2(s.goodsTotalMoney), u"0.70"_s);
        QCOMPARE(orderlines::round2(s.goodsDiscountMoney), u"0.00"_s);

        // The unit price rule with an original price of 0 leaves the rate.
        QJsonObject free = orderlines::makeLine({{u"goods_name"_s, u"赠品"_s}, {u"goods_rate"_s, u"90.00"_s}});
        free[u"goods_price"_s] = u"5"_s;
        // With an original price of 0, editPrice forces the typed 5 down to 0.00, and the rate of
        // 90.00 stays as it was.
        orderlines::editPrice(free);
        QCOMPARE(free.value(u"goods_price"_s).toString(), u"0.00"_s);
        QCOMPARE(free.value(u"goods_rate"_s).toString(), u"90.00"_s);
    }

    // Purchase lines: priced from the purchase price, no original price or
    // rate, the unit price from the purchase price of the unit or its SKU.
    void purchaseLines_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("total");
        // The bid_price of 1250 cents gives 12.50; times the quantity 3, that is 37.50.
        QTest::newRow("base unit") << u""_s << u"个"_s << u"12.50"_s << u"37.50"_s;
        // Box: 12.50 × 12 = 150.00, and × 3 = 450.00.
        QTest::newRow("box of 12") << u""_s << u"箱"_s << u"150.00"_s << u"450.00"_s;
        // The 红 SKU's box bid_price of 14000 cents gives 140.00, so the total is 420.00.
        QTest::newRow("SKU priced per box") << u"红"_s << u"箱"_s << u"140.00"_s << u"420.00"_s;
        // The 红 SKU is priced only per box, so the piece falls back to the goods bid price of
        // 12.50.
        QTest::newRow("SKU of another unit") << u"红"_s << u"个"_s << u"12.50"_s << u"37.50"_s;
    }
    void purchaseLines()
    {
        QFETCH(QString, spec);
        QFETCH(QString, unit);
        QFETCH(QString, price);
        QFETCH(QString, total);
        const orderlines::LineKind &kind = orderlines::LineKind::purchase();
        const QJsonArray units{
            QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}}, QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 12}}};
        // The sale price (300) is ignored here: the purchase line takes 12.50 from bid_price.
        const QJsonObject goods{{u"_id"_s, u"g"_s}, {u"name"_s, u"可乐"_s}, {u"unit"_s, u"个"_s}, {u"price"_s, 300},
            {u"bid_price"_s, 1250}, {u"unit_list"_s, units},
            {u"sku_datas"_s,
                QJsonArray{QJsonObject{
                    {u"name"_s, u"红"_s}, {u"unit"_s, u"箱"_s}, {u"price"_s, 3000}, {u"bid_price"_s, 14000}}}}};
        QJsonObject line = orderlines::makeLine(goods, 3, {}, kind);
        QCOMPARE(line.value(u"goods_price"_s).toString(), u"12.50"_s);
        QCOMPARE(QStringList(line.keys()).size(), orderlines::lineKeys(kind).size());
        // Purchase lines carry neither an original price nor a rate, so neither key is present.
        QVERIFY(!line.contains(u"goods_ori_price"_s) && !line.contains(u"goods_rate"_s));
        line[u"goods_spec"_s] = spec;
        QVERIFY(orderlines::chooseUnit(line, goods, units, unit, kind));
        // A blank line is added to show that it adds nothing: the count stays 3.0 and the money
        // total equals the one line.
        QList<QJsonObject> lines{line, orderlines::blankLine(kind)};
        const orderlines::Summary s = orderlines::recompute(lines, kind);
        QCOMPARE(lines[0].value(u"goods_price"_s).toString(), price);
        QCOMPARE(lines[0].value(u"total_money"_s).toString(), total);
        QCOMPARE(orderlines::round2(s.goodsTotalMoney), total);
        QCOMPARE(s.goodsTotalCount, 3.0);
        QCOMPARE(orderlines::round2(s.goodsDiscountMoney), u"0.00"_s);
        QVERIFY(!lines[0].contains(u"total_ori_money"_s));
    }

    // The order around the lines: a discount above the goods total is cut to
    // it when its box is left, and until then it stands.
    void orderMoney_data()
    {
        QTest::addColumn<QString>("goodsTotal");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("fee");
        QTest::addColumn<bool>("leaveDiscount");
        QTest::addColumn<QString>("discountAfter");
        QTest::addColumn<QString>("amount");
        // Leaving the box cuts 150 to the goods total, "100.00", so the amount becomes 100 − 100 =
        // 0.00.
        QTest::newRow("discount over the total, on leaving")
            << u"100.00"_s << u"150"_s << u""_s << true << u"100.00"_s << u"0.00"_s;
        QTest::newRow("100 off goods worth 80, a fee of 5")
            << u"80.00"_s << u"100"_s << u"5"_s << true << u"80.00"_s << u"5.00"_s;
        // Without leaving the box the discount stands and is only reformatted, so 10.00 − 20.00
        // gives a negative amount of −10.00.
        QTest::newRow("goods total fell below the discount")
            << u"10.00"_s << u"20"_s << u""_s << false << u"20.00"_s << u"-10.00"_s;
        // "x" reads as 0 and is rewritten as "0.00"; the amount is 10.00 + 1.5 = 11.50.
        QTest::newRow("not a number counts as 0")
            << u"10.00"_s << u"x"_s << u"1.5"_s << true << u"0.00"_s << u"11.50"_s;
    }
    void orderMoney()
    {
        QFETCH(QString, goodsTotal);
        QFETCH(QString, discount);
        QFETCH(QString, fee);
        QFETCH(bool, leaveDiscount);
        QFETCH(QString, discountAfter);
        QFETCH(QString, amount);
        // Every money field is text, read from and written back as strings.
        orderlines::OrderMoney money;
        money.goodsTotalMoney = goodsTotal;
        money.ordersDiscountMoney = discount;
        money.ordersExtendFee = fee;
        orderlines::recomputeTotals(money);
        if (leaveDiscount) {
            // The discount is capped after a first pass, then totals are recomputed, because the
            // first pass computed the amount from the uncapped discount.
            orderlines::capDiscount(money);
            orderlines::recomputeTotals(money);
        }
        QCOMPARE(money.ordersDiscountMoney, discountAfter);
        QCOMPARE(money.ordersTotalMoney, amount);
    }
};

QTEST_APPLESS_MAIN(TestOrderLines)
#include "tst_orderlines.moc"
