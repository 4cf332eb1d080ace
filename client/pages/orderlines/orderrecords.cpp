/*
 * Builds the two record lists an order detail page shows: stock movements, each drawn as a
 * rich-text head line over its own goods table, and receipts or payments in a single table. Both
 * views start hidden and ask the gateway for their records by id in load. They show themselves
 * only when the answer holds at least one record, and emit loaded after each successful answer.
 * Answers arrive asynchronously, so each callback holds a QPointer and does nothing if the view
 * was destroyed first. StockRecordsView::idsOf picks from an order the ids to pass to load.
 */
#include "client/pages/orderlines/orderrecords.h"

#include "client/base/codetables.h"
#include "client/base/formatting.h"
#include "client/kit/jsontablemodel.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pages/orderlines/orderstables.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Bold section title used by both views; the label has no parent until a layout takes it.
QLabel *heading(const QString &text)
{
    auto *title = new QLabel(text);
    title->setStyleSheet(u"font-weight: bold;"_s);
    return title;
}

} // namespace

StockRecordsView::StockRecordsView(
    AppContext &ctx, const QString &direction, const orderlines::LineKind &kind, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_direction(direction)
    , m_kind(kind)
{
    setObjectName(u"stockRecords"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Hidden from the start: only show() or the settle answer makes the view visible, and only
    // when there are records, so an order without any leaves no empty heading.
    hide();
}

QJsonArray StockRecordsView::idsOf(const QJsonObject &order)
{
    QJsonArray ids = order.value(u"stock_ids"_s).toArray();
    const QJsonValue one = order.value(u"rel_stock_id"_s);
    // The single rel_stock_id is a fallback used only when stock_ids is empty or absent and it is
    // a non-empty string: {rel_stock_id: "a1"} gives ["a1"], while {stock_ids: [], rel_stock_id:
    // ""} gives [].
    if (ids.isEmpty() && one.isString() && !one.toString().isEmpty())
        ids.append(one);
    return ids;
}

void StockRecordsView::load(const QJsonArray &ids)
{
    // With no ids or no gateway nothing is requested: the view keeps its current contents and
    // visibility, and loaded is not emitted.
    if (ids.isEmpty() || !m_ctx.gateway)
        return;
    // A reply that comes after the view is destroyed finds the QPointer null and is dropped; a
    // failed call also leaves the view as it was.
    const QPointer<StockRecordsView> self(this);
    m_ctx.gateway->dorvi(u"stock/listStockStream"_s, {{u"stockIds"_s, ids}}, this, [self](const CallResult &r) {
        if (self && r.ok)
            self->show(r.dataArray());
    });
}

void StockRecordsView::show(const QJsonArray &records)
{
    m_records = records;
    // Throws away what an earlier load built: each layout item is deleted together with its widget
    // (heading, head labels, tables) before the new records are laid out.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_records.isEmpty())
        m_layout->addWidget(heading(m_direction + u"记录"_s));
    for (const QJsonValue &v : std::as_const(m_records)) {
        const QJsonObject m = v.toObject();
        // The fields are HTML-escaped because the label is rich text; %1, the direction word,
        // appears three times, in front of the number, time and warehouse captions.
        auto *head = new QLabel(
            u"%1单号：%2&nbsp;&nbsp;&nbsp;%1时间：%3&nbsp;&nbsp;&nbsp;%1仓库：%4"
            "&nbsp;&nbsp;&nbsp;操作人员：%5"_s.arg(m_direction, m.value(u"opt_no"_s).toString().toHtmlEscaped(),
                formatDate(m.value(u"opt_time"_s).toVariant()), m.value(u"warehouse_name"_s).toString().toHtmlEscaped(),
                m.value(u"create_uname"_s).toString().toHtmlEscaped()));
        head->setObjectName(u"movementHead"_s);
        head->setTextFormat(Qt::RichText);
        m_layout->addWidget(head);
        QJsonArray lines;
        // Prices and totals are converted with cent2yuanOrEmpty on copies of the lines, so
        // m_records, as returned by records(), keeps the values as they were answered.
        for (const QJsonValue &l : m.value(u"orders_goods"_s).toArray()) {
            QJsonObject line = l.toObject();
            line.insert(u"goods_price"_s, cent2yuanOrEmpty(line.value(u"goods_price"_s)));
            line.insert(u"total_money"_s, cent2yuanOrEmpty(line.value(u"total_money"_s)));
            lines.append(line);
        }
        auto *table = new OrdersStockGoodsTable(m_kind);
        table->setLines(lines);
        m_layout->addWidget(table);
    }
    // The view is visible only with records, but loaded is emitted even for an empty answer, so a
    // listener still learns that the load finished.
    setVisible(!m_records.isEmpty());
    Q_EMIT loaded();
}

SettleRecordsView::SettleRecordsView(AppContext &ctx, Kind kind, int pageSize, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_kind(kind)
    , m_pageSize(pageSize)
{
    // The two kinds differ only in their words and in the key prefix: for Receipts the columns
    // read receipt_no, receipt_date, receipt_money and receipt_type, and the table is named
    // receiptsTable.
    const bool receipts = kind == Kind::Receipts;
    const QString word = receipts ? u"收款"_s : u"付款"_s;
    const QString prefix = receipts ? u"receipt"_s : u"payment"_s;
    setObjectName(receipts ? u"receipts"_s : u"payments"_s);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 8, 0, 0);
    box->addWidget(heading(word + u"记录"_s));
    auto *table = new QTableView;
    table->setObjectName(prefix + u"sTable"_s);
    m_model = new JsonTableModel(table);
    const QString dateKey = prefix + u"_date"_s;
    const QString moneyKey = prefix + u"_money"_s;
    const QString typeKey = prefix + u"_type"_s;
    // Date, amount and payment-type columns show text formatted from the row's raw value. The
    // amount goes through cent2yuan and is right-aligned, and the type name is looked up in the
    // payment-type code table.
    JsonColumn date = JsonColumn::text(dateKey, word + u"时间"_s, 200);
    date.format = [dateKey](const QJsonObject &r) { return formatDate(r.value(dateKey).toVariant()); };
    JsonColumn amount = JsonColumn::text(moneyKey, word + u"金额"_s, 200);
    amount.alignment = Qt::AlignRight | Qt::AlignVCenter;
    amount.format = [moneyKey](const QJsonObject &r) { return cent2yuan(r.value(moneyKey)); };
    JsonColumn type = JsonColumn::text(typeKey, u"支付方式"_s, 200);
    type.format = [typeKey](const QJsonObject &r) { return codes::typeName(codes::paymentTypes(), r.value(typeKey)); };
    m_model->setColumns({JsonColumn::text(u"_index"_s, u"#"_s, 60),
        JsonColumn::text(prefix + u"_no"_s, word + u"单号"_s, 200), date, amount, type,
        JsonColumn::text(u"create_uname"_s, u"经办人员"_s, 200), JsonColumn::text(u"remark"_s, u"备注"_s)});
    table->setModel(m_model);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // The remark column takes what the six fixed columns leave, however
    // little: no horizontal scrollbar while they fit.
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->horizontalHeader()->setMinimumSectionSize(40);
    // Columns 0 to 5 get fixed widths (60 for the index, 200 for the others); the seventh, the
    // remark, is the stretched last section.
    for (int c = 0; c < 6; ++c)
        table->setColumnWidth(c, c == 0 ? 60 : 200);
    connect(table, &QTableView::clicked, this, [this, prefix](const QModelIndex &index) {
        // The number opens the receipt or payment.
        if (index.column() == 1)
            toPage(m_ctx,
                u"/accounting/"_s + prefix + u"/orders-detail/"_s
                    + m_model->row(index.row()).value(u"_id"_s).toString());
    });
    box->addWidget(table);
    hide();
}

void SettleRecordsView::load(const QJsonArray &ids)
{
    if (ids.isEmpty() || !m_ctx.gateway)
        return;
    const bool receipts = m_kind == Kind::Receipts;
    const QPointer<SettleRecordsView> self(this);
    // Only page 1 is asked for, with m_pageSize as its size; the ids are sent under receiptId or
    // paymentId to match the kind.
    m_ctx.gateway->dorvi(receipts ? u"settle/listReceiptOrders"_s : u"settle/listPaymentOrders"_s,
        {{u"pageSize"_s, m_pageSize}, {u"pageNo"_s, 1}, {receipts ? u"receiptId"_s : u"paymentId"_s, ids}}, this,
        [self](const CallResult &r) {
            if (!self || !r.ok)
                return;
            self->m_records = r.dataArray();
            QList<QJsonObject> rows;
            for (const QJsonValue &v : std::as_const(self->m_records)) {
                QJsonObject row = v.toObject();
                // _index numbers the rows from 1 in the order of the answer, for the "#" column;
                // it is added to the model's rows only, never to m_records.
                row.insert(u"_index"_s, int(rows.size()) + 1);
                rows.append(row);
            }
            self->m_model->setRows(rows);
            self->setVisible(!rows.isEmpty());
            Q_EMIT self->loaded();
        });
}

} // namespace mercavo
