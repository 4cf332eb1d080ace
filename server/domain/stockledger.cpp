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

QString StockLedger::nextNumber(int optType, qint64 at, bool onItsOwn)
{
    const QDateTime local = companyTime(at);
    const QString prefix = optType >= 0 ? u"RKD"_s : u"CKD"_s;
    // Drawn on its own (PostgreSQL, before the booking's transaction), the
    // number commits without waiting for its log flush: the booking that uses
    // it commits later with a flush, which takes this commit's record with
    // it, so a number lost in a crash was never on a committed record.
    const QString source = onItsOwn
        ? u"SELECT ?, ?, 1 FROM (SELECT set_config('synchronous_commit', 'off', true)) AS quick"_s
        : u"VALUES (?, ?, 1)"_s;
    const auto row = m_db.selectOne(u"INSERT INTO number_counters (company_id, counter_key, n) "_s + source
            + u" ON CONFLICT (company_id, counter_key) DO UPDATE SET n = number_counters.n + 1 RETURNING n"_s,
        {m_companyId, QString(u"stock:"_s + local.toString(u"yyyyMMdd"_s))});
    const qint64 seq = row ? row->value(u"n"_s).toLongLong() : 1;
    return prefix + local.toString(u"yyyyMMddHHmmss"_s) + QString::number(seq).rightJustified(3, u'0');
}

QString StockLedger::numberAhead(int optType)
{
    if (m_db.engine() != Engine::Postgres || m_db.inTransaction())
        return {};
    return nextNumber(optType, nowMs(), true);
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

// Ids for the lines of one record: a random id and the ones counting up
// from it. Random ids put every line in a page of its own in the id index, so
// a record of 20 lines wrote 20 index pages; counted ones share one or two,
// and are as unlikely to meet another record's as random ones.
QStringList consecutiveIds(qsizetype n)
{
    QStringList ids;
    if (n == 0)
        return ids;
    const QString first = newId();
    const QStringView head = QStringView(first).left(first.size() - 8);
    const quint32 start = QStringView(first).right(8).toUInt(nullptr, 16);
    ids.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        ids.append(head + QString::number(quint32(start + quint32(i)), 16).rightJustified(8, u'0'));
    return ids;
}

} // namespace

std::optional<QList<Decimal>> StockLedger::applyAll(
    const QString &warehouseId, const QList<Change> &changes, qint64 now, int *failed)
{
    QList<std::pair<QString, QString>> keys;
    for (const Change &c : changes)
        keys.append({c.goodsId, c.skuId});
    const QList<int> order = lockOrder(keys);
    QList<std::pair<QString, QString>> distinct;
    for (int i : order)
        if (distinct.isEmpty() || distinct.last() != keys[i])
            distinct.append(keys[i]);
    if (distinct.isEmpty())
        return QList<Decimal>();

    // On PostgreSQL the balance rows exist (at zero) before they are read and
    // locked, so two bookings of one key queue on the row instead of racing:
    // one upsert makes the missing rows, locks every row in key order (the
    // order of its VALUES) and answers what they hold. An upsert finds its
    // rows through the primary key whatever the planner knows of the table;
    // a join of the keys against the table was planned as a hash of the whole
    // warehouse while its statistics still described an empty table. SQLite
    // writes one transaction at a time: the rows are read first and only the
    // missing ones made (nearly always none, where making all of them looked
    // each up twice while the writer waited).
    struct Balance {
        Decimal remain;
        Decimal cost;
    };
    QHash<std::pair<QString, QString>, Balance> balances;
    // A balance row as read back: goods_id, sku_id, remain_count, cost_price.
    auto keep = [&](const QVariantList &r) {
        balances.insert({r.at(0).toString(), r.at(1).toString()},
            {unscaled(r.at(2), kBaseQtyPlaces), unscaled(r.at(3), kMoneyPlaces)});
    };
    // Rows of the keys at zero, in key order, for an INSERT into the balances.
    auto zeroRows = [&](const QList<std::pair<QString, QString>> &keys, QVariantList &args) -> QString {
        QStringList rows;
        for (const auto &[goodsId, skuId] : keys) {
            rows.append(u"(?, ?, ?, ?, 0, 0, ?)"_s);
            args << m_companyId << goodsId << skuId << warehouseId << now;
        }
        return u"INSERT INTO stock_balances (company_id, goods_id, sku_id, warehouse_id, remain_count, cost_price, "
               "update_time) VALUES "_s
            + rows.join(u", "_s) + u" ON CONFLICT (company_id, goods_id, sku_id, warehouse_id) "_s;
    };
    // Driven by the keys: each is one primary-key lookup. (Written as
    // "(goods_id, sku_id) IN (VALUES …)" SQLite walked every balance of the
    // warehouse and tested it against the list.)
    auto read = [&](const QList<std::pair<QString, QString>> &keys) {
        QStringList rows;
        QVariantList args;
        for (const auto &[goodsId, skuId] : keys) {
            rows.append(u"(?, ?)"_s);
            args << goodsId << skuId;
        }
        args << m_companyId << warehouseId;
        m_db.eachRow(u"SELECT b.goods_id, b.sku_id, b.remain_count, b.cost_price FROM (VALUES "_s
                + rows.join(u", "_s)
                + u") AS v JOIN stock_balances b ON b.company_id = ? AND b.goods_id = v.column1 "
                  "AND b.sku_id = v.column2 AND b.warehouse_id = ?"_s,
            args, keep);
    };
    if (m_db.engine() == Engine::Postgres) {
        QVariantList args;
        const QString insert = zeroRows(distinct, args);
        m_db.eachRow(insert
                + u"DO UPDATE SET update_time = EXCLUDED.update_time "
                  "RETURNING goods_id, sku_id, remain_count, cost_price"_s,
            args, keep);
    } else {
        read(distinct);
        QList<std::pair<QString, QString>> missing;
        for (const auto &key : std::as_const(distinct))
            if (!balances.contains(key))
                missing.append(key);
        if (!missing.isEmpty()) {
            QVariantList args;
            m_db.exec(zeroRows(missing, args) + u"DO NOTHING"_s, args);
            read(missing);
        }
    }

    // Each change in turn (lines of one key in their order): an inbound one
    // averages the cost of what comes in at its price per base unit.
    QList<Decimal> costs(changes.size());
    for (int i : order) {
        const Change &c = changes[i];
        Balance &b = balances[keys[i]];
        const Decimal after = b.remain + c.delta;
        if (after.isNegative()) {
            *failed = i;
            return std::nullopt;
        }
        if (!c.delta.isNegative() && !c.delta.isZero()) {
            b.cost = (b.remain <= Decimal(0) || after.isZero()) ? c.inPrice
                                                                : (b.remain * b.cost + c.delta * c.inPrice) / after;
            b.cost = b.cost.rounded(kMoneyPlaces);
        }
        b.remain = after;
        costs[i] = b.cost;
    }

    // The new figures written back by key, as an upsert of rows that all
    // exist: like the lock above, it reaches each row through the primary key
    // whatever the plan (an UPDATE joined to the keys is planned like the
    // read was).
    QStringList rows;
    QVariantList args;
    for (const auto &key : std::as_const(distinct)) {
        const Balance &b = balances[key];
        rows.append(u"(?, ?, ?, ?, ?, ?, ?)"_s);
        args << m_companyId << key.first << key.second << warehouseId << scaled(b.remain, kBaseQtyPlaces)
             << scaled(b.cost, kMoneyPlaces) << now;
    }
    m_db.exec(u"INSERT INTO stock_balances (company_id, goods_id, sku_id, warehouse_id, remain_count, cost_price, "
              "update_time) VALUES "_s
            + rows.join(u", "_s)
            + u" ON CONFLICT (company_id, goods_id, sku_id, warehouse_id) DO UPDATE SET remain_count = "
              "EXCLUDED.remain_count, cost_price = EXCLUDED.cost_price, update_time = EXCLUDED.update_time"_s,
        args);
    return costs;
}

std::optional<StockLedger::Booked> StockLedger::book(const StockMovement &mv, QString *refusal)
{
    const qint64 now = nowMs();
    const bool inbound = mv.optType >= 0;
    Booked out{newId(), {}, {}};
    QList<Change> changes;
    for (const StockLine &l : mv.lines) {
        const Decimal base = (l.count * l.scale).rounded(kBaseQtyPlaces);
        // What goes out leaves at the balance's cost; only what comes in
        // has a price per base unit of its own.
        const Decimal inPrice = !inbound || l.scale.isZero() ? Decimal(0) : l.price / l.scale;
        changes.append({l.goodsId, l.skuId, inbound ? base : -base, inPrice});
    }
    int failed = -1;
    auto costs = applyAll(mv.warehouseId, changes, now, &failed);
    if (!costs) {
        *refusal = u"商品「"_s + mv.lines[failed].goodsName + u"」库存不足"_s;
        return std::nullopt;
    }
    out.lineCosts = *costs;
    // Numbered last when not numbered ahead, so the company's counter row is
    // held only from here to the commit.
    out.optNo = mv.optNo.isEmpty() ? nextNumber(mv.optType, now, false) : mv.optNo;
    Decimal totalCount;
    Decimal totalMoney;
    // One statement for all lines (a round trip each would dominate a large
    // document on PostgreSQL).
    QStringList rows;
    QVariantList args;
    const QStringList lineIds = consecutiveIds(mv.lines.size());
    for (int i = 0; i < mv.lines.size(); ++i) {
        const StockLine &l = mv.lines[i];
        const Decimal base = (l.count * l.scale).rounded(kBaseQtyPlaces);
        const Decimal money = (l.count * l.price).rounded(kMoneyPlaces);
        totalCount += l.count;
        totalMoney += money;
        rows.append(u"(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
        args << lineIds[i] << m_companyId << out.id << i << l.goodsId << l.skuId << l.goodsNo << l.goodsImg
             << l.goodsName << l.goodsSpec << l.goodsUnit << scaled(l.count, kQuantityPlaces)
             << scaled(l.price, kMoneyPlaces) << scaled(money, kMoneyPlaces) << scaled(l.scale, kQuantityPlaces)
             << scaled(base, kBaseQtyPlaces) << scaled(out.lineCosts[i], kMoneyPlaces) << l.remark;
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
    // An outbound line comes back in at the cost it went out with.
    QList<Change> changes;
    for (const Row &l : lines) {
        const Decimal base = unscaled(l.value(u"base_cnt"_s), kBaseQtyPlaces);
        changes.append({l.value(u"goods_id"_s).toString(), l.value(u"goods_sku_id"_s).toString(),
            wasInbound ? -base : base, unscaled(l.value(u"cost_price"_s), kMoneyPlaces)});
    }
    const qint64 now = nowMs();
    int failed = -1;
    if (!applyAll(warehouseId, changes, now, &failed)) {
        *refusal = u"商品「"_s + lines[failed].value(u"goods_name"_s).toString() + u"」库存不足，无法撤销"_s;
        return false;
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
    // The warehouse's balances are found through their keys, which the stock
    // pages keep indexed by warehouse (the balances have no such index).
    return m_db
        .selectOne(u"SELECT 1 AS x FROM stock_page_keys k JOIN stock_balances b ON b.company_id = k.company_id "
                   "AND b.goods_id = k.goods_id AND b.sku_id = k.sku_id AND b.warehouse_id = k.warehouse_id "
                   "WHERE k.company_id = ? AND k.warehouse_id = ? AND b.remain_count <> 0 LIMIT 1"_s,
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
