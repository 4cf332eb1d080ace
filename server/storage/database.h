#pragma once
// The storage layer: one Database per server, two engines (SQLite, PostgreSQL)
// behind the same calls. Every query binds its parameters; nothing is ever
// spliced into SQL text. Each thread gets its own connection and keeps its
// prepared statements: SQLite through its C interface (the hot path of every
// call), PostgreSQL through Qt SQL.
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class QSqlQuery;

namespace mercavo::server {

enum class Engine { Sqlite, Postgres };

struct DbUrl {
    Engine engine = Engine::Sqlite;
    QString path;     // SQLite file
    QString host;     // PostgreSQL
    int port = 5432;
    QString user;
    QString password;
    QString database;

    // "sqlite:/path/file.db" or "postgresql://user[:pass]@host[:port]/db".
    static std::optional<DbUrl> parse(const QString &url, QString *error);
};

// A failed statement. The message is for the log, never for the client.
struct DbError {
    QString message;
};

using Row = QVariantMap;

class Database {
public:
    explicit Database(DbUrl url);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    Engine engine() const { return m_url.engine; }

    // Opens this thread's connection and applies pending migrations.
    bool open(QString *error);

    // Runs one statement with positional (?) parameters. Throws DbError.
    QList<Row> select(const QString &sql, const QVariantList &args = {});
    std::optional<Row> selectOne(const QString &sql, const QVariantList &args = {});
    // Returns the number of rows changed.
    int exec(const QString &sql, const QVariantList &args = {});

    // SQLite allows one writer at a time: writers queue here instead of
    // failing with "database is locked". PostgreSQL locks rows itself.
    QMutex *writeLock() { return m_url.engine == Engine::Sqlite ? &m_writeMutex : nullptr; }

private:
    QSqlQuery &pgStatement(const QString &sql, const QVariantList &args);
    QString openPg(QString *error);
    bool migrate(QString *error);

    DbUrl m_url;
    quint64 m_serial;  // tells this database's per-thread connections apart
    QString m_prefix;  // Qt SQL connection names
    QMutex m_namesMutex;
    QStringList m_connectionNames;
    QMutex m_writeMutex;
};

// RAII write transaction: rolls back unless commit() was called. On SQLite it
// holds the database's writer lock until it commits or rolls back.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_done = false;
    QMutex *m_lock = nullptr;
};

} // namespace mercavo::server
