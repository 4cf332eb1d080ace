/*
 * Builds the receipt list or the payment list from the settle::Flavor picked by direction. The
 * flavor supplies the keys for number, counterparty, money, account and date, the page routes, the
 * list and export actions, and the permission code prefix. The constructor registers buttons,
 * filters and columns with ListPage, then sets the list action and page size and calls reload
 * last, so the first fetch uses the finished setup. Clicks on the number column and the "详情" row
 * action both go through openDetail, which routes by the row's _id. The export dialog is built on
 * first use and gets a callback that returns the page's current query.
 */
#include "client/pages/accounting/settleorderslist.h"

#include "client/base/codetables.h"
#include "client/base/formatting.h"
#include "client/kit/datepicker.h"
#include "client/kit/pagination.h"
#include "client/kit/palette.h"
#include "client/nav/pageutils.h"
#include "client/pagekit/exportdialog.h"

#include <QPushButton>
#include <QTableView>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Reads a number that the back end may send either as a JSON number or as a numeric string. A
// non-numeric string gives 0, as QString::toInt does, and so does a missing value.
int intOf(const QJsonValue &v)
{
    return v.isString() ? v.toString().toInt() : v.toInt();
}
} // namespace

QString SettleOrdersList::accountText(const settle::Flavor &flavor, const QJsonObject &record)
{
    // An empty or missing account_name falls back to the payment-type table, looked up by the code
    // under the flavor's account key.
    const QString name = record.value(u"account_name"_s).toString();
    return name.isEmpty() ? codes::typeName(codes::paymentTypes(), intOf(record.value(flavor.readAccountKey))) : name;
}

SettleOrdersList::SettleOrdersList(AppContext &ctx, settle::Direction direction, QWidget *parent)
    : ListPage(ctx, parent)
    , m_flavor(settle::flavor(direction))
{
    // This flag picks the object names, button texts, keyword placeholder and column order. Every
    // other difference comes from m_flavor.
    const bool receipt = direction == settle::Direction::Receipt;
    setObjectName(receipt ? u"ReceiptOrdersList"_s : u"PaymentOrdersList"_s);
    // The button is built only for the "<prefix>-create" code, so the connection is made only when
    // addButton returns a button.
    if (QPushButton *add = addButton(receipt ? u"新增收款"_s : u"新增付款"_s, {m_flavor.codePrefix + u"-create"_s})) {
        add->setObjectName(u"addSettleOrders"_s);
        connect(add, &QPushButton::clicked, this, [this] { toPage(context(), m_flavor.path + u"/orders-create"_s); });
    }
    // The button is kept as a member because openExport's busy handler later changes its text and
    // enabled state.
    m_exportButton = addButton(u"导出数据"_s, {m_flavor.codePrefix + u"-export"_s}, u"success"_s);
    if (m_exportButton) {
        m_exportButton->setObjectName(u"exportSettleOrders"_s);
        connect(m_exportButton, &QPushButton::clicked, this, &SettleOrdersList::openExport);
    }

    // "全部" sends an empty string. The other two choices send a one-element array holding the state
    // code.
    addChoiceFilter(u"state"_s, {{u"全部"_s, u""_s}, {u"待审核"_s, QJsonArray{0}}, {u"已审核"_s, QJsonArray{1}}}, 110,
        u"单据状态"_s);
    m_range = addDateRangeFilter(260);
    addSearchFilter(
        u"keyword"_s, 300, receipt ? u"请输入收款单号/付款方/制单人搜索"_s : u"请输入付款单号/收款方/制单人搜索"_s);
    // The search restarts from page 1 instead of keeping the current page number.
    if (QPushButton *find = addTrailingButton(u"查询"_s, {}))
        connect(find, &QPushButton::clicked, this, [this] { goToPage(1); });

    JsonColumn index = JsonColumn::text(u"_index"_s, u"序号"_s, 55);
    index.rowNumber = true;
    index.alignment = Qt::AlignCenter;
    JsonColumn no = JsonColumn::text(m_flavor.readNoKey, u"单号"_s, 175);
    no.foreground = [](const QJsonObject &) { return Palette::current().color(ColorRole::Primary); };
    JsonColumn party = JsonColumn::text(m_flavor.partyNameKey, m_flavor.partyLabel);
    party.tooltip = true;
    JsonColumn money = JsonColumn::text(m_flavor.moneyKey, m_flavor.moneyLabel, 100);
    money.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // The key is captured by value, so the formatter keeps its own copy of the key and does not
    // read m_flavor when it runs.
    money.format = [key = m_flavor.moneyKey](const QJsonObject &r) { return cent2yuan(r.value(key)); };
    JsonColumn kind = JsonColumn::text(u"settle_type"_s, receipt ? u"收款类别"_s : u"付款类型"_s, 90);
    kind.format = [](const QJsonObject &r) {
        return codes::typeName(codes::settleOrdersTypes(), intOf(r.value(u"settle_type"_s)));
    };
    JsonColumn account = JsonColumn::text(m_flavor.readAccountKey, receipt ? u"收款账户"_s : u"付款账户"_s, 90);
    // This captures this because accountText needs m_flavor, so the column's formatter must not
    // outlive the page.
    account.format = [this](const QJsonObject &r) { return accountText(m_flavor, r); };
    JsonColumn state = JsonColumn::text(u"state"_s, u"单据状态"_s, 80);
    // Only state 1 reads "已审核". Any other value, including a missing one (which reads as 0), reads
    // "待审核" and is drawn in the Danger colour. The empty QColor leaves audited rows in the default
    // colour.
    state.format = [](const QJsonObject &r) { return intOf(r.value(u"state"_s)) == 1 ? u"已审核"_s : u"待审核"_s; };
    state.foreground = [](const QJsonObject &r) {
        return intOf(r.value(u"state"_s)) == 1 ? QColor() : Palette::current().color(ColorRole::Danger);
    };
    JsonColumn maker = JsonColumn::text(u"create_uname"_s, u"制单人"_s, 80);
    JsonColumn approver = JsonColumn::text(u"approved_name"_s, u"审核人"_s, 80);
    JsonColumn time = JsonColumn::text(m_flavor.readDateKey, m_flavor.timeLabel, 165);
    time.format = [key = m_flavor.readDateKey](const QJsonObject &r) { return formatDate(r.value(key).toVariant()); };
    JsonColumn actions = JsonColumn::text(u"actions"_s, u"操作"_s, 70);
    actions.widgets = true;
    actions.alignment = Qt::AlignCenter;
    // The two lists differ only in where the time column sits: after the approver for receipts,
    // and before the state for payments.
    if (receipt)
        setColumns({index, no, party, money, kind, account, state, maker, approver, time, actions});
    else
        setColumns({index, no, party, money, kind, account, time, state, maker, approver, actions});
    addRowAction(u"详情"_s, {}, [this](const QJsonObject &row) { openDetail(row); });
    connect(table(), &QTableView::clicked, this, [this](const QModelIndex &at) {
        // columnAt may return null for a column index it does not know, so that case is checked
        // before the key is compared.
        const JsonColumn *c = model()->columnAt(at.column());
        if (c && c->key == m_flavor.readNoKey)
            openDetail(model()->row(at.row()));
    });

    setListAction(m_flavor.listAction);
    // Changing a filter goes back to page 1, and the page size of 10 is set before the first
    // reload.
    setFilterResetsPage(true);
    pagination()->setParts({Pagination::Part::Total, Pagination::Part::Sizes, Pagination::Part::Prev,
        Pagination::Part::Pager, Pagination::Part::Next, Pagination::Part::Jumper});
    setPageSize(10);
    reload();
}

void SettleOrdersList::openExport()
{
    // The dialog is created once and then reused. While it reports busy, the export button is
    // disabled and reads "导出中…".
    if (!m_exportDialog) {
        m_exportDialog = new ExportDialog(context(), u"即将导出符合当前条件的"_s + m_flavor.name + u"，请确认。"_s,
            m_flavor.exportAction, [this] { return query(); }, this);
        connect(m_exportDialog, &ExportDialog::busyChanged, this, [this](bool busy) {
            m_exportButton->setEnabled(!busy);
            m_exportButton->setText(busy ? u"导出中…"_s : u"导出数据"_s);
        });
    }
    m_exportDialog->openDialog();
}

void SettleOrdersList::openDetail(const QJsonObject &record)
{
    const QString id = record.value(u"_id"_s).toString();
    // Rows without an _id are ignored, so no detail route ends in an empty id.
    if (!id.isEmpty())
        toPage(context(), m_flavor.path + u"/orders-detail/"_s + id);
}

} // namespace mercavo
