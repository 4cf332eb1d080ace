/*
 * Shows one purchase order with a header of lifecycle buttons over three stacked tabs: lines and
 * sums, stock entry with its records, and payments. The constructor builds the page with an empty
 * order, and reload() then fetches the order by m_ordersId. show() turns the stored order into
 * display form with shownOrder(), keeps it in m_order and fills every tab from it. updateButtons()
 * derives the offered buttons from m_order, the user's permissions and the current tab. Every
 * button action either navigates, or makes one gateway call whose success shows a toast and
 * reloads the order.
 */
#include "client/pages/purchasing/purchaseordersdetail.h"

#include "client/base/codetables.h"
#include "client/base/formatting.h"
#include "client/kit/messagebox.h"
#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/accesscontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pagekit/card.h"
#include "client/pages/orderlines/orderlines.h"
#include "client/pages/orderlines/orderpage.h"
#include "client/pages/orderlines/orderrecords.h"
#include "client/pages/orderlines/orderstables.h"
#include "client/pickers/auxselectwarehouse.h"
#include "client/state/store.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// The button texts are both the labels given to the header and the keys runAction() dispatches on,
// so each text must stay distinct.
const QString CopyButton = u"复制"_s;
const QString EditButton = u"修改"_s;
const QString UndoStockButton = u"撤销入库"_s;
const QString DeleteButton = u"作废"_s;
const QString ApproveButton = u"审核通过"_s;
const QString IntoStockButton = u"商品入库"_s;
const QString CompleteButton = u"标记完成"_s;
const QString CreatePath = u"/purchase/orders/orders-create"_s;

// The order's state; none before the order is loaded.
std::optional<int> stateOf(const QJsonObject &order)
{
    // A number is taken as it is and a non-empty text is parsed, so "2" gives 2 and a text that is
    // no number gives 0; a missing, null or empty value gives none.
    const QJsonValue v = order.value(u"state"_s);
    if (v.isDouble())
        return v.toInt();
    if (v.isString() && !v.toString().isEmpty())
        return v.toString().toInt();
    return std::nullopt;
}

QString nowMs()
{
    // Appended as the t parameter of the create page's URL, so two navigations in different
    // milliseconds never share a URL.
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

QLabel *textLabel(const QString &name)
{
    // Rich text with word wrap, for the HTML summaries that show() builds.
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    return l;
}

QString gap()
{
    // The spacing placed between the fields of one summary line.
    return u"&nbsp;&nbsp;&nbsp;"_s;
}

} // namespace

QJsonObject PurchaseOrdersDetail::shownOrder(const QJsonObject &s)
{
    using orderlines::positiveYuan;
    // Starts as a copy of the stored order, so every key not rewritten below passes through
    // unchanged.
    QJsonObject o = s;
    // A total withheld from this user (it is made of purchase prices) stays
    // empty, and so does what is still to pay on it.
    const bool withheld = s.value(u"orders_total_money"_s).isNull();
    const QString total = withheld ? QString() : positiveYuan(s.value(u"orders_total_money"_s));
    const QString paid = positiveYuan(s.value(u"settle_money"_s));
    o.insert(u"orders_total_money"_s, total);
    o.insert(u"orders_extend_fee"_s, positiveYuan(s.value(u"orders_extend_fee"_s)));
    o.insert(u"orders_discount_money"_s, positiveYuan(s.value(u"orders_discount_money"_s)));
    o.insert(u"settle_money"_s, paid);
    // The amount still to pay is the shown total minus the shown paid amount, rounded to two
    // places: total "100.00" and paid "30.50" give "69.50"; when the total is withheld it stays
    // empty like the total.
    o.insert(u"unsettle_money"_s,
        withheld ? QString() : orderlines::round2(orderlines::number(total) - orderlines::number(paid)));
    o.insert(u"orders_goods"_s,
        orderlines::linesInYuan(s.value(u"orders_goods"_s).toArray(), orderlines::LineKind::purchase()));
    return o;
}

QStringList PurchaseOrdersDetail::offeredButtons(const QJsonObject &order, const AccessSubject &user, bool stockTab)
{
    // With no state, as before the first load, state == -1 is false and !state is true, so copy,
    // edit, delete and approve may all be offered.
    const std::optional<int> state = stateOf(order);
    // A voided order is done with: it can neither be edited nor voided again.
    const bool voided = state == -1;
    QStringList out;
    // A member who cannot see purchase prices reads them as empty and so
    // may not rewrite a stored order (the server refuses it); a copy is a
    // new order and stays offered.
    if (hasPermission(user, u"purchase-orders-create"_s)) {
        out << CopyButton;
        if ((!state || *state < 2) && !voided && hasPermission(user, u"bid-price"_s))
            out << EditButton;
    }
    if (state == 2 && hasPermission(user, u"purchase-intostock-cancel"_s))
        out << UndoStockButton;
    if (!voided && hasPermission(user, u"purchase-orders-delete"_s))
        out << DeleteButton;
    // For example, state 1 and a user allowed to create, see purchase prices and delete, off the
    // stock tab, gives copy, edit, void and put into stock.
    if ((!state || state == 0) && hasPermission(user, u"purchase-orders-approve"_s))
        out << ApproveButton;
    // Hidden while the stock tab is shown, since that tab already holds the put-into-stock step.
    if (state == 1 && !stockTab)
        out << IntoStockButton;
    if (state == 2)
        out << CompleteButton;
    return out;
}

QString PurchaseOrdersDetail::statusText(int state)
{
    const codes::CodeEntry *e = codes::find(codes::purchaseOrdersStates(), state);
    // An unknown state leaves only "订单".
    return u"订单"_s + (e ? e->value(u"next"_s).toString() : QString());
}

PurchaseOrdersDetail::PurchaseOrdersDetail(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_ordersId(route.params.value(u"ordersId"_s))
{
    setObjectName(u"PurchaseOrdersDetail"_s);
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // The button list fixes each button's style: undo and void as danger, approve, put into stock
    // and complete as primary.
    m_head = new OrderDetailHeader({u"订单详情"_s, u"入库记录"_s, u"结算付款"_s},
        {{CopyButton, {}}, {EditButton, {}}, {UndoStockButton, u"danger"_s}, {DeleteButton, u"danger"_s},
            {ApproveButton, u"primary"_s}, {IntoStockButton, u"primary"_s}, {CompleteButton, u"primary"_s}});
    m_tabs = m_head->tabs();
    connect(m_head, &OrderDetailHeader::clicked, this, &PurchaseOrdersDetail::runAction);
    column->addWidget(m_head);

    m_stack = new QStackedWidget;
    // The pages are added in the order of the Tab enum, because showTab() passes the tab index
    // straight to the stack.
    m_stack->addWidget(buildDetailTab());
    m_stack->addWidget(buildStockTab());
    m_stack->addWidget(buildSettleTab());
    column->addWidget(m_stack, 1);
    // Disabled until a loaded order's state allows it; show() sets it again on every load.
    m_tabs->setTabEnabled(StockTab, false);
    connect(m_tabs, &QTabBar::currentChanged, this, &PurchaseOrdersDetail::showTab);
    // Run before the load so the header already offers buttons for an order with no state.
    updateButtons();
    reload();
}

QWidget *PurchaseOrdersDetail::buildDetailTab()
{
    auto *card = new Card;
    m_lines = new OrdersGoodsTableView(orderlines::LineKind::purchase());
    card->bodyLayout()->addWidget(m_lines, 1);
    m_sums = textLabel(u"orderSums"_s);
    m_sums->setAlignment(Qt::AlignRight);
    card->bodyLayout()->addWidget(m_sums);
    auto *remarkCard = new Card(u"订单备注"_s);
    m_remark = textLabel(u"remark"_s);
    m_remark->setTextFormat(Qt::PlainText);
    m_remark->setMinimumHeight(48);
    remarkCard->bodyLayout()->addWidget(m_remark);
    card->bodyLayout()->addWidget(remarkCard);
    return card;
}

QWidget *PurchaseOrdersDetail::buildStockTab()
{
    auto *card = new Card;
    m_stockLines = new OrdersGoodsTableView(orderlines::LineKind::purchase());
    card->bodyLayout()->addWidget(m_stockLines);
    m_pending = new StockStepBox(m_ctx, u"待入库"_s, u"入库仓库"_s, u"立即入库"_s, u"intoStock"_s);
    m_warehouse = m_pending->warehouse();
    m_intoStock = m_pending->button();
    connect(m_intoStock, &QPushButton::clicked, this, &PurchaseOrdersDetail::intoStock);
    card->bodyLayout()->addWidget(m_pending);
    m_stockRecords = new StockRecordsView(m_ctx, u"入库"_s, orderlines::LineKind::purchase());
    card->bodyLayout()->addWidget(m_stockRecords);
    card->bodyLayout()->addStretch();
    return card;
}

QWidget *PurchaseOrdersDetail::buildSettleTab()
{
    auto *card = new Card;
    auto *row = new QHBoxLayout;
    m_settleSums = textLabel(u"settleSums"_s);
    row->addWidget(m_settleSums, 1);
    m_addPayment = new QPushButton(u"添加付款"_s);
    m_addPayment->setObjectName(u"addPayment"_s);
    WidgetKit::setButtonType(m_addPayment, u"primary"_s);
    m_addPayment->setVisible(m_ctx.store && hasPermission(accessSubject(*m_ctx.store), u"payment-orders-create"_s));
    connect(m_addPayment, &QPushButton::clicked, this, [this] {
        toPage(m_ctx, u"/accounting/payment/orders-create"_s,
            {{u"ordersType"_s, u"purchase"_s}, {u"ordersId"_s, m_ordersId}});
    });
    row->addWidget(m_addPayment);
    card->bodyLayout()->addLayout(row);
    m_payments = new SettleRecordsView(m_ctx, SettleRecordsView::Kind::Payments, 10);
    card->bodyLayout()->addWidget(m_payments);
    card->bodyLayout()->addStretch();
    return card;
}

void PurchaseOrdersDetail::reload()
{
    if (!m_ctx.gateway)
        return;
    // A failed load leaves the page as it was but still emits loaded(false).
    loadRecord(m_ctx, this, u"purchase/getOrders"_s, {{u"ordersId"_s, m_ordersId}}, [this](const CallResult &r) {
        if (r.ok)
            show(r.dataObject());
        Q_EMIT loaded(r.ok);
    });
}

void PurchaseOrdersDetail::show(const QJsonObject &stored)
{
    m_order = shownOrder(stored);
    const std::optional<int> state = stateOf(m_order);
    // The stock tab stays disabled only for state 0; an order with no state reads as not equal to
    // 0 and enables it.
    m_tabs->setTabEnabled(StockTab, state != 0);
    updateButtons();

    const QJsonObject supplier = m_order.value(u"supplier"_s).toObject();
    // Falls back to the creator's name when no sales name is set.
    const QString seller = m_order.value(u"sales_name"_s).toString().isEmpty()
        ? m_order.value(u"create_uname"_s).toString()
        : m_order.value(u"sales_name"_s).toString();
    const bool done = state == 9;
    // Arguments map to %1 number, %2 seller, %3 status text, %4 colour, %5 glyph and %6 spacing;
    // text from the order is HTML-escaped because the label renders rich text. State 9 shows a
    // check mark in the success colour, every other state a clock in the danger colour.
    QString info = u"进货单号：<b>%1</b>%6销售员：%2%6 订单状态： <span style=\"color:%4;\">%5 %3</span>"_s.arg(
        m_order.value(u"orders_no"_s).toString().toHtmlEscaped(), seller.toHtmlEscaped(), statusText(state.value_or(0)),
        Palette::current().css(done ? ColorRole::Success : ColorRole::Danger), done ? u"✔"_s : u"◷"_s, gap());
    info += u"<br>"_s + partyLine(u"供应商"_s, supplier);
    m_head->info()->setText(info);
    m_head->showDateAndMaker(m_order);

    const QJsonArray lines = m_order.value(u"orders_goods"_s).toArray();
    m_lines->setLines(lines);
    // The detail tab and the stock tab list the same lines.
    m_stockLines->setLines(lines);
    const QString danger = Palette::current().css(ColorRole::Danger);
    m_sums->setText(
        u"整单优惠：%1%5其他费用：%2%5 订单金额： <span style=\"color:%4; font-size:18px;\"><b>%3</b></span>"_s.arg(
            m_order.value(u"orders_discount_money"_s).toString(), m_order.value(u"orders_extend_fee"_s).toString(),
            m_order.value(u"orders_total_money"_s).toString(), danger, gap()));
    // The remark label is plain text, so the remark needs no escaping.
    m_remark->setText(m_order.value(u"remark"_s).toString());
    // The warehouse choice and the button that puts the order into stock are shown only in state
    // 1.
    m_pending->setVisible(state == 1);
    m_settleSums->setText(u"订单金额：%1%5已付款金额：%2%5 待付金额： <span style=\"color:%4;\"><b>%3</b></span>"_s.arg(
        m_order.value(u"orders_total_money"_s).toString(), m_order.value(u"settle_money"_s).toString(),
        m_order.value(u"unsettle_money"_s).toString(), danger, gap()));
    m_addPayment->setEnabled(maySettleMore(m_order));
}

void PurchaseOrdersDetail::updateButtons()
{
    // Without a store the buttons are computed for a default-constructed subject.
    const AccessSubject user = m_ctx.store ? accessSubject(*m_ctx.store) : AccessSubject{};
    m_head->setOffered(offeredButtons(m_order, user, m_tabs->currentIndex() == StockTab));
}

void PurchaseOrdersDetail::showTab(int index)
{
    m_stack->setCurrentIndex(index);
    // Buttons are recomputed on every tab change because the stock tab hides the put-into-stock
    // button.
    updateButtons();
    // Each list is asked for once; putting into stock asks again.
    if (index == StockTab && m_stockRecords->records().isEmpty())
        m_stockRecords->load(StockRecordsView::idsOf(m_order));
    if (index == SettleTab && m_payments->records().isEmpty())
        m_payments->load(m_order.value(u"settle_orders_ids"_s).toArray());
}

void PurchaseOrdersDetail::confirmThen(const QString &question, bool warning, std::function<void()> then)
{
    BoxOptions box;
    // Only voiding asks with a warning box; the other confirmations use the success kind.
    box.kind = warning ? BoxOptions::Kind::Warning : BoxOptions::Kind::Success;
    mercavo::confirmThen(m_ctx, this, question, box, std::move(then));
}

void PurchaseOrdersDetail::call(const QString &action, const QString &toast)
{
    if (!m_ctx.gateway)
        return;
    // The reply may arrive after the page is gone; the guarded pointer makes the callback return
    // without touching it.
    const QPointer<PurchaseOrdersDetail> self(this);
    QWidget *toastParent = m_ctx.window ? m_ctx.window : this;
    m_ctx.gateway->dorvi(action, {{u"ordersId"_s, m_ordersId}}, this, [self, toast, toastParent](const CallResult &r) {
        // A failed call shows nothing here and leaves the order unreloaded.
        if (!self || !r.ok)
            return;
        Toast::success(toastParent, toast);
        self->reload();
    });
}

void PurchaseOrdersDetail::runAction(const QString &text)
{
    if (text == CopyButton) {
        // Copy and edit open the create page on this order's id, with the type parameter telling
        // the two apart.
        toPage(m_ctx, CreatePath + u"?type=copyAdd&id="_s + m_ordersId + u"&t="_s + nowMs());
    } else if (text == EditButton) {
        toPage(m_ctx, CreatePath + u"?type=edit&id="_s + m_ordersId + u"&t="_s + nowMs());
    } else if (text == UndoStockButton) {
        confirmThen(u"确定要撤销订单嘛？"_s, false, [this] { call(u"purchase/cancelOrders"_s, u"操作成功!"_s); });
    } else if (text == DeleteButton) {
        confirmThen(u"确定要删除该订单？"_s, true, [this] { call(u"purchase/deleteOrders"_s, u"删除成功!"_s); });
    } else if (text == ApproveButton) {
        confirmThen(u"确定要通过该订单？"_s, false, [this] { call(u"purchase/approvedOrders"_s, u"操作成功!"_s); });
    } else if (text == IntoStockButton) {
        // This button only moves to the stock tab and prompts for a warehouse; the call itself is
        // made by intoStock().
        m_tabs->setCurrentIndex(StockTab);
        Toast::info(m_ctx.window ? m_ctx.window : this, u"选择存放仓库，再执行入库"_s);
    } else if (text == CompleteButton) {
        // Completing runs without a confirmation box.
        call(u"purchase/completeOrders"_s, u"操作成功!"_s);
    }
}

void PurchaseOrdersDetail::intoStock()
{
    QWidget *toastParent = m_ctx.window ? m_ctx.window : this;
    const QString warehouseId = m_warehouse->id();
    // Without a chosen warehouse no confirmation is shown and nothing is sent.
    if (warehouseId.isEmpty()) {
        Toast::error(toastParent, u"请选择商品存放的仓库"_s);
        return;
    }
    confirmThen(u"确定要入库嘛？"_s, false, [this, warehouseId, toastParent] {
        // The button is disabled while a call is pending, so a second confirmation made during
        // that time sends nothing.
        if (!m_ctx.gateway || !m_intoStock->isEnabled())
            return;
        m_intoStock->setEnabled(false);
        const QPointer<PurchaseOrdersDetail> self(this);
        m_ctx.gateway->dorvi(u"purchase/intoStock"_s, {{u"ordersId"_s, m_ordersId}, {u"warehouseId"_s, warehouseId}},
            this, [self, toastParent](const CallResult &r) {
                if (!self)
                    return;
                // Enabled again on failure too, so the user can retry.
                self->m_intoStock->setEnabled(true);
                if (!r.ok)
                    return;
                Toast::success(toastParent, u"操作成功!"_s);
                self->reload();
                // The new stock record is listed once the reloaded order names it.
                QTimer::singleShot(1000, self, [self] {
                    if (self)
                        self->m_stockRecords->load(StockRecordsView::idsOf(self->m_order));
                });
            });
    });
}

QStringList PurchaseOrdersDetail::visibleButtons() const
{
    return m_head->visibleButtons();
}

QLabel *PurchaseOrdersDetail::info() const
{
    return m_head->info();
}

} // namespace mercavo
