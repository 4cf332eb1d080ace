/*
 * Editable grid of an order's goods lines. The lines are held as JSON objects in m_lines, and the
 * grid is always drawn from that list. Any structural change (pick, add, insert, remove, swap)
 * edits m_lines and calls rebuild, which recreates every cell widget. Edits that touch amounts
 * call recompute instead: orderlines::recompute produces new line values and totals, and the
 * visible texts are then rewritten in place, the footer updated and change emitted. Each cell
 * widget finds its line through the orderLine property set at build time. Gateway answers for
 * picks, scans and unit lists arrive later and are guarded by a QPointer. The LineKind chooses the
 * layout, discounts, free text, import, reordering and the summary row.
 */
#include "client/pages/orderlines/ordersgoodstable.h"

#include "client/kit/amountfilter.h"
#include "client/kit/palette.h"
#include "client/kit/widgetkit.h"
#include "client/nav/dictionaryactions.h"
#include "client/nav/gateway.h"
#include "client/pickers/auxgoodsselectdialog.h"
#include "client/pickers/auxgoodsselecter.h"
#include "client/state/goodscache.h"
#include "client/state/store.h"
#include "common/decimal.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Grid columns in display order. ColumnCount sizes the grid, and ColRemark is the stretched last
// column, so widths are set only for the columns before it.
enum Column {
    ColIndex,
    ColOps,
    ColName,
    ColSpec,
    ColUnit,
    ColCount,
    ColOriPrice,
    ColRate,
    ColPrice,
    ColTotal,
    ColRemark,
    ColumnCount
};

// Dynamic property names: orderLine holds a widget's line index as of the last rebuild, and
// lineKey the JSON key an amount box edits.
const char *const LineProperty = "orderLine";
const char *const KeyProperty = "lineKey";

QString textOf(const QJsonValue &v)
{
    // Numbers are printed through Decimal::fromDouble; anything else is read as a string, so null,
    // booleans and objects give empty text.
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble()).toString();
    return v.toString();
}

// Flat, hand-cursor button of the kit's "text" type, used where clicking a cell's shown value
// opens an editor for it.
QPushButton *linkButton(const QString &text, const QString &name)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    WidgetKit::setButtonType(b, u"text"_s);
    return b;
}

// A control in the middle of its cell's height.
QWidget *centered(QWidget *control)
{
    // Side margins of 4 and vertical centring; the control keeps its own height inside the
    // 54-pixel row.
    auto *cell = new QWidget;
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return cell;
}

} // namespace

OrdersGoodsTable::OrdersGoodsTable(AppContext &ctx, const orderlines::LineKind &kind, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_kind(kind)
{
    setObjectName(u"OrdersGoodsTable"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *tools = new QHBoxLayout;
    m_selectButton = new QPushButton(u"＋ 选择商品"_s);
    m_selectButton->setObjectName(u"selectGoods"_s);
    WidgetKit::setButtonType(m_selectButton, u"primary"_s);
    m_scanBox = new QLineEdit;
    m_scanBox->setObjectName(u"scanBox"_s);
    m_scanBox->setFixedWidth(260);
    m_scanBox->setClearButtonEnabled(true);
    m_scanBox->setPlaceholderText(u"请扫描商品编码或条形码"_s);
    m_scanBox->hide();
    m_scanButton = new QPushButton(u"扫码录入"_s);
    m_scanButton->setObjectName(u"scanButton"_s);
    // The import button exists only for kinds with import; otherwise m_importButton stays null,
    // and the connect further down checks for that.
    if (m_kind.import) {
        m_importButton = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), u"导入商品"_s);
        m_importButton->setObjectName(u"importGoods"_s);
    }
    m_footer = new QLabel;
    m_footer->setObjectName(u"ordersGoodsFooter"_s);
    m_footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tools->addWidget(m_selectButton);
    if (m_kind.import) {
        // Sales: the tools above the grid, the totals under it.
        tools->addStretch();
        tools->addWidget(m_scanBox);
        tools->addWidget(m_scanButton);
        tools->addWidget(m_importButton);
        column->addLayout(tools);
    } else {
        // Purchase: the tools and the totals in one row under the grid.
        tools->addWidget(m_scanButton);
        tools->addWidget(m_scanBox);
        tools->addStretch();
        tools->addWidget(m_footer);
    }

    m_grid = new QTableWidget(0, ColumnCount);
    m_grid->setObjectName(u"ordersGoodsGrid"_s);
    m_grid->setHorizontalHeaderLabels({u"序号"_s, u"操作"_s, u"商品名称"_s, u"规格/属性"_s, u"单位"_s, u"数量"_s,
        u"原价(元)"_s, u"折扣(%)"_s, u"单价(元)"_s, u"金额小计(元)"_s, u"备注"_s});
    // Ten widths for ColIndex through ColTotal; ColRemark, at index 10, is left to the stretch.
    const int widths[] = {50, 120, 280, 200, 130, 120, 120, 120, 120, 120};
    for (int c = 0; c < ColRemark; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setMinimumSectionSize(40);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(54);
    m_grid->setAlternatingRowColors(true);
    // The cells carry their own widgets, so the grid itself neither selects, edits nor takes
    // focus, and keyboard focus goes straight to those widgets.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setMinimumHeight(260);
    // Without discounts the original-price and rate columns are hidden, and buildRow makes no
    // boxes for them.
    if (!m_kind.discounts) {
        m_grid->setColumnHidden(ColOriPrice, true);
        m_grid->setColumnHidden(ColRate, true);
    }
    column->addWidget(m_grid, 1);

    // Loading overlay, a child of the grid that setLoading and resizeEvent stretch over the grid's
    // whole rect.
    m_busy = new QLabel(u"加载中…"_s, m_grid);
    m_busy->setObjectName(u"ordersGoodsBusy"_s);
    m_busy->setAlignment(Qt::AlignCenter);
    m_busy->setAutoFillBackground(true);
    m_busy->hide();

    // Second half of the two arrangements: sales kinds put the footer under the grid (their tools
    // already sit above it), and purchase kinds put the combined tools row there.
    if (m_kind.import) {
        m_footer->setContentsMargins(0, 8, 8, 0);
        column->addWidget(m_footer);
    } else {
        column->addLayout(tools);
    }

    connect(m_selectButton, &QPushButton::clicked, this, [this] {
        // The dialog is created on first use and reused afterwards; its onSuccess feeds the chosen
        // items to addItems.
        if (!m_selectDialog) {
            m_selectDialog = new AuxGoodsSelectDialog(m_ctx, this);
            m_selectDialog->setMainPrice(m_kind.priceKey);
            connect(m_selectDialog, &AuxGoodsSelectDialog::onSuccess, this, &OrdersGoodsTable::addItems);
        }
        m_selectDialog->openDialog();
    });
    connect(m_scanButton, &QPushButton::clicked, this, [this] { setScanMode(!m_scanMode); });
    // Enter with a non-empty trimmed code clears the box for the next code and looks this one up;
    // whitespace alone does nothing.
    connect(m_scanBox, &QLineEdit::returnPressed, this, [this] {
        const QString code = m_scanBox->text().trimmed();
        if (code.isEmpty())
            return;
        m_scanBox->clear();
        scan(code);
    });
    if (m_importButton)
        connect(m_importButton, &QPushButton::clicked, this, [this] {
            // The spreadsheet import of lines comes with its own dialog; until
            // then the button says so.
            auto *box = new QDialog(this);
            box->setObjectName(u"importGoodsDialog"_s);
            box->setWindowTitle(u"导入商品"_s);
            box->setAttribute(Qt::WA_DeleteOnClose);
            auto *l = new QVBoxLayout(box);
            l->addWidget(new QLabel(u"商品导入即将开放，请先使用“选择商品”或扫码录入。"_s));
            auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
            buttons->button(QDialogButtonBox::Close)->setText(u"关闭"_s);
            connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
            l->addWidget(buttons);
            box->open();
        });

    // Unit data is requested here only when both the store and the gateway are present.
    if (m_ctx.store && m_ctx.gateway)
        loadGoodsUnits(*m_ctx.store, *m_ctx.gateway, this);

    // The grid starts with a single blank line, the row where goods are picked. No recompute runs
    // here, so the first footer shows the default m_summary.
    m_lines.append(orderlines::blankLine(m_kind));
    rebuild();
    updateFooter();
}

OrdersGoodsTable::~OrdersGoodsTable()
{
    // The grid's boxes go after the lines: a focused box losing its focus as it
    // is destroyed must not run its edit rule on lines that are gone.
    const QList<QObject *> children = findChildren<QObject *>();
    for (QObject *child : children)
        disconnect(child, nullptr, this, nullptr);
}

// The overlay is sized to the grid and raised above the cell widgets each time; m_loading only
// records the state.
void OrdersGoodsTable::setLoading(bool loading)
{
    m_loading = loading;
    m_busy->setGeometry(m_grid->rect());
    m_busy->setVisible(loading);
    m_busy->raise();
}

void OrdersGoodsTable::resizeEvent(QResizeEvent *event)
{
    // The overlay is a plain child of the grid, not in a layout, so it has to be resized by hand.
    QWidget::resizeEvent(event);
    m_busy->setGeometry(m_grid->rect());
}

// Replaces every line with those made from saved records, passing no count or remark to makeLine.
// An empty array leaves no lines at all, not even a blank one.
void OrdersGoodsTable::initData(const QJsonArray &records)
{
    m_lines.clear();
    for (const QJsonValue &v : records)
        m_lines.append(orderlines::makeLine(v.toObject(), {}, {}, m_kind));
    rebuild();
    recompute();
}

// Appends a blank line without recomputing, since a blank line changes no total.
void OrdersGoodsTable::addEmpty()
{
    m_lines.append(orderlines::blankLine(m_kind));
    rebuild();
}

// Blank lines are left out, so the blank row kept for picking never reaches a save.
QJsonArray OrdersGoodsTable::getListData() const
{
    QJsonArray out;
    for (const QJsonObject &line : m_lines)
        if (!orderlines::isBlank(line))
            out.append(line);
    return out;
}

void OrdersGoodsTable::insertBelow(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    m_lines.insert(row + 1, orderlines::blankLine(m_kind));
    rebuild();
}

// The grid never drops to zero lines: removing the last line leaves a fresh blank line in its
// place.
void OrdersGoodsTable::removeLine(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    m_lines.removeAt(row);
    if (m_lines.isEmpty())
        m_lines.append(orderlines::blankLine(m_kind));
    rebuild();
    recompute();
}

void OrdersGoodsTable::swapLines(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= m_lines.size() || to >= m_lines.size())
        return;
    m_lines.swapItemsAt(from, to);
    // The totals do not change: no recomputation.
    rebuild();
}

// Unit lists are keyed by the goods id as text, through textOf, so a numeric id works too. A
// record carrying unit_list replaces what is stored; without one, the goods cache fills in only an
// id not stored yet.
void OrdersGoodsTable::rememberUnits(const QJsonObject &goods)
{
    const QString id = textOf(goods.contains(u"_id"_s) ? goods.value(u"_id"_s) : goods.value(u"goods_id"_s));
    if (id.isEmpty())
        return;
    if (goods.contains(u"unit_list"_s)) {
        m_units.insert(id, goods.value(u"unit_list"_s).toArray());
    } else if (!m_units.contains(id) && m_ctx.store) {
        // A SKU item carries no unit list: its goods' record has it.
        if (const auto cached = m_ctx.store->goodsCache().goods(id))
            m_units.insert(id, cached->value(u"unit_list"_s).toArray());
    }
}

// Handles a pick from a row's quick picker. Extra picked items ("others") are appended as new
// lines with a count of 1, and the main goods replaces the picking row while keeping its remark.
void OrdersGoodsTable::pickGoods(int row, const QJsonObject &picked)
{
    if (row < 0 || row >= m_lines.size())
        return;
    const QJsonObject goods = picked.value(u"goods"_s).toObject();
    const QJsonArray others = picked.value(u"others"_s).toArray();
    const QString goodsId = picked.value(u"goodsId"_s).toString();
    for (const QJsonValue &v : others) {
        rememberUnits(v.toObject());
        m_lines.append(orderlines::makeLine(v.toObject(), 1, {}, m_kind));
    }
    if (!goods.isEmpty()) {
        rememberUnits(goods);
        m_lines[row] = orderlines::makeLine(goods, 1, m_lines[row].value(u"remark"_s).toString(), m_kind);
    } else if (!goodsId.isEmpty() && m_ctx.gateway) {
        const QPointer<OrdersGoodsTable> self(this);
        const QJsonObject before = m_lines[row];
        m_ctx.gateway->dorvi(
            u"goods/getInfo"_s, {{u"goods_id"_s, goodsId}}, this, [self, row, before](const CallResult &r) {
                // The answer is dropped if the table is gone, the call failed, or the lines have
                // shrunk below the row.
                if (!self || !r.ok || row >= self->m_lines.size())
                    return;
                const QJsonObject g = r.dataObject();
                if (self->m_ctx.store)
                    self->m_ctx.store->goodsCache().storeGoods(g);
                self->rememberUnits(g);
                self->m_lines[row] = orderlines::makeLine(g, 1, before.value(u"remark"_s).toString(), self->m_kind);
                self->rebuild();
                self->recompute();
            });
    }
    // Runs in every case, including when the goods record is still on its way.
    rebuild();
    recompute();
}

void OrdersGoodsTable::submitFreeText(int row, const QString &text)
{
    // Only free-text kinds accept a typed name: the line keeps the text as its goods_name, and a
    // count of 0 becomes 1.
    if (row < 0 || row >= m_lines.size() || !m_kind.freeText)
        return;
    QJsonObject &line = m_lines[row];
    line[u"goods_name"_s] = text;
    if (orderlines::number(line.value(u"goods_cnt"_s)) == 0)
        line[u"goods_cnt"_s] = 1;
    // No recomputation: the quantity counts from the next one.
    rebuild();
}

// Items from the select dialog bring their own unit_list and goods_cnt. Each becomes a new line
// after the existing ones, so they come after the blank row too.
void OrdersGoodsTable::addItems(const QJsonArray &items)
{
    for (const QJsonValue &v : items) {
        const QJsonObject item = v.toObject();
        m_units.insert(textOf(item.value(u"_id"_s)), item.value(u"unit_list"_s).toArray());
        m_lines.append(orderlines::makeLine(item, item.value(u"goods_cnt"_s), {}, m_kind));
    }
    rebuild();
    recompute();
}

void OrdersGoodsTable::scan(const QString &code)
{
    if (!m_ctx.gateway)
        return;
    const QPointer<OrdersGoodsTable> self(this);
    // Each code is one call; answers append their lines in the order they come.
    m_ctx.gateway->dorvi(u"goods/getGoodsByCode"_s, {{u"code"_s, code}}, this, [self](const CallResult &r) {
        if (!self || !r.ok)
            return;
        const QJsonObject goods = r.dataObject();
        // An empty answer, meaning no goods for the code, adds nothing.
        if (goods.isEmpty())
            return;
        if (self->m_ctx.store)
            self->m_ctx.store->goodsCache().storeGoods(goods);
        self->rememberUnits(goods);
        self->m_lines.append(orderlines::makeLine(goods, 1, {}, self->m_kind));
        self->rebuild();
        self->recompute();
    });
}

// Toggles the scan box and the button's text; turning it on moves focus to the box so the scanned
// input lands there.
void OrdersGoodsTable::setScanMode(bool on)
{
    m_scanMode = on;
    m_scanBox->setVisible(on);
    m_scanButton->setText(on ? u"取消扫码"_s : u"扫码录入"_s);
    if (on)
        m_scanBox->setFocus();
}

// The unit goes through orderlines::chooseUnit only when the goods record is in the cache. When
// that record is missing or chooseUnit returns false, only the unit name is stored and nothing is
// recomputed.
void OrdersGoodsTable::chooseUnit(int row, const QString &unit)
{
    if (row < 0 || row >= m_lines.size())
        return;
    QJsonObject &line = m_lines[row];
    const QString goodsId = line.value(u"goods_id"_s).toString();
    const std::optional<QJsonObject> goods
        = goodsId.isEmpty() || !m_ctx.store ? std::nullopt : m_ctx.store->goodsCache().goods(goodsId);
    if (!goods || !orderlines::chooseUnit(line, *goods, m_units.value(goodsId), unit, m_kind)) {
        line[u"goods_unit"_s] = unit;
        return;
    }
    recompute();
}

// Runs when a unit box gets focus or a press, and asks goods/getInfo only when fewer than two
// units are known for the goods. A goods cached with just its base unit asks again; one with a
// base and an auxiliary unit does not. An index of -1 gives an empty line and so no call.
void OrdersGoodsTable::loadUnits(int row)
{
    const QString goodsId = m_lines.value(row).value(u"goods_id"_s).toString();
    if (goodsId.isEmpty() || m_units.value(goodsId).size() >= 2 || !m_ctx.gateway)
        return;
    const QPointer<OrdersGoodsTable> self(this);
    m_ctx.gateway->dorvi(u"goods/getInfo"_s, {{u"goods_id"_s, goodsId}}, this, [self, goodsId](const CallResult &r) {
        if (!self || !r.ok)
            return;
        const QJsonObject g = r.dataObject();
        self->m_units.insert(goodsId, g.value(u"unit_list"_s).toArray());
        if (self->m_ctx.store)
            self->m_ctx.store->goodsCache().storeGoods(g);
        // Refills the unit box of every line with this goods, not only the one that asked, because
        // several lines may hold the same goods.
        for (int i = 0; i < self->m_lines.size(); ++i)
            if (self->m_lines[i].value(u"goods_id"_s).toString() == goodsId)
                if (QComboBox *box = self->unitBox(i))
                    self->fillUnitBox(box, i);
    });
}

// orderlines::recompute writes new values into the lines and returns the totals; the texts are
// then refreshed in place instead of rebuilt, so the box being typed in keeps its focus.
void OrdersGoodsTable::recompute()
{
    m_summary = orderlines::recompute(m_lines, m_kind);
    refreshTexts();
    updateFooter();
    Q_EMIT change();
}

void OrdersGoodsTable::updateFooter()
{
    // The summary row exists only once rebuild has made it (row count greater than line count);
    // before that, only the footer label is set.
    if (m_kind.summaryRow && m_grid->rowCount() > m_lines.size()) {
        const int row = int(m_lines.size());
        if (auto *count = qobject_cast<QLabel *>(m_grid->cellWidget(row, ColCount)))
            count->setText(orderlines::countText(m_summary.goodsTotalCount));
        if (auto *total = qobject_cast<QLabel *>(m_grid->cellWidget(row, ColTotal)))
            total->setText(orderlines::round2(m_summary.goodsTotalMoney));
    }
    // Without discounts the footer shows only the count and total; with them, the original amount
    // and discount come in between.
    if (!m_kind.discounts) {
        m_footer->setText(u"商品数量：<b>%1</b>&nbsp;&nbsp;&nbsp;商品总额：<b>%2</b>"_s.arg(
            orderlines::countText(m_summary.goodsTotalCount), orderlines::round2(m_summary.goodsTotalMoney)));
        return;
    }
    m_footer->setText(
        u"商品数量：<b>%1</b>&nbsp;&nbsp;&nbsp;原价金额：<b>%2</b>&nbsp;&nbsp;&nbsp;折扣优惠：<b>%3</b>"
        "&nbsp;&nbsp;&nbsp;商品总额：<b>%4</b>"_s.arg(orderlines::countText(m_summary.goodsTotalCount),
            orderlines::round2(m_summary.goodsOriginalMoney), orderlines::round2(m_summary.goodsDiscountMoney),
            orderlines::round2(m_summary.goodsTotalMoney)));
}

// ---- the grid ---------------------------------------------------------------------

void OrdersGoodsTable::rebuild()
{
    // Dropping to zero rows first deletes every cell widget, so each row is built anew from
    // m_lines and the new widgets' orderLine properties match their indexes again.
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(m_lines.size()) + (m_kind.summaryRow ? 1 : 0));
    for (int row = 0; row < m_lines.size(); ++row)
        buildRow(row);
    // The summary row comes after the last line: a title label plus empty count and total labels,
    // which updateFooter fills.
    if (m_kind.summaryRow) {
        const int row = int(m_lines.size());
        auto *title = new QLabel(u"合计"_s);
        title->setAlignment(Qt::AlignCenter);
        m_grid->setCellWidget(row, ColIndex, title);
        for (int column : {int(ColCount), int(ColTotal)}) {
            auto *sum = new QLabel;
            sum->setObjectName(column == ColCount ? u"sumCount"_s : u"sumTotal"_s);
            sum->setContentsMargins(8, 0, 8, 0);
            m_grid->setCellWidget(row, column, sum);
        }
        m_grid->setRowHeight(row, 36);
        updateFooter();
    }
}

void OrdersGoodsTable::buildRow(int row)
{
    const QJsonObject &line = m_lines[row];
    auto *handle = new QLabel(QString::number(row + 1));
    handle->setObjectName(u"rowHandle"_s);
    handle->setAlignment(Qt::AlignCenter);
    // Plus and minus read the row from the handle when clicked, not from a captured value.
    handle->setProperty(LineProperty, row);
    // Only kinds that allow reordering get the drag filter; for the others the number is a plain
    // label.
    if (m_kind.reorder) {
        handle->setCursor(Qt::OpenHandCursor);
        handle->setToolTip(u"拖动调整顺序"_s);
        handle->installEventFilter(this);
    }
    m_grid->setCellWidget(row, ColIndex, handle);

    auto *ops = new QWidget;
    auto *opsLayout = new QHBoxLayout(ops);
    opsLayout->setContentsMargins(4, 0, 4, 0);
    auto *plus = new QPushButton(u"＋"_s);
    plus->setObjectName(u"lineInsert"_s);
    auto *minus = new QPushButton(u"－"_s);
    minus->setObjectName(u"lineRemove"_s);
    for (QPushButton *b : {plus, minus}) {
        b->setFixedSize(28, 28);
        b->setStyleSheet(u"QPushButton { border-radius: 14px; padding: 0; }"_s);
        opsLayout->addWidget(b);
    }
    WidgetKit::setButtonType(plus, u"primary"_s);
    WidgetKit::setButtonType(minus, u"danger"_s);
    connect(plus, &QPushButton::clicked, this, [this, handle] { insertBelow(handle->property(LineProperty).toInt()); });
    connect(minus, &QPushButton::clicked, this, [this, handle] { removeLine(handle->property(LineProperty).toInt()); });
    m_grid->setCellWidget(row, ColOps, ops);

    m_grid->setCellWidget(row, ColName, nameCell(row));
    m_grid->setCellWidget(row, ColSpec, specCell(row));
    m_grid->setCellWidget(row, ColUnit, centered(makeUnitBox(row)));
    m_grid->setCellWidget(row, ColCount, centered(amountBox(row, u"goods_cnt"_s, u"数量"_s)));
    if (m_kind.discounts) {
        m_grid->setCellWidget(row, ColOriPrice, centered(amountBox(row, u"goods_ori_price"_s, u"原价"_s)));
        m_grid->setCellWidget(row, ColRate, centered(amountBox(row, u"goods_rate"_s, u"折扣"_s)));
    }
    m_grid->setCellWidget(row, ColPrice, centered(amountBox(row, u"goods_price"_s, u"单价"_s)));

    // The line total is a plain label, rewritten by refreshTexts after each recompute.
    auto *total = new QLabel(textOf(line.value(u"total_money"_s)));
    total->setObjectName(u"total_money"_s);
    total->setContentsMargins(8, 0, 8, 0);
    m_grid->setCellWidget(row, ColTotal, total);

    const QString remark = line.value(u"remark"_s).toString();
    // An empty remark shows a fixed caption instead; clicking opens the text panel in multiline
    // mode on the remark key.
    auto *remarkButton = linkButton(remark.isEmpty() ? u"编辑"_s : remark, u"lineRemark"_s);
    remarkButton->setProperty(LineProperty, row);
    connect(remarkButton, &QPushButton::clicked, this, [this, remarkButton] {
        openTextPanel(remarkButton, remarkButton->property(LineProperty).toInt(), u"remark"_s, m_kind.remarkTitle,
            u"请输入备注"_s, {}, true);
    });
    auto *remarkCell = new QWidget;
    auto *rl = new QHBoxLayout(remarkCell);
    rl->setContentsMargins(4, 0, 4, 0);
    rl->addWidget(remarkButton);
    rl->addStretch();
    m_grid->setCellWidget(row, ColRemark, remarkCell);
}

// Three shapes: a blank line gets the quick picker; a named line of a fixed kind shows its name
// and code as labels; a named line of a free-text kind shows them as buttons that open the text
// panel.
QWidget *OrdersGoodsTable::nameCell(int row)
{
    const QJsonObject &line = m_lines[row];
    auto *cell = new QWidget;
    cell->setProperty(LineProperty, row);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(4, 2, 4, 2);
    if (orderlines::isBlank(line)) {
        auto *picker = new AuxGoodsSelecter(m_ctx);
        picker->setObjectName(u"lineQuickPicker"_s);
        picker->setMainPrice(m_kind.priceKey);
        picker->setValue(line.value(u"goods_id"_s).toString());
        picker->setProperty(LineProperty, row);
        connect(picker, &AuxGoodsSelecter::change, this,
            [this, picker](const QJsonObject &picked) { pickGoods(picker->property(LineProperty).toInt(), picked); });
        if (m_kind.freeText)
            connect(picker, &AuxGoodsSelecter::submit, this, [this, picker](const QString &text) {
                const int r = picker->property(LineProperty).toInt();
                // Deferred to the event loop, because the rebuild inside submitFreeText deletes
                // the picker that is still emitting submit.
                QTimer::singleShot(0, this, [this, r, text] { submitFreeText(r, text); });
            });
        layout->addWidget(picker);
        return cell;
    }
    // A fixed caption stands in for the picture, with the goods_img value shown only as its
    // tooltip.
    auto *picture = new QLabel(u"无图"_s);
    picture->setObjectName(u"linePicture"_s);
    picture->setFixedSize(40, 40);
    picture->setAlignment(Qt::AlignCenter);
    picture->setToolTip(line.value(u"goods_img"_s).toString());
    picture->setStyleSheet(u"QLabel { border: 1px solid %1; border-radius: 4px; color: %2; font-size: 11px; }"_s.arg(
        Palette::current().css(ColorRole::BorderBase), Palette::current().css(ColorRole::TextPlaceholder)));
    layout->addWidget(picture);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    if (!m_kind.freeText) {
        // The goods' own name and code: not edited on the line.
        auto *name = new QLabel(line.value(u"goods_name"_s).toString());
        name->setObjectName(u"lineName"_s);
        texts->addWidget(name);
        if (const QString no = line.value(u"goods_no"_s).toString(); !no.isEmpty()) {
            auto *number = new QLabel(u"No："_s + no);
            number->setObjectName(u"lineNo"_s);
            setThemedStyleSheet(number, u"QLabel { color: @textSecondary; font-size: 12px; }"_s);
            texts->addWidget(number);
        }
        layout->addLayout(texts, 1);
        return cell;
    }
    auto *name = linkButton(line.value(u"goods_name"_s).toString(), u"lineName"_s);
    name->setStyleSheet(u"text-align: left; padding: 0;"_s);
    auto *number = linkButton(u"No：%1 ✎"_s.arg(line.value(u"goods_no"_s).toString()), u"lineNo"_s);
    number->setStyleSheet(u"text-align: left; padding: 0; color: %1; font-size: 12px;"_s.arg(
        Palette::current().css(ColorRole::TextSecondary)));
    connect(name, &QPushButton::clicked, this, [this, name, cell] {
        openTextPanel(name, cell->property(LineProperty).toInt(), u"goods_name"_s, u"商品名称"_s, u"请输入商品名称"_s);
    });
    connect(number, &QPushButton::clicked, this, [this, number, cell] {
        openTextPanel(number, cell->property(LineProperty).toInt(), u"goods_no"_s, u"商品编号"_s, u"请输入商品编号"_s);
    });
    texts->addWidget(name);
    texts->addWidget(number);
    layout->addLayout(texts, 1);
    return cell;
}

// Fixed kinds show the spec as a wrapping label. Free-text kinds show a button that opens the text
// panel (with a warning hint) for lines bound to a goods, and a line edit otherwise, disabled
// while the line is blank.
QWidget *OrdersGoodsTable::specCell(int row)
{
    const QJsonObject &line = m_lines[row];
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(4, 0, 4, 0);
    if (!m_kind.freeText) {
        auto *spec = new QLabel(line.value(u"goods_spec"_s).toString());
        spec->setObjectName(u"lineSpec"_s);
        spec->setWordWrap(true);
        layout->addWidget(spec);
        return cell;
    }
    if (!line.value(u"goods_id"_s).toString().isEmpty()) {
        const QString spec = line.value(u"goods_spec"_s).toString();
        auto *b = linkButton(spec.isEmpty() ? u"✎"_s : spec, u"lineSpec"_s);
        b->setProperty(LineProperty, row);
        connect(b, &QPushButton::clicked, this, [this, b] {
            openTextPanel(b, b->property(LineProperty).toInt(), u"goods_spec"_s, u"规格/属性"_s, u"请输入规格/属性"_s,
                u"更改规格/属性可能会影响该商品计算统计"_s);
        });
        layout->addWidget(b);
        layout->addStretch();
        return cell;
    }
    auto *edit = new QLineEdit(line.value(u"goods_spec"_s).toString());
    edit->setObjectName(u"goods_spec"_s);
    edit->setPlaceholderText(u"规格/属性"_s);
    edit->setEnabled(!orderlines::isBlank(line));
    edit->setProperty(LineProperty, row);
    // textEdited, not textChanged, so setText from code never writes back; the bound check skips a
    // widget whose row is gone.
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString &text) {
        const int r = edit->property(LineProperty).toInt();
        if (r < m_lines.size())
            m_lines[r][u"goods_spec"_s] = text;
    });
    layout->addWidget(edit);
    return cell;
}

QComboBox *OrdersGoodsTable::makeUnitBox(int row)
{
    const QJsonObject &line = m_lines[row];
    auto *box = new QComboBox;
    box->setObjectName(u"goods_unit"_s);
    box->setProperty(LineProperty, row);
    box->setEnabled(!orderlines::isBlank(line));
    box->setPlaceholderText(u"单位"_s);
    fillUnitBox(box, row);
    // The filter loads the goods' full unit list when the box gets focus or a press.
    box->installEventFilter(this);
    // activated fires only on a user's choice. The item data holds the unit, and the item text is
    // used when the data is empty.
    connect(box, &QComboBox::activated, this, [this, box](int index) {
        const QString unit = box->itemData(index).toString();
        chooseUnit(box->property(LineProperty).toInt(), unit.isEmpty() ? box->itemText(index) : unit);
    });
    // Only a free-text box is editable by now (fillUnitBox decides); its typed unit is stored on
    // editingFinished, with no recompute.
    if (box->isEditable())
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] {
            const int r = box->property(LineProperty).toInt();
            if (r < m_lines.size())
                m_lines[r][u"goods_unit"_s] = box->currentText().trimmed();
        });
    return box;
}

void OrdersGoodsTable::fillUnitBox(QComboBox *box, int row)
{
    const QJsonObject &line = m_lines[row];
    const QString goodsId = line.value(u"goods_id"_s).toString();
    const QString current = line.value(u"goods_unit"_s).toString();
    // Signals are blocked while the box is cleared and refilled, so the refill changes nothing on
    // the line.
    const QSignalBlocker blocker(box);
    box->clear();
    auto *model = qobject_cast<QStandardItemModel *>(box->model());
    // Group captions are added as disabled items so they cannot be chosen.
    auto header = [&](const QString &text) {
        box->addItem(text);
        if (model)
            model->item(box->count() - 1)->setEnabled(false);
    };
    // A line bound to a goods, or any line of a fixed kind, chooses among the goods' own units:
    // the base group first, then the others.
    if (!goodsId.isEmpty() || !m_kind.freeText) {
        box->setEditable(false);
        const orderlines::UnitGroups groups = orderlines::unitGroups(m_units.value(goodsId));
        if (!groups.base.isEmpty())
            header(u"默认单位"_s);
        for (const auto &o : groups.base)
            box->addItem(o.label, o.unit);
        if (!groups.others.isEmpty())
            header(u"辅助单位"_s);
        for (const auto &o : groups.others)
            box->addItem(o.label, o.unit);
        // The line's unit is selected by its data. A unit not in the list, for example one stored
        // before the list arrived, is added as an item of its own so it still shows; with no unit,
        // nothing is selected.
        const int at = box->findData(current);
        if (at >= 0) {
            box->setCurrentIndex(at);
        } else if (!current.isEmpty()) {
            box->addItem(current, current);
            box->setCurrentIndex(box->count() - 1);
        } else {
            box->setCurrentIndex(-1);
        }
        return;
    }
    // A line of free text: the company's units, and any unit typed in.
    box->setEditable(true);
    // NoInsert: a typed unit is kept on the line by the editingFinished handler, not added to the
    // list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setPlaceholderText(u"单位"_s);
    header(u"选择单位"_s);
    if (m_ctx.store)
        for (const QString &name : m_ctx.store->dictionary().unitNames())
            box->addItem(name, name);
    box->setCurrentIndex(-1);
    box->setEditText(current);
}

QLineEdit *OrdersGoodsTable::amountBox(int row, const QString &key, const QString &placeholder)
{
    const QJsonObject &line = m_lines[row];
    auto *edit = new QLineEdit(textOf(line.value(key)));
    edit->setObjectName(key);
    edit->setPlaceholderText(placeholder);
    edit->setEnabled(!orderlines::isBlank(line));
    edit->setProperty(LineProperty, row);
    edit->setProperty(KeyProperty, key);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, edit, key](const QString &text) {
        // clipAmount cuts the typed text down to what it accepts, and the box is corrected to
        // match. The kept text goes to the line as a string; the price rules and totals wait until
        // editing finishes.
        const QString kept = clipAmount(text);
        if (kept != text)
            edit->setText(kept);
        const int r = edit->property(LineProperty).toInt();
        if (r < m_lines.size())
            m_lines[r][key] = kept;
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { leaveBox(edit); });
    return edit;
}

void OrdersGoodsTable::leaveBox(QLineEdit *box)
{
    const int row = box->property(LineProperty).toInt();
    const QString key = box->property(KeyProperty).toString();
    // A stale box, whose row was rebuilt or removed, is ignored: the box found now at that row and
    // key must be this very one.
    if (row >= m_lines.size() || this->box(row, key) != box)
        return;
    QJsonObject &line = m_lines[row];
    // A purchase price stands as typed; a sales price follows its original
    // price and rate.
    if (m_kind.discounts) {
        // Each of the three keys has its own rule in orderlines, run before the totals are
        // recomputed from the updated line.
        if (key == u"goods_ori_price")
            orderlines::editOriginalPrice(line);
        else if (key == u"goods_rate")
            orderlines::editRate(line);
        else if (key == u"goods_price")
            orderlines::editPrice(line);
    }
    recompute();
}

void OrdersGoodsTable::refreshTexts()
{
    // The four amount keys whose boxes can be rewritten; goods_spec is left alone, since recompute
    // does not derive it.
    static const QStringList keys{u"goods_cnt"_s, u"goods_ori_price"_s, u"goods_rate"_s, u"goods_price"_s};
    // Text is set only where it differs, so a box being typed in keeps its caret when its value
    // has not changed; the bound on m_lines skips the summary row.
    for (int row = 0; row < m_lines.size() && row < m_grid->rowCount(); ++row) {
        const QJsonObject &line = m_lines[row];
        for (const QString &key : keys)
            if (QLineEdit *edit = box(row, key)) {
                const QString text = textOf(line.value(key));
                if (edit->text() != text)
                    edit->setText(text);
            }
        if (auto *total = qobject_cast<QLabel *>(m_grid->cellWidget(row, ColTotal)))
            total->setText(textOf(line.value(u"total_money"_s)));
        // Only non-editable unit boxes follow the line's unit; an editable one keeps what was
        // typed.
        if (QComboBox *units = unitBox(row); units && !units->isEditable()) {
            const int at = units->findData(line.value(u"goods_unit"_s).toString());
            if (at >= 0 && at != units->currentIndex())
                units->setCurrentIndex(at);
        }
    }
}

void OrdersGoodsTable::openTextPanel(QWidget *anchor, int row, const QString &key, const QString &title,
    const QString &placeholder, const QString &hint, bool multiline)
{
    if (row < 0 || row >= m_lines.size())
        return;
    // A Qt::Popup frame closes on a click outside it; WA_DeleteOnClose then destroys it, and that
    // triggers the redraw below.
    auto *panel = new QFrame(this, Qt::Popup);
    panel->setObjectName(u"lineTextPanel"_s);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(panel);
    auto *heading = new QLabel(title);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    layout->addWidget(heading);
    const QString value = m_lines[row].value(key).toString();
    const QPointer<OrdersGoodsTable> self(this);
    // Each edit is written to the line at once, under the row and key fixed when the panel opened.
    auto store = [self, row, key](const QString &text) {
        if (self && row < self->m_lines.size())
            self->m_lines[row][key] = text;
    };
    if (multiline) {
        auto *area = new QPlainTextEdit(value);
        area->setObjectName(u"panelText"_s);
        area->setPlaceholderText(placeholder);
        area->setFixedHeight(area->fontMetrics().lineSpacing() * 2 + 14);
        connect(area, &QPlainTextEdit::textChanged, panel, [area, store] { store(area->toPlainText()); });
        layout->addWidget(area);
    } else {
        auto *edit = new QLineEdit(value);
        edit->setObjectName(u"panelText"_s);
        edit->setPlaceholderText(placeholder);
        connect(edit, &QLineEdit::textEdited, panel, store);
        // Enter closes a one-line panel; a multiline panel closes only through a click outside.
        connect(edit, &QLineEdit::returnPressed, panel, &QWidget::close);
        layout->addWidget(edit);
    }
    if (!hint.isEmpty()) {
        auto *h = new QLabel(hint);
        h->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(Palette::current().css(ColorRole::Warning)));
        layout->addWidget(h);
    }
    panel->setFixedWidth(280);
    connect(panel, &QObject::destroyed, this, [self] {
        // The line may have become blank (name emptied) or named: redraw it.
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->rebuild();
            });
    });
    // Placed just under the anchor's bottom-left corner.
    panel->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    panel->show();
}

int OrdersGoodsTable::rowOfWidget(QObject *widget) const
{
    // -1 for a widget without the property, which the callers' bound checks and m_lines.value
    // treat as no line.
    const QVariant v = widget->property(LineProperty);
    return v.isValid() ? v.toInt() : -1;
}

QLineEdit *OrdersGoodsTable::box(int row, const QString &key) const
{
    static const QHash<QString, int> columns{{u"goods_cnt"_s, ColCount}, {u"goods_ori_price"_s, ColOriPrice},
        {u"goods_rate"_s, ColRate}, {u"goods_price"_s, ColPrice}, {u"goods_spec"_s, ColSpec}};
    // An unknown key maps to column -1 and so to no cell. A cell may be the edit itself or a
    // wrapper (centered, specCell) holding it, where it is found by object name; amountBox and
    // specCell name their edits after the key.
    QWidget *cell = m_grid->cellWidget(row, columns.value(key, -1));
    if (!cell)
        return nullptr;
    if (auto *edit = qobject_cast<QLineEdit *>(cell))
        return edit;
    return cell->findChild<QLineEdit *>(key);
}

QComboBox *OrdersGoodsTable::unitBox(int row) const
{
    QWidget *cell = m_grid->cellWidget(row, ColUnit);
    return cell ? cell->findChild<QComboBox *>() : nullptr;
}

AuxGoodsSelecter *OrdersGoodsTable::quickPicker(int row) const
{
    QWidget *cell = m_grid->cellWidget(row, ColName);
    return cell ? cell->findChild<AuxGoodsSelecter *>() : nullptr;
}

QLabel *OrdersGoodsTable::rowHandle(int row) const
{
    return qobject_cast<QLabel *>(m_grid->cellWidget(row, ColIndex));
}

bool OrdersGoodsTable::eventFilter(QObject *watched, QEvent *event)
{
    const QString name = watched->objectName();
    if (name == u"rowHandle") {
        // Reordering: a line is dragged by its number and dropped on another
        // line, and the two change places.
        auto *handle = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::MouseButtonPress) {
            // The press remembers the source row from the handle's property.
            m_dragFrom = rowOfWidget(watched);
            handle->setCursor(Qt::ClosedHandCursor);
        } else if (event->type() == QEvent::MouseMove && m_dragFrom >= 0) {
            const auto *me = static_cast<QMouseEvent *>(event);
            // The row under the pointer is found by mapping the event position from the handle to
            // the grid's viewport; that row's handle is tinted while the drag lasts.
            const int over
                = m_grid->rowAt(m_grid->viewport()->mapFromGlobal(handle->mapToGlobal(me->position().toPoint())).y());
            for (int r = 0; r < m_grid->rowCount(); ++r)
                if (QWidget *h = m_grid->cellWidget(r, ColIndex))
                    h->setStyleSheet(r == over && r != m_dragFrom
                            ? u"background: %1;"_s.arg(Palette::current().css(ColorRole::BorderBase))
                            : QString());
        } else if (event->type() == QEvent::MouseButtonRelease && m_dragFrom >= 0) {
            const auto *me = static_cast<QMouseEvent *>(event);
            const int to
                = m_grid->rowAt(m_grid->viewport()->mapFromGlobal(handle->mapToGlobal(me->position().toPoint())).y());
            const int from = m_dragFrom;
            m_dragFrom = -1;
            handle->setCursor(Qt::OpenHandCursor);
            // The swap is deferred because it rebuilds the grid, which would delete the handle
            // still receiving this event. A drop outside any row, or on the source row, just
            // clears the tints.
            if (to >= 0 && to != from)
                QTimer::singleShot(0, this, [this, from, to] { swapLines(from, to); });
            else
                for (int r = 0; r < m_grid->rowCount(); ++r)
                    if (QWidget *h = m_grid->cellWidget(r, ColIndex))
                        h->setStyleSheet(QString());
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
            // Focusing an amount box selects its whole text.
            const QPointer<QLineEdit> e(edit);
            // Deferred until after the focus event's own handling; the QPointer skips a box
            // destroyed meanwhile.
            QTimer::singleShot(0, edit, [e] {
                if (e)
                    e->selectAll();
            });
        } else if (qobject_cast<QComboBox *>(watched)) {
            loadUnits(rowOfWidget(watched));
        }
    } else if (event->type() == QEvent::MouseButtonPress && qobject_cast<QComboBox *>(watched)) {
        loadUnits(rowOfWidget(watched));
    }
    // Nothing is consumed here, so the watched widgets still get every event.
    return QWidget::eventFilter(watched, event);
}

} // namespace mercavo
