/*
 * A goods picker dialog: a category list and a keyword box filter a goods table that the server
 * hands out page by page, and each row gets a quantity line edit placed over its cell. Page loads
 * go through the gateway's goods/list call. applyPage numbers the rows, puts them in the goods
 * cache and rebuilds the quantity cells from m_quantity, so typed quantities are kept across
 * pages. Committing a quantity adds or updates that goods' items in m_selected and records the
 * order of first selection in m_order. Focusing a cell that has no positive quantity, for a goods
 * with a spec list, opens the SKU dialog instead. submit emits every selected item in m_order
 * order and accepts the dialog.
 */
#include "client/pickers/auxgoodsselectdialog.h"

#include "client/base/access.h"
#include "client/kit/jsontablemodel.h"
#include "client/kit/pagination.h"
#include "client/kit/widgetkit.h"
#include "client/nav/accesscontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pickers/auxgoodsskudialog.h"
#include "client/pickers/goodsrows.h"
#include "client/state/store.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// A dynamic property holding the goods id of each quantity cell; eventFilter reacts only to
// objects that carry it.
const char *const GoodsIdProperty = "goodsId";
}

AuxGoodsSelectDialog::AuxGoodsSelectDialog(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(u"auxGoodsSelectDialog"_s);
    setWindowTitle(u"选择商品"_s);
    auto *v = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    top->addStretch();
    m_search = new QLineEdit;
    m_search->setObjectName(u"selectSearch"_s);
    m_search->setFixedWidth(360);
    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(u"输入商品名称、编号按回车键搜索"_s);
    m_search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    auto *searchButton = new QPushButton(u"搜索"_s);
    searchButton->setObjectName(u"selectSearchButton"_s);
    // Return and the button both call search, which reloads the current page with whatever keyword
    // is in the box.
    connect(m_search, &QLineEdit::returnPressed, this, &AuxGoodsSelectDialog::search);
    connect(searchButton, &QPushButton::clicked, this, &AuxGoodsSelectDialog::search);
    top->addWidget(m_search);
    top->addWidget(searchButton);
    v->addLayout(top);

    auto *middle = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(u"商品分类"_s));
    m_categories = new QListWidget;
    m_categories->setObjectName(u"selectCategories"_s);
    m_categories->setFixedWidth(180);
    // Each category item keeps its category id under Qt::UserRole; the "全部分类" item keeps an empty
    // id, which the goods/list payload sends as cid.
    connect(m_categories, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *item) { chooseCategory(item->data(Qt::UserRole).toString()); });
    left->addWidget(m_categories);
    middle->addLayout(left);

    auto *right = new QVBoxLayout;
    m_table = new QTableView;
    m_table->setObjectName(u"selectTable"_s);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(56);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_model = new JsonTableModel(this);
    m_table->setModel(m_model);
    // m_skuDialog does not exist yet at this point, so this call only builds the columns; the null
    // check in setMainPrice covers this case.
    setMainPrice(m_mainPrice);
    right->addWidget(m_table, 1);
    m_pager = new Pagination;
    m_pager->setObjectName(u"selectPager"_s);
    m_pager->setPageSizes({10, 15, 20, 30, 50});
    m_pager->setParts({Pagination::Part::Total, Pagination::Part::Prev, Pagination::Part::Pager, Pagination::Part::Next,
        Pagination::Part::Sizes});
    connect(m_pager, &Pagination::pageChosen, this, &AuxGoodsSelectDialog::loadPage);
    // A new page size starts again at page 1, because the current page number was counted in the
    // old size.
    connect(m_pager, &Pagination::pageSizeChosen, this, [this](int size) {
        m_pageSize = size;
        loadPage(1);
    });
    right->addWidget(m_pager, 0, Qt::AlignRight);
    middle->addLayout(right, 1);
    v->addLayout(middle, 1);

    auto *bottom = new QHBoxLayout;
    // The create button exists only for users with the goods-edit permission; it rejects the
    // dialog before it navigates to the goods creation page.
    if (hasPermission(accessSubject(*ctx.store), u"goods-edit"_s)) {
        auto *create = new QPushButton(u"新增商品"_s);
        create->setObjectName(u"selectCreateGoods"_s);
        connect(create, &QPushButton::clicked, this, [this] {
            reject();
            toPage(m_ctx, u"/goods/goods-create"_s);
        });
        bottom->addWidget(create);
    }
    bottom->addStretch();
    auto *cancel = new QPushButton(u"取 消"_s);
    cancel->setObjectName(u"selectCancel"_s);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *ok = new QPushButton(u"确定提交"_s);
    ok->setObjectName(u"selectSubmit"_s);
    WidgetKit::setButtonType(ok, u"primary"_s);
    connect(ok, &QPushButton::clicked, this, &AuxGoodsSelectDialog::submit);
    bottom->addWidget(cancel);
    bottom->addWidget(ok);
    v->addLayout(bottom);

    m_skuDialog = new AuxGoodsSkuDialog(ctx, this);
    m_skuDialog->setEnableOk(true);
    // Categories already in the goods cache are shown at once. m_hasCategories is then reset to
    // false, so the first openDialog still fetches the list from the server.
    fillCategories(ctx.store->goodsCache().allCategories());
    m_hasCategories = false; // the cache's categories only stand in until the first read
}

void AuxGoodsSelectDialog::setMainPrice(const QString &field)
{
    m_mainPrice = field;
    if (m_skuDialog)
        m_skuDialog->setMainPrice(field);
    auto price = [](const QString &key, const QString &title) {
        JsonColumn c = JsonColumn::text(key, title, 110);
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        // Price cells go through goodsrows::yuan on the column's own key.
        c.format = [key](const QJsonObject &row) { return goodsrows::yuan(row, key); };
        return c;
    };
    JsonColumn number = JsonColumn::text(u"#"_s, u"序号"_s, 55);
    number.alignment = Qt::AlignCenter;
    JsonColumn quantity = JsonColumn::text(u"goods_cnt"_s, u"数量"_s, 100);
    // placeQuantityCells covers every cell of this column with a line edit.
    quantity.widgets = true;
    JsonColumn name = JsonColumn::text(u"name"_s, u"商品名称"_s, 230);
    // A row with name "Tea" and code "A01" shows "Tea", a line break, then "No.A01"; a row without
    // a code shows only the name.
    name.format = [](const QJsonObject &row) {
        const QString code = row.value(u"code"_s).toString();
        return code.isEmpty() ? row.value(u"name"_s).toString() : row.value(u"name"_s).toString() + u"\nNo."_s + code;
    };
    JsonColumn spec = JsonColumn::text(u"spec"_s, u"规格属性"_s);
    // Without a spec_list only the free spec text shows; with one, the property text comes first,
    // followed by a space and the free text when there is any.
    spec.format = [](const QJsonObject &row) {
        const QString props = goodsrows::specText(row);
        const QString free = row.value(u"spec"_s).toString();
        return row.value(u"spec_list"_s).toArray().isEmpty() ? free
                                                             : props + (free.isEmpty() ? QString() : u" "_s + free);
    };
    JsonColumn stock = JsonColumn::text(u"stock_num"_s, u"可用库存"_s, 100);
    stock.alignment = Qt::AlignRight | Qt::AlignVCenter;
    m_model->setColumns({number, quantity, name, spec, JsonColumn::text(u"unit"_s, u"单位"_s, 80),
        price(u"price"_s, u"批发价(元)"_s), price(u"market_price"_s, u"零售价(元)"_s), stock});
    // Widths are set only for columns that have a positive width; the spec column has none and
    // stretches into the space that is left.
    for (int i = 0; i < m_model->columns().size(); ++i)
        if (m_model->columns().at(i).width > 0)
            m_table->setColumnWidth(i, m_model->columns().at(i).width);
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
}

void AuxGoodsSelectDialog::openDialog()
{
    // The dialog is sized against the parent's window. For a 1600×1000 window it becomes 1200×900,
    // placed 200 px in from the left (so centred across) and 20 px down from the top.
    if (QWidget *w = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect area = w->geometry();
        resize(area.width() * 3 / 4, area.height() * 9 / 10);
        move(area.x() + area.width() / 8, area.y() + area.height() / 50);
    }
    // Each opening starts with an empty selection and empty quantities, while rows, page and
    // filter are kept.
    m_order.clear();
    m_selected.clear();
    m_quantity.clear();
    show();
    if (!m_hasCategories)
        loadCategories();
    // When rows are already present, only the cells are rebuilt, so they show the quantities that
    // were just cleared.
    if (m_model->rowCount() == 0)
        loadPage(m_pageNo);
    else
        placeQuantityCells();
}

void AuxGoodsSelectDialog::loadCategories()
{
    // A failed answer changes nothing and leaves m_hasCategories false, so the next opening asks
    // again.
    m_ctx.gateway->dorvi(u"goods/listGoodsCategory"_s, {{u"parentId"_s, QString()}}, this, [this](const CallResult &r) {
        if (!r.ok)
            return;
        m_ctx.store->goodsCache().storeCategories(r.dataArray());
        fillCategories(r.dataArray());
        m_hasCategories = true;
    });
}

// The list is rebuilt with "全部分类" first, and the row whose id equals m_cid is selected again; with
// an empty m_cid that is "全部分类".
void AuxGoodsSelectDialog::fillCategories(const QJsonArray &categories)
{
    m_categories->clear();
    auto *all = new QListWidgetItem(u"全部分类"_s, m_categories);
    all->setData(Qt::UserRole, QString());
    for (const QJsonValue &v : categories) {
        const QJsonObject c = v.toObject();
        auto *item = new QListWidgetItem(c.value(u"name"_s).toString(), m_categories);
        item->setData(Qt::UserRole, c.value(u"_id"_s).toString());
    }
    for (int i = 0; i < m_categories->count(); ++i)
        if (m_categories->item(i)->data(Qt::UserRole).toString() == m_cid)
            m_categories->setCurrentRow(i);
}

void AuxGoodsSelectDialog::search()
{
    loadPage(m_pageNo);
}

void AuxGoodsSelectDialog::chooseCategory(const QString &cid)
{
    // A category change always starts again at page 1.
    m_cid = cid;
    for (int i = 0; i < m_categories->count(); ++i)
        if (m_categories->item(i)->data(Qt::UserRole).toString() == cid)
            m_categories->setCurrentRow(i);
    loadPage(1);
}

void AuxGoodsSelectDialog::loadPage(int pageNo)
{
    m_pageNo = pageNo;
    m_loading = true;
    // The known total goes out as totalCount; it starts at 1 before any answer has come back.
    const QJsonObject payload{{u"showStock"_s, true}, {u"cid"_s, m_cid}, {u"keyword"_s, m_search->text()},
        {u"pageNo"_s, pageNo}, {u"pageSize"_s, m_pageSize}, {u"totalCount"_s, m_total}};
    m_ctx.gateway->dorvi(u"goods/list"_s, payload, this, [this, pageNo](const CallResult &r) {
        if (!r.ok)
            return; // rows kept; the busy mark stays until a load succeeds
        // Only an answer to a page-1 request replaces m_total; answers for later pages keep the
        // count from the last page-1 load.
        applyPage(r.dataArray(), pageNo, pageNo == 1 ? r.totalCount() : m_total);
    });
}

void AuxGoodsSelectDialog::applyPage(const QJsonArray &rows, int pageNo, qint64 total)
{
    m_loading = false;
    m_ctx.store->goodsCache().storeGoods(rows);
    m_total = total;
    QJsonArray numbered;
    for (int i = 0; i < rows.size(); ++i) {
        QJsonObject row = rows.at(i).toObject();
        // Row numbers continue across pages: on page 3 with a page size of 10, the first row gets
        // 21.
        row.insert(u"#"_s, (pageNo - 1) * m_pageSize + i + 1);
        numbered.append(row);
    }
    m_model->setRows(numbered);
    m_pager->setTotal(int(m_total));
    m_pager->setPageSize(m_pageSize);
    m_pager->setCurrentPage(pageNo);
    // setRows left the table with new rows, so the cells are placed again and refilled from
    // m_quantity.
    placeQuantityCells();
    Q_EMIT pageLoaded();
}

void AuxGoodsSelectDialog::placeQuantityCells()
{
    const int column = m_model->findColumn(u"goods_cnt"_s);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString id = goodsrows::goodsIdOf(m_model->row(row));
        // A new line edit is made for every row on every call; its text comes from m_quantity, so
        // a goods keeps its quantity across pages and reloads.
        auto *edit = new QLineEdit(m_quantity.value(id));
        edit->setObjectName(u"quantity_"_s + id);
        edit->setPlaceholderText(u"数量"_s);
        edit->setProperty(GoodsIdProperty, id);
        // "marked" is true only when the cell holds a positive quantity.
        edit->setProperty("marked", !m_quantity.value(id).isEmpty() && m_quantity.value(id).toDouble() > 0);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &t) {
            // The text is clipped while typing. setText does not emit textEdited, so setting the
            // clipped text does not run this handler again.
            const QString clipped = clipQuantity(t);
            if (clipped != t)
                edit->setText(clipped);
        });
        // The quantity is committed only when editing finishes.
        connect(edit, &QLineEdit::editingFinished, this, [this, id, edit] { commitQuantity(id, edit->text()); });
        m_table->setIndexWidget(m_model->index(row, column), edit);
    }
}

QString AuxGoodsSelectDialog::clipQuantity(const QString &text)
{
    // The match always succeeds, at worst with an empty string: "12.345" becomes "12.34", "1.2.3"
    // becomes "1.2", "-3x" becomes "-3" and "abc" becomes "".
    static const QRegularExpression re(u"^-?\\d*(\\.\\d{0,2})?"_s);
    return re.match(text).captured(0);
}

QString AuxGoodsSelectDialog::quantityText(const QString &goodsId) const
{
    return m_quantity.value(goodsId);
}

void AuxGoodsSelectDialog::commitQuantity(const QString &goodsId, const QString &text)
{
    const QString clipped = clipQuantity(text);
    const double value = clipped.toDouble();
    // The clipped text is kept even when it selects nothing, so the cell shows it again after a
    // rebuild.
    m_quantity.insert(goodsId, clipped);
    // An empty text or a zero drops the goods from the selection; any other value, negative ones
    // included, selects it.
    if (clipped.isEmpty() || value == 0) {
        m_selected.remove(goodsId);
        m_order.removeAll(goodsId);
        return;
    }
    // On first selection, the goods' row on the current page becomes a single item with an empty
    // sku_id and remark. If the goods is not on this page, nothing is selected.
    if (!m_selected.contains(goodsId)) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            QJsonObject item = m_model->row(row);
            if (goodsrows::goodsIdOf(item) != goodsId)
                continue;
            item.remove(u"#"_s);
            item.insert(u"sku_id"_s, QString());
            item.insert(u"remark"_s, QString());
            item.insert(u"goods_cnt"_s, value);
            m_selected.insert(goodsId, QJsonArray{item});
            m_order.append(goodsId);
            return;
        }
        return;
    }
    // A goods that is already selected, for example with several SKUs, gets the same quantity on
    // each of its items.
    QJsonArray items = m_selected.value(goodsId);
    for (int i = 0; i < items.size(); ++i) {
        QJsonObject item = items.at(i).toObject();
        item.insert(u"goods_cnt"_s, value);
        items.replace(i, item);
    }
    m_selected.insert(goodsId, items);
}

void AuxGoodsSelectDialog::focusQuantity(const QString &goodsId)
{
    // The SKU chooser opens only while the cell has no positive quantity, and only for a cached
    // goods that has a spec list.
    if (m_quantity.value(goodsId).toDouble() > 0)
        return;
    const auto goods = m_ctx.store->goodsCache().goods(goodsId);
    if (!goods || goods->value(u"spec_list"_s).toArray().isEmpty())
        return;
    // The QPointer lets the callback do nothing if the dialog has been destroyed before the choice
    // comes back.
    const QPointer<AuxGoodsSelectDialog> self(this);
    const QJsonObject g = *goods;
    m_skuDialog->open(g, [self, g, goodsId](const QJsonArray &choices) {
        if (!self)
            return;
        QJsonArray items;
        for (const QJsonValue &c : choices) {
            // Every chosen SKU becomes its own item with the goods id and a quantity of 1.
            QJsonObject item = goodsrows::skuItem(g, c.toObject());
            item.insert(u"goods_id"_s, g.value(u"_id"_s));
            item.insert(u"goods_cnt"_s, 1);
            items.append(item);
        }
        // The choice replaces any earlier items of this goods; m_order gets the id only the first
        // time.
        if (!self->m_selected.contains(goodsId))
            self->m_order.append(goodsId);
        self->m_selected.insert(goodsId, items);
        self->m_quantity.insert(goodsId, u"1"_s);
        // The cells are rebuilt so the quantity "1" shows in this goods' cell.
        self->placeQuantityCells();
    });
}

bool AuxGoodsSelectDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched->property(GoodsIdProperty).isValid()) {
        const QString id = watched->property(GoodsIdProperty).toString();
        // The call is queued, so the SKU chooser opens after the focus event has been delivered
        // rather than from inside it.
        QMetaObject::invokeMethod(
            this, [this, id] { focusQuantity(id); }, Qt::QueuedConnection);
    }
    // The event is always passed on and never consumed here.
    return QDialog::eventFilter(watched, event);
}

QJsonArray AuxGoodsSelectDialog::selectedItems() const
{
    QJsonArray out;
    // Goods come in the order they were first selected, each one with its items in stored order.
    for (const QString &id : m_order)
        for (const QJsonValue &item : m_selected.value(id))
            out.append(item);
    return out;
}

void AuxGoodsSelectDialog::submit()
{
    const QJsonArray items = selectedItems();
    // Emitted even when nothing is selected, which gives an empty array.
    Q_EMIT onSuccess(items);
    accept();
}

} // namespace mercavo
