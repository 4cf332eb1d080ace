/*
 * Implements the widget-free order line rules as QJsonObject work. makeLine fills each field from
 * the first set value among its sources. The edit functions keep original price, rate and price
 * consistent, and chooseUnit reprices a line from goods, unit and SKU rows. recompute rounds the
 * lines and sums them into a Summary, which takeSummary and recomputeTotals carry into OrderMoney
 * texts. linesInYuan and savedLines move money between stored cents and editor yuan.
 */
#include "client/pages/orderlines/orderlines.h"

#include "client/base/formatting.h"
#include "common/decimal.h"

#include <cmath>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::orderlines {

namespace {

// Whether a value counts as set for the "first of" rules: not missing, not
// empty text, not zero, not false.
bool isSet(const QJsonValue &v)
{
    // Arrays and objects always count as set, and NaN counts as unset.
    switch (v.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return false;
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        return v.toDouble() != 0 && !std::isnan(v.toDouble());
    case QJsonValue::String:
        return !v.toString().isEmpty();
    default:
        return true;
    }
}

// The fallback is returned unchecked, so a fallback of 0 comes back as 0 even though 0 counts as
// unset.
QJsonValue firstOf(std::initializer_list<QJsonValue> values, const QJsonValue &fallback)
{
    for (const QJsonValue &v : values)
        if (isSet(v))
            return v;
    return fallback;
}

// A bool, array or object gives empty text here, since toString yields an empty string for
// anything not a string.
QString textOf(const QJsonValue &v)
{
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble()).toString();
    return v.toString();
}

// Unreadable text, which gives NaN, is replaced by a default-constructed Decimal.
Decimal decimalOf(const QJsonValue &v)
{
    const Decimal d = v.isDouble() ? Decimal::fromDouble(v.toDouble()) : Decimal::fromString(v.toString());
    return d.isNaN() ? Decimal() : d;
}

// A missing, zero or empty scale counts as 1, so such a unit is a base unit and keeps the goods
// price unscaled.
Decimal scaleOf(const QJsonObject &unitRow)
{
    const QJsonValue v = unitRow.value(u"scale"_s);
    return isSet(v) ? decimalOf(v) : Decimal(1);
}

} // namespace

const LineKind &LineKind::sales()
{
    // The booleans follow the struct's order: discounts, freeText, reorder, import, summaryRow.
    // Sales sets all but summaryRow, and purchase sets only summaryRow. Each is built once on
    // first call.
    static const LineKind kind{u"price"_s, true, true, true, true, false, u"备注信息"_s};
    return kind;
}

const LineKind &LineKind::purchase()
{
    static const LineKind kind{u"bid_price"_s, false, false, false, false, true, u"编辑备注信息"_s};
    return kind;
}

const QStringList &lineKeys(const LineKind &kind)
{
    // The two lists differ only in goods_ori_price, goods_rate and total_ori_money. savedLines
    // keeps exactly these keys.
    static const QStringList withDiscounts{u"goods_id"_s, u"goods_sku_id"_s, u"goods_no"_s, u"goods_img"_s,
        u"goods_name"_s, u"goods_spec"_s, u"goods_unit"_s, u"goods_cnt"_s, u"goods_ori_price"_s, u"goods_rate"_s,
        u"goods_price"_s, u"total_ori_money"_s, u"total_money"_s, u"remark"_s};
    static const QStringList plain{u"goods_id"_s, u"goods_sku_id"_s, u"goods_no"_s, u"goods_img"_s, u"goods_name"_s,
        u"goods_spec"_s, u"goods_unit"_s, u"goods_cnt"_s, u"goods_price"_s, u"total_money"_s, u"remark"_s};
    return kind.discounts ? withDiscounts : plain;
}

QString round2(double value)
{
    if (!std::isfinite(value))
        return u"0.00"_s;
    // The exact binary expansion: every double of interest here has fewer than
    // 60 fraction digits, so the text is the value itself, not a rounding of it.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.60f", value);
    // Decimal does the rounding on the exact text. Example: 1.005 is stored as 1.00499999…, so it
    // gives "1.00".
    const Decimal exact = Decimal::fromString(QString::fromLatin1(buffer));
    return exact.isNaN() ? u"0.00"_s : exact.toFixed(2);
}

// Strings are trimmed and read in C form, so "12,5" or "abc" gives 0. Bools, arrays and objects
// also give 0.
double number(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? value.toDouble() : 0;
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0;
    }
    return 0;
}

QJsonObject makeLine(
    const QJsonObject &r, const QJsonValue &defaultCount, const QString &defaultRemark, const LineKind &kind)
{
    const QJsonValue ownPrice = r.value(u"goods_price"_s);
    // A line's own price text wins. Otherwise the goods price in cents under the kind's key goes
    // through cent2yuan, with 0 when that price is unset.
    const QString p = isSet(ownPrice) ? textOf(ownPrice) : cent2yuan(firstOf({r.value(kind.priceKey)}, 0));
    QJsonObject line;
    // Each field tries the line key first and the goods key second, such as goods_id then _id, so
    // stored lines and goods records both fit.
    line[u"goods_id"_s] = textOf(firstOf({r.value(u"goods_id"_s), r.value(u"_id"_s)}, u""_s));
    line[u"goods_sku_id"_s] = textOf(firstOf({r.value(u"goods_sku_id"_s), r.value(u"sku_id"_s)}, u""_s));
    line[u"goods_no"_s] = textOf(firstOf({r.value(u"goods_no"_s), r.value(u"code"_s)}, u""_s));
    line[u"goods_img"_s] = textOf(firstOf({r.value(u"goods_img"_s), r.value(u"img"_s)}, u""_s));
    line[u"goods_name"_s] = textOf(firstOf({r.value(u"goods_name"_s), r.value(u"name"_s)}, u""_s));
    line[u"goods_spec"_s] = textOf(firstOf({r.value(u"goods_spec"_s), r.value(u"spec"_s)}, u""_s));
    line[u"goods_unit"_s] = textOf(firstOf({r.value(u"goods_unit"_s), r.value(u"unit"_s)}, u""_s));
    // The quantity is kept as a number. With no goods_cnt and a default left as {}, it becomes 0.
    line[u"goods_cnt"_s] = number(firstOf({r.value(u"goods_cnt"_s), defaultCount}, 0));
    if (kind.discounts) {
        // The original price falls back to the line's price p, so a fresh line starts
        // undiscounted.
        line[u"goods_ori_price"_s] = textOf(firstOf({r.value(u"goods_ori_price"_s), p}, u"0.00"_s));
        // The rate defaults to the number 100 and is otherwise kept as found, text or number.
        line[u"goods_rate"_s] = firstOf({r.value(u"goods_rate"_s)}, 100);
        // Reset to 0.00 whatever the record holds; recompute fills it from the count and original
        // price.
        line[u"total_ori_money"_s] = u"0.00"_s;
    }
    line[u"goods_price"_s] = p;
    line[u"total_money"_s] = textOf(firstOf({r.value(u"total_money"_s)}, u"0.00"_s));
    line[u"remark"_s] = textOf(firstOf({r.value(u"remark"_s), defaultRemark}, u""_s));
    return line;
}

QJsonObject blankLine(const LineKind &kind)
{
    // An empty record gives empty texts, count 0, the price of cents 0 and rate 100.
    return makeLine({}, {}, {}, kind);
}

bool isBlank(const QJsonObject &line)
{
    // Only the name decides, so a line with a goods_id but no name still counts as blank.
    return line.value(u"goods_name"_s).toString().isEmpty();
}

void editOriginalPrice(QJsonObject &line)
{
    // Stores a raw double, not text; recompute rounds it later. Example: original 20.00 at rate 85
    // gives 17.0.
    line[u"goods_price"_s] = number(line.value(u"goods_ori_price"_s)) * (number(line.value(u"goods_rate"_s)) / 100);
}

void editRate(QJsonObject &line)
{
    // The price uses the rounded rate text. Example: rate 120 becomes "100.00" and the price
    // equals the original. Rate "abc" becomes "0.00" and the price 0.
    const QString rate = round2(std::clamp(number(line.value(u"goods_rate"_s)), 0.0, 100.0));
    line[u"goods_rate"_s] = rate;
    line[u"goods_price"_s] = number(line.value(u"goods_ori_price"_s)) * (rate.toDouble() / 100);
}

void editPrice(QJsonObject &line)
{
    const double original = number(line.value(u"goods_ori_price"_s));
    // Example: original 20, price 25 gives "20.00" and rate "100.00"; price 15 gives rate "75.00".
    // With original 0 the rate is left alone.
    const double p = std::min(original, number(line.value(u"goods_price"_s)));
    line[u"goods_price"_s] = round2(p);
    if (original != 0)
        line[u"goods_rate"_s] = round2(p / original * 100);
}

UnitGroups unitGroups(const QJsonArray &unitList)
{
    UnitGroups groups;
    // Rows without unit text are skipped. The label joins unit and description with no separator.
    for (const QJsonValue &v : unitList) {
        const QJsonObject row = v.toObject();
        const QString unit = textOf(row.value(u"unit"_s));
        if (unit.isEmpty())
            continue;
        const UnitOption option{unit, unit + textOf(row.value(u"unit_desc"_s))};
        (scaleOf(row) == Decimal(1) ? groups.base : groups.others).append(option);
    }
    return groups;
}

bool chooseUnit(
    QJsonObject &line, const QJsonObject &goods, const QJsonArray &unitList, const QString &unit, const LineKind &kind)
{
    QJsonObject unitRow;
    bool found = false;
    // The first row whose unit matches wins, and later duplicates are ignored.
    for (const QJsonValue &v : unitList)
        if (textOf(v.toObject().value(u"unit"_s)) == unit) {
            unitRow = v.toObject();
            found = true;
            break;
        }
    if (!found)
        return false;

    // Base figure in cents: the goods' price times the unit's scale, unless
    // a SKU of the line's spec is priced for this unit.
    Decimal cents = decimalOf(goods.value(kind.priceKey)) * scaleOf(unitRow);
    const QString spec = line.value(u"goods_spec"_s).toString();
    // The first SKU named like the line's spec and priced in this unit gives its price as is, with
    // no scale applied.
    for (const QJsonValue &v : goods.value(u"sku_datas"_s).toArray()) {
        const QJsonObject sku = v.toObject();
        if (sku.value(u"name"_s).toString() == spec && textOf(sku.value(u"unit"_s)) == unit) {
            cents = decimalOf(sku.value(kind.priceKey));
            break;
        }
    }
    // Purchase lines store the price as a raw double in yuan and leave any rate untouched.
    if (!kind.discounts) {
        line[u"goods_unit"_s] = unit;
        line[u"goods_price"_s] = (cents / Decimal(100)).toDouble();
        return true;
    }
    const QString original = round2((cents / Decimal(100)).toDouble());
    const QJsonValue rateValue = line.value(u"goods_rate"_s);
    // A missing, null or blank rate takes a default-constructed Decimal as the factor, and its
    // stored rate becomes "0.00".
    const bool emptyRate = rateValue.isUndefined() || rateValue.isNull()
        || (rateValue.isString() && rateValue.toString().trimmed().isEmpty());
    // The rate applies as a factor of two decimals: 85.50 % takes 0.86.
    const Decimal factor = emptyRate ? Decimal() : (decimalOf(rateValue) / Decimal(100)).rounded(2);
    line[u"goods_unit"_s] = unit;
    line[u"goods_ori_price"_s] = original;
    // Example: original "12.00" at rate 85.5 uses factor 0.86 and gives 10.32.
    line[u"goods_price"_s] = original.toDouble() * factor.toDouble();
    line[u"goods_rate"_s] = round2(number(rateValue));
    return true;
}

QJsonObject Summary::toJson() const
{
    return {{u"goodsTotalCount"_s, goodsTotalCount}, {u"goodsOriginalMoney"_s, goodsOriginalMoney},
        {u"goodsDiscountMoney"_s, goodsDiscountMoney}, {u"goodsTotalMoney"_s, goodsTotalMoney}};
}

// Each total is the count times the already rounded price, so the total agrees with the price
// shown. Example: count 3, price 1.1 gives "1.10" and total "3.30".
Summary recompute(QList<QJsonObject> &lines, const LineKind &kind)
{
    Summary sum;
    for (QJsonObject &line : lines) {
        const double count = number(line.value(u"goods_cnt"_s));
        const QString price = round2(number(line.value(u"goods_price"_s)));
        const QString total = round2(count * price.toDouble());
        line[u"goods_cnt"_s] = count;
        line[u"goods_price"_s] = price;
        line[u"total_money"_s] = total;
        sum.goodsTotalCount += count;
        sum.goodsTotalMoney += total.toDouble();
        if (kind.discounts) {
            const QString original = round2(number(line.value(u"goods_ori_price"_s)));
            const QString totalOriginal = round2(count * original.toDouble());
            line[u"goods_ori_price"_s] = original;
            line[u"total_ori_money"_s] = totalOriginal;
            sum.goodsOriginalMoney += totalOriginal.toDouble();
        } else {
            // Both sums add the same values in the same order, so the discount comes out exactly 0
            // for lines without discounts.
            sum.goodsOriginalMoney += total.toDouble();
        }
    }
    // This difference stays unrounded; takeSummary rounds it.
    sum.goodsDiscountMoney = sum.goodsOriginalMoney - sum.goodsTotalMoney;
    return sum;
}

void takeSummary(OrderMoney &money, const Summary &s)
{
    // The count is copied as a number with no rounding.
    money.goodsTotalCount = s.goodsTotalCount;
    money.goodsOriginalMoney = round2(s.goodsOriginalMoney);
    money.goodsDiscountMoney = round2(s.goodsDiscountMoney);
    money.goodsTotalMoney = round2(s.goodsTotalMoney);
    // The order amount is recomputed last, so it follows the new goods total.
    recomputeTotals(money);
}

void recomputeTotals(OrderMoney &money)
{
    money.ordersDiscountMoney = round2(number(money.ordersDiscountMoney));
    money.ordersExtendFee = round2(number(money.ordersExtendFee));
    // Example: goods "100.00", fee "5", discount "10" gives discount "10.00", fee "5.00" and
    // amount "95.00".
    money.ordersTotalMoney
        = round2(number(money.goodsTotalMoney) + number(money.ordersExtendFee) - number(money.ordersDiscountMoney));
}

void capDiscount(OrderMoney &money)
{
    // Compared as numbers. The discount takes the goods total text, which takeSummary has already
    // rounded.
    if (number(money.ordersDiscountMoney) > number(money.goodsTotalMoney))
        money.ordersDiscountMoney = money.goodsTotalMoney;
}

QString positiveYuan(const QJsonValue &cents)
{
    // Text cents count too, since number reads them; only a positive figure reaches cent2yuan.
    return number(cents) > 0 ? cent2yuan(cents) : u"0.00"_s;
}

QJsonValue centsOf(const QJsonValue &yuan)
{
    // The cents are returned as a double, and a NaN from yuan2cent becomes 0.0.
    const Decimal c = yuan2cent(yuan);
    return c.isNaN() ? 0.0 : c.toDouble();
}

QJsonArray linesInYuan(const QJsonArray &stored, const LineKind &kind)
{
    QJsonArray out;
    for (const QJsonValue &v : stored) {
        QJsonObject line = v.toObject();
        if (kind.discounts) {
            // firstOf treats 0 as unset, so a stored original of 0 also takes the price.
            line.insert(u"goods_ori_price"_s,
                cent2yuan(firstOf({line.value(u"goods_ori_price"_s)}, line.value(u"goods_price"_s))));
            line.insert(u"total_ori_money"_s,
                cent2yuan(firstOf({line.value(u"total_ori_money"_s)}, line.value(u"total_money"_s))));
        }
        // A price withheld from this user stays empty (the table then shows
        // no money sum).
        line.insert(u"goods_price"_s, cent2yuanOrEmpty(line.value(u"goods_price"_s)));
        line.insert(u"total_money"_s, cent2yuanOrEmpty(line.value(u"total_money"_s)));
        out.append(line);
    }
    return out;
}

QJsonArray savedLines(const QJsonArray &lines, const LineKind &kind)
{
    // Money keys are converted to cents. Other keys are copied, and inserting an Undefined value
    // removes a key, so a key the held line lacks is left out.
    static const QStringList money{u"goods_ori_price"_s, u"total_ori_money"_s, u"goods_price"_s, u"total_money"_s};
    QJsonArray out;
    for (const QJsonValue &v : lines) {
        const QJsonObject held = v.toObject();
        QJsonObject line;
        for (const QString &key : lineKeys(kind))
            line.insert(key, money.contains(key) ? centsOf(held.value(key)) : held.value(key));
        out.append(line);
    }
    return out;
}

QString countText(double count)
{
    // The 'g' format keeps 15 significant digits, so 0.30000000000000004 gives "0.3". A count of
    // 1e15 or more is shown in exponent form.
    return QString::number(count, 'g', 15);
}

} // namespace mercavo::orderlines
