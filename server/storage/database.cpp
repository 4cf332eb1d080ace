#include "server/storage/database.h"

#include "server/storage/migrations.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

std::atomic<quint64> g_nextSerial{1};

// One SQLite connection of one thread, with its prepared statements.
struct SqliteConnection {
    sqlite3 *db = nullptr;
    QHash<QString, sqlite3_stmt *> statements;

    SqliteConnection() = default;
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;
    ~SqliteConnection()
    {
        for (sqlite3_stmt *st : std::as_const(statements))
            sqlite3_finalize(st);
        if (db)
            sqlite3_close_v2(db);
    }

    [[noreturn]] void fail(const QString &sql) const
    {
        throw DbError{QString::fromUtf8(sqlite3_errmsg(db)) + u" in: "_s + sql};
    }

    sqlite3_stmt *prepare(const QString &sql)
    {
        auto it = statements.constFind(sql);
        if (it != statements.constEnd())
            return it.value();
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr)
            != SQLITE_OK)
            fail(sql);
        if (!st) // only white space or a comment
            throw DbError{u"empty statement"_s};
        statements.insert(sql, st);
        return st;
    }

    void bind(sqlite3_stmt *st, const QVariantList &args, const QString &sql)
    {
        for (int i = 0; i < args.size(); ++i) {
            const QVariant &v = args.at(i);
            int rc = SQLITE_OK;
            switch (v.metaType().id()) {
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                rc = sqlite3_bind_null(st, i + 1);
                break;
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(st, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                if (v.isNull()) {
                    rc = sqlite3_bind_null(st, i + 1);
                    break;
                }
                const QString text = v.toString();
                rc = sqlite3_bind_text16(st, i + 1, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            }
            }
            if (rc != SQLITE_OK)
                fail(sql);
        }
    }

    // Runs a statement, handing each row to `row`. Returns the rows changed.
    template<typename RowFn>
    int run(const QString &sql, const QVariantList &args, RowFn &&row)
    {
        sqlite3_stmt *st = prepare(sql);
        struct Reset {
            sqlite3_stmt *st;
            ~Reset()
            {
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
            }
        } reset{st};
        bind(st, args, sql);
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                fail(sql);
            row(st);
        }
        return sqlite3_changes(db);
    }
};

QVariant columnValue(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
        const void *text = sqlite3_column_text16(st, i);
        return QVariant(QString(static_cast<const QChar *>(text), sqlite3_column_bytes16(st, i) / 2));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(st, i));
        return QVariant(QByteArray(data, sqlite3_column_bytes(st, i)));
    }
    default:
        return QVariant();
    }
}

// Per thread, per database: the SQLite connection, or the Qt SQL connection
// name and its prepared statements (PostgreSQL).
thread_local QHash<quint64, std::shared_ptr<SqliteConnection>> t_sqlite;
thread_local QHash<quint64, QString> t_pgNames;
thread_local QHash<quint64, QHash<QString, QSqlQuery>> t_pgStatements;

SqliteConnection &sqliteFor(quint64 serial, const QString &path)
{
    auto it = t_sqlite.constFind(serial);
    if (it != t_sqlite.constEnd())
        return *it.value();
    auto conn = std::make_shared<SqliteConnection>();
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &conn->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = conn->db ? QString::fromUtf8(sqlite3_errmsg(conn->db)) : u"out of memory"_s;
        throw DbError{u"cannot open "_s + path + u": "_s + why};
    }
    sqlite3_busy_timeout(conn->db, 10000);
    // WAL with full sync: an acknowledged write survives a power cut.
    for (const char *pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
        if (sqlite3_exec(conn->db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
            conn->fail(QString::fromLatin1(pragma));
    }
    t_sqlite.insert(serial, conn);
    return *conn;
}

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
    , m_serial(g_nextSerial.fetch_add(1))
    , m_prefix(u"mercavo-"_s + QString::number(m_serial) + u'-')
{
}

Database::~Database()
{
    // Other threads' connections close when those threads end (the server's
    // workers have ended by now); this thread's close here.
    t_sqlite.remove(m_serial);
    t_pgStatements.remove(m_serial);
    t_pgNames.remove(m_serial);
    QMutexLocker lock(&m_namesMutex);
    for (const QString &name : std::as_const(m_connectionNames))
        QSqlDatabase::removeDatabase(name);
}

QString Database::openPg(QString *error)
{
    auto known = t_pgNames.constFind(m_serial);
    if (known != t_pgNames.constEnd())
        return known.value();
    const QString name = m_prefix + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        db.setHostName(m_url.host);
        db.setPort(m_url.port);
        db.setUserName(m_url.user);
        db.setPassword(m_url.password);
        db.setDatabaseName(m_url.database);
        db.setConnectOptions(u"connect_timeout=10"_s);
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
        QSqlQuery(db).exec(u"SET client_min_messages TO WARNING"_s);
    }
    t_pgNames.insert(m_serial, name);
    return name;
}

bool Database::open(QString *error)
{
    try {
        if (m_url.engine == Engine::Sqlite)
            sqliteFor(m_serial, m_url.path);
        else if (openPg(error).isEmpty())
            return false;
    } catch (const DbError &e) {
        *error = e.message;
        return false;
    }
    return migrate(error);
}

QSqlQuery &Database::pgStatement(const QString &sql, const QVariantList &args)
{
    QString why;
    const QString name = openPg(&why);
    if (name.isEmpty())
        throw DbError{u"cannot open database: "_s + why};
    QHash<QString, QSqlQuery> &cache = t_pgStatements[m_serial];
    auto it = cache.find(sql);
    if (it == cache.end()) {
        QSqlQuery q(QSqlDatabase::database(name, false));
        q.setForwardOnly(true);
        // Statements without parameters run as they are: PostgreSQL cannot
        // prepare DDL or transaction control.
        if (!args.isEmpty() && !q.prepare(sql))
            throw DbError{q.lastError().text() + u" in: "_s + sql};
        it = cache.insert(sql, q);
    }
    QSqlQuery &q = it.value();
    bool ok = false;
    if (args.isEmpty()) {
        ok = q.exec(sql);
    } else {
        for (int i = 0; i < args.size(); ++i)
            q.bindValue(i, args.at(i));
        ok = q.exec();
    }
    if (!ok)
        throw DbError{q.lastError().text() + u" in: "_s + sql};
    return q;
}

QList<Row> Database::select(const QString &sql, const QVariantList &args)
{
    QList<Row> rows;
    if (m_url.engine == Engine::Sqlite) {
        QStringList names;
        sqliteFor(m_serial, m_url.path).run(sql, args, [&](sqlite3_stmt *st) {
            const int n = sqlite3_column_count(st);
            if (names.isEmpty()) {
                for (int i = 0; i < n; ++i)
                    names.append(QString::fromUtf8(sqlite3_column_name(st, i)));
            }
            Row row;
            for (int i = 0; i < n; ++i)
                row.insert(names.at(i), columnValue(st, i));
            rows.append(row);
        });
        return rows;
    }
    QSqlQuery &q = pgStatement(sql, args);
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    QStringList names;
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
    if (m_url.engine == Engine::Sqlite)
        return sqliteFor(m_serial, m_url.path).run(sql, args, [](sqlite3_stmt *) {});
    QSqlQuery &q = pgStatement(sql, args);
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

Transaction::Transaction(Database &db)
    : m_db(db)
    , m_lock(db.writeLock())
{
    if (m_lock)
        m_lock->lock();
    try {
        db.exec(db.engine() == Engine::Sqlite ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s);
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
