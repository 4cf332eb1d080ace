// Throughput and latency of the back end over loopback, SQLite engine:
// GET /healthz (the transport's ceiling) against an authenticated
// "mine/getMyCompany", with 1, 8 and 32 keep-alive clients; and the cost of
// one Argon2id password hash.
//   bench_server [seconds-per-run]
#include "server/domain/crypto.h"
#include "server/domain/setup.h"
#include "server/http/httpserver.h"
#include "server/storage/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

struct Figures {
    double rps = 0;
    double p50 = 0;
    double p99 = 0;
    long errors = 0;
};

template<typename Call>
Figures load(int port, int clients, double seconds, Call call)
{
    std::vector<std::vector<double>> lat(clients);
    std::atomic<long> errors{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            lat[i].reserve(200000);
            while (!stop.load(std::memory_order_relaxed)) {
                QElapsedTimer t;
                t.start();
                if (!call(c))
                    errors.fetch_add(1);
                lat[i].push_back(double(t.nsecsElapsed()) / 1e6);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
    stop = true;
    for (auto &t : threads)
        t.join();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    std::vector<double> all;
    for (auto &v : lat)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    Figures f;
    f.errors = errors.load();
    if (!all.empty()) {
        f.rps = double(all.size()) / elapsed;
        f.p50 = all[all.size() / 2];
        f.p99 = all[std::min(all.size() - 1, size_t(double(all.size()) * 0.99))];
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    QTemporaryDir dir;
    const QString url = u"sqlite:"_s + dir.filePath(u"bench.db"_s);

    QString error;
    Database db(*DbUrl::parse(url, &error));
    if (!db.open(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    auto made = setup::createCompany(db, u"基准公司"_s, u"bench"_s, u"bench-password"_s, &error);
    if (!made) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    ServerConfig config;
    config.dbUrl = url;
    config.quiet = true;
    config.threads = 48;
    HttpServer server(config);
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int port = server.port();

    httplib::Client login("127.0.0.1", port);
    auto res = login.Post("/v1/objects/uni-id-co/login",
                          R"({"username":"bench","password":"bench-password","captcha":""})", "application/json");
    const std::string body = res ? res->body : std::string();
    const auto at = body.find("\"token\":\"");
    if (at == std::string::npos) {
        std::fprintf(stderr, "sign-in failed: %s\n", body.c_str());
        return 1;
    }
    const std::string token = body.substr(at + 9, body.find('"', at + 9) - at - 9);
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    const std::string call = R"({"action":"mine/getMyCompany","data":{},"companyId":")" + made->companyId.toStdString()
                             + R"("})";

    std::printf("Loopback HTTP, SQLite, %.1f s per run, %d cores\n\n", seconds, int(std::thread::hardware_concurrency()));
    std::printf("%-7s | %-28s | %-28s | %s\n", "clients", "GET /healthz", "mine/getMyCompany (auth)", "ratio");
    std::printf("%-7s | %10s %8s %8s | %10s %8s %8s | %s\n", "", "req/s", "p50 ms", "p99 ms", "req/s", "p50 ms",
                "p99 ms", "auth/ceiling");
    for (int clients : {1, 8, 32}) {
        const Figures h = load(port, clients, seconds, [](httplib::Client &c) {
            auto r = c.Get("/healthz");
            return r && r->status == 200;
        });
        const Figures a = load(port, clients, seconds, [&](httplib::Client &c) {
            auto r = c.Post("/v1/functions/dorvi", auth, call, "application/json");
            return r && r->status == 200 && r->body.find("\"errCode\":0") != std::string::npos;
        });
        std::printf("%-7d | %10.0f %8.3f %8.3f | %10.0f %8.3f %8.3f | %.2f%s\n", clients, h.rps, h.p50, h.p99, a.rps,
                    a.p50, a.p99, h.rps > 0 ? a.rps / h.rps : 0.0,
                    (h.errors + a.errors) ? " (errors!)" : "");
    }

    QElapsedTimer t;
    t.start();
    const int rounds = 5;
    for (int i = 0; i < rounds; ++i)
        hashPassword(u"bench-password"_s);
    std::printf("\nArgon2id hash (19 MiB, t=2): %.1f ms each (mean of %d)\n", double(t.elapsed()) / rounds, rounds);
    server.stop();
    return 0;
}
