#include "server/http/httpserver.h"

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
#include <QThread>

#include <httplib.h>

#include <cstdio>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

constexpr size_t kMaxBody = 4u * 1024u * 1024u;
constexpr int kMaxJsonDepth = 64;

// Nesting depth of a JSON text, strings skipped; stops counting past the limit.
int jsonDepth(const std::string &text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[') {
            if (++depth > deepest)
                deepest = depth;
            if (deepest > kMaxJsonDepth)
                return deepest;
        } else if (c == '}' || c == ']')
            --depth;
    }
    return deepest;
}

void sendJson(httplib::Response &res, const QJsonObject &record, int status = 200)
{
    res.status = status;
    const QByteArray body = QJsonDocument(record).toJson(QJsonDocument::Compact);
    res.set_content(body.constData(), size_t(body.size()), "application/json; charset=utf-8");
}

void sendReply(httplib::Response &res, const Reply &reply, int status = 200)
{
    sendJson(res, reply.record, status);
}

// The request body as a JSON object, or an error answer already sent.
// `takesParameters`: false for routes whose empty body stands for {}.
std::optional<QJsonObject> parseBody(const httplib::Request &req, httplib::Response &res, bool takesParameters = true)
{
    switch (requestrules::bodyVerdict(req.get_header_value("Content-Type"), req.body.empty(), takesParameters)) {
    case requestrules::BodyVerdict::Refuse:
        sendReply(res, Reply::error(err::BadRequest, u"请求数据须为 application/json"_s), 415);
        return std::nullopt;
    case requestrules::BodyVerdict::Empty:
        return QJsonObject();
    case requestrules::BodyVerdict::Parse:
        break;
    }
    if (jsonDepth(req.body) > kMaxJsonDepth) {
        sendReply(res, Reply::error(err::BadRequest, u"请求数据嵌套过深"_s), 400);
        return std::nullopt;
    }
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
        sendReply(res, Reply::error(err::BadRequest, u"请求数据不是有效的 JSON 对象"_s), 400);
        return std::nullopt;
    }
    return doc.object();
}

QString bearerToken(const httplib::Request &req)
{
    return requestrules::authorizationCredential(req.get_header_value("Authorization"));
}

QString deviceId(const httplib::Request &req)
{
    const QString d = QString::fromStdString(req.get_header_value("X-Device-Id")).trimmed();
    if (!d.isEmpty() && d.size() <= 64)
        return d;
    return u"ip:"_s + QString::fromStdString(req.remote_addr);
}

} // namespace

struct HttpServer::Impl {
    ServerConfig config;
    std::unique_ptr<Database> db;
    std::unique_ptr<Auth> auth;
    std::unique_ptr<Services> services;
    httplib::Server http;
    std::thread thread;
    int port = 0;
    QMutex logMutex;

    QString baseUrl(const httplib::Request &req) const
    {
        static const QRegularExpression hostRe(u"^[A-Za-z0-9.\\-\\[\\]:]{1,255}$"_s);
        const QString host = QString::fromStdString(req.get_header_value("Host"));
        if (hostRe.match(host).hasMatch())
            return u"http://"_s + host;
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
    void guarded(httplib::Response &res, F &&f)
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
    void functionCall(const httplib::Request &req, httplib::Response &res);
    void objectCall(const httplib::Request &req, httplib::Response &res);
    void qrCall(const httplib::Request &req, httplib::Response &res, bool confirm);
};

void HttpServer::Impl::functionCall(const httplib::Request &req, httplib::Response &res)
{
    QElapsedTimer t;
    t.start();
    const QString function = QString::fromStdString(req.matches[1]);
    auto body = parseBody(req, res);
    if (!body) {
        log(function + u"/?"_s, {}, t.nsecsElapsed() / 1000, err::BadRequest);
        return;
    }
    DispatchResult r = dispatch(*services, function, *body, bearerToken(req), baseUrl(req));
    sendReply(res, r.reply);
    log(function + u' ' + requestrules::logField(r.action), r.companyId, t.nsecsElapsed() / 1000, r.reply.errCode());
}

void HttpServer::Impl::objectCall(const httplib::Request &req, httplib::Response &res)
{
    QElapsedTimer t;
    t.start();
    const QString object = QString::fromStdString(req.matches[1]);
    const QString method = QString::fromStdString(req.matches[2]);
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
        reply = auth->login(text("username"), text("password"), text("captcha"), deviceId(req));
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

void HttpServer::Impl::qrCall(const httplib::Request &req, httplib::Response &res, bool confirm)
{
    const QString sceneId = QString::fromStdString(req.matches[1]);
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
    http.set_payload_max_length(kMaxBody);
    http.set_tcp_nodelay(true);
    http.set_read_timeout(10, 0);
    http.set_write_timeout(10, 0);
    http.set_keep_alive_timeout(5);
    http.set_keep_alive_max_count(100000);
    const int threads = config.threads > 0 ? config.threads : 64;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };

    // Whatever ends in an error status without a body gets a result record.
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 413)
            sendReply(res, Reply::error(err::TooLarge, u"请求数据超过 4 MiB"_s), 413);
        else if (res.status == 404)
            sendReply(res, Reply::error(err::NotFound, u"地址不存在"_s), 404);
        else
            sendReply(res, Reply::error(err::BadRequest, u"请求无效"_s), res.status);
        return httplib::Server::HandlerResponse::Handled;
    }));

    http.Get("/healthz", [this](const httplib::Request &, httplib::Response &res) {
        Database::Health h = db->health();
        if (h == Database::Health::Unknown)
            h = db->probe() ? Database::Health::Up : Database::Health::Down;
        if (h == Database::Health::Up) {
            res.set_content("{\"ok\":true}", "application/json");
        } else {
            res.status = 503;
            res.set_content("{\"ok\":false,\"errCode\":\"internal-error\",\"errMsg\":\"数据库暂时无法连接\"}",
                            "application/json");
        }
    });
    http.Post(R"(/v1/functions/(dorvi|durudor))", [this](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] { functionCall(req, res); });
    });
    http.Post(R"(/v1/objects/([A-Za-z0-9\-]+)/([A-Za-z0-9]+))", [this](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] { objectCall(req, res); });
    });
    http.Get("/v1/users/me", [this](const httplib::Request &req, httplib::Response &res) {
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
    http.Get(R"(/v1/qr/([0-9a-f]{1,64}))", [this](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] { sendReply(res, auth->qrInfo(QString::fromStdString(req.matches[1]))); });
    });
    http.Post(R"(/v1/qr/([0-9a-f]{1,64})/scan)", [this](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] { qrCall(req, res, false); });
    });
    http.Post(R"(/v1/qr/([0-9a-f]{1,64})/confirm)", [this](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] { qrCall(req, res, true); });
    });
    http.Get("/v1/setup", [this](const httplib::Request &, httplib::Response &res) {
        guarded(res, [&] {
            const bool needed = config.allowSetup && !setup::hasUsers(*db);
            sendReply(res, Reply::ok(QJsonObject{{u"needed"_s, needed}}));
        });
    });
    http.Post("/v1/setup", [this](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] {
            auto body = parseBody(req, res);
            if (!body)
                return;
            if (!config.allowSetup || setup::hasUsers(*db)) {
                sendReply(res, Reply::error(err::Conflict, u"系统已初始化"_s));
                return;
            }
            QString error;
            const auto made = setup::createCompany(*db, body->value(u"company"_s).toString(),
                                                   body->value(u"username"_s).toString(),
                                                   body->value(u"password"_s).toString(), &error);
            sendReply(res, made ? Reply::ok(QJsonObject{{u"companyId"_s, made->companyId}})
                                : Reply::error(err::InvalidParam, error));
            log(u"setup"_s, {}, 0, made ? QString() : err::InvalidParam);
        });
    });
    // Update manifest and packages, from <data-dir>/release when present.
    http.Get(R"(/package/([A-Za-z0-9][A-Za-z0-9._\-]{0,127}))", [this](const httplib::Request &req, httplib::Response &res) {
        const QString name = QString::fromStdString(req.matches[1]);
        if (config.dataDir.isEmpty() || name.contains(u".."_s)) {
            res.status = 404;
            return;
        }
        QFile f(QDir(config.dataDir).filePath(u"release/"_s + name));
        if (!f.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        const QByteArray bytes = f.readAll();
        res.set_content(bytes.constData(), size_t(bytes.size()),
                        name.endsWith(u".json"_s) ? "application/json" : "application/octet-stream");
    });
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
    const int threads = d->config.threads > 0 ? d->config.threads : 64;
    d->db = std::make_unique<Database>(*url, d->config.dbConnections > 0 ? d->config.dbConnections : threads);
    if (!d->db->open(&why)) {
        *error = u"cannot open database: "_s + why;
        return false;
    }
    d->auth = std::make_unique<Auth>(*d->db, d->config.auth);
    d->services = std::make_unique<Services>(Services{*d->db, *d->auth});
    d->routes();
    const QByteArray host = d->config.host.toUtf8();
    if (d->config.port == 0) {
        d->port = d->http.bind_to_any_port(host.constData());
    } else {
        d->port = d->http.bind_to_port(host.constData(), d->config.port) ? d->config.port : -1;
    }
    if (d->port <= 0) {
        *error = u"cannot listen on "_s + d->config.host + u':' + QString::number(d->config.port);
        return false;
    }
    d->thread = std::thread([this] { d->http.listen_after_bind(); });
    for (int i = 0; i < 500 && !d->http.is_running(); ++i)
        QThread::msleep(10);
    return true;
}

void HttpServer::stop()
{
    if (d->thread.joinable()) {
        d->http.stop();
        d->thread.join();
    }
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
