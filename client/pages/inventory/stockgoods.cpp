/*
 * A list page of stock per goods, filtered by warehouse, keyword and a category chosen in a side
 * panel. The constructor wires the filters and moves the base page's card into a row beside the
 * category panel. It then sets the columns and list action, starts loading the categories and
 * loads the first page. Clicking a category stores its id as the fixed cid query and goes back to
 * page one.
 */
#include "client/pages/inventory/stockgoods.h"

#include "client/kit/palette.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pagekit/card.h"
#include "client/pages/inventory/stockcolumns.h"
#include "client/pickers/auxselectwarehouse.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Each list item keeps its category id under this role; the "全部分类" item keeps an empty id.
constexpr int CategoryIdRole = Qt::UserRole;
}

StockGoods::StockGoods(AppContext &ctx, QWidget *parent)
    : ListPage(ctx, parent)
{
    setObjectName(u"StockGoods"_s);
    setTitle(u"库存商品"_s);
    m_warehouse = new AuxSelectWarehouse(ctx);
    addFilterWidget(u"warehouseId"_s, m_warehouse, 160);
    connect(m_warehouse, &AuxSelectWarehouse::change, this, &ListPage::reload);
    addSearchFilter(u"keyword"_s, 300, u"请输入商品名称/编码搜索"_s);
    // The button is wired only when addTrailingButton returns one for the stock-into permission.
    if (QPushButton *into = addTrailingButton(u"商品入库"_s, {u"stock-into"_s})) {
        into->setObjectName(u"stockInto"_s);
        connect(into, &QPushButton::clicked, this, [this] { toPage(context(), u"/stock/stock-orders-into"_s); });
    }
    // cid starts empty, which matches the "全部分类" item selected below.
    setFixedQuery(u"cid"_s, QString());

    // The categories beside the card.
    auto *side = new QWidget(this);
    side->setObjectName(u"categoryPanel"_s);
    side->setFixedWidth(200);
    setThemedStyleSheet(side,
        u"#categoryPanel { background: @surface; border: 1px solid @borderLighter; border-radius: 4px; }"
        "QLabel { color: @textPrimary; font-weight: bold; padding: 12px 16px; "
        "border-bottom: 1px solid @borderLighter; }"
        "QListWidget { border: none; background: transparent; color: @textRegular; outline: none; }"
        "QListWidget::item { padding: 8px 16px; border: none; }"
        "QListWidget::item:selected { background: @primaryLighter; color: @primary; }"_s);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    sideLayout->addWidget(new QLabel(u"商品分类"_s, side));
    m_categories = new QListWidget(side);
    m_categories->setObjectName(u"categories"_s);
    m_categories->setFocusPolicy(Qt::NoFocus);
    sideLayout->addWidget(m_categories, 1);
    auto *all = new QListWidgetItem(u"全部分类"_s, m_categories);
    all->setData(CategoryIdRole, QString());
    m_categories->setCurrentItem(all);
    connect(m_categories, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *item) { chooseCategory(item->data(CategoryIdRole).toString()); });
    // The base layout is cast to a QVBoxLayout holding the card. The card is taken out and
    // re-added after the 200-pixel side panel in a horizontal row, with stretch 1, so the table
    // takes the remaining width.
    auto *outer = static_cast<QVBoxLayout *>(layout());
    outer->removeWidget(card());
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(side);
    row->addWidget(card(), 1);
    outer->addLayout(row);

    JsonColumn spec = JsonColumn::text(u"spec"_s, u"规格/属性"_s, 200);
    spec.format = &stockcolumns::specLines;
    QList<JsonColumn> columns{stockcolumns::goods(220), spec, JsonColumn::text(u"unit"_s, u"单位"_s, 90)};
    columns += stockcolumns::figures(100, 120);
    setCheckable(true);
    setColumns(columns);
    setListAction(u"stock/listGoods"_s);
    setPageSize(10);
    // Categories arrive asynchronously, so reload does not wait for them; the side list fills in
    // when the reply comes.
    loadCategories();
    reload();
}

void StockGoods::loadCategories()
{
    context().gateway->dorvi(
        u"goods/listGoodsCategory"_s, {{u"parentId"_s, QString()}}, this, [this](const CallResult &r) {
            // On a failed call the panel keeps only "全部分类".
            if (!r.ok)
                return;
            for (const QJsonValue &v : r.dataArray()) {
                auto *item = new QListWidgetItem(v[u"name"_s].toString(), m_categories);
                item->setData(CategoryIdRole, v[u"_id"_s].toString());
            }
        });
}

void StockGoods::chooseCategory(const QString &cid)
{
    setFixedQuery(u"cid"_s, cid);
    // Returns to page 1 rather than keeping the current page number, because the filtered list may
    // have fewer pages.
    goToPage(1);
}

} // namespace mercavo
