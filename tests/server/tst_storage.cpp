// The storage layer on the engine under test: nested transactions, scripts,
// and what happens when a PostgreSQL connection breaks under a statement.
#include "fixture.h"
#include "server/storage/walbuffer.h"

#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using server::Database;
using server::Transaction;

class StorageTest : public QObject {
    Q_OBJECT

    static int count(Database &db, const QString &table)
    {
        return db.selectOne(u"SELECT COUNT(*) AS n FROM "_s + table)->value(u"n"_s).toInt();
    }

private Q_SLOTS:
    // A transaction opened inside another on the same thread is a savepoint:
    // no deadlock on SQLite's writer lock, and each level keeps or drops
    // exactly its own writes.
    void nestedTransactions_data()
    {
        QTest::addColumn<bool>("innerCommits");
        QTest::addColumn<bool>("outerCommits");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("both commit") << true << true << QStringList{u"inner"_s, u"outer"_s};
        QTest::newRow("inner rolled back") << false << true << QStringList{u"outer"_s};
        QTest::newRow("outer rolled back") << true << false << QStringList{};
    }
    void nestedTransactions()
    {
        QFETCH(bool, innerCommits);
        QFETCH(bool, outerCommits);
        QFETCH(QStringList, kept);
        testing::TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Database &db = b.db();
        db.execScript(u"CREATE TABLE nest_probe (what TEXT NOT NULL)"_s);
        {
            Transaction outer(db);
            db.exec(u"INSERT INTO nest_probe (what) VALUES (?)"_s, {u"outer"_s});
            {
                Transaction inner(db);
                db.exec(u"INSERT INTO nest_probe (what) VALUES (?)"_s, {u"inner"_s});
                if (innerCommits)
                    inner.commit();
            }
            if (outerCommits)
                outer.commit();
        }
        QStringList got;
        for (const auto &row : db.select(u"SELECT what FROM nest_probe ORDER BY what"_s))
            got.append(row.value(u"what"_s).toString());
        QCOMPARE(got, kept);

        // A failed statement inside the inner part is undone with it, and the
        // outer transaction still commits (PostgreSQL would otherwise refuse
        // every later statement of the aborted transaction).
        {
            Transaction outer(db);
            db.exec(u"DELETE FROM nest_probe"_s);
            try {
                Transaction inner(db);
                db.exec(u"INSERT INTO nest_probe (what) VALUES (?)"_s, {QVariant()});
                inner.commit();
                QFAIL("a NULL was accepted");
            } catch (const server::DbError &) { }
            db.exec(u"INSERT INTO nest_probe (what) VALUES (?)"_s, {u"after"_s});
            outer.commit();
        }
        QCOMPARE(count(db, u"nest_probe"_s), 1);
    }

    // Migrations run as whole scripts: a semicolon in quoted text or inside
    // a trigger body is part of the statement, not an end.
    void scriptsKeepTheirSemicolons()
    {
        testing::TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Database &db = b.db();
        const bool pg = db.engine() == server::Engine::Postgres;
        const QString trigger = pg ? uR"(
            CREATE FUNCTION script_probe_log() RETURNS trigger AS $$
            BEGIN INSERT INTO script_log (note) VALUES ('added; ' || NEW.note); RETURN NEW; END;
            $$ LANGUAGE plpgsql;
            CREATE TRIGGER script_probe_added AFTER INSERT ON script_probe
            FOR EACH ROW EXECUTE FUNCTION script_probe_log();)"_s
                                   : uR"(
            CREATE TRIGGER script_probe_added AFTER INSERT ON script_probe BEGIN
              INSERT INTO script_log (note) VALUES ('added; ' || NEW.note);
            END;)"_s;
        db.execScript(u"CREATE TABLE script_probe (note TEXT); CREATE TABLE script_log (note TEXT);"_s + trigger
            + u"\nINSERT INTO script_probe (note) VALUES ('a;b');"_s);
        QCOMPARE(db.selectOne(u"SELECT note FROM script_probe"_s)->value(u"note"_s).toString(), u"a;b"_s);
        QCOMPARE(db.selectOne(u"SELECT note FROM script_log"_s)->value(u"note"_s).toString(), u"added; a;b"_s);

        // A bad script is reported and, inside a transaction, leaves nothing.
        {
            Transaction tx(db);
            QVERIFY_THROWS_EXCEPTION(
                server::DbError, db.execScript(u"INSERT INTO script_probe (note) VALUES ('x'); NOT SQL;"_s));
        }
        QCOMPARE(count(db, u"script_probe"_s), 1);
    }

    // Keyed rows come as stored: the key's bytes whatever its characters,
    // integers past 32 bits and below zero, NULL as 0, and no row left out
    // or handed twice.
    void keyedRowsAsStored()
    {
        testing::TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Database &db = b.db();
        db.execScript(u"CREATE TABLE keyed_probe (k TEXT NOT NULL, a BIGINT, b BIGINT)"_s);
        db.exec(u"INSERT INTO keyed_probe (k, a, b) VALUES (?, ?, ?), (?, ?, ?), (?, ?, ?)"_s,
            {u"客户12"_s, qint64(-9'000'000'000'000), 7, u"b"_s, QVariant(), qint64(4'294'967'296), u""_s, 0, -1});
        QStringList got;
        db.eachKeyedRow(u"SELECT k, a, b FROM keyed_probe ORDER BY a"_s, {},
            [&](QByteArrayView key, const qint64 *n, int count) {
                QCOMPARE(count, 2);
                got.append(QString::fromUtf8(key) + u'|' + QString::number(n[0]) + u'|' + QString::number(n[1]));
            });
        // NULL sorts first on SQLite and last on PostgreSQL.
        QStringList want{u"|0|-1"_s, u"b|0|4294967296"_s, u"客户12|-9000000000000|7"_s};
        got.sort();
        want.sort();
        QCOMPARE(got, want);
    }

    // Racing first-run set-ups make one company: the "no users yet" check
    // and the writes are one transaction.
    void firstRunRaceMakesOneCompany()
    {
        testing::TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Database &db = b.db();
        std::atomic<int> unexplained{0};
        std::vector<std::thread> runs;
        for (int i = 0; i < 6; ++i) {
            runs.emplace_back([&db, &unexplained, i] {
                QString error;
                bool alreadySetUp = false;
                auto made = server::setup::createCompany(db, u"公司%1"_s.arg(i), u"owner%1"_s.arg(i),
                    u"correct-horse"_s, &error, server::setup::CreateMode::FirstRun, &alreadySetUp);
                if (!made && !alreadySetUp) // a refusal must be the "already set up" one
                    ++unexplained;
            });
        }
        for (auto &t : runs)
            t.join();
        QCOMPARE(unexplained.load(), 0);
        QCOMPARE(count(db, u"users"_s), 1);
        QCOMPARE(count(db, u"companies"_s), 1);
        QCOMPARE(count(db, u"members"_s), 1);
    }

    // SQLite: transactions that queue while one has the writer share its
    // COMMIT. One rolled back takes only its own writes with it; a COMMIT
    // that fails (here a deferred foreign key) fails every transaction of
    // the group, and none of them keeps anything.
    void groupCommit_data()
    {
        QTest::addColumn<QList<int>>("parents"); // per queued transaction: its row's parent; -1: it rolls back
        QTest::addColumn<QList<int>>("kept");
        QTest::addColumn<int>("failed");
        QTest::newRow("one rolled back") << QList<int>{1, -1, 1} << QList<int>{0, 1, 3} << 0;
        QTest::newRow("commit fails") << QList<int>{1, 99, 1} << QList<int>{} << 4;
    }
    void groupCommit()
    {
        QFETCH(QList<int>, parents);
        QFETCH(QList<int>, kept);
        QFETCH(int, failed);
        testing::TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        if (b.engine() != u"sqlite"_s)
            QSKIP("SQLite's group commit");
        Database &db = b.db();
        db.execScript(u"CREATE TABLE group_parent (id INTEGER PRIMARY KEY);"
                      "CREATE TABLE group_probe (n INTEGER NOT NULL, parent INTEGER NOT NULL "
                      "REFERENCES group_parent (id) DEFERRABLE INITIALLY DEFERRED);"
                      "INSERT INTO group_parent (id) VALUES (1);"_s);
        {
            // The writer's first COMMIT syncs its new log itself; later
            // groups leave the sync until the writer is handed on.
            Transaction tx(db);
            db.exec(u"INSERT INTO group_parent (id) VALUES (2)"_s);
            tx.commit();
        }
        const Database::WriterStats before = db.writerStats();
        std::atomic<int> failures{0};
        std::vector<std::thread> queued;
        {
            Transaction first(db);
            db.exec(u"INSERT INTO group_probe (n, parent) VALUES (0, 1)"_s);
            for (int i = 0; i < parents.size(); ++i) {
                queued.emplace_back([&db, &failures, n = i + 1, parent = parents.at(i)] {
                    try {
                        Transaction tx(db);
                        db.exec(u"INSERT INTO group_probe (n, parent) VALUES (?, ?)"_s, {n, std::max(parent, 1)});
                        if (parent < 0)
                            return; // rolled back
                        db.exec(u"UPDATE group_probe SET parent = ? WHERE n = ?"_s, {parent, n});
                        tx.commit();
                    } catch (const server::DbError &) {
                        ++failures;
                    }
                });
            }
            // Everyone queues behind this transaction before it ends.
            QTRY_COMPARE_WITH_TIMEOUT(db.writerStats().queued, int(parents.size()), 10000);
            try {
                first.commit();
            } catch (const server::DbError &) {
                ++failures;
            }
        }
        for (auto &t : queued)
            t.join();
        QCOMPARE(failures.load(), failed);
        QList<int> got;
        for (const auto &row : db.select(u"SELECT n FROM group_probe ORDER BY n"_s))
            got.append(row.value(u"n"_s).toInt());
        QCOMPARE(got, kept);
        const Database::WriterStats after = db.writerStats();
        QCOMPARE(after.transactions - before.transactions, quint64(kept.size()));
        QCOMPARE(after.commits - before.commits, quint64(kept.isEmpty() ? 0 : 1));
        // A committed group's log was synced (after the connection was handed on).
        QCOMPARE(after.syncNs > before.syncNs, !kept.isEmpty());

        // The writer goes on after a failed group.
        Transaction tx(db);
        db.exec(u"INSERT INTO group_probe (n, parent) VALUES (9, 1)"_s);
        tx.commit();
        QCOMPARE(count(db, u"group_probe"_s), kept.size() + 1);
    }

    // PostgreSQL: a connection killed under the pool. A read is run again
    // on a fresh connection; a write is reported, never sent a second time
    // (it may have been applied before the connection broke).
    void brokenConnectionRetriesReadsOnly()
    {
        testing::TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        if (b.engine() != u"postgres"_s)
            QSKIP("PostgreSQL connection handling");
        QString error;
        auto url = server::DbUrl::parse(b.dbUrl(), &error);
        QVERIFY2(url, qPrintable(error));
        Database db(*url, 1); // one pooled connection, so the killed one is the one used next
        QVERIFY2(db.open(&error), qPrintable(error));
        db.exec(u"CREATE TABLE retry_probe (n INTEGER)"_s);
        auto kill = [&] {
            const qint64 pid = db.selectOne(u"SELECT pg_backend_pid() AS pid"_s)->value(u"pid"_s).toLongLong();
            b.db().select(u"SELECT pg_terminate_backend(?)"_s, {pid});
        };
        kill();
        QCOMPARE(db.selectOne(u"SELECT 7 AS n"_s)->value(u"n"_s).toInt(), 7);
        kill();
        QVERIFY_THROWS_EXCEPTION(server::DbError, db.exec(u"INSERT INTO retry_probe (n) VALUES (?)"_s, {1}));
        db.exec(u"INSERT INTO retry_probe (n) VALUES (?)"_s, {2}); // the pool has a fresh connection again
        QCOMPARE(count(db, u"retry_probe"_s), 1);
    }

    // SQLite: committed pages reach the database file while writers go on
    // (the log is copied beside them, not by a commit), and text of every
    // plane reads back as written.
    void logCopiedIntoTheFile()
    {
        testing::TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        if (b.engine() != u"sqlite"_s)
            QSKIP("SQLite's write-ahead log");
        QTemporaryDir dir;
        QString error;
        const QString file = dir.filePath(u"log.db"_s);
        auto url = server::DbUrl::parse(u"sqlite:"_s + file, &error);
        QVERIFY2(url, qPrintable(error));
        Database db(*url);
        QVERIFY2(db.open(&error), qPrintable(error));
        db.exec(u"CREATE TABLE log_probe (n INTEGER, note TEXT)"_s);
        const qint64 before = QFileInfo(file).size();
        const QString note = QString(u"货品 😀 "_s).repeated(1200); // a few pages a row
        for (int i = 0; i < 400; ++i) {
            Transaction tx(db);
            db.exec(u"INSERT INTO log_probe (n, note) VALUES (?, ?)"_s, {i, note});
            tx.commit();
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > before + 2'000'000, 10000);
        QCOMPARE(db.selectOne(u"SELECT note FROM log_probe WHERE n = 399"_s)->value(u"note"_s).toString(), note);
    }

    // SQLite: log writes gathered until the log is synced. A writer with a
    // cache of a few pages spills changed pages into the log before its
    // COMMIT, changes them again (SQLite then rewrites their frames in
    // place) and reads them back from the log; commits of more than the
    // 128 KiB SQLite writes per call go out in pieces. Afterwards a
    // connection through SQLite's own files reads every row and finds the
    // file sound.
    void gatheredLogWritesReachTheFile_data()
    {
        QTest::addColumn<int>("cachePages");
        QTest::addColumn<int>("rows");
        QTest::newRow("spilling writer, rows changed again") << 8 << 3000;
        QTest::newRow("commits larger than one write") << 2000 << 3000;
        QTest::newRow("one page") << 2000 << 1;
    }
    void gatheredLogWritesReachTheFile()
    {
        QFETCH(int, cachePages);
        QFETCH(int, rows);
        testing::TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        if (b.engine() != u"sqlite"_s)
            QSKIP("SQLite's write-ahead log");
        QVERIFY(server::walbuffer::vfsName());
        QTemporaryDir dir;
        const QByteArray file = dir.filePath(u"gathered.db"_s).toUtf8();
        auto exec = [](sqlite3 *c, const QString &sql) {
            char *why = nullptr;
            const int rc = sqlite3_exec(c, sql.toUtf8().constData(), nullptr, nullptr, &why);
            const QString message = why ? QString::fromUtf8(why) : QString();
            sqlite3_free(why);
            return rc == SQLITE_OK ? QString() : message + u" in "_s + sql;
        };
        sqlite3 *w = nullptr;
        QCOMPARE(sqlite3_open_v2(
                     file.constData(), &w, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, server::walbuffer::vfsName()),
            SQLITE_OK);
        const QString fill = u"WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < %1) "
                             "INSERT INTO probe SELECT n, printf('%.300c', 'a') FROM s"_s.arg(rows);
        const QStringList script{u"PRAGMA journal_mode=WAL"_s, u"PRAGMA synchronous=FULL"_s,
            u"PRAGMA cache_size=%1"_s.arg(cachePages),
            u"CREATE TABLE probe (n INTEGER PRIMARY KEY, note TEXT NOT NULL)"_s, u"BEGIN IMMEDIATE"_s, fill,
            u"UPDATE probe SET note = printf('%d:%.200c', n, 'b') WHERE n % 3 = 0"_s, u"COMMIT"_s,
            u"UPDATE probe SET note = note || '!' WHERE n % 7 = 0"_s};
        for (const QString &sql : script) {
            const QString why = exec(w, sql);
            QVERIFY2(why.isEmpty(), qPrintable(why));
        }
        sqlite3 *r = nullptr;
        QCOMPARE(sqlite3_open_v2(file.constData(), &r, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(r,
                     "SELECT COUNT(*), SUM(note LIKE '%:%'), SUM(note LIKE '%!'), "
                     "(SELECT integrity_check FROM pragma_integrity_check) FROM probe",
                     -1, &st, nullptr),
            SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(st, 0), rows);
        QCOMPARE(sqlite3_column_int(st, 1), rows / 3);
        QCOMPARE(sqlite3_column_int(st, 2), rows / 7);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 3))), QByteArray("ok"));
        sqlite3_finalize(st);
        sqlite3_close_v2(r);
        QCOMPARE(sqlite3_close_v2(w), SQLITE_OK);
    }

    // A COMMIT that leaves the log's sync to its caller: its pages are in
    // the file for a reader at once, the log owed is named, and a sync made
    // while none is deferred (a checkpoint's) is made at once.
    void deferredLogSync()
    {
        testing::TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        if (b.engine() != u"sqlite"_s)
            QSKIP("SQLite's write-ahead log");
        QTemporaryDir dir;
        const QByteArray file = dir.filePath(u"deferred.db"_s).toUtf8();
        sqlite3 *w = nullptr;
        QCOMPARE(sqlite3_open_v2(
                     file.constData(), &w, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, server::walbuffer::vfsName()),
            SQLITE_OK);
        for (const char *sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                 "CREATE TABLE probe (n INTEGER PRIMARY KEY)", "INSERT INTO probe VALUES (1)"})
            QCOMPARE(sqlite3_exec(w, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(server::walbuffer::takeOwedSync().empty());
        {
            server::walbuffer::DeferLogSync deferred;
            QCOMPARE(sqlite3_exec(w, "INSERT INTO probe VALUES (2)", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const std::string owed = server::walbuffer::takeOwedSync();
        QCOMPARE(QString::fromStdString(owed), QString::fromUtf8(file + "-wal"));
        QVERIFY(server::walbuffer::takeOwedSync().empty());
        sqlite3 *r = nullptr;
        QCOMPARE(sqlite3_open_v2(file.constData(), &r, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(r, "SELECT COUNT(*) FROM probe", -1, &st, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(st, 0), 2);
        sqlite3_finalize(st);
        sqlite3_close_v2(r);
        std::string error;
        QVERIFY2(server::walbuffer::syncLog(owed, &error), error.c_str());
        QVERIFY(!server::walbuffer::syncLog(owed + "-missing", &error));
        {
            server::walbuffer::DeferLogSync deferred;
            server::walbuffer::DeferLogSync::stop();
            QCOMPARE(sqlite3_exec(w, "INSERT INTO probe VALUES (3)", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        QVERIFY(server::walbuffer::takeOwedSync().empty());
        QCOMPARE(sqlite3_close_v2(w), SQLITE_OK);
    }

    // SQLite: a transaction that changes more pages than its savepoint's
    // journal keeps in memory (4 MiB) commits, and its rollback restores
    // them (the journal then lives in a temporary file, written in pieces).
    void largeSavepointJournal_data()
    {
        QTest::addColumn<bool>("commits");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }
    void largeSavepointJournal()
    {
        QFETCH(bool, commits);
        testing::TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        if (b.engine() != u"sqlite"_s)
            QSKIP("SQLite's savepoint journal");
        Database &db = b.db();
        db.execScript(u"CREATE TABLE spill_probe (n INTEGER PRIMARY KEY, note TEXT NOT NULL)"_s);
        db.exec(u"WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 30000) "
                "INSERT INTO spill_probe SELECT n, printf('%.300c', 'a') FROM s"_s);
        {
            Transaction tx(db);
            QCOMPARE(db.exec(u"UPDATE spill_probe SET note = printf('%.300c', 'b')"_s), 30000);
            if (commits)
                tx.commit();
        }
        const QString kept = commits ? u"b"_s : u"a"_s;
        QCOMPARE(db.selectOne(u"SELECT COUNT(*) AS n FROM spill_probe WHERE note = printf('%.300c', ?)"_s, {kept})
                     ->value(u"n"_s)
                     .toInt(),
            30000);
    }
};

QTEST_GUILESS_MAIN(StorageTest)
#include "tst_storage.moc"
