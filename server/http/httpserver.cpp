#include "server/http/httpserver.h"

#include "server/domain/filelinks.h"
#include "server/domain/goodssearch.h"
#include "server/domain/idempotency.h"

#include "server/actions/dispatcher.h"
#include "server/domain/setup.h"
#include "server/http/requestrules.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

constexpr size_t kMaxBody = 4u * 1024u * 1024u;
// Bodies being received, all connections together: past this, new bytes are
// refused (503) rather than letting many large uploads add up.
constexpr qint64 kBodyBudget = 64ll * 1024 * 1024;
constexpr int kMaxJsonDepth = 64;

// Bodies up to this size are read on the polling thread to see whether the
// call is one answered from memory; larger ones always go to a worker.
constexpr qsizetype kQuickBody = 4096;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Which polling thread this is (0, 1, ...), for the timing trace.
thread_local int t_poller = -1;

// Nesting depth of a JSON text, strings skipped; stops counting past the limit.
int jsonDepth(const QByteArray &text)
{
    int depth = 0, deepest = 0;
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            // A string's text is skipped by looking for its closing quote
            // (one not escaped: after an even run of backslashes) with memchr,
            // not character by character: most of a document's body is text.
            const char *const open = p;
            for (;;) {
                const auto *q = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
                if (!q)
                    return deepest; // unterminated: the parser refuses it
                qsizetype slashes = 0;
                while (q - slashes > open && q[-slashes - 1] == '\\')
                    ++slashes;
                p = q + 1;
                if (slashes % 2 == 0)
                    break;
            }
        } else if (c == '{' || c == '[') {
            if (++depth > deepest)
                deepest = depth;
            if (deepest > kMaxJsonDepth)
                return deepest;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// What a handler sees of a request: everything is copied out of the
// connection before the handler runs on a worker.
struct HttpRequest {
    QByteArray method;
    QString path;
    QByteArray body;
    QByteArray authorization;
    QString deviceHeader;
    QString idempotencyKey;
    QString sig; // the ?sig= of a file link
    QString host;
    QByteArray contentType;
    QString remoteAddr;
    QRegularExpressionMatch match; // of the route's pattern
    std::optional<QJsonObject> parsed; // the body, when it was read already to choose the thread
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray disposition; // Content-Disposition of a file, or empty
};

void sendReply(HttpResponse &res, const Reply &reply, int status = 200)
{
    res.status = status;
    res.body = reply.body();
    res.contentType = "application/json; charset=utf-8";
}

// The request body as a JSON object, or an error answer already set.
// `takesParameters`: false for routes whose empty body stands for {}.
std::optional<QJsonObject> parseBody(const HttpRequest &req, HttpResponse &res, bool takesParameters = true)
{
    switch (requestrules::bodyVerdict(std::string_view(req.contentType.constData(), size_t(req.contentType.size())),
                                      req.body.isEmpty(), takesParameters)) {
    case requestrules::BodyVerdict::Refuse:
        sendReply(res, Reply::error(err::BadRequest, u"请求数据须为 application/json"_s), 415);
        return std::nullopt;
    case requestrules::BodyVerdict::Empty:
        return QJsonObject();
    case requestrules::BodyVerdict::Parse:
        break;
    }
    if (req.parsed)
        return *req.parsed;
    if (jsonDepth(req.body) > kMaxJsonDepth) {
        sendReply(res, Reply::error(err::BadRequest, u"请求数据嵌套过深"_s), 400);
        return std::nullopt;
    }
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(req.body, &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
        sendReply(res, Reply::error(err::BadRequest, u"请求数据不是有效的 JSON 对象"_s), 400);
        return std::nullopt;
    }
    return doc.object();
}

QString bearerToken(const HttpRequest &req)
{
    return requestrules::authorizationCredential(
        std::string_view(req.authorization.constData(), size_t(req.authorization.size())));
}

QString deviceId(const HttpRequest &req)
{
    const QString d = req.deviceHeader.trimmed();
    if (!d.isEmpty() && d.size() <= 64)
        return d;
    return u"ip:"_s + req.remoteAddr;
}

// One open connection, as the deadline sweeper sees it.
struct ConnState {
    int fd = -1;
    int poller = -1; // the polling thread that owns it
    std::atomic<qint64> idleSince{0};    // accepted, or last answer sent
    std::atomic<qint64> requestSince{0}; // request line received; 0 between requests
    std::atomic<bool> busy{false};       // its request is being answered
};

// One request in progress (MHD's per-request pointer).
struct Pending {
    ConnState *conn = nullptr;
    bool headersSeen = false;
    bool tooLarge = false;
    bool overBudget = false;
    qint64 budgeted = 0; // bytes counted against the shared body budget
    bool answered = false;
    std::atomic<bool> ready{false}; // a worker has made the answer; the polling thread sends it
    qint64 startUs = 0; // request line received
    qint64 handedUs = 0; // handed to a worker (0: answered on the polling thread)
    qint64 handlerUs = 0; // time spent making the answer
    HttpRequest req;
    HttpResponse res;
};

// What the timing trace counts per polling thread.
struct PollerStats {
    std::atomic<quint64> answered{0}; // on the polling thread
    std::atomic<quint64> handedOver{0}; // to a worker
    std::atomic<qint64> worstUs{0}; // longest answer made on the polling thread
};
constexpr int kMaxPollers = 64;

} // namespace

struct HttpServer::Impl {
    ServerConfig config;
    std::unique_ptr<Database> db;
    std::unique_ptr<Auth> auth;
    std::unique_ptr<MembershipCache> memberships;
    std::unique_ptr<goodssearch::KeptCounts> keywordCounts;
    std::unique_ptr<CompanyListCache> companyLists;
    std::unique_ptr<Services> services;
    MHD_Daemon *daemon = nullptr;
    int port = 0;
    QMutex logMutex;
    std::atomic<qint64> bodyBytes{0};

    std::mutex connMutex;
    std::unordered_set<ConnState *> conns;
    int listenFd = -1;
    int acceptWake = -1; // eventfd: stop accepting
    std::thread acceptor;
    std::thread sweeper;
    std::mutex sweepMutex;
    std::condition_variable sweepWake;
    bool stopping = false;

    // Requests that may wait (on the database, on a lock) are answered here,
    // so a polling thread never stops serving its other connections while
    // one of them waits. Their connections are suspended meanwhile.
    struct Job {
        MHD_Connection *conn;
        Pending *pending;
    };
    std::vector<std::thread> workers;
    std::mutex jobMutex;
    std::condition_variable jobWake;
    std::deque<Job> jobs;
    bool workersStopping = false;

    // MERCAVO_HTTP_TRACE=1: once a second, per polling thread the connections
    // it holds, the answers it made itself and handed over, and its longest
    // one; and every request that took over 20 ms, with where the time went.
    bool trace = false;
    std::atomic<int> pollersSeen{0};
    PollerStats pollerStats[kMaxPollers];
    std::atomic<qint64> worstQueueUs{0};

    struct Route {
        QByteArray method;
        QRegularExpression pattern;
        std::function<void(const HttpRequest &, HttpResponse &)> handle;
    };
    std::vector<Route> routeTable;

    QString baseUrl(const HttpRequest &req) const
    {
        static const QRegularExpression hostRe(u"^[A-Za-z0-9.\\-\\[\\]:]{1,255}$"_s);
        if (hostRe.match(req.host).hasMatch())
            return u"http://"_s + req.host;
        return u"http://"_s + config.host + u':' + QString::number(port);
    }

    // One line per call; never a token, password, captcha answer or link.
    // Whatever part of `what` came from the request is escaped by the caller.
    void log(const QString &what, const QString &company, qint64 micros, const QString &errCode)
    {
        if (config.quiet)
            return;
        const QByteArray line = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' ' + what
                                 + u" company="_s + (company.isEmpty() ? u"-"_s : requestrules::logField(company)) + u" ms="_s
                                 + QString::number(double(micros) / 1000.0, 'f', 2) + u" err="_s
                                 + (errCode.isEmpty() || errCode == u"0"_s ? u"-"_s : errCode) + u'\n')
                                    .toUtf8();
        QMutexLocker lock(&logMutex);
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }

    template<typename F>
    void guarded(HttpResponse &res, F &&f)
    {
        try {
            f();
        } catch (const DbError &e) {
            qWarning().noquote() << "storage failure:" << e.message;
            if (e.unavailable)
                sendReply(res, Reply::error(err::Internal, u"数据库暂时无法连接，请稍后重试"_s), 503);
            else
                sendReply(res, Reply::error(err::Internal, u"服务器内部错误，请稍后重试"_s), 500);
        } catch (const std::exception &e) {
            qWarning().noquote() << "request failed:" << e.what();
            sendReply(res, Reply::error(err::Internal, u"服务器内部错误，请稍后重试"_s), 500);
        }
    }

    void routes();
    void route(const char *method, const QString &pattern, std::function<void(const HttpRequest &, HttpResponse &)> h)
    {
        routeTable.push_back({method, QRegularExpression(u'^' + pattern + u'$'), std::move(h)});
    }
    void handle(HttpRequest &req, HttpResponse &res);
    void healthz(HttpResponse &res, bool mayProbe);
    void functionCall(const HttpRequest &req, HttpResponse &res);
    void objectCall(const HttpRequest &req, HttpResponse &res);
    void qrCall(const HttpRequest &req, HttpResponse &res, bool confirm);

    // libmicrohttpd callbacks (on its polling threads).
    static MHD_Result onRequest(void *cls, MHD_Connection *c, const char *url, const char *method,
                                const char *version, const char *upload, size_t *uploadSize, void **reqCls);
    static void *onUri(void *cls, const char *uri, MHD_Connection *c);
    static void onCompleted(void *cls, MHD_Connection *c, void **reqCls, MHD_RequestTerminationCode toe);
    static void onConnection(void *cls, MHD_Connection *c, void **socketCls, MHD_ConnectionNotificationCode code);
    MHD_Result queue(MHD_Connection *c, Pending &p);
    bool answerHere(Pending &p);
    void answer(Pending &p);
    void work();
    void traceRequest(const Pending &p);
    void traceReport();
    void acceptLoop();
    void sweep();
};

void HttpServer::Impl::healthz(HttpResponse &res, bool mayProbe)
{
    Database::Health h = db->health();
    if (h == Database::Health::Unknown && mayProbe)
        h = db->probe() ? Database::Health::Up : Database::Health::Down;
    if (h == Database::Health::Down) {
        sendReply(res, Reply::error(err::Internal, u"数据库暂时无法连接"_s).with(u"ok"_s, false), 503);
        return;
    }
    res.status = 200;
    res.body = "{\"ok\":true}";
    res.contentType = "application/json";
}

void HttpServer::Impl::functionCall(const HttpRequest &req, HttpResponse &res)
{
    QElapsedTimer t;
    t.start();
    const QString function = req.match.captured(1);
    auto body = parseBody(req, res);
    if (!body) {
        log(function + u"/?"_s, {}, t.nsecsElapsed() / 1000, err::BadRequest);
        return;
    }
    if (req.idempotencyKey.size() > idempotency::kMaxKeyLength) {
        sendReply(res, Reply::error(err::BadRequest, u"Idempotency-Key 过长"_s), 400);
        return;
    }
    DispatchResult r = dispatch(*services, function, *body, bearerToken(req), baseUrl(req), req.idempotencyKey);
    sendReply(res, r.reply);
    log(function + u' ' + requestrules::logField(r.action), r.companyId, t.nsecsElapsed() / 1000, r.reply.errCode());
}

void HttpServer::Impl::objectCall(const HttpRequest &req, HttpResponse &res)
{
    QElapsedTimer t;
    t.start();
    const QString object = req.match.captured(1);
    const QString method = req.match.captured(2);
    const bool signOut = object == u"uni-id-co"_s && method == u"logout"_s;
    auto body = parseBody(req, res, !signOut);
    if (!body)
        return;
    Reply reply;
    auto text = [&](const char *key) {
        const QJsonValue v = body->value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    if (object == u"uni-id-co"_s && method == u"login"_s) {
        reply = auth->login(text("username"), text("password"), text("captcha"), deviceId(req),
                            req.remoteAddr);
    } else if (signOut) {
        reply = auth->signOut(bearerToken(req));
    } else if (object == u"uni-captcha-co"_s && method == u"getImageCaptcha"_s) {
        reply = auth->captcha(text("scene"), deviceId(req));
    } else {
        reply = Reply::error(err::ActionNotFound, u"未知的操作"_s);
    }
    sendReply(res, reply);
    log(object + u'.' + method, {}, t.nsecsElapsed() / 1000, reply.errCode());
}

void HttpServer::Impl::qrCall(const HttpRequest &req, HttpResponse &res, bool confirm)
{
    const QString sceneId = req.match.captured(1);
    const TokenCheck check = auth->checkToken(bearerToken(req));
    if (check.status != TokenCheck::Ok) {
        sendReply(res, Auth::tokenError(check));
        return;
    }
    auto body = parseBody(req, res, false);
    if (!body)
        return;
    Reply reply;
    if (!confirm) {
        reply = auth->scanQr(sceneId, check.uid);
    } else {
        reply = auth->confirmQr(sceneId, check.uid, body->value(u"approve"_s));
    }
    sendReply(res, reply);
    log(confirm ? u"qr.confirm"_s : u"qr.scan"_s, {}, 0, reply.errCode());
}

void HttpServer::Impl::routes()
{
    route("GET", u"/healthz"_s, [this](const HttpRequest &, HttpResponse &res) { healthz(res, true); });
    route("POST", u"/v1/functions/(dorvi|durudor)"_s, [this](const HttpRequest &req, HttpResponse &res) {
        guarded(res, [&] { functionCall(req, res); });
    });
    route("POST", u"/v1/objects/([A-Za-z0-9\\-]+)/([A-Za-z0-9]+)"_s, [this](const HttpRequest &req, HttpResponse &res) {
        guarded(res, [&] { objectCall(req, res); });
    });
    route("GET", u"/v1/users/me"_s, [this](const HttpRequest &req, HttpResponse &res) {
        guarded(res, [&] {
            QElapsedTimer t;
            t.start();
            const TokenCheck check = auth->checkToken(bearerToken(req));
            Reply r;
            if (check.status != TokenCheck::Ok) {
                r = Auth::tokenError(check);
            } else {
                QJsonArray rows;
                if (auto me = auth->userRecord(check.uid))
                    rows.append(*me);
                r = Reply::ok(rows);
            }
            sendReply(res, r);
            log(u"users.me"_s, {}, t.nsecsElapsed() / 1000, r.errCode());
        });
    });
    route("GET", u"/v1/qr/([0-9a-f]{1,64})"_s, [this](const HttpRequest &req, HttpResponse &res) {
        guarded(res, [&] { sendReply(res, auth->qrInfo(req.match.captured(1))); });
    });
    route("POST", u"/v1/qr/([0-9a-f]{1,64})/scan"_s, [this](const HttpRequest &req, HttpResponse &res) {
        guarded(res, [&] { qrCall(req, res, false); });
    });
    route("POST", u"/v1/qr/([0-9a-f]{1,64})/confirm"_s, [this](const HttpRequest &req, HttpResponse &res) {
        guarded(res, [&] { qrCall(req, res, true); });
    });
    route("GET", u"/v1/setup"_s, [this](const HttpRequest &, HttpResponse &res) {
        guarded(res, [&] {
            const bool needed = config.allowSetup && !setup::hasUsers(*db);
            sendReply(res, Reply::ok(QJsonObject{{u"needed"_s, needed}}));
        });
    });
    route("POST", u"/v1/setup"_s, [this](const HttpRequest &req, HttpResponse &res) {
        guarded(res, [&] {
            auto body = parseBody(req, res);
            if (!body)
                return;
            if (!config.allowSetup || setup::hasUsers(*db)) {
                sendReply(res, Reply::error(err::Conflict, u"系统已初始化"_s));
                return;
            }
            QString error;
            bool alreadySetUp = false;
            const auto made = setup::createCompany(*db, body->value(u"company"_s).toString(),
                                                   body->value(u"username"_s).toString(),
                                                   body->value(u"password"_s).toString(), &error,
                                                   setup::CreateMode::FirstRun, &alreadySetUp);
            const QString code = made ? QString() : (alreadySetUp ? err::Conflict : err::InvalidParam);
            sendReply(res, made ? Reply::ok(QJsonObject{{u"companyId"_s, made->companyId}}) : Reply::error(code, error));
            log(u"setup"_s, {}, 0, code);
        });
    });
    // Files that export actions made (see server/domain/filelinks.h). The
    // log names neither the file nor its link.
    route("GET", u"/v1/files/([0-9a-f]{24})"_s, [this](const HttpRequest &req, HttpResponse &res) {
        guarded(res, [&] {
            auto file = filelinks::fetch(*db, req.match.captured(1), req.sig);
            if (!file) {
                sendReply(res, Reply::error(err::NotFound, u"文件不存在或链接已过期"_s), 404);
                log(u"files.get"_s, {}, 0, err::NotFound);
                return;
            }
            res.body = file->content;
            res.contentType = file->name.endsWith(u".xlsx"_s)
                                  ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                                  : "application/octet-stream";
            res.disposition = "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(file->name);
            log(u"files.get"_s, {}, 0, {});
        });
    });
    // Update manifest and packages, from <data-dir>/release when present.
    route("GET", u"/package/([A-Za-z0-9][A-Za-z0-9._\\-]{0,127})"_s, [this](const HttpRequest &req, HttpResponse &res) {
        const QString name = req.match.captured(1);
        QFile f(QDir(config.dataDir).filePath(u"release/"_s + name));
        if (config.dataDir.isEmpty() || name.contains(u".."_s) || !f.open(QIODevice::ReadOnly)) {
            sendReply(res, Reply::error(err::NotFound, u"地址不存在"_s), 404);
            return;
        }
        res.body = f.readAll();
        res.contentType = name.endsWith(u".json"_s) ? "application/json" : "application/octet-stream";
    });
}

void HttpServer::Impl::handle(HttpRequest &req, HttpResponse &res)
{
    bool pathKnown = false;
    for (const Route &r : routeTable) {
        QRegularExpressionMatch m = r.pattern.match(req.path);
        if (!m.hasMatch())
            continue;
        pathKnown = true;
        if (r.method != req.method && !(r.method == "GET" && req.method == "HEAD"))
            continue;
        req.match = std::move(m);
        r.handle(req, res);
        return;
    }
    if (pathKnown)
        sendReply(res, Reply::error(err::BadRequest, u"请求方法不支持"_s), 405);
    else
        sendReply(res, Reply::error(err::NotFound, u"地址不存在"_s), 404);
}

MHD_Result HttpServer::Impl::queue(MHD_Connection *c, Pending &p)
{
    p.answered = true;
    MHD_Response *r = MHD_create_response_from_buffer(size_t(p.res.body.size()), p.res.body.data(),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r)
        return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, p.res.contentType.constData());
    if (!p.res.disposition.isEmpty())
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_DISPOSITION, p.res.disposition.constData());
    const MHD_Result ok = MHD_queue_response(c, unsigned(p.res.status), r);
    MHD_destroy_response(r);
    return ok;
}

void *HttpServer::Impl::onUri(void *cls, const char *, MHD_Connection *c)
{
    auto *p = new Pending;
    p->startUs = nowUs();
    const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info && info->socket_context) {
        p->conn = static_cast<ConnState *>(info->socket_context);
        p->conn->requestSince.store(nowMs());
    }
    return p;
}

void HttpServer::Impl::onCompleted(void *cls, MHD_Connection *, void **reqCls, MHD_RequestTerminationCode)
{
    auto *d = static_cast<Impl *>(cls);
    auto *p = static_cast<Pending *>(*reqCls);
    if (!p)
        return;
    if (p->budgeted)
        d->bodyBytes.fetch_sub(p->budgeted);
    if (p->conn) {
        p->conn->busy.store(false);
        p->conn->requestSince.store(0);
        p->conn->idleSince.store(nowMs());
    }
    delete p;
    *reqCls = nullptr;
}

void HttpServer::Impl::onConnection(void *cls, MHD_Connection *c, void **socketCls,
                                    MHD_ConnectionNotificationCode code)
{
    auto *d = static_cast<Impl *>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto *s = new ConnState;
        if (t_poller < 0)
            t_poller = d->pollersSeen.fetch_add(1);
        s->poller = t_poller;
        const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        s->fd = info ? info->connect_fd : -1;
        s->idleSince.store(nowMs());
        *socketCls = s;
        std::lock_guard lock(d->connMutex);
        d->conns.insert(s);
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        auto *s = static_cast<ConnState *>(*socketCls);
        if (!s)
            return;
        {
            std::lock_guard lock(d->connMutex);
            d->conns.erase(s);
        }
        delete s;
        *socketCls = nullptr;
    }
}

MHD_Result HttpServer::Impl::onRequest(void *cls, MHD_Connection *c, const char *url, const char *method,
                                       const char *, const char *upload, size_t *uploadSize, void **reqCls)
{
    auto *d = static_cast<Impl *>(cls);
    auto *p = static_cast<Pending *>(*reqCls);
    if (!p)
        return MHD_NO;

    if (!p->headersSeen) {
        // Headers complete, no body byte read yet.
        p->headersSeen = true;
        p->req.method = method;
        p->req.path = QString::fromUtf8(url);
        auto header = [c](const char *name) {
            const char *v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
            return v ? QString::fromUtf8(v) : QString();
        };
        if (const char *v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION))
            p->req.authorization = v;
        if (const char *v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE))
            p->req.contentType = v;
        p->req.deviceHeader = header("X-Device-Id");
        p->req.idempotencyKey = header("Idempotency-Key");
        if (const char *v = MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "sig"))
            p->req.sig = QString::fromUtf8(v);
        p->req.host = header(MHD_HTTP_HEADER_HOST);
        if (const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
            char text[INET6_ADDRSTRLEN] = {};
            const sockaddr *sa = info->client_addr;
            if (sa && sa->sa_family == AF_INET)
                inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, text, sizeof text);
            else if (sa && sa->sa_family == AF_INET6)
                inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, text, sizeof text);
            p->req.remoteAddr = QString::fromLatin1(text);
        }
        // A declared length over the limit is refused before any of it is
        // read; what the client sends anyway is read and dropped.
        const char *length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length && std::strtoull(length, nullptr, 10) > kMaxBody)
            p->tooLarge = true;
        return MHD_YES;
    }

    if (*uploadSize > 0) {
        const size_t n = *uploadSize;
        *uploadSize = 0;
        if (p->tooLarge || p->overBudget)
            return MHD_YES; // dropped, never kept
        if (size_t(p->req.body.size()) + n > kMaxBody) {
            p->tooLarge = true;
            d->bodyBytes.fetch_sub(p->budgeted);
            p->budgeted = 0;
            p->req.body = QByteArray();
            return MHD_YES;
        }
        if (d->bodyBytes.fetch_add(qint64(n)) + qint64(n) > kBodyBudget) {
            d->bodyBytes.fetch_sub(qint64(n));
            p->overBudget = true;
            return MHD_YES;
        }
        p->budgeted += qint64(n);
        p->req.body.append(upload, qsizetype(n));
        return MHD_YES;
    }

    // The whole request is in.
    if (p->answered)
        return MHD_YES;
    if (p->ready.load()) {
        // Back from a worker, on this connection's polling thread again.
        if (p->conn)
            p->conn->busy.store(false);
        d->traceRequest(*p);
        return d->queue(c, *p);
    }
    if (p->tooLarge) {
        sendReply(p->res, Reply::error(err::TooLarge, u"请求数据超过 4 MiB"_s), 413);
        return d->queue(c, *p);
    }
    if (p->overBudget) {
        sendReply(p->res, Reply::error(err::Internal, u"服务器繁忙，请稍后重试"_s), 503);
        return d->queue(c, *p);
    }
    // The health check is answered here while the database's state is
    // fresh; everything else goes to a worker.
    if (p->req.method == "GET" && p->req.path == u"/healthz"_s && d->db->health() != Database::Health::Unknown) {
        d->healthz(p->res, false);
        return d->queue(c, *p);
    }
    if (p->conn)
        p->conn->busy.store(true);
    if (!d->answerHere(*p)) {
        std::unique_lock lock(d->jobMutex);
        if (!d->workersStopping) {
            MHD_suspend_connection(c);
            p->handedUs = nowUs();
            d->jobs.push_back({c, p});
            lock.unlock();
            d->jobWake.notify_one();
            if (d->trace && p->conn && p->conn->poller >= 0 && p->conn->poller < kMaxPollers)
                d->pollerStats[p->conn->poller].handedOver.fetch_add(1, std::memory_order_relaxed);
            return MHD_YES;
        }
        // Shutting down: the workers are gone, answered here.
    }
    d->answer(*p);
    if (p->conn)
        p->conn->busy.store(false);
    d->traceRequest(*p);
    return d->queue(c, *p);
}

// Whether a request is answered on the polling thread that read it: the
// calls answered from memory, whose hand-over to a worker and back would
// cost more than the answer itself. Everything else may wait on the
// database and goes to a worker.
bool HttpServer::Impl::answerHere(Pending &p)
{
    if (p.req.method != "POST" || p.req.path != u"/v1/functions/dorvi"_s || p.req.body.size() > kQuickBody
        || jsonDepth(p.req.body) > kMaxJsonDepth)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(p.req.body);
    if (!doc.isObject())
        return false; // refused on a worker like any other bad body
    p.req.parsed = doc.object();
    return answeredFromMemory(*services, u"dorvi"_s, *p.req.parsed, bearerToken(p.req));
}

void HttpServer::Impl::answer(Pending &p)
{
    const qint64 start = nowUs();
    try {
        handle(p.req, p.res);
    } catch (...) {
        // Routes catch their own failures; nothing may end a worker.
        sendReply(p.res, Reply::error(err::Internal, u"服务器内部错误，请稍后重试"_s), 500);
    }
    if (p.res.body.isEmpty())
        p.res.body = "{}";
    p.handlerUs = nowUs() - start;
}

void HttpServer::Impl::work()
{
    try {
        db->openHere();
    } catch (const DbError &) {
        // The first request finds out again and answers the failure.
    }
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobMutex);
            jobWake.wait(lock, [this] { return workersStopping || !jobs.empty(); });
            if (jobs.empty())
                return; // stopping, and nothing left to answer
            job = jobs.front();
            jobs.pop_front();
        }
        if (trace) {
            const qint64 waited = nowUs() - job.pending->handedUs;
            qint64 worst = worstQueueUs.load(std::memory_order_relaxed);
            while (waited > worst && !worstQueueUs.compare_exchange_weak(worst, waited)) { }
        }
        answer(*job.pending);
        job.pending->ready.store(true);
        // Its polling thread sends the answer.
        MHD_resume_connection(job.conn);
    }
}

void HttpServer::Impl::traceRequest(const Pending &p)
{
    if (!trace)
        return;
    const qint64 total = nowUs() - p.startUs;
    if (!p.handedUs && p.conn && p.conn->poller >= 0 && p.conn->poller < kMaxPollers) {
        PollerStats &st = pollerStats[p.conn->poller];
        st.answered.fetch_add(1, std::memory_order_relaxed);
        qint64 worst = st.worstUs.load(std::memory_order_relaxed);
        while (p.handlerUs > worst && !st.worstUs.compare_exchange_weak(worst, p.handlerUs)) { }
    }
    if (total < 20000)
        return;
    const QByteArray line = "trace slow " + p.req.method + ' ' + requestrules::logField(p.req.path).toUtf8()
        + " total_ms=" + QByteArray::number(double(total) / 1000.0, 'f', 2)
        + " handler_ms=" + QByteArray::number(double(p.handlerUs) / 1000.0, 'f', 2)
        + (p.handedUs ? " on=worker queued_ms=" + QByteArray::number(double(total - p.handlerUs) / 1000.0, 'f', 2)
                      : QByteArray(" on=poller"))
        + '\n';
    QMutexLocker lock(&logMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// One line a second: per polling thread its connections, answers made on it
// and handed over, and its longest answer; the longest wait for a worker.
void HttpServer::Impl::traceReport()
{
    std::vector<int> held(kMaxPollers, 0);
    {
        std::lock_guard lock(connMutex);
        for (ConnState *s : conns) {
            if (s->poller >= 0 && s->poller < kMaxPollers)
                ++held[size_t(s->poller)];
        }
    }
    QByteArray line = "trace pollers";
    const int n = std::min(pollersSeen.load(), kMaxPollers);
    for (int i = 0; i < n; ++i) {
        PollerStats &st = pollerStats[i];
        line += ' ' + QByteArray::number(i) + ":conns=" + QByteArray::number(held[size_t(i)]) + ",here="
            + QByteArray::number(st.answered.exchange(0)) + ",handed=" + QByteArray::number(st.handedOver.exchange(0))
            + ",worst_ms=" + QByteArray::number(double(st.worstUs.exchange(0)) / 1000.0, 'f', 2);
    }
    line += " worker_wait_ms=" + QByteArray::number(double(worstQueueUs.exchange(0)) / 1000.0, 'f', 2) + '\n';
    QMutexLocker lock(&logMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// Accepts every connection waiting, in one burst per wake-up, and hands each
// to libmicrohttpd, which gives it to a polling thread (descriptor mod
// threads): consecutive connections land on different threads. Left to
// themselves the polling threads race for each connection, and the one
// awake wins most of a burst - 26 of 32 busy connections on one thread of
// two was seen - so one core answered for most clients while the other idled.
void HttpServer::Impl::acceptLoop()
{
    pollfd watch[2] = {{listenFd, POLLIN, 0}, {acceptWake, POLLIN, 0}};
    for (;;) {
        if (::poll(watch, 2, -1) < 0 && errno != EINTR)
            return;
        if (watch[1].revents)
            return; // stopping
        for (;;) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int fd
                = ::accept4(listenFd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: the rest wait in the backlog until
                    // some connection closes.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                break; // EAGAIN: all taken; anything else: tried again on the next wake-up
            }
            // Closes the socket itself when it cannot take it (limits).
            MHD_add_connection(daemon, fd, reinterpret_cast<sockaddr *>(&peer), length);
        }
    }
}

// Closes connections that overrun their time: a request (from its request
// line to the last byte of the answer) gets requestTimeout seconds, a
// connection between requests idleTimeout. Shutting the socket down makes
// libmicrohttpd see the end and close it on its own thread.
void HttpServer::Impl::sweep()
{
    const qint64 requestMs = qint64(config.requestTimeout) * 1000;
    const qint64 idleMs = qint64(config.idleTimeout) * 1000;
    std::unique_lock wait(sweepMutex);
    qint64 reportedAt = nowMs();
    qint64 probedAt = 0;
    while (!sweepWake.wait_for(wait, std::chrono::milliseconds(250), [this] { return stopping; })) {
        if (trace && nowMs() - reportedAt >= 1000) {
            reportedAt = nowMs();
            traceReport();
        }
        // Keeps the database's health fresh (it goes stale a second after
        // the last statement), so /healthz is always answered from it on the
        // polling thread instead of going to a worker to probe.
        if (db->engine() == Engine::Postgres && nowMs() - probedAt >= 500) {
            probedAt = nowMs();
            db->probe();
        }
        const qint64 now = nowMs();
        std::lock_guard lock(connMutex);
        for (ConnState *s : conns) {
            if (s->busy.load() || s->fd < 0)
                continue;
            const qint64 req = s->requestSince.load();
            const bool late = req ? now - req > requestMs : now - s->idleSince.load() > idleMs;
            if (late) {
                ::shutdown(s->fd, SHUT_RDWR);
                s->fd = -1;
            }
        }
    }
}

HttpServer::HttpServer(ServerConfig config)
    : d(std::make_unique<Impl>())
{
    d->config = std::move(config);
}

HttpServer::~HttpServer()
{
    stop();
}

bool HttpServer::start(QString *error)
{
    QString why;
    auto url = DbUrl::parse(d->config.dbUrl, &why);
    if (!url) {
        *error = why;
        return false;
    }
    if (url->engine == Engine::Sqlite) {
        const QFileInfo info(url->path);
        QDir().mkpath(info.absolutePath());
    }
    // Workers block on the database, not on clients: two per core keep the
    // cores busy while others wait for the writer, a sync or a row. More
    // only share the cores among more requests at once, which stretches
    // every answer: saves of 200 lines from 8 clients on 2 cores took
    // 70-100 ms at the 99th percentile with 8 or 16 workers, 45-49 with 4
    // (the others wait their turn in the queue). Polling threads never wait
    // on anything but their sockets: one per core.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = d->config.threads > 0 ? d->config.threads : std::clamp(2 * cores, 4, 32);
    const int pollers = d->config.pollers > 0 ? std::min(d->config.pollers, kMaxPollers) : std::clamp(cores, 2, 16);
    d->trace = qEnvironmentVariableIntValue("MERCAVO_HTTP_TRACE") > 0;
    d->db = std::make_unique<Database>(*url, d->config.dbConnections > 0 ? d->config.dbConnections : threads);
    if (!d->db->open(&why)) {
        *error = u"cannot open database: "_s + why;
        return false;
    }
    d->auth = std::make_unique<Auth>(*d->db, d->config.auth);
    d->memberships = std::make_unique<MembershipCache>(*d->db, d->config.auth.freshCacheMs);
    d->keywordCounts = std::make_unique<goodssearch::KeptCounts>(*d->db, d->config.auth.freshCacheMs);
    d->companyLists = std::make_unique<CompanyListCache>(*d->db, d->config.auth.freshCacheMs);
    d->services = std::make_unique<Services>(
        Services{*d->db, *d->auth, *d->memberships, d->keywordCounts.get(), d->companyLists.get()});
    d->routes();

    // The listening address: numeric, or a name resolved once (e.g. "localhost").
    sockaddr_storage addr{};
    const QByteArray host = d->config.host.toUtf8();
    // Connections are accepted here and dealt to the polling threads (see
    // acceptLoop), so libmicrohttpd opens no listening socket of its own.
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC
        | MHD_USE_NO_LISTEN_SOCKET;
    {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo *found = nullptr;
        if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found) {
            *error = u"cannot resolve the listening address "_s + d->config.host;
            return false;
        }
        std::memcpy(&addr, found->ai_addr, std::min(sizeof addr, size_t(found->ai_addrlen)));
        freeaddrinfo(found);
    }
    socklen_t addrLength = sizeof(sockaddr_in);
    if (addr.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port = htons(uint16_t(d->config.port));
        addrLength = sizeof(sockaddr_in6);
    } else {
        reinterpret_cast<sockaddr_in *>(&addr)->sin_port = htons(uint16_t(d->config.port));
    }
    d->listenFd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (d->listenFd >= 0)
        ::setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (d->listenFd < 0 || ::bind(d->listenFd, reinterpret_cast<sockaddr *>(&addr), addrLength) != 0
        || ::listen(d->listenFd, 4096) != 0
        || ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&bound), &boundLength) != 0) {
        *error = u"cannot listen on "_s + d->config.host + u':' + QString::number(d->config.port) + u": "_s
            + QString::fromLocal8Bit(std::strerror(errno));
        if (d->listenFd >= 0)
            ::close(d->listenFd);
        d->listenFd = -1;
        return false;
    }
    d->port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                                : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);

    // Connections are bounded by the descriptors the process may open.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const unsigned connectionLimit
        = unsigned(std::clamp<rlim_t>(files.rlim_cur > 200 ? files.rlim_cur - 100 : 100, 100, 20000));
    d->daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::onRequest, d.get(), //
        MHD_OPTION_THREAD_POOL_SIZE, unsigned(pollers), //
        MHD_OPTION_CONNECTION_LIMIT, connectionLimit, //
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, unsigned(std::max(1, d->config.maxPerAddress)), //
        MHD_OPTION_CONNECTION_TIMEOUT, unsigned(std::max(1, d->config.idleTimeout)), //
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(64 * 1024), //
        MHD_OPTION_URI_LOG_CALLBACK, &Impl::onUri, d.get(), //
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted, d.get(), //
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, d.get(), //
        MHD_OPTION_END);
    if (!d->daemon) {
        *error = u"cannot start serving on "_s + d->config.host + u':' + QString::number(d->config.port);
        ::close(d->listenFd);
        d->listenFd = -1;
        return false;
    }
    d->acceptWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d->stopping = false;
    d->workersStopping = false;
    for (int i = 0; i < threads; ++i)
        d->workers.emplace_back([this] { d->work(); });
    d->sweeper = std::thread([this] { d->sweep(); });
    d->acceptor = std::thread([this] { d->acceptLoop(); });
    return true;
}

void HttpServer::stop()
{
    if (!d->daemon)
        return;
    // No new connections; stopping the daemon lets requests in progress on
    // its polling threads finish.
    const std::uint64_t one = 1;
    if (::write(d->acceptWake, &one, sizeof one) < 0)
        qWarning("cannot wake the accepting thread");
    d->acceptor.join();
    ::close(d->listenFd);
    ::close(d->acceptWake);
    d->listenFd = d->acceptWake = -1;
    {
        std::lock_guard lock(d->sweepMutex);
        d->stopping = true;
    }
    d->sweepWake.notify_all();
    d->sweeper.join();
    // The workers answer what was handed to them and end; a request read
    // after this is answered on its polling thread. No connection may stay
    // suspended when the daemon stops.
    {
        std::lock_guard lock(d->jobMutex);
        d->workersStopping = true;
    }
    d->jobWake.notify_all();
    for (std::thread &w : d->workers)
        w.join();
    d->workers.clear();
    MHD_stop_daemon(d->daemon);
    d->daemon = nullptr;
}

int HttpServer::port() const
{
    return d->port;
}

QString HttpServer::baseUrl() const
{
    return u"http://"_s + d->config.host + u':' + QString::number(d->port);
}

} // namespace mercavo::server
