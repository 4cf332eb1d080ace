// Sales orders under load: a company with 10,000 goods in stock; 8
// keep-alive clients save 20-line orders over loopback HTTP, then approve
// and ship them; then 200-line saves. Beside it, a baseline that makes the
// same order-row writes straight into an SQLite file (one transaction per
// order, 8 threads) in the same run, and the ratio of the two save rates.
// On PostgreSQL: statements sent per save, and a contention run over two
// server processes (random orders over 50 popular goods) counting deadlocks.
//   bench_sales [orders-per-client] [sqlite|postgres|both] [contention-orders]
// PostgreSQL runs in a fresh database of the cluster at MERCAVO_BENCH_PG
// (or MERCAVO_TEST_PG).
#include "benchkit.h"
#include "server/http/httpserver.h"
#include "server/storage/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::server;
using namespace mercavo::bench;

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

// The same order rows written straight into SQLite: one transaction and one
// INSERT per order, 8 threads, as the server's save writes them.
Figures baseline(const std::vector<std::vector<QJsonObject>> &orders, const Seeded &s)
{
    QTemporaryDir dir;
    QString error;
    Database db(*DbUrl::parse(u"sqlite:"_s + dir.filePath(u"baseline.db"_s), &error));
    if (!db.open(&error))
        return {};
    std::vector<std::vector<double>> lat(orders.size());
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < orders.size(); ++i) {
        threads.emplace_back([&, i] {
            for (const QJsonObject &o : orders[i]) {
                QElapsedTimer t;
                t.start();
                const qint64 now = nowMs();
                Transaction tx(db);
                db.exec(
                    u"INSERT INTO sales_orders (_id, company_id, orders_no, orders_date, state, receiver_id, receiver, "
                    "orders_goods, goods_total_count, goods_total_money, orders_total_money, create_uid, create_uname, "
                    "create_time, update_time) VALUES (?, ?, ?, ?, 0, ?, '{}', ?, ?, ?, ?, '', '', ?, ?)"_s,
                    {newId(), s.company, o.value(u"orders_no"_s).toString(), now, s.store,
                        QString::fromUtf8(
                            QJsonDocument(o.value(u"orders_goods"_s).toArray()).toJson(QJsonDocument::Compact)),
                        o.value(u"goods_total_count"_s).toInt() * 100, o.value(u"goods_total_money"_s).toInt() * 10,
                        o.value(u"orders_total_money"_s).toInt() * 10, now, now});
                tx.commit();
                lat[i].push_back(double(t.nsecsElapsed()) / 1e6);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    return figures(lat, double(wall.nsecsElapsed()) / 1e9, 0);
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
    config.quiet = true;
    config.threads = 16;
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

    std::printf("\n%s: %d goods, %d clients, %d orders per client\n", qPrintable(engine), kGoods, kClients, perClient);
    std::printf("%-34s | %9s | %8s | %8s | %6s | %s\n", "operation", "per s", "p50 ms", "p99 ms", "errors", "goal");
    const auto twenty = orders(20, perClient, kGoods);
    std::vector<std::vector<std::string>> ids;
    const quint64 tripsBefore = Database::pgRoundTrips();
    const Figures save = run({server.port()}, token, saves(twenty), &ids);
    const quint64 trips = Database::pgRoundTrips() - tripsBefore;
    row("save, 20 lines", save, "p99 <= 25 ms");
    const Figures approve = run({server.port()}, token, onIds(ids, u"orders/approvedOrders"_s, {}));
    row("approve", approve, "p99 <= 25 ms");
    const Figures out
        = run({server.port()}, token, onIds(ids, u"orders/outStock"_s, {{u"warehouseId"_s, s.warehouse}}));
    row("stock-out, 20 lines", out, "p99 <= 25 ms");
    const Figures big = run({server.port()}, token, saves(orders(200, std::max(5, perClient / 10), kGoods)));
    row("save, 200 lines", big, "p99 <= 60 ms");
    if (engine == u"sqlite"_s) {
        const Figures base = baseline(twenty, s);
        row("baseline: order row into SQLite", base, "-");
        std::printf("save rate / baseline rate: %.2f (goal >= 0.50)\n", base.rps > 0 ? save.rps / base.rps : 0.0);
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
