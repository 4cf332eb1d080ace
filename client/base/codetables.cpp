/*
 * Builds the fixed code tables as function-local statics, each created on its first call and
 * returned by reference. Also offers lookups over them. Small builders make the entries and add
 * optional fields only when their text is non-empty, so an absent field reads as undefined.
 * allTables pairs each upper-case name with its accessor for table() and tableNames(). find,
 * typeName, keyValue and keyText all walk a table in order through sameKey, so the first matching
 * entry wins.
 */
#include "client/base/codetables.h"

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::codes {

namespace {

CodeEntry state(int value, const QString &name, const QString &next = QString())
{
    // The -1 states are built without `next`, so keyValue for their next field yields an undefined
    // value.
    CodeEntry e{{u"value"_s, value}, {u"name"_s, name}};
    if (!next.isEmpty())
        e.insert(u"next"_s, next);
    return e;
}

CodeEntry named(const QJsonValue &value, const QString &name)
{
    // Takes a JSON value so an entry's value may be a number or text; the first deliveryTypes
    // entry uses text.
    return CodeEntry{{u"value"_s, value}, {u"name"_s, name}};
}

CodeEntry settleType(int value, const QString &name, const QString &type, const QString &target,
                     const QString &refOrdersType, const QString &desc = QString())
{
    // Optional fields are added only when non-empty, so absent ones read as undefined rather than
    // as empty text.
    CodeEntry e = named(value, name);
    e.insert(u"type"_s, type);
    if (!target.isEmpty())
        e.insert(u"target"_s, target);
    if (!refOrdersType.isEmpty())
        e.insert(u"refOrdersType"_s, refOrdersType);
    if (!desc.isEmpty())
        e.insert(u"desc"_s, desc);
    return e;
}

CodeEntry prop(const QString &code, const QString &name, const QStringList &values)
{
    // The choices are stored as a JSON array of strings under `values`.
    return CodeEntry{{u"code"_s, code}, {u"name"_s, name}, {u"values"_s, QJsonArray::fromStringList(values)}};
}

} // namespace

const CodeTable &ordersStates()
{
    // A function-local static is built once on the first call, with thread-safe initialisation,
    // and the reference stays valid for the program's life. Entries keep the listed order, so
    // iteration puts 9 after 4 and -1 last.
    static const CodeTable t{state(0, u"已制单"_s, u"待审核"_s), state(1, u"已审核"_s, u"待出库"_s),
                             state(2, u"已出库"_s, u"待发货"_s), state(3, u"已发货"_s, u"待签收"_s),
                             state(4, u"已签收"_s, u"已签收"_s), state(9, u"已完成"_s, u"已完成"_s),
                             state(-1, u"已废弃"_s)};
    return t;
}

const CodeTable &ordersRefundStates()
{
    static const CodeTable t{state(0, u"已制单"_s, u"待审核"_s), state(1, u"已审核"_s, u"待入库"_s),
                             state(2, u"已入库"_s, u"已入库"_s), state(9, u"已完成"_s, u"已完成"_s),
                             state(-1, u"已废弃"_s)};
    return t;
}

const CodeTable &prepareOrdersStates()
{
    static const CodeTable t{state(0, u"已下单"_s, u"待审核"_s), state(1, u"已审核"_s, u"待处理"_s),
                             state(2, u"部分转销售"_s, u"部分转销售"_s), state(3, u"已转销售"_s, u"待完成"_s),
                             state(9, u"已完成"_s, u"已完成"_s), state(-1, u"已关闭"_s)};
    return t;
}

const CodeTable &purchaseOrdersStates()
{
    static const CodeTable t{state(0, u"已制单"_s, u"待审核"_s), state(1, u"已审核"_s, u"待入库"_s),
                             state(2, u"已入库"_s, u"待完成"_s), state(9, u"已完成"_s, u"已完成"_s),
                             state(-1, u"已废弃"_s)};
    return t;
}

const CodeTable &purchaseRefundStates()
{
    static const CodeTable t{state(0, u"已制单"_s, u"待审核"_s), state(1, u"已审核"_s, u"待出库"_s),
                             state(2, u"已出库"_s, u"已出库"_s), state(9, u"已完成"_s, u"已完成"_s),
                             state(-1, u"已废弃"_s)};
    return t;
}

const CodeTable &stockTransferOrdersStates()
{
    static const CodeTable t{state(0, u"已制单"_s, u"待审核"_s), state(1, u"已审核"_s, u"待调拨"_s),
                             state(2, u"已调拨"_s, u"待完成"_s), state(9, u"已完成"_s)};
    return t;
}

const CodeTable &ordersTypes()
{
    // The builder runs only while the static below is first initialised.
    auto kind = [](const QString &value, const QString &name, const QString &detailUrl) {
        return CodeEntry{{u"value"_s, value}, {u"name"_s, name}, {u"detailUrl"_s, detailUrl}};
    };
    static const CodeTable t{kind(u"sales"_s, u"销售单"_s, u"/sales/orders/orders-detail"_s),
                             kind(u"sales-refund"_s, u"销退单"_s, u"/sales/orders/refund-detail"_s),
                             kind(u"purchase"_s, u"采购单"_s, u"/purchase/orders/orders-detail"_s),
                             kind(u"purchase-refund"_s, u"购退单"_s, u"/purchase/orders/refund-detail"_s),
                             kind(u"receipt"_s, u"收款单"_s, u"/accounting/receipt/orders-detail"_s),
                             kind(u"payment"_s, u"付款单"_s, u"/accounting/payment/orders-detail"_s)};
    return t;
}

const CodeTable &settleOrdersTypes()
{
    // Entries 101 and 201 carry a `desc` but no target or refOrdersType, and 60 has neither target
    // nor refOrdersType.
    static const CodeTable t{
        settleType(10, u"销售收款"_s, u"receipt"_s, u"store"_s, u"sales"_s),
        settleType(11, u"销售退款"_s, u"payment"_s, u"store"_s, u"sales-refund"_s),
        settleType(20, u"采购付款"_s, u"payment"_s, u"supplier"_s, u"purchase"_s),
        settleType(21, u"采购退款"_s, u"receipt"_s, u"supplier"_s, u"purchase-refund"_s),
        settleType(30, u"预收款"_s, u"receipt"_s, u"store"_s, u"sales"_s),
        settleType(40, u"预付款"_s, u"payment"_s, u"supplier"_s, u"purchase"_s),
        settleType(50, u"费用开支"_s, u"expense"_s, u"member"_s, QString()),
        // The back end knows this direction by this spelling.
        settleType(60, u"余额调整"_s, u"blance"_s, QString(), QString()),
        settleType(101, u"销退冲销售"_s, u"chargeoff"_s, QString(), QString(),
                   u"同一客户的资金来往对冲，销售退货单对冲销售单"_s),
        settleType(201, u"购退冲采购"_s, u"chargeoff"_s, QString(), QString(),
                   u"同一供应商的资金来往对冲，采购退货单对冲采购单"_s)};
    return t;
}

const CodeTable &settleStates()
{
    static const CodeTable t{named(0, u"未结算"_s), named(1, u"部份结算"_s), named(9, u"已结清"_s)};
    return t;
}

const CodeTable &stockOptTypes()
{
    static const CodeTable t{named(0, u"初始化库存"_s), named(1, u"库存报溢"_s),    named(2, u"进货入库"_s),
                             named(3, u"退货入库"_s),   named(4, u"调拨入库"_s),    named(9, u"其他入库"_s),
                             named(-1, u"销售出库"_s),  named(-2, u"退货出库"_s),   named(-3, u"积分兑换出库"_s),
                             named(-4, u"调拨出库"_s),  named(-5, u"报损出库"_s),   named(-9, u"其他出库"_s)};
    return t;
}

const CodeTable &paymentTypes()
{
    static const CodeTable t{named(10, u"微信支付"_s), named(11, u"支付宝支付"_s), named(12, u"现金支付"_s),
                             named(13, u"银行转账"_s), named(14, u"银行支票"_s),   named(19, u"其他"_s)};
    return t;
}

const CodeTable &refundReasonTypes()
{
    static const CodeTable t{named(10, u"产品损坏"_s), named(11, u"质量问题"_s), named(12, u"发错产品"_s),
                             named(99, u"其他"_s)};
    return t;
}

const CodeTable &deliveryTypes()
{
    // The first entry's value is text while the rest are numbers, so under sameKey a numeric
    // lookup never reaches it.
    static const CodeTable t{named(u""_s, u""_s), named(1, u"快递物流"_s), named(2, u"自配送"_s),
                             named(3, u"自提"_s), named(9, u"其他"_s)};
    return t;
}

const CodeTable &saleGradeList()
{
    static const CodeTable t{named(0, u"标准售价"_s), named(1, u"一级售价"_s), named(2, u"二级售价"_s)};
    return t;
}

const CodeTable &baseStates()
{
    static const CodeTable t{named(1, u"启用"_s), named(0, u"停用"_s)};
    return t;
}

const CodeTable &sysUserTypes()
{
    static const CodeTable t{named(1, u"客户"_s), named(2, u"供应商"_s), named(3, u"员工"_s)};
    return t;
}

const CodeTable &industryTypes()
{
    static const CodeTable t{named(10, u"奶粉母婴"_s), named(11, u"烟酒副食"_s), named(12, u"五金建材"_s),
                             named(13, u"家电数码"_s), named(14, u"服装箱包"_s), named(15, u"日化用品"_s),
                             named(16, u"文体图书"_s), named(17, u"汽修汽配"_s), named(99, u"其他行业"_s)};
    return t;
}

const CodeTable &goodsUnits()
{
    // Built by an immediately invoked lambda, with one entry per character carrying only `name`.
    // With the default key `value` a lookup compares against an undefined field, so it matches
    // only an undefined value; look these up by `name`.
    static const CodeTable t = [] {
        CodeTable units;
        for (const QChar c : u"箱个听包件只条桶瓶块套盒张卷"_s)
            units.append(CodeEntry{{u"name"_s, QString(c)}});
        return units;
    }();
    return t;
}

const CodeTable &systemProps()
{
    static const CodeTable t{prop(u"dimension"_s, u"尺码"_s, {u"S"_s, u"M"_s, u"L"_s, u"XL"_s, u"XXL"_s}),
                             prop(u"color"_s, u"颜色"_s, {u"红"_s, u"黄"_s, u"蓝"_s, u"绿"_s}),
                             prop(u"weight"_s, u"重量"_s, {u"500g"_s, u"1kg"_s, u"2kg"_s}),
                             prop(u"size"_s, u"大小"_s, {u"大"_s, u"中"_s, u"小"_s})};
    return t;
}

namespace {
// Holds the accessor rather than the table, so a table is only built when it is first looked up or
// listed.
struct Named {
    QString name;
    const CodeTable &(*table)();
};
const QList<Named> &allTables()
{
    static const QList<Named> all{
        {u"ORDERS_STATES"_s, ordersStates},
        {u"ORDERS_REFUND_STATES"_s, ordersRefundStates},
        {u"PREPARE_ORDERS_STATES"_s, prepareOrdersStates},
        {u"PURCHASE_ORDERS_STATES"_s, purchaseOrdersStates},
        {u"PURCHASE_REFUND_STATES"_s, purchaseRefundStates},
        {u"STOCK_TRANSFER_ORDERS_STATES"_s, stockTransferOrdersStates},
        {u"ORDERS_TYPES"_s, ordersTypes},
        {u"SETTLE_ORDERS_TYPES"_s, settleOrdersTypes},
        {u"SETTLE_STATES"_s, settleStates},
        {u"STOCK_OPT_TYPES"_s, stockOptTypes},
        {u"PAYMENT_TYPES"_s, paymentTypes},
        {u"REFUND_REASON_TYPES"_s, refundReasonTypes},
        {u"DELIVERY_TYPES"_s, deliveryTypes},
        {u"SALE_GRADE_LIST"_s, saleGradeList},
        {u"BASE_STATES"_s, baseStates},
        {u"SYS_USER_TYPES"_s, sysUserTypes},
        {u"INDUSTRY_TYPES"_s, industryTypes},
        {u"GOODS_UNITS"_s, goodsUnits},
        {u"SYSTEM_PROPS"_s, systemProps},
    };
    return all;
}
} // namespace

const CodeTable *table(QStringView name)
{
    // Linear, case-sensitive scan in allTables order; calling the accessor builds the table on
    // first use.
    for (const Named &n : allTables())
        if (n.name == name)
            return &n.table();
    return nullptr;
}

QStringList tableNames()
{
    // Names come back in allTables order, not sorted.
    QStringList names;
    for (const Named &n : allTables())
        names.append(n.name);
    return names;
}

bool sameKey(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    // The type test keeps text "1" from ever matching the number 1. Two undefined values compare
    // equal, so an entry lacking the key field matches an undefined lookup value.
    if (a.type() != b.type())
        return false;
    return a == b;
}

const CodeEntry *find(const CodeTable &table, const QJsonValue &value, const QString &key)
{
    // The first match in table order wins. The pointer refers into the table and stays valid only
    // while that list is unchanged, which for the static tables is the whole run.
    for (const CodeEntry &e : table)
        if (sameKey(e.value(key), value))
            return &e;
    return nullptr;
}

QString typeName(const CodeTable &table, const QJsonValue &value, const QString &key)
{
    const CodeEntry *e = find(table, value, key);
    // A missing entry and a non-text name both give empty text.
    return e ? e->value(u"name"_s).toString() : QString();
}

QJsonValue keyValue(const CodeTable &table, const QJsonValue &value, const QString &key,
                    const QString &resultField)
{
    const CodeEntry *e = find(table, value, key);
    // Empty text rather than null when nothing matches, so callers cannot tell this apart from an
    // entry whose field holds empty text.
    return e ? e->value(resultField) : QJsonValue(QString());
}

QString keyText(const CodeTable &table, const QJsonValue &value, const QString &key,
                const QString &resultField)
{
    const QJsonValue v = keyValue(table, value, key, resultField);
    // Numbers use the shortest round-trip form, e.g. 10 gives "10" and 2.5 gives "2.5". Undefined,
    // bool, array and object values fall to toString and give empty text.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

} // namespace mercavo::codes
