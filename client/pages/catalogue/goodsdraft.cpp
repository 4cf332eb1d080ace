/*
 * Converts a goods record between the form the server sends and stores and the draft the goods
 * editor edits, and applies each editor operation to that draft. Every operation takes the draft
 * `QJsonObject` by reference and rewrites whole arrays (`unit_list`, `sku_datas`, `stock_datas`),
 * whose SKU rows are told apart by their `unit` and `name`. Prices live in the draft as yuan texts
 * and on the server as cents, so `fromLoaded` must run on a loaded record before any other step,
 * and `toSaveRecord` converts back when saving. Units feed SKU rows through `setBaseUnit`,
 * `applyUnits` and `enableUnitPrices`, properties feed them through `applyProps`, and opening
 * stock rows come from `openingRows` and `recomputeStockRow`.
 */
#include "goodsdraft.h"

#include "client/base/formatting.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::goodsdraft {

namespace {

// JSON keys shared by the draft and the server record: `unit_list` holds one row per unit with its
// `scale` to the base unit, and `sku_datas` holds one price row per SKU and unit.
const QString kUnit = u"unit"_s;
const QString kScale = u"scale"_s;
const QString kName = u"name"_s;
const QString kSkus = u"skus"_s;
const QString kSkuDatas = u"sku_datas"_s;
const QString kUnitList = u"unit_list"_s;
const QString kUnitDesc = u"unit_desc"_s;
const QString kStockDatas = u"stock_datas"_s;
const QString kValues = u"values"_s;

// Null, missing, boolean and array values all become an empty string, so callers can treat "no
// value" and "" alike. Numbers are rendered through Decimal.
QString text(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble()).toString();
    return {};
}

// Gives the property's values as texts in their stored order, so a numeric value such as 42
// becomes "42".
QStringList valuesOf(const QJsonObject &prop)
{
    QStringList out;
    for (const QJsonValue &v : prop.value(kValues).toArray())
        out.append(text(v));
    return out;
}

// Gives the unit of the first SKU row. It is the fallback base unit while the goods has no `unit`,
// and it marks the base rows that `setBaseUnit` relabels.
QString firstSkuUnit(const QJsonObject &goods)
{
    return goods.value(kSkuDatas).toArray().first().toObject().value(kUnit).toString();
}

} // namespace

// ---- money texts ---------------------------------------------------------------

QString clipAmountInput(const QString &input)
{
    // Keeps the longest leading part shaped like an amount with at most two decimals. "12.345"
    // gives "12.34", "1a2" gives "1" and "12." stays "12.". The pattern can match nothing, so
    // "abc" gives "".
    static const QRegularExpression re(u"^\\d*(\\.\\d{0,2})?"_s);
    const auto m = re.match(input);
    return m.hasMatch() ? m.captured(0) : QString();
}

QString formatAmount(const Decimal &value)
{
    // A NaN value is shown as "0.00" instead of failing.
    return value.isNaN() ? u"0.00"_s : value.toFixed(2);
}

QString formatAmount(const QString &input)
{
    // Blank input shows as "0.00". Text that parses to NaN also ends as "0.00" through the
    // overload above.
    if (input.trimmed().isEmpty())
        return u"0.00"_s;
    return formatAmount(Decimal::fromString(input));
}

// Reads a JSON number or a numeric string as a Decimal. Blank strings and other JSON types give a
// default Decimal.
Decimal decimalOf(const QJsonValue &value)
{
    if (value.isDouble())
        return Decimal::fromDouble(value.toDouble());
    if (value.isString()) {
        if (value.toString().trimmed().isEmpty())
            return Decimal();
        return Decimal::fromString(value.toString());
    }
    return Decimal();
}

QString centsToYuan(const QJsonValue &cents)
{
    // Stored amounts are cents: 1250 becomes "12.50".
    return formatAmount(decimalOf(cents) / Decimal(100));
}

QString yuanToCentsText(const QString &yuan)
{
    // Works the other way, as text with one decimal: "12.5" gives "1250.0". Blank or NaN input is
    // replaced by a default Decimal before scaling.
    const Decimal d = yuan.trimmed().isEmpty() ? Decimal() : Decimal::fromString(yuan);
    return (d.isNaN() ? Decimal() : d * Decimal(100)).toFixed(1);
}

QString autoCode(const QDateTime &now)
{
    // The goods number is twelve digits: two each for year, month, day, hour, minute and second.
    // Two calls within the same second give the same code.
    return now.toString(u"yyMMddHHmmss"_s);
}

// ---- units ---------------------------------------------------------------------------

QString unitText(const QJsonArray &unitList, const QString &unitDesc)
{
    // A stored `unit_desc` takes precedence. Otherwise the text is built from the list, and the
    // first row is taken as the base unit.
    if (!unitDesc.isEmpty())
        return unitDesc;
    const QString base = unitList.first().toObject().value(kUnit).toString();
    QStringList parts;
    for (const QJsonValue &v : unitList) {
        const QJsonObject row = v.toObject();
        QString part = row.value(kUnit).toString();
        const Decimal scale = decimalOf(row.value(kScale));
        // A row with no `scale` key, or a scale of 1, shows only its name. For example, base "pc"
        // and a row "box" with scale 12 give "pc / box(=12pc)".
        if (!row.value(kScale).isUndefined() && scale != Decimal(1))
            part += u"(="_s + scale.toString() + base + u")"_s;
        parts.append(part);
    }
    return parts.join(u" / "_s);
}

// Checks one extra-unit line in a fixed order and returns the message of the first check that
// fails, or nullopt when the line is acceptable.
std::optional<QString> checkUnitLine(const UnitLine &line)
{
    if (line.unit.trimmed().isEmpty())
        return u"请选择辅助单位"_s;
    if (line.scale.trimmed().isEmpty())
        return u"填写换算数量"_s;
    const Decimal scale = Decimal::fromString(line.scale);
    // A scale of 1 would make the extra unit the same as the base unit.
    if (scale == Decimal(1))
        return u"换算数量不能为1"_s;
    // Not in the dialog's own list, but a rate of 0 (or no number) would make
    // every price and stock figure of the unit 0.
    if (scale.isNaN() || !(scale > Decimal()))
        return u"填写换算数量"_s;
    return std::nullopt;
}

QStringList unitChoices(
    const QStringList &allUnits, const QString &baseUnit, const QList<UnitLine> &lines, int lineIndex)
{
    QStringList out;
    for (const QString &unit : allUnits) {
        bool taken = unit == baseUnit;
        for (int i = 0; i < lines.size() && !taken; ++i)
            taken = i != lineIndex && lines.at(i).unit == unit;
        if (!taken)
            out.append(unit);
    }
    return out;
}

// Lines are not checked again here, so `checkUnitLine` must pass for each one first. The base row
// gets scale 1 and no `unit_desc`, and every extra row stores its scale as a double with a desc
// such as "(=12pc)".
UnitDialogResult buildUnits(const QString &baseUnit, const QList<UnitLine> &lines)
{
    UnitDialogResult r;
    r.baseUnit = baseUnit.trimmed();
    r.unitList.append(QJsonObject{{kUnit, r.baseUnit}, {kScale, 1}});
    QStringList texts{r.baseUnit};
    for (const UnitLine &line : lines) {
        const Decimal scale = Decimal::fromString(line.scale);
        const QString desc = u"(="_s + scale.toString() + r.baseUnit + u")"_s;
        r.unitList.append(QJsonObject{{kUnit, line.unit}, {kScale, scale.toDouble()}, {kUnitDesc, desc}});
        texts.append(line.unit + desc);
    }
    r.unitDesc = texts.join(u" / "_s);
    return r;
}

// Reverses `buildUnits` to refill the dialog: the row with scale 1, which is the base row, drops
// out, and every other row becomes a line with its scale as text.
QList<UnitLine> unitLinesOf(const QJsonArray &unitList)
{
    QList<UnitLine> lines;
    for (const QJsonValue &v : unitList) {
        const QJsonObject row = v.toObject();
        const Decimal scale = decimalOf(row.value(kScale));
        if (scale != Decimal(1))
            lines.append({row.value(kUnit).toString(), scale.toString()});
    }
    return lines;
}

// ---- the draft -------------------------------------------------------------------

QJsonObject newGoods()
{
    // A fresh draft already has one SKU row under `placeholderUnit()`, priced "0.00", so the price
    // table has a row before any base unit is chosen. Because it is the first row, `setBaseUnit`
    // later relabels it.
    QJsonObject sku{{kUnit, placeholderUnit()}, {kScale, 1}, {u"code"_s, QString()}, {u"img"_s, QString()}};
    for (const QString &f : priceFields())
        sku.insert(f, u"0.00"_s);
    // Every key that the editor and `toSaveRecord` read is present from the start. `state`
    // defaults to 1.
    return QJsonObject{{kName, QString()}, {u"code"_s, QString()}, {u"img"_s, QString()}, {u"imgs"_s, QJsonArray()},
        {u"cids"_s, QJsonArray()}, {u"cid"_s, QString()}, {kUnit, QString()}, {kUnitList, QJsonArray()},
        {kUnitDesc, QString()}, {u"spec"_s, QString()}, {u"spec_list"_s, QJsonArray()}, {kSkuDatas, QJsonArray{sku}},
        {u"unit_prices"_s, QJsonArray()}, {u"brand_id"_s, QString()}, {u"brand_name"_s, QString()},
        {u"supplier_id"_s, QString()}, {u"supplier_name"_s, QString()}, {u"producer"_s, QString()}, {u"state"_s, 1},
        {u"remark"_s, QString()}, {u"desc"_s, QString()}, {kStockDatas, QJsonArray()}};
}

// Renames row 0 of `unit_list`, or creates it with scale 1 when the list is empty. Only SKU rows
// that share the first SKU row's unit follow the rename, so rows of extra units keep their names.
void setBaseUnit(QJsonObject &goods, const QString &unit)
{
    QJsonArray units = goods.value(kUnitList).toArray();
    if (units.isEmpty()) {
        units.append(QJsonObject{{kUnit, unit}, {kScale, 1}});
    } else {
        QJsonObject first = units.first().toObject();
        first.insert(kUnit, unit);
        units.replace(0, first);
    }
    const QString oldSkuUnit = firstSkuUnit(goods);
    QJsonArray skus = goods.value(kSkuDatas).toArray();
    for (int i = 0; i < skus.size(); ++i) {
        QJsonObject row = skus.at(i).toObject();
        if (row.value(kUnit).toString() == oldSkuUnit) {
            row.insert(kUnit, unit);
            skus.replace(i, row);
        }
    }
    goods.insert(kUnit, unit);
    goods.insert(kUnitList, units);
    goods.insert(kSkuDatas, skus);
}

void applyUnits(QJsonObject &goods, const UnitDialogResult &units)
{
    // Runs before the list is replaced, so the base SKU rows follow a changed base unit.
    if (units.baseUnit != goods.value(kUnit).toString())
        setBaseUnit(goods, units.baseUnit);
    goods.insert(kUnitDesc, units.unitDesc);
    QJsonArray list = units.unitList;
    QStringList names;
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject row = list.at(i).toObject();
        names.append(row.value(kUnit).toString());
        // The switch "开启自定义价格" of a unit that already has its own rows stays on.
        row.insert(u"enablePriceSet"_s, !skuRowsOfUnit(goods, names.last()).isEmpty());
        list.replace(i, row);
    }
    goods.insert(kUnitList, list);
    // SKU rows of units removed in the dialog are dropped.
    QJsonArray kept;
    for (const QJsonValue &v : goods.value(kSkuDatas).toArray())
        if (names.contains(v.toObject().value(kUnit).toString()))
            kept.append(v);
    goods.insert(kSkuDatas, kept);
    // Opening stock is counted in the base unit, so every stock row is relabelled to it.
    QJsonArray stock = goods.value(kStockDatas).toArray();
    for (int i = 0; i < stock.size(); ++i) {
        QJsonObject row = stock.at(i).toObject();
        row.insert(kUnit, units.baseUnit);
        stock.replace(i, row);
    }
    goods.insert(kStockDatas, stock);
}

QJsonArray unitRows(const QJsonObject &goods)
{
    QJsonArray units = goods.value(kUnitList).toArray();
    // For a record that has a `unit` but no `unit_list`, a one-row list with scale 1 is made up.
    // The result is empty when the record has neither.
    if (units.isEmpty() && !goods.value(kUnit).toString().isEmpty())
        units.append(QJsonObject{{kUnit, goods.value(kUnit).toString()}, {kScale, 1}});
    return units;
}

bool hasMultipleUnits(const QJsonObject &goods)
{
    // Only `unit_list` is counted, so a goods with just a `unit` field counts as having one unit.
    return goods.value(kUnitList).toArray().size() > 1;
}

// ---- properties --------------------------------------------------------------------

std::optional<QString> checkProps(const QJsonArray &props)
{
    // Properties are checked in order, name before values, and only the first problem found is
    // reported.
    for (const QJsonValue &v : props) {
        const QJsonObject prop = v.toObject();
        if (prop.value(kName).toString().trimmed().isEmpty())
            return u"规格名称不能为空"_s;
        if (prop.value(kValues).toArray().isEmpty())
            return u"每个规格下至少填写一个具体规格"_s;
    }
    return std::nullopt;
}

bool canAddProp(const QJsonArray &props, const QJsonObject &prop)
{
    // Refuses a property once `MaxProps` are present, or when its code matches one already added.
    // Properties with an empty code never clash.
    if (props.size() >= MaxProps)
        return false;
    const QString code = prop.value(u"code"_s).toString();
    for (const QJsonValue &v : props)
        if (!code.isEmpty() && v.toObject().value(u"code"_s).toString() == code)
            return false;
    return true;
}

QString propsText(const QJsonArray &props)
{
    QStringList parts;
    for (const QJsonValue &v : props) {
        const QJsonObject prop = v.toObject();
        // For example, colour with 3 values and size with 2 give "colour(3) | size(2)".
        parts.append(
            prop.value(kName).toString() + u"("_s + QString::number(prop.value(kValues).toArray().size()) + u")"_s);
    }
    return parts.join(u" | "_s);
}

QList<QStringList> combinations(const QJsonArray &props)
{
    QList<QStringList> lists;
    for (const QJsonValue &v : props) {
        const QStringList values = valuesOf(v.toObject());
        // Properties without values are skipped, so they don't empty the product. Colour {red,
        // blue} and size {S, M, L} give 6 combinations of two values each.
        if (!values.isEmpty())
            lists.append(values);
    }
    if (lists.isEmpty())
        return {};
    QList<QStringList> out;
    for (const QList<QString> &c : toCartesian<QString>(QList<QList<QString>>(lists.begin(), lists.end())))
        out.append(QStringList(c));
    return out;
}

// Builds one base-unit row per combination, named by its values joined with '/', such as "red/S".
// An old base-unit row with the same name is kept whole, so typed prices and codes survive a
// re-edit. New rows start with empty prices, not "0.00". Rows of other units are not part of the
// result.
QJsonArray generateSkus(const QJsonArray &props, const QJsonArray &skus, const QString &baseUnit)
{
    const QList<QStringList> combos = combinations(props);
    if (combos.isEmpty())
        return skus.isEmpty() ? QJsonArray() : QJsonArray{skus.first()};
    QJsonArray out;
    for (const QStringList &values : combos) {
        const QString name = values.join(u'/');
        QJsonObject row;
        for (const QJsonValue &v : skus) {
            const QJsonObject old = v.toObject();
            if (old.value(kUnit).toString() == baseUnit && old.value(kName).toString() == name) {
                row = old;
                break;
            }
        }
        if (row.isEmpty()) {
            row = QJsonObject{{kName, name}, {kSkus, QJsonArray::fromStringList(values)}, {kUnit, baseUnit},
                {u"img"_s, QString()}, {u"code"_s, QString()}};
            for (const QString &f : priceFields())
                row.insert(f, QString());
        }
        out.append(row);
    }
    return out;
}

void applyProps(QJsonObject &goods, const QJsonArray &props)
{
    if (props.isEmpty()) {
        goods.insert(u"spec"_s, QString());
        goods.insert(u"spec_list"_s, QJsonArray());
    } else if (props.size() == 1 && props.first().toObject().value(kValues).toArray().size() == 1) {
        goods.insert(u"spec"_s, text(props.first().toObject().value(kValues).toArray().first()));
        goods.insert(u"spec_list"_s, QJsonArray());
    } else {
        goods.insert(u"spec"_s, QString());
        goods.insert(u"spec_list"_s, props);
    }
    QString base = goods.value(kUnit).toString();
    // Before a base unit is chosen, the placeholder unit of the first SKU row stands in as the
    // base.
    if (base.isEmpty())
        base = firstSkuUnit(goods);
    goods.insert(
        kSkuDatas, generateSkus(goods.value(u"spec_list"_s).toArray(), goods.value(kSkuDatas).toArray(), base));
}

// ---- prices ------------------------------------------------------------------------

QList<int> skuRowsOfUnit(const QJsonObject &goods, const QString &unit)
{
    // Gives indexes in `sku_datas` order, ready for `QJsonArray::at` and `replace` on the same
    // array.
    QList<int> out;
    const QJsonArray skus = goods.value(kSkuDatas).toArray();
    for (int i = 0; i < skus.size(); ++i)
        if (skus.at(i).toObject().value(kUnit).toString() == unit)
            out.append(i);
    return out;
}

void enableUnitPrices(QJsonObject &goods, const QString &unit, const Decimal &scale)
{
    // Rows of the unit are removed first, so enabling a unit twice doesn't duplicate its rows.
    disableUnitPrices(goods, unit);
    QJsonArray skus = goods.value(kSkuDatas).toArray();
    const QString base = goods.value(kUnit).toString();
    // The count is taken before rows are appended, so the copies are not visited again.
    const int count = int(skus.size());
    for (int i = 0; i < count; ++i) {
        QJsonObject row = skus.at(i).toObject();
        if (row.value(kUnit).toString() != base)
            continue;
        // The copies drop the base rows' ids.
        row.remove(u"sku_id"_s);
        row.remove(u"_id"_s);
        row.insert(kUnit, unit);
        row.insert(kScale, scale.toDouble());
        for (const QString &f : priceFields()) {
            const Decimal price = decimalOf(row.value(f));
            // Prices are scaled to the unit: a base price "2.50" with scale 12 becomes "30.00".
            // Empty, zero and unreadable prices are copied unchanged.
            if (!text(row.value(f)).isEmpty() && !price.isNaN() && !price.isZero())
                row.insert(f, formatAmount(price * scale));
        }
        skus.append(row);
    }
    goods.insert(kSkuDatas, skus);
}

void disableUnitPrices(QJsonObject &goods, const QString &unit)
{
    QJsonArray kept;
    // Removes every row of the unit, including rows of the base unit if `unit` names it.
    for (const QJsonValue &v : goods.value(kSkuDatas).toArray())
        if (v.toObject().value(kUnit).toString() != unit)
            kept.append(v);
    goods.insert(kSkuDatas, kept);
}

void setUnitPrice(QJsonObject &goods, const QString &unit, const QString &field, const QString &yuan)
{
    QJsonArray skus = goods.value(kSkuDatas).toArray();
    for (int i : skuRowsOfUnit(goods, unit)) {
        QJsonObject row = skus.at(i).toObject();
        // Every row of the unit gets the same value through `formatAmount`, so blank input writes
        // "0.00".
        row.insert(field, formatAmount(yuan));
        skus.replace(i, row);
    }
    goods.insert(kSkuDatas, skus);
}

std::optional<QString> checkBulkPrice(const QString &input)
{
    const Decimal d = Decimal::fromString(input.trimmed());
    // Refuses blank, unreadable and negative input. Zero passes here, although `toSaveRecord`
    // refuses a price of 0.
    if (input.trimmed().isEmpty() || d.isNaN() || d.isNegative())
        return u"价格不正确"_s;
    return std::nullopt;
}

// ---- opening stock -----------------------------------------------------------------

QJsonArray openingRows(const QJsonObject &goods, const QString &warehouseId)
{
    // Makes one row per property combination, or a single nameless row when there are no
    // properties. All rows are in the base unit, have empty figures and carry the warehouse id.
    const QString base = goods.value(kUnit).toString();
    auto row = [&](const QStringList *values) {
        QJsonObject r{{u"warehouse_id"_s, warehouseId}, {kUnit, base}, {u"stock_num"_s, QString()},
            {u"cost_price"_s, QString()}, {u"cost_amount"_s, QString()}};
        if (values) {
            r.insert(kName, values->join(u'/'));
            r.insert(kSkus, QJsonArray::fromStringList(*values));
        }
        return r;
    };
    const QList<QStringList> combos = combinations(goods.value(u"spec_list"_s).toArray());
    QJsonArray rows;
    if (combos.isEmpty())
        rows.append(row(nullptr));
    for (const QStringList &values : combos)
        rows.append(row(&values));
    return rows;
}

void recomputeStockRow(QJsonObject &row, StockField changed)
{
    Decimal quantity = decimalOf(row.value(u"stock_num"_s));
    // A quantity of 0 or one that can't be read is taken as 1 and written back as a number, so the
    // division below never divides by zero.
    if (quantity.isNaN() || quantity.isZero())
        quantity = Decimal(1);
    row.insert(u"stock_num"_s, quantity.toDouble());
    auto valueOf = [&row](const QString &key) {
        const Decimal d = decimalOf(row.value(key));
        return d.isNaN() ? Decimal() : d;
    };
    // The field the user changed is rounded to cents and the other is derived from it. Quantity 3
    // with amount "10" gives price "3.33", and quantity 3 with price "2.5" gives amount "7.50".
    if (changed == StockField::Amount) {
        const Decimal amount = valueOf(u"cost_amount"_s).rounded(2);
        row.insert(u"cost_amount"_s, formatAmount(amount));
        row.insert(u"cost_price"_s, formatAmount(amount / quantity));
    } else {
        const Decimal price = valueOf(u"cost_price"_s).rounded(2);
        row.insert(u"cost_price"_s, formatAmount(price));
        row.insert(u"cost_amount"_s, formatAmount(quantity * price));
    }
}

// ---- load and save -----------------------------------------------------------------

QJsonObject fromLoaded(const QJsonObject &record)
{
    QJsonObject goods = record;
    QJsonArray skus = record.value(kSkuDatas).toArray();
    // Prices are taken from `sku_datas`, then from `unit_prices`, and failing both from one row
    // built from the record's top-level price fields, where missing or null fields count as 0.
    if (skus.isEmpty())
        skus = record.value(u"unit_prices"_s).toArray();
    if (skus.isEmpty()) {
        QJsonObject row{{kUnit, record.value(kUnit).toString()}, {kScale, 1}};
        for (const QString &f : priceFields())
            row.insert(f, record.value(f).isUndefined() || record.value(f).isNull() ? QJsonValue(0) : record.value(f));
        skus.append(row);
    }
    for (int i = 0; i < skus.size(); ++i) {
        QJsonObject row = skus.at(i).toObject();
        // Every price field of every row goes from cents to yuan text.
        for (const QString &f : priceFields())
            row.insert(f, centsToYuan(row.value(f)));
        skus.replace(i, row);
    }
    goods.insert(kSkuDatas, skus);

    QJsonArray units = record.value(kUnitList).toArray();
    for (int i = 0; i < units.size(); ++i) {
        QJsonObject row = units.at(i).toObject();
        bool any = false;
        for (const QJsonValue &s : skus)
            any = any || s.toObject().value(kUnit).toString() == row.value(kUnit).toString();
        // A unit's custom-price switch is on when at least one SKU row uses that unit, which
        // always includes the base unit when it has rows.
        row.insert(u"enablePriceSet"_s, any);
        units.replace(i, row);
    }
    goods.insert(kUnitList, units);

    QJsonArray stock = record.value(kStockDatas).toArray();
    for (int i = 0; i < stock.size(); ++i) {
        QJsonObject row = stock.at(i).toObject();
        // Only `cost_price` is converted from cents. `stock_num` and `cost_amount` pass through as
        // loaded.
        row.insert(u"cost_price"_s, centsToYuan(row.value(u"cost_price"_s)));
        stock.replace(i, row);
    }
    goods.insert(kStockDatas, stock);
    // The record's `_id` is not carried into the draft.
    goods.remove(u"_id"_s);
    return goods;
}

SaveRecord toSaveRecord(const QJsonObject &draft, SaveMode mode, const QString &goodsId, bool openingStockOn)
{
    SaveRecord out;
    QJsonObject r = draft;
    r.remove(u"_id"_s);
    // `goods_id` is filled only in Edit mode and is empty in every other mode.
    r.insert(u"goods_id"_s, mode == SaveMode::Edit ? goodsId : QString());
    const QString base = r.value(kUnit).toString().trimmed();
    r.insert(kUnit, base);

    QJsonArray units = r.value(kUnitList).toArray();
    if (units.isEmpty())
        units.append(QJsonObject{{kUnit, base}, {kScale, 1}});
    for (int i = 0; i < units.size(); ++i) {
        QJsonObject row = units.at(i).toObject();
        // `enablePriceSet` is editor state and is not sent.
        row.remove(u"enablePriceSet"_s);
        units.replace(i, row);
    }
    r.insert(kUnitList, units);

    QJsonArray skus = r.value(kSkuDatas).toArray();
    // The price range uses base-unit rows while their prices are still yuan texts. It is written
    // only when there are two or more of them, as "low~high", or as one value when all are equal.
    QList<Decimal> basePrices;
    for (const QJsonValue &v : skus) {
        const QJsonObject row = v.toObject();
        if (row.value(kUnit).toString() == base)
            basePrices.append(decimalOf(row.value(u"price"_s)));
    }
    if (basePrices.size() > 1) {
        Decimal low = basePrices.first(), high = basePrices.first();
        for (const Decimal &p : basePrices) {
            if (p < low)
                low = p;
            if (p > high)
                high = p;
        }
        r.insert(u"price_range_text"_s, low == high ? low.toString() : low.toString() + u"~"_s + high.toString());
    }

    for (int i = 0; i < skus.size(); ++i) {
        QJsonObject row = skus.at(i).toObject();
        // Refused before any conversion: an empty price is not a price of 0.
        const QString price = text(row.value(u"price"_s)).trimmed();
        const Decimal value = Decimal::fromString(price);
        // Only the first bad row sets `out.error`. Conversion still continues, so `out.record` is
        // filled even when an error is returned.
        if (out.error.isEmpty() && (price.isEmpty() || value.isNaN() || !(value > Decimal()))) {
            const QString name = row.value(kName).toString();
            out.error = u"单位["_s + row.value(kUnit).toString() + u"]-单品名["_s + (name.isEmpty() ? u"无"_s : name)
                + u"]，金额必需大于零"_s;
        }
        // All price fields of every row become cent texts.
        for (const QString &f : priceFields())
            row.insert(f, yuanToCentsText(text(row.value(f))));
        // Outside Edit mode the rows lose their ids, so a copy doesn't carry the ids of the goods
        // it came from.
        if (mode != SaveMode::Edit) {
            row.remove(u"sku_id"_s);
            row.remove(u"_id"_s);
        }
        skus.replace(i, row);
    }
    r.insert(kSkuDatas, skus);
    // The top-level price fields mirror the first row, which is already in cents.
    const QJsonObject first = skus.first().toObject();
    for (const QString &f : priceFields())
        r.insert(f, first.value(f));
    // `unit_prices` is sent empty because `sku_datas` carries every price.
    r.insert(u"unit_prices"_s, QJsonArray());

    QJsonArray stock;
    // Stock rows are sent only while opening stock is on. Otherwise an empty array is sent.
    if (openingStockOn) {
        for (const QJsonValue &v : r.value(kStockDatas).toArray()) {
            QJsonObject row = v.toObject();
            const Decimal cents = decimalOf(row.value(u"cost_price"_s)) * Decimal(100);
            // `cost_price` is sent as a number of cents, with NaN sent as 0. `cost_amount` is sent
            // as it stands.
            row.insert(u"cost_price"_s, cents.isNaN() ? 0.0 : cents.toDouble());
            row.insert(u"stock_num"_s, decimalOf(row.value(u"stock_num"_s)).toDouble());
            stock.append(row);
        }
    }
    r.insert(kStockDatas, stock);
    out.record = r;
    return out;
}

} // namespace mercavo::goodsdraft
