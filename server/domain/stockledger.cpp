#include "server/domain/stockledger.h"

#include "server/domain/companyclock.h"
#include "server/domain/crypto.h"
#include "server/domain/records.h"
#include "server/storage/dialect.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

StockLedger::StockLedger(Database &db, QString companyId)
    : m_db(db)
    , m_companyId(std::move(companyId))
{ }

QString StockLedger::nextNumber(int optType, qint64 at)
{
    const QDateTime local = companyTime(at);
    const QString prefix = optType >= 0 ? u"RKD"_s : u"CKD"_s;
    auto row
        = m_db.selectOne(u"INSERT INTO number_counters (company_id, counter_key, n) VALUES (?, ?, 1) "
                         "ON CONFLICT (company_id, counter_key) DO UPDATE SET n = number_counters.n + 1 RETURNING n"_s,
            {m_companyId, QString(u"stock:"_s + local.toString(u"yyyyMMdd"_s))});
    const qint64 seq = row ? row->value(u"n"_s).toLongLong() : 1;
    return prefix + local.toString(u"yyyyMMddHHmmss"_s) + QString::number(seq).rightJustified(3, u'0');
}

std::optional<Decimal> StockLedger::apply(const QString &goodsId, const QString &skuId, const QString &warehouseId,
    const Decimal &delta, const Decimal &inPrice, qint64 now)
{
    // The balance row exists (at zero) before it is read and locked, so two
    // bookings of one key queue on the row instead of racing.
    m_db.exec(u"INSERT INTO stock_balances (company_id, goods_id, sku_id, warehouse_id, remain_count, cost_price, "
              u"update_time) "
              "VALUES (?, ?, ?, ?, 0, 0, ?) ON CONFLICT (company_id, goods_id, sku_id, warehouse_id) DO NOTHING"_s,
        {m_companyId, goodsId, skuId, warehouseId, now});
    auto bal = m_db.selectOne(u"SELECT remain_count, cost_price FROM stock_balances "
                              "WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ?"_s
            + dialect::lockRows(m_db.engine()),
        {m_companyId, goodsId, skuId, warehouseId});
    const Decimal remain = unscaled(bal->value(u"remain_count"_s), kBaseQtyPlaces);
    Decimal cost = unscaled(bal->value(u"cost_price"_s), kMoneyPlaces);
    const Decimal after = remain + delta;
    if (after.isNegative())
        return std::nullopt;
    if (!delta.isNegative() && !delta.isZero()) {
        if (remain <= Decimal(0) || after.isZero())
            cost = inPrice;
        else
            cost = (remain * cost + delta * inPrice) / after;
        cost = cost.rounded(kMoneyPlaces);
    }
    m_db.exec(u"UPDATE stock_balances SET remain_count = ?, cost_price = ?, update_time = ? "
              "WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ?"_s,
        {scaled(after, kBaseQtyPlaces), scaled(cost, kMoneyPlaces), now, m_companyId, goodsId, skuId, warehouseId});
    return cost;
}

namespace {

// The order in which a movement's lines take their balance locks.
QList<int> lockOrder(const QList<std::pair<QString, QString>> &keys)
{
    QList<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    return order;
}

} // namespace

std::optional<StockLedger::Booked> StockLedger::book(const StockMovement &mv, QString *refusal)
{
    const qint64 now = nowMs();
    const bool inbound = mv.optType >= 0;
    Booked out{newId(), {}, {}};
    out.lineCosts.resize(mv.lines.size());
    QList<std::pair<QString, QString>> keys;
    for (const StockLine &l : mv.lines)
        keys.append({l.goodsId, l.skuId});
    for (int i : lockOrder(keys)) {
        const StockLine &l = mv.lines[i];
        const Decimal base = (l.count * l.scale).rounded(kBaseQtyPlaces);
        const Decimal inPrice = l.scale.isZero() ? Decimal(0) : l.price / l.scale;
        auto cost = apply(l.goodsId, l.skuId, mv.warehouseId, inbound ? base : -base, inPrice, now);
        if (!cost) {
            *refusal = u"商品「"_s + l.goodsName + u"」库存不足"_s;
            return std::nullopt;
        }
        out.lineCosts[i] = *cost;
    }
    // Numbered last, so the company's counter row is held only to the commit.
    out.optNo = nextNumber(mv.optType, now);
    Decimal totalCount;
    Decimal totalMoney;
    // One statement for all lines (a round trip each would dominate a large
    // document on PostgreSQL).
    QStringList rows;
    QVariantList args;
    for (int i = 0; i < mv.lines.size(); ++i) {
        const StockLine &l = mv.lines[i];
        const Decimal base = (l.count * l.scale).rounded(kBaseQtyPlaces);
        const Decimal money = (l.count * l.price).rounded(kMoneyPlaces);
        totalCount += l.count;
        totalMoney += money;
        rows.append(u"(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
        args << newId() << m_companyId << out.id << i << l.goodsId << l.skuId << l.goodsNo << l.goodsImg << l.goodsName
             << l.goodsSpec << l.goodsUnit << scaled(l.count, kQuantityPlaces) << scaled(l.price, kMoneyPlaces)
             << scaled(money, kMoneyPlaces) << scaled(l.scale, kQuantityPlaces) << scaled(base, kBaseQtyPlaces)
             << scaled(out.lineCosts[i], kMoneyPlaces) << l.remark;
    }
    if (!rows.isEmpty()) {
        m_db.exec(
            u"INSERT INTO stock_record_lines (_id, company_id, record_id, line_no, goods_id, goods_sku_id, goods_no, "
            "goods_img, goods_name, goods_spec, goods_unit, goods_cnt, goods_price, total_money, scale, base_cnt, "
            "cost_price, remark) VALUES "_s
                + rows.join(u", "_s),
            args);
    }
    m_db.exec(u"INSERT INTO stock_records (_id, company_id, opt_no, opt_time, opt_type, warehouse_id, warehouse_name, "
              "rel_extend, goods_total_count, goods_total_money, total_price, rel_orders_id, rel_orders_no, "
              "rel_orders_type, state, remark, create_uid, create_uname, create_time, update_time) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"_s,
        {out.id, m_companyId, out.optNo, mv.optTime ? mv.optTime : now, mv.optType, mv.warehouseId, mv.warehouseName,
            mv.relExtend.isEmpty() ? QString() : jsonColumn(mv.relExtend), scaled(totalCount, kQuantityPlaces),
            scaled(totalMoney, kMoneyPlaces), scaled(totalMoney, kMoneyPlaces), mv.relOrdersId, mv.relOrdersNo,
            mv.relOrdersType, mv.remark, mv.createUid, mv.createUname, now, now});
    return out;
}

bool StockLedger::voidRecord(const QString &recordId, QString *refusal)
{
    auto rec = m_db.selectOne(u"SELECT opt_type, warehouse_id FROM stock_records "
                              "WHERE _id = ? AND company_id = ? AND state = 1 AND is_deleted = 0"_s
            + dialect::lockRows(m_db.engine()),
        {recordId, m_companyId});
    if (!rec) {
        *refusal = u"出入库单已作废"_s;
        return false;
    }
    const bool wasInbound = rec->value(u"opt_type"_s).toInt() >= 0;
    const QString warehouseId = rec->value(u"warehouse_id"_s).toString();
    const QList<Row> lines
        = m_db.select(u"SELECT goods_id, goods_sku_id, goods_name, base_cnt, cost_price "
                      "FROM stock_record_lines WHERE record_id = ? AND company_id = ? ORDER BY line_no"_s,
            {recordId, m_companyId});
    QList<std::pair<QString, QString>> keys;
    for (const Row &l : lines)
        keys.append({l.value(u"goods_id"_s).toString(), l.value(u"goods_sku_id"_s).toString()});
    const qint64 now = nowMs();
    for (int i : lockOrder(keys)) {
        const Row &l = lines[i];
        const Decimal base = unscaled(l.value(u"base_cnt"_s), kBaseQtyPlaces);
        const Decimal cost = unscaled(l.value(u"cost_price"_s), kMoneyPlaces);
        if (!apply(keys[i].first, keys[i].second, warehouseId, wasInbound ? -base : base, cost, now)) {
            *refusal = u"商品「"_s + l.value(u"goods_name"_s).toString() + u"」库存不足，无法撤销"_s;
            return false;
        }
    }
    m_db.exec(u"UPDATE stock_records SET state = -1, update_time = ? WHERE _id = ? AND company_id = ?"_s,
        {now, recordId, m_companyId});
    return true;
}

bool StockLedger::hasBalance(const QString &goodsId, const QString &skuId, const QString &warehouseId)
{
    return m_db
        .selectOne(
            u"SELECT 1 AS x FROM stock_balances WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ?"_s,
            {m_companyId, goodsId, skuId, warehouseId})
        .has_value();
}

bool StockLedger::goodsHasStock(const QString &goodsId)
{
    return m_db
        .selectOne(
            u"SELECT 1 AS x FROM stock_balances WHERE company_id = ? AND goods_id = ? AND remain_count <> 0 LIMIT 1"_s,
            {m_companyId, goodsId})
        .has_value();
}

bool StockLedger::warehouseHasStock(const QString &warehouseId)
{
    return m_db
        .selectOne(
            u"SELECT 1 AS x FROM stock_balances WHERE company_id = ? AND warehouse_id = ? AND remain_count <> 0 LIMIT 1"_s,
            {m_companyId, warehouseId})
        .has_value();
}

QHash<QString, Decimal> StockLedger::available(const QStringList &goodsIds)
{
    QHash<QString, Decimal> out;
    if (goodsIds.isEmpty())
        return out;
    QVariantList args{m_companyId};
    for (const QString &id : goodsIds)
        args.append(id);
    const QStringList marks(goodsIds.size(), u"?"_s);
    // Nothing is held by open orders yet; when orders book holdings they are
    // subtracted here.
    const auto rows = m_db.select(u"SELECT goods_id, CAST(SUM(remain_count) AS BIGINT) AS remain FROM stock_balances "
                                  "WHERE company_id = ? AND goods_id IN ("_s
            + marks.join(u", "_s) + u") GROUP BY goods_id"_s,
        args);
    for (const Row &r : rows)
        out.insert(r.value(u"goods_id"_s).toString(), unscaled(r.value(u"remain"_s), kBaseQtyPlaces));
    return out;
}

} // namespace mercavo::server
