// store: customers (the customer list, editor, picker and export).
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/exports.h"
#include "server/domain/query.h"
#include "server/domain/readscope.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

const QString kTable = u"stores"_s;

// The filter of the list and the export: state 1 also lists the
// enabled-by-default 0; keyword on name, contact and telephone; the member's
// customer scope always.
CompanyQuery storeQuery(CallContext &ctx, const ColumnMap &map, QList<int> states, const QString &keyword)
{
    if (states.contains(1) && !states.contains(0))
        states.append(0);
    CompanyQuery q(ctx.db(), kTable, map, ctx.companyId);
    const scope::Condition scoped = scope::stores(ctx.db(), *ctx.member);
    if (!scoped.isEmpty())
        q.where(scoped.sql, scoped.args);
    if (!states.isEmpty())
        q.whereIn(u"t.state"_s, QVariantList(states.cbegin(), states.cend()));
    q.contains({u"t.name"_s, u"t.contact"_s, u"t.telephone"_s}, keyword).sortBy(u"t.create_time"_s, true);
    return q;
}

// "store/listStore" {state?, keyword?, pageNo, pageSize, simple?} -> data
// [customer], totalCount. The page needs store-query; the picker (`simple`:
// _id, name, contact, telephone, address, sale_grade of enabled customers)
// any member. Both see only the member's customers.
Reply listStore(CallContext &ctx)
{
    Payload in(ctx.data);
    const bool simple = in.flag(u"simple"_s);
    QList<int> states = in.choices(u"state"_s, u"状态"_s, {0, 1, 2});
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    const Paging paging = in.paging(10);
    if (!in.ok())
        return in.refusal();
    if (!simple && !ctx.holds({u"store-query"_s}))
        return forbidden();
    if (simple && states.isEmpty())
        states = {1};
    const auto page = storeQuery(ctx, simple ? records::storeSimple() : records::store(), states, keyword)
                          .page(paging.pageNo, paging.pageSize);
    return Reply::list(page.data, page.totalCount);
}

// "store/getStore" {storeId} -> the customer. Errors: not-found (also for a
// customer outside the member's scope).
Reply getStore(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"storeId"_s, u"客户"_s);
    if (!in.ok())
        return in.refusal();
    auto row = storeQuery(ctx, records::store(), {}, {}).byId(id);
    if (!row)
        return Reply::error(err::NotFound, u"客户不存在"_s);
    return Reply::ok(records::store().record(*row));
}

// "store/saveStore" {_id?, name, code, area_ids, sale_mid, state, remark,
// sale_grade, max_debt_amount (cents), contact, telephone, address,
// location, qq, weixin, email, postal, …} -> the customer's _id. Creates
// without `_id`, else updates a customer in the member's scope. The area
// path must run from a province down through real areas; area_id and
// area_name are derived from it. Other fields the editor sends back are
// ignored. Errors: invalid-param naming each field, not-found.
Reply saveStore(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"_id"_s, u"客户"_s);
    QVariantMap v;
    v.insert(u"name"_s, in.name(u"name"_s, u"客户名称"_s, 2, 32, u"请填写客户名称"_s));
    v.insert(u"code"_s, in.text(u"code"_s, u"客户编码"_s, 64));
    const QStringList areaIds = in.texts(u"area_ids"_s, u"所属区域"_s, 4, 12);
    const QString saleMid = in.id(u"sale_mid"_s, u"关联业务员"_s);
    v.insert(u"sale_mid"_s, saleMid);
    v.insert(u"state"_s, in.choice(u"state"_s, u"启用状态"_s, {0, 1, 2}, 1));
    v.insert(u"remark"_s, in.text(u"remark"_s, u"备注信息"_s, 100));
    v.insert(u"sale_grade"_s, in.choice(u"sale_grade"_s, u"售价等级"_s, {0, 1, 2}, 0));
    v.insert(u"max_debt_amount"_s, scaled(in.money(u"max_debt_amount"_s, u"信用额度"_s), kMoneyPlaces));
    const bool hasContact = !in.text(u"contact"_s, u"联系人"_s).isEmpty();
    v.insert(u"contact"_s, hasContact ? in.name(u"contact"_s, u"联系人"_s, 2, 16, {}) : QString());
    v.insert(u"telephone"_s, in.text(u"telephone"_s, u"联系电话"_s, 16));
    v.insert(u"address"_s, in.text(u"address"_s, u"详细地址"_s, 128));
    v.insert(u"location"_s, in.text(u"location"_s, u"地址定位"_s, 128));
    v.insert(u"qq"_s, in.text(u"qq"_s, u"QQ号"_s, 12));
    v.insert(u"weixin"_s, in.text(u"weixin"_s, u"微信号"_s, 32));
    v.insert(u"email"_s, in.text(u"email"_s, u"邮箱"_s, 32));
    v.insert(u"postal"_s, in.text(u"postal"_s, u"邮编"_s, 8));
    if (!in.ok())
        return in.refusal();

    Database &db = ctx.db();
    // The path: each area the parent of the next, the first a province.
    QStringList names;
    QString parent;
    for (const QString &a : areaIds) {
        auto row = db.selectOne(u"SELECT name, parent_id FROM areas WHERE _id = ?"_s, {a});
        if (!row || row->value(u"parent_id"_s).toString() != parent)
            return Reply::error(err::InvalidParam, u"所属区域不存在"_s);
        names.append(row->value(u"name"_s).toString());
        parent = a;
    }
    v.insert(u"area_ids"_s, jsonText(areaIds));
    v.insert(u"area_id"_s, areaIds.isEmpty() ? QString() : areaIds.last());
    v.insert(u"area_name"_s, names.join(u" / "_s));
    if (!saleMid.isEmpty() && !CompanyTable(db, u"members"_s, ctx.companyId).find(saleMid))
        return Reply::error(err::NotFound, u"关联业务员不存在"_s);

    Transaction tx(db);
    CompanyTable table(db, kTable, ctx.companyId);
    QString savedId = id;
    if (id.isEmpty()) {
        savedId = table.insert(ctx.uid, v);
    } else {
        if (!storeQuery(ctx, records::storeSimple(), {}, {}).byId(id) || !table.update(id, v))
            return Reply::error(err::NotFound, u"客户不存在"_s);
    }
    tx.commit();
    return Reply::ok(savedId);
}

// "store/deleteStore" {storeId} -> nothing. Documents keep their copy of the
// customer. Errors: not-found.
Reply deleteStore(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"storeId"_s, u"客户"_s);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    if (!storeQuery(ctx, records::storeSimple(), {}, {}).byId(id)
        || !CompanyTable(db, kTable, ctx.companyId).remove(id))
        return Reply::error(err::NotFound, u"客户不存在"_s);
    tx.commit();
    return Reply::ok();
}

// "store/exportStore" {state?, keyword?, (paging ignored)} -> fileUrl,
// fileName: every customer the list would show, in the list's columns, as
// an .xlsx behind a ten-minute link.
Reply exportStore(CallContext &ctx)
{
    Payload in(ctx.data);
    const QList<int> states = in.choices(u"state"_s, u"状态"_s, {0, 1, 2});
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    if (!in.ok())
        return in.refusal();
    const CompanyQuery q = storeQuery(ctx, records::store(), states, keyword);
    static const QStringList grades{u"标准"_s, u"一级"_s, u"二级"_s};
    QList<QVariantList> rows;
    for (const Row &r : q.rows(exports::kMaxRows + 1)) {
        const int state = r.value(u"state"_s).toInt();
        rows.append({r.value(u"name"_s).toString(), r.value(u"contact"_s).toString(),
            r.value(u"telephone"_s).toString(), r.value(u"area_name"_s).toString(),
            grades.value(r.value(u"sale_grade"_s).toInt()), exports::dateTime(r.value(u"create_time"_s).toLongLong()),
            r.value(u"remark"_s).toString(), state == 1 || state == 0 ? u"正常"_s : u"停用"_s});
    }
    return exports::sheet(ctx.db(), {ctx.companyId, ctx.uid, ctx.baseUrl, u"客户列表"_s},
        {{u"客户名称"_s, 30}, {u"联系人"_s, 16}, {u"联系电话"_s, 18}, {u"所属区域"_s, 28}, {u"价格等级"_s, 10},
            {u"添加日期"_s, 20}, {u"备注"_s, 30}, {u"状态"_s, 8}},
        rows);
}

} // namespace

void registerStoreActions(QList<ActionSpec> &table)
{
    setHandler(table, u"store/listStore"_s, listStore);
    setHandler(table, u"store/getStore"_s, getStore);
    setHandler(table, u"store/saveStore"_s, saveStore);
    setHandler(table, u"store/deleteStore"_s, deleteStore);
    setHandler(table, u"store/exportStore"_s, exportStore);
}

} // namespace mercavo::server
