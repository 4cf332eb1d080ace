/*
 * Builds the data the sales tests work on, mostly through the same action calls a client makes,
 * and checks the database's kept aggregates against the rows they summarise. Users and memberships
 * are created directly in the database and then signed in, while warehouses, stores and goods are
 * saved through the administrator's ok() calls, which return the new record's id. Each mismatch
 * helper returns an empty string when everything agrees and otherwise describes the first
 * disagreeing key. exportedRows downloads an export's workbook and reads its first sheet with a
 * python3 script.
 */
#pragma once
// A company for the sales tests: its administrator, members with chosen
// codes, a warehouse, goods in 个 and 箱 (12 个) with opening stock, customers.
#include "tests/server/catalogue_fixture.h"

#include "server/domain/setup.h"

#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace mercavo::testing {

// Another user of the company, signed in, holding `codes` of their own.
inline Company addMemberWith(
    TestBackend &b, const Company &co, const QString &user, const QStringList &codes, QString *memberId = nullptr)
{
    // A failure to create the user aborts the whole run through qFatal. The returned Company keeps
    // the company id but carries the new user's uid and token.
    QString error;
    auto uid = server::setup::createUser(b.db(), user, QStringLiteral("correct-horse"), {}, &error);
    if (!uid)
        qFatal("user: %s", qPrintable(error));
    const QString mid = server::setup::addMember(b.db(), co.id, *uid, user, {}, codes);
    // memberId is optional; when given, it receives the new member's id.
    if (memberId)
        *memberId = mid;
    return Company{b, co.id, *uid, b.login(user, QStringLiteral("correct-horse"))};
}

inline QString makeWarehouse(Company &co, const QString &name)
{
    // An empty id asks for a new warehouse, and the returned data is read as its id string.
    return co
        .ok(QStringLiteral("stock/saveWarehouse"), {{QStringLiteral("id"), QString()}, {QStringLiteral("name"), name}})
        .toString();
}

inline QString makeStore(Company &co, const QString &name, const QJsonObject &extra = {})
{
    QJsonObject rec{{QStringLiteral("name"), name}, {QStringLiteral("contact"), QStringLiteral("王五")},
        {QStringLiteral("telephone"), QStringLiteral("13800000000")}};
    // Fields in extra are inserted over the defaults, so they can replace name, contact or
    // telephone.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        rec.insert(it.key(), it.value());
    return co.ok(QStringLiteral("store/saveStore"), rec).toString();
}

// Goods sold by 个 (base) and 箱 of 12, with `stock` 个 in the warehouse at a
// cost of 100 cents each; minimum price per 个 when `minPrice` > 0.
inline QString makeGoods(Company &co, const QString &name, const QString &code, const QString &warehouseId,
    double stock, double minPrice = 0)
{
    // Each SKU uses one value for both price and market price. The 箱 minimum is twelve times the
    // per-个 minimum, so minPrice 0 leaves both at 0.
    auto sku = [&](const QString &unit, double price, double min) {
        return QJsonObject{{QStringLiteral("unit"), unit}, {QStringLiteral("price"), price},
            {QStringLiteral("min_price"), min}, {QStringLiteral("market_price"), price}};
    };
    // The category is saved first, inside the literal, and its id becomes the only entry of cids.
    // Prices are 250 per 个 and 2800 per 箱.
    QJsonObject g{{QStringLiteral("goods_id"), QString()}, {QStringLiteral("name"), name},
        {QStringLiteral("code"), code}, {QStringLiteral("unit"), QStringLiteral("个")},
        {QStringLiteral("cids"),
            QJsonArray{co.ok(QStringLiteral("goods/saveGoodsCategory"),
                             {{QStringLiteral("cid"), QString()},
                                 {QStringLiteral("name"), QString(name + QStringLiteral("类"))},
                                 {QStringLiteral("pid"), QString()}})
                           .toString()}},
        {QStringLiteral("unit_list"),
            QJsonArray{QJsonObject{{QStringLiteral("unit"), QStringLiteral("个")}, {QStringLiteral("scale"), 1}},
                QJsonObject{{QStringLiteral("unit"), QStringLiteral("箱")}, {QStringLiteral("scale"), 12}}}},
        {QStringLiteral("sku_datas"),
            QJsonArray{sku(QStringLiteral("个"), 250, minPrice), sku(QStringLiteral("箱"), 2800, minPrice * 12)}},
        {QStringLiteral("state"), 1}};
    // Opening stock is sent only for a positive count, and always at cost 100.
    if (stock > 0) {
        g.insert(QStringLiteral("stock_datas"),
            QJsonArray{QJsonObject{{QStringLiteral("warehouse_id"), warehouseId}, {QStringLiteral("stock_num"), stock},
                {QStringLiteral("cost_price"), 100}}});
    }
    return co.ok(QStringLiteral("goods/saveGoods"), g).toString();
}

// Whether every stock balance equals the sum of the live movements booked to
// its key (opening stock is a movement too); the first key that does not.
inline QString ledgerMismatch(server::Database &db)
{
    // For each balance row, sums the base counts of lines in live records (state 1) with the same
    // company, warehouse, goods and SKU. Lines add when opt_type is zero or more and subtract
    // otherwise, and COALESCE makes a key with no movements count as 0.
    const auto rows = db.select(QStringLiteral(
        "SELECT b.goods_id, b.sku_id, b.warehouse_id, b.remain_count, "
        "(SELECT COALESCE(SUM(CASE WHEN r.opt_type >= 0 THEN l.base_cnt ELSE -l.base_cnt END), 0) "
        " FROM stock_record_lines l JOIN stock_records r ON r._id = l.record_id "
        " WHERE r.state = 1 AND r.company_id = b.company_id AND r.warehouse_id = b.warehouse_id "
        " AND l.goods_id = b.goods_id AND l.goods_sku_id = b.sku_id) AS booked FROM stock_balances b"));
    for (const server::Row &r : rows) {
        // For example, a balance of 10 with movements +12 and -3 books 9, so it is reported by its
        // goods and warehouse.
        if (r.value(QStringLiteral("remain_count")).toLongLong() != r.value(QStringLiteral("booked")).toLongLong())
            return r.value(QStringLiteral("goods_id")).toString() + QStringLiteral(" in ")
                + r.value(QStringLiteral("warehouse_id")).toString();
    }
    return {};
}

// Whether the kept order counts (document_counts, summed over their slots)
// equal the live orders counted per company, state and settlement state; the
// first group that does not.
inline QString countsMismatch(server::Database &db)
{
    // Both maps use the key company/table/state/settle_state, so they can be compared group by
    // group.
    QMap<QString, qint64> kept, counted;
    auto key = [](const server::Row &r) {
        return QStringList{r.value(QStringLiteral("company_id")).toString(),
            r.value(QStringLiteral("doc_table")).toString(), r.value(QStringLiteral("state")).toString(),
            r.value(QStringLiteral("settle_state")).toString()}
            .join(QLatin1Char('/'));
    };
    // Kept counts are summed over their slots, and groups summing to zero are left out so they
    // match a group with no live orders.
    for (const server::Row &r :
        db.select(QStringLiteral("SELECT company_id, doc_table, state, settle_state, SUM(n) AS n FROM document_counts "
                                 "GROUP BY company_id, doc_table, state, settle_state")))
        if (const qint64 n = r.value(QStringLiteral("n")).toLongLong())
            kept.insert(key(r), n);
    // Live orders are counted directly from both order tables, excluding deleted ones.
    for (const server::Row &r : db.select(QStringLiteral(
             "SELECT company_id, 'sales_orders' AS doc_table, state, settle_state, COUNT(*) AS n FROM sales_orders "
             "WHERE is_deleted = 0 GROUP BY company_id, state, settle_state UNION ALL "
             "SELECT company_id, 'purchase_orders', state, settle_state, COUNT(*) FROM purchase_orders "
             "WHERE is_deleted = 0 GROUP BY company_id, state, settle_state")))
        counted.insert(key(r), r.value(QStringLiteral("n")).toLongLong());
    // The first loop catches groups whose kept sum differs or is missing, since value() gives 0.
    // The second catches kept groups that have no live orders at all.
    for (auto it = counted.cbegin(); it != counted.cend(); ++it)
        if (kept.value(it.key()) != it.value())
            return it.key() + QStringLiteral(": kept %1, counted %2").arg(kept.value(it.key())).arg(it.value());
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        if (!counted.contains(it.key()))
            return it.key() + QStringLiteral(": kept %1, counted 0").arg(it.value());
    return {};
}

// Whether the stock pages' kept counts agree with the balances and goods:
// per warehouse the keys and goods of live goods (made less dropped), and
// per block of creation time at each size the live keys and goods
// (PostgreSQL keeps them per connection: summed over slots). The first
// figure that does not.
inline QString stockCountsMismatch(server::Database &db)
{
    // Maps each row's key to "balances/goods". Rows whose figures are 0/0 are skipped, so an
    // emptied key equals an absent one.
    auto table = [&](const QString &sql, const QStringList &keyColumns) {
        QMap<QString, QString> out;
        for (const server::Row &r : db.select(sql)) {
            const QString figures = r.value(QStringLiteral("balances")).toString() + QLatin1Char('/')
                + r.value(QStringLiteral("goods")).toString();
            QStringList key;
            for (const QString &c : keyColumns)
                key.append(r.value(c).toString());
            if (figures != QStringLiteral("0/0"))
                out.insert(key.join(QLatin1Char('/')), figures);
        }
        return out;
    };
    // On inequality, walks the union of keys in sorted order and reports the lowest differing key.
    // A key missing on one side prints as empty.
    auto compare = [](const QString &what, const QMap<QString, QString> &kept,
                       const QMap<QString, QString> &counted) -> QString {
        if (kept == counted)
            return QString();
        QStringList keys = kept.keys() + counted.keys();
        keys.sort();
        for (const QString &k : std::as_const(keys))
            if (kept.value(k) != counted.value(k))
                return what + QLatin1Char(' ') + k + QStringLiteral(": kept ") + kept.value(k)
                    + QStringLiteral(", counted ") + counted.value(k);
        return QString();
    };
    const QStringList perWarehouse{QStringLiteral("company_id"), QStringLiteral("warehouse_id")};
    // Per warehouse, the kept figure is the counts less the dropped counts. It is set against a
    // live count of balance rows and distinct goods, joined to goods that are not deleted.
    QString off = compare(QStringLiteral("warehouse"),
        table(QStringLiteral("SELECT c.company_id, c.warehouse_id, c.balances - COALESCE(d.balances, 0) AS balances, "
                             "c.goods - COALESCE(d.goods, 0) AS goods FROM (SELECT company_id, warehouse_id, "
                             "SUM(balances) AS balances, SUM(goods) AS goods FROM stock_page_counts "
                             "GROUP BY company_id, warehouse_id) c LEFT JOIN (SELECT company_id, warehouse_id, "
                             "SUM(balances) AS balances, SUM(goods) AS goods FROM stock_page_dropped "
                             "GROUP BY company_id, warehouse_id) d ON d.company_id = c.company_id "
                             "AND d.warehouse_id = c.warehouse_id"),
            perWarehouse),
        table(QStringLiteral("SELECT b.company_id, b.warehouse_id, COUNT(*) AS balances, "
                             "COUNT(DISTINCT b.goods_id) AS goods FROM stock_balances b "
                             "JOIN goods g ON g._id = b.goods_id AND g.is_deleted = 0 "
                             "GROUP BY b.company_id, b.warehouse_id"),
            perWarehouse));
    if (!off.isEmpty())
        return off;
    const QStringList perBlock{QStringLiteral("company_id"), QStringLiteral("level"), QStringLiteral("warehouse_id"),
        QStringLiteral("block")};
    // Per block, the three levels group keys by goods_time in blocks of 1024, 1048576 and
    // 1073741824. For example, goods_time 3000 falls in block 2 at level 1 and block 0 at levels 2
    // and 3.
    return compare(QStringLiteral("block"),
        table(QStringLiteral("SELECT company_id, level, warehouse_id, block, SUM(balances) AS balances, "
                             "SUM(goods) AS goods FROM stock_page_blocks GROUP BY company_id, level, warehouse_id, "
                             "block"),
            perBlock),
        table(QStringLiteral("SELECT k.company_id, l.level, k.warehouse_id, k.goods_time / l.size AS block, "
                             "COUNT(*) AS balances, COUNT(DISTINCT k.goods_id) AS goods FROM stock_page_keys k "
                             "CROSS JOIN (SELECT 1 AS level, 1024 AS size UNION ALL SELECT 2, 1048576 "
                             "UNION ALL SELECT 3, 1073741824) l WHERE k.live = 1 "
                             "GROUP BY k.company_id, l.level, k.warehouse_id, k.goods_time / l.size"),
            perBlock));
}

// The cells of the first sheet of an export's workbook, fetched from its
// link and read with an ordinary zip and XML reader: one list per row.
inline QList<QStringList> exportedRows(TestBackend &b, const HttpAnswer &answer)
{
    const QUrl url(answer.json.value(QStringLiteral("fileUrl")).toString());
    // The link's host is ignored, and its path and encoded query are fetched from the test server
    // directly.
    const std::string path = url.path().toStdString() + "?" + url.query(QUrl::FullyEncoded).toStdString();
    httplib::Client c("127.0.0.1", b.port());
    auto r = c.Get(path);
    // Any failure along the way returns an empty list: the request, the file, or the script not
    // finishing in time.
    if (!r || r->status != 200)
        return {};
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("x.xlsx")));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QByteArray::fromStdString(r->body));
    f.close();
    QProcess py;
    // The script turns each cell reference's letters into a zero-based column (A is 0, AA is 26)
    // so that gaps come out as empty strings. Each cell takes the text of its t elements, or else
    // its v value.
    py.start(QStringLiteral("python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys,json,zipfile,xml.etree.ElementTree as E\n"
                           "z=zipfile.ZipFile(sys.argv[1]); ns='{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'\n"
                           "s=E.fromstring(z.read('xl/worksheets/sheet1.xml'))\n"
                           "rows=[]\n"
                           "def col(r):\n"
                           "  n=0\n"
                           "  for ch in r:\n"
                           "    if ch.isalpha(): n=n*26+ord(ch)-64\n"
                           "  return n-1\n"
                           "for row in s.iter(ns+'row'):\n"
                           "  cells={col(c.get('r')): ''.join(t.text or '' for t in c.iter(ns+'t')) or (c.findtext(ns+'v') or '') for c in row}\n"
                           "  rows.append([cells.get(i,'') for i in range(max(cells)+1 if cells else 0)])\n"
                           "print(json.dumps(rows))"),
            f.fileName()});
    // Waits up to 60 seconds, then turns the JSON printed on stdout into one string list per row.
    if (!py.waitForFinished(60000))
        return {};
    QList<QStringList> out;
    for (const QJsonValue &row : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &c : row.toArray())
            cells.append(c.toString());
        out.append(cells);
    }
    return out;
}

} // namespace mercavo::testing
