/*
 * Converts between a stored purchase order and the page's Form. load reads a record, turning money
 * into yuan with positiveYuan and the lines with linesInYuan. savedOrder writes the form back in
 * cents with centsOf and savedLines. newOrderNumber builds a number with the "CGD" prefix, and
 * supplierOf trims a supplier record to the keys an order keeps.
 */
#include "client/pages/purchasing/purchaseorderdraft.h"

#include "client/base/formatting.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::purchaseorder {

using orderlines::centsOf;
using orderlines::positiveYuan;

QJsonObject supplierOf(const QJsonObject &supplier)
{
    QJsonObject out;
    // Only keys that are present are copied, so a missing key stays absent rather than becoming
    // null.
    for (const QString &key : {u"_id"_s, u"name"_s, u"contact"_s, u"telephone"_s, u"address"_s})
        if (supplier.contains(key))
            out.insert(key, supplier.value(key));
    return out;
}

Form load(const QJsonObject &r, QJsonArray *lines)
{
    Form f;
    f.supplierId = r.value(u"supplier_id"_s).toString();
    f.supplier = r.value(u"supplier"_s).toObject();
    // The date is read as a double and truncated to whole milliseconds. A missing date gives 0,
    // which the entry page treats as having no date.
    f.ordersDate = qint64(r.value(u"orders_date"_s).toDouble());
    f.ordersNo = r.value(u"orders_no"_s).toString();
    f.remark = r.value(u"remark"_s).toString();
    f.createRemark = r.value(u"create_remark"_s).toString();
    f.createUname = r.value(u"create_uname"_s).toString();
    f.ordersTotalMoney = positiveYuan(r.value(u"orders_total_money"_s));
    f.ordersExtendFee = positiveYuan(r.value(u"orders_extend_fee"_s));
    f.ordersDiscountMoney = positiveYuan(r.value(u"orders_discount_money"_s));
    f.loadedGoodsDiscount = positiveYuan(r.value(u"goods_discount_money"_s));
    const QJsonValue count = r.value(u"goods_total_count"_s);
    // goods_total_count is used only when it is a number. Otherwise, for example when it is
    // missing or the string "3", orders_goods_count is read instead.
    f.goodsTotalCount = orderlines::number(count.isDouble() ? count : r.value(u"orders_goods_count"_s));
    // With a null `lines`, only the form is read.
    if (lines)
        *lines = orderlines::linesInYuan(r.value(u"orders_goods"_s).toArray(), orderlines::LineKind::purchase());
    return f;
}

QString newOrderNumber(const QDateTime &at)
{
    return documentNumber(u"CGD"_s, at);
}

QJsonObject savedOrder(const Form &f, const QJsonArray &lines, bool editing)
{
    // orders_type is always 1. The remark goes out under both "remark" and "orders_remark".
    // create_uname is empty for a new order.
    QJsonObject o{{u"orders_type"_s, 1}, {u"orders_no"_s, f.ordersNo}, {u"orders_date"_s, double(f.ordersDate)},
        {u"supplier_id"_s, f.supplierId}, {u"supplier"_s, f.supplier}, {u"remark"_s, f.remark},
        {u"orders_remark"_s, f.remark},
        {u"orders_goods"_s, orderlines::savedLines(lines, orderlines::LineKind::purchase())},
        {u"goods_total_count"_s, f.goodsTotalCount}, {u"goods_total_money"_s, centsOf(f.goodsTotalMoney)},
        {u"orders_discount_money"_s, centsOf(f.ordersDiscountMoney)},
        {u"orders_extend_fee"_s, centsOf(f.ordersExtendFee)}, {u"orders_total_money"_s, centsOf(f.ordersTotalMoney)},
        {u"create_uname"_s, editing ? f.createUname : QString()}};
    // Only an edited order sends back create_remark and the goods discount it was loaded with. A
    // new order sends neither key.
    if (editing) {
        o.insert(u"create_remark"_s, f.createRemark);
        o.insert(u"goods_discount_money"_s, centsOf(f.loadedGoodsDiscount));
    }
    return o;
}

} // namespace mercavo::purchaseorder
