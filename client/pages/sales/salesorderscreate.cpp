/*
 * Builds the sales order entry page and keeps a salesorder::Form in step with its widgets. Each
 * picker, the date edit, the remarks and the line editor write into m_form through the connections
 * made in the constructor, and the money card reads the form and shows it. The route's type and id
 * decide whether a stored order or pre-order is fetched and read into the form. The reply sets the
 * widgets with their signals blocked, so the stored values are not overwritten. save checks the
 * form, numbers a new order, turns form and lines into cents through salesorder::savedOrder and
 * sends them in one call; on success the tab gives way to the order's detail page.
 */
#include "client/pages/sales/salesorderscreate.h"

#include "client/kit/amountfilter.h"
#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pagekit/card.h"
#include "client/pages/orderlines/ordercards.h"
#include "client/pages/orderlines/orderpage.h"
#include "client/pages/orderlines/ordersgoodstable.h"
#include "client/pickers/auxselectmember.h"
#include "client/pickers/auxselectstore.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

SalesOrdersCreate::SalesOrdersCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"SalesOrdersCreate"_s);
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    // m_type is kept as given. Only edit, copyAdd and fromPrepare, each with a non-empty id, lead
    // to a load below; any other value opens an empty new order.
    m_type = route.queryValue(u"type"_s);
    const QString id = route.queryValue(u"id"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // Header: customer, date, salesman; save and cancel.
    auto *head = new Card(u"销售开单"_s);
    m_saveButton = new QPushButton(u"保存 (Ctrl+S)"_s);
    m_saveButton->setObjectName(u"saveOrder"_s);
    WidgetKit::setButtonType(m_saveButton, u"primary"_s);
    auto *cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"cancelOrder"_s);
    head->headerLayout()->addWidget(cancel);
    head->headerLayout()->addWidget(m_saveButton);
    auto *fields = new QHBoxLayout;
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    m_store = new AuxSelectStore(ctx);
    m_store->setFixedWidth(300);
    m_date = new QDateTimeEdit(QDateTime::currentDateTime());
    m_date->setObjectName(u"ordersDate"_s);
    m_date->setDisplayFormat(u"yyyy-MM-dd HH:mm:ss"_s);
    m_date->setCalendarPopup(true);
    m_date->setFixedWidth(300);
    m_member = new AuxSelectMember(ctx);
    m_member->setFixedWidth(300);
    left->addRow(u"选择客户"_s, m_store);
    left->addRow(u"业务员"_s, m_member);
    right->addRow(u"开单日期"_s, m_date);
    fields->addLayout(left);
    fields->addSpacing(24);
    fields->addLayout(right);
    fields->addStretch();
    head->bodyLayout()->addLayout(fields);
    column->addWidget(head);

    auto *linesCard = new Card(u"商品清单"_s);
    m_table = new OrdersGoodsTable(ctx);
    m_table->setMinimumHeight(360);
    linesCard->bodyLayout()->addWidget(m_table);
    column->addWidget(linesCard);

    // Whole-order discount and extra fee.
    m_money = new OrderMoneyCard(m_form, u"订单总金额"_s, [this] { return m_table->summary(); });
    column->addWidget(m_money);

    auto *remarks = new QHBoxLayout;
    m_ordersRemark = new RemarkCard(u"订单备注"_s, u"ordersRemark"_s);
    m_createRemark = new RemarkCard(u"内部备注"_s, u"createRemark"_s);
    remarks->addWidget(m_ordersRemark);
    remarks->addWidget(m_createRemark);
    column->addLayout(remarks);
    column->addStretch();

    // The picker's input carries only the id. Clearing it also drops the receiver record, while a
    // picked customer's record arrives through change below.
    connect(m_store, &AuxSelectStore::input, this, [this](const QString &customerId) {
        m_form.receiverId = customerId;
        if (customerId.isEmpty())
            m_form.receiver = {};
    });
    connect(m_store, &AuxSelectStore::change, this,
        [this](const QJsonObject &customer) { m_form.receiver = salesorder::receiverOf(customer); });
    connect(m_member, &AuxSelectMember::valueChanged, this, [this](const QString &v) { m_form.saleManId = v; });
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this,
        [this](const QDateTime &at) { m_form.ordersDate = at.toMSecsSinceEpoch(); });
    connect(m_table, &OrdersGoodsTable::change, this, &SalesOrdersCreate::linesChanged);
    connect(m_ordersRemark, &RemarkCard::changed, this, [this](const QString &t) { m_form.ordersRemark = t; });
    connect(m_createRemark, &RemarkCard::changed, this, [this](const QString &t) { m_form.createRemark = t; });
    connect(m_saveButton, &QPushButton::clicked, this, &SalesOrdersCreate::save);
    connect(cancel, &QPushButton::clicked, this, [this] { closePage(m_ctx); });
    // WidgetWithChildrenShortcut makes Ctrl+S work while focus is anywhere inside this page. It
    // reaches the same save as the button, whose m_saving guard stops a double send.
    auto *shortcut = new QShortcut(QKeySequence::Save, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &SalesOrdersCreate::save);

    // dateTimeChanged does not fire for the edit's starting value, so the form takes it here; a
    // new order is dated now unless the user changes it.
    m_form.ordersDate = m_date->dateTime().toMSecsSinceEpoch();
    const QString storeId = route.queryValue(u"storeId"_s);
    // A preset customer sets only the id here; a later load replaces the whole form, this id
    // included.
    if (!storeId.isEmpty()) {
        m_form.receiverId = storeId;
        m_store->setValue(storeId);
    }
    // edit keeps the id so the save updates that order. copyAdd reads the same record but leaves
    // m_ordersId empty, so it is saved as a new order. fromPrepare reads the pre-order and
    // remembers its id for the save.
    if (m_type == u"edit" && !id.isEmpty()) {
        m_ordersId = id;
        load(u"orders/getOrders"_s, id, false);
    } else if (m_type == u"copyAdd" && !id.isEmpty()) {
        load(u"orders/getOrders"_s, id, false);
    } else if (m_type == u"fromPrepare" && !id.isEmpty()) {
        m_prepareId = id;
        load(u"prepare/getOrders"_s, id, true);
    }
    // Shows the totals of the still-empty form; a load refreshes them when its reply comes.
    showTotals();
}

SalesOrdersCreate::~SalesOrdersCreate()
{
    // A focused box losing its focus while the page is taken apart must not
    // reach the form or the line editor.
    const QList<QObject *> children = findChildren<QObject *>();
    // findChildren is recursive by default, so every object of the page, nested ones included, is
    // cut off from this page's slots and lambdas.
    for (QObject *child : children)
        disconnect(child, nullptr, this, nullptr);
    m_money->detach();
}

void SalesOrdersCreate::load(const QString &action, const QString &id, bool fromPrepare)
{
    if (!m_ctx.gateway)
        return;
    // Cleared before the reply, so a page that started a load counts as not begun empty even if
    // the load fails.
    m_begunEmpty = false;
    m_table->setLoading(true);
    // The reply may come after the tab is closed; the QPointer turns it into a no-op then.
    const QPointer<SalesOrdersCreate> self(this);
    m_ctx.gateway->dorvi(action, {{u"ordersId"_s, id}}, this, [self, fromPrepare](const CallResult &r) {
        if (!self)
            return;
        self->m_table->setLoading(false);
        // On failure the form and the widgets keep what they had; only loaded(false) reports it.
        if (!r.ok) {
            Q_EMIT self->loaded(false);
            return;
        }
        QJsonObject stored = r.dataObject();
        // Only the open remainder of a pre-order is read in, so lines fully turned into orders do
        // not appear.
        if (fromPrepare)
            stored.insert(u"orders_goods"_s, salesorder::openPrepareLines(stored.value(u"orders_goods"_s).toArray()));
        QJsonArray lines;
        salesorder::Form form = salesorder::load(stored, &lines);
        if (fromPrepare)
            form.prepareId = self->m_prepareId;
        // The editor first (its change signal recomputes), then the stored
        // totals, which show until the next change of a line.
        self->m_table->initData(lines);
        self->m_form = form;
        // Blocked so that setting the pickers and the date does not run the constructor's lambdas,
        // which would rebuild the receiver from the picker's record or overwrite the stored date
        // in m_form.
        const QSignalBlocker b1(self->m_store), b2(self->m_member), b3(self->m_date);
        self->m_store->setValue(form.receiverId);
        self->m_member->setValue(form.saleManId);
        // A stored date of 0 or less is not shown; the form then takes the edit's current value
        // instead of keeping 0.
        if (form.ordersDate > 0)
            self->m_date->setDateTime(QDateTime::fromMSecsSinceEpoch(form.ordersDate));
        else
            self->m_form.ordersDate = self->m_date->dateTime().toMSecsSinceEpoch();
        self->m_ordersRemark->setText(form.ordersRemark);
        self->m_createRemark->setText(form.createRemark);
        // The remark cards are not blocked, so the form is set again after setText and holds the
        // stored remarks.
        self->m_form.ordersRemark = form.ordersRemark;
        self->m_form.createRemark = form.createRemark;
        self->showTotals();
        Q_EMIT self->loaded(true);
    });
}

void SalesOrdersCreate::linesChanged()
{
    // Copies the editor's line totals into the form's money fields, then the card redraws; from
    // here on the stored totals of a loaded order are replaced.
    salesorder::takeSummary(m_form, m_table->summary());
    showTotals();
}

QLineEdit *SalesOrdersCreate::discountBox() const
{
    return m_money->discountBox();
}

QLineEdit *SalesOrdersCreate::feeBox() const
{
    return m_money->feeBox();
}

QLineEdit *SalesOrdersCreate::totalBox() const
{
    return m_money->totalBox();
}

QPlainTextEdit *SalesOrdersCreate::ordersRemarkBox() const
{
    return m_ordersRemark->box();
}

void SalesOrdersCreate::showTotals()
{
    m_money->showMoney();
}

// Builds the payload without changing the page. A new order without a number gets one from the
// current time, so two calls a millisecond apart give different numbers; a number already in the
// form is kept.
QJsonObject SalesOrdersCreate::orderData() const
{
    salesorder::Form form = m_form;
    if (m_ordersId.isEmpty() && form.ordersNo.isEmpty())
        form.ordersNo = salesorder::newOrderNumber();
    if (!m_prepareId.isEmpty())
        form.prepareId = m_prepareId;
    return salesorder::savedOrder(form, m_table->getListData(), m_begunEmpty);
}

void SalesOrdersCreate::save()
{
    // m_saving blocks a second save while one is in flight; without a gateway nothing is checked
    // or sent.
    if (m_saving || !m_ctx.gateway)
        return;
    // The window, when there is one, carries the toasts, so the success toast stays visible while
    // this tab closes.
    QWidget *toastParent = m_ctx.window ? m_ctx.window : this;
    if (m_form.receiverId.isEmpty()) {
        Toast::error(toastParent, u"请选择客户"_s);
        return;
    }
    if (m_table->getListData().isEmpty()) {
        Toast::error(toastParent, u"商品清单为空"_s);
        return;
    }
    m_saving = true;
    m_saveButton->setEnabled(false);
    // A new order is numbered when it is first saved; an edited one keeps its number.
    salesorder::Form form = m_form;
    // Any order without an id, copies included, gets a fresh number here, replacing a number read
    // from a copied record.
    if (m_ordersId.isEmpty())
        form.ordersNo = salesorder::newOrderNumber();
    if (!m_prepareId.isEmpty())
        form.prepareId = m_prepareId;
    const QJsonObject data = salesorder::savedOrder(form, m_table->getListData(), m_begunEmpty);
    const QPointer<SalesOrdersCreate> self(this);
    // ordersId is empty for a new order; sureOk is always sent as true.
    m_ctx.gateway->dorvi(u"orders/saveOrders"_s, {{u"ordersId"_s, m_ordersId}, {u"data"_s, data}, {u"sureOk"_s, true}},
        this, [self, toastParent](const CallResult &r) {
            if (!self)
                return;
            // The button comes back on failure as well, so the user can try again; saved carries
            // the outcome and the id savedId reads from the reply.
            self->m_saving = false;
            self->m_saveButton->setEnabled(true);
            const QString id = savedId(r);
            Q_EMIT self->saved(r.ok, id);
            if (!r.ok)
                return;
            Toast::success(toastParent, u"保存成功"_s);
            // Replaces this tab with the detail page of the saved order.
            closeAndOpen(self->m_ctx, u"/sales/orders/orders-detail/"_s + id, 300);
        });
}

} // namespace mercavo
