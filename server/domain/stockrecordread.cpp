/*
 * Decides whether a member may see one stock record, and returns it with its lines. get loads the
 * record within the member's company. A holder of a stock page code sees it when its warehouse is
 * among theirs, and an empty warehouse list admits every warehouse. Otherwise the member sees it
 * when its source document is a sales or purchase order that readableDocuments finds readable. An
 * unseen record gets the same answer as a missing one.
 */
#include "server/domain/stockrecordread.h"

#include "server/domain/purchaseorders.h"
#include "server/domain/query.h"
#include "server/domain/readscope.h"
#include "server/domain/records.h"
#include "server/domain/salesorders.h"
#include "server/domain/stockqueries.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::stockrecords {

const QStringList &stockCodes()
{
    static const QStringList codes{u"stock-stream"_s, u"stock-into"_s, u"stock-query"_s};
    return codes;
}

// Empty ids are dropped first, so a list of only empty ids costs no query. Each order table is
// then queried once for all ids, narrowed by the member's document scope when that scope yields a
// condition. An id found in either table counts as readable.
QSet<QString> readableDocuments(Database &db, const Membership &m, const QStringList &documentIds)
{
    QSet<QString> readable;
    QVariantList ids;
    for (const QString &id : documentIds) {
        if (!id.isEmpty())
            ids.append(id);
    }
    if (ids.isEmpty())
        return readable;
    const struct {
        QString table;
        const ColumnMap &map;
        QString queryAll;
    } kinds[]{{u"sales_orders"_s, records::salesOrder(), sales::kQueryAll},
        {u"purchase_orders"_s, records::purchaseOrder(), purchase::kQueryAll}};
    for (const auto &kind : kinds) {
        CompanyQuery orders(db, kind.table, kind.map, m.companyId);
        const scope::Condition c = scope::documents(m, kind.queryAll);
        if (!c.isEmpty())
            orders.where(c.sql, c.args);
        for (const Row &o : orders.whereIn(u"t._id"_s, ids).rows())
            readable.insert(o.value(u"_id"_s).toString());
    }
    return readable;
}

Reply get(Database &db, const Membership &m, const QString &recordId)
{
    const Reply notFound = Reply::error(err::NotFound, u"库存单不存在"_s);
    auto record = CompanyQuery(db, u"stock_records"_s, records::stockRecord(), m.companyId).byId(recordId);
    if (!record)
        return notFound;
    bool visible = false;
    // A non-holder skips the warehouse lookup entirely.
    if (m.holdsAny(stockCodes())) {
        const QStringList warehouses = scope::stockWarehouses(db, m);
        visible = warehouses.isEmpty() || warehouses.contains(record->value(u"warehouse_id"_s).toString());
    }
    if (!visible) {
        const QString source = record->value(u"rel_orders_id"_s).toString();
        visible = !source.isEmpty() && readableDocuments(db, m, {source}).contains(source);
    }
    if (!visible)
        return notFound;
    return Reply::ok(stockqueries::withLines(db, m.companyId, {*record}).first());
}

} // namespace mercavo::server::stockrecords
