// The goods editor's record work: SKUs from properties, per-unit prices,
// opening stock and the record that is saved.
#include "client/pages/catalogue/goodsdraft.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::goodsdraft;

namespace {

// The code key is added only when a non-empty code is given. canAddProp cases can then differ by
// code alone.
QJsonObject prop(const QString &name, const QStringList &values, const QString &code = {})
{
    QJsonObject p{{u"name"_s, name}, {u"values"_s, QJsonArray::fromStringList(values)}};
    if (!code.isEmpty())
        p.insert(u"code"_s, code);
    return p;
}

// Each SKU row is written as name@unit. A row with an empty name shows as "@个".
QStringList skuNames(const QJsonObject &goods)
{
    QStringList out;
    for (const QJsonValue &v : goods.value(u"sku_datas"_s).toArray())
        out.append(v.toObject().value(u"name"_s).toString() + u"@"_s + v.toObject().value(u"unit"_s).toString());
    return out;
}

// An index past the end gives an undefined value. That converts to an empty object, so field reads
// return empty values.
QJsonObject skuRow(const QJsonObject &goods, int i)
{
    return goods.value(u"sku_datas"_s).toArray().at(i).toObject();
}

// Qt JSON containers are values, so the row and the array are copied out, changed and written back
// into goods. Editing the copies alone would leave goods unchanged.
void setSku(QJsonObject &goods, int i, const QString &field, const QJsonValue &value)
{
    QJsonArray skus = goods.value(u"sku_datas"_s).toArray();
    QJsonObject row = skus.at(i).toObject();
    row.insert(field, value);
    skus.replace(i, row);
    goods.insert(u"sku_datas"_s, skus);
}

// A new goods with base unit 个 and the given properties.
QJsonObject goodsWith(const QJsonArray &props)
{
    // The base unit is set before applyProps, and the SKU rows it builds carry 个.
    QJsonObject g = newGoods();
    g.insert(u"name"_s, u"T恤"_s);
    g.insert(u"code"_s, u"A001"_s);
    setBaseUnit(g, u"个"_s);
    applyProps(g, props);
    return g;
}

} // namespace

class TestGoodsDraft : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void skusFollowPropertiesInOrderAndKeepTheirPrices()
    {
        // The first property varies slowest: S/红, S/黄, M/红, M/黄.
        QJsonObject g = goodsWith({prop(u"尺码"_s, {u"S"_s, u"M"_s}), prop(u"颜色"_s, {u"红"_s, u"黄"_s})});
        QCOMPARE(skuNames(g), (QStringList{u"S/红@个"_s, u"S/黄@个"_s, u"M/红@个"_s, u"M/黄@个"_s}));
        for (int i = 0; i < 4; ++i) {
            // Each row gets a distinct price and sku_id, so the check after the rebuild shows
            // which rows survived in place.
            setSku(g, i, u"price"_s, QString(QString::number(i + 1) + u".00"_s));
            setSku(g, i, u"sku_id"_s, QString(u"sku"_s + QString::number(i)));
        }
        // A further unit's own rows go when the SKUs are rebuilt.
        enableUnitPrices(g, u"箱"_s, Decimal(12));
        QCOMPARE(skuNames(g).size(), 8);

        // Adding L at the end of the first property keeps the first four rows in order, with their
        // prices and ids. The two L rows start with an empty price.
        applyProps(g, {prop(u"尺码"_s, {u"S"_s, u"M"_s, u"L"_s}), prop(u"颜色"_s, {u"红"_s, u"黄"_s})});
        QCOMPARE(skuNames(g),
            (QStringList{u"S/红@个"_s, u"S/黄@个"_s, u"M/红@个"_s, u"M/黄@个"_s, u"L/红@个"_s, u"L/黄@个"_s}));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(skuRow(g, i).value(u"price"_s).toString(), QString::number(i + 1) + u".00"_s);
            QCOMPARE(skuRow(g, i).value(u"sku_id"_s).toString(), u"sku"_s + QString::number(i));
        }
        QCOMPARE(skuRow(g, 4).value(u"price"_s).toString(), QString());
        QCOMPARE(skuRow(g, 5).value(u"skus"_s).toArray(), (QJsonArray{u"L"_s, u"黄"_s}));
        // Each property is shown as its name with its value count, and properties are joined by "
        // | ".
        QCOMPARE(propsText(g.value(u"spec_list"_s).toArray()), u"尺码(3) | 颜色(2)"_s);
    }

    void onePropertyWithOneValueIsTheSpec()
    {
        // A single property with a single value becomes spec, and spec_list stays empty. The one
        // SKU row gets an empty name.
        QJsonObject g = goodsWith({prop(u"颜色"_s, {u"红"_s})});
        QCOMPARE(g.value(u"spec"_s).toString(), u"红"_s);
        QVERIFY(g.value(u"spec_list"_s).toArray().isEmpty());
        QCOMPARE(skuNames(g), QStringList{u"@个"_s});
        // The whole list removed: spec empty again.
        applyProps(g, {});
        QCOMPARE(g.value(u"spec"_s).toString(), QString());
    }

    void drawerChecksAndLimits()
    {
        // The empty name is reported for a property that does have a value. The second call has
        // one good property before the empty one and is still refused.
        QCOMPARE(checkProps({prop(QString(), {u"a"_s})}), u"规格名称不能为空"_s);
        QCOMPARE(checkProps({prop(u"颜色"_s, {u"红"_s}), prop(u"尺码"_s, {})}), u"每个规格下至少填写一个具体规格"_s);
        QVERIFY(!checkProps({prop(u"颜色"_s, {u"红"_s})}));
        const QJsonArray two{prop(u"颜色"_s, {u"红"_s}, u"color"_s), prop(u"材质"_s, {u"棉"_s})};
        // A property with the same code as a held one is refused. A new code is accepted while two
        // are held.
        QVERIFY(!canAddProp(two, prop(u"颜色"_s, {u"蓝"_s}, u"color"_s)));
        QVERIFY(canAddProp(two, prop(u"尺码"_s, {u"S"_s}, u"dimension"_s)));
        QJsonArray three = two;
        three.append(prop(u"产地"_s, {u"北京"_s}));
        // With three held, even a new code is refused.
        QVERIFY(!canAddProp(three, prop(u"尺码"_s, {u"S"_s}, u"dimension"_s)));
    }

    void unitLines_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("message");
        QTest::newRow("no unit") << QString() << u"12"_s << u"请选择辅助单位"_s;
        QTest::newRow("no rate") << u"箱"_s << QString() << u"填写换算数量"_s;
        QTest::newRow("rate 1") << u"箱"_s << u"1"_s << u"换算数量不能为1"_s;
        // 1.00 is refused like 1, so the rate is compared as a number and not as text.
        QTest::newRow("rate 1.00") << u"箱"_s << u"1.00"_s << u"换算数量不能为1"_s;
        // A rate of 0 gets the same message as an empty rate.
        QTest::newRow("rate 0") << u"箱"_s << u"0"_s << u"填写换算数量"_s;
        QTest::newRow("fine") << u"箱"_s << u"12"_s << QString();
    }
    void unitLines()
    {
        QFETCH(QString, unit);
        QFETCH(QString, scale);
        QFETCH(QString, message);
        // value_or maps an accepted line to an empty string, which the "fine" row expects.
        QCOMPARE(checkUnitLine({unit, scale}).value_or(QString()), message);
    }

    void unitsApplyAndUnitText()
    {
        QJsonObject g = goodsWith({});
        const UnitDialogResult r = buildUnits(u"个"_s, {{u"箱"_s, u"12"_s}, {u"包"_s, u"2.5"_s}});
        QCOMPARE(r.unitDesc, u"个 / 箱(=12个) / 包(=2.5个)"_s);
        applyUnits(g, r);
        QVERIFY(hasMultipleUnits(g));
        QCOMPARE(unitText(g.value(u"unit_list"_s).toArray(), QString()), u"个 / 箱(=12个) / 包(=2.5个)"_s);
        QCOMPARE(unitChoices({u"个"_s, u"箱"_s, u"包"_s, u"件"_s}, u"个"_s, unitLinesOf(r.unitList), 0),
            (QStringList{u"箱"_s, u"件"_s}));
        // A new base unit renames the base rows; rows of a dropped unit go.
        setSku(g, 0, u"price"_s, u"2.50"_s);
        enableUnitPrices(g, u"箱"_s, Decimal(12));
        // The new base 只 renames the single base row. The 箱 rows go because 箱 is no longer in the
        // unit list.
        applyUnits(g, buildUnits(u"只"_s, {{u"包"_s, u"2.5"_s}}));
        QCOMPARE(skuNames(g), QStringList{u"@只"_s});
        QCOMPARE(g.value(u"unit"_s).toString(), u"只"_s);
    }

    void furtherUnitPricesFollowTheRate()
    {
        QJsonObject g = goodsWith({});
        applyUnits(g, buildUnits(u"个"_s, {{u"箱"_s, u"12"_s}}));
        setSku(g, 0, u"price"_s, u"2.50"_s);
        setSku(g, 0, u"market_price"_s, u"0"_s);
        setSku(g, 0, u"bid_price"_s, u"1.333"_s);
        setSku(g, 0, u"sku_id"_s, u"x1"_s);
        enableUnitPrices(g, u"箱"_s, Decimal(12));
        QCOMPARE(skuNames(g), (QStringList{u"@个"_s, u"@箱"_s}));
        const QJsonObject box = skuRow(g, 1);
        // Prices are multiplied by the scale and formatted: 2.50 × 12 = 30.00, and 1.333 × 12 =
        // 15.996 rounds to 16.00. The "0" market price is copied unformatted.
        QCOMPARE(box.value(u"price"_s).toString(), u"30.00"_s);
        QCOMPARE(box.value(u"market_price"_s).toString(), u"0"_s);
        QCOMPARE(box.value(u"bid_price"_s).toString(), u"16.00"_s);
        QCOMPARE(box.value(u"scale"_s).toDouble(), 12.0);
        // sku_id is not copied to a further unit's row.
        QVERIFY(!box.contains(u"sku_id"_s));
        setUnitPrice(g, u"箱"_s, u"min_price"_s, u"3"_s);
        // A price set on a unit's row is formatted to two decimals.
        QCOMPARE(skuRow(g, 1).value(u"min_price"_s).toString(), u"3.00"_s);
        // Negative and non-numeric bulk prices are refused. Zero is accepted.
        QCOMPARE(checkBulkPrice(u"-1"_s), u"价格不正确"_s);
        QCOMPARE(checkBulkPrice(u"abc"_s), u"价格不正确"_s);
        QVERIFY(!checkBulkPrice(u"0"_s));
        disableUnitPrices(g, u"箱"_s);
        QCOMPARE(skuNames(g), QStringList{u"@个"_s});
    }

    void saveRecordPricesInCents()
    {
        QJsonObject g = goodsWith({});
        setSku(g, 0, u"price"_s, u"12.5"_s);
        setSku(g, 0, u"sku_id"_s, u"keep"_s);
        const SaveRecord edit = toSaveRecord(g, SaveMode::Edit, u"g1"_s, false);
        QVERIFY2(edit.error.isEmpty(), qPrintable(edit.error));
        QCOMPARE(edit.record.value(u"goods_id"_s).toString(), u"g1"_s);
        const QJsonArray skus = edit.record.value(u"sku_datas"_s).toArray();
        QCOMPARE(skus.size(), 1);
        QCOMPARE(skus.first().toObject().value(u"unit"_s).toString(), u"个"_s);
        // Prices go out in cents as text with one decimal: 12.5 becomes "1250.0". The base row's
        // min_price, never set, goes out as "0.0".
        QCOMPARE(skus.first().toObject().value(u"price"_s).toString(), u"1250.0"_s);
        QCOMPARE(skus.first().toObject().value(u"sku_id"_s).toString(), u"keep"_s);
        QCOMPARE(edit.record.value(u"price"_s).toString(), u"1250.0"_s);
        QCOMPARE(edit.record.value(u"min_price"_s).toString(), u"0.0"_s);
        QCOMPARE(edit.record.value(u"unit_list"_s).toArray(),
            (QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}}}));
        // No stock rows are sent when the last argument is false.
        QVERIFY(edit.record.value(u"stock_datas"_s).toArray().isEmpty());

        // A copy: no SKU ids, no goods id.
        const SaveRecord copy = toSaveRecord(g, SaveMode::Copy, u"g1"_s, false);
        QCOMPARE(copy.record.value(u"goods_id"_s).toString(), QString());
        QVERIFY(!copy.record.value(u"sku_datas"_s).toArray().first().toObject().contains(u"sku_id"_s));
    }

    void priceRange()
    {
        QJsonObject g = goodsWith({prop(u"颜色"_s, {u"红"_s, u"黄"_s})});
        setSku(g, 0, u"price"_s, u"2.50"_s);
        setSku(g, 1, u"price"_s, u"30.00"_s);
        // The range is lowest~highest, with trailing zeros dropped (2.50 shows as 2.5).
        QCOMPARE(toSaveRecord(g, SaveMode::New, {}, false).record.value(u"price_range_text"_s).toString(), u"2.5~30"_s);
        setSku(g, 1, u"price"_s, u"2.5"_s);
        // When all prices are equal, only one value is shown.
        QCOMPARE(toSaveRecord(g, SaveMode::New, {}, false).record.value(u"price_range_text"_s).toString(), u"2.5"_s);
    }

    void priceNotAboveZeroRefusesTheSave_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("withProps");
        QTest::addColumn<QString>("message");
        // The message names the unit and the SKU. With no properties, 无 stands in for the SKU
        // name.
        QTest::newRow("zero, no properties") << u"0.00"_s << false << u"单位[个]-单品名[无]，金额必需大于零"_s;
        QTest::newRow("empty, with properties") << QString() << true << u"单位[个]-单品名[红]，金额必需大于零"_s;
        QTest::newRow("negative") << u"-1"_s << false << u"单位[个]-单品名[无]，金额必需大于零"_s;
        // One fen is the smallest price that passes.
        QTest::newRow("one fen") << u"0.01"_s << false << QString();
    }
    void priceNotAboveZeroRefusesTheSave()
    {
        QFETCH(QString, price);
        QFETCH(bool, withProps);
        QFETCH(QString, message);
        QJsonObject g = goodsWith(withProps ? QJsonArray{prop(u"颜色"_s, {u"红"_s, u"黄"_s})} : QJsonArray{});
        for (int i = 0; i < g.value(u"sku_datas"_s).toArray().size(); ++i)
            setSku(g, i, u"price"_s, i == 0 ? price : u"5.00"_s);
        QCOMPARE(toSaveRecord(g, SaveMode::New, {}, false).error, message);
    }

    void openingStockArithmetic_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("costPrice");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("changed");
        QTest::addColumn<double>("wantQuantity");
        QTest::addColumn<QString>("wantPrice");
        QTest::addColumn<QString>("wantAmount");
        QTest::newRow("blank quantity, price 5")
            << QString() << u"5"_s << QString() << int(StockField::CostPrice) << 1.0 << u"5.00"_s << u"5.00"_s;
        QTest::newRow("amount over quantity")
            << u"8"_s << QString() << u"100"_s << int(StockField::Amount) << 8.0 << u"12.50"_s << u"100.00"_s;
        // The price is rounded to 0.34 first, and the amount is then 3 × 0.34 = 1.02, not 1.005
        // rounded.
        QTest::newRow("quantity times price")
            << u"3"_s << u"0.335"_s << QString() << int(StockField::Quantity) << 3.0 << u"0.34"_s << u"1.02"_s;
        // Quantity 0 is treated as 1, so an amount of 7 gives a price of 7.00.
        QTest::newRow("zero quantity counts as 1")
            << u"0"_s << QString() << u"7"_s << int(StockField::Amount) << 1.0 << u"7.00"_s << u"7.00"_s;
        // 10 / 3 gives a price of 3.33, while the entered amount stays 10.00 and is not recomputed
        // to 9.99.
        QTest::newRow("thirds") << u"3"_s << QString() << u"10"_s << int(StockField::Amount) << 3.0 << u"3.33"_s
                                << u"10.00"_s;
    }
    void openingStockArithmetic()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, costPrice);
        QFETCH(QString, amount);
        QFETCH(int, changed);
        QJsonObject row{{u"stock_num"_s, quantity}, {u"cost_price"_s, costPrice}, {u"cost_amount"_s, amount}};
        // The column carries the changed field as an int, and it is cast back to StockField here.
        recomputeStockRow(row, StockField(changed));
        QTEST(row.value(u"stock_num"_s).toDouble(), "wantQuantity");
        QTEST(row.value(u"cost_price"_s).toString(), "wantPrice");
        QTEST(row.value(u"cost_amount"_s).toString(), "wantAmount");
    }

    void openingStockRowsAndSave()
    {
        QJsonObject g = goodsWith({prop(u"尺码"_s, {u"S"_s, u"M"_s}), prop(u"颜色"_s, {u"红"_s})});
        // One opening row is made per base-unit SKU, here S/红 and M/红. Each row carries the SKU
        // name and the base unit.
        QJsonArray rows = openingRows(g, u"w1"_s);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).toObject().value(u"name"_s).toString(), u"M/红"_s);
        QCOMPARE(rows.at(1).toObject().value(u"unit"_s).toString(), u"个"_s);
        QJsonObject row = rows.at(0).toObject();
        row.insert(u"stock_num"_s, u"4"_s);
        row.insert(u"cost_price"_s, u"2.5"_s);
        // With quantity 4 and price 2.5, the amount comes out as 10.00.
        recomputeStockRow(row, StockField::CostPrice);
        rows.replace(0, row);
        g.insert(u"stock_datas"_s, rows);
        // Both SKUs get a price above zero so the save is not refused for a zero price.
        for (int i = 0; i < 2; ++i)
            setSku(g, i, u"price"_s, u"9.90"_s);

        const QJsonArray sent = toSaveRecord(g, SaveMode::New, {}, true).record.value(u"stock_datas"_s).toArray();
        QCOMPARE(sent.size(), 2);
        // The cost price goes out in cents (2.5 becomes 250), while the amount stays as the text
        // "10.00".
        QCOMPARE(sent.at(0).toObject().value(u"cost_price"_s).toDouble(), 250.0);
        QCOMPARE(sent.at(0).toObject().value(u"stock_num"_s).toDouble(), 4.0);
        QCOMPARE(sent.at(0).toObject().value(u"cost_amount"_s).toString(), u"10.00"_s);
        // Switched off: nothing is sent, whatever the draft holds.
        QVERIFY(toSaveRecord(g, SaveMode::Edit, u"g"_s, false).record.value(u"stock_datas"_s).toArray().isEmpty());
        // A goods without properties still gets one opening row.
        QCOMPARE(openingRows(goodsWith({}), u"w1"_s).size(), 1);
    }

    void loadingConvertsCentsOnce()
    {
        const QJsonObject record{{u"_id"_s, u"g1"_s}, {u"unit"_s, u"个"_s},
            {u"unit_list"_s,
                QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}},
                    QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 12}},
                    QJsonObject{{u"unit"_s, u"包"_s}, {u"scale"_s, 2}}}},
            {u"sku_datas"_s,
                QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"price"_s, 1250}, {u"sku_id"_s, u"s1"_s}},
                    QJsonObject{{u"unit"_s, u"箱"_s}, {u"price"_s, u"15000.0"_s}}}},
            {u"stock_datas"_s, QJsonArray{QJsonObject{{u"cost_price"_s, 333}}}}, {u"custom_field"_s, u"kept"_s}};
        // `_id` is dropped and unknown fields such as custom_field are kept. Cents are converted
        // whether they arrive as a number or as text: 1250 becomes 12.50 and "15000.0" becomes
        // 150.00.
        const QJsonObject g = fromLoaded(record);
        QVERIFY(!g.contains(u"_id"_s));
        QCOMPARE(g.value(u"custom_field"_s).toString(), u"kept"_s);
        QCOMPARE(skuRow(g, 0).value(u"price"_s).toString(), u"12.50"_s);
        QCOMPARE(skuRow(g, 0).value(u"min_price"_s).toString(), u"0.00"_s);
        QCOMPARE(skuRow(g, 1).value(u"price"_s).toString(), u"150.00"_s);
        const QJsonArray units = g.value(u"unit_list"_s).toArray();
        // 箱 has its own SKU row, so price setting is on for it. 包 has none, so it is off.
        QVERIFY(units.at(1).toObject().value(u"enablePriceSet"_s).toBool());
        QVERIFY(!units.at(2).toObject().value(u"enablePriceSet"_s).toBool());
        // Stock cost prices are converted too: 333 cents becomes 3.33.
        QCOMPARE(g.value(u"stock_datas"_s).toArray().first().toObject().value(u"cost_price"_s).toString(), u"3.33"_s);

        // Neither SKUs nor per-unit prices: one row from the record's own prices.
        const QJsonObject bare = fromLoaded({{u"unit"_s, u"瓶"_s}, {u"price"_s, 300}, {u"market_price"_s, 450}});
        // With no sku_datas, one base-unit row is built from the record's own price fields. 450
        // cents becomes 4.50, and the missing min_price becomes 0.00.
        QCOMPARE(skuNames(bare), QStringList{u"@瓶"_s});
        QCOMPARE(skuRow(bare, 0).value(u"market_price"_s).toString(), u"4.50"_s);
        QCOMPARE(skuRow(bare, 0).value(u"min_price"_s).toString(), u"0.00"_s);
    }

    void inputsAndCodes()
    {
        // Input is cut to two decimals without rounding.
        QCOMPARE(clipAmountInput(u"12.345"_s), u"12.34"_s);
        // The input stops at the first non-digit.
        QCOMPARE(clipAmountInput(u"1a2"_s), u"1"_s);
        // A leading minus gives an empty result.
        QCOMPARE(clipAmountInput(u"-3"_s), QString());
        QCOMPARE(formatAmount(QString()), u"0.00"_s);
        QCOMPARE(formatAmount(u"2.5"_s), u"2.50"_s);
        // The code is two digits each of year, month, day, hour, minute and second.
        QCOMPARE(autoCode(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1))), u"260307090501"_s);
    }
};

// These functions work on JSON only, so no GUI application is created.
QTEST_GUILESS_MAIN(TestGoodsDraft)
#include "tst_goodsdraft.moc"
