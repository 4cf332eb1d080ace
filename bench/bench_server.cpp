// Throughput and latency of the back end over loopback, on both engines, with
// `wrk` as the load generator (it must be installed: tools/deps.sh does it).
// In one run per engine: GET /healthz (the transport's ceiling), the
// authenticated reads "mine/getMyCompany" and "mine/listMyCompanys" at 8 and
// 32 connections, the same read at 32 connections beside 500 idle keep-alive
// connections, and the process's peak memory while a 256 MiB chunked body is
// refused.
//   bench_server [seconds-per-run] [postgresql://… admin URL, or $MERCAVO_TEST_PG]
#include "server/domain/setup.h"
#include "server/http/httpserver.h"
#include "server/storage/database.h"
#include "server/domain/crypto.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::server;

namespace {

// Results of one wrk run. Every field stays zero when wrk does not finish or its output lacks the
// matching line, and problem gathers the error text.
struct Figures {
    double rps = 0;
    double p50 = 0;
    double p99 = 0;
    double requests = 0;
    double cpuUs = 0; // this process's CPU time (the server runs in it) per request
    double dbTrips = 0; // PostgreSQL round trips per request
    QString problem; // errors reported by wrk
};

// Adds user and system CPU time of the whole process, in seconds. For example, 1 s 250000 us user
// plus 0 s 250000 us system gives 1.5.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// wrk prints each latency with its own unit. Here "us" is divided by 1000 and "s" is multiplied by
// 1000, while anything else (ms) passes through, so "850.00us" gives 0.85.
double toMs(const QString &value, const QString &unit)
{
    const double v = value.toDouble();
    if (unit == u"us"_s)
        return v / 1000.0;
    if (unit == u"s"_s)
        return v * 1000.0;
    return v;
}

// One wrk run; `lua` sets the method, headers and body when not a plain GET.
Figures wrk(int port, const QString &path, int connections, double seconds, const QString &lua)
{
    // --latency makes wrk print the percentile table that the p50 and p99 patterns below read.
    QStringList args{u"-t2"_s, u"-c"_s + QString::number(connections), u"-d"_s + QString::number(seconds) + u's',
                     u"--latency"_s, u"--timeout"_s, u"10s"_s};
    if (!lua.isEmpty())
        args << u"-s"_s << lua;
    args << u"http://127.0.0.1:"_s + QString::number(port) + path;
    QProcess p;
    // Both counters are read before wrk starts, so their differences cover the whole run,
    // including its start and shutdown.
    const double cpuBefore = cpuSeconds();
    const quint64 tripsBefore = Database::pgRoundTrips();
    p.start(u"wrk"_s, args);
    Figures f;
    // The wait allows the run's length plus 30 s. If wrk does not finish in that time, the figures
    // return all zero with only problem set.
    if (!p.waitForFinished(int(seconds * 1000) + 30000)) {
        f.problem = u"wrk did not run (is it installed?)"_s;
        return f;
    }
    const double cpu = cpuSeconds() - cpuBefore;
    const quint64 trips = Database::pgRoundTrips() - tripsBefore;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression total(u"([0-9]+) requests in"_s);
    // A zero total is skipped so nothing divides by zero. For example, 0.8 s of CPU over 40000
    // requests gives cpuUs = 20.
    if (auto t = total.match(out); t.hasMatch() && t.captured(1).toDouble() > 0) {
        f.requests = t.captured(1).toDouble();
        f.cpuUs = cpu * 1e6 / f.requests;
        f.dbTrips = double(trips) / f.requests;
    }
    static const QRegularExpression rps(u"Requests/sec:\\s+([0-9.]+)"_s);
    // The newline and leading blanks anchor these patterns on the latency distribution lines of
    // --latency.
    static const QRegularExpression p50(u"\\n\\s+50%\\s+([0-9.]+)(us|ms|s)"_s);
    static const QRegularExpression p99(u"\\n\\s+99%\\s+([0-9.]+)(us|ms|s)"_s);
    static const QRegularExpression errors(u"(Socket errors:[^\\n]*|Non-2xx or 3xx responses:[^\\n]*)"_s);
    auto m = rps.match(out);
    f.rps = m.hasMatch() ? m.captured(1).toDouble() : 0;
    m = p50.match(out);
    f.p50 = m.hasMatch() ? toMs(m.captured(1), m.captured(2)) : 0;
    m = p99.match(out);
    f.p99 = m.hasMatch() ? toMs(m.captured(1), m.captured(2)) : 0;
    // Each socket-error or non-2xx line is appended, followed by "; ".
    for (auto it = errors.globalMatch(out); it.hasNext();)
        f.problem += it.next().captured(1) + u"; "_s;
    // At this point m holds the p99 match, so output without a percentile table adds wrk's stderr
    // to problem.
    if (!m.hasMatch())
        f.problem += QString::fromUtf8(p.readAllStandardError()).trimmed();
    return f;
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens `n` keep-alive connections, each having asked once, and leaves them idle.
std::vector<int> idleConnections(int port, int n)
{
    std::vector<int> fds;
    const char ask[] = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    char buf[1024];
    for (int i = 0; i < n; ++i) {
        const int fd = connectTo(port);
        // A connection is kept only if the request went out and some answer came back. The recv
        // reads at most 1024 bytes, and that answer is left unparsed, so the result may hold fewer
        // than n descriptors.
        if (fd < 0 || ::send(fd, ask, sizeof ask - 1, MSG_NOSIGNAL) <= 0 || ::recv(fd, buf, sizeof buf, 0) <= 0) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        fds.push_back(fd);
    }
    return fds;
}

// VmHWM is the process's peak resident size in kB, so "VmHWM:   204800 kB" gives 200. The result
// is 0 when the file cannot be read or has no such line.
double peakMiB()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Sends a 256 MiB chunked body to the sign-in route; returns the answer's status.
int hugeChunkedBody(int port)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return 0;
    const QByteArray head = "POST /v1/objects/uni-id-co/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
    // 1024 frames of 256 KiB make the 256 MiB body. 262144 is 40000 in hex, so each frame starts
    // "40000\r\n".
    const QByteArray piece(256 * 1024, 'x');
    const QByteArray frame = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    for (int i = 0; i < 1024; ++i) {
        const char *at = frame.constData();
        size_t left = size_t(frame.size());
        // send may take only part of a frame, so the loop advances until the frame is gone. A send
        // returning 0 or less leaves bytes over, which stops all later frames.
        while (left > 0) {
            const ssize_t w = ::send(fd, at, left, MSG_NOSIGNAL);
            if (w <= 0)
                break;
            at += w;
            left -= size_t(w);
        }
        if (left > 0)
            break;
    }
    ::send(fd, "0\r\n\r\n", 5, MSG_NOSIGNAL);
    char buf[1024];
    const ssize_t r = ::recv(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    // In "HTTP/1.1 413 …" the status code sits at bytes 9 to 11, so this returns 413. The result
    // is 0 when no answer or one of 12 bytes or fewer came back.
    return r > 12 ? QByteArray(buf, int(r)).mid(9, 3).toInt() : 0;
}

// The name labels every row and the Lua file names; url is the database URL for both the setup and
// the server.
struct BenchEngine {
    QString name;
    QString url;
};

// The "of hz" column is rps as a share of the /healthz row's rps. For example, 12000 against 48000
// prints "25%". It stays blank without a ceiling or when the ceiling's rps is 0.
void printRow(const QString &what, const Figures &f, const Figures *ceiling)
{
    std::printf("| %-44s | %9.0f | %7.2f | %8.2f | %6s | %7.1f | %5.2f | %s\n", qPrintable(what), f.rps, f.p50, f.p99,
        ceiling && ceiling->rps > 0 ? qPrintable(QString::number(100.0 * f.rps / ceiling->rps, 'f', 0) + u'%') : "",
        f.cpuUs, f.dbTrips, qPrintable(f.problem));
    std::fflush(stdout);
}

bool benchEngine(const BenchEngine &e, double seconds, const QString &luaDir, bool memory)
{
    QString error;
    Database db(*DbUrl::parse(e.url, &error));
    if (!db.open(&error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(e.name), qPrintable(error));
        return false;
    }
    // Creates the bench user whose name and password the sign-in below sends.
    auto made = setup::createCompany(db, u"基准公司"_s, u"bench"_s, u"bench-password"_s, &error);
    if (!made) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    if (db.engine() == Engine::Postgres) {
        // The fresh database was just filled by its migrations (the areas
        // list among them): analysed and checkpointed now, so autovacuum and
        // the checkpoint that load would set off do not run inside a timed row.
        db.exec(u"VACUUM ANALYZE"_s);
        db.exec(u"CHECKPOINT"_s);
    }
    ServerConfig config;
    config.dbUrl = e.url;
    config.quiet = true;
    config.maxPerAddress = 2000;
    HttpServer server(config);
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    const int port = server.port();
    httplib::Client login("127.0.0.1", port);
    auto res = login.Post("/v1/objects/uni-id-co/login",
                          R"({"username":"bench","password":"bench-password","captcha":""})", "application/json");
    const std::string body = res ? res->body : std::string();
    // The token is the text between the 9-character marker "token":" and the next quote, hence the
    // offsets of 9 below.
    const auto at = body.find("\"token\":\"");
    if (at == std::string::npos) {
        std::fprintf(stderr, "sign-in failed: %s\n", body.c_str());
        return false;
    }
    const QString token = QString::fromStdString(body.substr(at + 9, body.find('"', at + 9) - at - 9));
    // Writes one Lua file per action and engine, such as getMyCompany-SQLite.lua, named from the
    // part after the slash. Each request becomes a POST carrying the bearer token and a JSON body
    // naming the action and the company.
    auto script = [&](const QString &action) {
        const QString file = luaDir + u'/' + action.section(u'/', 1) + u"-"_s + e.name + u".lua"_s;
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write((u"wrk.method = \"POST\"\n"
                 u"wrk.headers[\"Content-Type\"] = \"application/json\"\n"
                 u"wrk.headers[\"Authorization\"] = \"Bearer "_s
                 + token + u"\"\nwrk.body = '{\"action\":\""_s + action + u"\",\"data\":{},\"companyId\":\""_s
                 + made->companyId + u"\"}'\n"_s)
                    .toUtf8());
        return file;
    };
    // Both reads must succeed before they are timed.
    for (const char *action : {"mine/getMyCompany", "mine/listMyCompanys"}) {
        auto r = login.Post("/v1/functions/dorvi", {{"Authorization", "Bearer " + token.toStdString()}},
                            R"({"action":")" + std::string(action) + R"(","data":{},"companyId":")"
                                + made->companyId.toStdString() + R"("})",
                            "application/json");
        // A read counts as failed when there is no answer or its body lacks "errCode":0. The
        // engine is then abandoned before anything is timed.
        if (!r || r->body.find("\"errCode\":0") == std::string::npos) {
            std::fprintf(stderr, "%s failed: %s\n", action, r ? r->body.c_str() : "no answer");
            return false;
        }
    }
    const QString getCompany = script(u"mine/getMyCompany"_s);
    const QString listCompanies = script(u"mine/listMyCompanys"_s);

    // Only the first engine runs this row. VmHWM never falls, so any rise from before to after
    // shows memory reached while the body was being refused.
    if (memory) {
        const double before = peakMiB();
        const int status = hugeChunkedBody(port);
        std::printf(
            "| %-44s | %9s | %7s | %8s | %6s | %7s | %5s | HTTP %d; peak memory %.0f MiB before, %.0f MiB after\n",
            "256 MiB chunked body to sign-in", "", "", "", "", "", "", status, before, peakMiB());
    }
    // Warm-up, not shown: the pool opens its connections and each prepares
    // its statements.
    wrk(port, u"/v1/functions/dorvi"_s, 32, 1, getCompany);
    wrk(port, u"/v1/functions/dorvi"_s, 32, 1, listCompanies);
    // For each connection count, /healthz runs first so the two reads can be shown as a share of
    // it.
    for (int c : {8, 32}) {
        const Figures h = wrk(port, u"/healthz"_s, c, seconds, {});
        printRow(e.name + u", "_s + QString::number(c) + u" conn, GET /healthz"_s, h, nullptr);
        printRow(e.name + u", "_s + QString::number(c) + u" conn, mine/getMyCompany"_s,
            wrk(port, u"/v1/functions/dorvi"_s, c, seconds, getCompany), &h);
        printRow(e.name + u", "_s + QString::number(c) + u" conn, mine/listMyCompanys"_s,
            wrk(port, u"/v1/functions/dorvi"_s, c, seconds, listCompanies), &h);
    }
    // The 500 idle connections are all open, accepted and answered once
    // (idleConnections waits for each answer) before anything is timed; a
    // short untimed run then lets wrk's 32 connections settle beside them, as
    // the warm-up above does for the rows without them.
    std::vector<int> idle = idleConnections(port, 500);
    // The run goes on with whatever was answered, and the row labels below print the real count.
    if (idle.size() < 500)
        std::fprintf(stderr, "%s: only %zu of 500 idle connections were answered\n", qPrintable(e.name), idle.size());
    // One untimed second lets wrk's connections settle before the timed /healthz row.
    wrk(port, u"/healthz"_s, 32, 1, {});
    const Figures h = wrk(port, u"/healthz"_s, 32, seconds, {});
    printRow(e.name + u", 32 + "_s + QString::number(idle.size()) + u" idle, GET /healthz"_s, h, nullptr);
    printRow(e.name + u", 32 + "_s + QString::number(idle.size()) + u" idle, mine/getMyCompany"_s,
        wrk(port, u"/v1/functions/dorvi"_s, 32, seconds, getCompany), &h);
    // The idle sockets are closed before the server stops.
    for (int fd : idle)
        ::close(fd);
    server.stop();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atof gives 0 for text that is not a number.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    // Without an admin URL from the argument or the environment, only SQLite runs.
    const QString pgAdmin = argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("MERCAVO_TEST_PG");
    // Holds the SQLite file and the Lua scripts, and is removed when main returns.
    QTemporaryDir dir;

    std::vector<BenchEngine> engines{{u"SQLite"_s, u"sqlite:"_s + dir.filePath(u"bench.db"_s)}};
    QString pgDbName;
    if (!pgAdmin.isEmpty()) {
        QString error;
        auto admin = DbUrl::parse(pgAdmin, &error);
        if (!admin) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // The random suffix gives each run a database of its own in the cluster.
        pgDbName = u"mercavo_bench_"_s + randomHex(6);
        Database(*admin).exec(u"CREATE DATABASE "_s + pgDbName); // a name made from hex digits only
        QString base = pgAdmin.section(u'?', 0, 0);
        base.truncate(base.lastIndexOf(u'/'));
        engines.push_back({u"PostgreSQL"_s, base + u'/' + pgDbName});
    }

    double load[3] = {};
    // load[0] is the one-minute average printed in the heading.
    getloadavg(load, 3);
    std::printf("Loopback HTTP, wrk -t2, %.0f s per run, %d cores, load average %.2f at the start; %% = share of "
                "/healthz in the same row group; cpu us = this process's (the server's) CPU time per request; db rt = "
                "PostgreSQL round trips per request\n\n",
        seconds, int(std::thread::hardware_concurrency()), load[0]);
    std::printf("| %-44s | %9s | %7s | %8s | %6s | %7s | %5s |\n", "engine, connections, call", "req/s", "p50 ms",
        "p99 ms", "of hz", "cpu us", "db rt");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", "----------------------------------------------", "-----------",
        "---------", "----------", "--------", "---------", "-------");
    bool ok = true;
    bool first = true;
    for (const BenchEngine &e : engines) {
        // benchEngine is called before && so every engine runs even after one fails, and ok ends
        // false if any did.
        ok = benchEngine(e, seconds, dir.path(), first) && ok;
        first = false;
    }
    if (!pgDbName.isEmpty()) {
        QString error;
        // WITH (FORCE) drops the database even if connections to it remain open.
        Database(*DbUrl::parse(pgAdmin, &error)).exec(u"DROP DATABASE IF EXISTS "_s + pgDbName + u" WITH (FORCE)"_s);
    }
    return ok ? 0 : 1;
}
