// Tenancy over every catalogue action: a caller in their own company naming
// another company's record gets "not found" and changes nothing, and no list
// shows another company's rows.
#include "tests/server/catalogue_fixture.h"

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

namespace {

// Every record of one company, as its own lists show them.
struct Catalogue {
    // Each field except skuCode holds the id that the matching save action returned, read as a
    // string. skuCode is chosen by the test so that goods/getGoodsByCode can name it later.
    QString category, subCategory, brand, unit, property, warehouse, supplier, goods, skuCode;
};

// Creates one of each record in the given company through that company's own save actions, ordered
// by dependency. The sub-category needs the category's id as pid, and the goods need the category
// in cids and the warehouse in stock_datas, so those are made first. The tag prefixes every name,
// so the two companies' records never share a name.
Catalogue build(Company &co, const QString &tag)
{
    Catalogue c;
    c.category = co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, QString(tag + u"类"_s)}}).toString();
    c.subCategory = co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, QString(tag + u"子类"_s)}, {u"pid"_s, c.category}}).toString();
    c.brand = co.ok(u"goods/saveGoodsBrand"_s, {{u"brand_name"_s, QString(tag + u"牌"_s)}}).toString();
    c.unit = co.ok(u"goods/saveGoodsUnit"_s, {{u"name"_s, QString(tag + u"个"_s)}}).toString();
    // A property is saved with one value, so its later rename can also replace that value.
    c.property = co.ok(u"goods/saveGoodsProps"_s, {{u"name"_s, QString(tag + u"味"_s)}, {u"values"_s, QJsonArray{u"甜"_s}}}).toString();
    c.warehouse = co.ok(u"stock/saveWarehouse"_s, {{u"name"_s, QString(tag + u"仓库"_s)}}).toString();
    c.supplier = co.ok(u"supplier/saveSupplier"_s, {{u"name"_s, QString(tag + u"供应商"_s)}}).toString();
    // The SKU code and the goods code tag + "-1" are the two codes the foreign getGoodsByCode
    // calls name.
    c.skuCode = tag + u"-SKU"_s;
    // The SKU's unit matches the goods' unit set just below.
    const QJsonObject sku{{u"unit"_s, u"个"_s}, {u"price"_s, 100}, {u"code"_s, c.skuCode}};
    // The goods start with 5 in stock in this company's warehouse, so a change to stock would show
    // in the snapshot's goods list.
    c.goods = co.ok(u"goods/saveGoods"_s, {{u"name"_s, QString(tag + u"商品"_s)}, {u"code"_s, QString(tag + u"-1"_s)},
                                           {u"cids"_s, QJsonArray{c.category}}, {u"unit"_s, u"个"_s},
                                           {u"sku_datas"_s, QJsonArray{sku}},
                                           {u"stock_datas"_s, QJsonArray{QJsonObject{{u"warehouse_id"_s, c.warehouse}, {u"stock_num"_s, 5}}}}})
                  .toString();
    return c;
}

// Everything a company's own pages read, to compare before and after.
QJsonObject snapshot(Company &co, const Catalogue &c)
{
    // Takes every list plus the goods' detail as one object, so a single comparison catches any
    // change. goods/list asks for showStock, so stock counts are compared too.
    return {
        {u"categories"_s, co.list(u"goods/listCategoryAll"_s)},
        {u"brands"_s, co.list(u"goods/listGoodsBrand"_s)},
        {u"units"_s, co.list(u"goods/listGoodsUnit"_s)},
        {u"props"_s, co.list(u"goods/listGoodsProps"_s)},
        {u"warehouses"_s, co.list(u"stock/listWarehouse"_s)},
        {u"suppliers"_s, co.list(u"supplier/listSupplier"_s)},
        {u"goods"_s, co.list(u"goods/list"_s, {{u"showStock"_s, true}})},
        {u"info"_s, co.ok(u"goods/getInfo"_s, {{u"goodsId"_s, c.goods}})},
    };
}

} // namespace

class TstTenancy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both companies get the same kind of catalogue. Every call below runs in mine's session but
    // names an id or code from theirs.
    void foreignRecordsAreNotFound()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company mine = makeCompany(b, u"甲公司"_s, u"lena"_s);
        Company theirs = makeCompany(b, u"乙公司"_s, u"mike"_s);
        // own gives the foreign goods payloads and drag-sort calls a valid record of the caller's
        // own to pair with the foreign one.
        const Catalogue own = build(mine, u"甲"_s);
        const Catalogue t = build(theirs, u"乙"_s);
        // Both snapshots are taken after both builds and before any foreign call. Both sides are
        // compared, because a call such as a drag sort onto own.category could change the caller's
        // own rows as well.
        const QJsonObject before = snapshot(theirs, t);
        const QJsonObject mineBefore = snapshot(mine, own);

        // The payload is valid for mine on its own: an own category and one SKU. A rejection
        // therefore comes only from the single foreign field that with() adds.
        const QJsonObject goodsPayload{{u"name"_s, u"改名"_s}, {u"code"_s, u"X-1"_s}, {u"cids"_s, QJsonArray{own.category}},
                                       {u"unit"_s, u"个"_s}, {u"sku_datas"_s, QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"price"_s, 100}}}}};
        // The lambda takes o by value and returns the copy, so goodsPayload stays unchanged for
        // every row.
        auto with = [](QJsonObject o, const QString &key, const QJsonValue &v) {
            o.insert(key, v);
            return o;
        };
        // action, payload naming their record
        const QList<QPair<QString, QJsonObject>> calls{
            {u"goods/getInfo"_s, {{u"goodsId"_s, t.goods}}},
            {u"goods/getInfo"_s, {{u"goods_id"_s, t.goods}}},
            {u"goods/saveGoods"_s, with(goodsPayload, u"goods_id"_s, t.goods)},
            {u"goods/saveGoods"_s, with(goodsPayload, u"cids"_s, QJsonArray{t.category})},
            {u"goods/saveGoods"_s, with(goodsPayload, u"cids"_s, QJsonArray{own.category, t.subCategory})},
            {u"goods/saveGoods"_s, with(goodsPayload, u"brand_id"_s, t.brand)},
            {u"goods/saveGoods"_s, with(goodsPayload, u"supplier_id"_s, t.supplier)},
            {u"goods/saveGoods"_s, with(goodsPayload, u"stock_datas"_s,
                                        QJsonArray{QJsonObject{{u"warehouse_id"_s, t.warehouse}, {u"stock_num"_s, 1}}})},
            {u"goods/deleteGoods"_s, {{u"goods_id"_s, t.goods}}},
            {u"goods/saveGoodsCategory"_s, {{u"cid"_s, t.category}, {u"name"_s, u"改名"_s}, {u"pid"_s, u""_s}}},
            {u"goods/saveGoodsCategory"_s, {{u"cid"_s, u""_s}, {u"name"_s, u"新子类"_s}, {u"pid"_s, t.category}}},
            {u"goods/deleteGoodsCategory"_s, {{u"cid"_s, t.subCategory}}},
            {u"goods/dragSortCategory"_s, {{u"parentId"_s, u""_s}, {u"dragCateId"_s, t.category}, {u"dropCateId"_s, own.category}, {u"type"_s, u"before"_s}}},
            {u"goods/saveGoodsBrand"_s, {{u"brand_id"_s, t.brand}, {u"brand_name"_s, u"改名"_s}}},
            {u"goods/deleteGoodsBrand"_s, {{u"brand_id"_s, t.brand}}},
            {u"goods/dragSortBrand"_s, {{u"dragId"_s, t.brand}, {u"dropId"_s, own.brand}, {u"type"_s, u"after"_s}}},
            {u"goods/saveGoodsUnit"_s, {{u"id"_s, t.unit}, {u"name"_s, u"改名"_s}}},
            {u"goods/deleteGoodsUnit"_s, {{u"id"_s, t.unit}}},
            {u"goods/dragSortUnit"_s, {{u"dragId"_s, t.unit}, {u"dropId"_s, own.unit}, {u"type"_s, u"after"_s}}},
            {u"goods/saveGoodsProps"_s, {{u"pid"_s, t.property}, {u"name"_s, u"改名"_s}, {u"values"_s, QJsonArray{u"咸"_s}}}},
            {u"goods/deleteGoodsProps"_s, {{u"id"_s, t.property}}},
            {u"stock/saveWarehouse"_s, {{u"id"_s, t.warehouse}, {u"name"_s, u"改名仓库"_s}}},
            {u"stock/deleteWarehouse"_s, {{u"warehouseId"_s, t.warehouse}}},
            {u"supplier/getSupplier"_s, {{u"supplierId"_s, t.supplier}}},
            {u"supplier/saveSupplier"_s, {{u"_id"_s, t.supplier}, {u"name"_s, u"改名供应商"_s}}},
            {u"supplier/deleteSupplier"_s, {{u"supplierId"_s, t.supplier}}},
            {u"goods/getGoodsByCode"_s, {{u"code"_s, u"乙-1"_s}}},
            {u"goods/getGoodsByCode"_s, {{u"code"_s, t.skuCode}}},
        };
        // Each call must answer with errCode "not-found". On failure the message names the action,
        // the code actually given and errMsg.
        for (const auto &[action, payload] : calls) {
            const HttpAnswer a = mine.call(action, payload);
            QVERIFY2(a.errCode() == u"not-found"_s,
                     qPrintable(action + u": "_s + a.errCode() + u" "_s + a.json.value(u"errMsg"_s).toString()));
        }
        // Lists show only one's own rows, whatever the filter names.
        QCOMPARE(mine.list(u"goods/list"_s, {{u"cid"_s, t.category}, {u"pageNo"_s, 1}}).size(), 0);
        // parentId names their category, which has a sub-category, yet mine's list must be empty.
        QCOMPARE(mine.list(u"goods/listGoodsCategory"_s, {{u"parentId"_s, t.category}}).size(), 0);
        // The keyword is their tag, which every one of their names starts with.
        QCOMPARE(mine.list(u"goods/list"_s, {{u"keyword"_s, u"乙"_s}, {u"pageNo"_s, 1}}).size(), 0);

        // Equal snapshots show that the refused calls wrote nothing in either company.
        QCOMPARE(snapshot(theirs, t), before);
        QCOMPARE(snapshot(mine, own), mineBefore);
    }
};

QTEST_GUILESS_MAIN(TstTenancy)
#include "tst_tenancy.moc"
