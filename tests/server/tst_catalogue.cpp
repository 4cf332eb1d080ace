// The catalogue: dictionaries and their order, goods with SKUs and opening
// stock, the keyword index, deletes of what is in use, and the finer access
// checks of list pages.
#include "tests/server/catalogue_fixture.h"

#include "server/domain/goods.h"
#include "server/domain/goodssearch.h"

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

namespace {

// Builds one SKU row as the goods editor sends it. Price 250 gives price "250.0" as text,
// market_price 375 and bid_price 125 as numbers. An empty name leaves out name and skus, which
// makes the row of a goods without properties. A name such as "S/M" gives skus ["S","M"], one part
// per property value in order. A non-empty skuId fills both sku_id and _id, so the row reads as
// one loaded from the server.
QJsonObject sku(const QString &name, const QString &unit, double price, const QString &skuId = {})
{
    // Only price goes out as text with one decimal; the other prices stay JSON numbers, so one row
    // carries both forms.
    QJsonObject o{{u"unit"_s, unit}, {u"price"_s, QString::number(price, 'f', 1)}, {u"market_price"_s, price * 1.5},
                  {u"bid_price"_s, price / 2}, {u"min_price"_s, 0}, {u"code"_s, u""_s}, {u"img"_s, u""_s}};
    if (!name.isEmpty()) {
        o.insert(u"name"_s, name);
        // Splitting on '/' keeps empty parts, so a name like "S//M" would give three values, one
        // of them empty.
        o.insert(u"skus"_s, QJsonArray::fromStringList(name.split(u'/')));
    }
    if (!skuId.isEmpty()) {
        // Both keys get the same id, the way a loaded row arrives, so the server can match it with
        // the row it already holds.
        o.insert(u"sku_id"_s, skuId);
        o.insert(u"_id"_s, skuId);
    }
    return o;
}

// A goods without properties in category `cid`.
QJsonObject plainGoods(const QString &name, const QString &code, const QString &cid)
{
    // A complete new goods that saves without complaint: an empty goods_id asks for a new record.
    // It has a single unit of scale 1, no properties, one nameless SKU at 250, state 1 and no
    // opening stock. Tests overlay single fields on it to build each case.
    return {{u"goods_id"_s, u""_s}, {u"name"_s, name}, {u"code"_s, code}, {u"cids"_s, QJsonArray{cid}},
            {u"unit"_s, u"个"_s}, {u"unit_list"_s, QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}}}},
            {u"spec_list"_s, QJsonArray{}}, {u"sku_datas"_s, QJsonArray{sku({}, u"个"_s, 250)}},
            {u"state"_s, 1}, {u"stock_datas"_s, QJsonArray{}}};
}

// A spec_list entry with a fixed name and code whose values keep the given order.
QJsonObject sizeProperty(const QStringList &values)
{
    // The values pass through unchanged, so an empty string in the list is sent as an empty value.
    return {{u"name"_s, u"尺码"_s}, {u"code"_s, u"dimension"_s}, {u"values"_s, QJsonArray::fromStringList(values)}};
}

// Takes field `key` from each row in order. A row without it adds an empty string, so the result
// always has one entry per row.
QStringList names(const QJsonArray &rows, const QString &key = u"name"_s)
{
    QStringList out;
    for (const QJsonValue &r : rows)
        out.append(r.toObject().value(key).toString());
    return out;
}

// Maps "name|unit" to sku_id for each SKU row; a nameless row gives "|unit". Two rows with the
// same name and unit leave only the last id, so a size equal to the row count also shows the pairs
// are distinct.
QHash<QString, QString> skuIds(const QJsonObject &goods)
{
    QHash<QString, QString> out;
    for (const QJsonValue &v : goods.value(u"sku_datas"_s).toArray()) {
        const QJsonObject o = v.toObject();
        out.insert(o.value(u"name"_s).toString() + u'|' + o.value(u"unit"_s).toString(), o.value(u"sku_id"_s).toString());
    }
    return out;
}

// Balances as "goods|sku|warehouse" -> remaining base units (text).
QMap<QString, QString> balances(TestBackend &b, const QString &companyId)
{
    // A QMap sorts its keys, so two snapshots compare equal whatever order the database returns
    // the rows in. remain_count is read as text, so equality is exact and no float rounding
    // enters.
    QMap<QString, QString> out;
    // Only rows of the given company count, so other companies in the same database do not disturb
    // the snapshot.
    for (const auto &r : b.db().select(u"SELECT goods_id, sku_id, warehouse_id, remain_count FROM stock_balances WHERE company_id = ?"_s,
                                       {companyId}))
        out.insert(r.value(u"goods_id"_s).toString() + u'|' + r.value(u"sku_id"_s).toString() + u'|'
                       + r.value(u"warehouse_id"_s).toString(),
                   r.value(u"remain_count"_s).toString());
    return out;
}

// Counts stock records with opt_type 0. The opening stock writes this kind, one per warehouse that
// gets any quantity.
int stockRecords(TestBackend &b, const QString &companyId)
{
    // COUNT(*) always yields exactly one row, so dereferencing the optional result is sound here.
    return b.db()
        .selectOne(u"SELECT COUNT(*) AS n FROM stock_records WHERE company_id = ? AND opt_type = 0"_s, {companyId})
        ->value(u"n"_s)
        .toInt();
}

} // namespace

// Each slot builds its own TestBackend and company, so no rows carry over between slots.
// Data-driven slots run once per data row, each time against a fresh server.
class TstCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two roots and one child under the first root; checks the flat order, then the refusals and a
    // rename.
    void categoriesTwoLevels()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"amy"_s);
        // Every category gets the same sort of 100; the order checked below puts the child
        // straight after its parent and before the next root.
        const QString food = co.ok(u"goods/saveGoodsCategory"_s, {{u"cid"_s, u""_s}, {u"name"_s, u"食品"_s}, {u"pid"_s, u""_s}, {u"sort"_s, 100}}).toString();
        const QString drink = co.ok(u"goods/saveGoodsCategory"_s, {{u"cid"_s, u""_s}, {u"name"_s, u"饮料"_s}, {u"pid"_s, u""_s}, {u"sort"_s, 100}}).toString();
        const QString snack = co.ok(u"goods/saveGoodsCategory"_s, {{u"cid"_s, u""_s}, {u"name"_s, u"零食"_s}, {u"pid"_s, food}, {u"sort"_s, 100}}).toString();
        QVERIFY(!snack.isEmpty());
        // In order among siblings (the client builds the tree from the flat list).
        QCOMPARE(names(co.list(u"goods/listCategoryAll"_s)), (QStringList{u"食品"_s, u"零食"_s, u"饮料"_s}));
        // An empty parentId returns only the roots, without the child.
        QCOMPARE(names(co.list(u"goods/listGoodsCategory"_s, {{u"parentId"_s, u""_s}})), (QStringList{u"食品"_s, u"饮料"_s}));
        // Index 1 of the flat list is the child, and its pid is the id of its parent.
        QCOMPARE(co.list(u"goods/listCategoryAll"_s).at(1).toObject().value(u"pid"_s).toString(), food);

        // A third level, a parent with children going below another, a blank
        // name and a sibling's name are refused.
        QCOMPARE(co.call(u"goods/saveGoodsCategory"_s, {{u"cid"_s, u""_s}, {u"name"_s, u"薯片"_s}, {u"pid"_s, snack}}).json.value(u"errMsg"_s).toString(),
                 u"商品分类最多两级"_s);
        // food already has a child, so placing it under drink would make three levels. This case
        // answers invalid-param, not the message of the check above.
        QCOMPARE(co.call(u"goods/saveGoodsCategory"_s, {{u"cid"_s, food}, {u"name"_s, u"食品"_s}, {u"pid"_s, drink}}).errCode(), u"invalid-param"_s);
        // A name of a single space counts as blank.
        QCOMPARE(co.call(u"goods/saveGoodsCategory"_s, {{u"cid"_s, food}, {u"name"_s, u" "_s}, {u"pid"_s, u""_s}}).json.value(u"errMsg"_s).toString(),
                 u"请填写分类名称"_s);
        // drink may not take the name a sibling root already uses; the answer is conflict.
        QCOMPARE(co.call(u"goods/saveGoodsCategory"_s, {{u"cid"_s, drink}, {u"name"_s, u"食品"_s}, {u"pid"_s, u""_s}}).errCode(), u"conflict"_s);
        // A rename keeps the place.
        co.ok(u"goods/saveGoodsCategory"_s, {{u"cid"_s, food}, {u"name"_s, u"食品类"_s}, {u"pid"_s, u""_s}, {u"sort"_s, 100}});
        // The rename is sent with the same sort of 100.
        QCOMPARE(names(co.list(u"goods/listCategoryAll"_s)), (QStringList{u"食品类"_s, u"零食"_s, u"饮料"_s}));
    }

    // Each row names the action, the dragged and dropped items among A to D, the placement type,
    // the expected errCode and the top-level order that results. A1 exists only for categories, as
    // a child of A. Example: D dropped before A in A,B,C,D gives D,A,B,C.
    void dragSort_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("drag");
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("errCode");
        QTest::addColumn<QStringList>("order");
        // The order right after creation. Refused rows expect it unchanged.
        const QStringList start{u"A"_s, u"B"_s, u"C"_s, u"D"_s};
        QTest::newRow("category last before first") << u"goods/dragSortCategory"_s << u"D"_s << u"A"_s << u"before"_s << QString() << QStringList{u"D"_s, u"A"_s, u"B"_s, u"C"_s};
        QTest::newRow("category first after last") << u"goods/dragSortCategory"_s << u"A"_s << u"D"_s << u"after"_s << QString() << QStringList{u"B"_s, u"C"_s, u"D"_s, u"A"_s};
        QTest::newRow("category middle after next") << u"goods/dragSortCategory"_s << u"B"_s << u"C"_s << u"after"_s << QString() << QStringList{u"A"_s, u"C"_s, u"B"_s, u"D"_s};
        // A1 is a child and B a root, so the move would cross levels.
        QTest::newRow("category across levels") << u"goods/dragSortCategory"_s << u"A1"_s << u"B"_s << u"before"_s << u"invalid-param"_s << start;
        // Dropping an item onto itself answers not-found, not invalid-param.
        QTest::newRow("category onto itself") << u"goods/dragSortCategory"_s << u"B"_s << u"B"_s << u"after"_s << u"not-found"_s << start;
        // Only "before" and "after" are accepted placements; "inner" is refused.
        QTest::newRow("category bad type") << u"goods/dragSortCategory"_s << u"A"_s << u"B"_s << u"inner"_s << u"invalid-param"_s << start;
        QTest::newRow("brand before") << u"goods/dragSortBrand"_s << u"C"_s << u"B"_s << u"before"_s << QString() << QStringList{u"A"_s, u"C"_s, u"B"_s, u"D"_s};
        QTest::newRow("unit after") << u"goods/dragSortUnit"_s << u"A"_s << u"B"_s << u"after"_s << QString() << QStringList{u"B"_s, u"A"_s, u"C"_s, u"D"_s};
    }

    // One body serves the three dictionaries; the action name decides which save and list actions
    // apply and which field holds the name.
    void dragSort()
    {
        QFETCH(QString, action);
        QFETCH(QString, drag);
        QFETCH(QString, drop);
        QFETCH(QString, type);
        QFETCH(QString, errCode);
        QFETCH(QStringList, order);
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"bea"_s);
        const bool category = action.contains(u"Category"_s);
        const bool brand = action.contains(u"Brand"_s);
        // Neither Category nor Brand in the action means units.
        const QString save = category ? u"goods/saveGoodsCategory"_s : brand ? u"goods/saveGoodsBrand"_s : u"goods/saveGoodsUnit"_s;
        const QString list = category ? u"goods/listCategoryAll"_s : brand ? u"goods/listGoodsBrand"_s : u"goods/listGoodsUnit"_s;
        // Brands keep their name in brand_name; categories and units in name.
        const QString nameKey = brand ? u"brand_name"_s : u"name"_s;
        QHash<QString, QString> ids;
        // Created in A, B, C, D order with equal sort values, which gives the start order the data
        // rows assume.
        for (const QString &n : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
            ids.insert(n, co.ok(save, {{nameKey, n}, {u"sort"_s, 100}}).toString());
        // The child exists only for category rows, so the across-levels row has something to drag.
        if (category)
            ids.insert(u"A1"_s, co.ok(save, {{u"name"_s, u"A1"_s}, {u"pid"_s, ids.value(u"A"_s)}}).toString());

        // Categories take dragCateId and dropCateId plus an empty parentId for the top level;
        // brands and units take dragId and dropId.
        QJsonObject payload{{u"type"_s, type}};
        if (category) {
            payload.insert(u"parentId"_s, u""_s);
            payload.insert(u"dragCateId"_s, ids.value(drag));
            payload.insert(u"dropCateId"_s, ids.value(drop));
        } else {
            payload.insert(u"dragId"_s, ids.value(drag));
            payload.insert(u"dropId"_s, ids.value(drop));
        }
        const HttpAnswer a = co.call(action, payload);
        QCOMPARE(a.errCode(), errCode);
        // Only the across-levels row has this message to check.
        if (drag == u"A1"_s)
            QCOMPARE(a.json.value(u"errMsg"_s).toString(), u"仅支持在同一级调整顺序"_s);
        QJsonArray rows = co.list(list);
        // A1 would otherwise appear in the flat list and shift every position.
        if (category) { // top level only
            QJsonArray top;
            for (const QJsonValue &r : rows)
                if (r.toObject().value(u"pid"_s).toString().isEmpty())
                    top.append(r);
            rows = top;
        }
        QCOMPARE(names(rows, nameKey), order);
        // Checked only on success; for example D,A,B,C must carry sorts 1,2,3,4.
        if (errCode.isEmpty()) { // renumbered 1..n without gaps
            for (int i = 0; i < rows.size(); ++i)
                QCOMPARE(rows.at(i).toObject().value(u"sort"_s).toInt(), i + 1);
        }
    }

    // Units and brands with blank names or duplicates, then properties with their value rules, an
    // edit and a delete.
    void dictionaries()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"cara"_s);
        QCOMPARE(co.list(u"goods/listGoodsUnit"_s).size(), 0); // the client then offers its defaults
        QCOMPARE(co.call(u"goods/saveGoodsUnit"_s, {{u"id"_s, u""_s}, {u"name"_s, u""_s}, {u"sort"_s, 100}}).json.value(u"errMsg"_s).toString(),
                 u"请填写单位名称"_s);
        // The first save of a name succeeds; the very same request right after answers conflict.
        co.ok(u"goods/saveGoodsUnit"_s, {{u"id"_s, u""_s}, {u"name"_s, u"箱"_s}});
        QCOMPARE(co.call(u"goods/saveGoodsUnit"_s, {{u"id"_s, u""_s}, {u"name"_s, u"箱"_s}}).errCode(), u"conflict"_s);
        QCOMPARE(co.call(u"goods/saveGoodsBrand"_s, {{u"brand_id"_s, u""_s}, {u"brand_name"_s, u"  "_s}}).json.value(u"errMsg"_s).toString(),
                 u"请填写品牌名称"_s);

        // Properties: empty values dropped; none left, a blank name or a
        // system code are refused.
        const QString color = co.ok(u"goods/saveGoodsProps"_s, {{u"pid"_s, u""_s}, {u"code"_s, u""_s}, {u"name"_s, u"口味"_s},
                                                               {u"values"_s, QJsonArray{u"原味"_s, u""_s, u" "_s}}}).toString();
        // Of the three values sent, the empty one and the one of a single space are dropped,
        // leaving one.
        QJsonArray props = co.list(u"goods/listGoodsProps"_s, {{u"keyword"_s, u""_s}});
        QCOMPARE(props.size(), 1);
        QCOMPARE(props.at(0).toObject().value(u"values"_s).toArray(), QJsonArray{u"原味"_s});
        // Its only value is empty, so no value is left.
        QCOMPARE(co.call(u"goods/saveGoodsProps"_s, {{u"pid"_s, u""_s}, {u"name"_s, u"X"_s}, {u"values"_s, QJsonArray{u""_s}}}).json.value(u"errMsg"_s).toString(),
                 u"每个属性下至少有一个属性值"_s);
        // A blank name and no values together: the errMsg holds both messages in one string,
        // joined by a separator.
        const HttpAnswer a = co.call(u"goods/saveGoodsProps"_s, {{u"pid"_s, u""_s}, {u"name"_s, u""_s}, {u"values"_s, QJsonArray{}}});
        QCOMPARE(a.json.value(u"errMsg"_s).toString(), u"属性名称不能为空；每个属性下至少有一个属性值"_s);
        // Name and value are fine here, so the code alone causes the refusal.
        QCOMPARE(co.call(u"goods/saveGoodsProps"_s, {{u"pid"_s, u""_s}, {u"code"_s, u"color"_s}, {u"name"_s, u"颜色"_s}, {u"values"_s, QJsonArray{u"红"_s}}}).errCode(),
                 u"invalid-param"_s);
        // Editing sends the loaded record back, _id included.
        QJsonObject edit = props.at(0).toObject();
        // pid is the id that the first save returned; the save answers that same id, so it changed
        // the record and did not add one.
        edit.insert(u"pid"_s, color);
        edit.insert(u"values"_s, QJsonArray{u"原味"_s, u"辣味"_s});
        QCOMPARE(co.ok(u"goods/saveGoodsProps"_s, edit).toString(), color);
        QCOMPARE(co.list(u"goods/listGoodsProps"_s).at(0).toObject().value(u"values"_s).toArray().size(), 2);
        // After the delete the list is empty again.
        QCOMPARE(co.call(u"goods/deleteGoodsProps"_s, {{u"id"_s, color}}).errCode(), QString());
        QCOMPARE(co.list(u"goods/listGoodsProps"_s).size(), 0);
    }

    // Three SKUs: S and M per piece, and S per box of 12. The test checks that ids are distinct,
    // that ids survive an edit, that a new row gets a new id, and that a copy gets fresh ids for
    // all rows.
    void skuIdsAcrossEdits()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"dora"_s);
        const QString cat = co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"服装"_s}}).toString();
        QJsonObject g = plainGoods(u"T恤"_s, u"TX-1"_s, cat);
        g.insert(u"spec_list"_s, QJsonArray{sizeProperty({u"S"_s, u"M"_s})});
        // The second unit has scale 12, which the third SKU row reports back as its scale.
        g.insert(u"unit_list"_s, QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}},
                                            QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 12}, {u"unit_desc"_s, u"(=12个)"_s}}});
        g.insert(u"sku_datas"_s, QJsonArray{sku(u"S"_s, u"个"_s, 250), sku(u"M"_s, u"个"_s, 260), sku(u"S"_s, u"箱"_s, 3000)});
        const QString id = co.ok(u"goods/saveGoods"_s, g).toString();
        // getInfo is asked with goodsId here and with goods_id further down; both spellings return
        // the goods.
        QJsonObject loaded = co.ok(u"goods/getInfo"_s, {{u"goodsId"_s, id}}).toObject();
        const auto first = skuIds(loaded);
        QCOMPARE(first.size(), 3);
        // Three distinct values: no two rows share an id.
        QCOMPARE(QSet<QString>(first.cbegin(), first.cend()).size(), 3);
        QCOMPARE(loaded.value(u"goods_id"_s).toString(), id);
        QCOMPARE(loaded.value(u"cid"_s).toString(), cat);
        QCOMPARE(loaded.value(u"price"_s).toDouble(), 250.0); // the first row's
        QCOMPARE(loaded.value(u"sku_datas"_s).toArray().at(2).toObject().value(u"scale"_s).toInt(), 12);

        // Edit as the editor does: loaded fields back, L added, M dropped.
        loaded.remove(u"_id"_s);
        // A non-empty goods_id turns the save into an edit of that goods.
        loaded.insert(u"goods_id"_s, id);
        loaded.insert(u"spec_list"_s, QJsonArray{sizeProperty({u"S"_s, u"L"_s})});
        QJsonArray rows = loaded.value(u"sku_datas"_s).toArray();
        // Index 1 is the M row; getInfo returns S per piece, M per piece, then S per box. The L
        // row appended next carries no sku_id.
        rows.removeAt(1);
        rows.append(sku(u"L"_s, u"个"_s, 270));
        loaded.insert(u"sku_datas"_s, rows);
        QCOMPARE(co.ok(u"goods/saveGoods"_s, loaded).toString(), id);
        const auto second = skuIds(co.ok(u"goods/getInfo"_s, {{u"goods_id"_s, id}}).toObject());
        // Rows sent back with their sku_id keep it.
        QCOMPARE(second.value(u"S|个"_s), first.value(u"S|个"_s));
        QCOMPARE(second.value(u"S|箱"_s), first.value(u"S|箱"_s));
        QVERIFY(!second.value(u"L|个"_s).isEmpty());
        // The new id is none of the first ids, including the id of the M row that was dropped.
        QVERIFY(!first.values().contains(second.value(u"L|个"_s)));
        QVERIFY(!second.contains(u"M|个"_s));

        // A copy is a new goods: every SKU id fresh, even if old ones are sent.
        QJsonObject copy = co.ok(u"goods/getInfo"_s, {{u"goodsId"_s, id}}).toObject();
        // Removing _id and blanking goods_id makes a new goods. The code changes as well, since a
        // goods number already in use is refused.
        copy.remove(u"_id"_s);
        copy.insert(u"goods_id"_s, u""_s);
        copy.insert(u"code"_s, u"TX-2"_s);
        const QString copyId = co.ok(u"goods/saveGoods"_s, copy).toString();
        QVERIFY(!copyId.isEmpty() && copyId != id);
        const auto copied = skuIds(co.ok(u"goods/getInfo"_s, {{u"goodsId"_s, copyId}}).toObject());
        QCOMPARE(copied.size(), 3);
        // None of the copy's ids equals an id of the edited goods, although the copy sent them all
        // back.
        for (const QString &s : copied)
            QVERIFY(!second.values().contains(s));
    }

    // Each row is a set of fields laid over a valid plain goods, plus a text that must occur in
    // errMsg.
    void goodsRefusals_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("message"); // a part of errMsg
        QTest::newRow("no name") << QJsonObject{{u"name"_s, u" "_s}} << u"请填写商品名称"_s;
        QTest::newRow("no number") << QJsonObject{{u"code"_s, u""_s}} << u"请填写商品编号"_s;
        QTest::newRow("no category") << QJsonObject{{u"cids"_s, QJsonArray{}}} << u"请选择商品分类"_s;
        // The message names the unit and the SKU, and shows the nameless SKU with a fixed word.
        QTest::newRow("price zero") << QJsonObject{{u"sku_datas"_s, QJsonArray{sku({}, u"个"_s, 0)}}} << u"单位[个]-单品名[无]，金额必需大于零"_s;
        QTest::newRow("unknown unit") << QJsonObject{{u"sku_datas"_s, QJsonArray{sku({}, u"吨"_s, 5)}}} << u"不是该商品的单位"_s;
        // A second unit with scale 1 is refused.
        QTest::newRow("rate one") << QJsonObject{{u"unit_list"_s, QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}}, QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 1}}}}}
                                  << u"换算数量不能为1"_s;
        // A price text that does not parse as a number is refused with its own message.
        QTest::newRow("price as bad text") << QJsonObject{{u"sku_datas"_s, QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"price"_s, u"12元"_s}}}}} << u"批发价不是有效的数字"_s;
        // Two faults in one request give both messages in one errMsg, joined by a separator.
        QTest::newRow("two faults at once") << QJsonObject{{u"name"_s, u""_s}, {u"state"_s, 7}} << u"请填写商品名称；启用状态不是有效的选项"_s;
        // DUP-1 is the number of the goods the test creates before trying this row.
        QTest::newRow("duplicate number") << QJsonObject{{u"code"_s, u"DUP-1"_s}} << u"商品编号「DUP-1」已存在"_s;
        // The two placeholder ids are swapped in the test for two real roots, so the second is not
        // a child of the first.
        QTest::newRow("second category not a child") << QJsonObject{{u"cids"_s, QJsonArray{u"CAT"_s, u"OTHER"_s}}} << u"商品子分类不存在"_s;
    }

    // One valid goods is saved first; each data row must then be refused and must leave the goods
    // count at one.
    void goodsRefusals()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(QString, message);
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"ella"_s);
        const QString cat = co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"食品"_s}}).toString();
        const QString other = co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"饮料"_s}}).toString();
        co.ok(u"goods/saveGoods"_s, plainGoods(u"已有"_s, u"DUP-1"_s, cat));
        QJsonObject g = plainGoods(u"新商品"_s, u"NEW-1"_s, cat);
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            QJsonValue v = it.value();
            // Any two-element cids is swapped for [cat, other]; other is a root, not a child of
            // cat.
            if (it.key() == u"cids"_s && v.toArray().size() == 2)
                v = QJsonArray{cat, other};
            g.insert(it.key(), v);
        }
        const HttpAnswer a = co.call(u"goods/saveGoods"_s, g);
        QVERIFY(!a.errCode().isEmpty());
        QVERIFY2(a.json.value(u"errMsg"_s).toString().contains(message), qPrintable(a.json.value(u"errMsg"_s).toString()));
        // totalCount stays 1, only the goods saved first, so the refused save wrote nothing.
        QCOMPARE(co.call(u"goods/list"_s, {{u"pageNo"_s, 1}, {u"pageSize"_s, 10}}).json.value(u"totalCount"_s).toInt(), 1);
    }

    // Opening stock over two warehouses, a second save with other figures, an empty list, and
    // deletes refused while stock exists.
    void openingStockBookedOnce()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"fay"_s);
        const QString cat = co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"服装"_s}}).toString();
        const QString w1 = co.ok(u"stock/saveWarehouse"_s, {{u"name"_s, u"一号仓"_s}}).toString();
        const QString w2 = co.ok(u"stock/saveWarehouse"_s, {{u"name"_s, u"二号仓"_s}}).toString();
        // cost_amount is always "999.00", which matches no row, so the check of total_price shows
        // whether the server uses it.
        auto opening = [](const QString &wh, const QString &name, double qty, double cost) {
            return QJsonObject{{u"warehouse_id"_s, wh}, {u"unit"_s, u"个"_s}, {u"name"_s, name}, {u"skus"_s, QJsonArray{name}},
                               {u"stock_num"_s, qty}, {u"cost_price"_s, cost}, {u"cost_amount"_s, u"999.00"_s}};
        };
        QJsonObject g = plainGoods(u"T恤"_s, u"TX-1"_s, cat);
        g.insert(u"spec_list"_s, QJsonArray{sizeProperty({u"S"_s, u"M"_s})});
        g.insert(u"sku_datas"_s, QJsonArray{sku(u"S"_s, u"个"_s, 250), sku(u"M"_s, u"个"_s, 260)});
        // Four rows. M in warehouse two has quantity 0 and so should book nothing.
        g.insert(u"stock_datas"_s, QJsonArray{opening(w1, u"S"_s, 10, 120), opening(w1, u"M"_s, 2.5, 130),
                                              opening(w2, u"S"_s, 4, 125), opening(w2, u"M"_s, 0, 0)});
        const QString id = co.ok(u"goods/saveGoods"_s, g).toString();
        QVERIFY(!id.isEmpty());
        const auto booked = balances(b, co.id);
        QCOMPARE(booked.size(), 3); // a zero quantity books nothing
        QCOMPARE(stockRecords(b, co.id), 2); // one record per warehouse
        // The record of warehouse one, which got S at 10 by 120 and M at 2.5 by 130.
        auto rec = b.db().selectOne(u"SELECT opt_no, warehouse_name, total_price, goods_total_count FROM stock_records WHERE company_id = ? AND warehouse_id = ?"_s,
                                    {co.id, w1});
        QVERIFY(rec->value(u"opt_no"_s).toString().startsWith(u"RKD"_s));
        QCOMPARE(rec->value(u"warehouse_name"_s).toString(), u"一号仓"_s);
        // 10*120 + 2.5*130 = 1525, stored as 15250, which is ten times the amount. The count below
        // is 10 + 2.5 = 12.5 stored as 1250, which is one hundred times the quantity.
        QCOMPARE(rec->value(u"total_price"_s).toLongLong(), qint64((10 * 120 + 2.5 * 130) * 10)); // recomputed, not 999
        QCOMPARE(rec->value(u"goods_total_count"_s).toLongLong(), qint64(1250));

        // The pickers see the stock in base units over all warehouses.
        QJsonArray rows = co.list(u"goods/list"_s, {{u"showStock"_s, true}, {u"pageNo"_s, 1}, {u"pageSize"_s, 10}});
        // 10 + 2.5 in warehouse one plus 4 in warehouse two gives 16.5; the zero row adds nothing.
        QCOMPARE(rows.at(0).toObject().value(u"stock_num"_s).toDouble(), 16.5);

        // Saved again with other figures: nothing where stock exists; the new
        // combination (M in warehouse two) is booked.
        QJsonObject again = co.ok(u"goods/getInfo"_s, {{u"goodsId"_s, id}}).toObject();
        // goods_id makes this an edit of the same goods.
        again.insert(u"goods_id"_s, id);
        // S in warehouse one already has stock, so 99 is ignored and 10 remains. M in warehouse
        // two was never booked, so 3 books a fourth balance and a third record.
        again.insert(u"stock_datas"_s, QJsonArray{opening(w1, u"S"_s, 99, 1), opening(w2, u"M"_s, 3, 100)});
        co.ok(u"goods/saveGoods"_s, again);
        const auto after = balances(b, co.id);
        QCOMPARE(after.size(), 4);
        // Every balance from the first save keeps its value.
        for (auto it = booked.cbegin(); it != booked.cend(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
        QCOMPARE(stockRecords(b, co.id), 3);
        // An empty list changes nothing.
        again.insert(u"stock_datas"_s, QJsonArray{});
        // The same edit with no opening rows leaves the balances exactly as they were.
        co.ok(u"goods/saveGoods"_s, again);
        QCOMPARE(balances(b, co.id), after);

        // Goods and warehouse holding stock cannot be deleted.
        QCOMPARE(co.call(u"goods/deleteGoods"_s, {{u"goods_id"_s, id}}).errCode(), u"in-use"_s);
        // The warehouse holds balances, so it is in use.
        QCOMPARE(co.call(u"stock/deleteWarehouse"_s, {{u"warehouseId"_s, w1}}).errCode(), u"in-use"_s);
        // The category still holds the goods, so it is in use as well.
        QCOMPARE(co.call(u"goods/deleteGoodsCategory"_s, {{u"cid"_s, cat}}).errCode(), u"in-use"_s);
        // The simple list still shows the goods, so none of the refused deletes removed anything.
        QCOMPARE(co.list(u"goods/list"_s, {{u"simple"_s, true}}).size(), 1);
    }

    // Order of deletes: a category with a child or with goods is refused, a brand in use may go,
    // goods without stock may go, then the categories can go.
    void deletes()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"gwen"_s);
        const QString top = co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"食品"_s}}).toString();
        const QString sub = co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"零食"_s}, {u"pid"_s, top}}).toString();
        const QString brand = co.ok(u"goods/saveGoodsBrand"_s, {{u"brand_name"_s, u"好味"_s}}).toString();
        QJsonObject g = plainGoods(u"薯片"_s, u"SP-1"_s, top);
        g.insert(u"cids"_s, QJsonArray{top, sub});
        // The brand_name sent differs from the brand's own name; getInfo returns the brand's own
        // name, so the name follows brand_id.
        g.insert(u"brand_id"_s, brand);
        g.insert(u"brand_name"_s, u"别的名字"_s);
        const QString id = co.ok(u"goods/saveGoods"_s, g).toString();
        QCOMPARE(co.ok(u"goods/getInfo"_s, {{u"goodsId"_s, id}}).toObject().value(u"brand_name"_s).toString(), u"好味"_s);

        // top has a child and sub has goods, so each refusal has its own message.
        HttpAnswer a = co.call(u"goods/deleteGoodsCategory"_s, {{u"cid"_s, top}});
        QCOMPARE(a.errCode(), u"in-use"_s);
        QCOMPARE(a.json.value(u"errMsg"_s).toString(), u"该分类下还有子分类，不能删除"_s);
        QCOMPARE(co.call(u"goods/deleteGoodsCategory"_s, {{u"cid"_s, sub}}).json.value(u"errMsg"_s).toString(), u"该分类下还有商品，不能删除"_s);
        // A brand in use may go; the goods keep its name.
        QCOMPARE(co.call(u"goods/deleteGoodsBrand"_s, {{u"brand_id"_s, brand}}).errCode(), QString());
        // After the brand delete the goods keeps the brand's name but its brand_id is empty.
        const QJsonObject kept = co.ok(u"goods/getInfo"_s, {{u"goodsId"_s, id}}).toObject();
        QCOMPARE(kept.value(u"brand_name"_s).toString(), u"好味"_s);
        QCOMPARE(kept.value(u"brand_id"_s).toString(), QString());
        // Goods without stock may go; then the category and its number are free.
        QCOMPARE(co.call(u"goods/deleteGoods"_s, {{u"goods_id"_s, id}}).errCode(), QString());
        // A deleted goods is no longer found by getInfo.
        QCOMPARE(co.call(u"goods/getInfo"_s, {{u"goodsId"_s, id}}).errCode(), u"not-found"_s);
        // sub must go before top, since a category with a child is refused.
        QCOMPARE(co.call(u"goods/deleteGoodsCategory"_s, {{u"cid"_s, sub}}).errCode(), QString());
        QCOMPARE(co.call(u"goods/deleteGoodsCategory"_s, {{u"cid"_s, top}}).errCode(), QString());
        // A category of the same name and the number SP-1 can be used again once the old goods is
        // gone.
        const QString again = co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"食品"_s}}).toString();
        QVERIFY(!co.ok(u"goods/saveGoods"_s, plainGoods(u"薯片"_s, u"SP-1"_s, again)).toString().isEmpty());
    }

    // Keyword search over names and numbers, the kept totals per state, and lookup by an exact
    // goods or SKU code.
    void keywordAndCode()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"hana"_s);
        const QString cat = co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"饮料"_s}}).toString();
        // Saved as 330ml first; it is renamed to 500ml below, before any search runs.
        const QString cola = co.ok(u"goods/saveGoods"_s, plainGoods(u"可口可乐 330ml"_s, u"6901-AB"_s, cat)).toString();
        co.ok(u"goods/saveGoods"_s, plainGoods(u"百事可乐"_s, u"6902"_s, cat));
        co.ok(u"goods/saveGoods"_s, plainGoods(u"毛巾 100%棉"_s, u"MJ_01"_s, cat));
        // A number holding a fragment four times is still one match, and
        // fragments of it longer than the number index holds are found too.
        const QString cup = co.ok(u"goods/saveGoods"_s, plainGoods(u"量杯"_s, u"X905-X905-X905-X905"_s, cat)).toString();
        // A disabled goods whose only SKU carries the code SKU-777.
        QJsonObject disabled = plainGoods(u"停产可乐"_s, u"6903"_s, cat);
        disabled.insert(u"state"_s, 0);
        QJsonArray skus{sku({}, u"个"_s, 300)};
        // The SKU row is copied out of the array, extended with a code, and sent as the only row.
        QJsonObject withCode = skus.at(0).toObject();
        withCode.insert(u"code"_s, u"SKU-777"_s);
        disabled.insert(u"sku_datas"_s, QJsonArray{withCode});
        co.ok(u"goods/saveGoods"_s, disabled);
        // Renamed goods are found by the new name only.
        QJsonObject renamed = co.ok(u"goods/getInfo"_s, {{u"goodsId"_s, cola}}).toObject();
        // goods_id marks the save as an edit of cola.
        renamed.insert(u"goods_id"_s, cola);
        renamed.insert(u"name"_s, u"可口可乐 500ml"_s);
        co.ok(u"goods/saveGoods"_s, renamed);

        // Each keyword with its expected total over all states. "可乐" counts three: the renamed
        // goods, the second goods and the disabled one. "330" finds nothing after the rename; "ML"
        // matches "500ml". "690" matches 6901-AB, 6902 and 6903. "%" and "_" are matched as plain
        // characters, so only the towel and its number match; "%%" matches nothing. A keyword one
        // character longer than the cup's number finds nothing.
        const QList<QPair<QString, int>> cases{
            {u"可"_s, 3},
            {u"可乐"_s, 3},
            {u"口可乐"_s, 1},
            {u"500"_s, 1},
            {u"330"_s, 0},
            {u"ML"_s, 1},
            {u"690"_s, 3},
            {u"ab"_s, 1},
            {u"%"_s, 1},
            {u"0%棉"_s, 1},
            {u"_"_s, 1},
            {u"j_0"_s, 1},
            {u"%%"_s, 0},
            {u"乐 5"_s, 1},
            {u"\"可"_s, 0},
            {u"x905"_s, 1},
            {u"5-X"_s, 1},
            {u"905-x905-x905-x9"_s, 1},
            {u"905-x905-x905-x905"_s, 1},
            {u"x905-x905-x905-x905-"_s, 0},
        };
        // The failure text shows the keyword and the total that came back, so a failing case can
        // be spotted at once.
        for (const auto &[k, n] : cases) {
            const HttpAnswer a = co.call(u"goods/list"_s, {{u"keyword"_s, k}, {u"pageNo"_s, 1}, {u"pageSize"_s, 10}});
            QVERIFY2(a.errCode().isEmpty(), qPrintable(k + a.json.value(u"errMsg"_s).toString()));
            QVERIFY2(a.json.value(u"totalCount"_s).toInt() == n, qPrintable(k + u" → "_s + QString::number(a.json.value(u"totalCount"_s).toInt())));
        }
        // A deleted goods leaves the number index with the others.
        co.ok(u"goods/deleteGoods"_s, {{u"goods_id"_s, cup}});
        // After the cup is deleted, its number no longer matches.
        QCOMPARE(co.call(u"goods/list"_s, {{u"keyword"_s, u"x905"_s}}).json.value(u"totalCount"_s).toInt(), 0);
        // Pickers leave out the disabled goods.
        QCOMPARE(co.list(u"goods/list"_s, {{u"keyword"_s, u"可乐"_s}, {u"simple"_s, true}, {u"pageSize"_s, 10}}).size(), 2);
        // A count kept from the searches above is not reused after a save.
        QCOMPARE(co.call(u"goods/list"_s, {{u"keyword"_s, u"6904"_s}}).json.value(u"totalCount"_s).toInt(), 0);
        // Adding a goods whose name holds 可乐 raises that total from three to four; its number now
        // matches too.
        co.ok(u"goods/saveGoods"_s, plainGoods(u"可乐 新品"_s, u"6904"_s, cat));
        QCOMPARE(co.call(u"goods/list"_s, {{u"keyword"_s, u"可乐"_s}, {u"pageNo"_s, 1}, {u"pageSize"_s, 10}})
                     .json.value(u"totalCount"_s).toInt(), 4);
        QCOMPARE(co.call(u"goods/list"_s, {{u"keyword"_s, u"6904"_s}}).json.value(u"totalCount"_s).toInt(), 1);
        // The new goods is found through the keyword 新品 and deleted, which brings the total back
        // to three.
        co.ok(u"goods/deleteGoods"_s, {{u"goods_id"_s, co.list(u"goods/list"_s, {{u"keyword"_s, u"新品"_s}}).at(0).toObject().value(u"_id"_s)}});
        QCOMPARE(co.call(u"goods/list"_s, {{u"keyword"_s, u"可乐"_s}, {u"pageNo"_s, 1}, {u"pageSize"_s, 10}})
                     .json.value(u"totalCount"_s).toInt(), 3);
        // A company whose goods were all enabled disables one: searches of
        // every state still find it.
        Company second = makeCompany(b, u"乙公司"_s, u"jiro"_s);
        // A second company with one goods, saved enabled and then edited to state 0.
        const QString drinks = second.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"饮料"_s}}).toString();
        QJsonObject only = plainGoods(u"可乐"_s, u"1"_s, drinks);
        // The id from the first save goes into goods_id, so the second save edits that goods.
        only.insert(u"goods_id"_s, second.ok(u"goods/saveGoods"_s, only).toString());
        only.insert(u"state"_s, 0);
        second.ok(u"goods/saveGoods"_s, only);
        // Without a state filter the disabled goods is still found.
        QCOMPARE(second.list(u"goods/list"_s, {{u"keyword"_s, u"可乐"_s}}).size(), 1);
        // A filter on state 0 finds it as well.
        QCOMPARE(second.list(u"goods/list"_s, {{u"keyword"_s, u"可乐"_s}, {u"state"_s, 0}}).size(), 1);
        // Totals without a filter come from the kept counts: they follow
        // creation, a state change and deletion.
        auto total = [&](const QJsonObject &filter) {
            QJsonObject d = filter;
            d.insert(u"pageNo"_s, 1);
            // A page size of 1 keeps the answer small; only totalCount is read.
            d.insert(u"pageSize"_s, 1);
            return co.call(u"goods/list"_s, d).json.value(u"totalCount"_s).toInt();
        };
        // Live goods of the first company: cola, the second goods, the towel and the disabled
        // goods; the cup and the newest goods are deleted. showStock counts only the three enabled
        // ones, and state 0 only the disabled one.
        QCOMPARE(total({}), 4);
        QCOMPARE(total({{u"showStock"_s, true}}), 3);
        QCOMPARE(total({{u"state"_s, 0}}), 1);
        // Disabling cola brings the showStock total to 2, while states 0 and 1 together still
        // count 4.
        renamed.insert(u"state"_s, 0);
        co.ok(u"goods/saveGoods"_s, renamed);
        QCOMPARE(total({{u"showStock"_s, true}}), 2);
        QCOMPARE(total({{u"state"_s, QJsonArray{0, 1}}}), 4);
        // Cola was disabled, so its delete drops state 0 from 2 back to 1 and the total to 3.
        QCOMPARE(co.call(u"goods/deleteGoods"_s, {{u"goods_id"_s, cola}}).errCode(), QString());
        QCOMPARE(total({}), 3);
        QCOMPARE(total({{u"state"_s, 0}}), 1);

        // The code is trimmed before lookup, so " 6902 " finds the second goods.
        QCOMPARE(co.ok(u"goods/getGoodsByCode"_s, {{u"code"_s, u" 6902 "_s}}).toObject().value(u"name"_s).toString(), u"百事可乐"_s);
        HttpAnswer a = co.call(u"goods/getGoodsByCode"_s, {{u"code"_s, u"SKU-777"_s}});
        // A SKU code finds the disabled goods, and the answer says it is disabled instead of
        // returning it.
        QCOMPARE(a.json.value(u"errMsg"_s).toString(), u"商品已停用"_s);
        a = co.call(u"goods/getGoodsByCode"_s, {{u"code"_s, u"690"_s}});
        // "690" is only a part of several numbers, and lookup by code finds only a whole code.
        QCOMPARE(a.errCode(), u"not-found"_s);
        QCOMPARE(a.json.value(u"errMsg"_s).toString(), u"未找到该商品"_s);
    }

    // Keyword pages and totals equal the plain definition (live goods of the
    // company, in the list's states and category, whose lower-case name or
    // number contains the keyword, newest first, ties by _id) whichever way
    // the index reads them: goods created in the same millisecond across a
    // page boundary, another company with the same names, state changes and
    // deletes after the fact, and a goods created out of order.
    void keywordPages()
    {
        // The goods are written here behind the server's back, so the server
        // must not keep what it read for a second.
        server::AuthSettings fresh;
        // 0 disables the server's short cache, so rows inserted straight into the database are
        // seen by the next call.
        fresh.freshCacheMs = 0;
        TestBackend b(fresh);
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"hana"_s);
        // A second company with the same names and numbers; none of its rows may show up in the
        // first company's pages or totals.
        Company other = makeCompany(b, u"乙公司"_s, u"jiro"_s);
        const QStringList cats{co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"饮料"_s}}).toString(),
            co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"日用"_s}}).toString()};
        // One goods as inserted; time is both create_time and update_time and orders the expected
        // list.
        struct G {
            QString id, name, code, cid;
            int state;
            qint64 time;
        };
        QList<G> live;
        // Mixed case, a long s and spaces in names test that both sides fold text the same way.
        const QStringList names{
            u"可口可乐"_s, u"百事可乐 330ML"_s, u"毛巾"_s, u"ſ纸巾"_s, u"Sprite 可乐"_s, u"纸巾 s"_s};
        // Writes a goods row directly. search_text and search_pieces come from the server's own
        // functions, so the index holds what saveGoods would store. cids is JSON text holding one
        // id.
        auto insert = [&](const QString &company, const G &g) {
            const QString text = server::goods::searchText(g.name, g.code);
            b.db().exec(
                u"INSERT INTO goods (_id, company_id, name, code, cids, cid, unit, state, search_text, search_pieces, "
                "create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, '个', ?, ?, ?, ?, ?)"_s,
                {g.id, company, g.name, g.code, QString(u"[\""_s + g.cid + u"\"]"_s), g.cid, g.state, text,
                    server::goodssearch::pieces(text), g.time, g.time});
        };
        // Direct inserts bypass the kept counts that totals use, so goods_counts is rebuilt from
        // the live rows after each change.
        auto recount = [&] {
            b.db().exec(u"DELETE FROM goods_counts"_s);
            b.db().exec(
                u"INSERT INTO goods_counts (company_id, state, n) SELECT company_id, state, COUNT(*) FROM goods "
                "WHERE is_deleted = 0 GROUP BY company_id, state"_s);
        };
        // Three goods per millisecond; within one, later rows have smaller
        // ids, so rowid order and the list's order differ in every tie.
        for (int i = 0; i < 42; ++i) {
            // Ids are 900 - i padded with zeros to 24 digits, so later rows have smaller ids. Time
            // is 1000 + i/3, so i = 0..2 share 1000 and i = 3..5 share 1001. Every fourth row (i %
            // 4 == 3) is disabled, and the rows alternate between the two categories.
            const G g{u"%1"_s.arg(900 - i, 24, 10, QChar(u'0')),
                names.at(i % names.size()) + u" 型号"_s + QString::number(i), u"69%1"_s.arg(i), cats.at(i % 2),
                i % 4 == 3 ? 0 : 1, 1000 + i / 3};
            insert(co.id, g);
            live.append(g);
            // The other company gets ids 500 - i, distinct times 5000 + i and all rows enabled.
            insert(other.id, {u"%1"_s.arg(500 - i, 24, 10, QChar(u'0')), g.name, g.code, g.cid, 1, 5000 + i});
        }
        recount();

        // For each keyword and scope, builds the expected list from the plain definition and
        // compares pages 1 to 5 of size 4, ids and totals.
        auto check = [&](const QString &phase) {
            const QList<QString> keywords{
                u"可乐"_s, u"可"_s, u"型号1"_s, u"690"_s, u"s"_s, u"ſ"_s, u"330ml"_s, u"纸巾 s"_s, u"无此"_s};
            for (const QString &k : keywords) {
                for (int scope = 0; scope < 4; ++scope) {
                    QList<G> want;
                    for (const G &g : std::as_const(live)) {
                        // Scope 0 is all states, 1 enabled only (asked through simple), 2 state 0
                        // only, 3 the second category only.
                        const bool inScope = scope == 0 || (scope == 1 && g.state == 1) || (scope == 2 && g.state == 0)
                            || (scope == 3 && g.cid == cats.at(1));
                        // Expected matches use the server's searchText on the goods and only a
                        // lower-cased keyword.
                        if (inScope && server::goods::searchText(g.name, g.code).contains(k.toLower()))
                            want.append(g);
                    }
                    // Newest first; within one time the larger id comes first.
                    std::sort(want.begin(), want.end(),
                        [](const G &x, const G &y) { return x.time != y.time ? x.time > y.time : x.id > y.id; });
                    // Five pages of four reach up to twenty rows; pages past the end must come
                    // back empty.
                    for (int pageNo = 1; pageNo <= 5; ++pageNo) {
                        QJsonObject d{{u"keyword"_s, k}, {u"pageNo"_s, pageNo}, {u"pageSize"_s, 4}};
                        if (scope == 1)
                            d.insert(u"simple"_s, true);
                        if (scope == 2)
                            d.insert(u"state"_s, 0);
                        if (scope == 3)
                            d.insert(u"cid"_s, cats.at(1));
                        const HttpAnswer a = co.call(u"goods/list"_s, d);
                        QStringList got, expected;
                        for (const QJsonValue &r : a.json.value(u"data"_s).toArray())
                            got.append(r.toObject().value(u"_id"_s).toString());
                        // Page 2, for example, expects want[4] to want[7], or fewer if want ends
                        // sooner.
                        for (qsizetype i = (pageNo - 1) * 4; i < std::min<qsizetype>(want.size(), pageNo * 4); ++i)
                            expected.append(want.at(i).id);
                        const QString where = u"%1: %2, scope %3, page %4"_s.arg(phase, k).arg(scope).arg(pageNo);
                        QVERIFY2(got == expected,
                            qPrintable(where + u": "_s + got.join(u',') + u" ≠ "_s + expected.join(u',')));
                        // The total is checked on page 1 and on any page that returned rows; empty
                        // pages past the end are not held to it.
                        if (pageNo == 1 || !got.isEmpty())
                            QVERIFY2(a.json.value(u"totalCount"_s).toInteger() == want.size(),
                                qPrintable(where + u": total "_s
                                    + QString::number(a.json.value(u"totalCount"_s).toInteger())));
                    }
                }
            }
        };
        check(u"created in order"_s);
        // Later phases build on this one, so a failure stops the test instead of repeating the
        // same mismatches.
        if (QTest::currentTestFailed())
            return;

        // Enabled, disabled and deleted after the fact.
        b.db().exec(u"UPDATE goods SET state = 1 - state WHERE company_id = ? AND _id IN (?, ?, ?)"_s,
            {co.id, live.at(3).id, live.at(4).id, live.at(40).id});
        // The local copy follows the same three state flips.
        for (int i : {3, 4, 40})
            live[i].state = 1 - live[i].state;
        // Rows 41 and 6 are soft-deleted. 41 is removed from the list first so that index 6 still
        // points at the right row.
        b.db().exec(u"UPDATE goods SET is_deleted = 1 WHERE company_id = ? AND _id IN (?, ?)"_s,
            {co.id, live.at(41).id, live.at(6).id});
        live.removeAt(41);
        live.removeAt(6);
        // State flips and deletes change per-state counts, so they are rebuilt before checking.
        recount();
        check(u"changed"_s);
        if (QTest::currentTestFailed())
            return;

        // A goods created with an earlier time than those before it.
        const G late{u"%1"_s.arg(100, 24, 10, QChar(u'0')), u"可乐 迟到"_s, u"69999"_s, cats.at(1), 1, 1005};
        // Time 1005 is shared with rows 15 to 17, and id 100 is smaller than all of theirs (at
        // least 859), so the late goods sorts last within that time.
        insert(co.id, late);
        live.append(late);
        recount();
        check(u"out of order"_s);
    }

    // The list pages need their code; the pickers' forms of the same actions
    // do not. Writes are refused by the action index (see tst_dispatch).
    void listPagesNeedTheirCode_data()
    {
        // Each row names a list action, the arguments of its list page, the arguments of its
        // picker form, and the permission code the page needs.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("page");
        QTest::addColumn<QJsonObject>("picker");
        QTest::addColumn<QString>("code");
        QTest::newRow("goods") << u"goods/list"_s << QJsonObject{{u"pageNo"_s, 1}} << QJsonObject{{u"simple"_s, true}} << u"goods-query"_s;
        QTest::newRow("goods dialog") << u"goods/list"_s << QJsonObject{{u"keyword"_s, u"x"_s}} << QJsonObject{{u"showStock"_s, true}} << u"goods-query"_s;
        QTest::newRow("warehouses") << u"stock/listWarehouse"_s << QJsonObject{{u"pageSize"_s, 12}} << QJsonObject{{u"simple"_s, true}} << u"stock-warehouse-query"_s;
        QTest::newRow("suppliers") << u"supplier/listSupplier"_s << QJsonObject{{u"pageSize"_s, 15}} << QJsonObject{{u"simple"_s, true}} << u"supplier-query"_s;
        QTest::newRow("brands") << u"goods/listGoodsBrand"_s << QJsonObject{} << QJsonObject{{u"simple"_s, true}, {u"pageSize"_s, 50}} << u"goods-brand-query"_s;
    }

    // jack is a member with no role and kim a member whose role has only the page's code. The page
    // is forbidden to jack but allowed to kim; the picker is allowed to jack.
    void listPagesNeedTheirCode()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, page);
        QFETCH(QJsonObject, picker);
        QFETCH(QString, code);
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"iris"_s);
        QString error;
        auto plain = server::setup::createUser(b.db(), u"jack"_s, u"correct-horse"_s, {}, &error);
        auto clerk = server::setup::createUser(b.db(), u"kim"_s, u"correct-horse"_s, {}, &error);
        QVERIFY(plain && clerk);
        server::setup::addMember(b.db(), co.id, *plain, u"Jack"_s);
        // The role holds exactly one code, so kim's access to the page rests on that code alone.
        server::setup::addMember(b.db(), co.id, *clerk, u"Kim"_s, {server::setup::createRole(b.db(), co.id, u"职员"_s, {code})});
        const QString jack = b.login(u"jack"_s, u"correct-horse"_s);
        const QString kim = b.login(u"kim"_s, u"correct-horse"_s);
        // All three calls target the same company with different tokens, so only the arguments and
        // the role decide the answer.
        QCOMPARE(b.call(action, page, co.id, jack).errCode(), u"forbidden"_s);
        QCOMPARE(b.call(action, picker, co.id, jack).errCode(), QString());
        QCOMPARE(b.call(action, page, co.id, kim).errCode(), QString());
    }
};

// Runs every private slot with a core application only, no GUI; the moc include below is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstCatalogue)
#include "tst_catalogue.moc"
