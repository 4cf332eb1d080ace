#pragma once
// The storage layer: one Database per server, two engines (SQLite, PostgreSQL)
// behind the same calls. Every query binds its parameters; nothing is ever
// spliced into SQL text.
//  - SQLite, through its C interface: one connection per thread, each with its
//    prepared statements.
//  - PostgreSQL, through libpq: a pool of connections shared by all threads,
//    each with its prepared statements. A statement outside a transaction
//    borrows a connection for its own run; a Transaction keeps one until it
//    ends. A connection that breaks is dropped and reopened, and a read that
//    failed on a broken connection outside a transaction runs once more on a
//    fresh one, so a restarted or failed-over database is found again
//    without restarting the server (a write is never sent twice).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace mercavo::server {

enum class Engine { Sqlite, Postgres };

struct CommitGroup; // SQLite: transactions that share one COMMIT

struct DbUrl {
    Engine engine = Engine::Sqlite;
    QString path; // SQLite file
    QString host; // PostgreSQL
    int port = 5432;
    QString user;
    QString password;
    QString database;
    QString conninfo; // PostgreSQL: the URL as given, handed to libpq (several hosts, options)

    // "sqlite:/path/file.db" or "postgresql://user[:pass]@host[:port][,host2[:port]]/db[?options]".
    // With several hosts the connection goes to the one that accepts writes
    // (target_session_attrs=read-write unless the URL says otherwise).
    static std::optional<DbUrl> parse(const QString &url, QString *error);
};

// A failed statement. The message is for the log, never for the client.
struct DbError {
    QString message;
    bool unavailable = false; // the database could not be reached (as opposed to a bad statement)
};

using Row = QVariantMap;

class Database {
public:
    // poolSize: PostgreSQL connections kept at most (0: a default).
    explicit Database(DbUrl url, int poolSize = 0);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    Engine engine() const { return m_url.engine; }

    // Opens this thread's connection and applies pending migrations.
    bool open(QString *error);
    // Opens this thread's SQLite connection ahead of its first statement
    // (opening one reads the whole schema, some milliseconds: a server's
    // workers do it as they start rather than on their first requests).
    // Nothing on PostgreSQL, whose pool opens connections as it needs them.
    void openHere();

    // Runs one statement with positional (?) parameters. Throws DbError.
    QList<Row> select(const QString &sql, const QVariantList &args = {});
    std::optional<Row> selectOne(const QString &sql, const QVariantList &args = {});
    // Runs one read and hands each row's values, in the order of its select
    // list, to `row` as they come, without a map per row: for reads of many
    // short rows that the caller folds as it goes. Throws DbError.
    void eachRow(const QString &sql, const QVariantList &args, const std::function<void(const QVariantList &)> &row);
    // Runs one read whose first column is text and whose others are integers
    // (NULL read as 0) and hands each row's key, as UTF-8 valid during the
    // call only, and its numbers to `row` as they come, with no value made
    // per column: for long reads folded by key, where a QVariant and a
    // QString per value cost more than the engine's own reading. Throws
    // DbError.
    void eachKeyedRow(const QString &sql, const QVariantList &args,
        const std::function<void(QByteArrayView key, const qint64 *numbers, int count)> &row);
    // Returns the number of rows changed.
    int exec(const QString &sql, const QVariantList &args = {});
    // Runs a script of several statements, without parameters, as it stands
    // (semicolons inside quoted text or trigger bodies are the script's own).
    // Throws DbError.
    void execScript(const QString &script);

    // SQLite allows one writer at a time. Its transactions run one after
    // another on one writer connection, and those that queue while one runs
    // share its commit (see Transaction). PostgreSQL locks rows itself.

    // SQLite: how many transactions have committed and in how many COMMITs
    // (a group commit folds several into one), how long the writer connection
    // was held by turns and by COMMITs (everything else that writes waits
    // meanwhile), and how many wait for their turn now. All 0 on PostgreSQL.
    struct WriterStats {
        quint64 transactions = 0;
        quint64 commits = 0;
        quint64 turnNs = 0; // turns, from taking the connection to handing it on (COMMIT not included)
        quint64 commitNs = 0; // the groups' COMMITs, holding the writer connection
        quint64 syncNs = 0; // the log's syncs after them, with the connection handed on
        quint64 pagesWritten = 0; // pages the writer connection wrote to the log
        quint64 pagesMissed = 0; // pages it had to read in (not in its cache)
        int queued = 0;
    };
    WriterStats writerStats() const;
    // The same summed over every SQLite database of this process (benchmarks
    // read it around a server they run inside themselves); queued is 0.
    static WriterStats writerTotals();

    // Inside a Transaction: waits until no other transaction holds `key`, and
    // holds it until this one ends - for checks that rows do NOT exist yet,
    // which row locks cannot guard. SQLite writers are one at a time anyway.
    void serialize(qint64 key);

    // Whether the database answered lately. Fresh: a statement succeeded or
    // failed to reach it within the last second; otherwise Unknown, and
    // probe() finds out (one probe at a time; others get the last state).
    enum class Health { Up, Down, Unknown };
    Health health() const;
    bool probe();

    int poolSize() const;
    // Whether this thread runs a Transaction on this database now.
    bool inTransaction() const;

    // Grows after every write this process makes (after the statement, and
    // again when its transaction ends). A copy of something read while it
    // stood at n is stale once it has moved on: read it before reading.
    quint64 writeGeneration() const { return m_writeGeneration.load(std::memory_order_acquire); }

    // Statements this process has sent to PostgreSQL (each a round trip;
    // preparing a statement the first time on a connection adds one).
    static quint64 pgRoundTrips();

private:
    friend class Transaction;
    struct Pg;
    struct Writer;
    void begin();
    void finish(bool commit);
    // SQLite: waits for this thread's turn on the writer connection and
    // opens its savepoint there, in the open group or a new one.
    std::shared_ptr<CommitGroup> joinGroup();
    // Ends this thread's turn: hands the connection to a queued transaction,
    // or commits (or rolls back) the group. `kept`: this turn's savepoint was
    // released. Returns the group the turn ran in.
    std::shared_ptr<CommitGroup> leaveGroup(bool kept) noexcept;
    // Until the group's COMMIT is over; throws DbError if it failed.
    void awaitCommit(const std::shared_ptr<CommitGroup> &group);
    // Until the group's COMMIT is over, whatever its outcome.
    void awaitGroupEnd(const std::shared_ptr<CommitGroup> &group) noexcept;
    bool migrate(QString *error);
    void noteReached(bool reached) const;
    template <typename Use> void withPg(const QString &sql, const QVariantList &args, bool repeatable, Use &&use);

    DbUrl m_url;
    quint64 m_serial; // tells this database's per-thread connections apart
    std::unique_ptr<Writer> m_writer; // SQLite
    std::unique_ptr<Pg> m_pg;
    std::atomic<quint64> m_writeGeneration{0};
    mutable std::atomic<qint64> m_healthAt{0}; // steady-clock ms of the last news about reachability
    mutable std::atomic<bool> m_reachable{true};
    std::atomic<bool> m_probing{false};
};

// RAII write transaction: rolls back unless commit() was called.
//
// On SQLite, transactions take turns on the database's one writer
// connection. A transaction that finds others queued behind it when it ends
// hands the connection on without committing: the next one runs inside the
// same SQLite transaction, each in a savepoint of its own, and the last of
// the group commits them all with one sync of the log. commit() returns only
// once that COMMIT is durable, and throws if it failed (then no transaction
// of the group kept anything). A transaction rolled back undoes only its own
// savepoint; the others of its group still commit.
//
// Transactions nest: one opened while the same thread already has one on the
// same database becomes a savepoint inside it, so a step that is a whole
// transaction on its own (creating a user, issuing a token) can also be one
// part of a larger one. The inner commit() keeps its writes for the outer
// transaction to commit or roll back; an inner one ended without commit()
// undoes only its own writes.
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
    std::shared_ptr<CommitGroup> m_group; // SQLite, outer transaction: the commit it shares
    int m_depth = 0; // 0: the outer transaction; n: the n-th savepoint inside it
};

} // namespace mercavo::server
