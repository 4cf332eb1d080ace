/*
 * Lists purchase orders through the shared ListPage, with filters for the awaited step, a date
 * range and the order number, and one column per order field. The constructor sets the columns,
 * filters and toolbar buttons, then loads the first page of ten. query() adds the fixed keys the
 * back end expects to the page's filters, and exportQuery() reuses them without paging for the
 * export dialog. The export dialog is built on first use and reads exportQuery() when it exports,
 * so it sends the filters and detail box as they are at that moment. Clicking an order number or
 * the row's details action opens the order's detail page by its _id.
 */
#include "client/pages/purchasing/purchaseorderslist.h"

#include "client/base/codetables.h"
#include "client/base/formatting.h"
#include "client/kit/datepicker.h"
#include "client/kit/pagination.h"
#include "client/kit/palette.h"
#include "client/nav/appcontext.h"
#include "client/nav/pageutils.h"
#include "client/pagekit/exportdialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

const QString DetailPath = u"/purchase/orders/orders-detail/"_s;

int intOf(const QJsonValue &v)
{
    // A text is parsed, so "9" gives 9; a missing or unreadable value gives 0.
    return v.isString() ? v.toString().toInt() : v.toInt(0);
}

} // namespace

QString PurchaseOrdersList::settleText(const QJsonObject &order)
{
    // State 1 and state 9 have their own texts; every other value, including 0 and a missing one,
    // is unpaid.
    switch (intOf(order.value(u"settle_state"_s))) {
    case 1:
        return u"部分付款"_s;
    case 9:
        return u"已付款"_s;
    default:
        return u"未付款"_s;
    }
}

QString PurchaseOrdersList::stateText(const QJsonObject &order)
{
    const codes::CodeEntry *e = codes::find(codes::purchaseOrdersStates(), intOf(order.value(u"state"_s)));
    // A state not in the code table gives an empty cell.
    return e ? e->value(u"name"_s).toString() : QString();
}

PurchaseOrdersList::PurchaseOrdersList(AppContext &ctx, QWidget *parent)
    : ListPage(ctx, parent)
{
    setObjectName(u"PurchaseOrdersList"_s);
    setTitle(u"进货订单"_s);
    // The button is wired only when addButton returns one, which the null check allows for.
    if (QPushButton *add = addButton(u"进货开单"_s, {u"purchase-orders-create"_s})) {
        add->setObjectName(u"createOrder"_s);
        connect(add, &QPushButton::clicked, this, [this] { toPage(context(), u"/purchase/orders/orders-create"_s); });
    }
    if (QPushButton *exportButton = addButton(u"导出数据"_s, {u"purchase-orders-export"_s}, u"success"_s)) {
        exportButton->setObjectName(u"exportOrders"_s);
        connect(exportButton, &QPushButton::clicked, this, &PurchaseOrdersList::openExport);
    }

    // The steps an order can wait for: "待审核订单", "待入库订单", "待完成订单".
    QList<Choice> states{{u"全 部"_s, u""_s}};
    // Only values 0 to 8 become choices, so state -1 and state 9 cannot be picked; each label is
    // the step's next text followed by "订单".
    for (const codes::CodeEntry &e : codes::purchaseOrdersStates())
        if (const int value = e.value(u"value"_s).toInt(); value >= 0 && value < 9)
            states.append({e.value(u"next"_s).toString() + u"订单"_s, value});
    // The first choice "全 部" carries an empty value and is the default.
    addChoiceFilter(u"state"_s, states, 120, u"全 部"_s);
    m_dates = addDateRangeFilter(300);
    addSearchFilter(u"ordersNo"_s, 300, u"请输入单号搜索"_s);
    if (QPushButton *search = addTrailingButton(u"查 询"_s, {})) {
        search->setObjectName(u"searchOrders"_s);
        connect(search, &QPushButton::clicked, this, &ListPage::reload);
    }

    JsonColumn no = JsonColumn::text(u"orders_no"_s, u"进货单号"_s, 200);
    no.tooltip = true;
    JsonColumn date = JsonColumn::text(u"orders_date"_s, u"下单时间"_s, 180);
    date.format = [](const QJsonObject &row) {
        return formatDate(row.value(u"orders_date"_s).toVariant(), u"YYYY-MM-DD HH:mm:ss"_s);
    };
    JsonColumn supplier = JsonColumn::text(u"supplier"_s, u"供应商名称"_s, 180);
    supplier.format
        = [](const QJsonObject &row) { return row.value(u"supplier"_s).toObject().value(u"name"_s).toString(); };
    supplier.tooltip = true;
    JsonColumn count = JsonColumn::text(u"goods_total_count"_s, u"商品件数"_s, 100);
    count.format = [](const QJsonObject &row) {
        const QJsonValue v = row.value(u"goods_total_count"_s);
        // Older rows may carry the count as total_goods_count, which is read when
        // goods_total_count is missing or null.
        return JsonTableModel::valueText(v.isUndefined() || v.isNull() ? row.value(u"total_goods_count"_s) : v);
    };
    auto money = [](const QString &key, const QString &title) {
        JsonColumn c = JsonColumn::text(key, title, 120);
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        // Empty for a figure withheld from this user.
        c.format = [key](const QJsonObject &row) { return cent2yuanOrEmpty(row.value(key)); };
        return c;
    };
    JsonColumn settle = JsonColumn::text(u"settle_state"_s, u"结算状态"_s, 120);
    settle.format = &PurchaseOrdersList::settleText;
    JsonColumn state = JsonColumn::text(u"state"_s, u"订单状态"_s, 120);
    state.format = &PurchaseOrdersList::stateText;
    JsonColumn remark = JsonColumn::text(u"remark"_s, u"备注"_s);
    remark.tooltip = true;
    JsonColumn actions = JsonColumn::text(u"actions"_s, u"操作"_s, 90);
    actions.widgets = true;
    setCheckable(true);
    setColumns({no, date, supplier, count, money(u"orders_total_money"_s, u"订单金额"_s), settle,
        money(u"settle_money"_s, u"付款金额"_s), state, JsonColumn::text(u"create_uname"_s, u"经办人"_s, 120), remark,
        actions});
    addRowAction(u"详情"_s, {}, [this](const QJsonObject &row) { openDetail(row); });
    // Only a click in the order number column opens the detail; other cells do nothing.
    connect(table(), &QTableView::clicked, this, [this](const QModelIndex &index) {
        // The order number opens the order.
        if (index.column() == model()->findColumn(u"orders_no"_s))
            openDetail(model()->row(index.row()));
    });

    setListAction(u"purchase/listOrders"_s);
    pagination()->setParts({Pagination::Part::Total, Pagination::Part::Sizes, Pagination::Part::Prev,
        Pagination::Part::Pager, Pagination::Part::Next, Pagination::Part::Jumper});
    // Ten rows a page, then the first load.
    setPageSize(10);
    reload();
}

QJsonObject PurchaseOrdersList::query() const
{
    QJsonObject q = ListPage::query();
    // Filters the list does not offer travel empty, as the back end expects.
    for (const QString &key : {u"storeId"_s, u"goodsId"_s, u"settleState"_s})
        q.insert(key, u""_s);
    for (const QString &key : {u"userIds"_s, u"warehouseIds"_s, u"areaIds"_s})
        q.insert(key, QJsonArray());
    return q;
}

QJsonObject PurchaseOrdersList::exportQuery() const
{
    QJsonObject q = query();
    // The export asks for every matching order, so paging keys are dropped.
    for (const QString &key : {u"pageNo"_s, u"pageSize"_s, u"totalCount"_s})
        q.remove(key);
    // False when the dialog was never opened, since the checkbox does not exist yet.
    q.insert(u"hasDetail"_s, m_detail && m_detail->isChecked());
    return q;
}

void PurchaseOrdersList::openDetail(const QJsonObject &order)
{
    const QString id = order.value(u"_id"_s).toString();
    // A row without an _id opens nothing.
    if (!id.isEmpty())
        toPage(context(), DetailPath + id);
}

void PurchaseOrdersList::openExport()
{
    // Built once and kept, so the checkbox keeps its state between exports.
    if (!m_exportDialog) {
        m_exportDialog = new ExportDialog(
            context(), u"即将导出订单数据。如需导出明细数据，请勾选下方复选框。"_s, u"purchase/exportOrders"_s,
            [this] { return exportQuery(); }, this);
        auto *row = new QHBoxLayout;
        m_detail = new QCheckBox(u" 需要导出明细数据 "_s);
        m_detail->setObjectName(u"hasDetail"_s);
        auto *note = new QLabel(u"（注：可能耗时较长）"_s);
        note->setObjectName(u"exportNote"_s);
        setThemedStyleSheet(note, u"QLabel { color: @textSecondary; }"_s);
        row->addWidget(m_detail);
        row->addWidget(note);
        row->addStretch();
        m_exportDialog->optionsLayout()->addLayout(row);
    }
    m_exportDialog->openDialog();
}

} // namespace mercavo
