/*
 * Implements the test back end. The constructor picks a database from the environment, starts the
 * HTTP server against it and opens its own connection, storing the first failure in m_error
 * instead of throwing. Each request helper opens a fresh loopback client on the server's port,
 * adds bearer-token and device headers when given, and turns the reply into a status plus parsed
 * JSON. call and login wrap post with the function-call and sign-in paths and bodies. The
 * destructor releases the server and connection before dropping any PostgreSQL database it
 * created.
 */
#include "tests/server/fixture.h"

#include "server/domain/crypto.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::testing {

// errCode may arrive as a string or a number. A numeric 0 or a missing field both give an empty
// string, which callers treat as success.
QString HttpAnswer::errCode() const
{
    const QJsonValue c = json.value(u"errCode"_s);
    if (c.isString())
        return c.toString();
    return c.toInt() == 0 ? QString() : QString::number(c.toInt());
}

TestBackend::TestBackend(server::AuthSettings auth, bool allowSetup,
                         const std::function<void(server::ServerConfig &)> &tune)
{
    m_engine = qEnvironmentVariable("MERCAVO_TEST_ENGINE", u"sqlite"_s);
    if (m_engine == u"postgres"_s) {
        m_pgAdminUrl = qEnvironmentVariable("MERCAVO_TEST_PG");
        if (m_pgAdminUrl.isEmpty()) {
            m_error = u"MERCAVO_TEST_PG is not set: run the tests through ./test.sh"_s;
            return;
        }
        QString why;
        auto adminUrl = server::DbUrl::parse(m_pgAdminUrl, &why);
        if (!adminUrl) {
            m_error = why;
            return;
        }
        // A random hex suffix gives each backend its own database on the shared cluster.
        m_pgDbName = u"mercavo_t_"_s + server::randomHex(8);
        try {
            server::Database admin(*adminUrl);
            admin.exec(u"CREATE DATABASE "_s + m_pgDbName); // name made above from hex only
        } catch (const server::DbError &e) {
            m_error = e.message;
            return;
        }
        // The new URL keeps the admin URL up to its last slash, so host and credentials stay and
        // only the database name changes.
        QString base = m_pgAdminUrl;
        base.truncate(base.lastIndexOf(u'/'));
        m_dbUrl = base + u'/' + m_pgDbName;
    } else {
        m_dbUrl = u"sqlite:"_s + m_dir.filePath(u"test.db"_s);
    }
    QString why;
    m_db = std::make_unique<server::Database>(*server::DbUrl::parse(m_dbUrl, &why));
    server::ServerConfig config;
    config.dbUrl = m_dbUrl;
    config.quiet = true;
    config.allowSetup = allowSetup;
    config.dataDir = m_dir.path();
    config.threads = 16;
    config.auth = std::move(auth);
    // tune runs after the defaults above are set, so it can override any of them.
    if (tune)
        tune(config);
    m_server = std::make_unique<server::HttpServer>(config);
    // Any failure returns early with m_error set, which ok() then reports.
    if (!m_server->start(&why)) {
        m_error = why;
        return;
    }
    if (!m_db->open(&why))
        m_error = why;
}

TestBackend::~TestBackend()
{
    // The server and this connection are released before the drop. WITH (FORCE) ends any remaining
    // sessions, and cleanup errors are ignored.
    m_server.reset();
    m_db.reset();
    if (!m_pgDbName.isEmpty()) {
        QString why;
        if (auto adminUrl = server::DbUrl::parse(m_pgAdminUrl, &why)) {
            try {
                server::Database admin(*adminUrl);
                admin.exec(u"DROP DATABASE IF EXISTS "_s + m_pgDbName + u" WITH (FORCE)"_s);
            } catch (const server::DbError &) {
            }
        }
    }
}

namespace {

HttpAnswer toAnswer(const httplib::Result &r)
{
    HttpAnswer a;
    // A transport failure gives status 0 and an empty object.
    if (!r)
        return a;
    a.status = r->status;
    // A body that is not a JSON object parses to an empty object.
    a.json = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
    return a;
}

httplib::Headers headers(const QString &token, const QString &device)
{
    httplib::Headers h;
    if (!token.isEmpty())
        h.emplace("Authorization", "Bearer " + token.toStdString());
    if (!device.isEmpty())
        h.emplace("X-Device-Id", device.toStdString());
    return h;
}

} // namespace

HttpAnswer TestBackend::postRaw(const QString &path, const std::string &body, const QString &token,
                                const std::string &contentType)
{
    httplib::Client c("127.0.0.1", port());
    c.set_read_timeout(30, 0);
    // postRaw always sends the fixed test device id, whatever the caller passes.
    return toAnswer(c.Post(path.toStdString().c_str(), headers(token, u"test-device"_s), body, contentType.c_str()));
}

HttpAnswer TestBackend::post(const QString &path, const QJsonObject &body, const QString &token, const QString &device)
{
    httplib::Client c("127.0.0.1", port());
    c.set_read_timeout(30, 0);
    return toAnswer(c.Post(path.toStdString().c_str(), headers(token, device),
                           QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json"));
}

HttpAnswer TestBackend::get(const QString &path, const QString &token)
{
    httplib::Client c("127.0.0.1", port());
    c.set_read_timeout(30, 0);
    // GET requests carry no device header.
    return toAnswer(c.Get(path.toStdString().c_str(), headers(token, {})));
}

HttpAnswer TestBackend::call(const QString &action, const QJsonObject &data, const QString &companyId,
                             const QString &token, const QString &function)
{
    // The action, its data and the company id are wrapped in one body and posted to the named
    // function's endpoint.
    return post(u"/v1/functions/"_s + function,
                QJsonObject{{u"action"_s, action}, {u"data"_s, data}, {u"companyId"_s, companyId}}, token);
}

QString TestBackend::login(const QString &username, const QString &password)
{
    const HttpAnswer a = post(u"/v1/objects/uni-id-co/login"_s,
                              QJsonObject{{u"username"_s, username}, {u"password"_s, password}, {u"captcha"_s, u""_s}});
    // Reads newToken.token from the reply; any failure leaves it empty.
    return a.json.value(u"newToken"_s).toObject().value(u"token"_s).toString();
}

} // namespace mercavo::testing
