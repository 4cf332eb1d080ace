// supplier: the supplier list, editor and picker.
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/query.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

const QString kTable = u"suppliers"_s;

// "supplier/listSupplier" {state?, keyword?, pageNo, pageSize, simple?} ->
// data [supplier], totalCount. `keyword` on name, contact and telephone;
// `state` 1 also lists the enabled-by-default 0. The page needs
// supplier-query; pickers (`simple`) any member.
Reply listSupplier(CallContext &ctx)
{
    Payload in(ctx.data);
    const bool simple = in.flag(u"simple"_s);
    QList<int> states = in.choices(u"state"_s, u"状态"_s, {0, 1, 2});
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    const Paging paging = in.paging(15);
    if (!in.ok())
        return in.refusal();
    if (!simple && !ctx.holds({u"supplier-query"_s}))
        return forbidden();
    if (states.contains(1) && !states.contains(0))
        states.append(0);
    CompanyQuery q(ctx.db(), kTable, records::supplier(), ctx.companyId);
    if (!states.isEmpty())
        q.whereIn(u"t.state"_s, QVariantList(states.cbegin(), states.cend()));
    q.contains({u"t.name"_s, u"t.contact"_s, u"t.telephone"_s}, keyword).sortBy(u"t.create_time"_s, true);
    const auto page = q.page(paging.pageNo, paging.pageSize);
    return Reply::list(page.data, page.totalCount);
}

// "supplier/getSupplier" {supplierId} -> the supplier. Errors: not-found.
Reply getSupplier(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"supplierId"_s, u"供应商"_s);
    if (!in.ok())
        return in.refusal();
    auto row = CompanyQuery(ctx.db(), kTable, records::supplier(), ctx.companyId).byId(id);
    if (!row)
        return Reply::error(err::NotFound, u"供应商不存在"_s);
    return Reply::ok(records::supplier().record(*row));
}

// "supplier/saveSupplier" {_id?, name, code, remark, state, contact,
// telephone, address, location, qq, weixin, email, postal, …} -> the
// supplier's _id. Creates without `_id`, else updates. Other fields the
// editor sends back are ignored. Errors: invalid-param naming each field,
// not-found.
Reply saveSupplier(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"_id"_s, u"供应商"_s);
    QVariantMap v;
    v.insert(u"name"_s, in.name(u"name"_s, u"供应商名称"_s, 2, 32, u"请填写供应商名称"_s));
    v.insert(u"code"_s, in.text(u"code"_s, u"供应商编码"_s, 64));
    v.insert(u"remark"_s, in.text(u"remark"_s, u"备注信息"_s, 100));
    v.insert(u"state"_s, in.choice(u"state"_s, u"启用状态"_s, {0, 1, 2}, 1));
    // A contact is optional, but when given it is 2 to 16 characters.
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
    Transaction tx(db);
    CompanyTable table(db, kTable, ctx.companyId);
    QString savedId = id;
    if (id.isEmpty())
        savedId = table.insert(ctx.uid, v);
    else if (!table.update(id, v))
        return Reply::error(err::NotFound, u"供应商不存在"_s);
    tx.commit();
    return Reply::ok(savedId);
}

// "supplier/deleteSupplier" {supplierId} -> nothing. Goods and documents keep
// their copy of the name.
Reply deleteSupplier(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"supplierId"_s, u"供应商"_s);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    if (!CompanyTable(db, kTable, ctx.companyId).remove(id))
        return Reply::error(err::NotFound, u"供应商不存在"_s);
    tx.commit();
    return Reply::ok();
}

} // namespace

void registerSupplierActions(QList<ActionSpec> &table)
{
    setHandler(table, u"supplier/listSupplier"_s, listSupplier);
    setHandler(table, u"supplier/getSupplier"_s, getSupplier);
    setHandler(table, u"supplier/saveSupplier"_s, saveSupplier);
    setHandler(table, u"supplier/deleteSupplier"_s, deleteSupplier);
}

} // namespace mercavo::server
