// The goods list under load: one company with 200,000 goods (a third with
// SKUs, each goods with stock in one of three warehouses), served over
// loopback by 8 keep-alive clients. Measures "goods/list" page 1 without and
// with a keyword (1, 2 and 3+ characters from the middle of names, and a
// fragment of the number), with showStock, and "goods/getGoodsByCode".
//   bench_catalogue [goods] [seconds-per-run] [sqlite|postgres|both]
// PostgreSQL runs in a database of the cluster at MERCAVO_BENCH_PG (or
// MERCAVO_TEST_PG). With MERCAVO_BENCH_REUSE=<dir> the seeded databases are
// kept (see benchkit.h onEngines) and a later run with the same number of
// goods only times the requests.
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
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::server;

namespace {

// Results of one load() run. rps is completed requests per wall-clock second across all clients.
// p50 and p99 are latencies in ms taken from the sorted list of all requests. errors counts
// answers that failed, were not status 200, or lacked "errCode":0 in the body.
struct Figures {
    double rps = 0;
    double p50 = 0;
    double p99 = 0;
    long errors = 0;
    long rows = 0; // totalCount of the first answer
    double cold = 0; // the slowest first request of a body, alone (ms)
};

// A goods name is maker + kind + ' ' + size + " 型号" + index. That gives 16 × 24 × 8 = 3072 leading
// texts, and the trailing index keeps every name distinct. The keyword runs search for kinds from
// kKinds (可乐, 毛巾, 绿茶, …) or fragments of them.
const QStringList kMakers{u"可口"_s, u"百事"_s, u"康师傅"_s, u"统一"_s, u"农夫"_s, u"怡宝"_s, u"娃哈哈"_s, u"蒙牛"_s,
                          u"伊利"_s, u"洁柔"_s, u"维达"_s, u"心相印"_s, u"金龙鱼"_s, u"海天"_s, u"李锦记"_s, u"老干妈"_s};
const QStringList kKinds{u"可乐"_s, u"雪碧"_s, u"绿茶"_s, u"红茶"_s, u"矿泉水"_s, u"纯净水"_s, u"牛奶"_s, u"酸奶"_s,
                         u"毛巾"_s, u"纸巾"_s, u"卷纸"_s, u"食用油"_s, u"酱油"_s, u"蚝油"_s, u"辣酱"_s, u"方便面"_s,
                         u"饼干"_s, u"薯片"_s, u"巧克力"_s, u"口香糖"_s, u"洗衣液"_s, u"牙膏"_s, u"香皂"_s, u"洗发水"_s};
const QStringList kSizes{u"330ml"_s, u"500ml"_s, u"1.5L"_s, u"250g"_s, u"500g"_s, u"1kg"_s, u"家庭装"_s, u"礼盒装"_s};

// Rows go in through multi-row INSERTs of a few hundred rows, committed every
// few thousand goods: seeding is set-up, not what is measured. One giant
// transaction made PostgreSQL walk ever longer chains of row versions, as
// the kept per-warehouse counts are updated for every balance row. Stock
// balances are written straight into the balance table for the same reason.
bool seed(Database &db, const QString &company, int count, QString *error)
{
    // The fixed seed makes the names and stock amounts the same on every run for the same count.
    // Ids still come from newId and differ between runs.
    QRandomGenerator rng(42);
    const QString cat = newId();
    const qint64 now = nowMs();
    QStringList warehouses;
    try {
        // Held in an optional so the transaction can be committed and replaced in place with a
        // fresh one every perCommit goods.
        std::optional<Transaction> tx(std::in_place, db);
        db.exec(u"INSERT INTO goods_categories (_id, company_id, name, pid, sort, create_time, update_time) VALUES (?, ?, '默认', '', 1, ?, ?)"_s,
                {cat, company, now, now});
        for (int w = 0; w < 3; ++w) {
            warehouses.append(newId());
            db.exec(u"INSERT INTO warehouses (_id, company_id, name, create_time, update_time) VALUES (?, ?, ?, ?, ?)"_s,
                    {warehouses.last(), company, QString(u"仓库"_s + QString::number(w + 1)), now, now});
        }
        // perCommit must be a multiple of batch, because the commit test only sees multiples of
        // batch. With 2000 and 200, commits happen before starts 2000, 4000, …, which is once
        // every ten batches.
        const int perCommit = 2000;
        const int batch = 200;
        for (int start = 0; start < count; start += batch) {
            if (start > 0 && start % perCommit == 0) {
                tx->commit();
                tx.emplace(db);
            }
            QStringList goodsRows, skuRows, stockRows;
            QVariantList goodsArgs, skuArgs, stockArgs;
            // The last batch can be short. For example, with count 200,050 the final batch covers
            // i = 200,000 to 200,049.
            for (int i = start; i < std::min(count, start + batch); ++i) {
                const QString id = newId();
                const QString name = kMakers.at(rng.bounded(kMakers.size())) + kKinds.at(rng.bounded(kKinds.size()))
                                     + u' ' + kSizes.at(rng.bounded(kSizes.size())) + u" 型号"_s + QString::number(i);
                // Codes are 6900000000000 + i, 13 digits. Goods 1234 gets 6900000001234, which
                // contains the "0001234" keyword fragment. getGoodsByCode below builds its codes
                // the same way.
                const QString code = QString::number(6900000000000LL + i);
                // Every goods with i % 3 == 0 gets two SKUs, one per colour. For 200,000 goods
                // that is 66,667 goods with two SKU rows and 133,333 with one, so 266,667
                // goods_skus rows.
                const bool withSkus = i % 3 == 0;
                QJsonArray skus, specs;
                if (withSkus) {
                    specs.append(QJsonObject{{u"name"_s, u"颜色"_s}, {u"values"_s, QJsonArray{u"红"_s, u"蓝"_s}}});
                    for (const QString &v : {u"红"_s, u"蓝"_s}) {
                        const QString skuId = newId();
                        skus.append(QJsonObject{{u"name"_s, v}, {u"skus"_s, QJsonArray{v}}, {u"unit"_s, u"个"_s},
                                                {u"price"_s, 250}, {u"sku_id"_s, skuId}, {u"_id"_s, skuId}});
                        // Five placeholders here match the five values pushed on the next line.
                        // The single-SKU row below binds three values and fixes the rest as
                        // literals.
                        skuRows.append(u"(?, ?, ?, ?, '个', ?)"_s);
                        skuArgs << skuId << company << id << v << QString(code + u'-' + v);
                    }
                } else {
                    const QString skuId = newId();
                    skus.append(QJsonObject{{u"unit"_s, u"个"_s}, {u"price"_s, 250}, {u"sku_id"_s, skuId}, {u"_id"_s, skuId}});
                    skuRows.append(u"(?, ?, ?, '', '个', '')"_s);
                    skuArgs << skuId << company << id;
                }
                // search_text and search_pieces are filled through the domain helpers, so the
                // seeded rows carry the same search columns the helpers produce.
                const QString text = goods::searchText(name, code);
                // There are 13 placeholders for 15 columns; unit ('个') and price (2500) are
                // literals. The 13 values appended next must stay in this column order.
                // create_time and update_time are now + i, so every goods has a distinct,
                // increasing time.
                goodsRows.append(u"(?, ?, ?, ?, ?, ?, '个', ?, ?, ?, 2500, ?, ?, ?, ?)"_s);
                goodsArgs << id << company << name << code << QString(u"[\""_s + cat + u"\"]"_s) << cat
                          << QString::fromUtf8(QJsonDocument(specs).toJson(QJsonDocument::Compact))
                          << QString::fromUtf8(QJsonDocument(skus).toJson(QJsonDocument::Compact))
                          << u"[{\"unit\":\"个\",\"scale\":1}]"_s << text << goodssearch::pieces(text) << now + i
                          << now + i;
                // Each goods gets one balance row, on an empty sku_id, in warehouse i % 3, so each
                // warehouse holds a third of the goods. bounded(1, 500) draws from 1 to 499; a
                // draw of 37 stores remain_count 370000.
                stockRows.append(u"(?, ?, '', ?, ?, 1200, ?)"_s);
                stockArgs << company << id << warehouses.at(i % 3) << qint64(rng.bounded(1, 500)) * 10000 << now;
            }
            db.exec(u"INSERT INTO goods (_id, company_id, name, code, cids, cid, unit, spec_list, sku_datas, unit_list, "
                    "price, search_text, search_pieces, create_time, update_time) VALUES "_s
                        + goodsRows.join(u", "_s),
                    goodsArgs);
            db.exec(u"INSERT INTO goods_skus (sku_id, company_id, goods_id, name, unit, code) VALUES "_s + skuRows.join(u", "_s),
                    skuArgs);
            db.exec(u"INSERT INTO stock_balances (company_id, goods_id, sku_id, warehouse_id, remain_count, cost_price, update_time) VALUES "_s
                        + stockRows.join(u", "_s),
                    stockArgs);
        }
        // goods_counts is rebuilt from the goods table inside the same transaction, one row per
        // state. Deleting first keeps an existing row for this company from being counted twice.
        db.exec(u"DELETE FROM goods_counts WHERE company_id = ?"_s, {company});
        db.exec(u"INSERT INTO goods_counts (company_id, state, n) SELECT company_id, state, COUNT(*) FROM goods "
                "WHERE company_id = ? AND is_deleted = 0 GROUP BY company_id, state"_s,
                {company});
        tx->commit();
        // ANALYZE runs after the final commit so the planner sees the seeded sizes before any
        // request is timed. On SQLite the bare form covers every table; on PostgreSQL the three
        // seeded tables are named one by one.
        db.exec(db.engine() == Engine::Sqlite ? u"ANALYZE"_s : u"ANALYZE goods"_s);
        if (db.engine() == Engine::Postgres) {
            db.exec(u"ANALYZE goods_skus"_s);
            db.exec(u"ANALYZE stock_balances"_s);
        }
    } catch (const DbError &e) {
        *error = e.message;
        return false;
    }
    return true;
}

// Sends the bodies round-robin from `clients` threads over keep-alive connections for `seconds`,
// then turns the gathered latencies into Figures.
Figures load(int port, const std::string &token, const std::vector<std::string> &bodies, int clients, double seconds)
{
    // Each thread pushes only into its own lat[i], so recording needs no lock. The vectors are
    // merged only after every thread has joined.
    std::vector<std::vector<double>> lat(clients);
    std::atomic<long> errors{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    Figures f;
    {
        // Each distinct request once, alone, before the timed run: the
        // slowest of these is the first search of a keyword (its count is
        // then kept), which the timed run would otherwise meet 8 at a time.
        httplib::Client c("127.0.0.1", port);
        // At most the first 8 bodies are warmed; a run never has more than 8 here (getGoodsByCode
        // has 64). cold keeps the slowest of these warm-up requests.
        for (size_t i = 0; i < std::min<size_t>(bodies.size(), 8); ++i) {
            QElapsedTimer t;
            t.start();
            auto r = c.Post("/v1/functions/dorvi", auth, bodies.at(i), "application/json");
            f.cold = std::max(f.cold, double(t.nsecsElapsed()) / 1e6);
            // rows comes from the first answer only. It is totalCount when present, 1 when there
            // is only data (a single goods from getGoodsByCode), and 0 when the request failed.
            if (r && i == 0) {
                const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
                f.rows = o.contains(u"totalCount"_s) ? long(o.value(u"totalCount"_s).toDouble())
                                                     : (o.contains(u"data"_s) ? 1 : 0);
            }
        }
    }
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            c.set_read_timeout(60, 0);
            // Thread i starts at body i. With three keywords and 8 clients, threads 0, 3 and 6
            // begin with the first keyword, so the keywords run concurrently from the start.
            size_t n = size_t(i);
            while (!stop.load(std::memory_order_relaxed)) {
                QElapsedTimer t;
                t.start();
                auto r = c.Post("/v1/functions/dorvi", auth, bodies.at(n++ % bodies.size()), "application/json");
                // A failed request still records its latency, so errors are counted in rps and in
                // the percentiles too.
                if (!r || r->status != 200 || r->body.find("\"errCode\":0") == std::string::npos)
                    errors.fetch_add(1);
                lat[i].push_back(double(t.nsecsElapsed()) / 1e6);
            }
        });
    }
    // The stop flag is read relaxed, so each thread finishes the request it has in flight. elapsed
    // is therefore measured after the joins and can exceed `seconds` slightly.
    std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
    stop = true;
    for (auto &t : threads)
        t.join();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    std::vector<double> all;
    for (auto &v : lat)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    f.errors = errors.load();
    if (!all.empty()) {
        f.rps = double(all.size()) / elapsed;
        f.p50 = all[all.size() / 2];
        // The p99 index is floor(0.99·n): 10,000 latencies give index 9,900, and 50 give index 49.
        // The min keeps the index inside the vector.
        f.p99 = all[std::min(all.size() - 1, size_t(double(all.size()) * 0.99))];
    }
    return f;
}

// Builds the compact JSON body {action, data, companyId} that load() posts to /v1/functions/dorvi.
std::string call(const QString &action, const QJsonObject &data, const QString &company)
{
    return QJsonDocument(QJsonObject{{u"action"_s, action}, {u"data"_s, data}, {u"companyId"_s, company}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Returns 1 on any failure before measuring: open, finding or creating the company, seeding,
// starting the server, or signing in. It returns 0 after all runs.
int runEngine(const QString &engine, const QString &url, bool seeded, int count, double seconds)
{
    QString error;
    Database db(*DbUrl::parse(url, &error));
    if (!db.open(&error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(engine), qPrintable(error));
        return 1;
    }
    QString co;
    double seedSeconds = 0;
    // A kept database is recognised only through the member whose user is named "bench", so it
    // must have been seeded by this program.
    if (seeded) {
        // A kept database: the bench user's company holds the goods.
        const auto found = db.selectOne(u"SELECT m.company_id FROM members m JOIN users u ON u._id = m.uid "
                                        "WHERE u.username = 'bench'"_s);
        if (!found) {
            std::fprintf(stderr, "%s: the kept database has no bench company\n", qPrintable(engine));
            return 1;
        }
        co = found->value(u"company_id"_s).toString();
    } else {
        // The credentials given here are the ones the sign-in below posts. Seeding time is
        // measured only on this path and printed in the header.
        auto made = setup::createCompany(db, u"基准公司"_s, u"bench"_s, u"bench-password"_s, &error);
        if (!made) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        co = made->companyId;
        QElapsedTimer seedTimer;
        seedTimer.start();
        if (!seed(db, co, count, &error)) {
            std::fprintf(stderr, "seed: %s\n", qPrintable(error));
            return 1;
        }
        seedSeconds = double(seedTimer.elapsed()) / 1000;
    }

    ServerConfig config;
    config.dbUrl = url;
    config.quiet = true;
    // 16 server threads, twice the 8 clients used by default.
    config.threads = 16;
    HttpServer server(config);
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    httplib::Client login("127.0.0.1", server.port());
    auto res = login.Post("/v1/objects/uni-id-co/login", R"({"username":"bench","password":"bench-password","captcha":""})",
                          "application/json");
    // With no response or an unexpected answer, the lookups yield an empty token and the run
    // stops.
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(res ? res->body : std::string())).object();
    const std::string token = answer.value(u"newToken"_s).toObject().value(u"token"_s).toString().toStdString();
    if (token.empty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // A positive MERCAVO_BENCH_CLIENTS replaces the 8 clients. Zero, a negative number, or a
    // non-numeric value keeps 8.
    const int clients = qEnvironmentVariableIntValue("MERCAVO_BENCH_CLIENTS") > 0 ? qEnvironmentVariableIntValue("MERCAVO_BENCH_CLIENTS") : 8;
    auto list = [&](const QJsonObject &extra) {
        // Every list request asks for page 1 of 20. Keys from `extra` are inserted afterwards and
        // replace defaults of the same name.
        QJsonObject d{{u"pageNo"_s, 1}, {u"pageSize"_s, 20}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            d.insert(it.key(), it.value());
        return call(u"goods/list"_s, d, co);
    };
    // Makes one body per keyword, so load() rotates through the keywords of a run.
    auto keywords = [&](const QStringList &ks, const QJsonObject &extra = {}) {
        std::vector<std::string> out;
        for (const QString &k : ks) {
            QJsonObject e = extra;
            e.insert(u"keyword"_s, k);
            out.push_back(list(e));
        }
        return out;
    };
    std::vector<std::string> codes;
    // Takes 64 random goods indexes below count and turns them into codes as seed() does. A kept
    // database is only reused when it was seeded with the same count, so these codes exist there.
    for (int i = 0; i < 64; ++i) {
        const int n = int(QRandomGenerator::global()->bounded(count));
        codes.push_back(call(u"goods/getGoodsByCode"_s, {{u"code"_s, QString::number(6900000000000LL + n)}}, co));
    }
    const QList<QPair<QString, std::vector<std::string>>> runs{
        {u"list page 1"_s, {list({})}},
        {u"list, keyword 1 char (乐/巾/茶)"_s, keywords({u"乐"_s, u"巾"_s, u"茶"_s})},
        {u"list, keyword 2 chars (可乐/毛巾/绿茶)"_s, keywords({u"可乐"_s, u"毛巾"_s, u"绿茶"_s})},
        {u"list, keyword 3+ chars (矿泉水/洗发水/型号123)"_s, keywords({u"矿泉水"_s, u"洗发水"_s, u"型号123"_s})},
        {u"list, keyword in number (0001234)"_s, keywords({u"0001234"_s, u"0012"_s, u"99"_s})},
        {u"list, showStock"_s, {list({{u"showStock"_s, true}})}},
        {u"list, showStock + keyword 可乐"_s, keywords({u"可乐"_s}, {{u"showStock"_s, true}})},
        {u"getGoodsByCode"_s, codes},
    };
    std::printf("\n%s: %d goods (%s), %d clients, %.1f s per run\n", qPrintable(engine), count,
        seeded ? "kept from an earlier run" : qPrintable(u"seeded in %1 s"_s.arg(seedSeconds, 0, 'f', 1)), clients,
        seconds);
    std::printf("%-44s | %9s | %10s | %8s | %8s | %8s | %s\n", "operation", "matches", "req/s", "p50 ms", "p99 ms",
        "first ms", "errors");
    // The scenarios run in the listed order against the same server. Each one does its own warm-up
    // before its timed run.
    for (const auto &[label, bodies] : runs) {
        const Figures f = load(server.port(), token, bodies, clients, seconds);
        std::printf("%-44s | %9ld | %10.0f | %8.2f | %8.2f | %8.2f | %ld\n", qPrintable(label), f.rows, f.rps, f.p50,
            f.p99, f.cold, f.errors);
        std::fflush(stdout);
    }
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // count also names the kept database "catalogue-<count>". A different number of goods
    // therefore seeds afresh instead of reusing one.
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    const QString which = argc > 3 ? QString::fromLocal8Bit(argv[3]) : u"both"_s;
    std::printf("bench_catalogue: %d cores\n", int(std::thread::hardware_concurrency()));
    return mercavo::bench::onEngines(which, u"catalogue-"_s + QString::number(count),
        [&](const QString &engine, const QString &url, bool seeded) {
            return runEngine(engine, url, seeded, count, seconds);
        });
}
