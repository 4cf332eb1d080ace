// goods: the goods list, the goods editor and the goods pickers.
#include "server/domain/goods.h"
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/goodssearch.h"
#include "server/domain/jsontext.h"
#include "server/domain/query.h"
#include "server/domain/records.h"
#include "server/domain/stockledger.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

const QString kTable = u"goods"_s;

// "goods/list" {cid?, keyword?, state?, pageNo, pageSize, simple?,
// showStock?, …} -> data [goods record + goods_id (+ stock_num)], totalCount.
// `keyword` is a substring of the name or number; `cid` a category on the
// goods' path. Pickers (`simple`, `showStock`) see enabled goods only and need
// no code; the list page needs goods-query. Other filter keys are ignored.
Reply listGoods(CallContext &ctx)
{
    Payload in(ctx.data);
    const bool simple = in.flag(u"simple"_s);
    const bool showStock = in.flag(u"showStock"_s);
    const QString cid = in.id(u"cid"_s, u"商品分类"_s);
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    const QList<int> states = in.choices(u"state"_s, u"状态"_s, {0, 1, 2});
    const Paging paging = in.paging(10);
    if (!in.ok())
        return in.refusal();
    const bool picker = simple || showStock;
    if (!picker && !ctx.holds({u"goods-query"_s}))
        return forbidden();

    Database &db = ctx.db();
    CompanyQuery q(db, kTable, records::goods(), ctx.companyId);
    q.rowsOnly();
    if (!cid.isEmpty())
        q.where(u"t.cid = ? OR t.cid2 = ?"_s, {cid, cid});
    if (picker)
        q.where(u"t.state = 1"_s);
    else if (!states.isEmpty())
        q.whereIn(u"t.state"_s, QVariantList(states.cbegin(), states.cend()));
    q.sortBy(u"t.create_time"_s, true);
    const QList<int> scope = picker ? QList<int>{1} : states;
    CompanyQuery::Page page;
    if (!keyword.trimmed().isEmpty()) {
        page = goodssearch::page(db, q, {ctx.companyId, keyword, scope, !cid.isEmpty(), ctx.services.keywordCounts},
            paging.pageNo, paging.pageSize);
    } else {
        // Without category or keyword the total is the kept count, not a
        // count of every row.
        std::optional<qint64> total;
        if (cid.isEmpty())
            total = goods::liveCount(db, ctx.companyId, scope);
        page = q.page(paging.pageNo, paging.pageSize, total);
    }
    // The page is written as JSON text: goods records are wide (SKUs, units,
    // properties), and building them as objects was most of a call's cost.
    std::function<void(qsizetype, QByteArray &)> stockField;
    QHash<QString, Decimal> stock;
    if (showStock) {
        QStringList ids;
        for (const Row &r : std::as_const(page.rows))
            ids.append(r.value(u"_id"_s).toString());
        stock = StockLedger(db, ctx.companyId).available(ids);
        stockField = [&](qsizetype i, QByteArray &out) {
            out.append(',');
            jsontext::appendKey(out, u"stock_num");
            jsontext::appendValue(out, jsonNumber(stock.value(page.rows.at(i).value(u"_id"_s).toString(), Decimal(0))));
        };
    }
    return Reply::listJson(records::goods().recordsJson(page.rows, stockField), page.totalCount);
}

// "goods/getInfo" {goodsId | goods_id} -> the goods record. Errors: not-found.
Reply getInfo(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id({u"goodsId"_s, u"goods_id"_s}, u"商品"_s);
    if (!in.ok())
        return in.refusal();
    auto row = CompanyQuery(ctx.db(), kTable, records::goods(), ctx.companyId).byId(id);
    if (!row)
        return Reply::error(err::NotFound, u"商品不存在"_s);
    return Reply::ok(records::goods().record(*row));
}

// "goods/getGoodsByCode" {code} -> the goods whose number is `code`, else the
// goods with a SKU of that code. Errors: not-found "未找到该商品",
// invalid-state "商品已停用".
Reply getGoodsByCode(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString code = in.text(u"code"_s, u"商品编号"_s, 64);
    if (code.isEmpty())
        in.fail(u"请输入商品编号"_s);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    CompanyQuery byNumber(db, kTable, records::goods(), ctx.companyId);
    QList<Row> rows = byNumber.where(u"t.code = ?"_s, {code}).rows(1);
    if (rows.isEmpty()) {
        CompanyQuery bySku(db, kTable, records::goods(), ctx.companyId);
        rows
            = bySku
                  .where(
                      u"t._id IN (SELECT s.goods_id FROM goods_skus s WHERE s.company_id = ? AND s.code = ? AND s.retired = 0)"_s,
                      {ctx.companyId, code})
                  .rows(1);
    }
    if (rows.isEmpty())
        return Reply::error(err::NotFound, u"未找到该商品"_s);
    const QJsonObject rec = records::goods().record(rows.first());
    if (rec.value(u"state"_s).toInt() != 1)
        return Reply::error(err::InvalidState, u"商品已停用"_s);
    return Reply::ok(rec);
}

// "goods/saveGoods" {goods_id, name, code, cids, unit, unit_list, spec,
// spec_list, sku_datas, prices, brand_id, supplier_id, weight, warranty,
// producer, state, remark, desc, stock_datas, …} -> the goods' _id.
// Creates when goods_id is empty (a new goods or a copy: every SKU gets a
// fresh id), else updates. Server-owned fields sent back are ignored.
Reply saveGoods(CallContext &ctx)
{
    Payload in(ctx.data);
    goods::Goods g;
    g.id = in.id(u"goods_id"_s, u"商品"_s);
    g.name = in.name(u"name"_s, u"商品名称"_s, 1, 100, u"请填写商品名称"_s);
    g.code = in.name(u"code"_s, u"商品编号"_s, 1, 64, u"请填写商品编号"_s);
    g.img = in.text(u"img"_s, u"商品图片"_s, 500);
    g.imgs = in.array(u"imgs"_s, u"商品图片"_s, 20);
    const QJsonArray cids = in.array(u"cids"_s, u"商品分类"_s, 2);
    for (qsizetype i = 0; i < cids.size(); ++i)
        g.cids.append(in.nested(QJsonObject{{u"c"_s, cids.at(i)}}, {}).id(u"c"_s, u"商品分类"_s));
    g.cids.removeAll(QString());
    if (g.cids.isEmpty())
        in.fail(u"请选择商品分类"_s);
    g.unit = in.name(u"unit"_s, u"商品单位"_s, 1, 8, u"请选择商品单位"_s);
    g.unitDesc = in.text(u"unit_desc"_s, u"单位描述"_s, 200);
    g.spec = in.text(u"spec"_s, u"规格"_s, 100);
    g.priceRangeText = in.text(u"price_range_text"_s, u"价格区间"_s, 64);
    g.unitPrices = in.array(u"unit_prices"_s, u"单位价格"_s, 10);
    g.brandId = in.id(u"brand_id"_s, u"商品品牌"_s);
    g.brandName = in.text(u"brand_name"_s, u"品牌名称"_s, 32);
    g.supplierId = in.id(u"supplier_id"_s, u"供应商"_s);
    g.supplierName = in.text(u"supplier_name"_s, u"供应商名称"_s, 64);
    g.producer = in.text(u"producer"_s, u"生产商"_s, 64);
    g.weight = in.quantity(u"weight"_s, u"商品重量"_s);
    g.warranty = in.quantity(u"warranty"_s, u"保质期"_s);
    g.state = in.choice(u"state"_s, u"启用状态"_s, {0, 1}, 1);
    g.remark = in.text(u"remark"_s, u"备注信息"_s, 300);
    g.desc = in.text(u"desc"_s, u"商品描述"_s, 1200);

    // Units: the base unit first at rate 1, then at most three further units
    // with their own rate (> 0, not 1), all names different.
    const QJsonArray units = in.array(u"unit_list"_s, u"商品单位"_s, 4);
    for (qsizetype i = 0; i < units.size(); ++i) {
        Payload row = in.nested(units.at(i).toObject(), u"单位["_s + QString::number(i + 1) + u"]"_s);
        goods::UnitRow u;
        u.unit = row.name(u"unit"_s, u"单位名称"_s, 1, 8, u"请选择辅助单位"_s);
        u.scale = row.decimal(u"scale"_s, u"换算数量"_s, 2, Payload::Excess::Refuse, true);
        u.unitDesc = row.text(u"unit_desc"_s, u"单位描述"_s, 64);
        if (i == 0 && (u.unit != g.unit || u.scale != Decimal(1)))
            row.fail(u"第一个单位必须是基本单位，换算数量为 1"_s);
        if (i > 0 && (u.scale.isZero() || u.scale == Decimal(1)))
            row.fail(u"换算数量不能为1或0"_s);
        if (std::any_of(g.units.cbegin(), g.units.cend(), [&](const goods::UnitRow &o) { return o.unit == u.unit; }))
            row.fail(u"单位名称重复"_s);
        g.units.append(u);
    }
    if (g.units.isEmpty())
        g.units.append({g.unit, Decimal(1), {}});

    // Properties: at most three, each named with at least one value.
    g.specList = in.array(u"spec_list"_s, u"规格/属性"_s, 3);
    for (qsizetype i = 0; i < g.specList.size(); ++i) {
        Payload row = in.nested(g.specList.at(i).toObject(), u"规格["_s + QString::number(i + 1) + u"]"_s);
        const QString name = row.name(u"name"_s, u"规格名称"_s, 1, 32, u"规格名称不能为空"_s);
        const QStringList values = row.texts(u"values"_s, u"规格值"_s, 50, 32);
        if (values.isEmpty())
            row.fail(u"每个规格下至少填写一个具体规格"_s);
        QJsonObject clean{{u"name"_s, name}, {u"values"_s, QJsonArray::fromStringList(values)}};
        const QString code = row.text(u"code"_s, u"规格编码"_s, 32);
        if (!code.isEmpty())
            clean.insert(u"code"_s, code);
        g.specList.replace(i, clean);
    }

    // SKU rows: one per (name, unit), every unit one of the goods', a
    // wholesale price above zero.
    const QJsonArray skus = in.array(u"sku_datas"_s, u"单品"_s, 1000);
    if (skus.isEmpty())
        in.fail(u"至少需要一个单品"_s);
    for (qsizetype i = 0; i < skus.size(); ++i) {
        Payload row = in.nested(skus.at(i).toObject(), u"单品["_s + QString::number(i + 1) + u"]"_s);
        goods::SkuRow s;
        s.name = row.text(u"name"_s, u"单品名"_s, 100);
        s.skus = row.texts(u"skus"_s, u"单品属性"_s, 3, 32);
        s.unit = row.text(u"unit"_s, u"单位"_s, 8);
        if (s.unit.isEmpty())
            s.unit = g.unit;
        const auto unit
            = std::find_if(g.units.cbegin(), g.units.cend(), [&](const goods::UnitRow &u) { return u.unit == s.unit; });
        if (unit == g.units.cend())
            row.fail(u"单位「"_s + s.unit + u"」不是该商品的单位"_s);
        else
            s.scale = unit->scale;
        s.price = row.money(u"price"_s, u"批发价"_s);
        s.marketPrice = row.money(u"market_price"_s, u"零售价"_s);
        s.bidPrice = row.money(u"bid_price"_s, u"进货价"_s);
        s.minPrice = row.money(u"min_price"_s, u"最低售价"_s);
        s.code = row.text(u"code"_s, u"单品编码"_s, 64);
        s.img = row.text(u"img"_s, u"单品图片"_s, 500);
        if (!(s.price > Decimal(0)))
            in.fail(
                u"单位["_s + s.unit + u"]-单品名["_s + (s.name.isEmpty() ? u"无"_s : s.name) + u"]，金额必需大于零"_s);
        if (std::any_of(g.skus.cbegin(), g.skus.cend(),
                [&](const goods::SkuRow &o) { return o.name == s.name && o.unit == s.unit; }))
            row.fail(u"单品重复"_s);
        g.skus.append(s);
    }

    // Opening stock rows (the amount is recomputed from quantity × cost).
    const QJsonArray stock = in.array(u"stock_datas"_s, u"期初库存"_s, 2000);
    for (qsizetype i = 0; i < stock.size(); ++i) {
        Payload row = in.nested(stock.at(i).toObject(), u"期初库存["_s + QString::number(i + 1) + u"]"_s);
        goods::OpeningRow o;
        o.warehouseId = row.id(u"warehouse_id"_s, u"仓库"_s);
        if (o.warehouseId.isEmpty())
            row.fail(u"请选择仓库"_s);
        o.name = row.text(u"name"_s, u"单品名"_s, 100);
        o.stockNum = row.quantity(u"stock_num"_s, u"期初库存量"_s);
        o.costPrice = row.money(u"cost_price"_s, u"期初成本价"_s);
        g.opening.append(o);
    }
    if (!in.ok())
        return in.refusal();
    if (!ctx.holds({u"bid-price"_s}))
        goods::keepPurchasePrices(ctx.db(), ctx.companyId, g);
    return goods::save(ctx.db(), {ctx.companyId, ctx.uid, ctx.memberName()}, std::move(g));
}

// "goods/deleteGoods" {goods_id} -> nothing. Refused while it has stock.
Reply deleteGoods(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id({u"goods_id"_s, u"goodsId"_s}, u"商品"_s);
    if (!in.ok())
        return in.refusal();
    return goods::remove(ctx.db(), ctx.companyId, id);
}

} // namespace

void registerGoodsActions(QList<ActionSpec> &table)
{
    setHandler(table, u"goods/list"_s, listGoods);
    setHandler(table, u"goods/getInfo"_s, getInfo);
    setHandler(table, u"goods/getGoodsByCode"_s, getGoodsByCode);
    setHandler(table, u"goods/saveGoods"_s, saveGoods);
    setHandler(table, u"goods/deleteGoods"_s, deleteGoods);
}

} // namespace mercavo::server
