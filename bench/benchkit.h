#pragma once
// What the order benchmarks share: a company seeded straight into the
// database (goods with units 个 and 箱 of 12, a warehouse, a customer, a
// supplier), keep-alive clients sending prepared bodies over loopback HTTP
// with their latencies, sign-in, a fresh PostgreSQL database per run, and
// the table rows they print.
#include "server/domain/crypto.h"
#include "server/domain/setup.h"
#include "server/storage/database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <sys/resource.h>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mercavo::bench {

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::server;

struct Figures {
    double rps = 0;
    double p50 = 0;
    double p99 = 0;
    long errors = 0;
    long requests = 0;
    QString firstError;
};

inline Figures figures(std::vector<std::vector<double>> &lat, double seconds, long errors)
{
    std::vector<double> all;
    for (auto &v : lat)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    Figures f;
    f.errors = errors;
    f.requests = long(all.size());
    if (!all.empty()) {
        f.rps = double(all.size()) / seconds;
        f.p50 = all[all.size() / 2];
        f.p99 = all[std::min(all.size() - 1, size_t(double(all.size()) * 0.99))];
    }
    return f;
}

// A company with `goods` goods; with `stock`, each has plenty in the warehouse.
struct Seeded {
    QString company;
    QString warehouse;
    QString store;
    QString supplier;
    QStringList goods;
};

inline bool seed(Database &db, Seeded &s, int goodsCount, bool stock, QString *error)
{
    auto made = setup::createCompany(db, u"基准公司"_s, u"bench"_s, u"bench-password"_s, error);
    if (!made)
        return false;
    s.company = made->companyId;
    s.warehouse = newId();
    s.store = newId();
    s.supplier = newId();
    const qint64 now = nowMs();
    try {
        Transaction tx(db);
        db.exec(
            u"INSERT INTO warehouses (_id, company_id, name, create_time, update_time) VALUES (?, ?, '主仓', ?, ?)"_s,
            {s.warehouse, s.company, now, now});
        db.exec(
            u"INSERT INTO stores (_id, company_id, name, create_time, update_time) VALUES (?, ?, '基准客户', ?, ?)"_s,
            {s.store, s.company, now, now});
        db.exec(u"INSERT INTO suppliers (_id, company_id, name, create_time, update_time) "
                "VALUES (?, ?, '基准供应商', ?, ?)"_s,
            {s.supplier, s.company, now, now});
        for (int start = 0; start < goodsCount; start += 200) {
            QStringList goodsRows, stockRows;
            QVariantList goodsArgs, stockArgs;
            for (int i = start; i < std::min(goodsCount, start + 200); ++i) {
                const QString id = newId();
                s.goods.append(id);
                const QString sku
                    = u"[{\"unit\":\"个\",\"price\":250,\"min_price\":0,\"sku_id\":\""_s + newId() + u"\"}]"_s;
                goodsRows.append(
                    u"(?, ?, ?, ?, '个', '[{\"unit\":\"个\",\"scale\":1},{\"unit\":\"箱\",\"scale\":12}]', ?, 2500, ?, ?)"_s);
                goodsArgs << id << s.company << QString(u"商品"_s + QString::number(i))
                          << QString::number(6900000000000LL + i) << sku << now << now;
                stockRows.append(u"(?, ?, '', ?, ?, 1000, ?)"_s);
                stockArgs << s.company << id << s.warehouse << qint64(100'000'000) * 10000 << now;
            }
            db.exec(
                u"INSERT INTO goods (_id, company_id, name, code, unit, unit_list, sku_datas, price, create_time, update_time) VALUES "_s
                    + goodsRows.join(u", "_s),
                goodsArgs);
            if (stock)
                db.exec(
                    u"INSERT INTO stock_balances (company_id, goods_id, sku_id, warehouse_id, remain_count, cost_price, update_time) VALUES "_s
                        + stockRows.join(u", "_s),
                    stockArgs);
        }
        tx.commit();
        // PostgreSQL's autovacuum gathers a table's statistics within a minute
        // of a bulk load; timed straight after seeding, the planner would have
        // none and take a company's balances for one row (a hash of the whole
        // warehouse for every stock step instead of 20 index probes).
        if (db.engine() == Engine::Postgres)
            db.exec(u"ANALYZE"_s);
    } catch (const DbError &e) {
        *error = e.message;
        return false;
    }
    return true;
}

// A database kept from an earlier run of seed(): the bench user's company
// with its warehouse, customer, supplier and goods (in the order seeded).
inline bool findSeeded(Database &db, Seeded &s, int goodsCount, QString *error)
{
    auto company = db.selectOne(u"SELECT m.company_id FROM members m JOIN users u ON u._id = m.uid "
                                "WHERE u.username = 'bench'"_s);
    if (!company) {
        *error = u"no bench company"_s;
        return false;
    }
    s.company = company->value(u"company_id"_s).toString();
    const QVariantList args{s.company};
    auto first = [&](const QString &table) {
        auto r = db.selectOne(u"SELECT _id FROM "_s + table + u" WHERE company_id = ? ORDER BY create_time"_s, args);
        return r ? r->value(u"_id"_s).toString() : QString();
    };
    s.warehouse = first(u"warehouses"_s);
    s.store = first(u"stores"_s);
    s.supplier = first(u"suppliers"_s);
    s.goods.clear();
    db.eachRow(u"SELECT _id FROM goods WHERE company_id = ? ORDER BY code"_s, args,
        [&](const QVariantList &v) { s.goods.append(v.at(0).toString()); });
    if (s.goods.size() < goodsCount) {
        *error = u"the kept database has too few goods"_s;
        return false;
    }
    return true;
}

inline std::string body(const QString &action, const QJsonObject &data, const QString &company)
{
    return QJsonDocument(QJsonObject{{u"action"_s, action}, {u"data"_s, data}, {u"companyId"_s, company}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Every client sends its own list of bodies in order; answers' `data` (the
// new ids) are kept per client.
inline Figures run(const std::vector<int> &ports, const std::string &token,
    const std::vector<std::vector<std::string>> &work, std::vector<std::vector<std::string>> *ids = nullptr,
    long *deadlocks = nullptr)
{
    const int clients = int(work.size());
    std::vector<std::vector<double>> lat(clients);
    std::atomic<long> errors{0}, locks{0};
    QString firstError;
    std::mutex firstMutex;
    if (ids)
        ids->assign(clients, {});
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", ports[size_t(i) % ports.size()]);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            c.set_read_timeout(120, 0);
            for (const std::string &b : work[size_t(i)]) {
                QElapsedTimer t;
                t.start();
                auto r = c.Post("/v1/functions/dorvi", auth, b, "application/json");
                lat[i].push_back(double(t.nsecsElapsed()) / 1e6);
                const QJsonObject o
                    = QJsonDocument::fromJson(QByteArray::fromStdString(r ? r->body : std::string())).object();
                if (!r || r->status != 200 || o.value(u"errCode"_s).toInt(-1) != 0) {
                    errors.fetch_add(1);
                    const QString msg = o.value(u"errMsg"_s).toString();
                    if (msg.contains(u"deadlock"_s, Qt::CaseInsensitive)
                        || o.value(u"errCode"_s).toString() == u"internal-error"_s)
                        locks.fetch_add(1);
                    std::lock_guard g(firstMutex);
                    if (firstError.isEmpty())
                        firstError = o.value(u"errCode"_s).toString() + u' ' + msg;
                } else if (ids) {
                    (*ids)[size_t(i)].push_back(o.value(u"data"_s).toString().toStdString());
                }
            }
        });
    }
    for (auto &t : threads)
        t.join();
    Figures f = figures(lat, double(wall.nsecsElapsed()) / 1e9, errors.load());
    f.firstError = firstError;
    if (deadlocks)
        *deadlocks = locks.load();
    return f;
}

inline void row(const char *label, const Figures &f, const char *goal)
{
    std::printf("%-34s | %9.0f | %8.2f | %8.2f | %6ld | %s\n", label, f.rps, f.p50, f.p99, f.errors, goal);
    if (!f.firstError.isEmpty())
        std::printf("    first error: %s\n", qPrintable(f.firstError));
    std::fflush(stdout);
}

// Instruction counts instead of timings: under callgrind
// (--instr-atstart=no) with MERCAVO_BENCH_PROFILE set, a bench counts single
// requests, each in a dump of its own named by `label`. The server's worker
// threads open their connection and prepare their statements on their first
// requests, so a bench sends some of each kind first (kProfileWarm) and
// counts the ones after.
constexpr int kProfileWarm = 8;
inline bool profiling()
{
    return qEnvironmentVariableIsSet("MERCAVO_BENCH_PROFILE");
}
inline void profiled(const QString &label, const std::function<void()> &work)
{
    CALLGRIND_START_INSTRUMENTATION;
    work();
    CALLGRIND_DUMP_STATS_AT(qPrintable(label));
    CALLGRIND_STOP_INSTRUMENTATION;
}

// What one timed run cost per request: CPU of this process (the server and
// the bench clients together), and on SQLite how long each transaction held
// the writer connection, how long each group's COMMIT took and how many
// transactions shared one.
struct Work {
    std::string label;
    double cpuMs = 0;
    double turnMs = 0;
    double commitMs = 0;
    double syncMs = 0;
    double perCommit = 0;
    double written = 0;
    double missed = 0;
};

inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <typename Timed> Figures measured(std::vector<Work> &work, const char *label, Timed &&timed)
{
    const double cpu = cpuSeconds();
    const Database::WriterStats w = Database::writerTotals();
    Figures f = timed();
    const Database::WriterStats after = Database::writerTotals();
    Work one;
    one.label = label;
    const quint64 txns = after.transactions - w.transactions;
    const quint64 commits = after.commits - w.commits;
    one.turnMs = txns ? double(after.turnNs - w.turnNs) / 1e6 / double(txns) : 0;
    one.commitMs = commits ? double(after.commitNs - w.commitNs) / 1e6 / double(commits) : 0;
    one.syncMs = commits ? double(after.syncNs - w.syncNs) / 1e6 / double(commits) : 0;
    one.perCommit = commits ? double(txns) / double(commits) : 0;
    one.written = txns ? double(after.pagesWritten - w.pagesWritten) / double(txns) : 0;
    one.missed = txns ? double(after.pagesMissed - w.pagesMissed) / double(txns) : 0;
    one.cpuMs = f.requests ? (cpuSeconds() - cpu) * 1000.0 / double(f.requests) : 0;
    work.push_back(one);
    return f;
}

inline void printWork(const std::vector<Work> &work, bool sqlite)
{
    std::printf("%-34s | %9s | %9s | %9s | %9s | %9s | %9s | %s\n", "per request", "CPU ms", "writer ms",
        "COMMIT ms", "sync ms", "pages out", "pages in", "per COMMIT");
    for (const Work &w : work) {
        if (sqlite)
            std::printf("%-34s | %9.2f | %9.3f | %9.2f | %9.2f | %9.1f | %9.1f | %.1f\n", w.label.c_str(), w.cpuMs,
                w.turnMs, w.commitMs, w.syncMs, w.written, w.missed, w.perCommit);
        else
            std::printf("%-34s | %9.2f |\n", w.label.c_str(), w.cpuMs);
    }
}

// For each client, one body of `action` per id it made before, with `extra`.
inline std::vector<std::vector<std::string>> onIds(const std::vector<std::vector<std::string>> &ids,
    const QString &action, const QJsonObject &extra, const QString &company)
{
    std::vector<std::vector<std::string>> w(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        for (const std::string &id : ids[i]) {
            QJsonObject d = extra;
            d.insert(u"ordersId"_s, QString::fromStdString(id));
            w[i].push_back(body(action, d, company));
        }
    }
    return w;
}

// The bench user's token on a server at `port` (empty on failure).
inline std::string signIn(int port)
{
    httplib::Client login("127.0.0.1", port);
    auto res = login.Post("/v1/objects/uni-id-co/login",
        R"({"username":"bench","password":"bench-password","captcha":""})", "application/json");
    return QJsonDocument::fromJson(QByteArray::fromStdString(res ? res->body : std::string()))
        .object()
        .value(u"newToken"_s)
        .toObject()
        .value(u"token"_s)
        .toString()
        .toStdString();
}

// Runs `work` on a fresh database of the PostgreSQL cluster at
// MERCAVO_BENCH_PG (or MERCAVO_TEST_PG), dropped afterwards; 0 when skipped.
inline int onFreshPostgres(const QString &prefix, const std::function<int(const QString &url)> &work)
{
    QString admin = qEnvironmentVariable("MERCAVO_BENCH_PG", qEnvironmentVariable("MERCAVO_TEST_PG"));
    if (admin.isEmpty()) {
        std::printf("\npostgres: skipped (set MERCAVO_BENCH_PG or MERCAVO_TEST_PG)\n");
        return 0;
    }
    const QString name = prefix + randomHex(4);
    QString error;
    Database adminDb(*DbUrl::parse(admin, &error));
    adminDb.exec(u"CREATE DATABASE "_s + name);
    const QString base = admin.left(admin.lastIndexOf(u'/'));
    const int rc = work(base + u'/' + name);
    adminDb.exec(u"DROP DATABASE IF EXISTS "_s + name + u" WITH (FORCE)"_s);
    return rc;
}

// Runs `work(engine, url, seeded)` on SQLite and/or PostgreSQL, as `which`
// ("sqlite", "postgres" or "both") says; the engine label is "SQLite" or
// "PostgreSQL". Without MERCAVO_BENCH_REUSE each run gets a fresh database,
// dropped afterwards. With MERCAVO_BENCH_REUSE=<dir>, the database named by
// `key` (the bench and its sizes, e.g. "stock-200000-2000000") is kept: an
// SQLite file in <dir>, a PostgreSQL database "mercavo_reuse_<key>". A run
// that finds one a successful earlier run finished seeding passes
// seeded = true and must not seed again; a half-seeded one is started over.
inline int onEngines(const QString &which, const QString &key,
    const std::function<int(const QString &engine, const QString &url, bool seeded)> &work)
{
    const QString reuse = qEnvironmentVariable("MERCAVO_BENCH_REUSE");
    const QString safeKey = QString(key).toLower().replace(QRegularExpression(u"[^a-z0-9_]"_s), u"_"_s);
    if (!reuse.isEmpty())
        QDir().mkpath(reuse);
    const auto marker = [&](const QString &engine) {
        return QDir(reuse).filePath(safeKey + u'.' + engine + u".seeded"_s);
    };
    // Runs one engine; with reuse, leaves the marker only after a clean run.
    const auto run = [&](const QString &engine, const QString &url, bool seeded) {
        const int rc = work(engine, url, seeded);
        if (!reuse.isEmpty() && rc == 0 && !seeded) {
            QFile f(marker(engine));
            f.open(QIODevice::WriteOnly);
        }
        return rc;
    };
    int rc = 0;
    if (which == u"sqlite"_s || which == u"both"_s) {
        QTemporaryDir temp;
        if (reuse.isEmpty()) {
            rc |= run(u"SQLite"_s, u"sqlite:"_s + temp.filePath(u"bench.db"_s), false);
        } else {
            const QString file = QDir(reuse).filePath(safeKey + u".db"_s);
            const bool seeded = QFile::exists(marker(u"SQLite"_s)) && QFile::exists(file);
            if (!seeded) {
                QFile::remove(marker(u"SQLite"_s));
                for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s})
                    QFile::remove(file + suffix);
            }
            std::printf("SQLite database %s (%s)\n", qPrintable(file), seeded ? "reused" : "seeded now, kept");
            rc |= run(u"SQLite"_s, u"sqlite:"_s + file, seeded);
        }
    }
    if (which == u"postgres"_s || which == u"both"_s) {
        const QString admin = qEnvironmentVariable("MERCAVO_BENCH_PG", qEnvironmentVariable("MERCAVO_TEST_PG"));
        if (admin.isEmpty()) {
            std::printf("\npostgres: skipped (set MERCAVO_BENCH_PG or MERCAVO_TEST_PG)\n");
            return rc;
        }
        QString error;
        Database adminDb(*DbUrl::parse(admin, &error));
        const QString base = admin.left(admin.lastIndexOf(u'/'));
        // Database names are made here from the key's letters, digits and
        // underscores, or from hex: nothing outside the program reaches them.
        if (reuse.isEmpty()) {
            const QString name = u"mercavo_bench_"_s + randomHex(6);
            adminDb.exec(u"CREATE DATABASE "_s + name);
            rc |= run(u"PostgreSQL"_s, base + u'/' + name, false);
            adminDb.exec(u"DROP DATABASE IF EXISTS "_s + name + u" WITH (FORCE)"_s);
        } else {
            const QString name = QString(u"mercavo_reuse_"_s + safeKey).left(63);
            const bool exists =
                adminDb.selectOne(u"SELECT 1 FROM pg_database WHERE datname = ?"_s, {name}).has_value();
            const bool seeded = exists && QFile::exists(marker(u"PostgreSQL"_s));
            if (!seeded) {
                QFile::remove(marker(u"PostgreSQL"_s));
                if (exists)
                    adminDb.exec(u"DROP DATABASE "_s + name + u" WITH (FORCE)"_s);
                adminDb.exec(u"CREATE DATABASE "_s + name);
            }
            std::printf("PostgreSQL database %s (%s)\n", qPrintable(name), seeded ? "reused" : "seeded now, kept");
            rc |= run(u"PostgreSQL"_s, base + u'/' + name, seeded);
        }
    }
    return rc;
}

} // namespace mercavo::bench
