#pragma once
// The back end's HTTP transport. One instance serves one database; it can be
// started inside another program (the desktop client starts one on a loopback
// port when no server address is configured).
//
// Connections are event driven (libmicrohttpd, epoll): an idle keep-alive
// connection costs a little memory and no thread. A few polling threads (one
// per core) each watch their share of the connections. A request whose
// headers and body are in goes to a pool of workers while its connection is
// suspended, so a request waiting on the database never holds up the other
// connections of its polling thread; only what is answered from memory (the
// health check, the signed-in user's company and company list) is answered
// by the polling thread itself. Bodies are limited however they are framed (413), a
// request has a deadline from its first line to the last byte of its answer,
// and connections per client address are capped.
#include "server/domain/auth.h"

#include <QString>
#include <memory>

namespace mercavo::server {

struct ServerConfig {
    QString dbUrl;                  // "sqlite:/path/file.db" or "postgresql://user@host:port/db"
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;                   // 0: any free port (read it back with port())
    QString dataDir;                // exports, release directory; empty: none
    int threads = 0;                // worker threads answering requests that may wait; 0: two per core (4 to 32)
    int pollers = 0;                // polling threads watching connections; 0: one per core (2 to 16)
    int dbConnections = 0;          // PostgreSQL connections at most; 0: one per worker thread
    int maxPerAddress = 256;        // open connections from one client address
    int requestTimeout = 30;        // seconds from a request's first line to the end of its answer
    int idleTimeout = 60;           // seconds a connection may stay open between requests
    bool allowSetup = false;        // answer POST /v1/setup on an empty database (embedded use)
    bool quiet = false;             // no per-call log lines
    AuthSettings auth;              // token lifetime, captcha and QR limits
};

class HttpServer {
public:
    explicit HttpServer(ServerConfig config);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Opens the database (running migrations), binds and starts serving in
    // background threads. Returns false with a readable message on failure.
    bool start(QString *error);
    void stop();
    int port() const;
    QString baseUrl() const; // "http://127.0.0.1:PORT"

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace mercavo::server
