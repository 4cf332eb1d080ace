#include "server/domain/salesorders.h"

#include "server/domain/crypto.h"
#include "server/domain/idempotency.h"
#include "server/domain/query.h"
#include "server/domain/readscope.h"
#include "server/domain/records.h"
#include "server/domain/stockledger.h"
#include "server/storage/dialect.h"

#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::sales {

namespace {

const QString kTable = u"sales_orders"_s;

Reply stateChanged()
{
    return Reply::error(err::InvalidState, u"单据状态已变化，请刷新"_s);
}

Reply notFound()
{
    return Reply::error(err::NotFound, u"订单不存在"_s);
}

// The order under a row lock (PostgreSQL; SQLite has one writer anyway).
std::optional<Row> lockOrder(Database &db, const QString &companyId, const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    return db.selectOne(u"SELECT _id, orders_no, state, receiver_id, receiver, orders_goods, create_uid, sale_manid, "
                        "stock_ids, settle_money, settle_orders_ids FROM sales_orders "
                        "WHERE _id = ? AND company_id = ? AND is_deleted = 0"_s
            + dialect::lockRows(db.engine()),
        {id, companyId});
}

bool visible(const Membership &m, const Row &order)
{
    return scope::mayReadDocument(
        m, kQueryAll, order.value(u"create_uid"_s).toString(), order.value(u"sale_manid"_s).toString());
}

QJsonArray jsonArray(const QVariant &text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).array();
}

QJsonObject jsonObject(const QVariant &text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

Decimal decimalOf(const QJsonValue &v)
{
    if (v.isString())
        return Decimal::fromString(v.toString());
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    return Decimal(0);
}

// What an order line needs to know of its goods.
struct GoodsInfo {
    QString id;
    QString name;
    QString code;
    QString baseUnit;
    QHash<QString, Decimal> scales; // unit -> base units per unit
    bool hasProperties = false;
    QJsonArray skus;
    Decimal minPrice; // the base unit's, for goods without a row of the line's unit

    // The SKU row of `skuId`, else the one named `spec` in `unit`.
    QJsonObject skuRow(const QString &skuId, const QString &spec, const QString &unit) const
    {
        for (const QJsonValue &v : skus) {
            if (!skuId.isEmpty() && v[u"sku_id"_s].toString() == skuId)
                return v.toObject();
        }
        for (const QJsonValue &v : skus) {
            if (v[u"unit"_s].toString() == unit && (!hasProperties || v[u"name"_s].toString() == spec))
                return v.toObject();
        }
        return {};
    }
    // Stock is kept per property combination in the base unit: the SKU id of
    // that row ("" for goods without properties).
    std::optional<QString> balanceSku(const QString &skuId, const QString &spec) const
    {
        if (!hasProperties)
            return QString();
        const QJsonObject chosen = skuRow(skuId, spec, baseUnit);
        const QJsonObject base = skuRow({}, chosen.isEmpty() ? spec : chosen[u"name"_s].toString(), baseUnit);
        if (base.isEmpty())
            return std::nullopt;
        return base[u"sku_id"_s].toString();
    }
    // The lowest price per `unit` allowed (0: no limit): the SKU row of that
    // unit when it has one, else the base row's times the unit's rate.
    Decimal minPriceFor(const QString &skuId, const QString &spec, const QString &unit) const
    {
        QString name = spec;
        const QJsonObject chosen = skuRow(skuId, spec, unit);
        if (!chosen.isEmpty())
            name = chosen[u"name"_s].toString();
        const QJsonObject row = skuRow({}, name, unit);
        if (!row.isEmpty())
            return decimalOf(row[u"min_price"_s]);
        const QJsonObject base = skuRow({}, name, baseUnit);
        const Decimal baseMin = base.isEmpty() ? minPrice : decimalOf(base[u"min_price"_s]);
        return baseMin * scales.value(unit, Decimal(1));
    }
};

GoodsInfo goodsInfo(const Row &r)
{
    GoodsInfo g;
    g.id = r.value(u"_id"_s).toString();
    g.name = r.value(u"name"_s).toString();
    g.code = r.value(u"code"_s).toString();
    g.baseUnit = r.value(u"unit"_s).toString();
    for (const QJsonValue &u : jsonArray(r.value(u"unit_list"_s)))
        g.scales.insert(u[u"unit"_s].toString(), decimalOf(u[u"scale"_s]));
    g.scales.insert(g.baseUnit, Decimal(1));
    g.hasProperties = !jsonArray(r.value(u"spec_list"_s)).isEmpty();
    g.skus = jsonArray(r.value(u"sku_datas"_s));
    g.minPrice = unscaled(r.value(u"min_price"_s), kMoneyPlaces);
    return g;
}

// Goods of the company by id and by number.
struct GoodsLookup {
    QHash<QString, GoodsInfo> byId;
    QHash<QString, QString> idByCode;
};

GoodsLookup lookUpGoods(Database &db, const QString &companyId, const QStringList &ids, const QStringList &codes)
{
    GoodsLookup out;
    auto load = [&](const QString &column, const QStringList &values) {
        if (values.isEmpty())
            return;
        QVariantList args;
        for (const QString &v : values)
            args.append(v);
        const QStringList marks(values.size(), u"?"_s);
        // By id the primary key alone finds the rows (a planner offered the
        // company's index as well may walk every goods of the company);
        // company and deletion are checked on what comes back.
        QString where = u"_id IN ("_s + marks.join(u", "_s) + u')';
        if (column != u"_id"_s) {
            where = u"company_id = ? AND is_deleted = 0 AND code IN ("_s + marks.join(u", "_s) + u')';
            args.prepend(companyId);
        }
        const auto rows = db.select(u"SELECT _id, company_id, is_deleted, name, code, unit, unit_list, spec_list, "
                                    "sku_datas, min_price FROM goods WHERE "_s
                + where,
            args);
        for (const Row &r : rows) {
            if (r.value(u"company_id"_s).toString() != companyId || r.value(u"is_deleted"_s).toInt() != 0)
                continue;
            GoodsInfo g = goodsInfo(r);
            out.idByCode.insert(g.code, g.id);
            out.byId.insert(g.id, std::move(g));
        }
    };
    load(u"_id"_s, QStringList(QSet<QString>(ids.cbegin(), ids.cend()).values()));
    load(u"code"_s, QStringList(QSet<QString>(codes.cbegin(), codes.cend()).values()));
    return out;
}

QJsonObject lineJson(const Line &l)
{
    return QJsonObject{
        {u"goods_id"_s, l.goodsId},
        {u"goods_sku_id"_s, l.skuId},
        {u"goods_no"_s, l.goodsNo},
        {u"goods_name"_s, l.goodsName},
        {u"goods_spec"_s, l.goodsSpec},
        {u"goods_unit"_s, l.goodsUnit},
        {u"goods_img"_s, l.goodsImg},
        {u"goods_cnt"_s, jsonNumber(l.count)},
        {u"goods_price"_s, jsonNumber(l.price)},
        {u"total_money"_s, jsonNumber(l.total)},
        {u"goods_ori_price"_s, jsonNumber(l.oriPrice)},
        {u"total_ori_money"_s, jsonNumber(l.oriTotal)},
        {u"goods_rate"_s, jsonNumber(l.rate)},
        {u"remark"_s, l.remark},
        {u"refund_cnt"_s, 0},
    };
}

bool within(const Decimal &a, const Decimal &b, const Decimal &tolerance)
{
    return (a - b).abs() <= tolerance;
}

// Lines resolved against the catalogue and checked against each other and
// the header. Answers the refusal, if any.
std::optional<Reply> checkDraft(Database &db, const QString &companyId, Draft &d)
{
    if (d.lines.isEmpty())
        return Reply::error(err::InvalidParam, u"商品清单为空"_s);
    QStringList ids;
    QStringList codes;
    for (const Line &l : std::as_const(d.lines)) {
        if (!l.goodsId.isEmpty())
            ids.append(l.goodsId);
        else if (!l.goodsNo.isEmpty())
            codes.append(l.goodsNo);
    }
    const GoodsLookup goods = lookUpGoods(db, companyId, ids, codes);
    Decimal sumCount, sumTotal, sumOri;
    bool anyOri = false;
    for (Line &l : d.lines) {
        const QString what = u"商品「"_s + l.goodsName + u"」"_s;
        // A line typed or imported without the goods' id is matched by the
        // goods number; otherwise it stays free text and carries no stock.
        if (l.goodsId.isEmpty() && goods.idByCode.contains(l.goodsNo))
            l.goodsId = goods.idByCode.value(l.goodsNo);
        if (!l.goodsId.isEmpty()) {
            auto it = goods.byId.constFind(l.goodsId);
            if (it == goods.byId.cend())
                return Reply::error(err::NotFound, what + u"不存在或已删除"_s);
            const GoodsInfo &g = *it;
            if (!g.scales.contains(l.goodsUnit))
                return Reply::error(err::InvalidParam, what + u"没有单位「"_s + l.goodsUnit + u"」"_s);
            if (!g.balanceSku(l.skuId, l.goodsSpec))
                return Reply::error(err::InvalidParam, what + u"的规格「"_s + l.goodsSpec + u"」不存在"_s);
            const QJsonObject sku = g.skuRow(l.skuId, l.goodsSpec, l.goodsUnit);
            if (l.skuId.isEmpty() && !sku.isEmpty())
                l.skuId = sku[u"sku_id"_s].toString();
            const Decimal min = g.minPriceFor(l.skuId, l.goodsSpec, l.goodsUnit);
            if (!min.isZero() && l.price < min)
                return Reply::error(u"price-below-min"_s,
                    what + u"的售价低于最低售价 "_s + (min / Decimal(100)).toFixed(2) + u" 元/"_s + l.goodsUnit);
        }
        // The client multiplies in binary floating point and rounds to the
        // cent: a line may differ from the exact product by one cent.
        if (!within(l.total, l.count * l.price, Decimal(1)))
            return Reply::error(err::InvalidParam, what + u"的金额与数量、单价不符"_s);
        if (!l.oriPrice.isZero() && !within(l.oriTotal, l.count * l.oriPrice, Decimal(1)))
            return Reply::error(err::InvalidParam, what + u"的原价金额与数量、原价不符"_s);
        sumCount += l.count;
        sumTotal += l.total;
        sumOri += l.oriTotal;
        anyOri = anyOri || !l.oriTotal.isZero();
    }
    const Decimal n(qint64(d.lines.size()));
    if (!within(d.goodsTotalCount, sumCount, n * Decimal::fromString(u"0.01")))
        return Reply::error(err::InvalidParam, u"商品总数与明细不符"_s);
    if (!within(d.goodsTotalMoney, sumTotal, n))
        return Reply::error(err::InvalidParam, u"商品金额与明细不符"_s);
    if (anyOri && !within(d.goodsOriginalMoney, sumOri, n))
        return Reply::error(err::InvalidParam, u"商品原价金额与明细不符"_s);
    if (d.discountMoney > d.goodsTotalMoney)
        return Reply::error(err::InvalidParam, u"整单优惠不能大于商品金额"_s);
    if (!within(d.totalMoney, d.goodsTotalMoney + d.extendFee - d.discountMoney, Decimal(1)))
        return Reply::error(err::InvalidParam, u"订单金额与商品金额、其他费用、整单优惠不符"_s);
    return std::nullopt;
}

QVariantMap draftColumns(const Draft &d, const QJsonObject &receiver, const QString &salesName)
{
    QJsonArray lines;
    for (const Line &l : d.lines)
        lines.append(lineJson(l));
    return {
        {u"orders_date"_s, d.ordersDate},
        {u"receiver_id"_s, d.receiverId},
        {u"receiver"_s, jsonColumn(receiver)},
        {u"sale_manid"_s, d.saleManid},
        {u"sales_name"_s, salesName},
        {u"orders_goods"_s, jsonColumn(lines)},
        {u"goods_total_count"_s, scaled(d.goodsTotalCount, kQuantityPlaces)},
        {u"goods_original_money"_s, scaled(d.goodsOriginalMoney, kMoneyPlaces)},
        {u"goods_discount_money"_s, scaled(d.goodsDiscountMoney, kMoneyPlaces)},
        {u"goods_total_money"_s, scaled(d.goodsTotalMoney, kMoneyPlaces)},
        {u"orders_extend_fee"_s, scaled(d.extendFee, kMoneyPlaces)},
        {u"orders_discount_money"_s, scaled(d.discountMoney, kMoneyPlaces)},
        {u"orders_total_money"_s, scaled(d.totalMoney, kMoneyPlaces)},
        {u"orders_remark"_s, d.ordersRemark},
        {u"create_remark"_s, d.createRemark},
        {u"prepare_id"_s, d.prepareId},
        {u"orders_identifys"_s, jsonColumn(d.identifys)},
    };
}

// Inserts a new order under its number; a number another order holds gets
// "-2", "-3", …, unless that order is this very save arriving again (same
// maker and same request), which is answered with its id.
std::optional<QString> insertOrder(
    Database &db, const Membership &m, const Draft &d, QVariantMap columns, bool *replayed)
{
    const qint64 now = nowMs();
    columns.insert(u"company_id"_s, m.companyId);
    columns.insert(u"state"_s, state::Draft);
    columns.insert(u"orders_type"_s, 1);
    columns.insert(u"save_digest"_s, d.digest);
    columns.insert(u"create_uid"_s, m.uid);
    columns.insert(u"create_uname"_s, m.memberName);
    columns.insert(u"create_time"_s, now);
    columns.insert(u"update_time"_s, now);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString number = attempt == 1 ? d.ordersNo : d.ordersNo + u'-' + QString::number(attempt);
        const QString id = newId();
        columns.insert(u"_id"_s, id);
        columns.insert(u"orders_no"_s, number);
        QStringList cols;
        QVariantList args;
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            cols.append(it.key());
            args.append(it.value());
        }
        const QStringList marks(cols.size(), u"?"_s);
        if (db.exec(u"INSERT INTO sales_orders ("_s + cols.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s)
                    + u") ON CONFLICT (company_id, orders_no) DO NOTHING"_s,
                args)
            == 1)
            return id;
        auto held = db.selectOne(
            u"SELECT _id, create_uid, save_digest FROM sales_orders WHERE company_id = ? AND orders_no = ?"_s,
            {m.companyId, number});
        if (held && held->value(u"create_uid"_s).toString() == m.uid
            && held->value(u"save_digest"_s).toString() == d.digest) {
            *replayed = true;
            return held->value(u"_id"_s).toString();
        }
    }
    return std::nullopt;
}

Reply saveLocked(Database &db, const Membership &m, const QString &ordersId, Draft &d)
{
    if (ordersId.isEmpty() && !m.holdsAny({u"sales-orders-create"_s}))
        return Reply::error(err::Forbidden, u"无权限执行该操作"_s);
    if (auto refusal = checkDraft(db, m.companyId, d))
        return *refusal;
    // The customer must be one the member may see; its copy on the order is
    // refreshed from the customer record, whatever the page sent.
    CompanyQuery stores(db, u"stores"_s, records::storeSimple(), m.companyId);
    const scope::Condition storeScope = scope::stores(db, m);
    if (!storeScope.isEmpty())
        stores.where(storeScope.sql, storeScope.args);
    auto store = stores.byId(d.receiverId);
    if (!store)
        return Reply::error(err::NotFound, u"客户不存在"_s);
    const QJsonObject receiver = records::storeSimple().record(*store);
    QString salesName = m.memberName;
    if (!d.saleManid.isEmpty()) {
        auto man = CompanyTable(db, u"members"_s, m.companyId).find(d.saleManid, u"member_name"_s);
        if (!man)
            return Reply::error(err::NotFound, u"业务员不存在"_s);
        salesName = man->value(u"member_name"_s).toString();
    }
    QVariantMap columns = draftColumns(d, receiver, salesName);

    if (ordersId.isEmpty()) {
        bool replayed = false;
        auto id = insertOrder(db, m, d, columns, &replayed);
        if (!id)
            return Reply::error(err::Conflict, u"订单编号已被占用"_s);
        return Reply::ok(*id);
    }

    auto order = lockOrder(db, m.companyId, ordersId);
    if (!order || !visible(m, *order))
        return notFound();
    const int st = order->value(u"state"_s).toInt();
    const bool approver = m.holdsAny({u"sales-orders-approve"_s, u"approve-orders-all"_s});
    const bool maker = order->value(u"create_uid"_s).toString() == m.uid;
    if (!(st == state::Draft && (maker || approver)) && !(st == state::Approved && approver)) {
        if (st == state::Draft || st == state::Approved)
            return Reply::error(err::Forbidden, u"无权限修改该订单"_s);
        return Reply::error(err::InvalidState, u"订单已出库或已作废，不能修改"_s);
    }
    if (d.totalMoney < unscaled(order->value(u"settle_money"_s), kMoneyPlaces))
        return Reply::error(err::InvalidParam, u"订单金额不能小于已收款金额"_s);
    columns.insert(u"update_time"_s, nowMs());
    QStringList sets;
    QVariantList args;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        sets.append(it.key() + u" = ?"_s);
        args.append(it.value());
    }
    args << ordersId << m.companyId << st;
    if (db.exec(
            u"UPDATE sales_orders SET "_s + sets.join(u", "_s) + u" WHERE _id = ? AND company_id = ? AND state = ?"_s,
            args)
        != 1)
        return stateChanged();
    return Reply::ok(ordersId);
}

// One state change: the order locked, visible to the member, in one of the
// `from` states; `effect` books what the change books and answers a refusal
// to roll everything back; then the state moves.
Reply transition(Database &db, const Membership &m, const QString &ordersId, const QList<int> &from, int to,
    const std::function<std::optional<Reply>(const Row &, QVariantMap &)> &effect = {},
    const std::function<bool(const Row &)> &mayAct = {})
{
    Transaction tx(db);
    auto order = lockOrder(db, m.companyId, ordersId);
    if (!order || !(mayAct ? mayAct(*order) : visible(m, *order)))
        return notFound();
    const int st = order->value(u"state"_s).toInt();
    if (!from.contains(st))
        return stateChanged();
    QVariantMap sets{{u"state"_s, to}, {u"update_time"_s, nowMs()}};
    if (effect) {
        if (auto refusal = effect(*order, sets))
            return *refusal;
    }
    QStringList parts;
    QVariantList args;
    for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
        parts.append(it.key() + u" = ?"_s);
        args.append(it.value());
    }
    args << ordersId << m.companyId << st;
    if (db.exec(
            u"UPDATE sales_orders SET "_s + parts.join(u", "_s) + u" WHERE _id = ? AND company_id = ? AND state = ?"_s,
            args)
        != 1)
        return stateChanged();
    tx.commit();
    return Reply::ok();
}

// Books the order's live stock records back and unlinks them.
std::optional<Reply> voidStock(Database &db, const Membership &m, const Row &order, QVariantMap &sets)
{
    for (const QJsonValue &line : jsonArray(order.value(u"orders_goods"_s))) {
        if (line[u"refund_cnt"_s].toDouble() > 0)
            return Reply::error(err::InUse, u"订单已有退货，不能撤销出库"_s);
    }
    StockLedger ledger(db, m.companyId);
    for (const QJsonValue &id : jsonArray(order.value(u"stock_ids"_s))) {
        QString refusal;
        if (!ledger.voidRecord(id.toString(), &refusal))
            return Reply::error(err::StockInsufficient, refusal);
    }
    sets.insert(u"stock_ids"_s, u"[]"_s);
    sets.insert(u"rel_stock_id"_s, QString());
    sets.insert(u"warehouse_id"_s, QString());
    QJsonArray lines;
    for (const QJsonValue &v : jsonArray(order.value(u"orders_goods"_s))) {
        QJsonObject l = v.toObject();
        l.remove(u"cost_price"_s);
        l.remove(u"base_cnt"_s);
        l.remove(u"scale"_s);
        lines.append(l);
    }
    sets.insert(u"orders_goods"_s, jsonColumn(lines));
    return std::nullopt;
}

} // namespace

Reply save(Database &db, const Membership &m, const QString &ordersId, Draft draft, const QString &idempotencyKey)
{
    Transaction tx(db);
    if (!idempotencyKey.isEmpty()) {
        if (auto first = idempotency::claim(db, m.companyId, idempotencyKey, m.uid, u"orders/saveOrders"_s))
            return *first;
    }
    Reply r = saveLocked(db, m, ordersId, draft);
    if (r.failed())
        return r; // rolled back, the key's claim with it
    if (!idempotencyKey.isEmpty())
        idempotency::remember(db, m.companyId, idempotencyKey, r);
    tx.commit();
    return r;
}

Reply get(Database &db, const Membership &m, const QString &ordersId)
{
    auto row = CompanyQuery(db, kTable, records::salesOrder(), m.companyId).byId(ordersId);
    if (!row || !visible(m, *row))
        return notFound();
    QJsonObject rec = records::salesOrder().record(*row);
    if (rec.value(u"rel_stock_id"_s).toString().isEmpty())
        rec.remove(u"rel_stock_id"_s);
    return Reply::ok(rec);
}

Reply approve(Database &db, const Membership &m, const QString &ordersId)
{
    // Others' orders: holders of approve-orders-all, or approvers who may
    // read the order.
    const bool approveAll = m.holdsAny({u"approve-orders-all"_s});
    return transition(
        db, m, ordersId, {state::Draft}, state::Approved,
        [&](const Row &, QVariantMap &sets) -> std::optional<Reply> {
            sets.insert(u"approved_uid"_s, m.uid);
            sets.insert(u"approved_uname"_s, m.memberName);
            sets.insert(u"approved_time"_s, nowMs());
            return std::nullopt;
        },
        [&](const Row &order) { return approveAll || visible(m, order); });
}

Reply outStock(Database &db, const Membership &m, const QString &ordersId, const QString &warehouseId)
{
    if (warehouseId.isEmpty())
        return Reply::error(err::InvalidParam, u"请选择出库仓库"_s);
    const QStringList allowed = scope::salesWarehouses(db, m);
    if (!allowed.isEmpty() && !allowed.contains(warehouseId))
        return Reply::error(err::Forbidden, u"无权从该仓库出库"_s);
    return transition(db, m, ordersId, {state::Approved}, state::Shipped,
        [&](const Row &order, QVariantMap &sets) -> std::optional<Reply> {
            auto wh = CompanyTable(db, u"warehouses"_s, m.companyId).find(warehouseId, u"name"_s);
            if (!wh)
                return Reply::error(err::NotFound, u"仓库不存在"_s);
            QJsonArray lines = jsonArray(order.value(u"orders_goods"_s));
            QStringList ids;
            for (const QJsonValue &v : std::as_const(lines)) {
                if (!v[u"goods_id"_s].toString().isEmpty())
                    ids.append(v[u"goods_id"_s].toString());
            }
            const GoodsLookup goods = lookUpGoods(db, m.companyId, ids, {});
            StockMovement mv;
            mv.optType = stockkind::Sales;
            mv.optTime = nowMs();
            mv.warehouseId = warehouseId;
            mv.warehouseName = wh->value(u"name"_s).toString();
            const QJsonObject receiver = jsonObject(order.value(u"receiver"_s));
            mv.relExtend = {{u"_id"_s, order.value(u"receiver_id"_s).toString()},
                {u"name"_s, receiver.value(u"name"_s).toString()}, {u"type"_s, u"store"_s}};
            mv.relOrdersId = ordersId;
            mv.relOrdersNo = order.value(u"orders_no"_s).toString();
            mv.relOrdersType = u"sales"_s;
            mv.createUid = m.uid;
            mv.createUname = m.memberName;
            QList<int> booked; // order line of each movement line
            for (int i = 0; i < lines.size(); ++i) {
                const QJsonObject l = lines[i].toObject();
                const Decimal count = decimalOf(l[u"goods_cnt"_s]);
                if (l[u"goods_id"_s].toString().isEmpty() || count.isZero())
                    continue;
                const QString what = u"商品「"_s + l[u"goods_name"_s].toString() + u"」"_s;
                auto g = goods.byId.constFind(l[u"goods_id"_s].toString());
                if (g == goods.byId.cend())
                    return Reply::error(err::NotFound, what + u"不存在或已删除"_s);
                const QString unit = l[u"goods_unit"_s].toString();
                if (!g->scales.contains(unit))
                    return Reply::error(err::InvalidParam, what + u"没有单位「"_s + unit + u"」"_s);
                auto sku = g->balanceSku(l[u"goods_sku_id"_s].toString(), l[u"goods_spec"_s].toString());
                if (!sku)
                    return Reply::error(
                        err::InvalidParam, what + u"的规格「"_s + l[u"goods_spec"_s].toString() + u"」不存在"_s);
                StockLine s;
                s.goodsId = g->id;
                s.skuId = *sku;
                s.goodsNo = l[u"goods_no"_s].toString();
                s.goodsName = l[u"goods_name"_s].toString();
                s.goodsSpec = l[u"goods_spec"_s].toString();
                s.goodsUnit = unit;
                s.goodsImg = l[u"goods_img"_s].toString();
                s.remark = l[u"remark"_s].toString();
                s.count = count;
                s.scale = g->scales.value(unit);
                s.price = decimalOf(l[u"goods_price"_s]);
                mv.lines.append(s);
                booked.append(i);
            }
            QJsonArray stockIds = jsonArray(order.value(u"stock_ids"_s));
            if (!mv.lines.isEmpty()) {
                QString refusal;
                StockLedger ledger(db, m.companyId);
                auto done = ledger.book(mv, &refusal);
                if (!done)
                    return Reply::error(err::StockInsufficient, refusal);
                // Each line keeps its rate, base quantity and the average cost it
                // went out at (for profit figures and an exact undo).
                for (int k = 0; k < booked.size(); ++k) {
                    QJsonObject l = lines[booked[k]].toObject();
                    const StockLine &s = mv.lines[k];
                    l.insert(u"scale"_s, jsonNumber(s.scale));
                    l.insert(u"base_cnt"_s, jsonNumber((s.count * s.scale).rounded(kBaseQtyPlaces)));
                    l.insert(u"cost_price"_s, jsonNumber(done->lineCosts[k]));
                    lines[booked[k]] = l;
                }
                stockIds.append(done->id);
                sets.insert(u"rel_stock_id"_s, done->id);
            }
            sets.insert(u"orders_goods"_s, jsonColumn(lines));
            sets.insert(u"stock_ids"_s, jsonColumn(stockIds));
            sets.insert(u"warehouse_id"_s, warehouseId);
            return std::nullopt;
        });
}

Reply deliver(Database &db, const Membership &m, const QString &ordersId)
{
    return transition(db, m, ordersId, {state::Shipped}, state::Delivered);
}

Reply complete(Database &db, const Membership &m, const QString &ordersId)
{
    return transition(db, m, ordersId, {state::Delivered, state::Signed}, state::Completed);
}

Reply cancel(Database &db, const Membership &m, const QString &ordersId)
{
    return transition(db, m, ordersId, {state::Shipped, state::Delivered, state::Signed, state::Completed},
        state::Approved, [&](const Row &order, QVariantMap &sets) { return voidStock(db, m, order, sets); });
}

Reply remove(Database &db, const Membership &m, const QString &ordersId)
{
    // Administrators void in any state; holders of a deleting or approving
    // code while the order is not yet out of stock; the maker a draft.
    const bool deleter = m.holdsAny({u"approve-orders-all"_s, u"sales-orders-delete"_s, u"delete-orders-all"_s});
    int st = 0;
    bool allowed = false;
    {
        auto row = CompanyQuery(db, kTable, records::salesOrder(), m.companyId).byId(ordersId);
        if (!row || !visible(m, *row))
            return notFound();
        st = row->value(u"state"_s).toInt();
        const bool maker = row->value(u"create_uid"_s).toString() == m.uid;
        allowed
            = m.isAdmin || (deleter && (st == state::Draft || st == state::Approved)) || (maker && st == state::Draft);
    }
    if (st == state::Voided)
        return stateChanged();
    if (!allowed)
        return Reply::error(err::Forbidden, u"无权限作废该订单"_s);
    // The state read above is the one the change expects: if it moved
    // meanwhile, the change is refused.
    return transition(
        db, m, ordersId, {st}, state::Voided, [&](const Row &order, QVariantMap &sets) -> std::optional<Reply> {
            if (!jsonArray(order.value(u"settle_orders_ids"_s)).isEmpty())
                return Reply::error(err::InUse, u"订单已有收款单，请先作废收款单"_s);
            if (st >= state::Shipped)
                return voidStock(db, m, order, sets);
            return std::nullopt;
        });
}

} // namespace mercavo::server::sales
