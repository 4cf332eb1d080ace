// The SKU chooser's rules: which values stay available and the price of a
// choice of unit and values.
#include "client/pickers/skuchoice.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::skuchoice;

namespace {

// Builds one SKU row: its property values come from splitting the name on '/', its market price is
// the price plus 50, and its id defaults to name plus unit, such as 红/XL件.
QJsonObject sku(const QString &name, const QString &unit, int price, const QString &id = {})
{
    return QJsonObject{{u"name"_s, name}, {u"skus"_s, QJsonArray::fromStringList(name.split(u'/'))}, {u"unit"_s, unit},
        {u"price"_s, price}, {u"market_price"_s, price + 50}, {u"sku_id"_s, id.isEmpty() ? name + unit : id}};
}

// Two properties with two values each, but only two of the four combinations exist as SKUs: 红/XL
// at 100 and 蓝/L at 200.
QJsonObject shirt()
{
    return QJsonObject{{u"_id"_s, u"g1"_s}, {u"name"_s, u"T恤"_s}, {u"unit"_s, u"件"_s}, {u"price"_s, 999},
        {u"spec_list"_s,
            QJsonArray{QJsonObject{{u"name"_s, u"颜色"_s}, {u"values"_s, QJsonArray{u"红"_s, u"蓝"_s}}},
                QJsonObject{{u"name"_s, u"尺码"_s}, {u"values"_s, QJsonArray{u"XL"_s, u"L"_s}}}}},
        {u"sku_datas"_s, QJsonArray{sku(u"红/XL"_s, u"件"_s, 100), sku(u"蓝/L"_s, u"件"_s, 200)}}};
}

// Base unit 个, units 个 (1) and 箱 (12), one property 颜色.
QJsonObject cola(const QJsonArray &skus)
{
    return QJsonObject{{u"_id"_s, u"g2"_s}, {u"unit"_s, u"个"_s}, {u"price"_s, 120},
        {u"unit_list"_s,
            QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}},
                QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 12}, {u"unit_desc"_s, u"(=12个)"_s}}}},
        {u"spec_list"_s, QJsonArray{QJsonObject{{u"name"_s, u"颜色"_s}, {u"values"_s, QJsonArray{u"红"_s, u"黑"_s}}}}},
        {u"sku_datas"_s, skus}};
}

// Collects every value, in spec_list order across all properties, that isAvailable allows beside
// the values already chosen.
QStringList available(const QJsonObject &goods, const QStringList &chosen)
{
    QStringList out;
    const QJsonArray props = goods.value(u"spec_list"_s).toArray();
    for (int k = 0; k < props.size(); ++k)
        for (const QJsonValue &v : props.at(k).toObject().value(u"values"_s).toArray())
            if (isAvailable(goods, chosen, k, v.toString()))
                out.append(v.toString());
    return out;
}

} // namespace

class TestSkuChoice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void availabilityFollowsTheChosenValues()
    {
        const QJsonObject g = shirt();
        Choice c = initialChoice(g);
        QCOMPARE(available(g, c.skus), (QStringList{u"红"_s, u"蓝"_s, u"XL"_s, u"L"_s}));
        // toggleValue returns an optional error text; an empty result means the toggle went
        // through.
        QVERIFY(!toggleValue(g, c, 0, u"红"_s));
        // Another colour stays choosable; of the sizes only the one 红 comes in.
        QCOMPARE(available(g, c.skus), (QStringList{u"红"_s, u"蓝"_s, u"XL"_s}));
        QVERIFY(!c.matched);
        QVERIFY(!toggleValue(g, c, 1, u"XL"_s));
        QVERIFY(c.matched);
        // A full match takes the SKU's price, id and the chosen values joined with '/'.
        QCOMPARE(c.price, Decimal(100));
        QCOMPARE(c.skuId, u"红/XL件"_s);
        QCOMPARE(c.spec, u"红/XL"_s);
        QCOMPARE(available(g, c.skus), (QStringList{u"红"_s, u"XL"_s}));
        // Choosing 红 again clears it: every value some SKU has is back.
        toggleValue(g, c, 0, u"红"_s);
        toggleValue(g, c, 1, u"XL"_s);
        // Toggling a chosen value again clears it, leaving an empty string in its property's slot.
        QCOMPARE(c.skus, (QStringList{QString(), QString()}));
        QCOMPARE(available(g, c.skus), (QStringList{u"红"_s, u"蓝"_s, u"XL"_s, u"L"_s}));
        QVERIFY(!c.matched);
        QCOMPARE(c.price, Decimal());
    }

    void furtherUnitPriceFromTheBaseSku()
    {
        // Only a base-unit SKU exists: 红 per 个 at 150, with a market price of 200.
        const QJsonObject g = cola({sku(u"红"_s, u"个"_s, 150)});
        Choice c = initialChoice(g);
        QVERIFY(!chooseUnit(g, c, u"箱"_s));
        QCOMPARE(c.unitDesc, u"(=12个)"_s);
        QVERIFY(!c.matched); // no value chosen yet: nothing taken
        QVERIFY(!toggleValue(g, c, 0, u"红"_s));
        QVERIFY(c.matched);
        // With no SKU of its own for 箱, the base SKU is scaled: 150 × 12 = 1800 and 200 × 12 =
        // 2400.
        QCOMPARE(c.price, Decimal(1800));
        QCOMPARE(c.marketPrice, Decimal(2400));
        QCOMPARE(c.scale, Decimal(12));
        const QJsonObject record = c.toRecord();
        QCOMPARE(record.value(u"price"_s).toDouble(), 1800.0);
        QCOMPARE(record.value(u"unit"_s).toString(), u"箱"_s);
        // A fresh choice's record carries a number of 0.
        QCOMPARE(record.value(u"number"_s).toInt(), 0);
        // The unit's own SKU wins over the base one.
        const QJsonObject own = cola({sku(u"红"_s, u"个"_s, 150), sku(u"红"_s, u"箱"_s, 1700)});
        // initialChoice can start from a unit and values; here the 箱 SKU's own 1700 is taken
        // instead of 1800 from scaling.
        Choice d = initialChoice(own, u"箱"_s, {u"红"_s});
        QCOMPARE(d.price, Decimal(1700));
    }

    // The error texts, with their numeric prefixes, must match exactly: two 箱 rows at different
    // prices, two base rows while 箱 is chosen, and two rows when there is no unit list at all.
    void contradictingSkusStopTheWorking_data()
    {
        QTest::addColumn<QJsonObject>("goods");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("error");
        QTest::newRow("two rows of one unit")
            << cola({sku(u"红"_s, u"箱"_s, 1700, u"a"_s), sku(u"红"_s, u"箱"_s, 1600, u"b"_s)}) << u"箱"_s
            << u"4.1发现异常，当前规格的单品存在多个金额，单位： 箱, 规格： 红"_s;
        QTest::newRow("two base rows") << cola({sku(u"红"_s, u"个"_s, 150, u"a"_s), sku(u"红"_s, u"个"_s, 160, u"b"_s)})
                                       << u"箱"_s << u"4.2发现异常，当前规格的单品存在多个金额，单位： 箱, 规格： 红"_s;
        QJsonObject single = cola({sku(u"红"_s, u"个"_s, 150, u"a"_s), sku(u"红"_s, u"个"_s, 160, u"b"_s)});
        // Without unit_list the goods has just its base unit 个, which selects the single-unit
        // message.
        single.remove(u"unit_list"_s);
        QTest::newRow("one unit") << single << u"个"_s << u"2.发现异常，当前规格的单品存在多个金额，规格：红"_s;
    }
    void contradictingSkusStopTheWorking()
    {
        QFETCH(QJsonObject, goods);
        QFETCH(QString, unit);
        QFETCH(QString, error);
        Choice c = initialChoice(goods, unit);
        // When rows contradict, toggleValue returns the error, and the choice stays unmatched with
        // an empty price.
        QCOMPARE(toggleValue(goods, c, 0, u"红"_s).value_or(QString()), error);
        QVERIFY(!c.matched);
        QCOMPARE(c.price, Decimal());
    }

    void checkingAChoice()
    {
        const QJsonObject g = shirt();
        Choice c = initialChoice(g);
        // A choice is refused while any property has no value.
        QCOMPARE(check(c), Check::Refused);
        toggleValue(g, c, 0, u"蓝"_s);
        QCOMPARE(check(c), Check::Refused);
        // 蓝/XL exists in no SKU: asked for, and handed over bare.
        toggleValue(g, c, 1, u"XL"_s);
        // A full choice that no SKU has needs confirmation, and its record goes out with an empty
        // sku_id, a price of 0 and the chosen values as spec.
        QCOMPARE(check(c), Check::NeedsConfirm);
        const QJsonObject record = c.toRecord();
        QCOMPARE(record.value(u"sku_id"_s).toString(), QString());
        QCOMPARE(record.value(u"price"_s).toDouble(), 0.0);
        QCOMPARE(record.value(u"spec"_s).toString(), u"蓝/XL"_s);
        toggleValue(g, c, 1, u"XL"_s);
        toggleValue(g, c, 1, u"L"_s);
        // Swapping XL for L makes 蓝/L, which a SKU has, so the choice counts.
        QCOMPARE(check(c), Check::Counts);
    }

    void legacyUnitPricesStandIn()
    {
        const QJsonObject raw{{u"unit"_s, u"瓶"_s}, {u"price"_s, 300},
            {u"unit_prices"_s,
                QJsonArray{QJsonObject{{u"unit"_s, u"瓶"_s}, {u"price"_s, 300}},
                    QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 6}, {u"price"_s, 1700}}}}};
        // prepareGoods turns an old-style unit_prices list into goods that hasMultipleUnits
        // accepts.
        const QJsonObject g = prepareGoods(raw);
        QVERIFY(hasMultipleUnits(g));
        Choice c = initialChoice(g, u"箱"_s);
        // With no properties, choosing 箱 matches at once, at its listed 1700 rather than 300 × 6 =
        // 1800; going back to 瓶 gives 300.
        QVERIFY(c.matched);
        QCOMPARE(c.price, Decimal(1700));
        chooseUnit(g, c, u"瓶"_s);
        QCOMPARE(c.price, Decimal(300));
    }
};

QTEST_GUILESS_MAIN(TestSkuChoice)
#include "tst_skuchoice.moc"
