// goods dictionaries: categories (two levels), brands, units and properties.
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/catalogue.h"
#include "server/domain/query.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// Dictionaries are short lists that their pages show whole.
constexpr int kDictionaryPage = 500;

Reply orderedList(CallContext &ctx, const QString &table, const ColumnMap &map, Payload &in,
                  const QString &keywordColumn = {})
{
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    const Paging paging = in.paging(kDictionaryPage, kDictionaryPage);
    if (!in.ok())
        return in.refusal();
    CompanyQuery q(ctx.db(), table, map, ctx.companyId);
    if (!keywordColumn.isEmpty())
        q.contains({keywordColumn}, keyword);
    q.sortBy(u"t.sort, t.create_time"_s, false);
    const auto page = q.page(paging.pageNo, paging.pageSize);
    return Reply::list(page.data, page.totalCount);
}

// ---- categories --------------------------------------------------------------

// "goods/listCategoryAll" {} -> [{_id, name, pid, sort}] in display order.
Reply listCategoryAll(CallContext &ctx)
{
    Payload in(ctx.data);
    return orderedList(ctx, u"goods_categories"_s, records::category(), in);
}

// "goods/listGoodsCategory" {parentId} -> the children of parentId ("" =
// the top-level categories) in display order.
Reply listGoodsCategory(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString parentId = in.id(u"parentId"_s, u"上级分类"_s);
    if (!in.ok())
        return in.refusal();
    CompanyQuery q(ctx.db(), u"goods_categories"_s, records::category(), ctx.companyId);
    q.where(u"t.pid = ?"_s, {parentId}).sortBy(u"t.sort, t.create_time"_s, false);
    return Reply::ok(records::category().records(q.rows(kDictionaryPage)));
}

// "goods/saveGoodsCategory" {cid, name, pid, sort} -> the category's _id.
// Creates when `cid` is empty (appended after its siblings; `sort` is the
// server's), else renames/moves. Two levels at most; names unique among
// siblings. Errors: invalid-param, not-found, conflict.
Reply saveGoodsCategory(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"cid"_s, u"分类"_s);
    const QString name = in.name(u"name"_s, u"分类名称"_s, 1, 32, u"请填写分类名称"_s);
    const QString pid = in.id(u"pid"_s, u"上级分类"_s);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    CompanyTable table(db, u"goods_categories"_s, ctx.companyId);
    if (!id.isEmpty() && !table.find(id))
        return Reply::error(err::NotFound, u"分类不存在"_s);
    Reply parent = catalogue::checkCategoryParent(db, ctx.companyId, id, pid);
    if (parent.failed())
        return parent;
    if (db.selectOne(u"SELECT _id FROM goods_categories WHERE company_id = ? AND is_deleted = 0 AND pid = ? AND name = ? AND _id <> ?"_s,
                     {ctx.companyId, pid, name, id}))
        return Reply::error(err::Conflict, u"同级已有分类「"_s + name + u"」"_s);
    QString savedId = id;
    if (id.isEmpty()) {
        const int sort = catalogue::Ordered{db, u"goods_categories"_s, ctx.companyId}.nextSort(pid);
        savedId = table.insert(ctx.uid, {{u"name"_s, name}, {u"pid"_s, pid}, {u"sort"_s, sort}});
    } else {
        table.update(id, {{u"name"_s, name}, {u"pid"_s, pid}});
    }
    tx.commit();
    return Reply::ok(savedId);
}

// "goods/deleteGoodsCategory" {cid} -> nothing. Refused (in-use) while the
// category has sub-categories or goods.
Reply deleteGoodsCategory(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"cid"_s, u"分类"_s);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    CompanyTable table(db, u"goods_categories"_s, ctx.companyId);
    if (!table.find(id))
        return Reply::error(err::NotFound, u"分类不存在"_s);
    Reply unused = catalogue::checkCategoryUnused(db, ctx.companyId, id);
    if (unused.failed())
        return unused;
    table.remove(id);
    tx.commit();
    return Reply::ok();
}

// "goods/dragSortCategory" {parentId, dragCateId, dropCateId, type} ->
// nothing. Both must be children of parentId; siblings renumbered 1..n.
Reply dragSortCategory(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString parentId = in.id(u"parentId"_s, u"上级分类"_s);
    const QString drag = in.id(u"dragCateId"_s, u"拖动的分类"_s);
    const QString drop = in.id(u"dropCateId"_s, u"目标分类"_s);
    const QString type = in.text(u"type"_s, u"type"_s, 16);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    Reply r = catalogue::Ordered{db, u"goods_categories"_s, ctx.companyId}.dragSort(drag, drop, type, parentId);
    if (!r.failed())
        tx.commit();
    return r;
}

// ---- brands and units --------------------------------------------------------

// A flat ordered dictionary: its table, the payload's id key, the name column
// and the words of its messages.
struct Flat {
    QString table;
    QString idKey;
    QString nameKey;
    QString what; // "品牌", "单位"
    int maxName;
};

const Flat kBrands{u"goods_brands"_s, u"brand_id"_s, u"brand_name"_s, u"品牌"_s, 32};
const Flat kUnits{u"goods_units"_s, u"id"_s, u"name"_s, u"单位"_s, 8};

// save: {<idKey>, <nameKey>, sort} -> _id. Non-empty and unique names; a new
// row goes to the end.
Reply saveFlat(CallContext &ctx, const Flat &f)
{
    Payload in(ctx.data);
    const QString id = in.id(f.idKey, f.what);
    const QString name = in.name(f.nameKey, f.what + u"名称"_s, 1, f.maxName, u"请填写"_s + f.what + u"名称"_s);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    CompanyTable table(db, f.table, ctx.companyId);
    if (db.selectOne(u"SELECT _id FROM "_s + f.table + u" WHERE company_id = ? AND is_deleted = 0 AND "_s + f.nameKey
                         + u" = ? AND _id <> ?"_s,
                     {ctx.companyId, name, id}))
        return Reply::error(err::Conflict, f.what + u"「"_s + name + u"」已存在"_s);
    QString savedId = id;
    if (id.isEmpty()) {
        const int sort = catalogue::Ordered{db, f.table, ctx.companyId}.nextSort();
        savedId = table.insert(ctx.uid, {{f.nameKey, name}, {u"sort"_s, sort}});
    } else if (!table.update(id, {{f.nameKey, name}})) {
        return Reply::error(err::NotFound, f.what + u"不存在"_s);
    }
    tx.commit();
    return Reply::ok(savedId);
}

Reply deleteFlat(CallContext &ctx, const Flat &f)
{
    Payload in(ctx.data);
    const QString id = in.id(f.idKey, f.what);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    if (!CompanyTable(db, f.table, ctx.companyId).remove(id))
        return Reply::error(err::NotFound, f.what + u"不存在"_s);
    // Goods keep the brand's name as a copy; the link goes.
    if (f.table == kBrands.table)
        db.exec(u"UPDATE goods SET brand_id = '' WHERE company_id = ? AND brand_id = ?"_s, {ctx.companyId, id});
    tx.commit();
    return Reply::ok();
}

Reply dragFlat(CallContext &ctx, const Flat &f)
{
    Payload in(ctx.data);
    const QString drag = in.id(u"dragId"_s, u"拖动的"_s + f.what);
    const QString drop = in.id(u"dropId"_s, u"目标"_s + f.what);
    const QString type = in.text(u"type"_s, u"type"_s, 16);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    Reply r = catalogue::Ordered{db, f.table, ctx.companyId}.dragSort(drag, drop, type);
    if (!r.failed())
        tx.commit();
    return r;
}

// "goods/listGoodsBrand" {simple?, keyword?, pageSize?} -> brands in display
// order. The brand page needs goods-brand-query; the picker (`simple`) not.
Reply listGoodsBrand(CallContext &ctx)
{
    Payload in(ctx.data);
    if (!in.flag(u"simple"_s) && !ctx.holds({u"goods-brand-query"_s, u"goods-brand-edit"_s, u"goods-edit"_s}))
        return forbidden();
    return orderedList(ctx, kBrands.table, records::brand(), in, u"t.brand_name"_s);
}

// "goods/listGoodsUnit" {} -> units in display order (may be empty: the
// client then offers its defaults).
Reply listGoodsUnit(CallContext &ctx)
{
    Payload in(ctx.data);
    return orderedList(ctx, kUnits.table, records::unit(), in);
}

// ---- properties --------------------------------------------------------------

// "goods/listGoodsProps" {keyword?} -> the company's properties
// [{_id, code, name, values}] (the system ones are the client's).
Reply listGoodsProps(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    if (!in.ok())
        return in.refusal();
    CompanyQuery q(ctx.db(), u"goods_props"_s, records::property(), ctx.companyId);
    q.contains({u"t.name"_s}, keyword).sortBy(u"t.create_time"_s, false);
    const auto page = q.page(1, kDictionaryPage);
    return Reply::list(page.data, page.totalCount);
}

// "goods/saveGoodsProps" {pid (the property's own _id, "" = new), code, name,
// values, …} -> _id. At least one non-empty value; system codes reserved.
Reply saveGoodsProps(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"pid"_s, u"属性"_s);
    const QString name = in.name(u"name"_s, u"属性名称"_s, 1, 32, u"属性名称不能为空"_s);
    const QString code = in.text(u"code"_s, u"属性编码"_s, 32);
    const QStringList values = in.texts(u"values"_s, u"属性值"_s, 100, 32);
    if (values.isEmpty())
        in.fail(u"每个属性下至少有一个属性值"_s);
    if (catalogue::isSystemPropertyCode(code))
        in.fail(u"系统预设属性不能修改"_s);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    CompanyTable table(db, u"goods_props"_s, ctx.companyId);
    const QVariantMap v{{u"name"_s, name}, {u"code"_s, code}, {u"value_list"_s, jsonColumn(QJsonArray::fromStringList(values))}};
    QString savedId = id;
    if (id.isEmpty())
        savedId = table.insert(ctx.uid, v);
    else if (!table.update(id, v))
        return Reply::error(err::NotFound, u"属性不存在"_s);
    tx.commit();
    return Reply::ok(savedId);
}

// "goods/deleteGoodsProps" {id} -> nothing. Goods keep their own copies.
Reply deleteGoodsProps(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"id"_s, u"属性"_s);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    if (!CompanyTable(db, u"goods_props"_s, ctx.companyId).remove(id))
        return Reply::error(err::NotFound, u"属性不存在"_s);
    tx.commit();
    return Reply::ok();
}

} // namespace

void registerDictionaryActions(QList<ActionSpec> &table)
{
    setHandler(table, u"goods/listCategoryAll"_s, listCategoryAll);
    setHandler(table, u"goods/listGoodsCategory"_s, listGoodsCategory);
    setHandler(table, u"goods/saveGoodsCategory"_s, saveGoodsCategory);
    setHandler(table, u"goods/deleteGoodsCategory"_s, deleteGoodsCategory);
    setHandler(table, u"goods/dragSortCategory"_s, dragSortCategory);
    setHandler(table, u"goods/listGoodsBrand"_s, listGoodsBrand);
    setHandler(table, u"goods/saveGoodsBrand"_s, [](CallContext &c) { return saveFlat(c, kBrands); });
    setHandler(table, u"goods/deleteGoodsBrand"_s, [](CallContext &c) { return deleteFlat(c, kBrands); });
    setHandler(table, u"goods/dragSortBrand"_s, [](CallContext &c) { return dragFlat(c, kBrands); });
    setHandler(table, u"goods/listGoodsUnit"_s, listGoodsUnit);
    setHandler(table, u"goods/saveGoodsUnit"_s, [](CallContext &c) { return saveFlat(c, kUnits); });
    setHandler(table, u"goods/deleteGoodsUnit"_s, [](CallContext &c) { return deleteFlat(c, kUnits); });
    setHandler(table, u"goods/dragSortUnit"_s, [](CallContext &c) { return dragFlat(c, kUnits); });
    setHandler(table, u"goods/listGoodsProps"_s, listGoodsProps);
    setHandler(table, u"goods/saveGoodsProps"_s, saveGoodsProps);
    setHandler(table, u"goods/deleteGoodsProps"_s, deleteGoodsProps);
}

} // namespace mercavo::server
