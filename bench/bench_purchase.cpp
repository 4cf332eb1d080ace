// Purchase orders under load: a company with 10,000 goods; 8 keep-alive
// clients save 20-line purchase orders over loopback HTTP, approve them and
// put them into stock (each stock-in books 20 balances and moves their
// average cost). Then an export of 100,000 purchase lines (5,000 orders of
// 20 lines, with the detail) timed, with the growth of the process's peak
// memory while it is made (the server runs in this process). Under callgrind
// with MERCAVO_BENCH_PROFILE set, it counts the instructions of single saves
// and stock-ins instead of timing.
//   bench_purchase [orders-per-client] [sqlite|postgres|both]
// PostgreSQL runs in a fresh database of the cluster at MERCAVO_BENCH_PG
// (or MERCAVO_TEST_PG).
#include "benchkit.h"
#include "server/http/httpserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::server;
using namespace mercavo::bench;

namespace {

constexpr int kGoods = 10000;
constexpr int kClients = 8;
constexpr int kExportOrders = 5000;
constexpr int kLines = 20;

QJsonArray lines(const Seeded &s, QRandomGenerator &rng)
{
    QJsonArray goods;
    for (int i = 0; i < kLines; ++i) {
        const bool box = i % 2 == 1;
        goods.append(QJsonObject{{u"goods_id"_s, s.goods.at(int(rng.bounded(kGoods)))}, {u"goods_name"_s, u"商品"_s},
            {u"goods_unit"_s, box ? u"箱"_s : u"个"_s}, {u"goods_cnt"_s, 2}, {u"goods_price"_s, box ? 1800 : 150},
            {u"total_money"_s, box ? 3600 : 300}, {u"remark"_s, u""_s}});
    }
    return goods;
}

QJsonObject orderData(const Seeded &s, const QString &no, const QJsonArray &goods)
{
    double total = 0;
    for (const QJsonValue &l : goods)
        total += l[u"total_money"_s].toDouble();
    return {{u"orders_type"_s, 1}, {u"orders_no"_s, no}, {u"orders_date"_s, double(nowMs())},
        {u"supplier_id"_s, s.supplier}, {u"remark"_s, u""_s}, {u"orders_remark"_s, u""_s}, {u"orders_goods"_s, goods},
        {u"goods_total_count"_s, 2 * kLines}, {u"goods_total_money"_s, total}, {u"orders_discount_money"_s, 0},
        {u"orders_extend_fee"_s, 0}, {u"orders_total_money"_s, total}, {u"create_uname"_s, u""_s}};
}

// Peak resident memory of this process in MiB; `reset` first starts the
// peak again from what is resident now.
double peakMiB(bool reset = false)
{
    if (reset) {
        QFile clear(u"/proc/self/clear_refs"_s);
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// 5,000 purchase orders of 20 lines written straight into the table.
void seedExport(Database &db, const Seeded &s, QRandomGenerator &rng)
{
    const qint64 now = nowMs();
    Transaction tx(db);
    for (int start = 0; start < kExportOrders; start += 100) {
        QStringList rows;
        QVariantList args;
        for (int i = start; i < start + 100; ++i) {
            QJsonArray goods = lines(s, rng);
            rows.append(u"(?, ?, ?, ?, ?, ?, ?, 4000, 39000, 39000, '', ?, ?)"_s);
            args << newId() << s.company << QString(u"CGD-X"_s + QString::number(i)) << now - i * 60000 << s.supplier
                 << u"{\"_id\":\"x\",\"name\":\"基准供应商\"}"_s
                 << QString::fromUtf8(QJsonDocument(goods).toJson(QJsonDocument::Compact)) << now << now;
        }
        db.exec(u"INSERT INTO purchase_orders (_id, company_id, orders_no, orders_date, supplier_id, supplier, "
                "orders_goods, goods_total_count, goods_total_money, orders_total_money, create_uname, create_time, "
                "update_time) VALUES "_s
                + rows.join(u", "_s),
            args);
    }
    tx.commit();
}

int runEngine(const QString &engine, const QString &url, bool seeded, int perClient)
{
    QString error;
    Database db(*DbUrl::parse(url, &error));
    if (!db.open(&error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(engine), qPrintable(error));
        return 1;
    }
    Seeded s;
    if (seeded ? !findSeeded(db, s, kGoods, &error) : !seed(db, s, kGoods, false, &error)) {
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
    QRandomGenerator rng(11);
    int serial = 0;
    // Numbers of this run, apart from a kept database's earlier ones.
    const QString prefix = u"CGD"_s + randomHex(3);
    std::vector<std::vector<std::string>> saves(kClients);
    for (auto &client : saves) {
        for (int k = 0; k < perClient; ++k) {
            const QJsonObject o = orderData(s, prefix + QString::number(++serial), lines(s, rng));
            client.push_back(body(u"purchase/saveOrders"_s, {{u"ordersId"_s, u""_s}, {u"data"_s, o}}, s.company));
        }
    }
    auto onIds = [&](const std::vector<std::vector<std::string>> &ids, const QString &action,
                     const QJsonObject &extra) { return mercavo::bench::onIds(ids, action, extra, s.company); };
    if (profiling()) {
        // The first save of each client from all clients at once (every
        // worker prepares its statements), then three counted one at a time.
        std::vector<std::vector<std::string>> first;
        for (const auto &client : saves)
            first.push_back({client.front()});
        run({server.port()}, token, first);
        std::vector<std::vector<std::string>> made(1);
        for (size_t i = 1; i < std::min<size_t>(4, saves.front().size()); ++i) {
            std::vector<std::vector<std::string>> id;
            profiled(u"purchase save, 20 lines"_s, [&] { run({server.port()}, token, {{saves.front()[i]}}, &id); });
            made.front().insert(made.front().end(), id.front().begin(), id.front().end());
        }
        // Stock-ins: every client's orders approved and put into stock at
        // once first (workers prepare their statements), then three counted.
        std::vector<std::vector<std::string>> warm;
        for (size_t c = 0; c < saves.size(); ++c)
            warm.push_back({saves[c].begin() + (c == 0 ? 4 : 1), saves[c].end()});
        std::vector<std::vector<std::string>> warmIds;
        run({server.port()}, token, warm, &warmIds);
        run({server.port()}, token, onIds(warmIds, u"purchase/approvedOrders"_s, {}));
        run({server.port()}, token, onIds(warmIds, u"purchase/intoStock"_s, {{u"warehouseId"_s, s.warehouse}}));
        run({server.port()}, token, onIds(made, u"purchase/approvedOrders"_s, {}));
        const auto stockIns = onIds(made, u"purchase/intoStock"_s, {{u"warehouseId"_s, s.warehouse}});
        for (const auto &b : stockIns.front())
            profiled(u"into stock, 20 lines"_s, [&] { run({server.port()}, token, {{b}}); });
        server.stop();
        return 0;
    }

    std::printf("\n%s: %d goods, %d clients, %d orders of %d lines per client\n", qPrintable(engine), kGoods, kClients,
        perClient, kLines);
    std::printf("%-34s | %9s | %8s | %8s | %6s | %s\n", "operation", "per s", "p50 ms", "p99 ms", "errors", "goal");
    std::vector<std::vector<std::string>> ids;
    std::vector<Work> work;
    row("save, 20 lines", measured(work, "save, 20 lines", [&] { return run({server.port()}, token, saves, &ids); }),
        "p99 <= 25 ms");
    row("approve", measured(work, "approve", [&] {
        return run({server.port()}, token, onIds(ids, u"purchase/approvedOrders"_s, {}));
    }),
        "-");
    row("into stock, 20 lines", measured(work, "into stock, 20 lines", [&] {
        return run({server.port()}, token, onIds(ids, u"purchase/intoStock"_s, {{u"warehouseId"_s, s.warehouse}}));
    }),
        "p99 <= 25 ms");
    printWork(work, engine.compare(u"sqlite"_s, Qt::CaseInsensitive) == 0);

    if (!seeded)
        seedExport(db, s, rng);
    const double before = peakMiB(true);
    QElapsedTimer t;
    t.start();
    std::vector<std::vector<std::string>> exportIds;
    const Figures ex = run({server.port()}, token,
        {{body(u"purchase/exportOrders"_s, {{u"ordersNo"_s, u"CGD-X"_s}, {u"hasDetail"_s, true}}, s.company)}});
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    std::printf("export of %d purchase lines (%d orders, detail): %.2f s (goal <= 5 s), peak memory +%.1f MiB "
                "(goal <= 50 MiB), errors %ld%s%s\n",
        kExportOrders * kLines, kExportOrders, seconds, peakMiB() - before, ex.errors,
        ex.firstError.isEmpty() ? "" : ": ", qPrintable(ex.firstError));
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int perClient = argc > 1 ? std::atoi(argv[1]) : 100;
    const QString which = argc > 2 ? QString::fromLocal8Bit(argv[2]) : u"both"_s;
    std::printf("bench_purchase: %d cores\n", int(std::thread::hardware_concurrency()));
    return onEngines(which, u"purchase"_s, [&](const QString &engine, const QString &url, bool seeded) {
        return runEngine(engine, url, seeded, perClient);
    });
}
