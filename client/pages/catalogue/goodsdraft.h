#pragma once
// The goods editor's record work, free of widgets: the goods record as the
// editor holds it (prices as yuan texts), units and their conversion rates,
// properties and the SKU rows made from them, per-unit prices, opening stock,
// and the conversions when a goods is loaded and saved. Money is worked with
// exact decimals (common/decimal.h), never with binary floating point.
//
// Records are JSON objects with the wire's field names, so that every field
// the back end returned travels back unchanged on save.
#include "common/decimal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mercavo::goodsdraft {

inline constexpr int MaxFurtherUnits = 3;
inline constexpr int MaxProps = 3;
// The unit of a new goods' first SKU row until a base unit is chosen.
inline QString placeholderUnit()
{
    return QStringLiteral("件");
}

// ---- money texts -----------------------------------------------------------

// What a price or quantity input keeps while typing: the longest leading part
// that is digits with an optional point and at most two decimals ("12.345" ->
// "12.34", "a1" -> "").
QString clipAmountInput(const QString &text);
// Two decimals; empty or unreadable text reads as 0 ("2.5" -> "2.50").
QString formatAmount(const QString &text);
QString formatAmount(const Decimal &value);
// Cents (number or numeric text) to yuan with two decimals: 1250 -> "12.50".
QString centsToYuan(const QJsonValue &cents);
// Yuan text to cents written with exactly one decimal: "12.5" -> "1250.0".
QString yuanToCentsText(const QString &yuan);
// A JSON number or numeric text as a decimal; empty/absent -> 0.
Decimal decimalOf(const QJsonValue &value);

// "自动生成": the local time as yyMMddHHmmss (twelve digits).
QString autoCode(const QDateTime &now = QDateTime::currentDateTime());

// ---- units -----------------------------------------------------------------

// The unit text: `unit_desc` when set, else every unit row as its name plus,
// for a rate other than 1, "(=" + rate + base unit + ")", joined by " / ".
QString unitText(const QJsonArray &unitList, const QString &unitDesc);

// One further-unit line of the unit dialog.
struct UnitLine {
    QString unit;
    QString scale; // text as typed
};
// The line's first problem: "请选择辅助单位", "填写换算数量", "换算数量不能为1".
std::optional<QString> checkUnitLine(const UnitLine &line);
// Names a line may choose: every name not taken by the base unit or another line.
QStringList unitChoices(
    const QStringList &allUnits, const QString &baseUnit, const QList<UnitLine> &lines, int lineIndex);

struct UnitDialogResult {
    QString baseUnit;
    QJsonArray unitList; // {base, scale 1}, then each line with its unit_desc
    QString unitDesc; // all units joined by " / "
};
// The dialog's answer from its base unit and lines (assumed checked).
UnitDialogResult buildUnits(const QString &baseUnit, const QList<UnitLine> &lines);
// The lines the dialog opens with: the goods' unit rows whose rate is not 1.
QList<UnitLine> unitLinesOf(const QJsonArray &unitList);

// ---- the draft ---------------------------------------------------------------

// An empty goods: state 1 and one SKU row of the placeholder unit, prices 0.
QJsonObject newGoods();

// Chooses the base unit: renames the first unit row (starting the list when
// it is empty) and every SKU row that had the first SKU row's unit.
void setBaseUnit(QJsonObject &goods, const QString &unit);
// Applies the unit dialog's answer; SKU rows of units no longer listed go, and
// opening-stock rows take the base unit.
void applyUnits(QJsonObject &goods, const UnitDialogResult &units);
// The unit rows of the goods (base first); a goods without rows has its base.
QJsonArray unitRows(const QJsonObject &goods);
bool hasMultipleUnits(const QJsonObject &goods);

// ---- properties ----------------------------------------------------------------

// The property drawer's check: "规格名称不能为空" for a property without name,
// "每个规格下至少填写一个具体规格" for one without values; the first failure.
std::optional<QString> checkProps(const QJsonArray &props);
// Whether a dictionary property may be added: fewer than three present and
// none with the same code.
bool canAddProp(const QJsonArray &props, const QJsonObject &prop);
// "规格/属性" read-only text: name(count) joined by " | ".
QString propsText(const QJsonArray &props);

// Every combination of the values of the properties that have values, the
// first property varying slowest.
QList<QStringList> combinations(const QJsonArray &props);
// The SKU rows for a property list: one base-unit row per combination in
// order, keeping an existing base-unit row of the same name (prices and ids);
// rows of further units and of vanished names are dropped. Without values
// only the first row stays.
QJsonArray generateSkus(const QJsonArray &props, const QJsonArray &skus, const QString &baseUnit);
// Applies the drawer's answer: one property with one value becomes `spec`;
// otherwise `spec_list`. Then the SKU rows are rebuilt.
void applyProps(QJsonObject &goods, const QJsonArray &props);

// ---- prices ------------------------------------------------------------------------

inline const QStringList &priceFields()
{
    static const QStringList f{QStringLiteral("price"), QStringLiteral("market_price"), QStringLiteral("bid_price"),
        QStringLiteral("min_price")};
    return f;
}
// Indexes into the goods' `sku_datas` of the rows of one unit.
QList<int> skuRowsOfUnit(const QJsonObject &goods, const QString &unit);
// "开启自定义价格" on: every base-unit row copied for `unit` (no ids, `scale` =
// rate), each non-zero price multiplied by the rate. Off: the unit's rows go.
void enableUnitPrices(QJsonObject &goods, const QString &unit, const Decimal &scale);
void disableUnitPrices(QJsonObject &goods, const QString &unit);
// "批量": one price on every SKU row of a unit, two decimals.
void setUnitPrice(QJsonObject &goods, const QString &unit, const QString &field, const QString &yuan);
// "批量" prompt check: "价格不正确" for anything but a non-negative number.
std::optional<QString> checkBulkPrice(const QString &text);

// ---- opening stock ----------------------------------------------------------------

// The rows for one warehouse: one row without properties, else one per
// combination (same order and names as the SKUs).
QJsonArray openingRows(const QJsonObject &goods, const QString &warehouseId);
enum class StockField { Quantity, CostPrice, Amount };
// Leaving an input of an opening-stock row: the quantity becomes a number (an
// empty or zero quantity counts as 1); after a quantity or cost price the
// amount follows, after an amount the cost price follows; two decimals.
void recomputeStockRow(QJsonObject &row, StockField changed);

// ---- load and save -----------------------------------------------------------------

// A goods as "goods/getInfo" answers it, made ready for the editor: SKU rows
// (from sku_datas, else unit_prices, else the record's own prices), prices in
// yuan, `enablePriceSet` per unit row, opening-stock cost prices in yuan, no
// `_id`.
QJsonObject fromLoaded(const QJsonObject &record);

enum class SaveMode { New, Edit, Copy };
struct SaveRecord {
    QJsonObject record;
    QString error; // set when the save must be refused (SKU price check)
};
// The record "goods/saveGoods" receives.
SaveRecord toSaveRecord(const QJsonObject &draft, SaveMode mode, const QString &goodsId, bool openingStockOn);

} // namespace mercavo::goodsdraft
