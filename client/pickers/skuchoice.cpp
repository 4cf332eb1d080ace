/*
 * Works out which SKU and prices a Choice of unit and property values matches for a goods row.
 * prepareGoods fills unit_list and sku_datas from unit_prices when they are missing, and
 * initialChoice seeds the unit and one empty slot per property of spec_list. toggleValue and
 * chooseUnit change a choice and rerun workPrice, which picks one of four cases by whether the
 * goods has several units and properties and copies prices through take. Prices borrowed from the
 * base unit are scaled by the chosen unit's scale. isAvailable tells whether a property value can
 * still lead to a listed SKU, and check grades the result.
 */
#include "skuchoice.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::skuchoice {

namespace {

// Numbers become Decimals, non-blank strings are parsed, and a NaN parse or any other value gives
// a default Decimal.
Decimal decimalOf(const QJsonValue &v)
{
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    if (v.isString() && !v.toString().trimmed().isEmpty()) {
        const Decimal d = Decimal::fromString(v.toString());
        return d.isNaN() ? Decimal() : d;
    }
    return Decimal();
}

QString textOf(const QJsonValue &v)
{
    // QJsonValue::toString gives an empty string for numbers, so numeric values are written out
    // through Decimal instead.
    return v.isDouble() ? Decimal::fromDouble(v.toDouble()).toString() : v.toString();
}

// The values of a SKU, one per property.
QStringList valuesOf(const QJsonObject &sku)
{
    QStringList out;
    const QJsonArray list = sku.value(u"skus"_s).toArray();
    for (const QJsonValue &v : list)
        out.append(textOf(v));
    // A SKU without a skus array falls back to its name split on "/", so "red/L" gives [red, L].
    if (out.isEmpty())
        out = sku.value(u"name"_s).toString().split(u'/');
    return out;
}

QJsonObject unitRow(const QJsonObject &goods, const QString &unit)
{
    for (const QJsonValue &v : unitsOf(goods))
        if (v.toObject().value(u"unit"_s).toString() == unit)
            return v.toObject();
    // An unlisted unit gives an empty object, whose unit_desc reads empty and whose scale scaleOf
    // takes as 1.
    return {};
}

Decimal scaleOf(const QJsonObject &row)
{
    const QJsonValue v = row.value(u"scale"_s);
    // A missing, null or empty scale means 1. Any other value goes through decimalOf, so an
    // unparseable string gives a default Decimal.
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty()))
        return Decimal(1);
    return decimalOf(v);
}

// factor is 1 when the source row already belongs to the chosen unit, and the unit's scale when
// base-unit prices are borrowed: a base price of 200 cents with scale 12 gives 2400.
void take(Choice &choice, const QJsonObject &source, const Decimal &factor)
{
    choice.price = decimalOf(source.value(u"price"_s)) * factor;
    choice.marketPrice = decimalOf(source.value(u"market_price"_s)) * factor;
    choice.bidPrice = decimalOf(source.value(u"bid_price"_s)) * factor;
    choice.minPrice = decimalOf(source.value(u"min_price"_s)) * factor;
    choice.skuId = source.value(u"sku_id"_s).toString();
    // When the goods row itself is the source, spec becomes the goods' name.
    choice.spec = source.value(u"name"_s).toString();
    choice.matched = true;
}

} // namespace

QJsonObject Choice::toRecord() const
{
    // Decimals go out as JSON doubles, and number always starts at 0.
    auto num = [](const Decimal &d) { return d.toDouble(); };
    return QJsonObject{{u"sku_id"_s, skuId}, {u"unit"_s, unit}, {u"unit_desc"_s, unitDesc},
        {u"skus"_s, QJsonArray::fromStringList(skus)}, {u"spec"_s, spec}, {u"price"_s, num(price)},
        {u"market_price"_s, num(marketPrice)}, {u"bid_price"_s, num(bidPrice)}, {u"min_price"_s, num(minPrice)},
        {u"scale"_s, num(scale)}, {u"number"_s, 0}};
}

Decimal Choice::priceOf(const QString &field) const
{
    if (field == "market_price"_L1)
        return marketPrice;
    if (field == "bid_price"_L1)
        return bidPrice;
    if (field == "min_price"_L1)
        return minPrice;
    // Any other field name, "price" included, gives the plain price.
    return price;
}

bool Choice::anyChosen() const
{
    for (const QString &s : skus)
        if (!s.isEmpty())
            return true;
    return false;
}

bool Choice::allChosen() const
{
    for (const QString &s : skus)
        if (s.isEmpty())
            return false;
    // A choice with no property slots is not all chosen, even though nothing is missing.
    return !skus.isEmpty();
}

QStringList Choice::chosenValues() const
{
    QStringList out;
    for (const QString &s : skus)
        if (!s.isEmpty())
            out.append(s);
    return out;
}

QJsonObject prepareGoods(const QJsonObject &source)
{
    QJsonObject goods = source;
    const QJsonArray unitPrices = goods.value(u"unit_prices"_s).toArray();
    // A goods row without unit_prices is returned unchanged.
    if (unitPrices.isEmpty())
        return goods;
    // unit_list is built from unit_prices only for goods with no properties and no unit_list of
    // their own. Each row's scale defaults to 1 as in scaleOf.
    if (propsOf(goods).isEmpty() && goods.value(u"unit_list"_s).toArray().isEmpty()) {
        QJsonArray units;
        for (const QJsonValue &v : unitPrices) {
            const QJsonObject p = v.toObject();
            QJsonObject row{{u"unit"_s, p.value(u"unit"_s)}, {u"scale"_s, scaleOf(p).toDouble()}};
            if (p.contains(u"unit_desc"_s))
                row.insert(u"unit_desc"_s, p.value(u"unit_desc"_s));
            units.append(row);
        }
        goods.insert(u"unit_list"_s, units);
    }
    // Existing sku_datas win; unit_prices become the SKU rows only when there are none.
    if (goods.value(u"sku_datas"_s).toArray().isEmpty())
        goods.insert(u"sku_datas"_s, unitPrices);
    return goods;
}

QJsonArray unitsOf(const QJsonObject &goods)
{
    return goods.value(u"unit_list"_s).toArray();
}

QJsonArray propsOf(const QJsonObject &goods)
{
    return goods.value(u"spec_list"_s).toArray();
}

bool hasMultipleUnits(const QJsonObject &goods)
{
    return unitsOf(goods).size() > 1;
}

Choice initialChoice(const QJsonObject &goods, const QString &presetUnit, const QStringList &presetSkus, QString *error)
{
    Choice c;
    // A preset unit wins; otherwise the goods' base unit is used.
    c.unit = presetUnit.isEmpty() ? goods.value(u"unit"_s).toString() : presetUnit;
    const QJsonObject row = unitRow(goods, c.unit);
    c.unitDesc = row.value(u"unit_desc"_s).toString();
    // For a unit not in unit_list the Choice keeps its default scale.
    if (!row.isEmpty())
        c.scale = scaleOf(row);
    const qsizetype n = propsOf(goods).size();
    // There is one slot per property. Presets beyond the property count are ignored and missing
    // ones stay empty.
    for (qsizetype i = 0; i < n; ++i)
        c.skus.append(i < presetSkus.size() ? presetSkus.at(i) : QString());
    const auto problem = workPrice(goods, c);
    // The error is set to an empty string when workPrice finds no problem.
    if (error)
        *error = problem.value_or(QString());
    return c;
}

bool isAvailable(const QJsonObject &goods, const QStringList &chosen, int prop, const QString &value)
{
    const qsizetype n = propsOf(goods).size();
    auto isChosen = [&](qsizetype i) { return i < chosen.size() && !chosen.at(i).isEmpty(); };
    // otherChosen means some other property has a value and otherOpen means some other property is
    // empty; allChosen also covers prop itself.
    bool otherChosen = false, otherOpen = false, allChosen = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (!isChosen(i))
            allChosen = false;
        if (i == prop)
            continue;
        (isChosen(i) ? otherChosen : otherOpen) = true;
    }
    for (const QJsonValue &v : goods.value(u"sku_datas"_s).toArray()) {
        const QJsonObject sku = v.toObject();
        const QStringList own = valuesOf(sku);
        // SKUs whose value at prop differs from value cannot support it.
        if (prop >= own.size() || own.at(prop) != value)
            continue;
        // With no other property chosen, any SKU carrying the value is enough.
        if (!otherChosen)
            return true;
        // When prop already has a value and some other property is still open, any SKU carrying
        // this value counts.
        if (isChosen(prop) && otherOpen)
            return true;
        const QString name = sku.value(u"name"_s).toString();
        QStringList parts;
        // The name the SKU would need is built from value at prop, the chosen values elsewhere and
        // the SKU's own values in open places: chosen [, L] with prop 0, value red and own [red,
        // L] gives "red/L".
        for (qsizetype i = 0; i < n; ++i) {
            if (i == prop)
                parts.append(value);
            else if (isChosen(i))
                parts.append(chosen.at(i));
            else
                parts.append(i < own.size() ? own.at(i) : QString());
        }
        // Property open: the SKU's own values fill the other open places;
        // every property chosen: there are none left to fill.
        if ((!isChosen(prop) || allChosen) && name.contains(parts.join(u'/')))
            return true;
    }
    // No SKU in sku_datas supports the value.
    return false;
}

std::optional<QString> workPrice(const QJsonObject &goods, Choice &choice)
{
    const bool severalUnits = hasMultipleUnits(goods);
    const bool withProps = !propsOf(goods).isEmpty();
    // Empty slots are skipped in the join, and the result serves both as the spec and as the SKU
    // name looked up.
    const QString name = choice.chosenValues().join(u'/');
    choice.spec = name;
    const QJsonArray skus = goods.value(u"sku_datas"_s).toArray();
    auto named = [&](const QString &n) {
        QList<QJsonObject> out;
        for (const QJsonValue &v : skus)
            if (v.toObject().value(u"name"_s).toString() == n)
                out.append(v.toObject());
        return out;
    };
    auto ofUnit = [](const QList<QJsonObject> &rows, const QString &unit) {
        QList<QJsonObject> out;
        for (const QJsonObject &r : rows)
            if (r.value(u"unit"_s).toString() == unit)
                out.append(r);
        return out;
    };
    const Decimal scale = choice.scale;

    // There are four cases. One unit and no properties use the goods' prices. One unit with
    // properties takes the SKU found by name. Several units without properties use the goods row
    // or the unit's rows. Both together take the SKU found by name and unit, falling back to the
    // scaled base-unit row.
    if (!severalUnits && !withProps) {
        take(choice, goods, Decimal(1));
    } else if (!severalUnits) {
        if (!choice.anyChosen())
            return std::nullopt;
        const QList<QJsonObject> rows = named(name);
        if (rows.size() > 1)
            return u"2.发现异常，当前规格的单品存在多个金额，规格："_s + name;
        // When no SKU has the name, nothing is taken, matched stays false and no error is
        // returned.
        if (rows.size() == 1)
            take(choice, rows.first(), Decimal(1));
    } else if (!withProps) {
        // For the base unit the goods' own prices are taken unscaled.
        if (choice.unit == goods.value(u"unit"_s).toString()) {
            take(choice, goods, Decimal(1));
        } else {
            QList<QJsonObject> rows;
            for (const QJsonValue &v : skus)
                rows.append(v.toObject());
            rows = ofUnit(rows, choice.unit);
            // When no SKU row belongs to the unit, the goods' base prices are scaled. When several
            // do, nothing is taken and no error is returned.
            if (rows.isEmpty())
                take(choice, goods, scale);
            else if (rows.size() == 1)
                take(choice, rows.first(), Decimal(1));
        }
    } else {
        if (!choice.anyChosen())
            return std::nullopt;
        const QList<QJsonObject> rows = named(name);
        const QList<QJsonObject> mine = ofUnit(rows, choice.unit);
        if (mine.size() == 1) {
            take(choice, mine.first(), Decimal(1));
        } else if (mine.size() > 1) {
            return u"4.1发现异常，当前规格的单品存在多个金额，单位： %1, 规格： %2"_s.arg(choice.unit, name);
        } else if (!rows.isEmpty()) {
            const QList<QJsonObject> base = ofUnit(rows, goods.value(u"unit"_s).toString());
            if (base.size() != 1)
                return u"4.2发现异常，当前规格的单品存在多个金额，单位： %1, 规格： %2"_s.arg(choice.unit, name);
            take(choice, base.first(), scale);
        }
    }
    // Every remaining path returns no error, including those that leave the choice unmatched.
    return std::nullopt;
}

std::optional<QString> chooseUnit(const QJsonObject &goods, Choice &choice, const QString &unit)
{
    const QJsonObject row = unitRow(goods, unit);
    // The unit's row supplies the description and scale; an unlisted unit gets an empty
    // description and scale 1.
    choice.unit = unit;
    choice.unitDesc = row.value(u"unit_desc"_s).toString();
    choice.scale = scaleOf(row);
    return workPrice(goods, choice);
}

std::optional<QString> toggleValue(const QJsonObject &goods, Choice &choice, int prop, const QString &value)
{
    while (choice.skus.size() <= prop)
        choice.skus.append(QString());
    // Picking the value already chosen clears it; any other value replaces it.
    choice.skus[prop] = choice.skus.at(prop) == value ? QString() : value;
    // The previous SKU and prices are cleared first, so a choice that no longer matches does not
    // keep them.
    choice.price = choice.marketPrice = choice.bidPrice = choice.minPrice = Decimal();
    choice.skuId.clear();
    choice.spec.clear();
    choice.matched = false;
    return workPrice(goods, choice);
}

Check check(const Choice &choice)
{
    // A matched choice counts. An unmatched one that has every property chosen needs confirming,
    // and one with a property still open is refused.
    if (choice.matched)
        return Check::Counts;
    return choice.allChosen() ? Check::NeedsConfirm : Check::Refused;
}

} // namespace mercavo::skuchoice
