#include "server/domain/stockqueries.h"

#include "server/domain/goods.h"
#include "server/domain/goodssearch.h"
#include "server/domain/query.h"
#include "server/domain/readscope.h"
#include "server/domain/records.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::stockqueries {

namespace {

Decimal decimalOf(const QJsonValue &v)
{
    if (v.isString())
        return Decimal::fromString(v.toString());
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    return Decimal(0);
}

QJsonValue moneyNumber(const Decimal &cents)
{
    return jsonNumber(cents.rounded(kMoneyPlaces));
}

// The figures of one stock row.
struct Figures {
    Decimal remain; // base units
    Decimal holding; // base units
    Decimal costAmount; // cents
    Decimal salesAmount; // cents
};

void putFigures(QJsonObject &row, const Figures &f, const Decimal &costPrice)
{
    const Decimal cost = f.costAmount.rounded(kMoneyPlaces);
    const Decimal sales = f.salesAmount.rounded(kMoneyPlaces);
    const Decimal profit = sales - cost;
    row.insert(u"remain_count"_s, jsonNumber(f.remain));
    row.insert(u"holding_count"_s, jsonNumber(f.holding));
    row.insert(u"stock_num"_s, jsonNumber(f.remain - f.holding));
    row.insert(u"cost_price"_s, moneyNumber(costPrice));
    row.insert(u"cost_amount"_s, jsonNumber(cost));
    row.insert(u"sales_amount"_s, jsonNumber(sales));
    row.insert(u"profit_amount"_s, jsonNumber(profit));
    row.insert(u"profit_rate"_s,
        sales.isZero() ? jsonNumber(Decimal(0)) : jsonNumber((profit * Decimal(100) / sales).rounded(2)));
}

// The wholesale price of one base unit of a balance's SKU ("" for a goods
// without properties): its base-unit SKU row, else the goods' own price.
Decimal basePrice(const QJsonObject &goods, const QString &skuId)
{
    const QJsonArray skus = goods.value(u"sku_datas"_s).toArray();
    const QString baseUnit = goods.value(u"unit"_s).toString();
    for (const QJsonValue &v : skus) {
        const bool match = skuId.isEmpty() ? v[u"unit"_s].toString() == baseUnit && v[u"name"_s].toString().isEmpty()
                                           : v[u"sku_id"_s].toString() == skuId;
        if (match)
            return decimalOf(v[u"price"_s]).rounded(kMoneyPlaces);
    }
    return decimalOf(goods.value(u"price"_s));
}

// Base units per unit name of each goods.
QHash<QString, Decimal> unitScales(const QJsonObject &goods)
{
    QHash<QString, Decimal> scales;
    for (const QJsonValue &u : goods.value(u"unit_list"_s).toArray())
        scales.insert(u[u"unit"_s].toString(), decimalOf(u[u"scale"_s]));
    scales.insert(goods.value(u"unit"_s).toString(), Decimal(1));
    return scales;
}

// Base units on approved, not yet shipped sales orders, per goods of
// `goods` (id -> record with unit and unit_list). Such orders are few at any
// time and found by their own index; their lines are read from the order.
QHash<QString, Decimal> holdings(Database &db, const QString &companyId, const QHash<QString, QJsonObject> &goods)
{
    QHash<QString, Decimal> out;
    if (goods.isEmpty())
        return out;
    QHash<QString, QHash<QString, Decimal>> scales;
    const auto orders = db.select(u"SELECT orders_goods FROM sales_orders "
                                  "WHERE company_id = ? AND state = 1 AND is_deleted = 0"_s,
        {companyId});
    for (const Row &o : orders) {
        const QJsonArray lines = QJsonDocument::fromJson(o.value(u"orders_goods"_s).toString().toUtf8()).array();
        for (const QJsonValue &l : lines) {
            const QString id = l[u"goods_id"_s].toString();
            auto g = goods.constFind(id);
            if (g == goods.cend())
                continue;
            auto sc = scales.find(id);
            if (sc == scales.end())
                sc = scales.insert(id, unitScales(*g));
            const Decimal scale = sc->value(l[u"goods_unit"_s].toString(), Decimal(1));
            out[id] += (decimalOf(l[u"goods_cnt"_s]) * scale).rounded(kBaseQtyPlaces);
        }
    }
    return out;
}

QVariantList variants(const QStringList &list)
{
    return QVariantList(list.cbegin(), list.cend());
}

// The warehouses a query covers: the one asked for (if the member may see
// it) or all the member may see (empty: every warehouse). Answers a refusal
// for a warehouse of another company or outside the member's.
std::optional<Reply> warehousesOf(Database &db, const Membership &m, const QString &warehouseId, QStringList *out)
{
    const QStringList allowed = scope::stockWarehouses(db, m);
    if (warehouseId.isEmpty()) {
        *out = allowed;
        return std::nullopt;
    }
    if (!CompanyTable(db, u"warehouses"_s, m.companyId).find(warehouseId))
        return Reply::error(err::NotFound, u"仓库不存在"_s);
    if (!allowed.isEmpty() && !allowed.contains(warehouseId))
        return Reply::error(err::Forbidden, u"无权查看该仓库的库存"_s);
    *out = {warehouseId};
    return std::nullopt;
}

QString marks(qsizetype n)
{
    return QStringList(n, u"?"_s).join(u", "_s);
}

// The balance keys of live goods ("balances") or the live goods having one
// ("goods") in the warehouses (empty: all the company's), from the counts
// kept beside the balances: those made, less those of goods deleted since.
qint64 keptTotal(Database &db, const QString &companyId, const QStringList &warehouses, const QString &column)
{
    QString where = u" WHERE company_id = ?"_s;
    QVariantList args{companyId};
    if (!warehouses.isEmpty()) {
        where += u" AND warehouse_id IN ("_s + marks(warehouses.size()) + u')';
        args.append(variants(warehouses));
    }
    const QString sum = u"SELECT COALESCE(SUM("_s + column + u"), 0) FROM "_s;
    auto row = db.selectOne(u"SELECT CAST(("_s + sum + u"stock_page_counts"_s + where + u") - ("_s + sum
            + u"stock_page_dropped"_s + where + u") AS BIGINT) AS n"_s,
        args + args);
    return row ? row->value(u"n"_s).toLongLong() : 0;
}

// The live goods with a balance in any of several warehouses. The kept
// counts are per warehouse and a goods may be in more than one, so the keys
// are walked: members bound to several warehouses are few.
qint64 goodsInWarehouses(Database &db, const QString &companyId, const QStringList &warehouses)
{
    QVariantList args{companyId};
    args.append(variants(warehouses));
    auto row = db.selectOne(u"SELECT COUNT(*) AS n FROM (SELECT DISTINCT goods_id FROM stock_page_keys "
                            "WHERE company_id = ? AND live = 1 AND warehouse_id IN ("_s
            + marks(warehouses.size()) + u")) g"_s,
        args);
    return row ? row->value(u"n"_s).toLongLong() : 0;
}

// The conditions on stock_page_keys for the warehouses, and the order of
// the stock pages after the goods (newest first): SKU, then warehouse. One
// warehouse is read from its own index, where the warehouse is fixed.
QString keyConditions(const QStringList &warehouses, QVariantList *args)
{
    if (warehouses.isEmpty())
        return u" WHERE company_id = ? AND live = 1"_s;
    args->append(variants(warehouses));
    if (warehouses.size() == 1)
        return u" WHERE company_id = ? AND warehouse_id = ? AND live = 1"_s;
    return u" WHERE company_id = ? AND live = 1 AND warehouse_id IN ("_s + marks(warehouses.size()) + u')';
}

// The same within one category: its keys are read from their own index,
// in the pages' order, and counted there.
QString categoryKeyConditions(const QString &cid, const QStringList &warehouses, QVariantList *args)
{
    args->append(cid);
    QString sql = u" WHERE company_id = ? AND cid = ? AND live = 1"_s;
    if (!warehouses.isEmpty()) {
        sql += u" AND warehouse_id IN ("_s + marks(warehouses.size()) + u')';
        args->append(variants(warehouses));
    }
    return sql;
}

// Where a page deep in the kept keys starts: below which goods time
// (exclusive; 0: from the newest) and how many keys there are still to skip.
struct BlockSkip {
    qint64 below = 0;
    qint64 offset = 0;
};

// Skips `offset` live keys (column "balances") or goods ("goods": one
// warehouse only, as a goods may be in several) of the warehouses (empty:
// all), newest first, by the counts kept per block of creation time
// (`table`: stock_page_blocks; goods_page_blocks counts the company's live
// goods in column "n", with no warehouses): each level is read within the
// block chosen above it, and what is left to skip lies within one block of
// 1,024 ms. Nothing when the offset is past the last key.
std::optional<BlockSkip> skipBlocks(Database &db, const QString &companyId, const QStringList &warehouses,
    const QString &column, qint64 offset, const QString &table = u"stock_page_blocks"_s)
{
    constexpr qint64 kFanOut = 1024;
    qint64 left = offset;
    std::optional<qint64> parent;
    for (int level = 3; level >= 1; --level) {
        QString sql = u"SELECT block, CAST(SUM("_s + column + u") AS BIGINT) AS n FROM "_s + table
            + u" WHERE company_id = ? AND level = ?"_s;
        QVariantList args{companyId, level};
        if (!warehouses.isEmpty()) {
            sql += u" AND warehouse_id IN ("_s + marks(warehouses.size()) + u')';
            args.append(variants(warehouses));
        }
        if (parent) {
            sql += u" AND block BETWEEN ? AND ?"_s;
            args << *parent * kFanOut << *parent * kFanOut + kFanOut - 1;
        }
        sql += u" GROUP BY block ORDER BY block DESC"_s;
        std::optional<qint64> chosen;
        for (const Row &r : db.select(sql, args)) {
            const qint64 n = r.value(u"n"_s).toLongLong();
            if (left < n) {
                chosen = r.value(u"block"_s).toLongLong();
                break;
            }
            left -= n;
        }
        if (!chosen)
            return std::nullopt;
        parent = chosen;
    }
    return BlockSkip{(*parent + 1) * kFanOut, left};
}

// A list of values bound as one JSON array: `column IN (...)` whatever the
// count, one statement text.
QString inJson(Database &db)
{
    return db.engine() == Engine::Sqlite ? u"(SELECT value FROM json_each(?))"_s
                                         : u"(SELECT json_array_elements_text(CAST(? AS json)))"_s;
}

QString jsonList(const QStringList &values)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// A keyword search of the SKU rows reads its hits by key while there are at
// most this many goods or SKUs matching; beyond, the rows are walked.
constexpr int kKeywordHits = 5'000;

struct Key {
    QString goodsId;
    QString skuId;
    QString warehouseId;
    qint64 goodsTime = 0;
};

// The balance keys of live goods whose name or number, or whose SKU's name,
// holds `keyword`, in the pages' order; nothing when too many goods or SKUs
// match. Goods are found through the goods keyword index, SKUs through the
// company's distinct SKU names (goods_sku_names) and then by name; their keys
// are read by key. Both indexes only narrow: the LIKE decides.
std::optional<QList<Key>> keywordKeys(Database &db, const QString &companyId, const QStringList &warehouses,
    const QString &keyword, goodssearch::KeptCounts *counts)
{
    static const ColumnMap idOnly{Column(u"_id"_s)};
    CompanyQuery goodsHits(db, u"goods"_s, idOnly, companyId);
    goodsHits.sortBy(u"t.create_time"_s, true);
    const CompanyQuery::Page hits
        = goodssearch::page(db, goodsHits, {companyId, keyword, {}, false, counts}, 1, kKeywordHits);
    if (hits.totalCount > kKeywordHits)
        return std::nullopt;
    QStringList goodsIds;
    for (const Row &r : hits.rows)
        goodsIds.append(r.value(u"_id"_s).toString());
    const QString like = u'%' + likeEscaped(keyword.trimmed().toLower()) + u'%';
    QStringList names;
    for (const Row &r : db.select(u"SELECT name FROM goods_sku_names WHERE company_id = ? AND LOWER(name) LIKE ? "
                                  "ESCAPE '\\'"_s,
             {companyId, like}))
        names.append(r.value(u"name"_s).toString());
    QStringList skuIds;
    if (!names.isEmpty()) {
        for (const Row &r :
            db.select(u"SELECT sku_id FROM goods_skus WHERE company_id = ? AND name IN "_s + inJson(db) + u" LIMIT ?"_s,
                {companyId, jsonList(names), kKeywordHits + 1}))
            skuIds.append(r.value(u"sku_id"_s).toString());
    }
    if (skuIds.size() > kKeywordHits)
        return std::nullopt;

    QList<Key> keys;
    QSet<QString> seen;
    QString inWarehouses;
    if (!warehouses.isEmpty())
        inWarehouses = u" AND k.warehouse_id IN ("_s + marks(warehouses.size()) + u')';
    // The goods index matched the goods' name and number joined by a line
    // break, folded as the goods list folds them: a keyword without a line
    // break holds in that text exactly where it holds in the name or the
    // number, so the goods need not be read again; one with a line break is
    // checked on each. The SKUs were matched by their names above.
    const bool spans = keyword.trimmed().contains(u'\n');
    const QString byGoods = u"SELECT k.goods_id, k.sku_id, k.warehouse_id, k.goods_time FROM stock_page_keys k "_s
        + (spans ? u"JOIN goods t ON t._id = k.goods_id AND (LOWER(t.name) LIKE ? ESCAPE '\\' "
                   "OR LOWER(t.code) LIKE ? ESCAPE '\\') "_s
                 : QString())
        + u"WHERE k.company_id = ? AND k.live = 1"_s + inWarehouses + u" AND k.goods_id IN "_s + inJson(db);
    const QString bySku = u"SELECT k.goods_id, k.sku_id, k.warehouse_id, k.goods_time FROM goods_skus s "
                          "JOIN stock_page_keys k ON k.company_id = s.company_id AND k.goods_id = s.goods_id "
                          "AND k.sku_id = s.sku_id WHERE s.company_id = ? AND k.live = 1"_s
        + inWarehouses + u" AND s.sku_id IN "_s + inJson(db);
    auto collect = [&](const QString &sql, const QVariantList &args) {
        for (const Row &r : db.select(sql, args)) {
            Key key{r.value(u"goods_id"_s).toString(), r.value(u"sku_id"_s).toString(),
                r.value(u"warehouse_id"_s).toString(), r.value(u"goods_time"_s).toLongLong()};
            const QString id = key.goodsId + u'/' + key.skuId + u'/' + key.warehouseId;
            if (!seen.contains(id)) {
                seen.insert(id);
                keys.append(key);
            }
        }
    };
    if (!goodsIds.isEmpty())
        collect(byGoods,
            (spans ? QVariantList{like, like} : QVariantList()) + QVariantList{companyId} + variants(warehouses)
                + QVariantList{jsonList(goodsIds)});
    if (!skuIds.isEmpty())
        collect(bySku, QVariantList{companyId} + variants(warehouses) + QVariantList{jsonList(skuIds)});
    // Newest goods first, then SKU and warehouse; ids are ASCII, so their
    // code order is the databases' order.
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.goodsTime != b.goodsTime)
            return a.goodsTime > b.goodsTime;
        if (a.goodsId != b.goodsId)
            return a.goodsId > b.goodsId;
        if (a.skuId != b.skuId)
            return a.skuId < b.skuId;
        return a.warehouseId < b.warehouseId;
    });
    return keys;
}

// Restricts the SKU rows' query to the keys of one page.
void onlyKeys(CompanyQuery &q, const QList<Key> &page)
{
    QVariantList goodsIds, keys;
    for (const Key &k : page) {
        if (!goodsIds.contains(k.goodsId))
            goodsIds.append(k.goodsId);
        keys << k.goodsId << k.skuId << k.warehouseId;
    }
    q.whereIn(u"t._id"_s, goodsIds);
    if (!keys.isEmpty())
        q.where(u"(b.goods_id, b.sku_id, b.warehouse_id) IN (VALUES "_s
                + QStringList(keys.size() / 3, u"(?, ?, ?)"_s).join(u", "_s) + u')',
            keys);
}

} // namespace

Reply goods(Database &db, const Membership &m, const StockFilter &f)
{
    QStringList warehouses;
    if (auto refusal = warehousesOf(db, m, f.warehouseId, &warehouses))
        return *refusal;
    CompanyQuery q(db, u"goods"_s, records::stockGoods(), m.companyId);
    if (!f.cid.isEmpty())
        q.where(u"t.cid = ?"_s, {f.cid});
    if (!warehouses.isEmpty()) {
        QVariantList args{m.companyId};
        args.append(variants(warehouses));
        q.where(u"EXISTS (SELECT 1 FROM stock_balances b WHERE b.company_id = ? AND b.goods_id = t._id "
                "AND b.warehouse_id IN ("_s
                + marks(warehouses.size()) + u"))"_s,
            args);
    }
    q.sortBy(u"t.create_time"_s, true);
    CompanyQuery::Page page;
    const bool narrowed = !f.cid.isEmpty() || !warehouses.isEmpty();
    if (f.cid.isEmpty() && f.keyword.trimmed().isEmpty() && !warehouses.isEmpty()) {
        // The goods ever stocked in the warehouses: their keys there, newest
        // goods first, one group per goods, skipped in the index (one
        // warehouse's own, else the company's).
        QVariantList args{m.companyId};
        QString where = keyConditions(warehouses, &args);
        // In one warehouse a deep page starts in the block its offset falls
        // in; several warehouses may share a goods, so their goods are
        // skipped in the index.
        std::optional<BlockSkip> skip = BlockSkip{0, qint64(f.pageNo - 1) * f.pageSize};
        if (warehouses.size() == 1 && skip->offset > 0)
            skip = skipBlocks(db, m.companyId, warehouses, u"goods"_s, skip->offset);
        QVariantList ids;
        if (skip) {
            if (skip->below > 0) {
                where += u" AND goods_time < ?"_s;
                args.append(skip->below);
            }
            args << f.pageSize << skip->offset;
            for (const Row &k : db.select(u"SELECT goods_id FROM stock_page_keys"_s + where
                         + u" GROUP BY goods_time, goods_id ORDER BY goods_time DESC, goods_id DESC LIMIT ? OFFSET ?"_s,
                     args))
                ids.append(k.value(u"goods_id"_s));
        }
        CompanyQuery byKey(db, u"goods"_s, records::stockGoods(), m.companyId);
        byKey.whereIn(u"t._id"_s, ids);
        byKey.sortBy(u"t.create_time"_s, true);
        page = byKey.page(1, f.pageSize,
            warehouses.size() == 1 ? keptTotal(db, m.companyId, warehouses, u"goods"_s)
                                   : goodsInWarehouses(db, m.companyId, warehouses));
    } else if (!f.keyword.trimmed().isEmpty()) {
        page = goodssearch::page(db, q, {m.companyId, f.keyword, {}, narrowed, f.counts}, f.pageNo, f.pageSize);
    } else if (!narrowed && f.pageNo > 1) {
        // An OFFSET steps through every index entry it skips: a deep page of
        // all goods starts in the block of creation time its offset falls in
        // (goods_page_blocks) and skips only within it.
        const qint64 total = goods::liveCount(db, m.companyId, {});
        QVariantList ids;
        if (auto skip
            = skipBlocks(db, m.companyId, {}, u"n"_s, qint64(f.pageNo - 1) * f.pageSize, u"goods_page_blocks"_s)) {
            for (const Row &r : db.select(u"SELECT _id FROM goods WHERE company_id = ? AND is_deleted = 0 "
                                          "AND create_time < ? ORDER BY create_time DESC, _id DESC LIMIT ? OFFSET ?"_s,
                     {m.companyId, skip->below, f.pageSize, skip->offset}))
                ids.append(r.value(u"_id"_s));
        }
        CompanyQuery byKey(db, u"goods"_s, records::stockGoods(), m.companyId);
        byKey.whereIn(u"t._id"_s, ids);
        byKey.sortBy(u"t.create_time"_s, true);
        page = byKey.page(1, f.pageSize, total);
    } else {
        page = q.pageByIds(f.pageNo, f.pageSize,
            narrowed ? std::nullopt : std::optional<qint64>(goods::liveCount(db, m.companyId, {})));
    }

    QHash<QString, QJsonObject> byId;
    QStringList ids;
    for (const QJsonValue &v : std::as_const(page.data)) {
        const QJsonObject g = v.toObject();
        ids.append(g.value(u"_id"_s).toString());
        byId.insert(ids.last(), g);
    }
    QHash<QString, Figures> figures;
    if (!ids.isEmpty()) {
        QVariantList args{m.companyId};
        args.append(variants(ids));
        QString sql = u"SELECT goods_id, sku_id, remain_count, cost_price FROM stock_balances "
                      "WHERE company_id = ? AND goods_id IN ("_s
            + marks(ids.size()) + u')';
        if (!warehouses.isEmpty()) {
            sql += u" AND warehouse_id IN ("_s + marks(warehouses.size()) + u')';
            args.append(variants(warehouses));
        }
        for (const Row &b : db.select(sql, args)) {
            const QString id = b.value(u"goods_id"_s).toString();
            const Decimal remain = unscaled(b.value(u"remain_count"_s), kBaseQtyPlaces);
            Figures &fig = figures[id];
            fig.remain += remain;
            fig.costAmount += remain * unscaled(b.value(u"cost_price"_s), kMoneyPlaces);
            fig.salesAmount += remain * basePrice(byId.value(id), b.value(u"sku_id"_s).toString());
        }
    }
    const QHash<QString, Decimal> held
        = f.warehouseId.isEmpty() ? holdings(db, m.companyId, byId) : QHash<QString, Decimal>();
    QJsonArray rows;
    for (const QString &id : std::as_const(ids)) {
        QJsonObject row = byId.value(id);
        row.remove(u"sku_datas"_s);
        row.remove(u"unit_list"_s);
        Figures fig = figures.value(id);
        fig.holding = held.value(id, Decimal(0));
        const Decimal cost = fig.costAmount.rounded(kMoneyPlaces);
        putFigures(row, fig, fig.remain.isZero() ? Decimal(0) : cost / fig.remain);
        rows.append(row);
    }
    return Reply::list(rows, page.totalCount);
}

Reply skus(Database &db, const Membership &m, const StockFilter &f)
{
    QStringList warehouses;
    if (auto refusal = warehousesOf(db, m, f.warehouseId, &warehouses))
        return *refusal;
    CompanyQuery q(db, u"goods"_s, records::stockSku(), m.companyId);
    q.join(u"JOIN stock_balances b ON b.company_id = t.company_id AND b.goods_id = t._id "
           "LEFT JOIN goods_skus s ON s.sku_id = b.sku_id AND b.sku_id <> '' "
           "LEFT JOIN warehouses w ON w._id = b.warehouse_id"_s);
    if (!f.cid.isEmpty())
        q.where(u"t.cid = ?"_s, {f.cid});
    if (!warehouses.isEmpty())
        q.whereIn(u"b.warehouse_id"_s, variants(warehouses));
    q.contains({u"t.name"_s, u"t.code"_s, u"s.name"_s}, f.keyword);
    q.sortBy(u"t.create_time DESC, t._id DESC, b.sku_id, b.warehouse_id"_s, false);
    CompanyQuery::Page page;
    if (f.keyword.trimmed().isEmpty()) {
        // The page's keys are found in the kept keys' index (the skipped ones
        // never read), then read with their goods; the total is kept too, or
        // counted in a category's index.
        QVariantList args{m.companyId};
        const bool byCategory = !f.cid.isEmpty();
        const QString where
            = byCategory ? categoryKeyConditions(f.cid, warehouses, &args) : keyConditions(warehouses, &args);
        const QVariantList whereArgs = args;
        // Outside a category a deep page starts in the block its offset
        // falls in (the blocks are counted per warehouse, not per category).
        std::optional<BlockSkip> skip = BlockSkip{0, qint64(f.pageNo - 1) * f.pageSize};
        if (!byCategory && skip->offset > 0)
            skip = skipBlocks(db, m.companyId, warehouses, u"balances"_s, skip->offset);
        QList<Key> keys;
        if (skip) {
            QString sql = u"SELECT goods_id, sku_id, warehouse_id FROM stock_page_keys"_s + where;
            if (skip->below > 0) {
                sql += u" AND goods_time < ?"_s;
                args.append(skip->below);
            }
            sql += u" ORDER BY goods_time DESC, goods_id DESC, sku_id"_s
                + (warehouses.size() == 1 && !byCategory ? u""_s : u", warehouse_id"_s) + u" LIMIT ? OFFSET ?"_s;
            args << f.pageSize << skip->offset;
            for (const Row &k : db.select(sql, args))
                keys.append({k.value(u"goods_id"_s).toString(), k.value(u"sku_id"_s).toString(),
                    k.value(u"warehouse_id"_s).toString()});
        }
        onlyKeys(q, keys);
        qint64 total = 0;
        if (!byCategory)
            total = keptTotal(db, m.companyId, warehouses, u"balances"_s);
        else if (f.pageNo == 1 && keys.size() < f.pageSize)
            total = keys.size();
        else if (auto n = db.selectOne(u"SELECT COUNT(*) AS n FROM stock_page_keys"_s + where, whereArgs))
            total = n->value(u"n"_s).toLongLong();
        page = q.page(1, f.pageSize, total);
    } else if (auto keys
        = f.cid.isEmpty() ? keywordKeys(db, m.companyId, warehouses, f.keyword, f.counts) : std::nullopt) {
        const qint64 offset = qint64(f.pageNo - 1) * f.pageSize;
        onlyKeys(q, offset < keys->size() ? keys->mid(offset, f.pageSize) : QList<Key>());
        page = q.page(1, f.pageSize, keys->size());
    } else {
        page = q.page(f.pageNo, f.pageSize);
    }
    QJsonArray rows;
    for (const QJsonValue &v : page.data) {
        QJsonObject row = v.toObject();
        const QString skuId = row.take(u"sku_id"_s).toString();
        const QString skuName = row.take(u"sku_name"_s).toString();
        const QString warehouseId = row.take(u"warehouse_id"_s).toString();
        const QString warehouseName = row.take(u"warehouse_name"_s).toString();
        const Decimal remain = decimalOf(row.value(u"remain_count"_s));
        const Decimal cost = decimalOf(row.value(u"cost_price"_s));
        if (!skuId.isEmpty())
            row.insert(u"skuInfo"_s, QJsonObject{{u"name"_s, skuName}, {u"sku_id"_s, skuId}});
        row.insert(u"warehouseInfo"_s, QJsonObject{{u"name"_s, warehouseName}, {u"_id"_s, warehouseId}});
        const Figures fig{remain, Decimal(0), remain * cost, remain * basePrice(row, skuId)};
        row.remove(u"sku_datas"_s);
        putFigures(row, fig, cost);
        rows.append(row);
    }
    return Reply::list(rows, page.totalCount);
}

QStringList streamSortKeys()
{
    return {u"opt_time"_s, u"opt_no"_s};
}

namespace {

constexpr qint64 kDayMs = 86'400'000;

// The live records of the filter between `from` and `until` (0: open).
// `numberByIndex`: the number is looked up in its trigram index; otherwise
// the records are walked and the number checked on each, written so that
// PostgreSQL cannot take the trigram index for it (a part of fewer than
// three characters has no trigram and would read every entry of the index).
CompanyQuery streamQuery(Database &db, const Membership &m, const StreamFilter &f, const QStringList &warehouses,
    qint64 from, qint64 until, bool numberByIndex = false)
{
    CompanyQuery q(db, u"stock_records"_s, records::stockRecord(), m.companyId);
    q.where(u"t.state = 1"_s);
    if (!warehouses.isEmpty())
        q.whereIn(u"t.warehouse_id"_s, variants(warehouses));
    if (f.direction != 0)
        q.where(f.direction > 0 ? u"t.opt_type >= 0"_s : u"t.opt_type < 0"_s);
    const QString number = f.ordersNo.trimmed().toLower();
    if (!numberByIndex && !number.isEmpty() && db.engine() == Engine::Postgres)
        q.where(u"strpos(LOWER(t.opt_no), ?) > 0"_s, {number});
    else
        q.contains({u"t.opt_no"_s}, f.ordersNo);
    if (from > 0)
        q.where(u"t.opt_time >= ?"_s, {from});
    if (until > 0)
        q.where(u"t.opt_time < ?"_s, {until});
    q.sortBy(f.orderBy.isEmpty() ? u"t.opt_time"_s : u"t."_s + f.orderBy, f.descending);
    return q;
}

// A number search reads its hits by the numbers' trigram index when there
// are at most this many (a whole number or most of one finds a few); more
// hits are paged by walking the records, which finds a first page soonest.
constexpr int kNumberHits = 10'000;
// A number search the index cannot serve reads at most this many records.
constexpr int kNumberScan = 20'000;

// The page of records whose number holds `number` (three characters or
// more, lower case), or nothing when the index has more hits than
// kNumberHits. The index only narrows: the filter's own LIKE decides.
std::optional<Reply> byNumber(
    Database &db, const Membership &m, const StreamFilter &f, const QStringList &warehouses, const QString &number)
{
    CompanyQuery q = streamQuery(db, m, f, warehouses, f.from, f.until, true);
    if (db.engine() == Engine::Sqlite) {
        // A quoted phrase of trigrams matches its text anywhere in a number.
        // Every number of a year shares the trigrams of its kind and date
        // ("000", "001"), whose long lists a phrase must walk, while the end
        // of what was typed (the time and sequence) is rare: the index is
        // asked for the last four characters first (two trigrams), then the
        // last six, and for all of them only when those are too common; the
        // filter's LIKE then checks the whole number on each hit. The index
        // holds every company's records, so its hits are bounded before they
        // are read.
        const QList<uint> chars = number.toUcs4();
        QStringList tries;
        for (int tail : {4, 6}) {
            if (chars.size() > tail)
                tries.append(QString::fromUcs4(
                    reinterpret_cast<const char32_t *>(chars.constData()) + chars.size() - tail, tail));
        }
        tries.append(number);
        QString phrase;
        for (const QString &t : std::as_const(tries)) {
            const QString p = u'"' + QString(t).replace(u'"', u"\"\""_s) + u'"';
            auto raw = db.selectOne(u"SELECT COUNT(*) AS n FROM (SELECT rowid FROM stock_record_numbers "
                                    "WHERE stock_record_numbers MATCH ? LIMIT ?) h"_s,
                {p, kNumberHits + 1});
            if (raw && raw->value(u"n"_s).toLongLong() <= kNumberHits) {
                phrase = p;
                break;
            }
        }
        if (phrase.isEmpty())
            return std::nullopt;
        q.where(u"t.rowid IN (SELECT rowid FROM stock_record_numbers WHERE stock_record_numbers MATCH ?)"_s, {phrase});
    }
    // On PostgreSQL the LIKE itself is served by the trigram index of
    // LOWER(opt_no).
    const bool byNo = f.orderBy == u"opt_no"_s;
    QList<Row> hits = q.select(u"t._id AS _id, t.opt_time AS opt_time, t.opt_no AS opt_no"_s, kNumberHits + 1);
    if (hits.size() > kNumberHits)
        return std::nullopt;
    // The list's order (its key, then _id, both one way); numbers and ids
    // are ASCII, so their code order is the databases' order.
    std::sort(hits.begin(), hits.end(), [&](const Row &a, const Row &b) {
        int c = 0;
        if (byNo) {
            c = a.value(u"opt_no"_s).toString().compare(b.value(u"opt_no"_s).toString());
        } else {
            const qint64 ta = a.value(u"opt_time"_s).toLongLong();
            const qint64 tb = b.value(u"opt_time"_s).toLongLong();
            c = ta < tb ? -1 : (ta > tb ? 1 : 0);
        }
        if (c == 0)
            c = a.value(u"_id"_s).toString().compare(b.value(u"_id"_s).toString());
        return f.descending ? c > 0 : c < 0;
    });
    const qint64 offset = qint64(f.pageNo - 1) * f.pageSize;
    QVariantList ids;
    for (qint64 i = offset; i < std::min<qint64>(hits.size(), offset + f.pageSize); ++i)
        ids.append(hits.at(i).value(u"_id"_s));
    QList<Row> rows;
    if (!ids.isEmpty()) {
        CompanyQuery page(db, u"stock_records"_s, records::stockRecord(), m.companyId);
        page.whereIn(u"t._id"_s, ids);
        QHash<QString, Row> byId;
        for (Row &r : page.rows())
            byId.insert(r.value(u"_id"_s).toString(), r);
        for (const QVariant &id : std::as_const(ids)) {
            auto it = byId.constFind(id.toString());
            if (it != byId.cend())
                rows.append(*it);
        }
    }
    return Reply::list(withLines(db, m, rows), hits.size());
}

} // namespace

Reply stream(Database &db, const Membership &m, const StreamFilter &f)
{
    if (!f.orderBy.isEmpty() && !streamSortKeys().contains(f.orderBy))
        return Reply::error(err::InvalidParam, u"不能按「"_s + f.orderBy + u"」排序"_s);
    const QStringList warehouses = scope::stockWarehouses(db, m);
    const bool byTime = f.orderBy.isEmpty() || f.orderBy == u"opt_time"_s;
    const QString number = f.ordersNo.trimmed().toLower();
    // How many records the rest of the filter leaves, counted up to what a
    // walk may read: a part of a number that every record of a kind and year
    // holds ("RKD2000") has hits all over the index, which would gather them
    // all before the period narrows them, while a period of a day or a week
    // is read record by record at once.
    std::optional<qint64> rest;
    auto restCount = [&] {
        if (!rest) {
            StreamFilter r = f;
            r.ordersNo.clear();
            rest = streamQuery(db, m, r, warehouses, f.from, f.until).countUpTo(kNumberScan + 1);
        }
        return *rest;
    };
    const bool period = f.from > 0 || f.until > 0;
    if (number.toUcs4().size() >= 3 && !(period && restCount() <= kNumberScan)) {
        if (auto found = byNumber(db, m, f, warehouses, number))
            return *found;
    }
    // Too short for the index, or too common in it: the records are read one
    // by one, which stays cheap only over a short stretch of the stream (a
    // period, a direction, a member's warehouses).
    if (!number.isEmpty() && restCount() > kNumberScan)
        return Reply::error(err::InvalidParam, u"单号太短或符合的单据太多，请输入更完整的单号，或选择较短的日期范围"_s);
    if (!byTime || !number.isEmpty() || !warehouses.isEmpty()) {
        // Filters the day counts do not know: the records themselves.
        const auto page = streamQuery(db, m, f, warehouses, f.from, f.until).pageByIds(f.pageNo, f.pageSize);
        return Reply::list(withLines(db, m, page.rows), page.totalCount);
    }
    // The number of matches per day comes from stock_record_days, exactly
    // counted only for a first or last day the period cuts; a page is then
    // read from the day it starts in, skipping no more than that day's
    // records.
    QString sql = u"SELECT day, CAST(SUM(n) AS BIGINT) AS n FROM stock_record_days WHERE company_id = ? AND n <> 0"_s;
    QVariantList args{m.companyId};
    if (f.direction != 0) {
        sql += u" AND outbound = ?"_s;
        args.append(f.direction < 0 ? 1 : 0);
    }
    const qint64 firstDay = f.from > 0 ? f.from / kDayMs : -1;
    const qint64 lastDay = f.until > 0 ? (f.until - 1) / kDayMs : -1;
    if (firstDay >= 0) {
        sql += u" AND day >= ?"_s;
        args.append(firstDay);
    }
    if (lastDay >= 0) {
        sql += u" AND day <= ?"_s;
        args.append(lastDay);
    }
    sql += u" GROUP BY day ORDER BY day"_s + (f.descending ? u" DESC"_s : u" ASC"_s);
    struct Day {
        qint64 day;
        qint64 n;
    };
    QList<Day> days;
    qint64 total = 0;
    for (const Row &r : db.select(sql, args)) {
        Day d{r.value(u"day"_s).toLongLong(), r.value(u"n"_s).toLongLong()};
        const qint64 begin = d.day * kDayMs;
        const qint64 end = begin + kDayMs;
        const bool cutAtStart = f.from > begin;
        const bool cutAtEnd = f.until > 0 && f.until < end;
        if (cutAtStart || cutAtEnd)
            d.n = streamQuery(db, m, f, warehouses, std::max(f.from, begin), cutAtEnd ? f.until : end).count();
        total += d.n;
        days.append(d);
    }
    const qint64 offset = qint64(f.pageNo - 1) * f.pageSize;
    if (offset >= total)
        return Reply::list(QJsonArray(), total);
    qint64 before = 0;
    for (const Day &d : std::as_const(days)) {
        if (before + d.n > offset) {
            // From this day on, in the list's direction.
            const qint64 from = f.descending ? f.from : std::max(f.from, d.day * kDayMs);
            const qint64 until = f.descending
                ? (f.until > 0 ? std::min(f.until, (d.day + 1) * kDayMs) : (d.day + 1) * kDayMs)
                : f.until;
            const QList<Row> rows
                = streamQuery(db, m, f, warehouses, from, until).rows(f.pageSize, int(offset - before));
            return Reply::list(withLines(db, m, rows), total);
        }
        before += d.n;
    }
    return Reply::list(QJsonArray(), total);
}

QJsonArray withLines(Database &db, const Membership &m, const QList<Row> &rows)
{
    QJsonArray out;
    if (rows.isEmpty())
        return out;
    QVariantList args{m.companyId};
    for (const Row &r : rows)
        args.append(r.value(u"_id"_s));
    const ColumnMap &lineMap = records::stockRecordLine();
    QHash<QString, QJsonArray> lines;
    for (const Row &l : db.select(u"SELECT t.record_id AS record_id, "_s + lineMap.selectList()
                 + u" FROM stock_record_lines t WHERE t.company_id = ? AND t.record_id IN ("_s + marks(rows.size())
                 + u") ORDER BY t.record_id, t.line_no"_s,
             args))
        lines[l.value(u"record_id"_s).toString()].append(lineMap.record(l));
    for (const Row &r : rows) {
        QJsonObject rec = records::stockRecord().record(r);
        rec.insert(u"orders_goods"_s, lines.value(r.value(u"_id"_s).toString()));
        QJsonValue shown = rec;
        scope::hidePrices(shown, scope::hiddenMovementFields(m, r.value(u"opt_type"_s).toInt()));
        out.append(shown);
    }
    return out;
}

} // namespace mercavo::server::stockqueries
