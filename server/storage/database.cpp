#include "server/storage/database.h"

#include "server/storage/migrations.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QHash>
#include <QThread>
#include <QUrl>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {
// This thread's open connection per database, to skip the global registry.
thread_local QHash<QString, QSqlDatabase> t_connections;
// Prepared statements of this thread, per connection: preparing costs more
// than running a point query, and the same few statements run all day.
thread_local QHash<QString, QHash<QString, QSqlQuery>> t_statements;
} // namespace

std::optional<DbUrl> DbUrl::parse(const QString &text, QString *error)
{
    DbUrl url;
    if (text.startsWith(u"sqlite:"_s)) {
        url.engine = Engine::Sqlite;
        url.path = text.mid(7);
        if (url.path.startsWith(u"//"_s))
            url.path = url.path.mid(2);
        if (url.path.isEmpty()) {
            *error = u"sqlite: URL has no file path"_s;
            return std::nullopt;
        }
        return url;
    }
    if (text.startsWith(u"postgresql://"_s) || text.startsWith(u"postgres://"_s)) {
        const QUrl u(text);
        if (!u.isValid() || u.host().isEmpty()) {
            *error = u"invalid postgresql URL"_s;
            return std::nullopt;
        }
        url.engine = Engine::Postgres;
        url.host = u.host();
        url.port = u.port(5432);
        url.user = u.userName();
        url.password = u.password();
        url.database = u.path().mid(1);
        if (url.database.isEmpty())
            url.database = u"postgres"_s;
        return url;
    }
    *error = u"database URL must start with sqlite: or postgresql://"_s;
    return std::nullopt;
}

Database::Database(DbUrl url)
    : m_url(std::move(url))
    , m_prefix(u"mercavo-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'-')
{
}

Database::~Database()
{
    QMutexLocker lock(&m_namesMutex);
    for (const QString &name : std::as_const(m_connectionNames))
        t_statements.remove(name);
    t_connections.remove(m_prefix);
    // Worker threads have ended by now; dropping a connection closes it.
    for (const QString &name : std::as_const(m_connectionNames))
        QSqlDatabase::removeDatabase(name);
}

QString Database::openConnection(QString *error)
{
    const QString name = m_prefix + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return name;
    }
    QSqlDatabase db;
    if (m_url.engine == Engine::Sqlite) {
        db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(m_url.path);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=10000"_s);
    } else {
        db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        db.setHostName(m_url.host);
        db.setPort(m_url.port);
        db.setUserName(m_url.user);
        db.setPassword(m_url.password);
        db.setDatabaseName(m_url.database);
        db.setConnectOptions(u"connect_timeout=10"_s);
    }
    {
        QMutexLocker lock(&m_namesMutex);
        if (!m_connectionNames.contains(name))
            m_connectionNames.append(name);
    }
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return {};
    }
    QSqlQuery q(db);
    if (m_url.engine == Engine::Sqlite) {
        // WAL with full sync: an acknowledged write survives a power cut.
        q.exec(u"PRAGMA journal_mode=WAL"_s);
        q.exec(u"PRAGMA synchronous=FULL"_s);
        q.exec(u"PRAGMA foreign_keys=ON"_s);
    } else {
        q.exec(u"SET client_min_messages TO WARNING"_s);
    }
    return name;
}

QSqlDatabase Database::connection()
{
    auto known = t_connections.constFind(m_prefix);
    if (known != t_connections.constEnd())
        return known.value();
    QString error;
    const QString name = openConnection(&error);
    if (name.isEmpty())
        throw DbError{u"cannot open database: "_s + error};
    QSqlDatabase db = QSqlDatabase::database(name, false);
    t_connections.insert(m_prefix, db);
    return db;
}

bool Database::open(QString *error)
{
    if (openConnection(error).isEmpty())
        return false;
    return migrate(error);
}

namespace {

[[noreturn]] void fail(const QSqlQuery &q, const QString &sql)
{
    throw DbError{q.lastError().text() + u" in: "_s + sql};
}

} // namespace

QSqlQuery &Database::statement(const QString &sql, const QVariantList &args)
{
    QSqlDatabase db = connection();
    QHash<QString, QSqlQuery> &cache = t_statements[db.connectionName()];
    auto it = cache.find(sql);
    if (it == cache.end()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!args.isEmpty() && !q.prepare(sql))
            fail(q, sql);
        it = cache.insert(sql, q);
    }
    QSqlQuery &q = it.value();
    if (args.isEmpty()) {
        // Statements without parameters run as they are: PostgreSQL cannot
        // prepare DDL or transaction control.
        if (!q.exec(sql))
            fail(q, sql);
        return q;
    }
    for (int i = 0; i < args.size(); ++i)
        q.bindValue(i, args.at(i));
    if (!q.exec())
        fail(q, sql);
    return q;
}

QList<Row> Database::select(const QString &sql, const QVariantList &args)
{
    QSqlQuery &q = statement(sql, args);
    QList<Row> rows;
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i)
        names.append(rec.fieldName(i));
    while (q.next()) {
        Row row;
        for (int i = 0; i < n; ++i)
            row.insert(names.at(i), q.value(i));
        rows.append(row);
    }
    q.finish();
    return rows;
}

std::optional<Row> Database::selectOne(const QString &sql, const QVariantList &args)
{
    QList<Row> rows = select(sql, args);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

int Database::exec(const QString &sql, const QVariantList &args)
{
    QSqlQuery &q = statement(sql, args);
    const int n = q.numRowsAffected();
    q.finish();
    return n;
}

bool Database::migrate(QString *error)
{
    try {
        Transaction tx(*this);
        if (m_url.engine == Engine::Postgres) {
            // Several server processes may start at once on one database.
            exec(u"SELECT pg_advisory_xact_lock(7347001)"_s);
        }
        exec(u"CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"_s);
        int current = 0;
        if (auto row = selectOne(u"SELECT MAX(version) AS v FROM schema_version"_s))
            current = row->value(u"v"_s).toInt();
        for (const Migration &m : migrations()) {
            if (m.version <= current)
                continue;
            const QString &script = (m_url.engine == Engine::Postgres && !m.postgres.isEmpty()) ? m.postgres : m.sqlite;
            for (const QString &stmt : script.split(u';', Qt::SkipEmptyParts)) {
                if (!stmt.trimmed().isEmpty())
                    exec(stmt);
            }
            exec(u"INSERT INTO schema_version (version) VALUES (?)"_s, {m.version});
        }
        tx.commit();
        return true;
    } catch (const DbError &e) {
        *error = e.message;
        return false;
    }
}

Transaction::Transaction(Database &db, Kind kind)
    : m_db(db)
{
    if (kind == Write)
        m_lock = db.writeLock();
    if (m_lock)
        m_lock->lock();
    try {
        QSqlDatabase c = db.connection();
        if (db.engine() == Engine::Sqlite && kind == Write)
            db.exec(u"BEGIN IMMEDIATE"_s);
        else
            db.exec(u"BEGIN"_s);
    } catch (...) {
        if (m_lock)
            m_lock->unlock();
        throw;
    }
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_db.exec(u"ROLLBACK"_s);
        } catch (const DbError &) {
        }
    }
    if (m_lock)
        m_lock->unlock();
}

void Transaction::commit()
{
    m_db.exec(u"COMMIT"_s);
    m_done = true;
    if (m_lock) {
        m_lock->unlock();
        m_lock = nullptr;
    }
}

} // namespace mercavo::server
