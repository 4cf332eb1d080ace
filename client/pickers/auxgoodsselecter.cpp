/*
 * A search box with a popup table of goods. Typing starts a 300 ms single-shot timer, and its
 * timeout runs a goods/list search whose answer fills the popup's model and the goods cache.
 * Pressing in the edit shows the popup below it. Clicking a row hides the popup and either emits
 * that goods at once or, for a goods with a spec list, opens the SKU dialog and emits the first
 * chosen SKU with the rest as others. Emitting is put off by a zero timer and sets m_value before
 * input and change fire, while Return or the 确定 button emit submit with the raw text.
 */
#include "client/pickers/auxgoodsselecter.h"

#include "client/kit/jsontablemodel.h"
#include "client/nav/gateway.h"
#include "client/pickers/auxgoodsskudialog.h"
#include "client/pickers/goodsrows.h"
#include "client/state/store.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

AuxGoodsSelecter::AuxGoodsSelecter(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"AuxGoodsSelecter"_s);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(u"goodsSearch"_s);
    m_edit->setPlaceholderText(u"输入商品名称/条码查询"_s);
    m_edit->setClearButtonEnabled(true);
    m_edit->installEventFilter(this);
    h->addWidget(m_edit, 1);
    m_ok = new QPushButton(u"确定"_s, this);
    m_ok->setObjectName(u"goodsSubmit"_s);
    m_ok->setProperty("type", u"primary"_s);
    // The button shows only while the edit holds text.
    m_ok->hide();
    h->addWidget(m_ok);
    // Focus given to the selecter goes to its line edit.
    setFocusProxy(m_edit);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(300);
    connect(m_timer, &QTimer::timeout, this, [this] { search(m_edit->text()); });
    // textEdited fires only for user typing, and each keystroke restarts the timer, so a search
    // runs 300 ms after the last key.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_timer->start(); });
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &t) { m_ok->setVisible(!t.isEmpty()); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { Q_EMIT submit(m_edit->text()); });
    connect(m_ok, &QPushButton::clicked, this, [this] { Q_EMIT submit(m_edit->text()); });

    // The popup is a top-level window with no parent, so the destructor deletes it itself.
    m_panel = new QFrame(nullptr, Qt::Popup);
    m_panel->setObjectName(u"goodsPanel"_s);
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setFixedWidth(800);
    auto *pv = new QVBoxLayout(m_panel);
    pv->setContentsMargins(4, 4, 4, 4);
    m_table = new QTableView(m_panel);
    m_table->setObjectName(u"goodsPanelTable"_s);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setMaximumHeight(250);
    pv->addWidget(m_table);
    m_model = new JsonTableModel(this);
    m_table->setModel(m_model);
    setColumns();
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &i) { pickRow(i.row()); });

    // The SKU dialog is parented to the application window when there is one, otherwise to this
    // widget.
    m_skuDialog = new AuxGoodsSkuDialog(ctx, ctx.window ? ctx.window : this);
    m_skuDialog->setEnableOk(true);
}

// The panel has no parent and the SKU dialog may belong to the window, so both are deleted here to
// end with the selecter.
AuxGoodsSelecter::~AuxGoodsSelecter()
{
    delete m_panel;
    delete m_skuDialog;
}

void AuxGoodsSelecter::setMainPrice(const QString &field)
{
    m_mainPrice = field;
    m_skuDialog->setMainPrice(field);
    // Columns are rebuilt because the bid-price column depends on the main price field.
    setColumns();
}

void AuxGoodsSelecter::setColumns()
{
    auto price = [](const QString &key, const QString &title) {
        JsonColumn c = JsonColumn::text(key, title, 110);
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        c.format = [key](const QJsonObject &row) { return goodsrows::yuan(row, key); };
        return c;
    };
    JsonColumn spec = JsonColumn::text(u"spec"_s, u"规格/属性"_s);
    spec.format = [](const QJsonObject &row) { return goodsrows::specText(row); };
    JsonColumn unit = JsonColumn::text(u"unit"_s, u"单位"_s, 100);
    unit.alignment = Qt::AlignCenter;
    // A row with unit "box" and a non-empty unit_desc shows "box ⚠"; without a unit_desc it shows
    // "box".
    unit.format = [](const QJsonObject &row) {
        // A goods of several units is marked; its unit text is the tool tip.
        return row.value(u"unit_desc"_s).toString().isEmpty() ? row.value(u"unit"_s).toString()
                                                              : row.value(u"unit"_s).toString() + u" ⚠"_s;
    };
    QList<JsonColumn> columns{
        JsonColumn::text(u"name"_s, u"商品名称"_s, 200), JsonColumn::text(u"code"_s, u"商品条码"_s, 180), spec, unit};
    // Columns run name, code, spec, unit, then bid price only for the "bid_price" main price, then
    // wholesale price and retail price.
    if (m_mainPrice == "bid_price"_L1)
        columns.append(price(u"bid_price"_s, u"进货价"_s));
    columns.append(price(u"price"_s, u"批发价"_s));
    columns.append(price(u"market_price"_s, u"零售价"_s));
    m_model->setColumns(columns);
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).width > 0)
            m_table->setColumnWidth(i, columns.at(i).width);
}

void AuxGoodsSelecter::setValue(const QString &value)
{
    // Only the stored value changes; the edit's text is left as it is.
    m_value = value;
}

bool AuxGoodsSelecter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        // A press in the edit shows the popup. On focus, an empty table is filled from the cache,
        // and a search with an empty keyword runs only when the cache has no goods either.
        if (event->type() == QEvent::MouseButtonPress)
            showPanel();
        else if (event->type() == QEvent::FocusIn) {
            if (m_model->rowCount() == 0)
                m_model->setRows(m_ctx.store->goodsCache().allGoods());
            if (m_model->rowCount() == 0)
                search(QString());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AuxGoodsSelecter::showPanel()
{
    if (m_model->rowCount() == 0)
        m_model->setRows(m_ctx.store->goodsCache().allGoods());
    // The popup's top-left corner goes just under the edit, in global coordinates.
    m_panel->move(m_edit->mapToGlobal(QPoint(0, m_edit->height())));
    m_panel->show();
}

void AuxGoodsSelecter::hidePanel()
{
    m_panel->hide();
}

void AuxGoodsSelecter::search(const QString &keyword)
{
    // m_searching counts the searches that have been started; any successful answer resets it to
    // 0, and failures leave it raised.
    ++m_searching;
    const QPointer<AuxGoodsSelecter> self(this);
    // Answers fill the table in the order they arrive.
    m_ctx.gateway->dorvi(u"goods/list"_s, {{u"pageSize"_s, 10}, {u"simple"_s, true}, {u"keyword"_s, keyword}}, this,
        [self](const CallResult &r) {
            if (!self)
                return;
            if (!r.ok)
                return; // the busy mark stays until a search succeeds
            self->m_searching = 0;
            const QJsonArray rows = r.dataArray();
            self->m_ctx.store->goodsCache().storeGoods(rows);
            self->m_model->setRows(rows);
        });
}

void AuxGoodsSelecter::pickRow(int row)
{
    // The panel closes before anything is emitted or the SKU dialog opens.
    hidePanel();
    const QJsonObject listed = m_model->row(row);
    const QString goodsId = goodsrows::goodsIdOf(listed);
    const auto cached = m_ctx.store->goodsCache().goods(goodsId);
    // The goods is taken from the cache, not from the listed row; an id that is not cached yields
    // an empty object, which is emitted as it is.
    const QJsonObject goods = cached.value_or(QJsonObject());
    if (!goods.value(u"spec_list"_s).toArray().isEmpty()) {
        const QPointer<AuxGoodsSelecter> self(this);
        m_skuDialog->open(
            goods,
            [self, goods, goodsId](const QJsonArray &choices) {
                if (!self)
                    return;
                QJsonArray items;
                for (const QJsonValue &c : choices)
                    items.append(goodsrows::skuItem(goods, c.toObject()));
                // The first chosen SKU becomes the picked goods, and the rest go out as others.
                const QJsonObject first = items.first().toObject();
                items.removeFirst();
                self->emitPicked(goodsId, first, items);
            },
            [self] {
                if (!self)
                    return;
                // Cancelling the SKU dialog clears the value and emits input with an empty string.
                self->m_value.clear();
                Q_EMIT self->input(QString());
            });
        return;
    }
    emitPicked(goodsId, goods, {});
}

void AuxGoodsSelecter::emitPicked(const QString &goodsId, const QJsonObject &goods, const QJsonArray &others)
{
    const QPointer<AuxGoodsSelecter> self(this);
    // After the display has settled.
    QTimer::singleShot(0, this, [self, goodsId, goods, others] {
        if (!self)
            return;
        self->m_value = goodsId;
        Q_EMIT self->input(goodsId);
        QJsonObject picked{{u"goodsId"_s, goodsId}, {u"goods"_s, goods}};
        // A plain goods, with no spec list, no others and no sku_id, gets only goodsId and goods;
        // otherwise others is included, even when it is empty.
        if (!goods.value(u"spec_list"_s).toArray().isEmpty() || !others.isEmpty() || goods.contains(u"sku_id"_s))
            picked.insert(u"others"_s, others);
        Q_EMIT self->change(picked);
    });
}

} // namespace mercavo
