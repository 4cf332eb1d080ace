/*
 * Builds the purchase order entry page around one shared Form, m_form, which the widgets' signals
 * write into. A change in the line table copies its summary into the form and redraws the money
 * card. load fetches an order, fills the form and widgets with their signals blocked, and sets the
 * lines last. save checks for a supplier and lines, numbers a new order, sends the form through
 * savedOrder to "purchase/saveOrders", and on success closes the tab and opens the order's detail
 * page.
 */
#include "client/pages/purchasing/purchaseorderscreate.h"

#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pagekit/card.h"
#include "client/pages/orderlines/ordercards.h"
#include "client/pages/orderlines/orderpage.h"
#include "client/pages/orderlines/ordersgoodstable.h"
#include "client/pickers/auxselectsupplier.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

PurchaseOrdersCreate::PurchaseOrdersCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"PurchaseOrdersCreate"_s);
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    // `type` and `id` come from the route query. Any other type, or a missing id, opens an empty
    // new order.
    const QString type = route.queryValue(u"type"_s);
    const QString id = route.queryValue(u"id"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // Header: supplier and date; cancel and save.
    auto *head = new Card(u"进货单"_s);
    auto *cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"cancelOrder"_s);
    m_saveButton = new QPushButton(u"保存 (Ctrl+S)"_s);
    m_saveButton->setObjectName(u"saveOrder"_s);
    WidgetKit::setButtonType(m_saveButton, u"primary"_s);
    head->headerLayout()->addWidget(cancel);
    head->headerLayout()->addWidget(m_saveButton);
    auto *fields = new QHBoxLayout;
    m_supplier = new AuxSelectSupplier(ctx);
    m_supplier->setFixedWidth(300);
    m_date = new QDateTimeEdit(QDateTime::currentDateTime());
    m_date->setObjectName(u"ordersDate"_s);
    m_date->setDisplayFormat(u"yyyy-MM-dd HH:mm:ss"_s);
    m_date->setCalendarPopup(true);
    m_date->setFixedWidth(300);
    fields->addWidget(new QLabel(u"供应商"_s));
    fields->addWidget(m_supplier);
    fields->addSpacing(24);
    fields->addWidget(new QLabel(u"开单日期"_s));
    fields->addWidget(m_date);
    fields->addStretch();
    head->bodyLayout()->addLayout(fields);
    column->addWidget(head);

    auto *linesCard = new Card;
    m_table = new OrdersGoodsTable(ctx, orderlines::LineKind::purchase());
    m_table->setMinimumHeight(360);
    linesCard->bodyLayout()->addWidget(m_table);
    column->addWidget(linesCard);

    // The money card shares m_form and reads the table's summary through this function whenever it
    // needs it.
    m_money = new OrderMoneyCard(m_form, u"订单金额"_s, [this] { return m_table->summary(); });
    column->addWidget(m_money);
    m_remark = new RemarkCard(u"订单备注"_s, u"remark"_s);
    column->addWidget(m_remark);
    column->addStretch();

    // Clearing the supplier also clears the stored supplier object. Picking one fills it later
    // through the change signal.
    connect(m_supplier, &AuxSelectSupplier::input, this, [this](const QString &supplierId) {
        m_form.supplierId = supplierId;
        if (supplierId.isEmpty())
            m_form.supplier = {};
    });
    connect(m_supplier, &AuxSelectSupplier::change, this,
        [this](const QJsonObject &supplier) { m_form.supplier = purchaseorder::supplierOf(supplier); });
    // Every date change is stored as milliseconds since the epoch.
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this,
        [this](const QDateTime &at) { m_form.ordersDate = at.toMSecsSinceEpoch(); });
    connect(m_table, &OrdersGoodsTable::change, this, &PurchaseOrdersCreate::linesChanged);
    connect(m_remark, &RemarkCard::changed, this, [this](const QString &t) { m_form.remark = t; });
    connect(m_saveButton, &QPushButton::clicked, this, &PurchaseOrdersCreate::save);
    connect(cancel, &QPushButton::clicked, this, [this] { closePage(m_ctx); });
    auto *shortcut = new QShortcut(QKeySequence::Save, this);
    // Ctrl+S only fires while focus is inside this page, so another open tab's shortcut does not
    // save this order.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &PurchaseOrdersCreate::save);

    // The box's starting time is copied into the form, so a new order has a date even if the box
    // is never touched.
    m_form.ordersDate = m_date->dateTime().toMSecsSinceEpoch();
    // Only "edit" sets m_ordersId. "copyAdd" leaves it empty, which makes load treat the order as
    // a copy and save treat it as new.
    if ((type == u"edit" || type == u"copyAdd") && !id.isEmpty()) {
        if (type == u"edit")
            m_ordersId = id;
        load(id);
    }
    m_money->showMoney();
}

PurchaseOrdersCreate::~PurchaseOrdersCreate()
{
    // A focused box losing its focus while the page is taken apart must not
    // reach the form or the line editor.
    const QList<QObject *> children = findChildren<QObject *>();
    // Every child's connections to this page are cut before the members go away.
    for (QObject *child : children)
        disconnect(child, nullptr, this, nullptr);
    m_money->detach();
}

void PurchaseOrdersCreate::load(const QString &id)
{
    // Without a gateway nothing is loaded and loaded is never emitted.
    if (!m_ctx.gateway)
        return;
    m_table->setLoading(true);
    // The QPointer lets a reply that arrives after the page is destroyed be dropped.
    const QPointer<PurchaseOrdersCreate> self(this);
    m_ctx.gateway->dorvi(u"purchase/getOrders"_s, {{u"ordersId"_s, id}}, this, [self](const CallResult &r) {
        if (!self)
            return;
        self->m_table->setLoading(false);
        if (!r.ok) {
            Q_EMIT self->loaded(false);
            return;
        }
        QJsonArray lines;
        purchaseorder::Form form = purchaseorder::load(r.dataObject(), &lines);
        // An empty m_ordersId here means the page was opened with "copyAdd".
        if (self->m_ordersId.isEmpty()) {
            // A copy is a new order: its own number, maker and date.
            form.ordersNo.clear();
            form.createUname.clear();
            form.createRemark.clear();
            // The copy keeps the date already in the page rather than the source order's date.
            form.ordersDate = self->m_form.ordersDate;
        }
        // The whole form is replaced, including the supplier object and the money read from the
        // record.
        self->m_form = form;
        // Blocking these signals stops setValue and setDateTime from writing back into m_form
        // while it is being filled.
        const QSignalBlocker b1(self->m_supplier), b2(self->m_date);
        self->m_supplier->setValue(form.supplierId);
        // A stored date of 0 or a missing date keeps the box's current time and writes it into the
        // form.
        if (form.ordersDate > 0)
            self->m_date->setDateTime(QDateTime::fromMSecsSinceEpoch(form.ordersDate));
        else
            self->m_form.ordersDate = self->m_date->dateTime().toMSecsSinceEpoch();
        self->m_remark->setText(form.remark);
        // The remark is written into the form directly, so the form does not depend on setText
        // emitting changed.
        self->m_form.remark = form.remark;
        // The lines last: their totals set the goods total and the amount.
        self->m_table->initData(lines);
        Q_EMIT self->loaded(true);
    });
}

void PurchaseOrdersCreate::linesChanged()
{
    // The table's totals are copied into the form before the money card redraws from it.
    orderlines::takeSummary(m_form, m_table->summary());
    m_money->showMoney();
}

void PurchaseOrdersCreate::save()
{
    // m_saving drops repeated clicks or Ctrl+S presses while a save call is in flight.
    if (m_saving || !m_ctx.gateway)
        return;
    // Toasts go to the main window when one is set, and to this page otherwise.
    QWidget *toastParent = m_ctx.window ? m_ctx.window : this;
    if (m_form.supplierId.isEmpty()) {
        Toast::error(toastParent, u"请选择供应商"_s);
        return;
    }
    const QJsonArray lines = m_table->getListData();
    if (lines.isEmpty()) {
        Toast::error(toastParent, u"商品清单为空"_s);
        return;
    }
    m_saving = true;
    m_saveButton->setEnabled(false);
    // A new order is numbered when it is first saved; an edited one keeps its number.
    purchaseorder::Form form = m_form;
    const bool editing = !m_ordersId.isEmpty();
    if (!editing)
        form.ordersNo = purchaseorder::newOrderNumber();
    const QJsonObject data = purchaseorder::savedOrder(form, lines, editing);
    const QPointer<PurchaseOrdersCreate> self(this);
    // An empty ordersId is sent for a new order or a copy.
    m_ctx.gateway->dorvi(u"purchase/saveOrders"_s, {{u"ordersId"_s, m_ordersId}, {u"data"_s, data}}, this,
        [self, toastParent](const CallResult &r) {
            if (!self)
                return;
            // The button is enabled again and saved is emitted on every reply, including a failed
            // one, and before any toast.
            self->m_saving = false;
            self->m_saveButton->setEnabled(true);
            const QString id = savedId(r);
            Q_EMIT self->saved(r.ok, id);
            if (!r.ok)
                return;
            Toast::success(toastParent, u"保存成功"_s);
            // The entry tab closes, so a second save cannot make a second order.
            closeAndOpen(self->m_ctx, u"/purchase/orders/orders-detail/"_s + id, 500);
        });
}

} // namespace mercavo
