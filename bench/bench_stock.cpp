// The stock pages under a large history: one company with 200,000 goods (a
// third with two colours), their balances in three warehouses, and 2,000,000
// stock records with a line each (a third of them outbound, one in fifty
// voided). Each page is asked for page 1 and a deep page, bare and with its
// filters, by one client at a time over loopback; the table gives p50 and p95
// per request.
//   bench_stock [goods] [records] [requests-per-row] [sqlite|postgres|both]
// MERCAVO_BENCH_ONLY=<text> times only the rows whose label holds it.
// PostgreSQL runs in a fresh database of the cluster at MERCAVO_BENCH_PG (or
// MERCAVO_TEST_PG). With MERCAVO_BENCH_REUSE=<dir> the seeded databases are
// kept and a later run of the same sizes only times (see benchkit.h).
#include "benchkit.h"
#include "server/domain/crypto.h"
#include "server/domain/goods.h"
#include "server/domain/goodssearch.h"
#include "server/domain/setup.h"
#include "server/http/httpserver.h"
#include "server/storage/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::server;

namespace {

// Seeds one company's goods, balances and stock records into SQLite and/or PostgreSQL, then times
// the stock pages through the real HTTP server. main passes the sizes to onEngines, which calls
// runEngine once per engine with a URL and whether that database is already seeded. runEngine
// seeds only a fresh database, reads the company and its ids back through find, signs in as the
// bench user, and builds every request body up front. It then times each body with measure, one
// client at a time. kStart and kRecordGapMs are shared: seed derives each record's opt_time from
// them, and runEngine uses them to find the day in the middle of the history.
constexpr qint64 kStart = 1767225600000; // 2026-01-01
constexpr qint64 kRecordGapMs = 10'000; // one record every 10 s

// Zero-padded to 24 lowercase hex digits, so 255 gives "0000000000000000000000ff". hexId in seed
// renders goods numbers in SQL the same way, so each record line's goods_id names a goods row made
// here.
QString goodsId(qint64 n)
{
    return QString::asprintf("%024llx", n);
}

// Goods and balances through multi-row INSERTs; the records and their lines
// made by the database itself from a series. Every insert runs the triggers
// that keep the stock pages' keys and counts and the records' day counts,
// which raise the same few count rows over and over: the seed commits every
// ~50,000 rows (PostgreSQL: every ~5,000), so no count row gathers an
// endless chain of versions inside one transaction. Seeding is set-up, not
// what is measured.
bool seed(Database &db, const QString &company, int goodsCount, qint64 records, QString *error)
{
    // The engine picks the commit sizes, the SQL that makes the number series, the hex function,
    // and the final statistics pass.
    const bool pg = db.engine() == Engine::Postgres;
    const qint64 now = nowMs();
    try {
        // The indexes kept by triggers outgrow SQLite's default page cache.
        if (!pg)
            db.exec(u"PRAGMA cache_size = -1048576"_s);
        // Categories get sort = c, and warehouses are named 1 to 3. find later restores both
        // orders from these columns, so a kept database yields the same ids in the same places.
        QStringList categories, warehouses;
        {
            Transaction tx(db);
            for (int c = 0; c < 20; ++c) {
                categories.append(newId());
                db.exec(u"INSERT INTO goods_categories (_id, company_id, name, pid, sort, create_time, update_time) "
                        "VALUES (?, ?, ?, '', ?, ?, ?)"_s,
                    {categories.last(), company, QString(u"分类"_s + QString::number(c)), c, now, now});
            }
            for (int w = 0; w < 3; ++w) {
                warehouses.append(newId());
                db.exec(u"INSERT INTO warehouses (_id, company_id, name, create_time, update_time) "
                        "VALUES (?, ?, ?, ?, ?)"_s,
                    {warehouses.last(), company, QString(u"仓库"_s + QString::number(w + 1)), now, now});
            }
            // The goods count row is written once with the full goodsCount and state 1, before any
            // goods exist.
            db.exec(u"INSERT INTO goods_counts (company_id, state, n) VALUES (?, 1, ?)"_s, {company, goodsCount});
            tx.commit();
        }
        // Each goods row binds 13 values, so a full batch of 200 binds 2,600 in one INSERT.
        const int batch = 200;
        // On PostgreSQL each row's trigger updates a version of the same
        // count rows, and within one transaction every update walks the
        // versions made before it: there the commits come far more often.
        const int goodsPerCommit = pg ? 2'000 : 15'000; // with their SKUs and balances, ~6,000 or ~45,000 rows
        // Empty until the first batch. Each later commit point closes the open transaction before
        // opening the next, and the one still open after the loop is committed below.
        std::optional<Transaction> tx;
        for (int start = 0; start < goodsCount; start += batch) {
            if (start % goodsPerCommit == 0) {
                if (tx)
                    tx->commit();
                tx.emplace(db);
            }
            QStringList goodsRows, skuRows, stockRows;
            QVariantList goodsArgs, skuArgs, stockArgs;
            // The min cuts the last batch short: with 200,050 goods the final batch holds 50 rows.
            for (int i = start; i < std::min(goodsCount, start + batch); ++i) {
                const QString id = goodsId(i);
                // The model number is i % 977, so the names holding "型号97" are those with model 97
                // or 970 to 976.
                const QString name = u"商品"_s + QString::number(i) + u" 型号"_s + QString::number(i % 977);
                const QString code = QString::number(6900000000000LL + i);
                const QString cat = categories.at(i % categories.size());
                QJsonArray skus, specs;
                // Plain goods keep one balance row with an empty sku_id. Every third goods
                // replaces it with two fresh SKU ids and so gets two balance rows. With 200,000
                // goods that is 66,667 coloured goods and about 266,667 balance rows.
                QStringList skuIds{QString()};
                if (i % 3 == 0) {
                    skuIds.clear();
                    specs.append(QJsonObject{{u"name"_s, u"颜色"_s}, {u"values"_s, QJsonArray{u"红"_s, u"蓝"_s}}});
                    for (const QString &v : {u"红"_s, u"蓝"_s}) {
                        const QString skuId = newId();
                        skuIds.append(skuId);
                        skus.append(QJsonObject{{u"name"_s, v}, {u"skus"_s, QJsonArray{v}}, {u"unit"_s, u"个"_s},
                            {u"price"_s, 250}, {u"sku_id"_s, skuId}, {u"_id"_s, skuId}});
                        skuRows.append(u"(?, ?, ?, ?, '个', ?)"_s);
                        skuArgs << skuId << company << id << v << QString(code + u'-' + v);
                    }
                } else {
                    skus.append(QJsonObject{{u"unit"_s, u"个"_s}, {u"price"_s, 250}});
                }
                const QString text = goods::searchText(name, code);
                goodsRows.append(u"(?, ?, ?, ?, ?, ?, '个', ?, ?, ?, 2500, ?, ?, ?, ?)"_s);
                // cids is a one-element JSON array holding the same category as cid, chosen
                // round-robin from the 20 categories.
                goodsArgs << id << company << name << code << QString(u"[\""_s + cat + u"\"]"_s) << cat
                          << QString::fromUtf8(QJsonDocument(specs).toJson(QJsonDocument::Compact))
                          << QString::fromUtf8(QJsonDocument(skus).toJson(QJsonDocument::Compact))
                          << u"[{\"unit\":\"个\",\"scale\":1}]"_s << text << goodssearch::pieces(text) << now + i
                          << now + i;
                // Every balance of goods i sits in warehouse i % 3, which is the same rule the
                // records use below. remain_count is (100 + i % 400) × 10,000, so i = 5 gives
                // 1,050,000.
                for (const QString &sku : std::as_const(skuIds)) {
                    stockRows.append(u"(?, ?, ?, ?, ?, 1200, ?)"_s);
                    stockArgs << company << id << sku << warehouses.at(i % 3) << qint64(100 + i % 400) * 10000 << now;
                }
            }
            db.exec(
                u"INSERT INTO goods (_id, company_id, name, code, cids, cid, unit, spec_list, sku_datas, unit_list, "
                "price, search_text, search_pieces, create_time, update_time) VALUES "_s
                    + goodsRows.join(u", "_s),
                goodsArgs);
            // A batch can hold no coloured goods, for example a one-row last batch whose index is
            // 1 more than a multiple of 3. An INSERT with no VALUES rows would not be valid SQL,
            // so the statement is skipped.
            if (!skuRows.isEmpty())
                db.exec(u"INSERT INTO goods_skus (sku_id, company_id, goods_id, name, unit, code) VALUES "_s
                        + skuRows.join(u", "_s),
                    skuArgs);
            db.exec(u"INSERT INTO stock_balances (company_id, goods_id, sku_id, warehouse_id, remain_count, "
                    "cost_price, update_time) VALUES "_s
                    + stockRows.join(u", "_s),
                stockArgs);
        }
        if (tx)
            tx->commit();
        // Ends the goods transaction object before the record chunks open transactions of their
        // own.
        tx.reset();

        // Records 0 .. n-1: every third outbound, one in fifty voided, in the
        // warehouse of their goods; each chunk of 50,000 with its lines in a
        // transaction of its own.
        const QString series = pg ? u"SELECT x FROM generate_series(CAST(? AS BIGINT), CAST(? AS BIGINT) - 1) AS s(x)"_s
                                  : u"WITH RECURSIVE s(x) AS (SELECT ? UNION ALL SELECT x + 1 FROM s WHERE x < ? - 1) "
                                    "SELECT x FROM s"_s;
        // Produces SQL text, not a value. Record ids are 1,000,000,000 + x and line ids are
        // 3,000,000,000 + x, so the two ranges stay apart while records stays below 2,000,000,000.
        // Each line's record_id is built with the same expression as its record's _id.
        auto hexId = [&](const QString &n) -> QString {
            return pg ? QString(u"lpad(to_hex("_s + n + u"), 24, '0')"_s) : QString(u"printf('%024x', "_s + n + u')');
        };
        // Record x touches goods (x × 7919) mod goodsCount, which spreads records across the
        // goods: x = 1 with 200,000 goods gives goods 7919. The warehouse CASE takes this result
        // mod 3, matching the balances' i % 3, and its three parameters are bound to warehouses 0,
        // 1 and 2.
        const QString goodsOf = u"(x * 7919) % "_s + QString::number(goodsCount);
        const QString wh = u"CASE ("_s + goodsOf + u") % 3 WHEN 0 THEN ? WHEN 1 THEN ? ELSE ? END"_s;
        // At 2,000,000 records this makes 40 transactions on SQLite and 400 on PostgreSQL.
        const qint64 chunk = pg ? 5'000 : 50'000;
        for (qint64 lo = 0; lo < records; lo += chunk) {
            const qint64 hi = std::min(records, lo + chunk);
            Transaction chunkTx(db);
            // Parameters bind in text order, so lo and hi come last because the series is in the
            // FROM clause. Both forms of the series yield lo through hi - 1. Record x has opt_time
            // kStart + x × 10,000, is outbound ('CKD', type -1) when x % 3 = 0 and inbound ('RKD',
            // type 2) otherwise, and is voided when x % 50 = 0. So x = 7 gets opt_no
            // RKD20000000007, and x = 0 is both outbound and voided.
            db.exec(u"INSERT INTO stock_records (_id, company_id, opt_no, opt_time, opt_type, warehouse_id, "
                    "warehouse_name, goods_total_count, goods_total_money, total_price, state, create_uname, "
                    "create_time, update_time) SELECT "_s
                    + hexId(u"1000000000 + x"_s)
                    + u", ?, CASE WHEN x % 3 = 0 THEN 'CKD' ELSE 'RKD' END || CAST(20000000000 + x AS TEXT), "
                      "? + x * ?, CASE WHEN x % 3 = 0 THEN -1 ELSE 2 END, "_s
                    + wh
                    + u", '仓库', 100, 25000, 25000, CASE WHEN x % 50 = 0 THEN -1 ELSE 1 END, '基准', ?, ? FROM ("_s
                    + series + u") q"_s,
                {company, kStart, kRecordGapMs, warehouses.at(0), warehouses.at(1), warehouses.at(2), now, now, lo,
                    hi});
            // Exactly one line per record, always line_no 0, with the same constant quantities and
            // prices.
            db.exec(
                u"INSERT INTO stock_record_lines (_id, company_id, record_id, line_no, goods_id, goods_no, "
                "goods_name, goods_unit, goods_cnt, goods_price, total_money, scale, base_cnt, cost_price) SELECT "_s
                    + hexId(u"3000000000 + x"_s) + u", ?, "_s + hexId(u"1000000000 + x"_s) + u", 0, "_s + hexId(goodsOf)
                    + u", '', '商品', '个', 100, 250, 25000, 100, 10000, 1200 FROM ("_s + series + u") q"_s,
                {company, lo, hi});
            chunkTx.commit();
        }
        // Refreshes planner statistics after the bulk load so the timed queries plan against the
        // seeded sizes.
        if (pg) {
            db.exec(u"VACUUM ANALYZE"_s);
        } else {
            db.exec(u"ANALYZE"_s);
        }
    } catch (const DbError &e) {
        *error = e.message;
        return false;
    }
    return true;
}

// What a run reads from a seeded database, fresh or kept from an earlier
// run: the bench user's company, its warehouses (仓库1..3) and categories in
// the order they were made.
bool find(Database &db, QString *company, QStringList *warehouses, QStringList *categories, QString *error)
{
    // Looks up the company through the 'bench' user that runEngine creates, so fresh and kept
    // databases are found the same way.
    auto row = db.selectOne(u"SELECT m.company_id FROM members m JOIN users u ON u._id = m.uid "
                            "WHERE u.username = 'bench' AND m.is_deleted = 0"_s);
    if (!row) {
        *error = u"no bench company"_s;
        return false;
    }
    *company = row->value(u"company_id"_s).toString();
    for (const Row &w : db.select(u"SELECT _id FROM warehouses WHERE company_id = ? ORDER BY name"_s, {*company}))
        warehouses->append(w.value(u"_id"_s).toString());
    for (const Row &c : db.select(u"SELECT _id FROM goods_categories WHERE company_id = ? ORDER BY sort"_s, {*company}))
        categories->append(c.value(u"_id"_s).toString());
    // Any other count means the database was not seeded by this program's seed, and the positional
    // indexes used by runEngine would be wrong.
    if (warehouses->size() != 3 || categories->size() != 20) {
        *error = u"the bench company is not seeded as expected"_s;
        return false;
    }
    return true;
}

// The figures of one table row. The latencies are in milliseconds and cover only the timed
// requests.
struct Figures {
    double p50 = 0;
    double p95 = 0;
    long rows = 0; // totalCount; -1: refused as expected
    long errors = 0;
};

// `refused`: the request is expected to be refused with invalid-param (a
// search too broad to answer), which is then no error.
Figures measure(int port, const std::string &token, const std::string &body, int requests, bool refused = false)
{
    // One keep-alive connection per row, so connection set-up stays out of every timing after the
    // first. The 120 s read timeout leaves room for slow deep pages.
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    c.set_read_timeout(120, 0);
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    Figures f;
    std::vector<double> lat;
    // Two extra requests run first. Their latencies are dropped, but the first answer still
    // supplies the match count. If that first answer fails, rows stays 0.
    for (int i = 0; i < requests + 2; ++i) {
        QElapsedTimer t;
        t.start();
        auto r = c.Post("/v1/functions/dorvi", auth, body, "application/json");
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // The check is a plain substring search on the raw body, not a JSON parse.
        const char *expected = refused ? "\"errCode\":\"invalid-param\"" : "\"errCode\":0";
        if (!r || r->status != 200 || r->body.find(expected) == std::string::npos) {
            ++f.errors;
            if (f.errors == 1)
                std::fprintf(stderr, "%s\n", r ? r->body.substr(0, 300).c_str() : "no answer");
        } else if (i == 0 && refused) {
            f.rows = -1;
        } else if (i == 0) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
            f.rows = long(o.value(u"totalCount"_s).toDouble());
        }
        if (i >= 2) // the first two warm the caches
            lat.push_back(ms);
    }
    std::sort(lat.begin(), lat.end());
    // Both figures are nearest-rank. With 40 timed requests, p50 is element 20 and p95 is element
    // min(39, 38) = 38 of the sorted list.
    f.p50 = lat[lat.size() / 2];
    f.p95 = lat[std::min(lat.size() - 1, size_t(double(lat.size()) * 0.95))];
    return f;
}

// The envelope every function call posts: the action, its data object, and the company id.
std::string call(const QString &action, const QJsonObject &data, const QString &company)
{
    return QJsonDocument(QJsonObject{{u"action"_s, action}, {u"data"_s, data}, {u"companyId"_s, company}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

int runEngine(const QString &engine, const QString &url, bool seeded, int goodsCount, qint64 records, int requests)
{
    QString error;
    Database db(*DbUrl::parse(url, &error));
    if (!db.open(&error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(engine), qPrintable(error));
        return 1;
    }
    // The timer also runs when nothing is seeded, but its reading is printed only after a fresh
    // seed.
    QElapsedTimer seedTimer;
    seedTimer.start();
    if (!seeded) {
        // The username and password here must match both find's query and the sign-in request
        // below.
        auto made = setup::createCompany(db, u"基准公司"_s, u"bench"_s, u"bench-password"_s, &error);
        if (!made || !seed(db, made->companyId, goodsCount, records, &error)) {
            std::fprintf(stderr, "seed: %s\n", qPrintable(error));
            return 1;
        }
    }
    const double seedSeconds = double(seedTimer.elapsed()) / 1000;
    QString co;
    QStringList warehouses, categories;
    if (!find(db, &co, &warehouses, &categories, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(engine), qPrintable(error));
        return 1;
    }

    ServerConfig config;
    config.dbUrl = url;
    config.quiet = true;
    HttpServer server(config);
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    httplib::Client login("127.0.0.1", server.port());
    auto res = login.Post("/v1/objects/uni-id-co/login",
        R"({"username":"bench","password":"bench-password","captcha":""})", "application/json");
    const QJsonObject answer
        = QJsonDocument::fromJson(QByteArray::fromStdString(res ? res->body : std::string())).object();
    // The bearer token is read from newToken.token, and an empty token stops the run before
    // anything is timed.
    const std::string token = answer.value(u"newToken"_s).toObject().value(u"token"_s).toString().toStdString();
    if (token.empty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // Every page starts from pageNo, pageSize and totalCount 0. Keys from extra are inserted
    // afterwards, so they override these.
    auto page = [&](const QString &action, int pageNo, int pageSize, const QJsonObject &extra) {
        QJsonObject d{{u"pageNo"_s, pageNo}, {u"pageSize"_s, pageSize}, {u"totalCount"_s, 0}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            d.insert(it.key(), it.value());
        return call(action, d, co);
    };
    // The unfiltered request still sends each filter, as an empty string.
    const QJsonObject bare{{u"cid"_s, u""_s}, {u"keyword"_s, u""_s}, {u"warehouseId"_s, u""_s}};
    const QJsonObject oneWarehouse{{u"warehouseId"_s, warehouses.at(1)}};
    const QJsonObject oneCategory{{u"cid"_s, categories.at(3)}};
    const QJsonObject keyword{{u"keyword"_s, u"型号97"_s}};
    const QJsonObject stream{{u"needDetail"_s, false}, {u"isPaging"_s, true}, {u"orderBy"_s, u"opt_time"_s},
        {u"sord"_s, u"desc"_s}, {u"direction"_s, u""_s}, {u"ordersNo"_s, u""_s}, {u"dateRange"_s, QJsonArray()}};
    // Takes o by value, so the shared stream object is not changed. Keys from more replace those
    // already in o.
    auto with = [](QJsonObject o, const QJsonObject &more) {
        for (auto it = more.begin(); it != more.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    };
    const qint64 day = 86'400'000;
    // The day boundary nearest below the middle record, counted in whole days from kStart. With
    // 2,000,000 records the middle is 10,000,000,000 ms in, and whole days give 115 × 86,400,000 =
    // 9,936,000,000 ms. Such a day holds 86,400,000 / 10,000 = 8,640 records.
    const qint64 midDay = kStart + (records * kRecordGapMs / 2) / day * day;
    // The deep page numbers scale with the share of rows each filter keeps. One warehouse keeps a
    // third and one category a twentieth. SKU rows are about 4/3 of the goods, and outbound
    // records are a third. With the defaults, goodsDeep is 5,000 and recordsDeep is 83,333.
    const int goodsDeep = goodsCount / 20 / 2; // the middle page of 20
    const int recordsDeep = int(records / 12 / 2); // the middle page of 12
    const QList<QPair<QString, std::string>> runs{
        {u"listGoods page 1"_s, page(u"stock/listGoods"_s, 1, 20, bare)},
        {u"listGoods middle page"_s, page(u"stock/listGoods"_s, goodsDeep, 20, bare)},
        {u"listGoods last page"_s, page(u"stock/listGoods"_s, goodsCount / 20, 20, bare)},
        {u"listGoods warehouse, page 1"_s, page(u"stock/listGoods"_s, 1, 20, oneWarehouse)},
        {u"listGoods warehouse, middle page"_s, page(u"stock/listGoods"_s, goodsDeep / 3, 20, oneWarehouse)},
        {u"listGoods category, page 1"_s, page(u"stock/listGoods"_s, 1, 20, oneCategory)},
        {u"listGoods category, middle page"_s, page(u"stock/listGoods"_s, goodsDeep / 20, 20, oneCategory)},
        {u"listGoods keyword 型号97, page 1"_s, page(u"stock/listGoods"_s, 1, 20, keyword)},
        {u"listGoodsSkuData page 1"_s, page(u"stock/listGoodsSkuData"_s, 1, 20, bare)},
        {u"listGoodsSkuData middle page"_s, page(u"stock/listGoodsSkuData"_s, goodsDeep * 4 / 3, 20, bare)},
        {u"listGoodsSkuData warehouse, page 1"_s, page(u"stock/listGoodsSkuData"_s, 1, 20, oneWarehouse)},
        {u"listGoodsSkuData warehouse, middle page"_s,
            page(u"stock/listGoodsSkuData"_s, goodsDeep * 4 / 9, 20, oneWarehouse)},
        {u"listGoodsSkuData category, page 1"_s, page(u"stock/listGoodsSkuData"_s, 1, 20, oneCategory)},
        {u"listGoodsSkuData category, middle page"_s,
            page(u"stock/listGoodsSkuData"_s, goodsDeep * 4 / 3 / 20, 20, oneCategory)},
        {u"listGoodsSkuData keyword 型号97, page 1"_s, page(u"stock/listGoodsSkuData"_s, 1, 20, keyword)},
        {u"listStockStream page 1"_s, page(u"stock/listStockStream"_s, 1, 12, stream)},
        {u"listStockStream middle page"_s, page(u"stock/listStockStream"_s, recordsDeep, 12, stream)},
        {u"listStockStream out, page 1"_s,
            page(u"stock/listStockStream"_s, 1, 12, with(stream, {{u"direction"_s, -1}}))},
        {u"listStockStream out, middle page"_s,
            page(u"stock/listStockStream"_s, recordsDeep / 3, 12, with(stream, {{u"direction"_s, -1}}))},
        {u"listStockStream one day, page 1"_s,
            page(u"stock/listStockStream"_s, 1, 12,
                with(stream, {{u"dateRange"_s, QJsonArray{1, 2}}, {u"startDay"_s, midDay}, {u"endDay"_s, midDay}}))},
        {u"listStockStream by number, page 1"_s,
            page(u"stock/listStockStream"_s, 1, 12, with(stream, {{u"ordersNo"_s, u"20000123456"_s}}))},
        {u"listStockStream by part 0001234, page 1"_s,
            page(u"stock/listStockStream"_s, 1, 12, with(stream, {{u"ordersNo"_s, u"0001234"_s}}))},
        {u"listStockStream by 2 characters, one day"_s,
            page(u"stock/listStockStream"_s, 1, 12,
                with(stream,
                    {{u"ordersNo"_s, u"12"_s}, {u"dateRange"_s, QJsonArray{1, 2}}, {u"startDay"_s, midDay},
                        {u"endDay"_s, midDay}}))},
        {u"listStockStream by common part, one day"_s,
            page(u"stock/listStockStream"_s, 1, 12,
                with(stream,
                    {{u"ordersNo"_s, u"RKD2000"_s}, {u"dateRange"_s, QJsonArray{1, 2}}, {u"startDay"_s, midDay},
                        {u"endDay"_s, midDay}}))},
    };
    // Searches too broad to answer: refused at once.
    const QList<QPair<QString, std::string>> refusals{
        {u"listStockStream by 2 characters (refused)"_s,
            page(u"stock/listStockStream"_s, 1, 12, with(stream, {{u"ordersNo"_s, u"12"_s}}))},
        {u"listStockStream by common part (refused)"_s,
            page(u"stock/listStockStream"_s, 1, 12, with(stream, {{u"ordersNo"_s, u"RKD2000"_s}}))},
    };
    // The seeding time appears only when this run did the seeding.
    if (seeded)
        std::printf("\n%s: %d goods, %lld records (seeded before), 1 client, %d requests per row\n", qPrintable(engine),
            goodsCount, records, requests);
    else
        std::printf("\n%s: %d goods, %lld records (seeded in %.1f s), 1 client, %d requests per row\n",
            qPrintable(engine), goodsCount, records, seedSeconds, requests);
    std::printf("%-42s | %9s | %8s | %8s | %s\n", "operation", "matches", "p50 ms", "p95 ms", "errors");
    // MERCAVO_BENCH_ONLY=<part of a label> times only the rows naming it.
    const QString only = qEnvironmentVariable("MERCAVO_BENCH_ONLY");
    // Every row gets a fresh client from measure, and rows run strictly one after another.
    for (const auto &[label, body] : runs) {
        if (!only.isEmpty() && !label.contains(only))
            continue;
        const Figures f = measure(server.port(), token, body, requests);
        std::printf("%-42s | %9ld | %8.2f | %8.2f | %ld\n", qPrintable(label), f.rows, f.p50, f.p95, f.errors);
        std::fflush(stdout);
    }
    // Refusal rows print "refused" instead of a count. Any answer that is not the expected
    // invalid-param is counted as an error.
    for (const auto &[label, body] : refusals) {
        if (!only.isEmpty() && !label.contains(only))
            continue;
        const Figures f = measure(server.port(), token, body, requests, true);
        std::printf("%-42s | %9s | %8.2f | %8.2f | %ld\n", qPrintable(label), "refused", f.p50, f.p95, f.errors);
        std::fflush(stdout);
    }
    // The load average is read from the Linux proc file and is skipped where the file cannot be
    // opened.
    QFile load(u"/proc/loadavg"_s);
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readLine().constData());
    server.stop();
    return 0;
}

} // namespace

// Arguments are positional and read with atoi/atoll, and each missing one takes the default shown.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int goodsCount = argc > 1 ? std::atoi(argv[1]) : 200000;
    const qint64 records = argc > 2 ? std::atoll(argv[2]) : 2000000;
    const int requests = argc > 3 ? std::atoi(argv[3]) : 40;
    const QString which = argc > 4 ? QString::fromLocal8Bit(argv[4]) : u"both"_s;
    std::printf("bench_stock: %d cores\n", int(std::thread::hardware_concurrency()));
    // The name onEngines receives contains both sizes, so a kept database is reused only by a run
    // with the same goods and record counts.
    return mercavo::bench::onEngines(which, u"stock-"_s + QString::number(goodsCount) + u'-' + QString::number(records),
        [&](const QString &engine, const QString &url, bool seeded) {
            return runEngine(engine, url, seeded, goodsCount, records, requests);
        });
}
