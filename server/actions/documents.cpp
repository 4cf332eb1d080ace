/*
 * Reads the parts of a document payload through Payload. Bad fields are recorded on the Payload
 * instead of stopping the read, so each reader returns values even after a failure, and the caller
 * decides by checking ok() and refusal(). The readers fill the docs::Totals, docs::Line and
 * docs::ListFilter records, and orderId() backs the byOrderId template.
 */
#include "server/actions/documents.h"

#include "server/domain/crypto.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::documents {

std::optional<QJsonObject> saveData(CallContext &ctx, Payload &top, Reply *refusal)
{
    // The refusal also carries any failures recorded on `top` before this call.
    if (!top.has(u"data"_s) || !ctx.data.value(u"data"_s).isObject())
        top.fail(u"订单数据不能为空"_s);
    if (!top.ok()) {
        *refusal = top.refusal();
        return std::nullopt;
    }
    return ctx.data.value(u"data"_s).toObject();
}

docs::Totals readTotals(Payload &in, bool withOriginal)
{
    docs::Totals t;
    t.goodsTotalCount = in.quantity(u"goods_total_count"_s, u"商品总数"_s);
    if (withOriginal)
        t.goodsOriginalMoney = in.money(u"goods_original_money"_s, u"商品原价金额"_s);
    t.goodsDiscountMoney = in.money(u"goods_discount_money"_s, u"商品优惠金额"_s);
    t.goodsTotalMoney = in.money(u"goods_total_money"_s, u"商品金额"_s);
    t.extendFee = in.money(u"orders_extend_fee"_s, u"其他费用"_s);
    t.discountMoney = in.money(u"orders_discount_money"_s, u"整单优惠"_s);
    t.totalMoney = in.money(u"orders_total_money"_s, u"订单金额"_s);
    return t;
}

QList<docs::Line> readLines(Payload &in, bool withOriginal)
{
    QList<docs::Line> out;
    // Each element is read through a nested Payload labelled with its 1-based position, so the
    // third line's messages say "商品[3]".
    const QJsonArray lines = in.array(u"orders_goods"_s, u"商品清单"_s, kMaxLines);
    for (int i = 0; i < lines.size(); ++i) {
        Payload l = in.nested(lines[i].toObject(), u"商品["_s + QString::number(i + 1) + u"]"_s);
        docs::Line line;
        line.goodsId = l.id(u"goods_id"_s, u"商品"_s);
        line.skuId = l.text(u"goods_sku_id"_s, u"单品"_s, 64);
        line.goodsNo = l.text(u"goods_no"_s, u"商品编号"_s, 64);
        line.goodsName = l.name(u"goods_name"_s, u"商品名称"_s, 1, 128, u"商品名称不能为空"_s);
        line.goodsSpec = l.text(u"goods_spec"_s, u"规格"_s, 128);
        line.goodsUnit = l.text(u"goods_unit"_s, u"单位"_s, 16);
        line.goodsImg = l.text(u"goods_img"_s, u"图片"_s, 512);
        line.remark = l.text(u"remark"_s, u"备注"_s, 200);
        line.count = l.quantity(u"goods_cnt"_s, u"数量"_s);
        line.price = l.money(u"goods_price"_s, u"单价"_s);
        line.total = l.money(u"total_money"_s, u"金额"_s);
        if (withOriginal) {
            line.oriPrice = l.money(u"goods_ori_price"_s, u"原价"_s);
            line.oriTotal = l.money(u"total_ori_money"_s, u"原价金额"_s);
            // The rate keeps two decimals, with extra digits rounded, not refused. Any rate above
            // 100 is refused.
            line.rate = l.decimal(u"goods_rate"_s, u"折扣率"_s, 2, Payload::Excess::Round);
            if (line.rate > Decimal(100))
                l.fail(u"折扣率不能大于 100"_s);
        }
        // A non-object element is read as an empty object first, so every field above reads as
        // missing before this failure is added.
        if (!lines[i].isObject())
            l.fail(u"商品明细格式不正确"_s);
        out.append(line);
    }
    return out;
}

docs::ListFilter readListFilter(Payload &in, const QString &partyKey, const QString &partyColumn)
{
    docs::ListFilter f;
    f.states = in.choices(u"state"_s, u"订单状态"_s, {-1, 0, 1, 2, 3, 4, 9});
    // Source pickers ask for documents still to be settled by name.
    if (in.raw().value(u"settleState"_s).toString() == u"unsettle"_s)
        f.unsettled = true;
    else
        f.settleStates = in.choices(u"settleState"_s, u"结算状态"_s, {0, 1, 9});
    const QJsonValue range = in.raw().value(u"dateRange"_s);
    // The dates are read only when dateRange is a non-empty array or text. An equal start and end
    // day passes.
    f.dateRange = (range.isArray() && !range.toArray().isEmpty()) || (range.isString() && !range.toString().isEmpty());
    if (f.dateRange) {
        f.startDay = in.time(u"startDay"_s, u"开始日期"_s);
        f.endDay = in.time(u"endDay"_s, u"结束日期"_s);
        if (f.endDay < f.startDay)
            in.fail(u"结束日期不能早于开始日期"_s);
    }
    f.ordersNo = in.text(u"ordersNo"_s, u"单号"_s, 64);
    f.partyColumn = partyColumn;
    f.partyId = in.id(partyKey, u"往来单位"_s);
    return f;
}

void readSalesFilter(Payload &in, docs::ListFilter &f)
{
    f.goodsId = in.id(u"goodsId"_s, u"商品"_s);
    f.memberIds = in.texts(u"userIds"_s, u"业务员"_s, 50, 24);
    f.warehouseIds = in.texts(u"warehouseIds"_s, u"出货仓库"_s, 50, 24);
    const QStringList areas = in.texts(u"areaIds"_s, u"下单区域"_s, 4, 12);
    // The path holds up to four ids, outermost first, so for [province, city, district] the filter
    // uses the district.
    if (!areas.isEmpty())
        f.areaId = areas.last();
}

std::optional<QString> orderId(CallContext &ctx, Reply *refusal)
{
    Payload in(ctx.data);
    const QString id = in.id(u"ordersId"_s, u"订单"_s);
    // An empty id gets its own failure here, because a lifecycle action must name an order.
    if (id.isEmpty())
        in.fail(u"订单不能为空"_s);
    if (!in.ok()) {
        *refusal = in.refusal();
        return std::nullopt;
    }
    return id;
}

} // namespace mercavo::server::documents
