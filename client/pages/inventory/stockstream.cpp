/*
 * A list page of stock records, newest opt_time first, with direction, date range and number
 * filters and a "查 询" button that reloads. Each row shows the record's number, time, kind with
 * party, warehouse, line count, amount, maker and remark. The number cell and the "详情" row action
 * both open the record's detail page by its _id.
 */
#include "client/pages/inventory/stockstream.h"

#include "client/base/codetables.h"
#include "client/base/formatting.h"
#include "client/kit/choicebox.h"
#include "client/kit/datepicker.h"
#include "client/kit/pagination.h"
#include "client/nav/pageutils.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

QString StockStream::kindText(const QJsonObject &record)
{
    const QString kind = codes::typeName(codes::stockOptTypes(), record.value(u"opt_type"_s));
    const QString party = record.value(u"rel_extend"_s)[u"name"_s].toString();
    // A missing rel_extend gives an empty party and only the kind name. With party "Shop A", the
    // cell shows the kind, then "◎ Shop A" on the next line.
    return party.isEmpty() ? kind : kind + u"\n◎ "_s + party;
}

StockStream::StockStream(AppContext &ctx, QWidget *parent)
    : ListPage(ctx, parent)
{
    setObjectName(u"StockStream"_s);
    setTitle(u"库存变动"_s);
    // The values are empty for all, 1 for stock-in and -1 for stock-out; setValue with empty text
    // selects "全 部".
    m_direction = new ChoiceBox({{u"全 部"_s, u""_s}, {u"入库单"_s, 1}, {u"出库单"_s, -1}}, u"全 部"_s);
    m_direction->setValue(QString());
    addFilterWidget(u"direction"_s, m_direction, 120);
    m_period = new DateRangePicker;
    m_period->setPlaceholders(u"开始日期"_s, u"结束日期"_s);
    m_period->setSeparator(u" - "_s);
    addFilterWidget(u"dateRange"_s, m_period, 300);
    m_number = new QLineEdit;
    m_number->setPlaceholderText(u"请输入单号搜索"_s);
    m_number->setClearButtonEnabled(true);
    addFilterWidget(u"ordersNo"_s, m_number, 300);
    QPushButton *search = addTrailingButton(u"查 询"_s, {});
    search->setObjectName(u"search"_s);
    connect(search, &QPushButton::clicked, this, &ListPage::reload);
    // These query fields are sent with every list request, whatever the filters hold.
    setFixedQuery(u"needDetail"_s, false);
    setFixedQuery(u"isPaging"_s, true);
    setFixedQuery(u"orderBy"_s, u"opt_time"_s);
    setFixedQuery(u"sord"_s, u"desc"_s);

    JsonColumn number = JsonColumn::text(u"opt_no"_s, u"库存单号"_s, 200);
    JsonColumn time = JsonColumn::text(u"opt_time"_s, u"开单时间"_s, 180);
    time.format = [](const QJsonObject &r) { return format(r.value(u"opt_time"_s).toVariant()); };
    JsonColumn kind = JsonColumn::text(u"opt_type"_s, u"变动类型"_s, 180);
    kind.format = &StockStream::kindText;
    JsonColumn lines = JsonColumn::text(u"orders_goods"_s, u"变更商品"_s, 160);
    lines.format = [](const QJsonObject &r) -> QString {
        // Counts only the lines: three goods lines show "x3", and a missing array shows "x0".
        return u"x"_s + QString::number(r.value(u"orders_goods"_s).toArray().size());
    };
    JsonColumn money = JsonColumn::text(u"total_price"_s, u"商品金额"_s, 160);
    money.alignment = Qt::AlignRight | Qt::AlignVCenter;
    money.format = [](const QJsonObject &r) { return cent2yuanOrEmpty(r.value(u"total_price"_s)); };
    JsonColumn remark = JsonColumn::text(u"remark"_s, u"备注"_s);
    remark.tooltip = true;
    JsonColumn actions = JsonColumn::text(u"actions"_s, u"操作"_s, 120);
    actions.widgets = true;
    setCheckable(true);
    setColumns({number, time, kind, JsonColumn::text(u"warehouse_name"_s, u"所属仓库"_s, 180), lines, money,
        JsonColumn::text(u"create_uname"_s, u"经办人"_s, 160), remark, actions});
    addRowAction(u"详情"_s, {}, [this](const QJsonObject &row) { openRecord(row); });
    // The number is a link to the record as well.
    connect(table(), &QTableView::clicked, this, [this](const QModelIndex &index) {
        // The opt_no column is looked up by key, so the link follows it wherever it sits among the
        // columns.
        if (index.column() == model()->findColumn(u"opt_no"_s))
            openRecord(model()->row(index.row()));
    });

    setListAction(u"stock/listStockStream"_s);
    pagination()->setPageSizes({10, 15, 20, 30, 50});
    setPageSize(12);
    reload();
}

void StockStream::openRecord(const QJsonObject &record)
{
    // The record's _id is appended to the detail route path.
    toPage(context(), u"/stock/stock-orders-detail/"_s + record.value(u"_id"_s).toString());
}

} // namespace mercavo
