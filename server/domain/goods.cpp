/*
 * Validates and stores a goods record with its SKU index, per-state live counts and opening stock,
 * inside one transaction per save or remove. save checks the number, the category path, the brand
 * and the supplier. It then assigns SKU ids by matching (name, unit) against the live rows, writes
 * the goods row, adjusts goods_counts, retires or upserts goods_skus rows, and finally books
 * opening stock per warehouse through StockLedger. liveCount reads the counts that save and remove
 * keep, and keepPurchasePrices restores stored purchase prices before a save.
 */
#include "server/domain/goods.h"

#include "server/domain/crypto.h"
#include "server/domain/goodssearch.h"
#include "server/domain/query.h"
#include "server/domain/records.h"
#include "server/domain/stockledger.h"
#include "server/storage/dialect.h"

#include <QHash>
#include <QJsonDocument>
#include <QMap>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::goods {

namespace {

// The unit separator keeps ("ab", "c") and ("a", "bc") apart; keepPurchasePrices builds the same
// key inline.
QString skuKey(const QString &name, const QString &unit)
{
    return name + u'\x1f' + unit;
}

QJsonArray unitListJson(const QList<UnitRow> &units)
{
    QJsonArray out;
    for (const UnitRow &u : units) {
        QJsonObject o{{u"unit"_s, u.unit}, {u"scale"_s, jsonNumber(u.scale)}};
        if (!u.unitDesc.isEmpty())
            o.insert(u"unit_desc"_s, u.unitDesc);
        out.append(o);
    }
    return out;
}

QJsonArray skuJson(const QList<SkuRow> &skus, const QString &baseUnit)
{
    QJsonArray out;
    for (const SkuRow &s : skus) {
        QJsonObject o;
        // A goods without properties has one SKU with an empty name, so its JSON carries neither
        // the name nor the value list.
        if (!s.name.isEmpty()) {
            o.insert(u"name"_s, s.name);
            o.insert(u"skus"_s, QJsonArray::fromStringList(s.skus));
        }
        o.insert(u"unit"_s, s.unit);
        // Scale is written only for SKUs that are not in the base unit.
        if (s.unit != baseUnit)
            o.insert(u"scale"_s, jsonNumber(s.scale));
        o.insert(u"price"_s, jsonNumber(s.price));
        o.insert(u"market_price"_s, jsonNumber(s.marketPrice));
        o.insert(u"bid_price"_s, jsonNumber(s.bidPrice));
        o.insert(u"min_price"_s, jsonNumber(s.minPrice));
        o.insert(u"code"_s, s.code);
        o.insert(u"img"_s, s.img);
        o.insert(u"sku_id"_s, s.skuId);
        o.insert(u"_id"_s, s.skuId);
        out.append(o);
    }
    return out;
}

// The name a document line shows for the goods' properties.
QString specText(const Goods &g, const SkuRow &s)
{
    return s.name.isEmpty() ? g.spec : s.name;
}

// This is an upsert: the first change for a (company, state) pair inserts delta as the count, and
// later ones add it. A move from state 1 to 0 is -1 on state 1 and +1 on state 0.
void countChange(Database &db, const QString &company, int state, int delta)
{
    db.exec(u"INSERT INTO goods_counts (company_id, state, n) VALUES (?, ?, ?) "
            "ON CONFLICT (company_id, state) DO UPDATE SET n = goods_counts.n + excluded.n"_s,
        {company, state, delta});
}

} // namespace

qint64 liveCount(Database &db, const QString &companyId, const QList<int> &states)
{
    QString sql = u"SELECT CAST(COALESCE(SUM(n), 0) AS BIGINT) AS n FROM goods_counts WHERE company_id = ?"_s;
    QVariantList args{companyId};
    if (!states.isEmpty()) {
        // There is one placeholder per state; an empty list leaves the filter off and sums every
        // state.
        sql += u" AND state IN ("_s + QStringList(states.size(), u"?"_s).join(u", "_s) + u')';
        for (int s : states)
            args.append(s);
    }
    auto row = db.selectOne(sql, args);
    // COALESCE makes a company without count rows read 0.
    return row ? row->value(u"n"_s).toLongLong() : 0;
}

QString searchText(const QString &name, const QString &code)
{
    // A newline sits between the two lower-cased parts: name "Ab" and code "C1" give "ab", a
    // newline, then "c1".
    return name.toLower() + u'\n' + code.toLower();
}

void keepPurchasePrices(Database &db, const QString &companyId, Goods &g)
{
    QHash<QString, Decimal> stored;
    // Only an existing goods has stored prices, and its row must be live and of this company;
    // otherwise every SKU gets 0 and the unit price table ends up empty.
    if (!g.id.isEmpty()) {
        auto row = db.selectOne(
            u"SELECT sku_datas, unit_prices FROM goods WHERE _id = ? AND company_id = ? AND is_deleted = 0"_s,
            {g.id, companyId});
        const QJsonArray skus
            = row ? QJsonDocument::fromJson(row->value(u"sku_datas"_s).toString().toUtf8()).array() : QJsonArray();
        for (const QJsonValue &v : skus) {
            const QJsonObject o = v.toObject();
            // Stored money has one decimal place.
            const Decimal price = Decimal::fromString(QString::number(o.value(u"bid_price"_s).toDouble(), 'f', 1));
            // The key is built like skuKey, so a row matches only when both name and unit are
            // unchanged; a renamed row, or one with a changed unit, gets 0.
            stored.insert(o.value(u"name"_s).toString() + u'\x1f' + o.value(u"unit"_s).toString(), price);
        }
        // The older per-unit price table carries purchase prices too: kept as stored.
        g.unitPrices
            = row ? QJsonDocument::fromJson(row->value(u"unit_prices"_s).toString().toUtf8()).array() : QJsonArray();
    } else {
        // A new goods or a copy keeps no price table from the client.
        g.unitPrices = QJsonArray();
    }
    for (SkuRow &s : g.skus)
        s.bidPrice = stored.value(s.name + u'\x1f' + s.unit, Decimal(0));
}

Reply save(Database &db, const Author &who, Goods g)
{
    Transaction tx(db);
    const QString &company = who.companyId;
    CompanyTable table(db, u"goods"_s, company);
    const bool creating = g.id.isEmpty();
    // -1 marks creation: there is no old state yet, so the count step below only adds.
    int oldState = -1;
    if (!creating) {
        // Locks the goods row on PostgreSQL: two saves of one goods queue, so
        // opening stock is booked at most once.
        auto old = db.selectOne(u"SELECT state FROM goods WHERE _id = ? AND company_id = ? AND is_deleted = 0"_s
                + dialect::lockRows(db.engine()),
            {g.id, company});
        if (!old)
            return Reply::error(err::NotFound, u"商品不存在"_s);
        oldState = old->value(u"state"_s).toInt();
    }
    // When creating, g.id is empty and "_id <> ''" excludes nothing, so any live goods with this
    // number conflicts; on update the goods itself is skipped.
    if (db.selectOne(u"SELECT _id FROM goods WHERE company_id = ? AND code = ? AND is_deleted = 0 AND _id <> ?"_s,
            {company, g.code, g.id}))
        return Reply::error(err::Conflict, u"商品编号「"_s + g.code + u"」已存在"_s);

    // The category path: an existing top-level category, then one of its children.
    auto top = db.selectOne(u"SELECT pid FROM goods_categories WHERE _id = ? AND company_id = ? AND is_deleted = 0"_s,
        {g.cids.at(0), company});
    // Expects at least one category id; the first must be a live top-level category, meaning its
    // pid is empty.
    if (!top || !top->value(u"pid"_s).toString().isEmpty())
        return Reply::error(err::NotFound, u"商品分类不存在"_s);
    if (g.cids.size() > 1) {
        auto sub
            = db.selectOne(u"SELECT pid FROM goods_categories WHERE _id = ? AND company_id = ? AND is_deleted = 0"_s,
                {g.cids.at(1), company});
        // The second id, if any, must name the first as its parent; ids past the second are stored
        // in cids but not checked.
        if (!sub || sub->value(u"pid"_s).toString() != g.cids.at(0))
            return Reply::error(err::NotFound, u"商品子分类不存在或不属于所选分类"_s);
    }
    // Names are copied from the linked brand and supplier.
    if (!g.brandId.isEmpty()) {
        auto brand = CompanyTable(db, u"goods_brands"_s, company).find(g.brandId, u"brand_name"_s);
        if (!brand)
            return Reply::error(err::NotFound, u"商品品牌不存在"_s);
        g.brandName = brand->value(u"brand_name"_s).toString();
    }
    if (!g.supplierId.isEmpty()) {
        auto supplier = CompanyTable(db, u"suppliers"_s, company).find(g.supplierId, u"name"_s);
        if (!supplier)
            return Reply::error(err::NotFound, u"供应商不存在"_s);
        g.supplierName = supplier->value(u"name"_s).toString();
    }

    // SKU ids: a row whose (name, unit) the goods already had keeps its id;
    // every other row gets a fresh one (a copy is a new goods: all fresh).
    QHash<QString, QString> known;
    // Only non-retired rows are candidates, so a (name, unit) pair dropped earlier comes back with
    // a fresh id.
    if (!creating) {
        for (const Row &r : db.select(
                 u"SELECT sku_id, name, unit FROM goods_skus WHERE goods_id = ? AND company_id = ? AND retired = 0"_s,
                 {g.id, company}))
            known.insert(
                skuKey(r.value(u"name"_s).toString(), r.value(u"unit"_s).toString()), r.value(u"sku_id"_s).toString());
    }
    for (SkuRow &s : g.skus) {
        // take removes each match, so what stays in known afterwards are the dropped rows, and a
        // (name, unit) given twice keeps the old id only on its first row. For example, with
        // red/pc→A and blue/pc→B stored and red/pc and green/pc saved, red keeps A, green gets a
        // new id, and B is retired below.
        s.skuId = known.take(skuKey(s.name, s.unit));
        if (s.skuId.isEmpty())
            s.skuId = newId();
    }

    // Expects at least one SKU row; the goods row's four price columns come from the first of
    // them.
    const SkuRow &first = g.skus.first();
    QVariantMap v{
        {u"name"_s, g.name},
        {u"code"_s, g.code},
        {u"img"_s, g.img},
        {u"imgs"_s, jsonColumn(g.imgs)},
        {u"cids"_s, jsonColumn(QJsonArray::fromStringList(g.cids))},
        {u"cid"_s, g.cids.at(0)},
        {u"cid2"_s, g.cids.value(1, u""_s)},
        {u"unit"_s, g.unit},
        {u"unit_list"_s, jsonColumn(unitListJson(g.units))},
        {u"unit_desc"_s, g.unitDesc},
        {u"spec"_s, g.spec},
        {u"spec_list"_s, jsonColumn(g.specList)},
        {u"sku_datas"_s, jsonColumn(skuJson(g.skus, g.unit))},
        {u"price"_s, scaled(first.price, kMoneyPlaces)},
        {u"market_price"_s, scaled(first.marketPrice, kMoneyPlaces)},
        {u"bid_price"_s, scaled(first.bidPrice, kMoneyPlaces)},
        {u"min_price"_s, scaled(first.minPrice, kMoneyPlaces)},
        {u"price_range_text"_s, g.priceRangeText},
        {u"unit_prices"_s, jsonColumn(g.unitPrices)},
        {u"brand_id"_s, g.brandId},
        {u"brand_name"_s, g.brandName},
        {u"weight"_s, scaled(g.weight, kQuantityPlaces)},
        {u"warranty"_s, scaled(g.warranty, kQuantityPlaces)},
        {u"supplier_id"_s, g.supplierId},
        {u"supplier_name"_s, g.supplierName},
        {u"producer"_s, g.producer},
        {u"state"_s, g.state},
        {u"remark"_s, g.remark},
        {u"description"_s, g.desc},
        {u"search_text"_s, searchText(g.name, g.code)},
        {u"search_pieces"_s, goodssearch::pieces(searchText(g.name, g.code))},
    };
    // The company's SKU names this save may add, taken first and in one
    // order: two saves bringing the same new names (a new colour added to
    // several goods at once) then queue on the first of them, where taking
    // them SKU by SKU in each goods' own order could leave each waiting on
    // the name the other holds.
    QStringList names;
    for (const SkuRow &s : std::as_const(g.skus))
        names.append(s.name);
    names.sort();
    names.removeDuplicates();
    QString sql = u"INSERT INTO goods_sku_names (company_id, name) VALUES "_s;
    QVariantList args;
    for (const QString &name : std::as_const(names)) {
        sql += args.isEmpty() ? u"(?, ?)"_s : u", (?, ?)"_s;
        args << company << name;
    }
    // Names already present are left as they are; with at least one SKU the VALUES list is never
    // empty.
    db.exec(sql + u" ON CONFLICT DO NOTHING"_s, args);

    if (creating)
        g.id = table.insert(who.uid, v);
    else
        table.update(g.id, v);
    // On create oldState is -1, so the new state always gets +1; on update, only a changed state
    // moves one from the old count to the new.
    if (oldState != g.state) {
        if (!creating)
            countChange(db, company, oldState, -1);
        countChange(db, company, g.state, 1);
    }

    // The SKU index: codes for look-up by code, and ids of dropped rows kept
    // as retired (documents still name them).
    for (const QString &retired : std::as_const(known))
        db.exec(u"UPDATE goods_skus SET retired = 1 WHERE sku_id = ? AND company_id = ?"_s, {retired, company});
    for (const SkuRow &s : std::as_const(g.skus)) {
        // A zero answer from the update means no row holds this SKU id yet, so one is inserted.
        if (db.exec(u"UPDATE goods_skus SET name = ?, unit = ?, code = ? WHERE sku_id = ? AND company_id = ?"_s,
                {s.name, s.unit, s.code, s.skuId, company})
            == 0)
            db.exec(
                u"INSERT INTO goods_skus (sku_id, company_id, goods_id, name, unit, code) VALUES (?, ?, ?, ?, ?, ?)"_s,
                {s.skuId, company, g.id, s.name, s.unit, s.code});
    }

    // Opening stock: booked per warehouse only where the goods (SKU) has no
    // stock there yet; rows of SKUs the goods no longer has are stale and
    // ignored, as are rows without a quantity.
    QHash<QString, const SkuRow *> baseSkus;
    // Opening stock counts in base units, so only base-unit SKUs can take it, keyed by SKU name
    // ("" for a goods without properties).
    for (const SkuRow &s : std::as_const(g.skus)) {
        if (s.unit == g.unit)
            baseSkus.insert(s.name, &s);
    }
    const bool hasProperties = !g.specList.isEmpty();
    StockLedger ledger(db, company);
    QMap<QString, QList<StockLine>> byWarehouse;
    for (const OpeningRow &o : std::as_const(g.opening)) {
        if (o.stockNum <= Decimal(0))
            continue;
        const SkuRow *sku = baseSkus.value(hasProperties ? o.name : QString(), nullptr);
        // Without properties, when no base-unit SKU was found, the first SKU stands in for the
        // goods.
        if (!sku && !hasProperties && !g.skus.isEmpty())
            sku = &g.skus.first();
        if (!sku)
            continue;
        // Balances of a goods without properties are kept under an empty SKU id, per goods and
        // warehouse.
        const QString balanceSku = hasProperties ? sku->skuId : QString(u""_s);
        // When the SKU is already stocked in this warehouse it gets no opening line, which keeps a
        // repeated save from booking twice.
        if (ledger.hasBalance(g.id, balanceSku, o.warehouseId))
            continue;
        StockLine line;
        line.goodsId = g.id;
        line.skuId = balanceSku;
        line.goodsNo = g.code;
        line.goodsName = g.name;
        line.goodsSpec = specText(g, *sku);
        line.goodsUnit = g.unit;
        line.goodsImg = g.img;
        line.count = o.stockNum;
        line.price = o.costPrice;
        // If the client sends warehouse W1 with 5 and then W1 with 3 for the same SKU, only the 5
        // is booked.
        QList<StockLine> &lines = byWarehouse[o.warehouseId];
        // One line per SKU and warehouse, whatever the client sent twice.
        if (std::none_of(lines.cbegin(), lines.cend(), [&](const StockLine &l) { return l.skuId == balanceSku; }))
            lines.append(line);
    }
    // QMap walks the warehouses in id order, one Opening movement each; a missing warehouse or a
    // refused booking returns before tx.commit().
    for (auto it = byWarehouse.cbegin(); it != byWarehouse.cend(); ++it) {
        auto wh = CompanyTable(db, u"warehouses"_s, company).find(it.key(), u"name"_s);
        if (!wh)
            return Reply::error(err::NotFound, u"期初库存的仓库不存在"_s);
        StockMovement mv;
        mv.optType = stockkind::Opening;
        mv.warehouseId = it.key();
        mv.warehouseName = wh->value(u"name"_s).toString();
        mv.createUid = who.uid;
        mv.createUname = who.name;
        mv.remark = u"初始化库存"_s;
        mv.lines = it.value();
        QString refusal;
        // The ledger fills refusal with the message sent back.
        if (!ledger.book(mv, &refusal))
            return Reply::error(err::StockInsufficient, refusal);
    }
    tx.commit();
    return Reply::ok(g.id);
}

Reply remove(Database &db, const QString &companyId, const QString &goodsId)
{
    Transaction tx(db);
    CompanyTable table(db, u"goods"_s, companyId);
    auto row = table.find(goodsId, u"state"_s);
    if (!row)
        return Reply::error(err::NotFound, u"商品不存在"_s);
    // The stock check runs inside the same transaction as the removal and the count change.
    if (StockLedger(db, companyId).goodsHasStock(goodsId))
        return Reply::error(err::InUse, u"该商品还有库存，不能删除"_s);
    table.remove(goodsId);
    // The count drops for the state the goods had when it was found.
    countChange(db, companyId, row->value(u"state"_s).toInt(), -1);
    tx.commit();
    return Reply::ok();
}

} // namespace mercavo::server::goods
