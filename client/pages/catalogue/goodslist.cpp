/*
 * Lists the goods from "goods/list" ten per page, filtered by a category choice and a keyword,
 * with price, unit, spec and state columns built from each row's JSON. The category choices come
 * from "goods/listGoodsCategory" and are loaded once, before the first reload. Row actions either
 * open the goods editor route, with a type ("edit" or "copyAdd") and the goods id, or confirm and
 * then call "goods/deleteGoods". After each successful load, every shown row is also handed to the
 * store's goods cache.
 */
#include "client/pages/catalogue/goodslist.h"

#include "client/base/formatting.h"
#include "client/kit/pagination.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pickers/goodsrows.h"
#include "client/state/store.h"

#include <QDateTime>
#include <QPushButton>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
const QString EditorPath = u"/goods/goods-create"_s;
}

QString GoodsList::specText(const QJsonObject &goods)
{
    // Spec lines are joined with a newline, so a multi-spec goods takes several lines in its cell.
    return goodsrows::specText(goods, u'\n');
}

QString GoodsList::stateText(const QJsonObject &goods)
{
    const QJsonValue state = goods.value(u"state"_s);
    // State may arrive as text or as a number. An absent value reads as 1, and unreadable text
    // reads as 0. Only 2 gives "停用": "2" -> 2 -> "停用", while a missing state gives "正常".
    const int s = state.isString() ? state.toString().toInt() : state.toInt(1);
    return s == 2 ? u"停用"_s : u"正常"_s;
}

GoodsList::GoodsList(AppContext &ctx, QWidget *parent)
    : ListPage(ctx, parent)
{
    setObjectName(u"GoodsList"_s);
    // Only a button that actually comes back is named and wired.
    if (QPushButton *add = addButton(u"添加商品"_s, {u"goods-edit"_s})) {
        add->setObjectName(u"addGoods"_s);
        // An empty type opens the editor's plain path, which is a new goods.
        connect(add, &QPushButton::clicked, this, [this] { openEditor({}, {}); });
    }
    // The single choice with an empty value stands for all categories. The real categories replace
    // it when loadCategories answers.
    m_category = addChoiceFilter(u"cid"_s, {{u"全部分类"_s, u""_s}}, 180, u"全部分类"_s);
    m_category->setObjectName(u"categoryFilter"_s);
    if (QPushButton *addCategory = addTrailingButton(u"+"_s, {u"goods-category-edit"_s}, u"text"_s)) {
        addCategory->setObjectName(u"addCategory"_s);
        addCategory->setToolTip(u"添加分类"_s);
        connect(addCategory, &QPushButton::clicked, this, [this] { toPage(context(), u"/goods/goods-category"_s); });
    }
    addSearchFilter(u"keyword"_s, 320, u"请输入商品名称/编码, 按回车键搜索"_s);
    setFilterResetsPage(true);
    // These keys go with every query as empty text or empty arrays.
    for (const QString &key : {u"storeId"_s, u"goodsId"_s, u"state"_s, u"settleState"_s})
        setFixedQuery(key, QString());
    for (const QString &key : {u"userIds"_s, u"warehouseIds"_s, u"areaIds"_s})
        setFixedQuery(key, QJsonArray());

    JsonColumn name = JsonColumn::text(u"name"_s, u"商品名称"_s, 260);
    // The code is added on a second line: name "Tea" with code "T01" shows "Tea\nNo.T01".
    name.format = [](const QJsonObject &g) {
        const QString code = g.value(u"code"_s).toString();
        return code.isEmpty() ? g.value(u"name"_s).toString() : g.value(u"name"_s).toString() + u"\nNo."_s + code;
    };
    JsonColumn spec = JsonColumn::text(u"spec"_s, u"规格/属性"_s);
    spec.format = &GoodsList::specText;
    JsonColumn unit = JsonColumn::text(u"unit"_s, u"商品单位"_s, 100);
    // `unit_desc`, which holds all units, wins over the single `unit` when set.
    unit.format = [](const QJsonObject &g) {
        const QString desc = g.value(u"unit_desc"_s).toString();
        return desc.isEmpty() ? g.value(u"unit"_s).toString() : desc;
    };
    unit.tooltip = true;
    auto price = [](const QString &key, const QString &title) {
        JsonColumn c = JsonColumn::text(key, title, 110);
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        // The key is captured by value, so each price column keeps formatting its own field after
        // this helper returns.
        c.format = [key](const QJsonObject &g) { return cent2yuan(g.value(key)); };
        return c;
    };
    JsonColumn state = JsonColumn::text(u"state"_s, u"状态"_s, 80);
    state.format = &GoodsList::stateText;
    JsonColumn actions = JsonColumn::text(u"actions"_s, u"操作"_s, 180);
    actions.widgets = true;
    setColumns({name, spec, unit, price(u"price"_s, u"批发价"_s), price(u"market_price"_s, u"零售价"_s),
        price(u"min_price"_s, u"最低售价"_s), state, actions});
    addRowAction(u"编辑"_s, {u"goods-edit"_s},
        [this](const QJsonObject &row) { openEditor(u"edit"_s, row.value(u"_id"_s).toString()); });
    addRowAction(u"删除"_s, {u"goods-delete"_s}, [this](const QJsonObject &row) {
        // The delete call is sent only after the user confirms, with the row's `_id` as
        // `goods_id`.
        confirmAndCall(u"确定要删除该商品嘛？"_s, BoxOptions{}, u"goods/deleteGoods"_s,
            {{u"goods_id"_s, row.value(u"_id"_s).toString()}}, u"删除成功!"_s);
    });
    addRowAction(u"复制"_s, {u"goods-edit"_s},
        [this](const QJsonObject &row) { openEditor(u"copyAdd"_s, row.value(u"_id"_s).toString()); });

    // The cache is fed only on a successful load.
    connect(this, &ListPage::loaded, this, [this](bool ok) {
        if (ok)
            for (const QJsonObject &row : model()->rows())
                context().store->goodsCache().storeGoods(row);
    });
    setListAction(u"goods/list"_s);
    setPageSize(10);
    loadCategories();
    reload();
}

void GoodsList::loadCategories()
{
    context().gateway->dorvi(
        u"goods/listGoodsCategory"_s, {{u"parentId"_s, QString()}}, this, [this](const CallResult &r) {
            // A failed call leaves the current choices as they are.
            if (!r.ok)
                return;
            QList<Choice> choices{{u"全部分类"_s, u""_s}};
            for (const QJsonValue &v : r.dataArray())
                choices.append({v.toObject().value(u"name"_s).toString(), v.toObject().value(u"_id"_s).toString()});
            // The signals are blocked so that replacing the choices does not fire a filter change.
            // The earlier selection is put back, and a null value becomes "" (all categories).
            const QSignalBlocker block(m_category);
            const QVariant current = m_category->value();
            m_category->setChoices(choices);
            m_category->setValue(current.isNull() ? QVariant(QString()) : current);
        });
}

void GoodsList::openEditor(const QString &type, const QString &id)
{
    if (type.isEmpty()) {
        toPage(context(), EditorPath);
        return;
    }
    // The id is percent-encoded so it survives as a query value. `t` carries the current
    // milliseconds, so two opens of the same goods give different paths.
    const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(id));
    toPage(context(),
        EditorPath + u"?type="_s + type + u"&id="_s + encoded + u"&t="_s
            + QString::number(QDateTime::currentMSecsSinceEpoch()));
}

} // namespace mercavo
