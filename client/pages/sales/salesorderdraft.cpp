/*
 * Converts a sales order between its stored record and the editor's Form and line arrays. load()
 * reads a record into a Form, falling back to alternative keys and to other totals where a value
 * is unset, and gives the lines in yuan through its optional out parameter. savedOrder() turns a
 * Form and its lines back into a record with money in cents. receiverOf() and openPrepareLines()
 * prepare the receiver and the still-open lines of an order being made from another record.
 */
#include "client/pages/sales/salesorderdraft.h"

#include "client/base/formatting.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::salesorder {

namespace {

bool isSet(const QJsonValue &v)
{
    // A value counts as set unless it is missing, null, an empty text or the number 0; booleans,
    // arrays and objects always count.
    if (v.isUndefined() || v.isNull())
        return false;
    if (v.isString())
        return !v.toString().isEmpty();
    if (v.isDouble())
        return v.toDouble() != 0;
    return true;
}

QJsonValue firstOf(const QJsonValue &a, const QJsonValue &b)
{
    // Takes the first value only when it is set, so a 0 or "" in the first key falls through to
    // the second.
    return isSet(a) ? a : b;
}

double centsNumber(const QJsonValue &v)
{
    return orderlines::number(v);
}

// Cents to yuan, 0 where missing.
QString yuan(const QJsonValue &cents)
{
    return isSet(cents) ? cent2yuan(cents) : u"0.00"_s;
}

using orderlines::centsOf;

} // namespace

QJsonObject receiverOf(const QJsonObject &customer)
{
    QJsonObject out;
    // Keys missing from the customer are left out rather than stored as null.
    for (const QString &key : {u"_id"_s, u"name"_s, u"contact"_s, u"telephone"_s, u"address"_s, u"sale_grade"_s})
        if (customer.contains(key))
            out.insert(key, customer.value(key));
    return out;
}

QJsonArray openPrepareLines(const QJsonArray &lines)
{
    QJsonArray out;
    for (const QJsonValue &v : lines) {
        QJsonObject line = v.toObject();
        // Lines that record a sold quantity keep only the rest: goods_cnt 10 with sales_goods_cnt
        // 4 becomes 6, while 3 with 5 becomes 0.
        if (isSet(line.value(u"sales_goods_cnt"_s))) {
            const double open
                = orderlines::number(line.value(u"goods_cnt"_s)) - orderlines::number(line.value(u"sales_goods_cnt"_s));
            line.insert(u"goods_cnt"_s, std::max(0.0, open));
        }
        // Lines left with nothing to sell are dropped from the result.
        if (orderlines::number(line.value(u"goods_cnt"_s)) > 0)
            out.append(line);
    }
    return out;
}

Form load(const QJsonObject &r, QJsonArray *lines)
{
    Form f;
    f.loaded = true;
    f.receiverId = firstOf(r.value(u"receiver_id"_s), r.value(u"store_id"_s)).toString();
    f.receiver = firstOf(r.value(u"receiver"_s), r.value(u"store"_s)).toObject();
    // The stored millisecond date is truncated to a whole number; a missing date gives 0.
    f.ordersDate = qint64(r.value(u"orders_date"_s).toDouble());
    f.ordersNo = r.value(u"orders_no"_s).toString();
    f.ordersRemark = r.value(u"orders_remark"_s).toString();
    f.createRemark = r.value(u"create_remark"_s).toString();
    f.createUname = r.value(u"create_uname"_s).toString();
    f.prepareId = r.value(u"prepare_id"_s).toString();
    f.saleManId = r.value(u"sale_manid"_s).toString();
    f.ordersTotalMoney = yuan(r.value(u"orders_total_money"_s));
    f.ordersExtendFee = yuan(r.value(u"orders_extend_fee"_s));
    f.ordersDiscountMoney = yuan(r.value(u"orders_discount_money"_s));
    f.goodsTotalCount = orderlines::number(firstOf(r.value(u"goods_total_count"_s), r.value(u"orders_goods_count"_s)));
    // A missing or non-positive goods amount falls back to the order total, and the goods total
    // below falls back in turn to that amount.
    f.goodsOriginalMoney = centsNumber(r.value(u"goods_original_money"_s)) > 0
        ? cent2yuan(r.value(u"goods_original_money"_s))
        : f.ordersTotalMoney;
    f.goodsDiscountMoney = centsNumber(r.value(u"goods_discount_money"_s)) > 0
        ? cent2yuan(r.value(u"goods_discount_money"_s))
        : u"0.00"_s;
    f.goodsTotalMoney = centsNumber(r.value(u"goods_total_money"_s)) > 0 ? cent2yuan(r.value(u"goods_total_money"_s))
                                                                         : f.goodsOriginalMoney;
    // The lines are converted only when the caller passes somewhere to put them.
    if (lines)
        *lines = orderlines::linesInYuan(r.value(u"orders_goods"_s).toArray(), orderlines::LineKind::sales());
    return f;
}

QString newOrderNumber(const QDateTime &at)
{
    return documentNumber(u"XSD"_s, at);
}

QJsonObject savedOrder(const Form &f, const QJsonArray &lines, bool begunEmpty)
{
    const QJsonArray saved = orderlines::savedLines(lines, orderlines::LineKind::sales());
    // Each yuan text of the form is stored in cents through centsOf.
    QJsonObject o{{u"orders_type"_s, 1}, {u"orders_date"_s, double(f.ordersDate)}, {u"receiver_id"_s, f.receiverId},
        {u"receiver"_s, f.receiver}, {u"orders_remark"_s, f.ordersRemark}, {u"create_remark"_s, f.createRemark},
        {u"sale_manid"_s, f.saleManId}, {u"create_uname"_s, f.createUname}, {u"orders_no"_s, f.ordersNo},
        {u"orders_goods"_s, saved}, {u"goods_total_count"_s, f.goodsTotalCount},
        {u"goods_original_money"_s, centsOf(f.goodsOriginalMoney)},
        {u"goods_discount_money"_s, centsOf(f.goodsDiscountMoney)},
        {u"goods_total_money"_s, centsOf(f.goodsTotalMoney)},
        {u"orders_discount_money"_s, centsOf(f.ordersDiscountMoney)},
        {u"orders_extend_fee"_s, centsOf(f.ordersExtendFee)}, {u"orders_total_money"_s, centsOf(f.ordersTotalMoney)}};
    // The prepare id is stored only when the order has one.
    if (!f.prepareId.isEmpty())
        o.insert(u"prepare_id"_s, f.prepareId);
    // An order that was begun empty sends both spellings of the identifier list as empty arrays.
    if (begunEmpty) {
        o.insert(u"orders_identifys"_s, QJsonArray());
        o.insert(u"ordersIdentifys"_s, QJsonArray());
    }
    return o;
}

} // namespace mercavo::salesorder
