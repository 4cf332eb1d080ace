// Settlement under load: a company with 10,000 customers and 1,000,000 sales
// orders over two years (seeded straight into the tables, their balances
// booked into the day and year rows as the server books them). One client reads
// the customer balance page for several periods and pages (and 8 at once
// for the default period); then 8 keep-alive clients create receipts
// allocating 20 orders each and approve them.
//   bench_settle [orders] [sqlite|postgres|both] [receipts-per-client]
// PostgreSQL runs in a fresh database of the cluster at MERCAVO_BENCH_PG
// (or MERCAVO_TEST_PG). Under callgrind with MERCAVO_BENCH_PROFILE set, it
// counts the instructions of one request of each kind instead of timing.
#include "benchkit.h"
#include "server/domain/companyclock.h"
#include "server/domain/crypto.h"
#include "server/domain/setup.h"
#include "server/http/httpserver.h"
#include "server/storage/database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <httplib.h>

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::server;
using mercavo::bench::kProfileWarm;
using mercavo::bench::profiled;
using mercavo::bench::profiling;

namespace {

constexpr int kCustomers = 10000;
constexpr int kClients = 8;
constexpr int kRows = 20; // orders per receipt

struct Figures {
    double cpu = 0; // ms per request in the server's threads; 0 when not counted
    double rps = 0;
    double p50 = 0;
    double p95 = 0;
    double p99 = 0;
    long errors = 0;
    QString firstError;
};

Figures figures(std::vector<std::vector<double>> &lat, double seconds, long errors)
{
    std::vector<double> all;
    for (auto &v : lat)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    Figures f;
    f.errors = errors;
    if (!all.empty()) {
        auto at = [&](double q) { return all[std::min(all.size() - 1, size_t(double(all.size()) * q))]; };
        f.rps = double(all.size()) / seconds;
        f.p50 = at(0.5);
        f.p95 = at(0.95);
        f.p99 = at(0.99);
    }
    return f;
}

// CPU time spent by the threads the process has when made, but its main
// thread: made after the server starts and before any client thread, they
// count the server's work alone (its polling and worker threads, the
// engines' own threads) and not what the clients spend making and reading
// requests. CPU time rather than instructions: the machines this runs on
// offer no hardware counters (see MERCAVO_BENCH_PROFILE for instructions).
// Counts nothing where the kernel allows no counters.
class ServerCpu {
public:
    ServerCpu()
    {
        for (const QString &tid : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (tid.toInt() == getpid())
                continue; // the main thread, which only waits for the clients or is one
            perf_event_attr attr{};
            attr.type = PERF_TYPE_SOFTWARE;
            attr.size = sizeof(attr);
            attr.config = PERF_COUNT_SW_TASK_CLOCK;
            attr.exclude_kernel = 1;
            attr.exclude_hv = 1;
            const int fd = int(syscall(SYS_perf_event_open, &attr, tid.toInt(), -1, -1, 0));
            if (fd >= 0)
                m_fds.push_back(fd);
        }
    }
    ~ServerCpu()
    {
        for (int fd : m_fds)
            close(fd);
    }
    ServerCpu(const ServerCpu &) = delete;
    ServerCpu &operator=(const ServerCpu &) = delete;
    bool counting() const { return !m_fds.empty(); }
    // Nanoseconds.
    quint64 read() const
    {
        quint64 sum = 0;
        for (int fd : m_fds) {
            quint64 v = 0;
            if (::read(fd, &v, sizeof(v)) == ssize_t(sizeof(v)))
                sum += v;
        }
        return sum;
    }

private:
    std::vector<int> m_fds;
};

qint64 midnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone(8 * 3600)).toMSecsSinceEpoch();
}

// The bench company and what the receipts settle: per customer, orders
// no receipt has touched yet (id, total in cents).
struct Seeded {
    QString company;
    QStringList customers;
    std::vector<std::vector<std::pair<QString, qint64>>> orders;
};

// Customers, orders and the balance rows the orders' saves would have booked,
// in batches of multi-row INSERTs committed every ~50,000 rows (one giant
// transaction made SQLite spill its page cache and PostgreSQL's triggers and
// log pile up).
bool seed(Database &db, int orderCount, QString *error)
{
    auto made = setup::createCompany(db, u"基准公司"_s, u"bench"_s, u"bench-password"_s, error);
    if (!made)
        return false;
    const QString company = made->companyId;
    const qint64 now = nowMs();
    const qint64 from = midnight(QDate::currentDate().year() - 1, 1, 1);
    const qint64 span = midnight(QDate::currentDate().year() + 1, 1, 1) - from;
    QRandomGenerator rng(11);
    QStringList customers;
    // (day key, customer index) -> should amount, in stored units; the
    // same per (year, customer) by month
    std::map<std::pair<qint64, int>, qint64> days;
    std::map<std::pair<int, int>, std::array<qint64, 12>> years;
    try {
        if (db.engine() == Engine::Sqlite)
            db.exec(u"PRAGMA cache_size = -1048576"_s);
        // The seeded tables' secondary indexes are dropped while the rows go
        // in and made again from their own definitions afterwards: one sort
        // per index instead of a random insert per row.
        QStringList remake;
        const QString tables = u"('sales_orders', 'partner_balances', 'partner_balance_years')"_s;
        const auto indexes = db.engine() == Engine::Sqlite
            ? db.select(u"SELECT name, sql AS def FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                        "AND tbl_name IN "_s
                + tables)
            : db.select(u"SELECT indexname AS name, indexdef AS def FROM pg_indexes WHERE schemaname = "
                        "current_schema() AND tablename IN "_s
                + tables + u" AND indexname NOT IN (SELECT conname FROM pg_constraint)"_s);
        for (const Row &r : indexes) {
            db.exec(u"DROP INDEX "_s + r.value(u"name"_s).toString());
            remake.append(r.value(u"def"_s).toString());
        }
        std::optional<Transaction> tx;
        long pending = 0;
        // Runs one multi-row INSERT, committing once enough rows are in.
        auto insert = [&](const QString &sql, const QVariantList &args, long rows) {
            if (!tx)
                tx.emplace(db);
            db.exec(sql, args);
            pending += rows;
            if (pending >= 50000) {
                tx->commit();
                tx.reset();
                pending = 0;
            }
        };
        for (int start = 0; start < kCustomers; start += 500) {
            QStringList rows;
            QVariantList args;
            for (int i = start; i < std::min(kCustomers, start + 500); ++i) {
                const QString id = newId();
                customers.append(id);
                rows.append(u"(?, ?, ?, ?, ?, ?)"_s);
                args << id << company << QString(u"客户"_s + QString::number(i))
                     << QString(u"联系人"_s + QString::number(i)) << now << now;
            }
            insert(u"INSERT INTO stores (_id, company_id, name, contact, create_time, update_time) VALUES "_s
                    + rows.join(u", "_s),
                args, long(rows.size()));
        }
        // Orders go in in date order, as they are made, under ids counted on
        // from one random id: every index but the customers' then grows at
        // its end instead of having its every page rewritten by each batch.
        struct Order {
            qint64 date;
            int customer;
            qint64 cents;
        };
        std::vector<Order> orders(static_cast<size_t>(orderCount));
        for (Order &o : orders) {
            o.customer = int(rng.bounded(kCustomers));
            o.date = from + qint64(rng.bounded(double(span)));
            o.cents = 1000 + rng.bounded(50000);
        }
        std::sort(orders.begin(), orders.end(), [](const Order &a, const Order &b) { return a.date < b.date; });
        const quint64 firstId = QRandomGenerator::global()->generate64() >> 8;
        for (int start = 0; start < orderCount; start += 500) {
            QStringList rows;
            QVariantList args;
            for (int i = start; i < std::min(orderCount, start + 500); ++i) {
                const Order &o = orders[size_t(i)];
                rows.append(u"(?, ?, ?, ?, 1, ?, ?, 1000, ?, ?, ?, ?)"_s);
                args << QString::number(firstId + quint64(i), 16).rightJustified(24, u'0') << company
                     << QString(u"XSD"_s + QString::number(i).rightJustified(8, u'0')) << o.date
                     << customers[o.customer] << u"[]"_s << o.cents * 10 << o.cents * 10 << now << now;
                const QDate d = companyTime(o.date).date();
                days[{qint64(d.year()) * 10000 + d.month() * 100 + d.day(), o.customer}] += o.cents * 10;
                auto &months = years.try_emplace({d.year(), o.customer}, std::array<qint64, 12>{}).first->second;
                months[size_t(d.month() - 1)] += o.cents * 10;
            }
            insert(u"INSERT INTO sales_orders (_id, company_id, orders_no, orders_date, state, receiver_id, "
                   "orders_goods, goods_total_count, goods_total_money, orders_total_money, create_time, "
                   "update_time) VALUES "_s
                    + rows.join(u", "_s),
                args, long(rows.size()));
        }
        // The balance rows go in in the order bookings make them: a day's
        // rows on that day, after the days before it.
        QStringList rows;
        QVariantList args;
        QString into;
        auto flush = [&] {
            if (rows.isEmpty())
                return;
            insert(into + rows.join(u", "_s), args, long(rows.size()));
            rows.clear();
            args.clear();
        };
        into = u"INSERT INTO partner_balances (company_id, party_type, bucket, party_id, should_amount) VALUES "_s;
        for (const auto &[key, amount] : days) {
            rows.append(u"(?, 1, ?, ?, ?)"_s);
            args << company << key.first << customers[key.second] << amount;
            if (rows.size() == 500)
                flush();
        }
        flush();
        // A year row holds what was booked from 1 January to the end of
        // each month.
        QStringList columns, marks;
        for (int m = 1; m <= 12; ++m) {
            columns.append(u"should_"_s + QString::number(m));
            marks.append(u"?"_s);
        }
        into = u"INSERT INTO partner_balance_years (company_id, party_type, year, party_id, "_s + columns.join(u", "_s)
            + u") VALUES "_s;
        for (const auto &[key, months] : years) {
            rows.append(u"(?, 1, ?, ?, "_s + marks.join(u", "_s) + u')');
            args << company << key.first << customers[key.second];
            qint64 sum = 0;
            for (qint64 v : months)
                args << (sum += v);
            if (rows.size() == 500)
                flush();
        }
        flush();
        if (tx)
            tx->commit();
        for (const QString &def : std::as_const(remake))
            db.exec(def);
        if (db.engine() == Engine::Postgres)
            db.exec(u"ANALYZE"_s);
        else
            db.exec(u"PRAGMA cache_size = -2000"_s);
    } catch (const DbError &e) {
        *error = e.message;
        return false;
    }
    return true;
}

// What a run needs from a seeded database, fresh or kept from an earlier
// run: the bench user's company, its customers and the orders of each that
// no receipt holds yet (earlier runs settled some).
bool find(Database &db, Seeded &s, QString *error)
{
    auto company = db.selectOne(u"SELECT m.company_id FROM members m JOIN users u ON u._id = m.uid "
                                "WHERE u.username = 'bench' AND m.is_deleted = 0"_s);
    if (!company) {
        *error = u"no bench company"_s;
        return false;
    }
    s.company = company->value(u"company_id"_s).toString();
    QHash<QString, int> index;
    db.eachRow(u"SELECT _id FROM stores WHERE company_id = ? ORDER BY name"_s, {s.company}, [&](const QVariantList &v) {
        index.insert(v.at(0).toString(), int(s.customers.size()));
        s.customers.append(v.at(0).toString());
    });
    s.orders.assign(size_t(s.customers.size()), {});
    db.eachRow(u"SELECT _id, receiver_id, orders_total_money FROM sales_orders WHERE company_id = ? AND is_deleted = 0 "
               "AND state = 1 AND settle_money = 0 AND settle_orders_ids = '[]'"_s,
        {s.company}, [&](const QVariantList &v) {
            const auto c = index.constFind(v.at(1).toString());
            if (c != index.cend())
                s.orders[size_t(*c)].push_back({v.at(0).toString(), v.at(2).toLongLong() / 10});
        });
    return true;
}

std::string body(const QString &action, const QJsonObject &data, const QString &company)
{
    return QJsonDocument(QJsonObject{{u"action"_s, action}, {u"data"_s, data}, {u"companyId"_s, company}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Every client sends its own list of bodies in order; `next` may make the
// body that follows an answer (approving the receipt just made).
Figures run(int port, const std::string &token, const std::vector<std::vector<std::string>> &work,
    const std::function<std::string(const QJsonObject &)> &next = {}, Figures *followUp = nullptr)
{
    const int clients = int(work.size());
    std::vector<std::vector<double>> lat(clients), lat2(clients);
    std::atomic<long> errors{0}, errors2{0};
    QString firstError;
    std::mutex firstMutex;
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            c.set_read_timeout(120, 0);
            auto send = [&](const std::string &b, std::vector<double> &into, std::atomic<long> &errs) {
                QElapsedTimer t;
                t.start();
                auto r = c.Post("/v1/functions/dorvi", auth, b, "application/json");
                into.push_back(double(t.nsecsElapsed()) / 1e6);
                const QJsonObject o
                    = QJsonDocument::fromJson(QByteArray::fromStdString(r ? r->body : std::string())).object();
                if (!r || r->status != 200 || o.value(u"errCode"_s).toInt(-1) != 0) {
                    errs.fetch_add(1);
                    std::lock_guard g(firstMutex);
                    if (firstError.isEmpty())
                        firstError = o.value(u"errCode"_s).toString() + u' ' + o.value(u"errMsg"_s).toString();
                    return QJsonObject();
                }
                return o;
            };
            for (const std::string &b : work[size_t(i)]) {
                const QJsonObject answer = send(b, lat[size_t(i)], errors);
                if (next && !answer.isEmpty())
                    send(next(answer), lat2[size_t(i)], errors2);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    Figures f = figures(lat, seconds, errors.load());
    f.firstError = firstError;
    if (followUp)
        *followUp = figures(lat2, seconds, errors2.load());
    return f;
}

void header()
{
    std::printf("%-44s | %8s | %7s | %7s | %7s | %6s | %9s | %s\n", "operation", "per s", "p50 ms", "p95 ms",
        "p99 ms", "errors", "CPU ms/rq", "goal");
}

void row(const QString &label, const Figures &f, const char *goal)
{
    const QString cpu = f.cpu > 0 ? QString::number(f.cpu, 'f', 2) : u"-"_s;
    std::printf("%-44s | %8.0f | %7.2f | %7.2f | %7.2f | %6ld | %9s | %s\n", qPrintable(label), f.rps, f.p50, f.p95,
        f.p99, f.errors, qPrintable(cpu), goal);
    if (!f.firstError.isEmpty())
        std::printf("    first error: %s\n", qPrintable(f.firstError));
    std::fflush(stdout);
}

int runEngine(const QString &engine, const QString &url, bool seeded, int orderCount, int perClient)
{
    QString error;
    Database db(*DbUrl::parse(url, &error));
    if (!db.open(&error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(engine), qPrintable(error));
        return 1;
    }
    QElapsedTimer seeding;
    seeding.start();
    if (!seeded && !seed(db, orderCount, &error)) {
        std::fprintf(stderr, "seed: %s\n", qPrintable(error));
        return 1;
    }
    const double seedSeconds = double(seeding.elapsed()) / 1000;
    Seeded s;
    if (!find(db, s, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(engine), qPrintable(error));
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
    httplib::Client login("127.0.0.1", server.port());
    auto res = login.Post("/v1/objects/uni-id-co/login",
        R"({"username":"bench","password":"bench-password","captcha":""})", "application/json");
    const std::string token = QJsonDocument::fromJson(QByteArray::fromStdString(res ? res->body : std::string()))
                                  .object()
                                  .value(u"newToken"_s)
                                  .toObject()
                                  .value(u"token"_s)
                                  .toString()
                                  .toStdString();
    if (token.empty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    const auto balanceRows = db.selectOne(u"SELECT COUNT(*) AS n FROM partner_balances"_s)->value(u"n"_s).toLongLong();
    if (seeded)
        std::printf("\n%s: %d customers, %d orders (%lld balance rows; seeded before), %d clients\n",
            qPrintable(engine), kCustomers, orderCount, balanceRows, kClients);
    else
        std::printf("\n%s: %d customers, %d orders (%lld balance rows; seeded in %.0f s), %d clients\n",
            qPrintable(engine), kCustomers, orderCount, balanceRows, seedSeconds, kClients);
    header();

    // Profiling (benchkit's profiled): one balance page of each kind counted
    // alone after one to warm it, and every receipt create and approve after
    // the first kProfileWarm of each; nothing is timed.
    const bool profile = profiling();
    // The balance page: the default year, a picked run of whole months, a
    // picked range of odd days across a year's end, a keyword, a late page.
    const int year = QDate::currentDate().year();
    struct Page {
        QString label;
        QJsonObject payload;
    };
    auto picked = [](qint64 first, qint64 last) {
        return QJsonObject{
            {u"startDay"_s, double(first)}, {u"endDay"_s, double(last)}, {u"dateRange"_s, QJsonArray{u"a"_s, u"b"_s}}};
    };
    QList<Page> pages{
        {u"balances: this year, page 1"_s,
            {{u"startDay"_s, double(midnight(year, 1, 1))}, {u"endDay"_s, double(midnight(year + 1, 1, 1) - 1)}}},
        {u"balances: six whole months"_s, picked(midnight(year, 1, 1), midnight(year, 6, 30))},
        {u"balances: 17 Nov - 9 Feb (days + months)"_s, picked(midnight(year - 1, 11, 17), midnight(year, 2, 9))},
        {u"balances: this year, page 300"_s,
            {{u"startDay"_s, double(midnight(year, 1, 1))}, {u"endDay"_s, double(midnight(year + 1, 1, 1) - 1)},
                {u"pageNo"_s, 300}}},
        {u"balances: keyword \"客户12\""_s, {{u"keyword"_s, u"客户12"_s}}},
    };
    for (Page &p : pages) {
        QJsonObject d{
            {u"settleType"_s, 1}, {u"state"_s, u""_s}, {u"keyword"_s, u""_s}, {u"pageNo"_s, 1}, {u"pageSize"_s, 15}};
        for (auto it = p.payload.begin(); it != p.payload.end(); ++it)
            d.insert(it.key(), it.value());
        const std::string b = body(u"settle/listStoreSettleStats"_s, d, s.company);
        if (profile) {
            run(server.port(), token, {std::vector<std::string>(1, b)});
            profiled(p.label, [&] { run(server.port(), token, {std::vector<std::string>(1, b)}); });
            continue;
        }
        Figures one;
        {
            const ServerCpu counter;
            const quint64 before = counter.read();
            one = run(server.port(), token, {std::vector<std::string>(40, b)});
            if (counter.counting())
                one.cpu = double(counter.read() - before) / 40 / 1e6;
        }
        row(p.label, one, "p95 <= 50 ms");
        if (&p == &pages.first()) {
            std::vector<std::vector<std::string>> work(kClients, std::vector<std::string>(20, b));
            row(p.label + u", 8 clients"_s, run(server.port(), token, work), "-");
        }
    }

    // Receipts: each client settles whole orders of its own customers, 20 a
    // receipt, then approves it.
    // Receipt numbers of 14 digits made apart per run (the run's second, then
    // a serial): a kept database holds the receipts of earlier runs, and a
    // number taken again is saved under "-2", "-3", … after one more try
    // each, which would grow every create run after run.
    const qint64 runBase = nowMs() / 1000 * 10000;
    std::vector<std::vector<std::string>> creates(kClients);
    int serial = 0, customer = 0;
    for (int i = 0; i < kClients; ++i) {
        while (int(creates[size_t(i)].size()) < perClient && customer < int(s.customers.size())) {
            const auto &orders = s.orders[size_t(customer)];
            for (size_t k = 0; k + kRows <= orders.size() && int(creates[size_t(i)].size()) < perClient; k += kRows) {
                QJsonArray list;
                qint64 sum = 0;
                for (size_t j = k; j < k + kRows; ++j) {
                    list.append(QJsonObject{{u"orders_id"_s, orders[j].first}, {u"orders_type"_s, u"sales"_s},
                        {u"settle_money"_s, double(orders[j].second)}});
                    sum += orders[j].second;
                }
                const QJsonObject data{{u"payer_type"_s, 1}, {u"payer_id"_s, s.customers[customer]},
                    {u"settle_type"_s, 10}, {u"orders_date"_s, double(nowMs())},
                    {u"orders_no"_s, QString(u"SKD"_s + QString::number(runBase + ++serial))},
                    {u"orders_list"_s, list}, {u"receipt_money"_s, double(sum - 100)}, {u"discount_money"_s, 100},
                    {u"account_id"_s, 13}, {u"remark"_s, u""_s}};
                creates[size_t(i)].push_back(body(u"settle/createReceiptOrders"_s, {{u"data"_s, data}}, s.company));
            }
            ++customer;
        }
    }
    // The server's CPU time and the statements it sends to PostgreSQL per
    // create and per approve, one receipt at a time: the first few receipts
    // of each client's list, taken out of the timed run below (sign-in and
    // membership reads included).
    struct Trips {
        quint64 create = 0, approve = 0;
        quint64 createCpu = 0, approveCpu = 0;
        int n = 0;
    } trips;
    {
        const ServerCpu counter;
        httplib::Client c("127.0.0.1", server.port());
        c.set_keep_alive(true);
        const httplib::Headers auth{{"Authorization", "Bearer " + token}};
        for (auto &list : creates) {
            for (int k = 0; k < 2 && !list.empty(); ++k) {
                quint64 before = Database::pgRoundTrips();
                quint64 cpu = counter.read();
                std::string answer;
                const auto create = [&] {
                    auto r = c.Post("/v1/functions/dorvi", auth, list.back(), "application/json");
                    answer = r ? r->body : std::string();
                };
                if (profile && trips.n >= kProfileWarm)
                    profiled(u"receipt create"_s, create);
                else
                    create();
                trips.create += Database::pgRoundTrips() - before;
                trips.createCpu += counter.read() - cpu;
                list.pop_back();
                const QJsonObject o
                    = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
                before = Database::pgRoundTrips();
                cpu = counter.read();
                const auto approve = [&] {
                    c.Post("/v1/functions/dorvi", auth,
                        body(u"settle/approvedReceiptOrders"_s, {{u"receiptId"_s, o.value(u"data"_s)}}, s.company),
                        "application/json");
                };
                if (profile && trips.n >= kProfileWarm)
                    profiled(u"receipt approve"_s, approve);
                else
                    approve();
                trips.approve += Database::pgRoundTrips() - before;
                trips.approveCpu += counter.read() - cpu;
                ++trips.n;
            }
        }
    }
    if (profile) {
        server.stop();
        return 0;
    }
    Figures approve;
    const Figures create = run(
        server.port(), token, creates,
        [&](const QJsonObject &answer) {
            return body(u"settle/approvedReceiptOrders"_s, {{u"receiptId"_s, answer.value(u"data"_s)}}, s.company);
        },
        &approve);
    row(u"receipt create, 20 orders"_s, create, "p99 <= 25 ms");
    row(u"receipt approve, 20 orders"_s, approve, "p99 <= 25 ms");
    if (trips.n > 0) {
        std::printf("one receipt of 20 orders at a time, server CPU ms: create %.2f, approve %.2f\n",
            double(trips.createCpu) / trips.n / 1e6, double(trips.approveCpu) / trips.n / 1e6);
        if (db.engine() == Engine::Postgres)
            std::printf("PostgreSQL statements per receipt of 20 orders: create %.1f, approve %.1f (sign-in and "
                        "membership included)\n",
                double(trips.create) / trips.n, double(trips.approve) / trips.n);
    }
    QFile load(u"/proc/loadavg"_s);
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readLine().constData());
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int orderCount = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const QString which = argc > 2 ? QString::fromLocal8Bit(argv[2]) : u"both"_s;
    const int perClient = argc > 3 ? std::atoi(argv[3]) : 100;
    std::printf("bench_settle: %d cores\n", int(std::thread::hardware_concurrency()));
    return mercavo::bench::onEngines(
        which, u"settle-"_s + QString::number(orderCount), [&](const QString &engine, const QString &url, bool seeded) {
            return runEngine(engine, url, seeded, orderCount, perClient);
        });
}
