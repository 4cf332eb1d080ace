/*
 * Builds the columns and cell formatters shared by the stock list pages. Each JsonColumn gets a
 * format callback that turns a row object into cell text: quantities go through quantity, money
 * through cent2yuanOrEmpty, and the profit rate gets a percent sign unless it is null or missing.
 */
#include "client/pages/inventory/stockcolumns.h"

#include "client/base/formatting.h"
#include "client/pickers/goodsrows.h"

#include <QJsonArray>
#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::stockcolumns {

namespace {

constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;

} // namespace

JsonColumn goods(int width)
{
    JsonColumn c = JsonColumn::text(u"name"_s, u"商品名称"_s, width);
    c.format = [](const QJsonObject &g) -> QString {
        const QString code = g.value(u"code"_s).toString();
        // Example: name "Tea" with code "T01" gives "Tea" and then "No：T01" on a second line; an
        // empty or missing code leaves only the name.
        return code.isEmpty() ? g.value(u"name"_s).toString() : g.value(u"name"_s).toString() + u"\nNo："_s + code;
    };
    c.tooltip = true;
    return c;
}

QString specLines(const QJsonObject &row)
{
    return goodsrows::specText(row, u'\n');
}

QString quantity(const QJsonValue &value)
{
    if (!value.isDouble())
        return value.toString();
    // Fifteen significant digits in 'g' format print 12.0 as "12" and 3.5 as "3.5", and hide
    // last-digit noise such as that of 0.1+0.2.
    return QString::number(value.toDouble(), 'g', 15);
}

QList<JsonColumn> figures(int quantityWidth, int width)
{
    // Each format callback captures its own key by value, so it outlives this call. The widths are
    // captured by reference only while figures runs.
    auto count = [&](const QString &key, const QString &title) {
        JsonColumn c = JsonColumn::text(key, title, quantityWidth);
        c.alignment = Right;
        c.format = [key](const QJsonObject &r) { return quantity(r.value(key)); };
        return c;
    };
    auto amount = [&](const QString &key, const QString &title) {
        JsonColumn c = JsonColumn::text(key, title, width);
        c.alignment = Right;
        c.format = [key](const QJsonObject &r) { return cent2yuanOrEmpty(r.value(key)); };
        return c;
    };
    JsonColumn rate = JsonColumn::text(u"profit_rate"_s, u"利润率"_s, width);
    rate.alignment = Right;
    rate.format = [](const QJsonObject &r) -> QString {
        const QJsonValue v = r.value(u"profit_rate"_s);
        return v.isNull() || v.isUndefined() ? QString() : quantity(v) + u'%';
    };
    return {count(u"remain_count"_s, u"实物库存"_s), count(u"holding_count"_s, u"锁定库存"_s),
        count(u"stock_num"_s, u"可用库存"_s), amount(u"cost_price"_s, u"成本价(元)"_s),
        amount(u"cost_amount"_s, u"库存总额(元)"_s), amount(u"sales_amount"_s, u"预计销售(元)"_s),
        amount(u"profit_amount"_s, u"预计利润(元)"_s), rate};
}

} // namespace mercavo::stockcolumns
