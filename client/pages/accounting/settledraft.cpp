/*
 * Implements the settlement logic that needs no widgets. Two static Flavor tables give the receipt
 * and payment pages their keys, actions and wording, and code-table lookups turn a counterparty
 * kind into settlement kinds. Picked orders become source rows whose open amount seeds each row's
 * amount. The row sums then drive the actual amount, the discount, the pre-save check and the
 * record built for the create action. Money travels as Decimal cents: cents() reads JSON numbers
 * or numeric text, and centsJson() writes them back rounded to one decimal.
 */
#include "client/pages/accounting/settledraft.h"

#include "client/base/codetables.h"
#include "client/base/formatting.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::settle {

namespace {

// Builds the receipt flavor, with payer keys, receipt wording and customers as the default
// counterparty. Its number and date keys differ between what is sent (orders_no, orders_date) and
// what is read (receipt_no, receipt_date), so both sets are kept.
Flavor makeReceipt()
{
    Flavor f;
    f.direction = Direction::Receipt;
    f.type = u"receipt"_s;
    f.prefix = u"SKD"_s;
    f.path = u"/accounting/receipt"_s;
    f.codePrefix = u"receipt-orders"_s;
    f.listAction = u"settle/listReceiptOrders"_s;
    f.exportAction = u"settle/exportReceiptOrders"_s;
    f.createAction = u"settle/createReceiptOrders"_s;
    f.detailAction = u"settle/getReceiptOrdersDetail"_s;
    f.approveAction = u"settle/approvedReceiptOrders"_s;
    f.deleteAction = u"settle/deleteReceiptOrders"_s;
    f.idKey = u"receiptId"_s;
    f.partyTypeKey = u"payer_type"_s;
    f.partyIdKey = u"payer_id"_s;
    f.partyNameKey = u"payer_name"_s;
    f.dateKey = u"orders_date"_s;
    f.noKey = u"orders_no"_s;
    f.moneyKey = u"receipt_money"_s;
    f.accountKey = u"account_id"_s;
    f.readNoKey = u"receipt_no"_s;
    f.readDateKey = u"receipt_date"_s;
    f.readAccountKey = u"receipt_type"_s;
    f.defaultPartyType = Customer;
    f.defaultKind = 10;
    f.name = u"收款单"_s;
    f.partyLabel = u"付款方"_s;
    f.timeLabel = u"收款时间"_s;
    f.kindLabel = u"收款类型"_s;
    f.moneyLabel = u"收款金额"_s;
    f.actualLabel = u"实收金额"_s;
    f.accountLabel = u"收款账户"_s;
    f.rowMoneyLabel = u"本次收款金额"_s;
    f.capToast = u"当前订单收款金额大于待收金额，已自动更正。"_s;
    f.overToast = u"收款单金额(含优惠金额)不能大于待收金额"_s;
    f.mismatchToast = u"收款金额(含优惠金额)必须与明细行收款总额一致，请修改后重新提交。"_s;
    f.discountTip = u"自动将“源单应收合计 - 实收金额”的差额填入优惠金额。"_s;
    f.remarkPlaceholder = u"请输入内容"_s;
    return f;
}

// Builds the payment flavor, which mirrors the receipt one with payee keys and suppliers as the
// default. Here the sent and read keys coincide, and the account goes out under payment_type
// rather than account_id.
Flavor makePayment()
{
    Flavor f;
    f.direction = Direction::Payment;
    f.type = u"payment"_s;
    f.prefix = u"FKD"_s;
    f.path = u"/accounting/payment"_s;
    f.codePrefix = u"payment-orders"_s;
    f.listAction = u"settle/listPaymentOrders"_s;
    f.exportAction = u"settle/exportPaymentOrders"_s;
    f.createAction = u"settle/createPaymentOrders"_s;
    f.detailAction = u"settle/getPaymentOrdersDetail"_s;
    f.approveAction = u"settle/approvedPaymentOrders"_s;
    f.deleteAction = u"settle/deletePaymentOrders"_s;
    f.idKey = u"paymentId"_s;
    f.partyTypeKey = u"payee_type"_s;
    f.partyIdKey = u"payee_id"_s;
    f.partyNameKey = u"payee_name"_s;
    f.dateKey = u"payment_date"_s;
    f.noKey = u"payment_no"_s;
    f.moneyKey = u"payment_money"_s;
    f.accountKey = u"payment_type"_s;
    f.readNoKey = u"payment_no"_s;
    f.readDateKey = u"payment_date"_s;
    f.readAccountKey = u"payment_type"_s;
    f.defaultPartyType = Supplier;
    f.defaultKind = 20;
    f.name = u"付款单"_s;
    f.partyLabel = u"收款方"_s;
    f.timeLabel = u"付款时间"_s;
    f.kindLabel = u"付款类型"_s;
    f.moneyLabel = u"付款金额"_s;
    f.actualLabel = u"实付金额"_s;
    f.accountLabel = u"付款方式"_s;
    f.rowMoneyLabel = u"本次付款金额"_s;
    f.capToast = u"当前订单付款金额大于待付金额，已自动更正。"_s;
    f.overToast = u"付款单金额(含优惠金额)不能大于待付金额"_s;
    f.mismatchToast = u"付款金额(含优惠金额)必须与明细行付款总额一致，请修改后重新提交。"_s;
    f.discountTip = u"自动将“源单应付合计 - 实付金额”的差额填入优惠金额。"_s;
    f.remarkPlaceholder = u"请填写备注信息"_s;
    return f;
}

// Treats absent values, null and whitespace-only strings alike, so cents() and sourceRow() read
// them as zero or fall back to another key. A numeric 0 is not blank.
bool isBlank(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty());
}

} // namespace

// Each flavor is built once on first call and lives for the rest of the program, so callers may
// keep the returned reference. Any direction other than Receipt yields the payment flavor.
const Flavor &flavor(Direction direction)
{
    static const Flavor receipt = makeReceipt();
    static const Flavor payment = makePayment();
    return direction == Direction::Receipt ? receipt : payment;
}

QList<Kind> kindsFor(const Flavor &flavor, int partyType)
{
    // Only Customer maps to "store" and only Supplier to "supplier". Any other party type gives an
    // empty target, which matches only table entries whose target is empty or absent.
    const QString target = partyType == Customer ? u"store"_s : partyType == Supplier ? u"supplier"_s : QString();
    QList<Kind> out;
    // Filters the settlement-type table by the flavor's type and the target, keeps table order,
    // and resolves each kind's source-order type through refOrdersType.
    for (const codes::CodeEntry &e : codes::settleOrdersTypes()) {
        if (e.value(u"type"_s).toString() != flavor.type || e.value(u"target"_s).toString() != target)
            continue;
        const int value = e.value(u"value"_s).toInt();
        out.append({value, e.value(u"name"_s).toString(), refOrdersType(value)});
    }
    return out;
}

int firstKind(const Flavor &flavor, int partyType)
{
    const QList<Kind> kinds = kindsFor(flavor, partyType);
    // 0 means the party type offers no kinds. Since hasSourceOrders(0) is true, the create page
    // still shows the rows for it.
    return kinds.isEmpty() ? 0 : kinds.first().value;
}

bool hasSourceOrders(int kind)
{
    // Kinds 30 and 40 are the advances; every other value, including 0 and unknown ones, counts as
    // settling source orders.
    return kind != 30 && kind != 40;
}

QString refOrdersType(int kind)
{
    if (!hasSourceOrders(kind))
        return {};
    // Returns the refOrdersType column of the table entry whose value equals the kind.
    return codes::keyText(codes::settleOrdersTypes(), kind, u"value"_s, u"refOrdersType"_s);
}

// A blank value gives a default Decimal and a number goes through fromDouble. Trimmed text goes
// through fromString. Booleans, arrays and objects give NaN, which callers test for.
Decimal cents(const QJsonValue &value)
{
    if (isBlank(value))
        return Decimal();
    if (value.isDouble())
        return Decimal::fromDouble(value.toDouble());
    if (value.isString())
        return Decimal::fromString(value.toString().trimmed());
    return Decimal::nan();
}

QJsonValue centsJson(const Decimal &c)
{
    // Cents carry one decimal at most; as a JSON number that is exact enough
    // to read back to the same tenth.
    return c.rounded(1).toDouble();
}

// Builds one editor row from an order. The id, number and date are copied, and the goods count is
// taken from goods_total_count or else total_goods_count. Every money field passes through
// cents/centsJson, so blank values become 0.
QJsonObject sourceRow(const QJsonObject &order, const QString &ordersType)
{
    QJsonObject row;
    row.insert(u"orders_id"_s, order.value(u"_id"_s));
    row.insert(u"orders_no"_s, order.value(u"orders_no"_s));
    row.insert(u"orders_date"_s, order.value(u"orders_date"_s));
    row.insert(u"orders_type"_s, ordersType);
    const QJsonValue count = isBlank(order.value(u"goods_total_count"_s)) ? order.value(u"total_goods_count"_s)
                                                                          : order.value(u"goods_total_count"_s);
    // A count absent under both keys is written as 0, while a null one is kept as null.
    row.insert(u"orders_goods_cnt"_s, count.isUndefined() ? QJsonValue(0) : count);
    row.insert(u"orders_total_money"_s, centsJson(cents(order.value(u"orders_total_money"_s))));
    row.insert(u"settled_state"_s,
        order.value(u"settle_state"_s).isUndefined() ? QJsonValue(0) : order.value(u"settle_state"_s));
    const Decimal settled = cents(order.value(u"settle_money"_s));
    const Decimal chargeoff = cents(order.value(u"settle_chargeoff_money"_s));
    row.insert(u"settled_money"_s, centsJson(settled));
    row.insert(u"settled_discount_money"_s, centsJson(cents(order.value(u"settle_discount_money"_s))));
    row.insert(u"settled_chargeoff_money"_s, centsJson(chargeoff));
    // The open amount as the back end states it; an order read without it
    // is open by its amount due less what is settled.
    Decimal open;
    if (!isBlank(order.value(u"unsettle_money"_s))) {
        open = cents(order.value(u"unsettle_money"_s));
    } else {
        // Example: should_settle_money 1000, settle_money 300 and settle_chargeoff_money 200 give
        // an open amount of 500 cents. Without should_settle_money, the order total is used in its
        // place.
        const QJsonValue due = !isBlank(order.value(u"should_settle_money"_s)) ? order.value(u"should_settle_money"_s)
                                                                               : order.value(u"orders_total_money"_s);
        open = cents(due) - settled - chargeoff;
    }
    // A NaN or negative result, from non-numeric text or an over-settled order, is clamped to
    // zero, so rows never carry a negative open amount.
    if (open.isNaN() || open.isNegative())
        open = Decimal();
    row.insert(u"unsettle_money"_s, centsJson(open));
    // The row amount starts at the full open amount, stored both as cents and as yuan text for the
    // amount box.
    row.insert(u"settle_money"_s, centsJson(open));
    row.insert(u"settle_money_val"_s, cent2yuan(open));
    row.insert(u"remark"_s, u""_s);
    return row;
}

// Takes the rows by value and returns the extended copy. Skipped orders are those without an _id,
// those whose id is already in the rows and those repeated within picked, so a resubmitted
// selection adds no duplicates.
QList<QJsonObject> appendRows(QList<QJsonObject> rows, const QList<QJsonObject> &picked, const QString &ordersType)
{
    QSet<QString> present;
    for (const QJsonObject &r : std::as_const(rows))
        present.insert(r.value(u"orders_id"_s).toString());
    for (const QJsonObject &order : picked) {
        const QString id = order.value(u"_id"_s).toString();
        if (id.isEmpty() || present.contains(id))
            continue;
        present.insert(id);
        rows.append(sourceRow(order, ordersType));
    }
    return rows;
}

// Returns the ids in row order, which the picker receives as orders it must not offer again.
QStringList rowIds(const QList<QJsonObject> &rows)
{
    QStringList ids;
    for (const QJsonObject &r : rows)
        ids.append(r.value(u"orders_id"_s).toString());
    return ids;
}

QString shownYuan(const Flavor &flavor, const QJsonValue &c)
{
    // Receipts use cent2yuan's formatting, while payments always show two decimals. For example
    // 12345 cents shows as 123.45, and NaN shows as 0.00.
    if (flavor.direction == Direction::Receipt)
        return cent2yuan(c);
    const Decimal value = cents(c);
    return (value.isNaN() ? Decimal() : value / 100).toFixed(2);
}

Confirmed confirmAmount(const Flavor &flavor, const QJsonObject &row, const QString &typedYuan)
{
    Confirmed out;
    out.row = row;
    Decimal amount = yuan2cent(typedYuan.trimmed());
    if (amount.isNaN() || amount <= Decimal())
        amount = 1;
    const Decimal open = cents(row.value(u"unsettle_money"_s));
    // The cap runs after the one-cent floor. For example, typing 50.00 on a row open for 3000
    // cents gives 3000 with capped set, and a row open for 0 ends at 0 and is also marked capped.
    if (amount > open) {
        amount = open;
        out.capped = true;
    }
    // Both the cents and the displayed text are rewritten from the rounded cents, so what the box
    // shows matches what the sums add up.
    out.row.insert(u"settle_money"_s, centsJson(amount));
    out.row.insert(u"settle_money_val"_s, shownYuan(flavor, centsJson(amount)));
    return out;
}

Decimal settleSum(const QList<QJsonObject> &rows)
{
    Decimal sum;
    for (const QJsonObject &r : rows)
        sum += cents(r.value(u"settle_money"_s));
    return sum;
}

Decimal unsettleSum(const QList<QJsonObject> &rows)
{
    Decimal sum;
    for (const QJsonObject &r : rows)
        sum += cents(r.value(u"unsettle_money"_s));
    return sum;
}

namespace {
// Reads a yuan box as cents and turns a NaN result into zero, so actualAmount, discountFor and
// buildRecord never carry NaN from a box.
Decimal yuanBox(const QString &text)
{
    const Decimal c = yuan2cent(text.trimmed());
    return c.isNaN() ? Decimal() : c;
}
} // namespace

// Example: rows summing 10000 cents with a discount box of 15.00 give 8500 cents, shown through
// cent2yuan; a discount larger than the rows gives a negative amount.
QString actualAmount(const QList<QJsonObject> &rows, const QString &discountYuan)
{
    return cent2yuan(settleSum(rows) - yuanBox(discountYuan));
}

// Example: rows summing 10000 cents and an actual amount of 80.00 give a discount of 2000 cents,
// while an actual amount of 120.00 gives "0.00".
QString discountFor(const QList<QJsonObject> &rows, const QString &actualYuan)
{
    const Decimal d = settleSum(rows) - yuanBox(actualYuan);
    return d.isNegative() ? u"0.00"_s : cent2yuan(d);
}

std::optional<QString> checkAmounts(const Flavor &flavor, const Header &header, const QList<QJsonObject> &rows)
{
    // Advances skip every check, because they send no rows and no discount.
    if (!hasSourceOrders(header.kind))
        return std::nullopt;
    if (rows.isEmpty())
        return u"待结算订单不能为空"_s;
    const Decimal discount = yuan2cent(header.discountYuan.trimmed());
    if (discount.isNaN() || discount.isNegative())
        return u"优惠金额不能小于0"_s;
    // d is the rows minus (actual + discount), in cents, and unlike in buildRecord an unparsable
    // actual amount leaves d as NaN. Example: rows of 10000 with actual 80.00 and discount 20.00
    // give 0 and pass. The same rows with actual 90.00 give -1000 and the over toast.
    const Decimal d = settleSum(rows) - (yuan2cent(header.actualYuan.trimmed()) + discount);
    if (d.isNaN())
        return flavor.mismatchToast;
    // A negative d means the boxes exceed the rows, which gets the over toast. A positive
    // remainder gets the mismatch toast.
    if (d.isNegative())
        return flavor.overToast;
    if (!d.isZero())
        return flavor.mismatchToast;
    return std::nullopt;
}

// The party, date, number, money and account keys come from the flavor. settle_type, orders_list,
// discount_money and remark use names shared by both directions.
QJsonObject buildRecord(const Flavor &flavor, const Header &header, const QList<QJsonObject> &rows)
{
    QJsonObject r;
    r.insert(flavor.partyTypeKey, header.partyType);
    r.insert(flavor.partyIdKey, header.partyId);
    r.insert(flavor.partyNameKey, header.partyName);
    r.insert(u"settle_type"_s, header.kind);
    r.insert(flavor.dateKey, header.at.toMSecsSinceEpoch());
    r.insert(flavor.noKey, documentNumberToSecond(flavor.prefix, header.at));
    QJsonArray list;
    // Advances send an empty orders_list and a discount of 0, whatever the boxes hold.
    if (hasSourceOrders(header.kind))
        for (const QJsonObject &row : rows)
            list.append(row);
    r.insert(u"orders_list"_s, list);
    // The actual amount goes out as cents, and as zero when the box does not parse.
    r.insert(flavor.moneyKey, centsJson(yuanBox(header.actualYuan)));
    r.insert(
        u"discount_money"_s, hasSourceOrders(header.kind) ? centsJson(yuanBox(header.discountYuan)) : QJsonValue(0));
    r.insert(flavor.accountKey, header.account);
    r.insert(u"remark"_s, header.remark);
    return r;
}

// Receipts settle sales and purchase refunds, while payments settle sales refunds and purchases.
// Each case gives the load action, the counterparty kind and settlement kind to select, and the
// order keys holding the counterparty's id and record. Any other pairing yields nothing, and the
// editor then ignores the query.
std::optional<Prefill> prefillFor(const Flavor &flavor, const QString &ordersType)
{
    const bool receipt = flavor.direction == Direction::Receipt;
    if (receipt && ordersType == u"sales")
        return Prefill{u"orders/getOrders"_s, Customer, 10, u"receiver_id"_s, u"receiver"_s};
    if (receipt && ordersType == u"purchase-refund")
        return Prefill{u"purchase/getRefundOrders"_s, Supplier, 21, u"supplier_id"_s, u"supplier"_s};
    if (!receipt && ordersType == u"sales-refund")
        return Prefill{u"orders/getRefundOrders"_s, Customer, 11, u"store_id"_s, u"store"_s};
    if (!receipt && ordersType == u"purchase")
        return Prefill{u"purchase/getOrders"_s, Supplier, 20, u"supplier_id"_s, u"supplier"_s};
    return std::nullopt;
}

} // namespace mercavo::settle
