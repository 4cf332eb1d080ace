#pragma once
// The record work of an order line, free of widgets: making a line from a
// goods or a stored line, the edit rules of its price boxes, the price of a
// chosen unit, and the recomputation of amounts and totals.
//
// Lines hold yuan as texts with two decimals and quantities as numbers, as
// the line editor shows them; the pages turn money into cents when saving.
// Products and quotients are binary floating point, as the editor has always
// worked: round2() then rounds the exact binary value to the nearest hundredth
// (an exact tie away from zero), so 1.005 gives "1.00" and 0.125 gives "0.13".
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace mercavo::orderlines {

// The record keys of a line, in the order a saved line lists them.
const QStringList &lineKeys();

// Two-decimal text of a binary value (see above). Not-a-number and infinities
// give "0.00".
QString round2(double value);
// The number a line field holds: a number as it is, a text read as a number;
// empty, missing and unreadable values count as 0.
double number(const QJsonValue &value);

// A line made from a goods, a picked item, a stored line or an imported row.
// Each field takes the first set (non-empty, non-zero) of its sources; the
// defaults stand for quantity and remark where the record has none.
QJsonObject makeLine(const QJsonObject &record, const QJsonValue &defaultCount = {}, const QString &defaultRemark = {});
QJsonObject blankLine();
// A line without a name is blank: it is never saved.
bool isBlank(const QJsonObject &line);

// Leaving the boxes. 原价: the price follows the rate. 折扣: the rate is
// clamped to 0..100 and the price follows. 单价: a price above the original
// is lowered to it and the rate follows (it stays as it was when the original
// price is 0, since every price is then 0).
void editOriginalPrice(QJsonObject &line);
void editRate(QJsonObject &line);
void editPrice(QJsonObject &line);

// Unit options of a goods line: "默认单位" (scale exactly 1), "辅助单位" (the rest).
struct UnitOption {
    QString unit;
    QString label; // unit followed by its description
};
struct UnitGroups {
    QList<UnitOption> base;
    QList<UnitOption> others;
};
UnitGroups unitGroups(const QJsonArray &unitList);

// Prices the line in `unit` from the goods record (its wholesale price, in
// cents, times the unit's scale, unless a SKU named like the line's spec is
// priced for that unit), keeping the rate. False, and the line unchanged,
// when the unit is not in `unitList`.
bool chooseUnit(QJsonObject &line, const QJsonObject &goods, const QJsonArray &unitList, const QString &unit);

struct Summary {
    double goodsTotalCount = 0;
    double goodsOriginalMoney = 0;
    double goodsDiscountMoney = 0;
    double goodsTotalMoney = 0;
    QJsonObject toJson() const;
};
// Rounds each line's prices and works its amounts out, then sums every line
// (blank lines hold zeros) in plain binary sums.
Summary recompute(QList<QJsonObject> &lines);
// The quantity total as the footer shows it: not rounded to two places, but
// free of binary noise ("0.3" for 0.1 + 0.2).
QString countText(double count);

} // namespace mercavo::orderlines
