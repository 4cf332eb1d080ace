#pragma once
// A real back end for tests: a throwaway database on the engine named by
// MERCAVO_TEST_ENGINE (sqlite: a temporary file; postgres: a fresh database
// in the cluster at MERCAVO_TEST_PG), served over loopback HTTP.
#include "server/domain/setup.h"
#include "server/http/httpserver.h"
#include "server/storage/database.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <httplib.h>

#include <functional>
#include <memory>

namespace mercavo::testing {

struct HttpAnswer {
    int status = 0;
    QJsonObject json;
    QString errCode() const;
};

class TestBackend {
public:
    // Starts the server; on failure `error` says why.
    // `tune` may change the server's settings before it starts.
    explicit TestBackend(server::AuthSettings auth = {}, bool allowSetup = true,
                         const std::function<void(server::ServerConfig &)> &tune = {});
    ~TestBackend();

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString engine() const { return m_engine; }
    QString dbUrl() const { return m_dbUrl; }
    int port() const { return m_server ? m_server->port() : 0; }
    server::Database &db() { return *m_db; }

    HttpAnswer post(const QString &path, const QJsonObject &body, const QString &token = {},
                    const QString &device = QStringLiteral("test-device"));
    // `contentType` empty: no Content-Type header.
    HttpAnswer postRaw(const QString &path, const std::string &body, const QString &token = {},
                       const std::string &contentType = "application/json");
    HttpAnswer get(const QString &path, const QString &token = {});
    HttpAnswer call(const QString &action, const QJsonObject &data, const QString &companyId, const QString &token,
                    const QString &function = QStringLiteral("dorvi"));
    // Signs in and returns the token (empty on failure).
    QString login(const QString &username, const QString &password);

private:
    QString m_engine;
    QString m_dbUrl;
    QString m_pgAdminUrl;
    QString m_pgDbName;
    QString m_error;
    QTemporaryDir m_dir;
    std::unique_ptr<server::Database> m_db;
    std::unique_ptr<server::HttpServer> m_server;
};

} // namespace mercavo::testing
