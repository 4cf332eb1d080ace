/*
 * Turns a JSON array of order lines into rows of a read-only table model, numbering each line from
 * 1 and appending one summary row with the quantity sum and, when every line shows its amount, the
 * amount sum. columnsFor picks the columns from two things: the line kind's discounts flag, which
 * marks sales lines, and whether the table lists a stock movement. Each subclass constructor sets
 * its columns and then calls setLines with an empty array, so a fresh table already shows the
 * summary row. Column formats look for the summary marker, so that row reads "合计" in the index
 * column and stays blank under the name.
 */
#include "client/pages/orderlines/orderstables.h"

#include "client/kit/jsontablemodel.h"
#include "client/pages/orderlines/orderlines.h"

#include <QHeaderView>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Set only on the summary row that setLines appends; isSummary and the column formats test it.
const QString SummaryKey = u"_summary"_s;
// Holds each line's 1-based position, shown in the index column; the summary row has none.
const QString IndexKey = u"_index"_s;

bool isSummary(const QJsonObject &row)
{
    return row.value(SummaryKey).toBool();
}

// Money columns are 140 wide and right-aligned; they show the value's text unchanged.
JsonColumn money(const QString &key, const QString &title)
{
    JsonColumn c = JsonColumn::text(key, title, 140);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}
} // namespace

LinesTable::LinesTable(const QString &countKey, QWidget *parent)
    : QTableView(parent)
    , m_countKey(countKey)
{
    // Parented to the view, so the view owns the model; rows and columns are set later by setLines
    // and the subclasses.
    m_model = new JsonTableModel(this);
    setModel(m_model);
    verticalHeader()->hide();
    // Room for a name with its number, or a quantity with its returned part.
    verticalHeader()->setDefaultSectionSize(44);
    horizontalHeader()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    setShowGrid(true);
    setMinimumHeight(160);
}

void LinesTable::setLines(const QJsonArray &lines)
{
    QList<QJsonObject> rows;
    double count = 0;
    double total = 0;
    bool withheld = false; // a line's amount this user may not see: no sum
    for (const QJsonValue &v : lines) {
        QJsonObject row = v.toObject();
        // Numbers lines by their position in the input: the first line gets 1, the third gets 3.
        row.insert(IndexKey, int(rows.size()) + 1);
        count += orderlines::number(row.value(m_countKey));
        const QJsonValue money = row.value(u"total_money"_s);
        // Once any line's amount is missing, null or an empty string, the flag stays set; a
        // numeric amount reads as "0" here and does not set it. For amounts 12.5 and "", the
        // amount sum is left empty while the quantity sum is still shown.
        withheld = withheld || money.isNull() || money.isUndefined() || money.toString(u"0"_s).isEmpty();
        total += orderlines::number(money);
        rows.append(row);
    }
    m_countSum = orderlines::countText(count);
    m_moneySum = withheld ? QString() : orderlines::round2(total);
    // The summary row is always last and carries only the marker, the quantity sum under the count
    // key and the amount sum.
    rows.append({{SummaryKey, true}, {m_countKey, m_countSum}, {u"total_money"_s, m_moneySum}});
    m_model->setRows(rows);
    // Only columns with a positive width get it; the rest keep the view's default, and the last
    // column stretches.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (const JsonColumn *col = m_model->columnAt(c); col && col->width > 0)
            setColumnWidth(c, col->width);
}

// The columns of either table. Sales tables are wider in the name, carry the
// original price and the rate, and show returned quantities; the stock
// movement table heads its quantity "出/入库量".
QList<JsonColumn> LinesTable::columnsFor(const orderlines::LineKind &kind, bool stock)
{
    const bool sales = kind.discounts;
    JsonColumn index = JsonColumn::text(IndexKey, u"序号"_s, 60);
    index.alignment = Qt::AlignCenter;
    index.format = [](const QJsonObject &row) {
        return isSummary(row) ? u"合计"_s : JsonTableModel::valueText(row.value(IndexKey));
    };
    // Stock tables of non-sales lines put "No." before the goods number; every other table uses
    // the full-width colon form.
    const QString noPrefix = stock && !sales ? u"No."_s : u"No："_s;
    JsonColumn name = JsonColumn::text(u"goods_name"_s, u"商品名称"_s, sales ? 300 : 260);
    // Shows the name and, when goods_no is not empty, a second line with the prefix and the
    // number.
    name.format = [noPrefix](const QJsonObject &row) -> QString {
        if (isSummary(row))
            return QString();
        const QString no = row.value(u"goods_no"_s).toString();
        return row.value(u"goods_name"_s).toString() + (no.isEmpty() ? QString() : u"\n"_s + noPrefix + no);
    };
    JsonColumn count = JsonColumn::text(u"goods_cnt"_s, stock ? u"出/入库量"_s : u"数量"_s, 120);
    // Stock tables show the count key as it is. Other tables add a second line with the returned
    // quantity when refund_cnt is above zero, for example 5 ordered with 2 returned.
    if (!stock)
        count.format = [](const QJsonObject &row) -> QString {
            const QString cnt = JsonTableModel::valueText(row.value(u"goods_cnt"_s));
            const double refund = orderlines::number(row.value(u"refund_cnt"_s));
            return refund > 0 ? cnt + u"\n退货 -"_s + orderlines::countText(refund) : cnt;
        };
    JsonColumn remark = JsonColumn::text(u"remark"_s, u"备注"_s);
    remark.tooltip = true;
    QList<JsonColumn> columns{index, name,
        JsonColumn::text(u"goods_spec"_s, stock && sales ? u"规格属性"_s : u"规格/属性"_s, sales ? 160 : 200),
        JsonColumn::text(u"goods_unit"_s, u"单位"_s, 120), count};
    // Only sales lines outside a stock table get the original price and the rate, placed between
    // the quantity and the unit price.
    if (sales && !stock)
        columns << money(u"goods_ori_price"_s, u"原价(元)"_s) << money(u"goods_rate"_s, u"折扣(%)"_s);
    columns << money(u"goods_price"_s, u"单价(元)"_s) << money(u"total_money"_s, u"金额小计(元)"_s) << remark;
    return columns;
}

OrdersGoodsTableView::OrdersGoodsTableView(const orderlines::LineKind &kind, QWidget *parent)
    : LinesTable(u"goods_cnt"_s, parent)
{
    setObjectName(u"OrdersGoodsTable"_s);
    m_model->setColumns(columnsFor(kind, false));
    // With no lines, the model holds just the summary row, with a zero quantity sum.
    setLines({});
}

OrdersStockGoodsTable::OrdersStockGoodsTable(const orderlines::LineKind &kind, QWidget *parent)
    : LinesTable(u"goods_cnt"_s, parent)
{
    setObjectName(u"OrdersStockGoodsTable"_s);
    m_model->setColumns(columnsFor(kind, true));
    setLines({});
}

} // namespace mercavo
