/*
 * Shows one stored sales order across three tabs (details, stock out, receipts) and runs the state
 * actions its header buttons offer. reload fetches the order, show turns it into yuan through
 * shownOrder and fills every tab, and offeredButtons picks the buttons the current user sees from
 * the order's state and the user's permissions. Button labels double as action keys: the header
 * reports the clicked label and runAction dispatches on it. Stock movements and receipts are
 * fetched only when their tab is opened while its list is empty. Each successful action either
 * reloads the order or, for voiding, closes the tab.
 */
#include "client/pages/sales/salesordersdetail.h"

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
#include "client/pages/orderlines/orderlines.h"
#include "client/pages/orderlines/orderpage.h"
#include "client/pages/orderlines/orderrecords.h"
#include "client/pages/orderlines/orderstables.h"
#include "client/pickers/auxselectwarehouse.h"
#include "client/state/store.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// The labels double as action keys: the header is built with them, offeredButtons returns them and
// runAction compares the clicked text against them, so a change here carries through all three.
const QString PrintButton = u"打印"_s;
const QString OldPrintButton = u"旧版打印"_s;
const QString CopyButton = u"复制"_s;
const QString EditButton = u"修改"_s;
const QString ApproveButton = u"审核通过"_s;
const QString DeliverButton = u"发货完成"_s;
const QString CompleteButton = u"标记完成"_s;
const QString CancelButton = u"撤销"_s;
const QString DeleteButton = u"作废"_s;
const QString CreatePath = u"/sales/orders/orders-create"_s;

// Undefined, null, an empty string and the number 0 all count as unset, so a stored 0 falls back
// just like a missing field.
bool isSet(const QJsonValue &v)
{
    return !(v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty())
        || (v.isDouble() && v.toDouble() == 0));
}

// A set value is passed through cent2yuan; 0 or a missing value returns the fallback text
// unchanged.
QString yuanOr(const QJsonValue &cents, const QString &fallback)
{
    return isSet(cents) ? cent2yuan(cents) : fallback;
}

// State may be stored as a number or as a numeric string: "3" and 3 both give 3, while a missing,
// null or non-numeric state gives 0.
int stateOf(const QJsonObject &order)
{
    const QJsonValue v = order.value(u"state"_s);
    return v.isString() ? v.toString().toInt() : v.toInt(0);
}

// Appended as t= to the entry page routes, so each copy or edit opens with a route that differs
// from the one before.
QString nowMs()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Rich text with wrapping; the remark labels switch to plain text after creation.
QLabel *textLabel(const QString &name)
{
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    return l;
}

} // namespace

// Turns a stored order in cents into the yuan strings the page shows and fills gaps from related
// fields: the goods total falls back to the order total, and the original money falls back to the
// goods total. Example: orders_total_money 12345 and settle_money 10000 give 123.45 and 100.00,
// and unsettle_money is round2 of their difference, 23.45. Fields not named here are kept as
// stored.
QJsonObject SalesOrdersDetail::shownOrder(const QJsonObject &s)
{
    QJsonObject o = s;
    const QString ordersTotal = yuanOr(s.value(u"orders_total_money"_s), u"0.00"_s);
    const QString goodsTotal
        = isSet(s.value(u"goods_total_money"_s)) ? cent2yuan(s.value(u"goods_total_money"_s)) : ordersTotal;
    o.insert(u"goods_total_money"_s, goodsTotal);
    o.insert(u"goods_discount_money"_s, yuanOr(s.value(u"goods_discount_money"_s), u"0.00"_s));
    o.insert(u"goods_original_money"_s, yuanOr(s.value(u"goods_original_money"_s), goodsTotal));
    o.insert(u"orders_total_money"_s, ordersTotal);
    o.insert(u"orders_extend_fee"_s, yuanOr(s.value(u"orders_extend_fee"_s), u"0.00"_s));
    o.insert(u"orders_discount_money"_s, yuanOr(s.value(u"orders_discount_money"_s), u"0.00"_s));
    const QString settled = yuanOr(s.value(u"settle_money"_s), u"0.00"_s);
    o.insert(u"settle_money"_s, settled);
    o.insert(u"unsettle_money"_s, orderlines::round2(orderlines::number(ordersTotal) - orderlines::number(settled)));
    // A missing or zero goods count is taken from orders_goods_count.
    if (!isSet(s.value(u"goods_total_count"_s)))
        o.insert(u"goods_total_count"_s, s.value(u"orders_goods_count"_s));
    QJsonArray lines;
    for (const QJsonValue &v : s.value(u"orders_goods"_s).toArray()) {
        QJsonObject line = v.toObject();
        // The original price and original total fall back to the sale price and sale total when
        // unset; all four are then converted to yuan.
        line.insert(u"goods_ori_price"_s,
            cent2yuan(isSet(line.value(u"goods_ori_price"_s)) ? line.value(u"goods_ori_price"_s)
                                                              : line.value(u"goods_price"_s)));
        line.insert(u"total_ori_money"_s,
            cent2yuan(isSet(line.value(u"total_ori_money"_s)) ? line.value(u"total_ori_money"_s)
                                                              : line.value(u"total_money"_s)));
        line.insert(u"goods_price"_s, cent2yuan(line.value(u"goods_price"_s)));
        line.insert(u"total_money"_s, cent2yuan(line.value(u"total_money"_s)));
        const double rate = orderlines::number(line.value(u"goods_rate"_s));
        // A rate of 0 is shown as 100; any other rate is rounded to two decimals.
        line.insert(u"goods_rate"_s, orderlines::round2(rate == 0 ? 100 : rate));
        lines.append(line);
    }
    o.insert(u"orders_goods"_s, lines);
    return o;
}

// Builds the button list in a fixed order from the order's state and the user's rights; mine means
// the user has data permission over the order's creator. Edit is never offered at state 9, is open
// to the owner only below state 1 and to approvers at state 1 or below. Approve needs state 0,
// deliver needs 2, complete needs 3 or 4, and cancel needs 2, 3, 4 or 9.
QStringList SalesOrdersDetail::offeredButtons(const QJsonObject &order, const AccessSubject &user)
{
    const int state = stateOf(order);
    const bool stateSet = order.contains(u"state"_s) && !order.value(u"state"_s).isNull();
    const bool mine = hasDataPermission(user, order.value(u"create_uid"_s));
    QStringList out;
    if (hasPermission(user, u"sales-orders-print"_s))
        out << PrintButton << OldPrintButton;
    if (hasPermission(user, u"sales-orders-create"_s))
        out << CopyButton;
    if (state != 9
        && ((mine && state < 1)
            || (hasPermission(user, QStringList{u"sales-orders-approve"_s, u"approve-orders-all"_s}) && state <= 1)))
        out << EditButton;
    if (state == 0 && hasPermission(user, u"sales-orders-approve"_s))
        out << ApproveButton;
    if (state == 2 && hasPermission(user, u"sales-orders-deliver"_s))
        out << DeliverButton;
    if ((state == 3 || state == 4) && hasPermission(user, u"sales-orders-complete"_s))
        out << CompleteButton;
    if ((state == 2 || state == 3 || state == 4 || state == 9) && hasPermission(user, u"sales-orders-cancel"_s))
        out << CancelButton;
    // Void is open to admins at any state, to the owner at state 0 or with no state stored, and to
    // holders of the listed rights at state 0 or 1.
    if (hasAdmin(user) || (mine && (state == 0 || !stateSet))
        || (hasPermission(user, QStringList{u"approve-orders-all"_s, u"sales-orders-delete"_s})
            && (state == 0 || state == 1)))
        out << DeleteButton;
    return out;
}

// Puts 订单 before the code table's next text for the state; an unknown state gives the prefix
// alone.
QString SalesOrdersDetail::statusText(int state)
{
    const codes::CodeEntry *e = codes::find(codes::ordersStates(), state);
    return u"订单"_s + (e ? e->value(u"next"_s).toString() : QString());
}

SalesOrdersDetail::SalesOrdersDetail(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_ordersId(route.params.value(u"ordersId"_s))
{
    setObjectName(u"SalesOrdersDetail"_s);
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // The button labels given here must match the constants, so that runAction and button find
    // them.
    m_head = new OrderDetailHeader({u"订单详情"_s, u"出库/发货"_s, u"结算收款"_s},
        {{PrintButton, {}}, {OldPrintButton, {}}, {CopyButton, {}}, {EditButton, {}}, {ApproveButton, u"primary"_s},
            {DeliverButton, u"primary"_s}, {CompleteButton, u"primary"_s}, {CancelButton, {}},
            {DeleteButton, u"danger"_s}});
    m_tabs = m_head->tabs();
    connect(m_head, &OrderDetailHeader::clicked, this, &SalesOrdersDetail::runAction);
    column->addWidget(m_head);

    // Pages are added in tab order, so a tab index is also the stack index that showTab switches
    // to.
    m_stack = new QStackedWidget;
    m_stack->addWidget(buildDetailTab());
    m_stack->addWidget(buildStockTab());
    m_stack->addWidget(buildSettleTab());
    column->addWidget(m_stack, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, &SalesOrdersDetail::showTab);
    reload();
}

QWidget *SalesOrdersDetail::buildDetailTab()
{
    auto *card = new Card;
    m_lines = new OrdersGoodsTableView;
    card->bodyLayout()->addWidget(m_lines, 1);
    m_sums = textLabel(u"orderSums"_s);
    m_sums->setAlignment(Qt::AlignRight);
    card->bodyLayout()->addWidget(m_sums);
    auto *remarks = new QHBoxLayout;
    // Each pair holds a title and the address of the member to fill, so one loop builds both
    // remark cards; the title picks the object name.
    for (auto [title, label] : {std::pair{u"订单备注"_s, &m_ordersRemark}, std::pair{u"内部备注"_s, &m_createRemark}}) {
        auto *c = new Card(title);
        *label = textLabel(title == u"订单备注" ? u"ordersRemark"_s : u"createRemark"_s);
        (*label)->setTextFormat(Qt::PlainText);
        (*label)->setMinimumHeight(48);
        c->bodyLayout()->addWidget(*label);
        remarks->addWidget(c);
    }
    card->bodyLayout()->addLayout(remarks);
    return card;
}

QWidget *SalesOrdersDetail::buildStockTab()
{
    auto *card = new Card;
    m_stockLines = new OrdersGoodsTableView;
    card->bodyLayout()->addWidget(m_stockLines);
    // The box supplies the warehouse picker and the out-stock button held in members; show makes
    // it visible only at state 1.
    m_pending = new StockStepBox(m_ctx, u"待出库"_s, u"出库仓库"_s, u"立即出库"_s, u"outStock"_s);
    m_warehouse = m_pending->warehouse();
    m_outStock = m_pending->button();
    connect(m_outStock, &QPushButton::clicked, this, &SalesOrdersDetail::outStock);
    card->bodyLayout()->addWidget(m_pending);
    m_movementsBox = new StockRecordsView(m_ctx, u"出库"_s, orderlines::LineKind::sales());
    connect(m_movementsBox, &StockRecordsView::loaded, this, &SalesOrdersDetail::movementsLoaded);
    card->bodyLayout()->addWidget(m_movementsBox);
    card->bodyLayout()->addStretch();
    return card;
}

QWidget *SalesOrdersDetail::buildSettleTab()
{
    auto *card = new Card;
    auto *row = new QHBoxLayout;
    m_settleSums = textLabel(u"settleSums"_s);
    row->addWidget(m_settleSums, 1);
    m_addReceipt = new QPushButton(u"添加收款"_s);
    m_addReceipt->setObjectName(u"addReceipt"_s);
    WidgetKit::setButtonType(m_addReceipt, u"primary"_s);
    // Shown only to users with receipt-orders-create, and hidden when there is no store; show sets
    // whether it is enabled for each order.
    m_addReceipt->setVisible(m_ctx.store && hasPermission(accessSubject(*m_ctx.store), u"receipt-orders-create"_s));
    // Opens the receipt entry page preset to this sales order.
    connect(m_addReceipt, &QPushButton::clicked, this, [this] {
        toPage(m_ctx, u"/accounting/receipt/orders-create"_s,
            {{u"ordersType"_s, u"sales"_s}, {u"ordersId"_s, m_ordersId}});
    });
    row->addWidget(m_addReceipt);
    card->bodyLayout()->addLayout(row);

    m_receiptsBox = new SettleRecordsView(m_ctx, SettleRecordsView::Kind::Receipts, 20);
    connect(m_receiptsBox, &SettleRecordsView::loaded, this, &SalesOrdersDetail::receiptsLoaded);
    card->bodyLayout()->addWidget(m_receiptsBox);
    card->bodyLayout()->addStretch();
    return card;
}

// Print stays disabled while the fetch runs. loaded is emitted on success and on failure, and a
// failed fetch leaves the last shown order on screen.
void SalesOrdersDetail::reload()
{
    if (!m_ctx.gateway)
        return;
    m_loading = true;
    if (QPushButton *print = button(PrintButton))
        print->setEnabled(false);
    loadRecord(m_ctx, this, u"orders/getOrders"_s, {{u"ordersId"_s, m_ordersId}}, [this](const CallResult &r) {
        m_loading = false;
        if (QPushButton *print = button(PrintButton))
            print->setEnabled(true);
        if (r.ok)
            show(r.dataObject());
        Q_EMIT loaded(r.ok);
    });
}

void SalesOrdersDetail::show(const QJsonObject &stored)
{
    // m_order keeps the yuan form of the record; every later read, including the ids for movements
    // and receipts, uses it.
    m_order = shownOrder(stored);
    const int state = stateOf(m_order);
    const AccessSubject user = m_ctx.store ? accessSubject(*m_ctx.store) : AccessSubject{};
    const QStringList offered = offeredButtons(m_order, user);
    m_head->setOffered(offered);
    // The stock tab stays disabled for an order at state 0.
    m_tabs->setTabEnabled(1, state != 0);

    const QJsonObject receiver = m_order.value(u"receiver"_s).toObject();
    // The salesman's name, or the creator's name when it is empty.
    const QString seller = m_order.value(u"sales_name"_s).toString().isEmpty()
        ? m_order.value(u"create_uname"_s).toString()
        : m_order.value(u"sales_name"_s).toString();
    const bool done = state == 9;
    // Texts from the record are HTML-escaped because the label is rich text. State 9 shows in the
    // success color with a check, and every other state shows in the danger color with a clock
    // sign.
    QString info
        = u"销售单号：<b>%1</b>&nbsp;&nbsp;&nbsp;销售员：%2&nbsp;&nbsp;&nbsp; 订单状态： "
          "<span style=\"color:%4;\">%5 %3</span>"_s.arg(m_order.value(u"orders_no"_s).toString().toHtmlEscaped(),
              seller.toHtmlEscaped(), statusText(state),
              Palette::current().css(done ? ColorRole::Success : ColorRole::Danger), done ? u"✔"_s : u"◷"_s);
    if (const QString party = partyLine(u"客户"_s, receiver); !party.isEmpty())
        info += u"<br>"_s + party;
    m_head->info()->setText(info);
    m_head->showDateAndMaker(m_order);

    const QJsonArray lines = m_order.value(u"orders_goods"_s).toArray();
    m_lines->setLines(lines);
    m_stockLines->setLines(lines);
    m_sums->setText(
        u"原价金额：%1&nbsp;&nbsp;&nbsp;商品优惠：%2&nbsp;&nbsp;&nbsp;整单优惠：%3&nbsp;&nbsp;&nbsp;"
        "其他费用：%4&nbsp;&nbsp;&nbsp; 订单金额： <span style=\"color:%6; font-size:18px;\"><b>%5</b></span>"_s.arg(
            m_order.value(u"goods_original_money"_s).toString(), m_order.value(u"goods_discount_money"_s).toString(),
            m_order.value(u"orders_discount_money"_s).toString(), m_order.value(u"orders_extend_fee"_s).toString(),
            m_order.value(u"orders_total_money"_s).toString(), Palette::current().css(ColorRole::Danger)));
    m_ordersRemark->setText(m_order.value(u"orders_remark"_s).toString());
    m_createRemark->setText(m_order.value(u"create_remark"_s).toString());
    // Out-stock is offered only at state 1.
    m_pending->setVisible(state == 1);
    m_settleSums->setText(
        u"订单金额：%1&nbsp;&nbsp;&nbsp;已收款金额：%2&nbsp;&nbsp;&nbsp; 待收金额： "
        "<span style=\"color:%4;\"><b>%3</b></span>"_s.arg(m_order.value(u"orders_total_money"_s).toString(),
            m_order.value(u"settle_money"_s).toString(), m_order.value(u"unsettle_money"_s).toString(),
            Palette::current().css(ColorRole::Danger)));
    // maySettleMore decides from the shown order whether another receipt may be added.
    m_addReceipt->setEnabled(maySettleMore(m_order));
}

void SalesOrdersDetail::showTab(int index)
{
    m_stack->setCurrentIndex(index);
    // Records are fetched on a visit only while the list is empty, so a list that came back empty
    // is fetched again on each visit.
    if (index == 1 && movements().isEmpty())
        loadMovements();
    if (index == 2 && receipts().isEmpty())
        loadReceipts();
}

void SalesOrdersDetail::loadMovements()
{
    // The ids come from m_order, so movements recorded after the last reload are not found.
    m_movementsBox->load(StockRecordsView::idsOf(m_order));
}

void SalesOrdersDetail::loadReceipts()
{
    // Receipts are listed from the order's settle_orders_ids.
    m_receiptsBox->load(m_order.value(u"settle_orders_ids"_s).toArray());
}

// Wraps the shared confirmation, giving it a title and a warning or success look, and passes then
// along.
void SalesOrdersDetail::confirmThen(
    const QString &question, const QString &title, bool warning, std::function<void()> then)
{
    BoxOptions box;
    box.title = title;
    box.kind = warning ? BoxOptions::Kind::Warning : BoxOptions::Kind::Success;
    mercavo::confirmThen(m_ctx, this, question, box, std::move(then));
}

// Sends one action with the given payload. A failed reply does nothing here. On success the toast
// shows, then the order is reloaded, or, when reloadAfter is false, the tab closes after 500 ms.
void SalesOrdersDetail::call(const QString &action, const QJsonObject &payload, const QString &toast, bool reloadAfter)
{
    if (!m_ctx.gateway)
        return;
    const QPointer<SalesOrdersDetail> self(this);
    QWidget *toastParent = m_ctx.window ? m_ctx.window : this;
    m_ctx.gateway->dorvi(action, payload, this, [self, toast, toastParent, reloadAfter, action](const CallResult &r) {
        if (!self || !r.ok)
            return;
        Toast::success(toastParent, toast);
        if (reloadAfter) {
            self->reload();
            return;
        }
        // A voided order's tab closes.
        AppContext *ctx = &self->m_ctx;
        QTimer::singleShot(500, self, [ctx] { closePage(*ctx); });
    });
}

void SalesOrdersDetail::runAction(const QString &text)
{
    const QJsonObject id{{u"ordersId"_s, m_ordersId}};
    // Dispatches on the clicked button text; a text that matches no constant does nothing.
    if (text == PrintButton || text == OldPrintButton) {
        // Template printing comes with the print dialog; until then the
        // buttons say so.
        BoxOptions box;
        box.title = text;
        box.kind = BoxOptions::Kind::Info;
        box.showCancel = false;
        // An info box with a single button whose answer is ignored.
        ConfirmBox::ask(
            m_ctx.window ? m_ctx.window : this, u"打印功能即将开放。"_s, [](bool) {}, box);
    } else if (text == CopyButton) {
        // Copy opens the entry page with copyAdd, which reads this order as the start of a new
        // one.
        toPage(m_ctx, CreatePath + u"?type=copyAdd&id="_s + m_ordersId + u"&t="_s + nowMs());
    } else if (text == EditButton) {
        // Edit opens the same page with type edit, so its save updates this order.
        toPage(m_ctx, CreatePath + u"?type=edit&id="_s + m_ordersId + u"&t="_s + nowMs());
    } else if (text == ApproveButton) {
        confirmThen(u"确定要通过该订单？"_s, u"提示"_s, false,
            [this, id] { call(u"orders/approvedOrders"_s, id, u"操作成功!"_s, true); });
    } else if (text == DeliverButton) {
        // Deliver and complete run without a confirmation.
        call(u"orders/deliverOrders"_s, id, u"操作成功!"_s, true);
    } else if (text == CompleteButton) {
        call(u"orders/completeOrders"_s, id, u"操作成功!"_s, true);
    } else if (text == CancelButton) {
        confirmThen(u"确定要撤销嘛？"_s, u"提示"_s, false,
            [this, id] { call(u"orders/cancelOrders"_s, id, u"操作成功!"_s, true); });
    } else if (text == DeleteButton) {
        // Delete is the one action with reloadAfter false, so the voided order's tab closes after
        // the toast.
        confirmThen(u"确定要删除该订单？"_s, u"告警提示"_s, true,
            [this, id] { call(u"orders/deleteOrders"_s, id, u"删除成功!"_s, false); });
    }
}

void SalesOrdersDetail::outStock()
{
    confirmThen(u"确定要出库嘛？"_s, u"提示"_s, false, [this] {
        if (!m_ctx.gateway)
            return;
        const QPointer<SalesOrdersDetail> self(this);
        QWidget *toastParent = m_ctx.window ? m_ctx.window : this;
        // The warehouse is read when the user confirms, not when the button is clicked.
        m_ctx.gateway->dorvi(u"orders/outStock"_s, {{u"ordersId"_s, m_ordersId}, {u"warehouseId"_s, m_warehouse->id()}},
            this, [self, toastParent](const CallResult &r) {
                if (!self || !r.ok)
                    return;
                Toast::success(toastParent, u"操作成功!"_s);
                self->reload();
                // The movement is listed once the order names it.
                QTimer::singleShot(500, self, [self] {
                    // Runs only while the page still exists and no movement is listed yet.
                    if (self && self->movements().isEmpty())
                        self->loadMovements();
                });
            });
    });
}

QJsonArray SalesOrdersDetail::movements() const
{
    return m_movementsBox->records();
}

QJsonArray SalesOrdersDetail::receipts() const
{
    return m_receiptsBox->records();
}

QWidget *SalesOrdersDetail::movementsBox() const
{
    return m_movementsBox;
}

QPushButton *SalesOrdersDetail::button(const QString &text) const
{
    // Looks up a header button by its label, as reload does for print.
    return m_head->button(text);
}

QStringList SalesOrdersDetail::visibleButtons() const
{
    return m_head->visibleButtons();
}

} // namespace mercavo
