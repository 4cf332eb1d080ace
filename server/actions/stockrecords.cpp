// stock records: the movements the stock ledger books (server/domain/stockledger.h),
// as the order detail pages and the movement list read them.
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/query.h"
#include "server/domain/readscope.h"
#include "server/domain/salesorders.h"

#include <QHash>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// Codes that show every movement of the company.
const QStringList kStockCodes{u"stock-stream"_s, u"stock-into"_s, u"stock-query"_s};

// The records with their lines (`orders_goods`), in the order of `rows`.
QJsonArray withLines(Database &db, const QString &companyId, const QList<Row> &rows)
{
    QJsonArray out;
    if (rows.isEmpty())
        return out;
    QVariantList args{companyId};
    for (const Row &r : rows)
        args.append(r.value(u"_id"_s));
    const QStringList marks(rows.size(), u"?"_s);
    const ColumnMap &lineMap = records::stockRecordLine();
    QHash<QString, QJsonArray> lines;
    for (const Row &l : db.select(u"SELECT t.record_id AS record_id, "_s + lineMap.selectList()
                 + u" FROM stock_record_lines t WHERE t.company_id = ? AND t.record_id IN ("_s + marks.join(u", "_s)
                 + u") ORDER BY t.record_id, t.line_no"_s,
             args))
        lines[l.value(u"record_id"_s).toString()].append(lineMap.record(l));
    for (const Row &r : rows) {
        QJsonObject rec = records::stockRecord().record(r);
        rec.insert(u"orders_goods"_s, lines.value(r.value(u"_id"_s).toString()));
        out.append(rec);
    }
    return out;
}

// "stock/listStockStream"
//  (a) {stockIds: [id]} (an order's detail page) -> data: those live
//      records with their lines, in the order asked. Members without a
//      stock code see only records of documents they may read.
//  (b) {direction ("" | 1 | -1), ordersNo, dateRange, startDay, endDay,
//      orderBy ("opt_time" | "opt_no"), sord, pageNo, pageSize} (the movement
//      list, stock-stream) -> data, totalCount.
Reply listStockStream(CallContext &ctx)
{
    Payload in(ctx.data);
    const bool byIds = in.has(u"stockIds"_s);
    const QStringList ids = in.texts(u"stockIds"_s, u"出入库单"_s, 200, 24);
    const QList<int> direction = in.choices(u"direction"_s, u"出入库方向"_s, {1, -1});
    const QString ordersNo = in.text(u"ordersNo"_s, u"单号"_s, 64);
    const QJsonArray dateRange = in.array(u"dateRange"_s, u"日期"_s, 2);
    const qint64 startDay = in.time(u"startDay"_s, u"开始日期"_s);
    const qint64 endDay = in.time(u"endDay"_s, u"结束日期"_s);
    const QString orderBy = in.text(u"orderBy"_s, u"排序"_s, 16);
    const QString sord = in.text(u"sord"_s, u"排序方向"_s, 4);
    const Paging paging = in.paging(12);
    if (!in.ok())
        return in.refusal();
    const bool allStock = ctx.holds(kStockCodes);
    CompanyQuery q(ctx.db(), u"stock_records"_s, records::stockRecord(), ctx.companyId);
    q.where(u"t.state = 1"_s);
    if (byIds) {
        q.whereIn(u"t._id"_s, QVariantList(ids.cbegin(), ids.cend()));
        QList<Row> rows = q.rows(200);
        if (!allStock) {
            // Only the movements of orders the member may read.
            QSet<QString> readable;
            QVariantList orderIds;
            for (const Row &r : std::as_const(rows))
                orderIds.append(r.value(u"rel_orders_id"_s));
            CompanyQuery orders(ctx.db(), u"sales_orders"_s, records::salesOrder(), ctx.companyId);
            const scope::Condition c = scope::documents(*ctx.member, sales::kQueryAll);
            if (!c.isEmpty())
                orders.where(c.sql, c.args);
            for (const Row &o : orders.whereIn(u"t._id"_s, orderIds).rows())
                readable.insert(o.value(u"_id"_s).toString());
            rows.removeIf([&](const Row &r) { return !readable.contains(r.value(u"rel_orders_id"_s).toString()); });
        }
        std::sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
            return ids.indexOf(a.value(u"_id"_s).toString()) < ids.indexOf(b.value(u"_id"_s).toString());
        });
        return Reply::list(withLines(ctx.db(), ctx.companyId, rows), rows.size());
    }
    if (!ctx.holds({u"stock-stream"_s}))
        return forbidden();
    if (direction.size() == 1)
        q.where(direction.first() > 0 ? u"t.opt_type >= 0"_s : u"t.opt_type < 0"_s);
    q.contains({u"t.opt_no"_s}, ordersNo);
    if (startDay > 0)
        q.where(u"t.opt_time >= ?"_s, {startDay});
    if (endDay > 0) {
        // A picked range takes its last day whole.
        if (!dateRange.isEmpty())
            q.where(u"t.opt_time < ?"_s, {endDay + 86'400'000});
        else
            q.where(u"t.opt_time <= ?"_s, {endDay});
    }
    q.sortBy(
        orderBy, {{u"opt_time"_s, u"t.opt_time"_s}, {u"opt_no"_s, u"t.opt_no"_s}}, u"t.opt_time"_s, sord != u"asc"_s);
    const auto page = q.page(paging.pageNo, paging.pageSize);
    return Reply::list(withLines(ctx.db(), ctx.companyId, page.rows), page.totalCount);
}

} // namespace

void registerStockRecordActions(QList<ActionSpec> &table)
{
    setHandler(table, u"stock/listStockStream"_s, listStockStream);
}

} // namespace mercavo::server
