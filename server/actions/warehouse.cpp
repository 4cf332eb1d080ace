// stock: warehouses (the warehouse page, its dialog and the warehouse pickers).
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/query.h"
#include "server/domain/stockledger.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

const QString kTable = u"warehouses"_s;

// "stock/listWarehouse" {state?, keyword?, pageNo, pageSize, simple?} ->
// data [{_id, name, remark, state}], totalCount. `keyword` on the name.
// The page needs stock-warehouse or stock-warehouse-query; pickers (`simple`)
// and the member editor (settings) may read without.
Reply listWarehouse(CallContext &ctx)
{
    Payload in(ctx.data);
    const bool simple = in.flag(u"simple"_s);
    const QList<int> states = in.choices(u"state"_s, u"状态"_s, {1, 2});
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    const Paging paging = in.paging(12);
    if (!in.ok())
        return in.refusal();
    if (!simple && !ctx.holds({u"stock-warehouse"_s, u"stock-warehouse-query"_s}) && !ctx.member->mayManageSettings())
        return forbidden();
    CompanyQuery q(ctx.db(), kTable, records::warehouse(), ctx.companyId);
    if (!states.isEmpty())
        q.whereIn(u"t.state"_s, QVariantList(states.cbegin(), states.cend()));
    q.contains({u"t.name"_s}, keyword).sortBy(u"t.create_time"_s, false);
    const auto page = q.page(paging.pageNo, paging.pageSize);
    return Reply::list(page.data, page.totalCount);
}

// "stock/saveWarehouse" {id, name, remark} -> the warehouse's _id. Creates
// when `id` is empty, else updates that warehouse of this company. Names are
// 2 to 16 characters and unique in the company. Errors: invalid-param,
// not-found, conflict.
Reply saveWarehouse(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"id"_s, u"仓库"_s);
    const QString name = in.name(u"name"_s, u"仓库名称"_s, 2, 16, u"请填写仓库名称"_s);
    const QString remark = in.text(u"remark"_s, u"仓库描述"_s, 300);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    if (db.selectOne(u"SELECT _id FROM warehouses WHERE company_id = ? AND is_deleted = 0 AND name = ? AND _id <> ?"_s,
                     {ctx.companyId, name, id}))
        return Reply::error(err::Conflict, u"仓库名称「"_s + name + u"」已存在"_s);
    CompanyTable table(db, kTable, ctx.companyId);
    const QVariantMap values{{u"name"_s, name}, {u"remark"_s, remark}};
    QString savedId = id;
    if (id.isEmpty())
        savedId = table.insert(ctx.uid, values);
    else if (!table.update(id, values))
        return Reply::error(err::NotFound, u"仓库不存在"_s);
    tx.commit();
    return Reply::ok(savedId);
}

// "stock/deleteWarehouse" {warehouseId} -> nothing. Refused while the
// warehouse holds stock; the warehouse leaves members' warehouse lists.
Reply deleteWarehouse(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"warehouseId"_s, u"仓库"_s);
    if (id.isEmpty())
        in.fail(u"请选择仓库"_s);
    if (!in.ok())
        return in.refusal();
    Database &db = ctx.db();
    Transaction tx(db);
    CompanyTable table(db, kTable, ctx.companyId);
    if (!table.find(id))
        return Reply::error(err::NotFound, u"仓库不存在"_s);
    if (StockLedger(db, ctx.companyId).warehouseHasStock(id))
        return Reply::error(err::InUse, u"该仓库还有库存，不能删除"_s);
    table.remove(id);
    const auto members = db.select(u"SELECT _id, warehouse_ids FROM members WHERE company_id = ? AND warehouse_ids LIKE ?"_s,
                                   {ctx.companyId, QString(u"%"_s + id + u"%"_s)});
    for (const Row &m : members) {
        QStringList ids = jsonList(m.value(u"warehouse_ids"_s));
        ids.removeAll(id);
        db.exec(u"UPDATE members SET warehouse_ids = ? WHERE _id = ?"_s, {jsonText(ids), m.value(u"_id"_s)});
    }
    tx.commit();
    return Reply::ok();
}

} // namespace

void registerWarehouseActions(QList<ActionSpec> &table)
{
    setHandler(table, u"stock/listWarehouse"_s, listWarehouse);
    setHandler(table, u"stock/saveWarehouse"_s, saveWarehouse);
    setHandler(table, u"stock/deleteWarehouse"_s, deleteWarehouse);
}

} // namespace mercavo::server
