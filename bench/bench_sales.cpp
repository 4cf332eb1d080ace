// Sales orders under load: a company with 10,000 goods in stock; 8
// keep-alive clients save 20-line orders over loopback HTTP, then approve
// and ship them; then 200-line saves. Beside it, a baseline that makes the
// 20-line saves' own writes straight through SQLite's C interface (see
// baseline() below) in the same run, and the ratio of the two save rates.
// On PostgreSQL: statements sent per save, and a contention run over two
// server processes (random orders over 50 popular goods) counting deadlocks.
// Under callgrind with MERCAVO_BENCH_PROFILE set, it counts the instructions
// of single 20- and 200-line saves and 20-line stock-outs instead of timing.
//   bench_sales [orders-per-client] [sqlite|postgres|both] [contention-orders]
// PostgreSQL runs in a fresh database of the cluster at MERCAVO_BENCH_PG
// (or MERCAVO_TEST_PG).
#include "benchkit.h"
#include "server/domain/orderdocs.h"
#include "server/domain/settlement.h"
#include "server/http/httpserver.h"
#include "server/storage/database.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::server;
using namespace mercavo::bench;
using mercavo::Decimal;

namespace {

constexpr int kGoods = 10000;
constexpr int kClients = 8;

QJsonObject orderData(const Seeded &s, const QString &no, int lines, QRandomGenerator &rng, int pool)
{
    QJsonArray goods;
    for (int i = 0; i < lines; ++i) {
        const QString id = s.goods.at(int(rng.bounded(pool)));
        goods.append(QJsonObject{{u"goods_id"_s, id}, {u"goods_name"_s, u"商品"_s}, {u"goods_unit"_s, u"个"_s},
            {u"goods_cnt"_s, 2}, {u"goods_price"_s, 250}, {u"total_money"_s, 500}, {u"goods_ori_price"_s, 250},
            {u"total_ori_money"_s, 500}, {u"goods_rate"_s, 100}});
    }
    return {{u"orders_no"_s, no}, {u"orders_date"_s, double(nowMs())}, {u"orders_type"_s, 1},
        {u"receiver_id"_s, s.store}, {u"orders_goods"_s, goods}, {u"goods_total_count"_s, 2 * lines},
        {u"goods_original_money"_s, 500 * lines}, {u"goods_discount_money"_s, 0}, {u"goods_total_money"_s, 500 * lines},
        {u"orders_discount_money"_s, 0}, {u"orders_extend_fee"_s, 0}, {u"orders_total_money"_s, 500 * lines}};
}

// The baseline: what a 20-line save writes, made straight through SQLite's
// C interface with nothing of the server around it. The database is made
// with our schema (migrated through Database, which is then closed), so the
// tables carry the same indexes and triggers. 8 threads, one connection
// each, WAL with synchronous=FULL (the durability the server answers with),
// one BEGIN IMMEDIATE ... COMMIT per order, a writer that finds the database
// busy retrying after a short sleep. The statements, as a save makes them:
//   INSERT INTO sales_orders (every column the save sets)
//     (its trigger adds the order to document_counts)
//   INSERT INTO partner_balance_years ... ON CONFLICT DO UPDATE (the
//     customer's debt from this month to December)
//   INSERT INTO partner_balances ... ON CONFLICT DO UPDATE (the day's row)
// The values, the lines' JSON text included, are made before the clock
// starts: the baseline is the cost of the writes alone. Every save of the
// server reads the catalogue and the customer too, parses and answers over
// HTTP, which the ratio to this rate counts against it.
struct BaselineOrder {
    QString no;
    QString lines;
    qint64 count = 0;
    qint64 money = 0;
};

Figures baseline(const std::vector<std::vector<QJsonObject>> &orders, const Seeded &s)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"baseline.db"_s);
    {
        QString error;
        Database schema(*DbUrl::parse(u"sqlite:"_s + path, &error));
        if (!schema.open(&error)) {
            std::fprintf(stderr, "baseline: %s\n", qPrintable(error));
            return {};
        }
    }
    std::vector<std::vector<BaselineOrder>> work(orders.size());
    for (size_t i = 0; i < orders.size(); ++i) {
        for (const QJsonObject &o : orders[i]) {
            QList<docs::Line> lines;
            for (const QJsonValue &v : o.value(u"orders_goods"_s).toArray()) {
                docs::Line l;
                l.goodsId = v[u"goods_id"_s].toString();
                l.skuId = newId();
                l.goodsName = v[u"goods_name"_s].toString();
                l.goodsUnit = v[u"goods_unit"_s].toString();
                l.count = Decimal(qint64(v[u"goods_cnt"_s].toInt()));
                l.price = Decimal(qint64(v[u"goods_price"_s].toInt()));
                l.total = Decimal(qint64(v[u"total_money"_s].toInt()));
                l.oriPrice = l.price;
                l.oriTotal = l.total;
                l.rate = Decimal(100);
                lines.append(l);
            }
            work[i].push_back({o.value(u"orders_no"_s).toString(), docs::linesColumn(lines, true),
                qint64(o.value(u"goods_total_count"_s).toInt()) * 100,
                qint64(o.value(u"orders_total_money"_s).toInt()) * 10});
        }
    }
    const QByteArray insertOrder
        = "INSERT INTO sales_orders (_id, company_id, create_remark, create_time, create_uid, create_uname, "
          "goods_discount_money, goods_original_money, goods_total_count, goods_total_money, orders_date, "
          "orders_discount_money, orders_extend_fee, orders_goods, orders_identifys, orders_no, orders_remark, "
          "orders_total_money, orders_type, prepare_id, receiver, receiver_id, sale_manid, sales_name, save_digest, "
          "settle_state, state, update_time) VALUES (?, ?, '', ?, ?, 'bench', 0, ?, ?, ?, ?, 0, 0, ?, '[]', ?, '', "
          "?, 1, '', ?, ?, '', 'bench', ?, 0, 0, ?) ON CONFLICT (company_id, orders_no) DO NOTHING";
    // The balance statements are the server's own text, so the two stay alike.
    const QByteArray upsertYear = settlement::yearBalanceUpsert(Engine::Sqlite).toUtf8();
    const QByteArray upsertDay = settlement::dayBalanceUpsert(Engine::Sqlite).toUtf8();
    const QByteArray company = s.company.toUtf8();
    const QByteArray store = s.store.toUtf8();
    const QByteArray receiver = QByteArray(R"({"_id":")") + store + R"(","name":"基准客户"})";
    const QDate today = QDate::currentDate();
    const qint64 dayKey = qint64(today.year()) * 10000 + today.month() * 100 + today.day();

    std::vector<std::vector<double>> lat(orders.size());
    std::atomic<long> errors{0};
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < orders.size(); ++i) {
        threads.emplace_back([&, i] {
            sqlite3 *db = nullptr;
            if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
                != SQLITE_OK) {
                errors.fetch_add(long(work[i].size()));
                sqlite3_close_v2(db);
                return;
            }
            sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
            // Waiting for the writer: try again after 100 us, for up to 10 s.
            sqlite3_busy_handler(
                db,
                [](void *, int tries) {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                    return tries < 100000 ? 1 : 0;
                },
                nullptr);
            sqlite3_stmt *st[3] = {};
            const QByteArray *sql[3] = {&insertOrder, &upsertYear, &upsertDay};
            for (int k = 0; k < 3; ++k)
                sqlite3_prepare_v3(
                    db, sql[k]->constData(), int(sql[k]->size()), SQLITE_PREPARE_PERSISTENT, &st[k], nullptr);
            auto exec
                = [&](const char *text) { return sqlite3_exec(db, text, nullptr, nullptr, nullptr) == SQLITE_OK; };
            auto text = [](sqlite3_stmt *q, int n, const QByteArray &v) {
                sqlite3_bind_text(q, n, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            };
            for (const BaselineOrder &o : work[i]) {
                QElapsedTimer t;
                t.start();
                const qint64 now = nowMs();
                const QByteArray id = newId().toUtf8();
                const QByteArray no = o.no.toUtf8();
                const QByteArray lines = o.lines.toUtf8();
                bool ok = exec("BEGIN IMMEDIATE");
                if (ok) {
                    sqlite3_stmt *q = st[0];
                    int n = 0;
                    text(q, ++n, id);
                    text(q, ++n, company);
                    sqlite3_bind_int64(q, ++n, now);
                    text(q, ++n, "bench");
                    sqlite3_bind_int64(q, ++n, o.money);
                    sqlite3_bind_int64(q, ++n, o.count);
                    sqlite3_bind_int64(q, ++n, o.money);
                    sqlite3_bind_int64(q, ++n, now);
                    text(q, ++n, lines);
                    text(q, ++n, no);
                    sqlite3_bind_int64(q, ++n, o.money);
                    text(q, ++n, receiver);
                    text(q, ++n, store);
                    text(q, ++n, "");
                    sqlite3_bind_int64(q, ++n, now);
                    ok = sqlite3_step(q) == SQLITE_DONE;
                    sqlite3_reset(q);
                    q = st[1];
                    n = 0;
                    text(q, ++n, company);
                    sqlite3_bind_int(q, ++n, 1);
                    sqlite3_bind_int(q, ++n, today.year());
                    text(q, ++n, store);
                    for (int f = 0; f < 3; ++f) {
                        for (int m = 1; m <= 12; ++m)
                            sqlite3_bind_int64(q, ++n, f == 0 && m >= today.month() ? o.money : 0);
                    }
                    ok = ok && sqlite3_step(q) == SQLITE_DONE;
                    sqlite3_reset(q);
                    q = st[2];
                    text(q, 1, company);
                    sqlite3_bind_int(q, 2, 1);
                    sqlite3_bind_int64(q, 3, dayKey);
                    text(q, 4, store);
                    sqlite3_bind_int64(q, 5, o.money);
                    sqlite3_bind_int64(q, 6, 0);
                    sqlite3_bind_int64(q, 7, 0);
                    ok = ok && sqlite3_step(q) == SQLITE_DONE;
                    sqlite3_reset(q);
                    ok = ok && exec("COMMIT");
                    if (!ok)
                        exec("ROLLBACK");
                }
                if (!ok)
                    errors.fetch_add(1);
                lat[i].push_back(double(t.nsecsElapsed()) / 1e6);
            }
            for (sqlite3_stmt *q : st)
                sqlite3_finalize(q);
            sqlite3_close_v2(db);
        });
    }
    for (auto &t : threads)
        t.join();
    return figures(lat, double(wall.nsecsElapsed()) / 1e9, errors.load());
}

int runEngine(const QString &engine, const QString &url, bool seeded, int perClient, int contention)
{
    QString error;
    Database db(*DbUrl::parse(url, &error));
    if (!db.open(&error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(engine), qPrintable(error));
        return 1;
    }
    Seeded s;
    if (seeded ? !findSeeded(db, s, kGoods, &error) : !seed(db, s, kGoods, true, &error)) {
        std::fprintf(stderr, "seed: %s\n", qPrintable(error));
        return 1;
    }
    ServerConfig config;
    config.dbUrl = url;
    config.quiet = true; // workers: the server's default, as deployed
    HttpServer server(config);
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const std::string token = signIn(server.port());
    if (token.empty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    QRandomGenerator rng(7);
    int serial = 0;
    // Numbers of this run, apart from a kept database's earlier ones.
    const QString prefix = u"XSD"_s + randomHex(3);
    auto orders = [&](int lines, int count, int pool) {
        std::vector<std::vector<QJsonObject>> out(kClients);
        for (auto &client : out) {
            for (int k = 0; k < count; ++k)
                client.push_back(orderData(s, prefix + QString::number(++serial), lines, rng, pool));
        }
        return out;
    };
    auto saves = [&](const std::vector<std::vector<QJsonObject>> &os) {
        std::vector<std::vector<std::string>> w(os.size());
        for (size_t i = 0; i < os.size(); ++i) {
            for (const QJsonObject &o : os[i])
                w[i].push_back(body(
                    u"orders/saveOrders"_s, {{u"ordersId"_s, u""_s}, {u"data"_s, o}, {u"sureOk"_s, true}}, s.company));
        }
        return w;
    };
    auto onIds = [&](const std::vector<std::vector<std::string>> &ids, const QString &action,
                     const QJsonObject &extra) { return mercavo::bench::onIds(ids, action, extra, s.company); };

    if (profiling()) {
        // The timed run's 20-line saves have read nearly every goods before
        // its 200-line saves, so the server's goods cache is warm there: so
        // here too, with 200-line orders that name every goods once.
        {
            std::vector<std::vector<QJsonObject>> all(kClients);
            for (int first = 0; first < kGoods; first += 200) {
                QJsonObject o = orderData(s, prefix + QString::number(++serial), 200, rng, kGoods);
                QJsonArray goods = o.value(u"orders_goods"_s).toArray();
                for (int i = 0; i < goods.size(); ++i) {
                    QJsonObject l = goods[i].toObject();
                    l.insert(u"goods_id"_s, s.goods.at((first + i) % kGoods));
                    goods[i] = l;
                }
                o.insert(u"orders_goods"_s, goods);
                all[size_t(first / 200) % all.size()].push_back(o);
            }
            run({server.port()}, token, saves(all));
        }
        // Saves of each size from all clients at once first (every worker
        // prepares its statements), then three counted one at a time.
        for (int lines : {20, 200}) {
            run({server.port()}, token, saves(orders(lines, 2, kGoods)));
            const auto counted = saves(orders(lines, 1, kGoods));
            for (size_t i = 0; i < 3; ++i)
                profiled(u"save, %1 lines"_s.arg(lines), [&] { run({server.port()}, token, {counted[i]}); });
        }
        // Stock-outs of 20 lines: every client's first at once, then three
        // counted one at a time.
        std::vector<std::vector<std::string>> made;
        run({server.port()}, token, saves(orders(20, 4, kGoods)), &made);
        run({server.port()}, token, onIds(made, u"orders/approvedOrders"_s, {}));
        const auto outs = onIds(made, u"orders/outStock"_s, {{u"warehouseId"_s, s.warehouse}});
        std::vector<std::vector<std::string>> first;
        for (const auto &client : outs)
            first.push_back({client.front()});
        run({server.port()}, token, first);
        for (size_t i = 1; i < 4; ++i)
            profiled(u"stock-out, 20 lines"_s, [&] { run({server.port()}, token, {{outs.front()[i]}}); });
        server.stop();
        return 0;
    }
    std::printf("\n%s: %d goods, %d clients, %d orders per client\n", qPrintable(engine), kGoods, kClients, perClient);
    std::printf("%-34s | %9s | %8s | %8s | %6s | %s\n", "operation", "per s", "p50 ms", "p99 ms", "errors", "goal");
    const auto twenty = orders(20, perClient, kGoods);
    std::vector<std::vector<std::string>> ids;
    const quint64 tripsBefore = Database::pgRoundTrips();
    std::vector<Work> work;
    const Figures save
        = measured(work, "save, 20 lines", [&] { return run({server.port()}, token, saves(twenty), &ids); });
    const quint64 trips = Database::pgRoundTrips() - tripsBefore;
    row("save, 20 lines", save, "p99 <= 25 ms");
    const Figures approve = measured(
        work, "approve", [&] { return run({server.port()}, token, onIds(ids, u"orders/approvedOrders"_s, {})); });
    row("approve", approve, "p99 <= 25 ms");
    const Figures out = measured(work, "stock-out, 20 lines", [&] {
        return run({server.port()}, token, onIds(ids, u"orders/outStock"_s, {{u"warehouseId"_s, s.warehouse}}));
    });
    row("stock-out, 20 lines", out, "p99 <= 25 ms");
    const auto twoHundred = orders(200, std::max(5, perClient / 10), kGoods);
    const Figures big
        = measured(work, "save, 200 lines", [&] { return run({server.port()}, token, saves(twoHundred)); });
    row("save, 200 lines", big, "p99 <= 60 ms");
    if (engine == u"sqlite"_s) {
        const Figures base = baseline(twenty, s);
        row("baseline: plain SQLite writes", base, "-");
        std::printf("save rate / baseline rate: %.2f (goal >= 0.50)\n", base.rps > 0 ? save.rps / base.rps : 0.0);
        printWork(work, true);
    } else {
        const double perSave = double(trips) / double(std::max<qsizetype>(1, kClients * perClient));
        std::printf(
            "PostgreSQL statements per save (20 lines), sign-in and membership included: %.1f (goal <= 10)\n", perSave);
        // Contention: random orders of 5 lines over 50 goods, through this
        // server and a second server process on the same database.
        QProcess second;
        int port2 = 0;
        second.start(QStringLiteral(MERCAVO_SERVER_BIN),
            {u"serve"_s, u"--db"_s, url, u"--listen"_s, u"127.0.0.1:0"_s, u"--quiet"_s});
        if (second.waitForStarted()) {
            QByteArray said;
            for (int i = 0; i < 100 && !port2; ++i) {
                second.waitForReadyRead(100);
                said += second.readAllStandardError();
                const auto m
                    = QRegularExpression(u"listening on http://127.0.0.1:(\\d+)"_s).match(QString::fromUtf8(said));
                if (m.hasMatch())
                    port2 = m.captured(1).toInt();
            }
        }
        if (!port2) {
            std::printf("second server process did not start\n");
            return 1;
        }
        const int n = std::max(1, contention / kClients);
        std::vector<std::vector<std::string>> hot;
        long locks = 0, total = 0;
        run({server.port(), port2}, token, saves(orders(5, n, 50)), &hot, &locks);
        total += locks;
        run({server.port(), port2}, token, onIds(hot, u"orders/approvedOrders"_s, {}), nullptr, &locks);
        total += locks;
        const Figures hotOut = run({server.port(), port2}, token,
            onIds(hot, u"orders/outStock"_s, {{u"warehouseId"_s, s.warehouse}}), nullptr, &locks);
        total += locks;
        row("stock-out, 5 of 50 goods, 2 procs", hotOut, "0 deadlocks");
        std::printf("deadlocks or internal errors over %d random orders, two server processes: %ld (goal 0)\n",
            n * kClients, total);
        printWork(work, false);
        second.terminate();
        second.waitForFinished(5000);
    }
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int perClient = argc > 1 ? std::atoi(argv[1]) : 150;
    const QString which = argc > 2 ? QString::fromLocal8Bit(argv[2]) : u"both"_s;
    const int contention = argc > 3 ? std::atoi(argv[3]) : 10000;
    std::printf("bench_sales: %d cores\n", int(std::thread::hardware_concurrency()));
    return onEngines(which, u"sales"_s, [&](const QString &engine, const QString &url, bool seeded) {
        return runEngine(engine == u"SQLite"_s ? u"sqlite"_s : u"postgres"_s, url, seeded, perClient, contention);
    });
}
