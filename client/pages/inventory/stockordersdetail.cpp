/*
 * Shows one stock record read by ordersId and offers voiding it. reload disables the lines table
 * and requests the record. On success, show converts line prices to yuan, decides whether "作废" is
 * offered to the current user, and fills the header, lines and remark; loaded reports the outcome
 * either way. remove confirms, calls the delete action and, if the page still exists and the call
 * succeeded, closes the page and shows a toast.
 */
#include "client/pages/inventory/stockordersdetail.h"

#include "client/base/codetables.h"
#include "client/kit/messagebox.h"
#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/nav/accesscontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pagekit/card.h"
#include "client/pages/orderlines/orderlines.h"
#include "client/pages/orderlines/orderpage.h"
#include "client/pages/orderlines/orderstables.h"

#include "common/decimal.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

const QString VoidButton = u"作废"_s;

// Cents (a number or numeric text) as yuan with two decimals, rounded half
// away from zero: a line of 1.5 at 3.33 stores 499.5 cents and shows 5.00.
QString yuan2(const QJsonValue &cents)
{
    Decimal c;
    if (cents.isDouble())
        c = Decimal::fromDouble(cents.toDouble());
    else if (cents.isString() && !cents.toString().trimmed().isEmpty())
        c = Decimal::fromString(cents.toString().trimmed());
    // Whatever leaves c as NaN, such as unparsable text, is shown as 0.00.
    if (c.isNaN())
        c = Decimal(0);
    // Dividing in Decimal keeps 499.5 cents as exactly 4.995 for toFixed to round, which a double
    // need not hold.
    return (c / Decimal(100)).toFixed(2);
}

QString gap()
{
    // Non-breaking spaces, because the header label renders rich text, where plain runs of spaces
    // collapse.
    return u"&nbsp;&nbsp;&nbsp;"_s;
}

} // namespace

QJsonObject StockOrdersDetail::shownRecord(const QJsonObject &stored)
{
    QJsonObject r = stored;
    QJsonArray lines;
    for (const QJsonValue &v : stored.value(u"orders_goods"_s).toArray()) {
        QJsonObject line = v.toObject();
        // Prices withheld from this user stay empty.
        for (const QString &key : {u"goods_price"_s, u"total_money"_s}) {
            const QJsonValue cents = line.value(key);
            // Only these two keys are rewritten; every other field of the line and of the record
            // is copied unchanged.
            line.insert(key, cents.isNull() || cents.isUndefined() ? QString() : yuan2(cents));
        }
        lines.append(line);
    }
    r.insert(u"orders_goods"_s, lines);
    return r;
}

QString StockOrdersDetail::kindText(const QJsonObject &record)
{
    QString text = codes::typeName(codes::stockOptTypes(), record.value(u"opt_type"_s));
    const QJsonValue party = record.value(u"rel_extend"_s);
    if (party.isObject() && !party[u"name"_s].toString().isEmpty())
        text += u"-> "_s + party[u"name"_s].toString();
    return text;
}

bool StockOrdersDetail::mayVoid(const QJsonObject &record, const AccessSubject &user)
{
    // An empty record (nothing loaded) and a record with state -1 are not voidable; a missing
    // state reads as 1 and counts as live.
    if (record.isEmpty() || record.value(u"state"_s).toInt(1) == -1)
        return false;
    // opt_type 0 needs stock-manage; any other kind passes with either stock-into or stock-manage.
    if (record.value(u"opt_type"_s).toInt() == 0)
        return hasPermission(user, u"stock-manage"_s);
    return hasPermission(user, QStringList{u"stock-into"_s, u"stock-manage"_s});
}

StockOrdersDetail::StockOrdersDetail(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_ordersId(route.params.value(u"ordersId"_s))
{
    setObjectName(u"StockOrdersDetail"_s);
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    m_head = new OrderDetailHeader({u"订单详情"_s}, {{VoidButton, u"danger"_s}});
    connect(m_head, &OrderDetailHeader::clicked, this, [this](const QString &name) {
        if (name == VoidButton)
            remove();
    });
    // No button is offered until a record has loaded and mayVoid allows it.
    m_head->setOffered({});
    column->addWidget(m_head);

    auto *card = new Card;
    m_lines = new OrdersGoodsTableView(orderlines::LineKind::purchase());
    card->bodyLayout()->addWidget(m_lines, 1);
    auto *remarkCard = new Card(u"订单备注"_s);
    m_remark = new QLabel;
    m_remark->setObjectName(u"remark"_s);
    m_remark->setTextFormat(Qt::PlainText);
    m_remark->setWordWrap(true);
    m_remark->setMinimumHeight(48);
    remarkCard->bodyLayout()->addWidget(m_remark);
    card->bodyLayout()->addWidget(remarkCard);
    column->addWidget(card, 1);
    reload();
}

QPushButton *StockOrdersDetail::voidButton() const
{
    return m_head->button(VoidButton);
}

void StockOrdersDetail::reload()
{
    // Without a gateway nothing is requested and loaded is never emitted.
    if (!m_ctx.gateway)
        return;
    m_loading = true;
    m_lines->setEnabled(false);
    loadRecord(m_ctx, this, u"stock/getStockOrders"_s, {{u"ordersId"_s, m_ordersId}}, [this](const CallResult &r) {
        m_loading = false;
        m_lines->setEnabled(true);
        if (r.ok)
            show(r.dataObject());
        // loaded is emitted on failure too, and the page keeps whatever it showed before.
        Q_EMIT loaded(r.ok);
    });
}

void StockOrdersDetail::show(const QJsonObject &stored)
{
    m_record = shownRecord(stored);
    // Without a store, permissions are checked against a default-constructed AccessSubject.
    const AccessSubject user = m_ctx.store ? accessSubject(*m_ctx.store) : AccessSubject{};
    m_head->setOffered(mayVoid(m_record, user) ? QStringList{VoidButton} : QStringList());
    // Every value is HTML-escaped because the label renders rich text. The arguments fill %1 to %4
    // in order: the number, the warehouse, the kind and the gap.
    m_head->info()->setText(u"库存单号：<b>%1</b>%4所属仓库：%2<br>变动类型：%3"_s.arg(
        m_record.value(u"opt_no"_s).toString().toHtmlEscaped(),
        m_record.value(u"warehouse_name"_s).toString().toHtmlEscaped(), kindText(m_record).toHtmlEscaped(), gap()));
    m_head->showDateAndMaker(
        m_record.value(u"opt_time"_s).toVariant(), m_record.value(u"create_uname"_s).toString(), u"操作人"_s);
    m_lines->setLines(m_record.value(u"orders_goods"_s).toArray());
    m_remark->setText(m_record.value(u"remark"_s).toString());
}

void StockOrdersDetail::remove()
{
    BoxOptions box;
    box.kind = BoxOptions::Kind::Warning;
    confirmThen(m_ctx, this, u"确定要作废该单据？"_s, box, [this] {
        if (!m_ctx.gateway)
            return;
        // The QPointer lets the reply tell whether the page was destroyed before the answer came.
        const QPointer<StockOrdersDetail> self(this);
        // The toast goes on the main window when there is one, since closing the page would remove
        // a toast parented to it.
        QWidget *toastParent = m_ctx.window ? m_ctx.window : this;
        m_ctx.gateway->dorvi(u"stock/deleteOrders"_s, {{u"ordersId"_s, m_ordersId}}, this,
            [self, toastParent](const CallResult &r) {
                if (!self || !r.ok)
                    return;
                closePage(self->m_ctx);
                Toast::success(toastParent, u"操作成功!"_s);
            });
    });
}

} // namespace mercavo
