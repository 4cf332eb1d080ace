#include "server/domain/stockledger.h"

#include "server/domain/crypto.h"
#include "server/domain/records.h"
#include "server/storage/dialect.h"

#include <QDateTime>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// Numbers and daily sequences follow the company's clock (UTC+8).
QDateTime companyClock(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(8 * 3600));
}

} // namespace

StockLedger::StockLedger(Database &db, QString companyId)
    : m_db(db)
    , m_companyId(std::move(companyId))
{
}

QString StockLedger::nextNumber(int optType, qint64 at)
{
    const QDateTime local = companyClock(at);
    const QDateTime dayStart(local.date(), QTime(0, 0), local.timeZone());
    auto row = m_db.selectOne(
        u"SELECT COUNT(*) AS n FROM stock_records WHERE company_id = ? AND create_time >= ? AND create_time < ?"_s,
        {m_companyId, dayStart.toMSecsSinceEpoch(), dayStart.addDays(1).toMSecsSinceEpoch()});
    const qint64 seq = (row ? row->value(u"n"_s).toLongLong() : 0) + 1;
    return (optType >= 0 ? u"RKD"_s : u"CKD"_s) + local.toString(u"yyyyMMddHHmmss"_s)
           + QString::number(seq).rightJustified(3, u'0');
}

std::optional<StockLedger::Booked> StockLedger::book(const StockMovement &mv, QString *refusal)
{
    const qint64 now = nowMs();
    const bool inbound = mv.optType >= 0;
    Booked out{newId(), nextNumber(mv.optType, now)};
    Decimal totalCount;
    Decimal totalMoney;
    int lineNo = 0;
    for (const StockLine &l : mv.lines) {
        const Decimal base = (l.count * l.scale).rounded(kBaseQtyPlaces);
        const Decimal money = (l.count * l.price).rounded(kMoneyPlaces);
        totalCount += l.count;
        totalMoney += money;

        // The balance row exists (at zero) before it is read and locked, so
        // two bookings of one key queue on the row instead of racing.
        m_db.exec(u"INSERT INTO stock_balances (company_id, goods_id, sku_id, warehouse_id, remain_count, cost_price, update_time) "
                  "VALUES (?, ?, ?, ?, 0, 0, ?) ON CONFLICT (company_id, goods_id, sku_id, warehouse_id) DO NOTHING"_s,
                  {m_companyId, l.goodsId, l.skuId, mv.warehouseId, now});
        auto bal = m_db.selectOne(u"SELECT remain_count, cost_price FROM stock_balances "
                                  "WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ?"_s
                                      + dialect::lockRows(m_db.engine()),
                                  {m_companyId, l.goodsId, l.skuId, mv.warehouseId});
        const Decimal remain = unscaled(bal->value(u"remain_count"_s), kBaseQtyPlaces);
        Decimal cost = unscaled(bal->value(u"cost_price"_s), kMoneyPlaces);
        Decimal after;
        if (inbound) {
            const Decimal inPrice = l.scale.isZero() ? Decimal(0) : l.price / l.scale;
            if (remain <= Decimal(0) || (remain + base).isZero())
                cost = inPrice;
            else
                cost = (remain * cost + base * inPrice) / (remain + base);
            cost = cost.rounded(kMoneyPlaces);
            after = remain + base;
        } else {
            after = remain - base;
            if (after.isNegative()) {
                *refusal = u"商品「"_s + l.goodsName + u"」库存不足"_s;
                return std::nullopt;
            }
        }
        m_db.exec(u"UPDATE stock_balances SET remain_count = ?, cost_price = ?, update_time = ? "
                  "WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ?"_s,
                  {scaled(after, kBaseQtyPlaces), scaled(cost, kMoneyPlaces), now, m_companyId, l.goodsId, l.skuId,
                   mv.warehouseId});
        m_db.exec(u"INSERT INTO stock_record_lines (_id, company_id, record_id, line_no, goods_id, goods_sku_id, goods_no, "
                  "goods_img, goods_name, goods_spec, goods_unit, goods_cnt, goods_price, total_money, scale, base_cnt, "
                  "cost_price, remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                  {newId(), m_companyId, out.id, lineNo++, l.goodsId, l.skuId, l.goodsNo, l.goodsImg, l.goodsName,
                   l.goodsSpec, l.goodsUnit, scaled(l.count, kQuantityPlaces), scaled(l.price, kMoneyPlaces),
                   scaled(money, kMoneyPlaces), scaled(l.scale, kQuantityPlaces), scaled(base, kBaseQtyPlaces),
                   scaled(cost, kMoneyPlaces), l.remark});
    }
    m_db.exec(u"INSERT INTO stock_records (_id, company_id, opt_no, opt_time, opt_type, warehouse_id, warehouse_name, "
              "rel_extend, goods_total_count, goods_total_money, total_price, rel_orders_id, rel_orders_no, "
              "rel_orders_type, state, remark, create_uid, create_uname, create_time, update_time) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"_s,
              {out.id, m_companyId, out.optNo, mv.optTime ? mv.optTime : now, mv.optType, mv.warehouseId,
               mv.warehouseName, mv.relExtend.isEmpty() ? QString() : jsonColumn(mv.relExtend),
               scaled(totalCount, kQuantityPlaces), scaled(totalMoney, kMoneyPlaces), scaled(totalMoney, kMoneyPlaces),
               mv.relOrdersId, mv.relOrdersNo, mv.relOrdersType, mv.remark, mv.createUid, mv.createUname, now, now});
    return out;
}

bool StockLedger::hasBalance(const QString &goodsId, const QString &skuId, const QString &warehouseId)
{
    return m_db
        .selectOne(u"SELECT 1 AS x FROM stock_balances WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ?"_s,
                   {m_companyId, goodsId, skuId, warehouseId})
        .has_value();
}

bool StockLedger::goodsHasStock(const QString &goodsId)
{
    return m_db
        .selectOne(u"SELECT 1 AS x FROM stock_balances WHERE company_id = ? AND goods_id = ? AND remain_count <> 0 LIMIT 1"_s,
                   {m_companyId, goodsId})
        .has_value();
}

bool StockLedger::warehouseHasStock(const QString &warehouseId)
{
    return m_db
        .selectOne(u"SELECT 1 AS x FROM stock_balances WHERE company_id = ? AND warehouse_id = ? AND remain_count <> 0 LIMIT 1"_s,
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
