// settle: receipts and payments against orders, and the customers' and
// suppliers' balances. The money rules (reservations, booking, voiding,
// balances) are the domain's (server/domain/settlement.h); handlers read the
// payload and hand it over.
//
// Receipts and payments are one thing seen from two sides: the actions of
// both are made from one set of handlers by the Side each is given.
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/companyclock.h"
#include "server/domain/crypto.h"
#include "server/domain/exports.h"
#include "server/domain/query.h"
#include "server/domain/settlement.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

using settlement::Kind;

constexpr qint64 kDayMs = 86'400'000;

// The names one kind of settlement goes by on the wire.
struct Side {
    Kind kind;
    QString name; // 收款单 / 付款单
    QString idKey; // receiptId / paymentId
    QString partyPrefix; // payer / payee
    QString numberKey; // sent orders_no / payment_no
    QString dateKey; // sent orders_date / payment_date
    QString moneyKey; // receipt_money / payment_money
    QString accountKey; // sent account_id / payment_type
    QString queryCode;
    QString exportCode;
    // list and export columns
    QString numberField;
    QString dateField;
    QString partyLabel;
    QString moneyLabel;
    QString typeLabel;
    QString accountLabel;
    QString dateLabel;
};

const Side &receipts()
{
    static const Side s{Kind::Receipt, u"收款单"_s, u"receiptId"_s, u"payer"_s, u"orders_no"_s, u"orders_date"_s,
        u"receipt_money"_s, u"account_id"_s, u"receipt-orders-query"_s, u"receipt-orders-export"_s, u"receipt_no"_s,
        u"receipt_date"_s, u"付款方"_s, u"收款金额"_s, u"收款类别"_s, u"收款账户"_s, u"收款时间"_s};
    return s;
}

const Side &payments()
{
    static const Side s{Kind::Payment, u"付款单"_s, u"paymentId"_s, u"payee"_s, u"payment_no"_s, u"payment_date"_s,
        u"payment_money"_s, u"payment_type"_s, u"payment-orders-query"_s, u"payment-orders-export"_s, u"payment_no"_s,
        u"payment_date"_s, u"收款方"_s, u"付款金额"_s, u"付款类型"_s, u"付款账户"_s, u"付款时间"_s};
    return s;
}

const ColumnMap &mapOf(const Side &side)
{
    return side.kind == Kind::Receipt ? records::receiptOrder() : records::paymentOrder();
}

// A period of a list filter as [from, to) in ms; 0/0 when none was chosen.
// With the picker's own value (dateRange) startDay and endDay are the
// midnights starting the first and the last chosen day, so the whole last
// day counts; without it endDay is the period's last moment, or the
// midnight ending it.
struct Span {
    qint64 from = 0;
    qint64 to = 0;
    bool isEmpty() const { return from == 0 && to == 0; }
};

Span readSpan(Payload &in)
{
    const qint64 start = in.time(u"startDay"_s, u"开始日期"_s);
    const qint64 end = in.time(u"endDay"_s, u"结束日期"_s);
    if (start == 0 && end == 0)
        return {};
    const QJsonValue range = in.raw().value(u"dateRange"_s);
    const bool picked
        = range.isArray() ? !range.toArray().isEmpty() : (range.isString() && !range.toString().isEmpty());
    qint64 to = end;
    if (end == 0)
        to = std::numeric_limits<qint64>::max();
    else if (picked)
        to = end + kDayMs;
    else if (companyTime(end).time() != QTime(0, 0))
        to = end + 1;
    return {start, to};
}

// The list's rows: state, keyword on number, party and maker, the period on
// the receipt's date; newest first.
CompanyQuery listQuery(
    CallContext &ctx, const Side &side, const QList<int> &states, const QString &keyword, const Span &span)
{
    CompanyQuery q(ctx.db(), u"settle_orders"_s, mapOf(side), ctx.companyId);
    q.where(u"t.kind = ?"_s, {side.kind == Kind::Receipt ? u"receipt"_s : u"payment"_s});
    if (!states.isEmpty())
        q.whereIn(u"t.state"_s, QVariantList(states.cbegin(), states.cend()));
    q.contains({u"t.settle_no"_s, u"t.party_name"_s, u"t.create_uname"_s}, keyword);
    if (!span.isEmpty())
        q.where(u"t.settle_date >= ? AND t.settle_date < ?"_s, {span.from, span.to});
    q.sortBy(u"t.settle_date"_s, true);
    return q;
}

// "settle/listReceiptOrders" / "settle/listPaymentOrders": the list page's
// {state ([0], [1] or ""), keyword, startDay, endDay, dateRange, pageNo,
// pageSize} (receipt-orders-query / payment-orders-query), or an order's
// settlement tab: {receiptId / paymentId: [id]} -> those of the ids that
// settle an order the member may read. -> data, totalCount.
Reply list(CallContext &ctx, const Side &side)
{
    Payload in(ctx.data);
    const bool byIds = in.has(side.idKey);
    const QStringList ids = in.texts(side.idKey, side.name, 200, 24);
    const QList<int> states = in.choices(u"state"_s, u"单据状态"_s, {0, 1});
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    const Span span = readSpan(in);
    const Paging paging = in.paging(10);
    if (!in.ok())
        return in.refusal();
    if (!byIds) {
        if (!ctx.holds({side.queryCode}))
            return forbidden();
        const auto page = listQuery(ctx, side, states, keyword, span).page(paging.pageNo, paging.pageSize);
        return Reply::list(page.data, page.totalCount);
    }
    const QStringList readable
        = ctx.holds({side.queryCode}) ? ids : settlement::readableByOrders(ctx.db(), *ctx.member, side.kind, ids);
    CompanyQuery q = listQuery(ctx, side, states, keyword, span);
    q.whereIn(u"t._id"_s, QVariantList(readable.cbegin(), readable.cend()));
    const auto page = q.page(paging.pageNo, paging.pageSize);
    return Reply::list(page.data, page.totalCount);
}

// "settle/exportReceiptOrders" / "settle/exportPaymentOrders": the list
// filter (paging ignored) -> fileUrl, fileName: the rows in the list's
// columns.
Reply exportList(CallContext &ctx, const Side &side)
{
    Payload in(ctx.data);
    const QList<int> states = in.choices(u"state"_s, u"单据状态"_s, {0, 1});
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    const Span span = readSpan(in);
    if (!in.ok())
        return in.refusal();
    static const QHash<int, QString> types{{10, u"销售收款"_s}, {11, u"销售退款"_s}, {20, u"采购付款"_s},
        {21, u"采购退款"_s}, {30, u"预收款"_s}, {40, u"预付款"_s}};
    const ColumnMap &map = mapOf(side);
    QList<QVariantList> rows;
    int n = 0;
    const bool receipt = side.kind == Kind::Receipt;
    for (const Row &r : listQuery(ctx, side, states, keyword, span).rows(exports::kMaxRows + 1)) {
        const QJsonObject rec = map.record(r);
        const QString money = (Decimal::fromDouble(rec.value(side.moneyKey).toDouble()) / Decimal(100)).toFixed(2);
        const QString party = rec.value(side.partyPrefix + u"_name"_s).toString();
        const QString state = rec.value(u"state"_s).toInt() == 1 ? u"已审核"_s : u"待审核"_s;
        const QString date = exports::dateTime(qint64(rec.value(side.dateField).toDouble()));
        QVariantList row{++n, rec.value(side.numberField).toString(), party, money,
            types.value(rec.value(u"settle_type"_s).toInt()), rec.value(u"account_name"_s).toString()};
        // The payment list shows its time before the state.
        if (receipt)
            row << state << rec.value(u"create_uname"_s).toString() << rec.value(u"approved_name"_s).toString() << date;
        else
            row << date << state << rec.value(u"create_uname"_s).toString() << rec.value(u"approved_name"_s).toString();
        rows.append(row);
    }
    QList<xlsx::Column> columns{{u"序号"_s, 8}, {u"单号"_s, 24}, {side.partyLabel, 28}, {side.moneyLabel, 14},
        {side.typeLabel, 12}, {side.accountLabel, 14}};
    if (receipt)
        columns << xlsx::Column{u"单据状态"_s, 10} << xlsx::Column{u"制单人"_s, 12} << xlsx::Column{u"审核人"_s, 12}
                << xlsx::Column{side.dateLabel, 20};
    else
        columns << xlsx::Column{side.dateLabel, 20} << xlsx::Column{u"单据状态"_s, 10} << xlsx::Column{u"制单人"_s, 12}
                << xlsx::Column{u"审核人"_s, 12};
    return exports::sheet(ctx.db(), {ctx.companyId, ctx.uid, ctx.baseUrl, side.name + u"列表"_s}, columns, rows);
}

// "settle/createReceiptOrders" {data: {payer_type, payer_id, payer_name,
// settle_type, orders_date, orders_no, orders_list, receipt_money,
// discount_money, account_id, remark}} / "settle/createPaymentOrders" {data:
// {payee_type, payee_id, payee_name, settle_type, payment_date, payment_no,
// orders_list, payment_money, discount_money, payment_type, remark}} ->
// data: the new id. orders_list rows: {orders_id, orders_type, settle_money
// (cents, > 0), remark}; the order figures the editor also sends are read
// again from the orders. Header: Idempotency-Key makes a replay answer the
// first call. Errors: invalid-param (fields, kinds, sums, an amount above an
// order's open amount naming the order), not-found (party, order),
// invalid-state (a voided order), conflict.
Reply create(CallContext &ctx, const Side &side)
{
    Payload top(ctx.data);
    if (!ctx.data.value(u"data"_s).isObject())
        top.fail(side.name + u"数据不能为空"_s);
    if (!top.ok())
        return top.refusal();
    Payload in = top.nested(ctx.data.value(u"data"_s).toObject(), {});
    settlement::Draft d;
    d.kind = side.kind;
    const QString partyLabel = side.kind == Kind::Receipt ? u"付款方"_s : u"收款方"_s;
    d.partyType = in.choice(side.partyPrefix + u"_type"_s, partyLabel + u"类型"_s, {1, 2}, 0);
    d.partyId = in.id(side.partyPrefix + u"_id"_s, partyLabel);
    d.settleType = in.choice(u"settle_type"_s, u"结算类型"_s, {10, 11, 20, 21, 30, 40}, 0);
    d.date = in.time(side.dateKey, side.dateLabel);
    d.number = in.text(side.numberKey, side.name + u"号"_s, 40);
    d.money = in.money(side.moneyKey, side.moneyLabel);
    d.discount = in.money(u"discount_money"_s, u"优惠金额"_s);
    d.account = in.choice(side.accountKey, side.accountLabel, {10, 11, 12, 13, 14, 19}, 0);
    d.remark = in.text(u"remark"_s, u"备注"_s, 600);
    const QJsonArray rows = in.array(u"orders_list"_s, u"源单"_s, settlement::kMaxRows);
    for (int i = 0; i < rows.size(); ++i) {
        Payload r = in.nested(rows[i].toObject(), u"源单["_s + QString::number(i + 1) + u"]"_s);
        if (!rows[i].isObject())
            r.fail(u"源单格式不正确"_s);
        settlement::Draft::Row row;
        row.ordersId = r.id(u"orders_id"_s, u"订单"_s);
        row.ordersType = r.text(u"orders_type"_s, u"单据类型"_s, 32);
        row.settleMoney = r.money(u"settle_money"_s, u"本次结算金额"_s);
        row.remark = r.text(u"remark"_s, u"备注"_s, 600);
        if (row.ordersId.isEmpty())
            r.fail(u"订单不能为空"_s);
        d.rows.append(row);
    }
    if (d.partyType == 0)
        in.fail(u"选择"_s + partyLabel);
    if (d.partyId.isEmpty())
        in.fail(u"选择"_s + partyLabel);
    if (d.settleType == 0)
        in.fail(u"选择"_s + (side.kind == Kind::Receipt ? u"收款类型"_s : u"付款类型"_s));
    if (d.date == 0)
        in.fail(u"请选择"_s + side.dateLabel);
    if (d.number.isEmpty())
        in.fail(side.name + u"号不能为空"_s);
    if (d.account == 0)
        in.fail(u"选择"_s + side.accountLabel);
    if (!in.ok())
        return in.refusal();
    d.digest = sha256Hex(QJsonDocument(ctx.data).toJson(QJsonDocument::Compact));
    return settlement::create(ctx.db(), *ctx.member, std::move(d), ctx.idempotencyKey);
}

// The id of a detail, approval or void payload.
std::optional<QString> settleId(CallContext &ctx, const Side &side, Reply *refusal)
{
    Payload in(ctx.data);
    const QString id = in.id(side.idKey, side.name);
    if (id.isEmpty())
        in.fail(side.name + u"不能为空"_s);
    if (!in.ok()) {
        *refusal = in.refusal();
        return std::nullopt;
    }
    return id;
}

template <Reply (*Action)(Database &, const Membership &, Kind, const QString &)>
Reply byId(CallContext &ctx, const Side &side)
{
    Reply refusal;
    auto id = settleId(ctx, side, &refusal);
    if (!id)
        return refusal;
    return Action(ctx.db(), *ctx.member, side.kind, *id);
}

// "settle/listStoreSettleStats" / "settle/listSupplierSettleStats"
// {settleType (ignored), state (ignored), keyword, startDay, endDay,
// dateRange, pageNo, pageSize} -> data [{store | supplier: {name, contact,
// telephone}, net_should_amount, net_actual_amount, net_discount_amount,
// net_unsettle_amount, prev_unsettle_amount}], totalCount. The period is the
// current year when none is sent; parties with activity in it, the largest
// open balance first.
Reply stats(CallContext &ctx, settlement::Party party)
{
    Payload in(ctx.data);
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    const Span span = readSpan(in);
    const Paging paging = in.paging(15);
    if (!in.ok())
        return in.refusal();
    settlement::Period period;
    if (span.isEmpty() || span.to == std::numeric_limits<qint64>::max()) {
        const QDate today = settlement::dayOf(nowMs());
        period.first = span.isEmpty() ? QDate(today.year(), 1, 1) : settlement::dayOf(span.from);
        period.last = QDate(today.year(), 12, 31);
    } else {
        period.first = settlement::dayOf(span.from);
        period.last = settlement::dayOf(span.to - 1);
    }
    return settlement::balances(ctx.db(), *ctx.member, party, period, keyword, paging.pageNo, paging.pageSize);
}

} // namespace

void registerSettleActions(QList<ActionSpec> &table)
{
    const Side &r = receipts();
    const Side &p = payments();
    setHandler(table, u"settle/listReceiptOrders"_s, [&r](CallContext &c) { return list(c, r); });
    setHandler(table, u"settle/listPaymentOrders"_s, [&p](CallContext &c) { return list(c, p); });
    setHandler(table, u"settle/exportReceiptOrders"_s, [&r](CallContext &c) { return exportList(c, r); });
    setHandler(table, u"settle/exportPaymentOrders"_s, [&p](CallContext &c) { return exportList(c, p); });
    setHandler(table, u"settle/createReceiptOrders"_s, [&r](CallContext &c) { return create(c, r); });
    setHandler(table, u"settle/createPaymentOrders"_s, [&p](CallContext &c) { return create(c, p); });
    // {receiptId / paymentId} -> data: the record with orders_list, each row
    // with the order's amount due and its settlement state after the row.
    setHandler(table, u"settle/getReceiptOrdersDetail"_s, [&r](CallContext &c) { return byId<settlement::get>(c, r); });
    setHandler(table, u"settle/getPaymentOrdersDetail"_s, [&p](CallContext &c) { return byId<settlement::get>(c, p); });
    // {receiptId / paymentId} -> nothing. Approval books the rows into the
    // orders and the party's balance (invalid-state when not pending); a
    // void releases a pending one's reservations or reverses an approved
    // one's booking, then removes it.
    setHandler(
        table, u"settle/approvedReceiptOrders"_s, [&r](CallContext &c) { return byId<settlement::approve>(c, r); });
    setHandler(
        table, u"settle/approvedPaymentOrders"_s, [&p](CallContext &c) { return byId<settlement::approve>(c, p); });
    setHandler(table, u"settle/deleteReceiptOrders"_s, [&r](CallContext &c) { return byId<settlement::remove>(c, r); });
    setHandler(table, u"settle/deletePaymentOrders"_s, [&p](CallContext &c) { return byId<settlement::remove>(c, p); });
    setHandler(
        table, u"settle/listStoreSettleStats"_s, [](CallContext &c) { return stats(c, settlement::Party::Customer); });
    setHandler(table, u"settle/listSupplierSettleStats"_s,
        [](CallContext &c) { return stats(c, settlement::Party::Supplier); });
}

} // namespace mercavo::server
