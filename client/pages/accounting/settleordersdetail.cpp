/*
 * Shows one receipt or payment record, read by the `id` route parameter. The constructor builds a
 * card with hidden approve and void buttons, an info label and a read-only table of source orders,
 * then calls reload(). reload() fetches the record and hands it to show(), which fills the title,
 * the buttons, a three-column HTML grid of header fields, the rows and their sum, and emits loaded
 * either way. approve() and remove() confirm first, call the gateway, then reread or close the
 * page after a short delay. Their callbacks hold a QPointer, so they do nothing once the page is
 * gone.
 */
#include "client/pages/accounting/settleordersdetail.h"

#include "client/base/access.h"
#include "client/base/codetables.h"
#include "client/base/formatting.h"
#include "client/kit/jsontablemodel.h"
#include "client/kit/messagebox.h"
#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/accesscontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pagekit/card.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Numeric fields may arrive as JSON strings or numbers: "2" and 2 both give 2. A non-numeric
// string or a missing value gives 0.
int intOf(const QJsonValue &v)
{
    return v.isString() ? v.toString().toInt() : v.toInt();
}

// The order amount falls back to `orders_total_money` when `should_settle_money` is absent or
// null.
QString dueOf(const QJsonObject &row)
{
    // A payment read by a member who may not see purchase prices has both
    // withheld (null): shown as nothing, not as 0.00.
    const QJsonValue due = row.value(u"should_settle_money"_s);
    return cent2yuanOrEmpty(due.isUndefined() || due.isNull() ? row.value(u"orders_total_money"_s) : due);
}

} // namespace

// The record's own `refOrdersType` wins. Only when it is empty is the type derived from
// `settle_type`.
QString SettleOrdersDetail::refOrdersTypeOf(const QJsonObject &record)
{
    const QString own = record.value(u"refOrdersType"_s).toString();
    return own.isEmpty() ? settle::refOrdersType(intOf(record.value(u"settle_type"_s))) : own;
}

// Looks up the `detailUrl` of the record's orders type, matching on its `value` key, and appends
// the row's order id. For example, a detail URL U and id 42 give "U/42". The result is empty when
// either part is missing, which makes the click handler ignore the row.
QString SettleOrdersDetail::rowLink(const QJsonObject &record, const QJsonObject &row)
{
    const QString url = codes::keyText(codes::ordersTypes(), refOrdersTypeOf(record), u"value"_s, u"detailUrl"_s);
    const QString id = row.value(u"orders_id"_s).toString();
    return url.isEmpty() || id.isEmpty() ? QString() : url + u"/"_s + id;
}

SettleOrdersDetail::SettleOrdersDetail(
    AppContext &ctx, const RouteMatch &route, settle::Direction direction, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_flavor(settle::flavor(direction))
    , m_id(route.params.value(u"id"_s))
{
    setObjectName(direction == settle::Direction::Receipt ? u"ReceiptOrdersDetail"_s : u"PaymentOrdersDetail"_s);
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // The title label is switched to rich text so show() can append a coloured pending tag after
    // the escaped name.
    m_card = new Card(m_flavor.name + u"详情"_s);
    m_title = m_card->titleLabel();
    m_title->setTextFormat(Qt::RichText);
    // Both buttons stay hidden until show() knows the record's state and the member's permissions.
    m_approve = new QPushButton(u"审核通过"_s);
    m_approve->setObjectName(u"approveSettle"_s);
    WidgetKit::setButtonType(m_approve, u"primary"_s);
    m_approve->hide();
    m_delete = new QPushButton(u"作废"_s);
    m_delete->setObjectName(u"deleteSettle"_s);
    WidgetKit::setButtonType(m_delete, u"danger"_s);
    m_delete->hide();
    m_card->headerLayout()->addWidget(m_approve);
    m_card->headerLayout()->addWidget(m_delete);
    connect(m_approve, &QPushButton::clicked, this, &SettleOrdersDetail::approve);
    connect(m_delete, &QPushButton::clicked, this, &SettleOrdersDetail::remove);

    m_info = new QLabel;
    m_info->setObjectName(u"settleInfo"_s);
    m_info->setTextFormat(Qt::RichText);
    m_info->setWordWrap(true);
    m_info->setMargin(12);
    m_card->bodyLayout()->addWidget(m_info);

    auto *rowsTitle = new QLabel(u"源单明细"_s);
    rowsTitle->setStyleSheet(u"font-weight: bold;"_s);
    m_card->bodyLayout()->addWidget(rowsTitle);
    m_table = new QTableView;
    m_table->setObjectName(u"settleRows"_s);
    m_model = new JsonTableModel(m_table);
    JsonColumn index = JsonColumn::text(u"_index"_s, u"#"_s, 50);
    index.rowNumber = true;
    index.alignment = Qt::AlignCenter;
    JsonColumn no = JsonColumn::text(u"orders_no"_s, u"订单号"_s, 200);
    no.foreground = [](const QJsonObject &) { return Palette::current().color(ColorRole::Primary); };
    JsonColumn date = JsonColumn::text(u"orders_date"_s, u"开单时间"_s, 170);
    date.format = [](const QJsonObject &r) { return formatDate(r.value(u"orders_date"_s).toVariant()); };
    JsonColumn kind = JsonColumn::text(u"orders_type"_s, u"业务类型"_s, 100);
    // Reads m_record when the cell is formatted, not when the column is built, so it uses whatever
    // show() last stored. A row's own `orders_type` takes precedence over the record's type.
    kind.format = [this](const QJsonObject &r) {
        const QString own = r.value(u"orders_type"_s).toString();
        return codes::typeName(codes::ordersTypes(), own.isEmpty() ? refOrdersTypeOf(m_record) : own);
    };
    JsonColumn due = JsonColumn::text(u"should_settle_money"_s, u"订单金额"_s, 120);
    due.alignment = Qt::AlignRight | Qt::AlignVCenter;
    due.format = dueOf;
    JsonColumn settled = JsonColumn::text(u"settle_money"_s, u"本次核销金额"_s, 120);
    settled.alignment = due.alignment;
    settled.format = [](const QJsonObject &r) { return cent2yuan(r.value(u"settle_money"_s)); };
    JsonColumn state = JsonColumn::text(u"settle_state"_s, u"本次结算状态"_s, 110);
    state.format = [](const QJsonObject &r) {
        return codes::typeName(codes::settleStates(), intOf(r.value(u"settle_state"_s)));
    };
    JsonColumn remark = JsonColumn::text(u"remark"_s, u"备注"_s);
    remark.tooltip = true;
    m_model->setColumns({index, no, date, kind, due, settled, state, remark});
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *h = m_table->horizontalHeader();
    // A column with width 0, such as the remark column, stretches to fill the rest; every other
    // column keeps its fixed width.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int w = m_model->columnAt(c)->width;
        h->setSectionResizeMode(c, w ? QHeaderView::Fixed : QHeaderView::Stretch);
        if (w)
            h->resizeSection(c, w);
    }
    // Only clicks on the order number column navigate, and only when rowLink() yields a non-empty
    // target.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &at) {
        const JsonColumn *c = m_model->columnAt(at.column());
        if (!c || c->key != u"orders_no")
            return;
        if (const QString link = rowLink(m_record, m_model->row(at.row())); !link.isEmpty())
            toPage(m_ctx, link);
    });
    m_card->bodyLayout()->addWidget(m_table, 1);
    m_sum = new QLabel;
    m_sum->setObjectName(u"settleSum"_s);
    m_sum->setTextFormat(Qt::RichText);
    m_sum->setAlignment(Qt::AlignRight);
    m_card->bodyLayout()->addWidget(m_sum);
    column->addWidget(m_card, 1);

    // Loads at once; reload() returns quietly when there is no gateway or the route had no id.
    reload();
}

bool SettleOrdersDetail::can(const QString &code) const
{
    // Without a store there is no access subject, so every permission check fails.
    return m_ctx.store && hasPermission(accessSubject(*m_ctx.store), code);
}

void SettleOrdersDetail::reload()
{
    if (!m_ctx.gateway || m_id.isEmpty())
        return;
    // The record is shown only on success, but loaded is emitted in both cases so listeners learn
    // the outcome.
    loadRecord(m_ctx, this, m_flavor.detailAction, {{m_flavor.idKey, m_id}}, [this](const CallResult &r) {
        if (r.ok)
            show(r.dataObject());
        Q_EMIT loaded(r.ok);
    });
}

void SettleOrdersDetail::show(const QJsonObject &record)
{
    m_record = record;
    // Only state 1 counts as approved; any other state, including a missing one, gets the pending
    // tag in the title.
    const bool approved = intOf(record.value(u"state"_s)) == 1;
    const Palette &palette = Palette::current();
    m_title->setText(m_flavor.name.toHtmlEscaped() + u"详情"_s
        + (approved ? QString()
                    : u"<span style=\"color:%1;\">（订单待审核）</span>"_s.arg(palette.css(ColorRole::Danger))));
    // Approve needs an unapproved record plus the approve permission. Void needs only the delete
    // permission, whatever the state.
    m_approve->setVisible(!approved && can(m_flavor.codePrefix + u"-approve"_s));
    m_delete->setVisible(can(m_flavor.codePrefix + u"-delete"_s));

    const bool receipt = m_flavor.direction == settle::Direction::Receipt;
    const QString word = receipt ? u"收款"_s : u"付款"_s;
    QString account = record.value(u"account_name"_s).toString();
    // When the record carries no account name, the payment-type code under the flavor's account
    // key is shown through its code table.
    if (account.isEmpty())
        account = codes::typeName(codes::paymentTypes(), intOf(record.value(m_flavor.readAccountKey)));
    QList<std::pair<QString, QString>> fields{{word + u"单号:"_s, record.value(m_flavor.readNoKey).toString()},
        {word + u"类别:"_s, codes::typeName(codes::settleOrdersTypes(), intOf(record.value(u"settle_type"_s)))},
        {word + u"时间:"_s, formatDate(record.value(m_flavor.readDateKey).toVariant())},
        {u"制单人:"_s, record.value(u"create_uname"_s).toString()},
        {u"审核人:"_s, record.value(u"approved_name"_s).toString()},
        {word + u"金额:"_s, cent2yuan(record.value(m_flavor.moneyKey))},
        {u"优惠金额:"_s, cent2yuan(record.value(u"discount_money"_s))}, {word + u"账户:"_s, account}};
    // The party pair is appended only when its name is present, so the remark cell moves one place
    // back when it is absent.
    if (const QString party = record.value(m_flavor.partyNameKey).toString(); !party.isEmpty())
        fields.append({m_flavor.partyLabel + u":"_s, party});
    fields.append({u"备注:"_s, record.value(u"remark"_s).toString()});
    QString html = u"<table cellspacing=\"6\">"_s;
    // Opens a row before every third pair and closes it after the third or after the last pair.
    // With 10 pairs the rows hold 3, 3, 3 and 1; with 9 they hold 3, 3 and 3.
    for (int i = 0; i < fields.size(); ++i) {
        if (i % 3 == 0)
            html += u"<tr>"_s;
        html += u"<td style=\"color:%1;\">%2</td><td width=\"260\">%3</td>"_s.arg(
            palette.css(ColorRole::TextSecondary), fields[i].first.toHtmlEscaped(), fields[i].second.toHtmlEscaped());
        if (i % 3 == 2 || i + 1 == fields.size())
            html += u"</tr>"_s;
    }
    html += u"</table>"_s;
    m_info->setText(html);
    // An approved record stands out on the success colours.
    setThemedStyleSheet(m_info,
        approved ? u"QLabel#settleInfo { background: @successLighter; border: 1px solid @successLight; }"_s
                 : u"QLabel#settleInfo { background: @fillLight; border: 1px solid @borderLighter; }"_s);

    const QJsonArray rows = record.value(u"orders_list"_s).toArray();
    m_model->setRows(rows);
    // The settled amounts are summed in cents and divided by 100 only once at the end. For
    // example, 1050 and 250 cents give 1300, shown as 13.00.
    Decimal sum;
    for (const QJsonValue &v : rows)
        sum += settle::cents(v.toObject().value(u"settle_money"_s));
    m_sum->setText(u"合计&nbsp;&nbsp;本次核销金额：<b>%1</b>"_s.arg((sum / 100).toFixed(2)));
}

void SettleOrdersDetail::approve()
{
    // The isEnabled check stops a second approval while one is still in flight, because the button
    // stays disabled until the answer arrives.
    if (!m_ctx.gateway || !m_approve->isEnabled())
        return;
    BoxOptions box;
    box.title = u"审核提示"_s;
    box.confirmText = u"审核通过"_s;
    box.kind = BoxOptions::Kind::Warning;
    const bool receipt = m_flavor.direction == settle::Direction::Receipt;
    const QString question
        = receipt ? u"请仔细核对收款金额及明细项，是否审核通过？"_s : u"请仔细核对付款金额及明细项，是否审核通过？"_s;
    // The delay before rereading depends on the direction: 500 ms for receipts and 300 ms for
    // payments.
    const int rereadMs = receipt ? 500 : 300;
    // Each callback checks the guarded pointer, so a page closed during the dialog or the call is
    // never touched.
    const QPointer<SettleOrdersDetail> self(this);
    ConfirmBox::ask(
        m_ctx.window ? m_ctx.window : this, question,
        [self, rereadMs](bool yes) {
            if (!self || !yes)
                return;
            // The button is disabled and relabelled for the duration of the call. It is restored
            // whatever the outcome, and a failure adds nothing further here.
            self->m_approve->setEnabled(false);
            self->m_approve->setText(u"审核中…"_s);
            QWidget *toastParent = self->m_ctx.window ? self->m_ctx.window : self.data();
            self->m_ctx.gateway->dorvi(self->m_flavor.approveAction, {{self->m_flavor.idKey, self->m_id}}, self,
                [self, rereadMs, toastParent](const CallResult &r) {
                    if (!self)
                        return;
                    self->m_approve->setEnabled(true);
                    self->m_approve->setText(u"审核通过"_s);
                    if (!r.ok)
                        return;
                    Toast::success(toastParent, u"操作成功"_s);
                    // The reread refreshes state and title, which hides the approve button once
                    // the record reads as approved.
                    QTimer::singleShot(rereadMs, self, [self] {
                        if (self)
                            self->reload();
                    });
                });
        },
        box);
}

void SettleOrdersDetail::remove()
{
    if (!m_ctx.gateway)
        return;
    BoxOptions box;
    box.title = u"确认提示"_s;
    const QString question = u"确定要作废该"_s + m_flavor.name + u"？"_s;
    const QPointer<SettleOrdersDetail> self(this);
    ConfirmBox::ask(
        m_ctx.window ? m_ctx.window : this, question,
        [self](bool yes) {
            if (!self || !yes)
                return;
            QWidget *toastParent = self->m_ctx.window ? self->m_ctx.window : self.data();
            self->m_ctx.gateway->dorvi(self->m_flavor.deleteAction, {{self->m_flavor.idKey, self->m_id}}, self,
                [self, toastParent](const CallResult &r) {
                    if (!self || !r.ok)
                        return;
                    Toast::success(toastParent, u"操作成功"_s);
                    // Captures the context instead of the page. Because the timer is parented to
                    // self, it is cancelled if the page is destroyed before the 500 ms pass.
                    AppContext *ctx = &self->m_ctx;
                    QTimer::singleShot(500, self, [ctx] { closePage(*ctx); });
                });
        },
        box);
}

} // namespace mercavo
