/*
 * Dialog that lists one page of documents at a time from the list action chosen by m_ordersType,
 * showing each one's due, settled and open amounts. openFor resets the state and reads page 1; the
 * search button, Enter in the number box and a chosen date range also reload page 1, and the pager
 * loads other pages. Ticks survive page changes because keepTicks copies the model's checks into
 * m_ticked and m_tickOrder. showRows re-checks rows of kept ids while m_showing is set, so those
 * checks are not taken for the user's. m_sent numbers requests so that only the latest reply is
 * applied, and submit emits the kept documents in tick order.
 */
#include "client/pickers/orderslistdialog.h"

#include "client/base/codetables.h"
#include "client/base/formatting.h"
#include "client/kit/datepicker.h"
#include "client/kit/jsontablemodel.h"
#include "client/kit/pagination.h"
#include "client/kit/palette.h"
#include "client/kit/widgetkit.h"
#include "client/nav/gateway.h"
#include "client/pagekit/card.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// The pager offers only this size and query sends the same value, so they cannot disagree.
constexpr int PageSize = 15;

// Rows of documents already taken cannot be ticked.
class OrdersModel : public JsonTableModel {
public:
    using JsonTableModel::JsonTableModel;

    // Ids of documents that cannot be ticked; openFor replaces the set on each call.
    QSet<QString> disabled;

    bool isDisabled(int row) const { return disabled.contains(this->row(row).value(u"_id"_s).toString()); }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = JsonTableModel::flags(index);
        // Clearing both flags greys the row out and removes its checkbox toggle in the view.
        if (index.isValid() && isDisabled(index.row()))
            f &= ~(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        return f;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Refusing setData blocks any edit of a disabled row that goes through it, check toggles
        // included.
        if (index.isValid() && isDisabled(index.row()))
            return false;
        return JsonTableModel::setData(index, value, role);
    }
};

// Numbers are taken as they are and non-blank strings are parsed after trimming. Anything else,
// including null, a missing value or a blank string, gives a default Decimal.
Decimal centsOf(const QJsonValue &v)
{
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    if (v.isString() && !v.toString().trimmed().isEmpty())
        return Decimal::fromString(v.toString().trimmed());
    return Decimal();
}

} // namespace

QString OrdersListDialog::listActionOf(const QString &ordersType)
{
    if (ordersType == u"sales")
        return u"orders/listOrders"_s;
    if (ordersType == u"sales-refund")
        return u"orders/listRefundOrders"_s;
    if (ordersType == u"purchase")
        return u"purchase/listOrders"_s;
    if (ordersType == u"purchase-refund")
        return u"purchase/listRefundOrders"_s;
    // An unknown kind gives an empty action, which makes loadPage return without a request.
    return {};
}

QString OrdersListDialog::moneyWordOf(const QString &ordersType)
{
    // Every kind other than sales and purchase-refund, an unknown one included, gets "付".
    return ordersType == u"sales" || ordersType == u"purchase-refund" ? u"收"_s : u"付"_s;
}

QJsonValue OrdersListDialog::dueOf(const QJsonObject &order)
{
    for (const QString &key : {u"should_settle_money"_s, u"orders_total_money"_s, u"total_orders_money"_s}) {
        const QJsonValue v = order.value(key);
        // Missing, null and empty-string values fall through, but 0 is a real value and stops the
        // search: should_settle_money 0 with orders_total_money 500 gives 0.
        if (!(v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty())))
            return v;
    }
    // With none of the keys present the due amount is 0 cents.
    return 0;
}

OrdersListDialog::OrdersListDialog(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(u"OrdersListDialog"_s);
    setWindowTitle(u"源单列表"_s);
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    auto *column = new QVBoxLayout(this);

    auto *filters = new QHBoxLayout;
    m_range = new DateRangePicker;
    m_range->setFixedWidth(300);
    m_number = new QLineEdit;
    m_number->setObjectName(u"ordersNo"_s);
    m_number->setPlaceholderText(u"请输入单号搜索"_s);
    m_number->setClearButtonEnabled(true);
    m_number->setFixedWidth(220);
    auto *find = new QPushButton(u"查 询"_s);
    find->setObjectName(u"searchOrders"_s);
    WidgetKit::setButtonType(find, u"primary"_s);
    filters->addWidget(m_range);
    filters->addWidget(m_number);
    filters->addWidget(find);
    filters->addStretch();
    column->addLayout(filters);
    connect(m_number, &QLineEdit::returnPressed, this, &OrdersListDialog::search);
    connect(find, &QPushButton::clicked, this, &OrdersListDialog::search);
    connect(m_range, &DateRangePicker::rangeChosen, this, &OrdersListDialog::search);

    m_table = new QTableView;
    m_table->setObjectName(u"ordersTable"_s);
    m_model = new OrdersModel(m_table);
    m_model->setCheckable(true);
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(m_table, 1);
    connect(m_model, &JsonTableModel::checkedChanged, this, &OrdersListDialog::keepTicks);

    m_pager = new Pagination;
    m_pager->setPageSizes({PageSize});
    m_pager->setPageSize(PageSize);
    m_pager->setParts(
        {Pagination::Part::Total, Pagination::Part::Prev, Pagination::Part::Pager, Pagination::Part::Next});
    connect(m_pager, &Pagination::pageChosen, this, &OrdersListDialog::loadPage);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_pager);
    bottom->addStretch();
    auto *cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"cancelOrders"_s);
    m_submit = new QPushButton(u"确认提交"_s);
    m_submit->setObjectName(u"submitOrders"_s);
    // The button stays disabled until at least one document is kept as ticked.
    m_submit->setEnabled(false);
    WidgetKit::setButtonType(m_submit, u"primary"_s);
    bottom->addWidget(cancel);
    bottom->addWidget(m_submit);
    column->addLayout(bottom);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &OrdersListDialog::submit);

    resize(1100, 620);
    // The columns are first built for the default "sales" kind; openFor rebuilds them for the
    // requested kind.
    buildColumns();
}

void OrdersListDialog::buildColumns()
{
    const QString word = moneyWordOf(m_ordersType);
    JsonColumn no = JsonColumn::text(u"orders_no"_s, u"订单号"_s, 200);
    JsonColumn date = JsonColumn::text(u"orders_date"_s, u"开单时间"_s, 170);
    date.format = [](const QJsonObject &r) { return formatDate(r.value(u"orders_date"_s).toVariant()); };
    JsonColumn kind = JsonColumn::text(u"orders_type"_s, u"业务类型"_s, 90);
    const QString kindName = codes::typeName(codes::ordersTypes(), m_ordersType);
    // Every row shows the dialog's kind name rather than the row's own orders_type.
    kind.format = [kindName](const QJsonObject &) { return kindName; };
    JsonColumn due = JsonColumn::text(u"due"_s, u"应"_s + word + u"金额"_s, 110);
    due.alignment = Qt::AlignRight | Qt::AlignVCenter;
    due.format = [](const QJsonObject &r) { return cent2yuan(dueOf(r)); };
    JsonColumn settled = JsonColumn::text(u"settle_money"_s, u"已"_s + word + u"金额"_s, 110);
    settled.alignment = due.alignment;
    settled.format = [](const QJsonObject &r) { return cent2yuan(centsOf(r.value(u"settle_money"_s))); };
    JsonColumn open = JsonColumn::text(u"open"_s, u"待"_s + word + u"金额"_s, 110);
    open.alignment = due.alignment;
    open.format
        = [](const QJsonObject &r) { return cent2yuan(centsOf(dueOf(r)) - centsOf(r.value(u"settle_money"_s))); };
    open.foreground = [](const QJsonObject &) { return Palette::current().color(ColorRole::Danger); };
    JsonColumn remark = JsonColumn::text(u"remark"_s, u"备注信息"_s);
    remark.tooltip = true;
    remark.format = [](const QJsonObject &r) {
        const QString own = r.value(u"remark"_s).toString();
        // A row without its own remark shows orders_remark instead.
        return own.isEmpty() ? r.value(u"orders_remark"_s).toString() : own;
    };
    m_model->setColumns({no, date, kind, due, settled, open, remark});
    QHeaderView *header = m_table->horizontalHeader();
    // Section 0 is the check column and data column c sits at section c+1. The loop stops one
    // short, so the last column keeps the stretch set in the constructor.
    header->resizeSection(0, JsonTableModel::CheckColumnWidth);
    const QList<JsonColumn> &cols = m_model->columns();
    for (int c = 0; c + 1 < cols.size(); ++c)
        header->resizeSection(c + 1, cols[c].width);
}

void OrdersListDialog::openFor(const QString &ordersType, const QJsonObject &reqParams, const QStringList &disabled)
{
    m_ordersType = ordersType;
    m_reqParams = reqParams;
    // The cast holds because the constructor only ever creates an OrdersModel for m_model.
    static_cast<OrdersModel *>(m_model)->disabled = QSet<QString>(disabled.cbegin(), disabled.cend());
    buildColumns();
    // Kept ticks are cleared before the empty rows are shown, so the submit button ends up
    // disabled. open() returns at once, so page 1 loads while the dialog is visible.
    m_tickOrder.clear();
    m_ticked.clear();
    showRows({});
    open();
    m_number->setFocus();
    loadPage(1);
}

QJsonObject OrdersListDialog::query() const
{
    QJsonObject q = m_reqParams;
    // Without a range an empty dateRange is sent. Otherwise both dates go as yyyy-MM-dd text,
    // along with startDay and endDay in milliseconds.
    if (m_range->isEmpty()) {
        q.insert(u"dateRange"_s, QJsonArray{});
    } else {
        q.insert(u"dateRange"_s,
            QJsonArray{m_range->start().toString(u"yyyy-MM-dd"_s), m_range->end().toString(u"yyyy-MM-dd"_s)});
        q.insert(u"startDay"_s, *m_range->startDayMs());
        q.insert(u"endDay"_s, *m_range->endDayMs());
    }
    q.insert(u"ordersNo"_s, m_number->text().trimmed());
    q.insert(u"state"_s, QJsonArray{});
    q.insert(u"pageNo"_s, m_pageNo);
    q.insert(u"pageSize"_s, PageSize);
    // The last known total is sent back; loadPage replaces it only from page-1 replies.
    q.insert(u"totalCount"_s, m_total);
    return q;
}

void OrdersListDialog::search()
{
    loadPage(1);
}

void OrdersListDialog::loadPage(int pageNo)
{
    const QString action = listActionOf(m_ordersType);
    if (action.isEmpty() || !m_ctx.gateway)
        return;
    // Page numbers below 1 are clamped to 1.
    m_pageNo = std::max(1, pageNo);
    // Each request gets a new number, and a reply whose number is no longer the latest is dropped,
    // so a slow earlier page cannot overwrite a later one.
    const quint64 number = ++m_sent;
    m_loading = true;
    const QPointer<OrdersListDialog> self(this);
    const int page = m_pageNo;
    // The page is captured because m_pageNo may move on before the reply arrives.
    m_ctx.gateway->dorvi(action, query(), this, [self, number, page](const CallResult &r) {
        if (!self || number != self->m_sent)
            return;
        self->m_loading = false;
        if (r.ok) {
            // Only a page-1 reply, meaning a new search, refreshes the total; later pages keep the
            // total of the search that led to them.
            if (page == 1)
                self->m_total = r.totalCount();
            self->m_pager->setTotal(int(self->m_total));
            self->m_pager->setCurrentPage(page);
            self->showRows(r.dataArray());
        }
        // pageLoaded also fires on failure, and in that case the rows and the pager stay as they
        // were.
        Q_EMIT self->pageLoaded(r.ok);
    });
}

void OrdersListDialog::keepTicks()
{
    // Check changes made during showRows are the dialog's own and must not be read as user ticks.
    if (m_showing)
        return;
    // Only the current page is scanned, so ids kept from other pages are untouched. A checked row
    // without an _id is never kept.
    const QList<int> checked = m_model->checkedRows();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QJsonObject order = m_model->row(row);
        const QString id = order.value(u"_id"_s).toString();
        if (id.isEmpty())
            continue;
        if (checked.contains(row)) {
            // A first tick appends the id. A repeated tick only refreshes the stored copy and
            // keeps the id's place in the order.
            if (!m_ticked.contains(id))
                m_tickOrder.append(id);
            m_ticked.insert(id, order);
        } else if (m_ticked.remove(id)) {
            m_tickOrder.removeOne(id);
        }
    }
    m_submit->setEnabled(!m_ticked.isEmpty());
}

void OrdersListDialog::showRows(const QJsonArray &rows)
{
    m_showing = true;
    m_model->setRows(rows);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString id = m_model->row(row).value(u"_id"_s).toString();
        if (m_ticked.contains(id)) {
            // The newer listing of a kept document replaces the older one.
            m_ticked.insert(id, m_model->row(row));
            // Any checkedChanged this triggers reaches keepTicks while m_showing is set and is
            // ignored there.
            m_model->setChecked(row, true);
        }
    }
    m_showing = false;
    // After openFor's empty page, m_ticked is empty and the button is disabled.
    m_submit->setEnabled(!m_ticked.isEmpty());
}

QList<QJsonObject> OrdersListDialog::tickedOrders() const
{
    QList<QJsonObject> out;
    for (const QString &id : m_tickOrder)
        out.append(m_ticked.value(id));
    return out;
}

void OrdersListDialog::submit()
{
    QList<QJsonObject> chosen;
    for (QJsonObject order : tickedOrders()) {
        // Each document is copied before orders_type is set, so the kept ticks stay unchanged and
        // any orders_type the row carried is overwritten.
        order.insert(u"orders_type"_s, m_ordersType);
        chosen.append(order);
    }
    // With nothing ticked, submit does nothing and the dialog stays open.
    if (chosen.isEmpty())
        return;
    Q_EMIT selectionSubmit(chosen);
    // The signal goes out before the dialog closes with accept.
    accept();
}

} // namespace mercavo
