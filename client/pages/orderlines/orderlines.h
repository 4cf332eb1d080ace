#pragma once
// The record work of an order line, free of widgets: making a line from a
// goods or a stored line, the edit rules of its price boxes, the price of a
// chosen unit, and the recomputation of amounts and totals. Sales lines and
// purchase lines follow the same rules; a LineKind says where they differ.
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

// What sets one kind of order line apart. Sales lines start from the goods'
// wholesale price, carry an original price and a discount rate, may be free
// text (no goods), can be reordered and imported. Purchase lines start from
// the purchase price and have none of the rest.
struct LineKind {
    QString priceKey; // the goods' price in cents a new line takes: "price" or "bid_price"
    bool discounts = false; // goods_ori_price, goods_rate and total_ori_money
    bool freeText = false; // lines without goods; name, code and spec editable
    bool reorder = false; // a line dragged by its number onto another
    bool import = false; // lines from a spreadsheet
    bool summaryRow = false; // a "合计" row at the foot of the grid
    QString remarkTitle; // heading of the remark pop-up

    static const LineKind &sales();
    static const LineKind &purchase();
};

// The record keys of a line, in the order a saved line lists them.
const QStringList &lineKeys(const LineKind &kind = LineKind::sales());

// Two-decimal text of a binary value (see above). Not-a-number and infinities
// give "0.00".
QString round2(double value);
// The number a line field holds: a number as it is, a text read as a number;
// empty, missing and unreadable values count as 0.
double number(const QJsonValue &value);

// A line made from a goods, a picked item, a stored line or an imported row.
// Each field takes the first set (non-empty, non-zero) of its sources; the
// defaults stand for quantity and remark where the record has none.
QJsonObject makeLine(const QJsonObject &record, const QJsonValue &defaultCount = {}, const QString &defaultRemark = {},
    const LineKind &kind = LineKind::sales());
QJsonObject blankLine(const LineKind &kind = LineKind::sales());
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

// Prices the line in `unit` from the goods record (its price of the kind, in
// cents, times the unit's scale, unless a SKU named like the line's spec is
// priced for that unit), keeping the rate. False, and the line unchanged,
// when the unit is not in `unitList`.
bool chooseUnit(QJsonObject &line, const QJsonObject &goods, const QJsonArray &unitList, const QString &unit,
    const LineKind &kind = LineKind::sales());

struct Summary {
    double goodsTotalCount = 0;
    double goodsOriginalMoney = 0;
    double goodsDiscountMoney = 0;
    double goodsTotalMoney = 0;
    QJsonObject toJson() const;
};
// Rounds each line's prices and works its amounts out, then sums every line
// (blank lines hold zeros) in plain binary sums.
Summary recompute(QList<QJsonObject> &lines, const LineKind &kind = LineKind::sales());
// The money of an order around its lines, as the entry pages hold it (yuan
// texts with two decimals where the user types them).
struct OrderMoney {
    double goodsTotalCount = 0;
    QString goodsOriginalMoney = QStringLiteral("0.00");
    QString goodsDiscountMoney = QStringLiteral("0.00");
    QString goodsTotalMoney = QStringLiteral("0.00");
    QString ordersDiscountMoney = QStringLiteral("0.00");
    QString ordersExtendFee = QStringLiteral("0.00");
    QString ordersTotalMoney = QStringLiteral("0.00");
};
// The line editor's summary into the order, then the order totals: discount
// and fee rounded to two places, amount = goods total + fee − discount.
void takeSummary(OrderMoney &money, const Summary &summary);
void recomputeTotals(OrderMoney &money);
// Leaving the discount box: a discount above the goods total is lowered to it.
void capDiscount(OrderMoney &money);

// Cents (a stored figure) as yuan with two decimals; missing, zero and
// negative figures give "0.00".
QString positiveYuan(const QJsonValue &cents);
// Yuan (a number or a text) as whole cents, for a save; unreadable gives 0.
QJsonValue centsOf(const QJsonValue &yuan);

// Stored lines (money in cents) in yuan with two decimals, as the editor and
// the detail pages take them. Sales lines without an original price take
// their price as it.
QJsonArray linesInYuan(const QJsonArray &stored, const LineKind &kind);
// The editor's lines as a save sends them: the line keys of the kind, money
// in cents.
QJsonArray savedLines(const QJsonArray &lines, const LineKind &kind);

// The quantity total as the footer shows it: not rounded to two places, but
// free of binary noise ("0.3" for 0.1 + 0.2).
QString countText(double count);

} // namespace mercavo::orderlines
