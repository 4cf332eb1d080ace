/*
 * Serves single stock records and voids those no document made. visibleOf is the one visibility
 * rule behind get, live and remove: warehouse access for stock-page holders, otherwise a readable
 * source document. It checks a whole batch with a single readableDocuments call. live keeps only
 * state-1 records among the ids asked, in the order asked. remove checks visibility, origin,
 * permission and state inside one transaction before the ledger books the record back.
 */
#include "server/domain/stockrecords.h"

#include "server/domain/purchaseorders.h"
#include "server/domain/query.h"
#include "server/domain/readscope.h"
#include "server/domain/records.h"
#include "server/domain/salesorders.h"
#include "server/domain/stockledger.h"
#include "server/domain/stockqueries.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::stockrecords {

namespace {

Reply notFound()
{
    return Reply::error(err::NotFound, u"库存单不存在"_s);
}

// Among stock record rows, those m may see, in their order: the stock
// pages' holders see the records of their warehouses, and anyone the records
// of the documents they may read.
QList<Row> visibleOf(Database &db, const Membership &m, QList<Row> records)
{
    // The warehouse list is only fetched for holders; for others inWarehouses is always false.
    const bool holder = m.holdsAny(stockCodes());
    const QStringList warehouses = holder ? scope::stockWarehouses(db, m) : QStringList();
    auto inWarehouses = [&](const Row &r) {
        return holder && (warehouses.isEmpty() || warehouses.contains(r.value(u"warehouse_id"_s).toString()));
    };
    // Only records outside the member's warehouses need a document check. Their source ids, empty
    // ones included, go to readableDocuments in one call, which ignores empty ids. A record with
    // neither warehouse access nor a source is therefore removed.
    QStringList sources;
    for (const Row &r : std::as_const(records)) {
        if (!inWarehouses(r))
            sources.append(r.value(u"rel_orders_id"_s).toString());
    }
    const QSet<QString> readable = readableDocuments(db, m, sources);
    // removeIf keeps the survivors in their original relative order.
    records.removeIf(
        [&](const Row &r) { return !inWarehouses(r) && !readable.contains(r.value(u"rel_orders_id"_s).toString()); });
    return records;
}

} // namespace

const QStringList &stockCodes()
{
    static const QStringList codes{u"stock-stream"_s, u"stock-into"_s, u"stock-query"_s};
    return codes;
}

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
    auto record = CompanyQuery(db, u"stock_records"_s, records::stockRecord(), m.companyId).byId(recordId);
    // A missing record and an invisible one give the same not-found answer, so an id beyond the
    // member's reach reveals nothing.
    if (!record || visibleOf(db, m, {*record}).isEmpty())
        return notFound();
    return Reply::ok(stockqueries::withLines(db, m, {*record}).first());
}

QJsonArray live(Database &db, const Membership &m, const QStringList &recordIds)
{
    CompanyQuery q(db, u"stock_records"_s, records::stockRecord(), m.companyId);
    q.where(u"t.state = 1"_s);
    q.whereIn(u"t._id"_s, QVariantList(recordIds.cbegin(), recordIds.cend()));
    QList<Row> rows = visibleOf(db, m, q.rows(int(recordIds.size())));
    // The query returns rows in database order; sorting by position in recordIds restores the
    // caller's order. Each comparison scans recordIds. An id listed twice sorts by its first
    // position.
    std::sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        return recordIds.indexOf(a.value(u"_id"_s).toString()) < recordIds.indexOf(b.value(u"_id"_s).toString());
    });
    return stockqueries::withLines(db, m, rows);
}

Reply remove(Database &db, const Membership &m, const QString &recordId)
{
    // The transaction spans the read, the checks and the void, so they commit together. Every
    // early return leaves without calling commit.
    Transaction tx(db);
    auto record = CompanyQuery(db, u"stock_records"_s, records::stockRecord(), m.companyId).byId(recordId);
    if (!record || visibleOf(db, m, {*record}).isEmpty())
        return notFound();
    const int kind = record->value(u"opt_type"_s).toInt();
    // A record belongs to itself only when it has no source document and is of the opening,
    // surplus or other-in kind. For example, a surplus record with rel_orders_id set is refused as
    // made by a document.
    const bool own = record->value(u"rel_orders_id"_s).toString().isEmpty()
        && (kind == stockkind::Opening || kind == stockkind::Surplus || kind == stockkind::OtherIn);
    if (!own)
        return Reply::error(err::InvalidState, u"该库存单由单据生成，请在原单据上撤销"_s);
    if (kind == stockkind::Opening && !m.holdsAny({u"stock-manage"_s}))
        return Reply::error(err::Forbidden, u"无权限作废初始化库存"_s);
    // State 1 marks a live record, the same test live() applies.
    if (record->value(u"state"_s).toInt() != 1)
        return Reply::error(err::InvalidState, u"库存单已作废"_s);
    QString refusal;
    // The ledger may refuse and fill refusal with its reason; nothing is committed then.
    if (!StockLedger(db, m.companyId).voidRecord(recordId, &refusal))
        return Reply::error(err::StockInsufficient, refusal);
    tx.commit();
    return Reply::ok();
}

} // namespace mercavo::server::stockrecords
