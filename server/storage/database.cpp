#include "server/storage/database.h"

#include "server/storage/migrations.h"
#include "server/storage/walbuffer.h"

#include <QHash>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {
// Statements sent to PostgreSQL by this process (benchmarks read it).
std::atomic<quint64> g_pgRoundTrips{0};
} // namespace

quint64 Database::pgRoundTrips()
{
    return g_pgRoundTrips.load(std::memory_order_relaxed);
}

namespace {
// Every SQLite database's writer counts of this process, summed.
std::mutex g_writerTotalsMutex;
Database::WriterStats g_writerTotals;
} // namespace

Database::WriterStats Database::writerTotals()
{
    std::lock_guard held(g_writerTotalsMutex);
    return g_writerTotals;
}

namespace {

std::atomic<quint64> g_nextSerial{1};

// Moves committed pages from the write-ahead log into the database file on a
// thread of its own. Left to SQLite, the commit that fills the log past 1,000
// pages copies them all and syncs the file itself, while it still holds the
// writers' lock, so every writer queued behind it waits for that copy. Each
// commit still syncs the log (synchronous=FULL), so what is acknowledged is
// as safe as before; the copy only happens later and beside the writers.
class Checkpointer {
public:
    explicit Checkpointer(QString path)
        : m_path(std::move(path))
    { }
    ~Checkpointer() { stop(); }

    // After a commit, with the log's length in pages.
    void committed(sqlite3 *conn, const char *schema, int pages)
    {
        if (pages < kStart)
            return;
        // A log far past its size means the thread cannot keep up (or
        // cannot start): the committing connection copies, as SQLite would.
        if (pages >= kInline) {
            walbuffer::DeferLogSync::stop(); // the log reaches the disk before the file is overwritten
            sqlite3_wal_checkpoint_v2(conn, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            return;
        }
        std::lock_guard guard(m_mutex);
        if (m_stopping)
            return;
        m_due = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_wake.notify_one();
    }

    void stop()
    {
        {
            std::lock_guard guard(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static constexpr int kStart = 1000;
    static constexpr int kInline = 20000;

    void run()
    {
        sqlite3 *conn = nullptr;
        const QByteArray file = m_path.toUtf8();
        if (sqlite3_open_v2(file.constData(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, walbuffer::vfsName())
            == SQLITE_OK)
            sqlite3_exec(conn, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        std::unique_lock held(m_mutex);
        for (;;) {
            m_wake.wait(held, [this] { return m_due || m_stopping; });
            if (m_stopping)
                break;
            m_due = false;
            held.unlock();
            sqlite3_wal_checkpoint_v2(conn, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            held.lock();
        }
        held.unlock();
        sqlite3_close_v2(conn);
    }

    QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_due = false;
    bool m_stopping = false;
};

// The checkpointer of each open SQLite database, by the Database's serial.
std::mutex g_checkpointersMutex;
QHash<quint64, std::shared_ptr<Checkpointer>> g_checkpointers;

std::shared_ptr<Checkpointer> checkpointerFor(quint64 serial)
{
    std::lock_guard guard(g_checkpointersMutex);
    return g_checkpointers.value(serial);
}

// One SQLite connection of one thread, with its prepared statements.
struct SqliteConnection {
    sqlite3 *db = nullptr;
    QHash<QString, sqlite3_stmt *> statements;
    std::shared_ptr<Checkpointer> checkpointer; // outlives the hook that points at it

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
                // The database keeps its text in UTF-8: converting here is
                // far cheaper than SQLite's own UTF-16 translation.
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            }
            if (rc != SQLITE_OK)
                fail(sql);
        }
    }

    // Runs a statement, handing each row to `row`. Returns the rows changed.
    template <typename RowFn> int run(const QString &sql, const QVariantList &args, RowFn &&row)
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
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(st, i)));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(st, i));
        return QVariant(QByteArray(data, sqlite3_column_bytes(st, i)));
    }
    default:
        return QVariant();
    }
}

// Every transaction of the writer connection runs in a savepoint (see
// Transaction), and SQLite keeps the first content of every page a savepoint
// changes in a journal of its own, in memory up to a limit and then in a
// temporary file: at its default of 64 KiB a stock step (some 50 pages)
// wrote most of them to that file, two system calls a page, while every
// other writer waited. Set once, before SQLite starts: 4 MiB per journal
// (SQLite allocates the memory in pieces of that size, so far more made every
// savepoint map and fault in fresh memory), and there is one writer
// connection.
void configureSqlite()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 4 << 20);
        walbuffer::vfsName();
    });
}

std::shared_ptr<SqliteConnection> openSqlite(quint64 serial, const QString &path)
{
    configureSqlite();
    auto conn = std::make_shared<SqliteConnection>();
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &conn->db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, walbuffer::vfsName());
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
    // The log is copied into the file by the database's checkpointer (this
    // hook replaces SQLite's own copying at commit).
    conn->checkpointer = checkpointerFor(serial);
    if (conn->checkpointer) {
        sqlite3_wal_hook(
            conn->db,
            [](void *self, sqlite3 *db, const char *schema, int pages) {
                static_cast<Checkpointer *>(self)->committed(db, schema, pages);
                return SQLITE_OK;
            },
            conn->checkpointer.get());
    }
    return conn;
}

// Per thread, per database: the SQLite connection for reads outside a
// transaction.
thread_local QHash<quint64, std::shared_ptr<SqliteConnection>> t_sqlite;
// Per thread, per database: the writer connection while this thread has its
// turn on it (inside a Transaction).
thread_local QHash<quint64, SqliteConnection *> t_sqliteWriter;

SqliteConnection &sqliteFor(quint64 serial, const QString &path)
{
    if (SqliteConnection *writer = t_sqliteWriter.value(serial))
        return *writer;
    auto it = t_sqlite.constFind(serial);
    if (it != t_sqlite.constEnd())
        return *it.value();
    auto conn = openSqlite(serial, path);
    t_sqlite.insert(serial, conn);
    return *conn;
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "?" placeholders to PostgreSQL's "$1, $2, …", leaving quoted text,
// quoted names and comments alone.
QByteArray numberPlaceholders(const QString &sql)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int n = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '\'' || c == '"') {
            const qsizetype close = in.indexOf(c, i + 1);
            const qsizetype stop = close < 0 ? in.size() : close + 1;
            out.append(in.constData() + i, stop - i);
            i = stop - 1;
        } else if (c == '-' && i + 1 < in.size() && in.at(i + 1) == '-') {
            const qsizetype eol = in.indexOf('\n', i);
            const qsizetype stop = eol < 0 ? in.size() : eol;
            out.append(in.constData() + i, stop - i);
            i = stop - 1;
        } else if (c == '?') {
            out.append('$').append(QByteArray::number(++n));
        } else {
            out.append(c);
        }
    }
    return out;
}

// SQLSTATEs after which a connection is not worth keeping: the server went
// away or is shutting down, or this server has become a standby that refuses
// writes (a failover moved the primary elsewhere).
bool connectionLost(PGconn *conn, const PGresult *res)
{
    if (PQstatus(conn) == CONNECTION_BAD)
        return true;
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    if (!state)
        return res == nullptr;
    const QByteArray code(state);
    return code.startsWith("08") || code == "57P01" || code == "57P02" || code == "57P03" || code == "25006";
}

// One libpq connection with its prepared statements.
struct PgConnection {
    PGconn *conn = nullptr;
    QHash<QString, std::pair<QByteArray, int>> prepared; // sql -> statement name, parameter count
    bool broken = false;

    PgConnection() = default;
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;
    ~PgConnection()
    {
        if (conn)
            PQfinish(conn);
    }
};

struct PgResult {
    PGresult *res = nullptr;
    explicit PgResult(PGresult *r)
        : res(r)
    { }
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;
    ~PgResult() { PQclear(res); }
};

QVariant pgValue(const PGresult *res, int row, int col)
{
    if (PQgetisnull(res, row, col))
        return QVariant();
    const char *text = PQgetvalue(res, row, col);
    const int len = PQgetlength(res, row, col);
    switch (PQftype(res, col)) {
    case 16: // bool
        return QVariant(text[0] == 't');
    case 20: // int8
    case 21: // int2
    case 23: // int4
    case 26: // oid
        return QVariant(QByteArray::fromRawData(text, len).toLongLong());
    case 700: // float4
    case 701: // float8
    case 1700: // numeric
        return QVariant(QByteArray::fromRawData(text, len).toDouble());
    case 17: { // bytea, in its text form
        size_t n = 0;
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &n);
        QByteArray bytes(reinterpret_cast<const char *>(raw), qsizetype(n));
        PQfreemem(raw);
        return QVariant(bytes);
    }
    default:
        return QVariant(QString::fromUtf8(text, len));
    }
}

// This thread's connection while it runs a Transaction, per database.
thread_local QHash<quint64, PgConnection *> t_pgPinned;
// How deep this thread's Transactions on each database are nested.
thread_local QHash<quint64, int> t_txDepth;

} // namespace

// PostgreSQL: the pool. Connections are made on demand up to `size`; a
// thread that finds all of them busy waits for one.
struct Database::Pg {
    QByteArray conninfo;
    int size = 8;
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<std::unique_ptr<PgConnection>> idle;
    int open = 0; // idle + lent
    std::atomic<int> nextStatement{1};

    std::unique_ptr<PgConnection> connect()
    {
        // Defaults first: the URL's own options override them.
        const char *keys[] = {"connect_timeout", "target_session_attrs", "application_name", "dbname", nullptr};
        const char *values[] = {"5", "read-write", "mercavo-server", conninfo.constData(), nullptr};
        auto c = std::make_unique<PgConnection>();
        c->conn = PQconnectdbParams(keys, values, 1);
        if (!c->conn || PQstatus(c->conn) != CONNECTION_OK) {
            const QString why = c->conn ? QString::fromUtf8(PQerrorMessage(c->conn)).trimmed() : u"out of memory"_s;
            throw DbError{u"cannot connect to PostgreSQL: "_s + why, true};
        }
        PQsetNoticeProcessor(
            c->conn, [](void *, const char *) {}, nullptr);
        PQclear(PQexec(c->conn, "SET client_min_messages TO WARNING"));
        return c;
    }

    std::unique_ptr<PgConnection> acquire()
    {
        std::unique_lock lock(mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (;;) {
            if (!idle.empty()) {
                auto c = std::move(idle.back());
                idle.pop_back();
                return c;
            }
            if (open < size) {
                ++open;
                lock.unlock();
                try {
                    return connect();
                } catch (...) {
                    lock.lock();
                    --open;
                    freed.notify_one();
                    throw;
                }
            }
            if (freed.wait_until(lock, deadline) == std::cv_status::timeout && idle.empty() && open >= size)
                throw DbError{u"no free PostgreSQL connection within 15 s"_s, true};
        }
    }

    void release(std::unique_ptr<PgConnection> c)
    {
        std::unique_ptr<PgConnection> drop;
        std::vector<std::unique_ptr<PgConnection>> dropped;
        {
            std::lock_guard lock(mutex);
            if (c->broken) {
                // The server went away or stopped taking writes: the idle
                // connections went with it, and the next call should meet a
                // fresh one rather than find that out one by one.
                open -= int(idle.size()) + 1;
                dropped = std::move(idle);
                idle.clear();
                drop = std::move(c); // closed outside the lock
            } else if (PQstatus(c->conn) != CONNECTION_OK || PQtransactionStatus(c->conn) != PQTRANS_IDLE) {
                drop = std::move(c);
                --open;
            } else {
                idle.push_back(std::move(c));
            }
        }
        freed.notify_all();
    }

    // Runs one statement. Statements without parameters run as simple
    // queries (DDL, transaction control, whole scripts); the others are
    // prepared once per connection. Throws DbError; marks the connection
    // broken when it is lost.
    PgResult run(PgConnection &c, const QString &sql, const QVariantList &args)
    {
        g_pgRoundTrips.fetch_add(1, std::memory_order_relaxed);
        PGresult *res = nullptr;
        if (args.isEmpty()) {
            res = PQexec(c.conn, sql.toUtf8().constData());
        } else {
            auto it = c.prepared.constFind(sql);
            if (it == c.prepared.constEnd()) {
                const QByteArray name = "s" + QByteArray::number(nextStatement.fetch_add(1));
                const QByteArray text = numberPlaceholders(sql);
                g_pgRoundTrips.fetch_add(1, std::memory_order_relaxed);
                PgResult prep(PQprepare(c.conn, name.constData(), text.constData(), int(args.size()), nullptr));
                if (PQresultStatus(prep.res) != PGRES_COMMAND_OK)
                    fail(c, prep.res, sql);
                it = c.prepared.insert(sql, {name, int(args.size())});
            }
            if (it->second != args.size())
                throw DbError{u"statement takes "_s + QString::number(it->second) + u" parameters, given "_s
                    + QString::number(args.size()) + u" in: "_s + sql};
            std::vector<QByteArray> held(size_t(args.size()));
            std::vector<const char *> values(size_t(args.size()), nullptr);
            std::vector<int> lengths(size_t(args.size()), 0);
            std::vector<int> formats(size_t(args.size()), 0);
            for (qsizetype i = 0; i < args.size(); ++i) {
                const QVariant &v = args.at(i);
                QByteArray &b = held[size_t(i)];
                switch (v.metaType().id()) {
                case QMetaType::UnknownType:
                case QMetaType::Nullptr:
                    continue;
                case QMetaType::Bool:
                    b = v.toBool() ? "true" : "false";
                    break;
                case QMetaType::QByteArray:
                    b = v.toByteArray();
                    formats[size_t(i)] = 1; // bytea, sent as it is
                    break;
                default:
                    if (v.isNull())
                        continue;
                    b = v.toString().toUtf8();
                }
                values[size_t(i)] = b.constData();
                lengths[size_t(i)] = int(b.size());
            }
            res = PQexecPrepared(
                c.conn, it->first.constData(), int(args.size()), values.data(), lengths.data(), formats.data(), 0);
        }
        PgResult out(res);
        const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fail(c, res, sql);
        return PgResult(std::exchange(out.res, nullptr));
    }

    [[noreturn]] void fail(PgConnection &c, const PGresult *res, const QString &sql)
    {
        const bool lost = connectionLost(c.conn, res);
        if (lost)
            c.broken = true;
        QString why = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(c.conn)).trimmed();
        if (why.isEmpty())
            why = QString::fromUtf8(PQerrorMessage(c.conn)).trimmed();
        throw DbError{why + u" in: "_s + sql.left(200), lost};
    }
};

// What the transactions of one group commit learn together.
struct CommitGroup {
    bool done = false; // the group's COMMIT (or rollback) is over
    bool ok = false;
    QString error;
    int kept = 0; // transactions that released their savepoint into the group
};

// SQLite: the one connection every transaction writes through, and the turns
// on it. A turn is one transaction's savepoint inside the group's SQLite
// transaction; `open` and `members` belong to whoever has the turn.
struct Database::Writer {
    // A group closes at this many transactions even with more queued: the
    // first of a group waits for all of the others' work.
    static constexpr int kMaxMembers = 16;

    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false; // someone has the turn
    int queued = 0; // transactions waiting for a turn
    WriterStats counts; // queued is kept apart

    std::shared_ptr<SqliteConnection> conn;
    std::shared_ptr<CommitGroup> open; // the group whose SQLite transaction is open
    int members = 0;
    std::chrono::steady_clock::time_point turnStart; // of the turn that holds the connection
};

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
        const QByteArray utf8 = text.toUtf8();
        char *why = nullptr;
        PQconninfoOption *opts = PQconninfoParse(utf8.constData(), &why);
        if (!opts) {
            *error = u"invalid postgresql URL: "_s + (why ? QString::fromUtf8(why).trimmed() : u"out of memory"_s);
            PQfreemem(why);
            return std::nullopt;
        }
        url.engine = Engine::Postgres;
        url.conninfo = text;
        for (PQconninfoOption *o = opts; o->keyword; ++o) {
            if (!o->val)
                continue;
            const QByteArray key(o->keyword);
            const QString val = QString::fromUtf8(o->val);
            if (key == "host")
                url.host = val.section(u',', 0, 0);
            else if (key == "port")
                url.port = val.section(u',', 0, 0).toInt();
            else if (key == "user")
                url.user = val;
            else if (key == "password")
                url.password = val;
            else if (key == "dbname")
                url.database = val;
        }
        PQconninfoFree(opts);
        if (url.port <= 0)
            url.port = 5432;
        if (url.database.isEmpty())
            url.database = u"postgres"_s;
        return url;
    }
    *error = u"database URL must start with sqlite: or postgresql://"_s;
    return std::nullopt;
}

Database::Database(DbUrl url, int poolSize)
    : m_url(std::move(url))
    , m_serial(g_nextSerial.fetch_add(1))
{
    if (m_url.engine == Engine::Postgres) {
        m_pg = std::make_unique<Pg>();
        m_pg->conninfo = m_url.conninfo.toUtf8();
        m_pg->size = poolSize > 0 ? poolSize : 8;
    } else {
        m_writer = std::make_unique<Writer>();
        std::lock_guard guard(g_checkpointersMutex);
        g_checkpointers.insert(m_serial, std::make_shared<Checkpointer>(m_url.path));
    }
}

Database::~Database()
{
    // Other threads' SQLite connections close when those threads end (the
    // server's workers have ended by now); this thread's close here. Pooled
    // connections are all back in the pool by now and close with it.
    t_sqlite.remove(m_serial);
    t_sqliteWriter.remove(m_serial);
    t_pgPinned.remove(m_serial);
    if (m_writer)
        m_writer->conn.reset();
    std::shared_ptr<Checkpointer> checkpointer;
    {
        std::lock_guard guard(g_checkpointersMutex);
        checkpointer = g_checkpointers.take(m_serial);
    }
    if (checkpointer)
        checkpointer->stop();
}

Database::WriterStats Database::writerStats() const
{
    if (!m_writer)
        return {};
    std::lock_guard held(m_writer->mutex);
    WriterStats stats = m_writer->counts;
    stats.queued = m_writer->queued;
    return stats;
}

bool Database::inTransaction() const
{
    return t_txDepth.value(m_serial) > 0;
}

int Database::poolSize() const
{
    return m_pg ? m_pg->size : 0;
}

void Database::noteReached(bool reached) const
{
    m_reachable.store(reached, std::memory_order_relaxed);
    m_healthAt.store(steadyMs(), std::memory_order_relaxed);
}

Database::Health Database::health() const
{
    if (m_url.engine == Engine::Sqlite)
        return Health::Up;
    if (steadyMs() - m_healthAt.load(std::memory_order_relaxed) > 1000)
        return Health::Unknown;
    return m_reachable.load(std::memory_order_relaxed) ? Health::Up : Health::Down;
}

bool Database::probe()
{
    if (m_url.engine == Engine::Sqlite)
        return true;
    if (m_probing.exchange(true))
        return m_reachable.load();
    try {
        select(u"SELECT 1"_s);
    } catch (const DbError &) { }
    m_probing.store(false);
    return m_reachable.load();
}

bool Database::open(QString *error)
{
    try {
        if (m_url.engine == Engine::Sqlite)
            sqliteFor(m_serial, m_url.path);
        else
            m_pg->release(m_pg->acquire());
    } catch (const DbError &e) {
        *error = e.message;
        return false;
    }
    return migrate(error);
}

void Database::openHere()
{
    if (m_url.engine == Engine::Sqlite)
        sqliteFor(m_serial, m_url.path);
}

template <typename Use> void Database::withPg(const QString &sql, const QVariantList &args, bool repeatable, Use &&use)
{
    // Inside a Transaction: its connection, and no second try (the
    // transaction is lost with the connection).
    if (PgConnection *pinned = t_pgPinned.value(m_serial)) {
        try {
            use(m_pg->run(*pinned, sql, args).res);
            noteReached(true);
        } catch (const DbError &e) {
            noteReached(!e.unavailable);
            throw;
        }
        return;
    }
    // Outside a transaction a statement that met a broken connection runs
    // once more on a fresh one - but only when running it twice is harmless:
    // a read, or any statement whose connection could not even be opened.
    // A write that was sent may have been applied before the connection
    // broke, so it is reported, not repeated.
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<PgConnection> c;
        try {
            c = m_pg->acquire();
        } catch (const DbError &e) {
            noteReached(!e.unavailable);
            if (!e.unavailable || attempt > 0)
                throw;
            continue;
        }
        try {
            struct GiveBack {
                Pg *pg;
                std::unique_ptr<PgConnection> &c;
                ~GiveBack() { pg->release(std::move(c)); }
            } giveBack{m_pg.get(), c};
            use(m_pg->run(*c, sql, args).res);
            noteReached(true);
            return;
        } catch (const DbError &e) {
            noteReached(!e.unavailable);
            if (!e.unavailable || attempt > 0 || !repeatable)
                throw;
        }
    }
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
    // A read may run twice; a statement that writes and returns rows may not.
    const bool repeatable = sql.trimmed().startsWith(u"SELECT"_s, Qt::CaseInsensitive);
    withPg(sql, args, repeatable, [&](const PGresult *res) {
        rows.clear();
        const int n = PQnfields(res);
        const int count = PQntuples(res);
        QStringList names;
        for (int i = 0; i < n; ++i)
            names.append(QString::fromUtf8(PQfname(res, i)));
        rows.reserve(count);
        for (int r = 0; r < count; ++r) {
            Row row;
            for (int i = 0; i < n; ++i)
                row.insert(names.at(i), pgValue(res, r, i));
            rows.append(row);
        }
    });
    return rows;
}

void Database::eachRow(
    const QString &sql, const QVariantList &args, const std::function<void(const QVariantList &)> &row)
{
    QVariantList values;
    if (m_url.engine == Engine::Sqlite) {
        sqliteFor(m_serial, m_url.path).run(sql, args, [&](sqlite3_stmt *st) {
            const int n = sqlite3_column_count(st);
            values.resize(n);
            for (int i = 0; i < n; ++i)
                values[i] = columnValue(st, i);
            row(values);
        });
        return;
    }
    // The rows are handed on only once the result is complete, so a read
    // retried on another connection hands none twice.
    withPg(sql, args, true, [&](const PGresult *res) {
        const int n = PQnfields(res);
        const int count = PQntuples(res);
        values.resize(n);
        for (int r = 0; r < count; ++r) {
            for (int i = 0; i < n; ++i)
                values[i] = pgValue(res, r, i);
            row(values);
        }
    });
}

void Database::eachKeyedRow(const QString &sql, const QVariantList &args,
    const std::function<void(QByteArrayView key, const qint64 *numbers, int count)> &row)
{
    std::vector<qint64> numbers;
    if (m_url.engine == Engine::Sqlite) {
        sqliteFor(m_serial, m_url.path).run(sql, args, [&](sqlite3_stmt *st) {
            const int n = sqlite3_column_count(st);
            numbers.resize(size_t(std::max(n - 1, 0)));
            for (int i = 1; i < n; ++i)
                numbers[size_t(i - 1)] = sqlite3_column_int64(st, i);
            // The text is asked for after the numbers, whose reading leaves
            // it alone; its length after the text itself, as SQLite says.
            const auto *key = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            row(QByteArrayView(key, sqlite3_column_bytes(st, 0)), numbers.data(), n - 1);
        });
        return;
    }
    withPg(sql, args, true, [&](const PGresult *res) {
        const int n = PQnfields(res);
        const int count = PQntuples(res);
        numbers.resize(size_t(std::max(n - 1, 0)));
        for (int r = 0; r < count; ++r) {
            for (int i = 1; i < n; ++i) {
                const char *text = PQgetvalue(res, r, i);
                qint64 v = 0;
                std::from_chars(text, text + PQgetlength(res, r, i), v);
                numbers[size_t(i - 1)] = v;
            }
            row(QByteArrayView(PQgetvalue(res, r, 0), PQgetlength(res, r, 0)), numbers.data(), n - 1);
        }
    });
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
    struct Written {
        std::atomic<quint64> &g;
        ~Written() { g.fetch_add(1, std::memory_order_acq_rel); }
    } written{m_writeGeneration};
    if (m_url.engine == Engine::Sqlite)
        return sqliteFor(m_serial, m_url.path).run(sql, args, [](sqlite3_stmt *) {});
    int changed = 0;
    withPg(
        sql, args, false, [&](const PGresult *res) { changed = std::atoi(PQcmdTuples(const_cast<PGresult *>(res))); });
    return changed;
}

bool Database::migrate(QString *error)
{
    try {
        Transaction tx(*this);
        serialize(7347001); // several server processes may start at once on one database
        exec(u"CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"_s);
        int current = 0;
        if (auto row = selectOne(u"SELECT MAX(version) AS v FROM schema_version"_s))
            current = row->value(u"v"_s).toInt();
        for (const Migration &m : migrations()) {
            if (m.version <= current)
                continue;
            // Each migration runs as one script, so triggers, function
            // bodies and quoted text may hold semicolons of their own.
            execScript((m_url.engine == Engine::Postgres && !m.postgres.isEmpty()) ? m.postgres : m.sqlite);
            exec(u"INSERT INTO schema_version (version) VALUES (?)"_s, {m.version});
        }
        tx.commit();
        return true;
    } catch (const DbError &e) {
        *error = e.message;
        return false;
    }
}

void Database::serialize(qint64 key)
{
    if (m_url.engine == Engine::Postgres)
        exec(u"SELECT pg_advisory_xact_lock("_s + QString::number(key) + u")"_s);
}

void Database::execScript(const QString &script)
{
    if (m_url.engine == Engine::Postgres) {
        exec(script); // without parameters a statement goes as a simple query, which may hold several
        return;
    }
    sqlite3 *conn = sqliteFor(m_serial, m_url.path).db;
    char *message = nullptr;
    if (sqlite3_exec(conn, script.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString why = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(conn));
        sqlite3_free(message);
        throw DbError{why + u" in migration script"_s};
    }
}

std::shared_ptr<CommitGroup> Database::joinGroup()
{
    Writer &w = *m_writer;
    {
        std::unique_lock held(w.mutex);
        ++w.queued;
        w.changed.wait(held, [&] { return !w.busy; });
        --w.queued;
        w.busy = true;
        w.turnStart = std::chrono::steady_clock::now();
    }
    // This thread has the turn: the connection and the open group are its own.
    try {
        if (!w.conn) {
            w.conn = openSqlite(m_serial, m_url.path);
            // Every write of the process goes through this connection while
            // the others wait: pages it must read in from the file cost them
            // all. A stock step reads some 60 pages of balances, record lines
            // and their indexes, SQLite's default cache (2 MB) held too few
            // of them, and a group of turns spilled its changed pages to the
            // log before its COMMIT.
            w.conn->run(u"PRAGMA cache_size = -65536"_s, {}, [](sqlite3_stmt *) {});
        }
        t_sqliteWriter.insert(m_serial, w.conn.get());
        if (!w.open) {
            // A COMMIT that failed and could not be rolled back leaves the
            // transaction open: nothing of it was acknowledged.
            if (!sqlite3_get_autocommit(w.conn->db))
                w.conn->run(u"ROLLBACK"_s, {}, [](sqlite3_stmt *) {});
            w.conn->run(u"BEGIN IMMEDIATE"_s, {}, [](sqlite3_stmt *) {});
            w.open = std::make_shared<CommitGroup>();
            w.members = 0;
        }
        ++w.members;
        w.conn->run(u"SAVEPOINT turn"_s, {}, [](sqlite3_stmt *) {});
        return w.open;
    } catch (...) {
        leaveGroup(false);
        throw;
    }
}

std::shared_ptr<CommitGroup> Database::leaveGroup(bool kept) noexcept
{
    Writer &w = *m_writer;
    t_sqliteWriter.remove(m_serial);
    std::shared_ptr<CommitGroup> group = w.open;
    // SQLite rolls a whole transaction back itself after some errors (I/O,
    // memory): then the group's earlier turns are gone as well.
    const bool lost = group && w.conn && sqlite3_get_autocommit(w.conn->db);
    if (group && kept)
        ++group->kept;
    const auto turnEnd = std::chrono::steady_clock::now();
    const quint64 turnNs = quint64(std::chrono::nanoseconds(turnEnd - w.turnStart).count());
    {
        std::lock_guard totals(g_writerTotalsMutex);
        g_writerTotals.turnNs += turnNs;
    }
    std::unique_lock held(w.mutex);
    w.counts.turnNs += turnNs;
    if (group && !lost && w.queued > 0 && w.members < Writer::kMaxMembers) {
        // Someone is waiting: let them write into this group too.
        w.busy = false;
        held.unlock();
        w.changed.notify_all();
        return group;
    }
    w.open.reset();
    held.unlock();
    bool ok = true;
    QString why;
    quint64 commitNs = 0;
    quint64 syncNs = 0;
    quint64 pagesWritten = 0;
    quint64 pagesMissed = 0;
    std::string owedSync;
    if (group) {
        auto run = [&](const QString &sql) { w.conn->run(sql, {}, [](sqlite3_stmt *) {}); };
        if (lost) {
            ok = false;
            why = u"the transaction was rolled back by the database"_s;
        } else if (group->kept == 0) {
            try {
                run(u"ROLLBACK"_s);
            } catch (const DbError &) { }
        } else {
            try {
                {
                    walbuffer::DeferLogSync deferred;
                    run(u"COMMIT"_s);
                }
                owedSync = walbuffer::takeOwedSync();
                commitNs = quint64(std::chrono::nanoseconds(std::chrono::steady_clock::now() - turnEnd).count());
                int now = 0, high = 0;
                sqlite3_db_status(w.conn->db, SQLITE_DBSTATUS_CACHE_WRITE, &now, &high, 1);
                pagesWritten = quint64(now);
                sqlite3_db_status(w.conn->db, SQLITE_DBSTATUS_CACHE_MISS, &now, &high, 1);
                pagesMissed = quint64(now);
            } catch (const DbError &e) {
                ok = false;
                why = e.message;
                walbuffer::takeOwedSync(); // nothing of a failed COMMIT is answered as kept
                try {
                    run(u"ROLLBACK"_s);
                } catch (const DbError &) { }
            }
        }
    }
    if (!owedSync.empty()) {
        // The group is committed and its pages are in the log for every
        // reader; the next group writes while this one's log reaches the
        // disk, and this one is answered only after that.
        {
            std::lock_guard relocked(w.mutex);
            w.busy = false;
        }
        w.changed.notify_all();
        const auto syncStart = std::chrono::steady_clock::now();
        std::string error;
        if (!walbuffer::syncLog(owedSync, &error)) {
            ok = false;
            why = QString::fromStdString(error);
        }
        syncNs = quint64(std::chrono::nanoseconds(std::chrono::steady_clock::now() - syncStart).count());
    }
    {
        std::lock_guard relocked(w.mutex);
        if (group) {
            group->done = true;
            group->ok = ok;
            group->error = why;
            if (ok && group->kept > 0) {
                w.counts.transactions += quint64(group->kept);
                ++w.counts.commits;
                w.counts.commitNs += commitNs;
                w.counts.syncNs += syncNs;
                w.counts.pagesWritten += pagesWritten;
                w.counts.pagesMissed += pagesMissed;
                std::lock_guard totals(g_writerTotalsMutex);
                g_writerTotals.pagesWritten += pagesWritten;
                g_writerTotals.pagesMissed += pagesMissed;
                g_writerTotals.transactions += quint64(group->kept);
                ++g_writerTotals.commits;
                g_writerTotals.commitNs += commitNs;
                g_writerTotals.syncNs += syncNs;
            }
        }
        if (owedSync.empty())
            w.busy = false; // else handed on before the sync
    }
    w.changed.notify_all();
    return group;
}

void Database::awaitGroupEnd(const std::shared_ptr<CommitGroup> &group) noexcept
{
    if (!group)
        return;
    Writer &w = *m_writer;
    std::unique_lock held(w.mutex);
    w.changed.wait(held, [&] { return group->done; });
}

void Database::awaitCommit(const std::shared_ptr<CommitGroup> &group)
{
    awaitGroupEnd(group);
    if (group && !group->ok)
        throw DbError{u"commit failed: "_s + group->error};
}

void Database::begin()
{
    // BEGIN runs outside any transaction: a connection found broken here is
    // replaced once, like any other statement.
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<PgConnection> c = m_pg->acquire();
        try {
            m_pg->run(*c, u"BEGIN"_s, {});
            noteReached(true);
            t_pgPinned.insert(m_serial, c.release());
            return;
        } catch (const DbError &e) {
            noteReached(!e.unavailable);
            m_pg->release(std::move(c));
            if (!e.unavailable || attempt > 0)
                throw;
        }
    }
}

void Database::finish(bool commit)
{
    std::unique_ptr<PgConnection> c(t_pgPinned.take(m_serial));
    if (!c)
        return;
    struct GiveBack {
        Pg *pg;
        std::unique_ptr<PgConnection> &c;
        ~GiveBack() { pg->release(std::move(c)); }
    } giveBack{m_pg.get(), c};
    if (c->broken) {
        if (commit)
            throw DbError{u"connection lost before COMMIT"_s, true};
        return;
    }
    try {
        m_pg->run(*c, commit ? u"COMMIT"_s : u"ROLLBACK"_s, {});
        noteReached(true);
    } catch (const DbError &e) {
        noteReached(!e.unavailable);
        throw;
    }
}

Transaction::Transaction(Database &db)
    : m_db(db)
{
    int &depth = t_txDepth[db.m_serial];
    if (depth > 0) {
        // Already inside a transaction on this thread: the writer's turn is
        // this thread's (PostgreSQL: the connection pinned), so this part
        // becomes a savepoint.
        m_depth = depth;
        db.exec(u"SAVEPOINT tx_"_s + QString::number(m_depth));
        ++depth;
        return;
    }
    if (db.m_writer)
        m_group = db.joinGroup();
    else
        db.begin();
    depth = 1;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    m_done = true;
    const QString sp = m_depth > 0 ? u"tx_"_s + QString::number(m_depth) : u"turn"_s;
    try {
        if (m_depth > 0 || m_group) {
            m_db.exec(u"ROLLBACK TO SAVEPOINT "_s + sp);
            m_db.exec(u"RELEASE SAVEPOINT "_s + sp);
        } else {
            m_db.finish(false);
        }
    } catch (const DbError &) { }
    // A turn rolled back may have decided on what earlier turns of its group
    // wrote (a limit reached, stock gone): it ends only once the group has,
    // so that what its caller reads next shows what it saw.
    if (m_depth == 0 && m_group)
        m_db.awaitGroupEnd(m_db.leaveGroup(false));
    m_db.m_writeGeneration.fetch_add(1, std::memory_order_acq_rel);
    --t_txDepth[m_db.m_serial];
}

void Transaction::commit()
{
    if (m_done)
        return;
    m_done = true; // the transaction is over whether COMMIT succeeds or not
    --t_txDepth[m_db.m_serial];
    if (m_depth > 0) {
        m_db.exec(u"RELEASE SAVEPOINT tx_"_s + QString::number(m_depth));
        return;
    }
    struct Ended {
        std::atomic<quint64> &g;
        ~Ended() { g.fetch_add(1, std::memory_order_acq_rel); }
    } ended{m_db.m_writeGeneration};
    if (!m_group) {
        m_db.finish(true);
        return;
    }
    try {
        m_db.exec(u"RELEASE SAVEPOINT turn"_s);
    } catch (const DbError &) {
        try {
            m_db.exec(u"ROLLBACK TO SAVEPOINT turn"_s);
            m_db.exec(u"RELEASE SAVEPOINT turn"_s);
        } catch (const DbError &) { }
        m_db.awaitGroupEnd(m_db.leaveGroup(false));
        throw;
    }
    // Answered only once the group's COMMIT has synced the log.
    m_db.awaitCommit(m_db.leaveGroup(true));
}

} // namespace mercavo::server
