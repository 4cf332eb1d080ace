#pragma once
// The SKU chooser's rules, free of widgets: which property values can still
// be chosen given the others, and the price of a choice of unit and values.
// Prices are cents, worked with exact decimals.
#include "common/decimal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace mercavo::skuchoice {

// What the chooser hands back for one SKU.
struct Choice {
    QString skuId; // empty while no SKU matched
    QString unit;
    QString unitDesc;
    QStringList skus; // one place per property; empty text = not chosen
    QString spec; // the matched SKU's name, else the chosen values joined by "/"
    Decimal price, marketPrice, bidPrice, minPrice; // cents, for the chosen unit
    Decimal scale{1};
    bool matched = false;

    // The wire record: sku_id, unit, unit_desc, skus, spec, the four prices,
    // scale, number (always 0).
    QJsonObject toRecord() const;
    Decimal priceOf(const QString &field) const;
    bool anyChosen() const;
    bool allChosen() const;
    QStringList chosenValues() const; // the non-empty places, in order
};

// A goods as the chooser reads it: legacy per-unit prices stand in for the
// unit list (when it has neither properties nor units) and for the SKUs (when
// it has none).
QJsonObject prepareGoods(const QJsonObject &goods);

QJsonArray unitsOf(const QJsonObject &goods);
QJsonArray propsOf(const QJsonObject &goods);
bool hasMultipleUnits(const QJsonObject &goods);

// The starting choice: no SKU, prices 0, the preset unit (else the base unit)
// and the preset values (else none), with its price worked out.
Choice initialChoice(const QJsonObject &goods, const QString &presetUnit = {}, const QStringList &presetSkus = {},
    QString *error = nullptr);

// Whether value `value` of property `prop` can be chosen next to `chosen`.
bool isAvailable(const QJsonObject &goods, const QStringList &chosen, int prop, const QString &value);

// Works the price of `choice` out. Nothing is taken when no source fits;
// when the SKUs contradict each other the working stops, the choice keeps
// what it had and the returned text tells what was found.
std::optional<QString> workPrice(const QJsonObject &goods, Choice &choice);

// A unit button: unit, unit_desc and scale, then the price again.
std::optional<QString> chooseUnit(const QJsonObject &goods, Choice &choice, const QString &unit);
// A value button: toggles the value, resets prices, SKU id and spec (keeping
// unit and values), then works the price out again.
std::optional<QString> toggleValue(const QJsonObject &goods, Choice &choice, int prop, const QString &value);

enum class Check {
    Refused, // "请选择单位及规格"
    NeedsConfirm, // "该单品缺失，确定要选择？"
    Counts,
};
Check check(const Choice &choice);

} // namespace mercavo::skuchoice
