// PostgreSQL stopped and started under a running server: calls fail cleanly
// (HTTP 503, a result record) while it is down and succeed again once it is
// back, without restarting the server. Then a failover: the primary stops, its
// streaming standby is promoted, and the same running server writes to the new
// primary. The clusters are this test's own, so stopping them disturbs no
// other test.
#include "tests/server/fixture.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

namespace {

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Runs a shell command, as the postgres user when we are root (PostgreSQL
// refuses to run as root).
bool runPg(const QString &command, QString *output = nullptr)
{
    QProcess p;
    if (::geteuid() == 0)
        p.start(u"su"_s, {u"postgres"_s, u"-s"_s, u"/bin/bash"_s, u"-c"_s, command});
    else
        p.start(u"/bin/bash"_s, {u"-c"_s, command});
    p.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TstPgRestart : public QObject {
    Q_OBJECT

    QString m_bin;
    QString m_dir;
    int m_port = 0;

    bool startCluster()
    {
        QString out;
        const bool ok = runPg(m_bin + u"/pg_ctl -D "_s + m_dir + u"/data -l "_s + m_dir + u"/log -w -o \"-p "_s
                                  + QString::number(m_port) + u" -k "_s + m_dir
                                  + u" -c listen_addresses=127.0.0.1 -c fsync=off\" start"_s,
                              &out);
        if (!ok)
            qWarning().noquote() << out;
        return ok;
    }
    bool stopCluster(const QString &data = {})
    {
        return runPg(m_bin + u"/pg_ctl -D "_s + (data.isEmpty() ? m_dir + u"/data"_s : data) + u" -m fast -w stop"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QStringList versions = QDir(u"/usr/lib/postgresql"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY2(!versions.isEmpty(), "PostgreSQL server programs not found under /usr/lib/postgresql");
        m_bin = u"/usr/lib/postgresql/"_s + versions.last() + u"/bin"_s;
        QString made;
        QVERIFY(runPg(u"mktemp -d /tmp/mercavo-pgrestart.XXXXXX"_s, &made));
        m_dir = made.trimmed();
        m_port = freePort();
        QString out;
        QVERIFY2(runPg(m_bin + u"/initdb -D "_s + m_dir + u"/data -A trust -U postgres -E UTF8"_s, &out), qPrintable(out));
        QVERIFY(startCluster());
        const int deadPort = freePort();
        qputenv("MERCAVO_TEST_ENGINE", "postgres");
        qputenv("MERCAVO_TEST_PG", QStringLiteral("postgresql://postgres@127.0.0.1:%1,127.0.0.1:%2/postgres")
                                       .arg(deadPort)
                                       .arg(m_port)
                                       .toUtf8());
    }

    void cleanupTestCase()
    {
        if (!m_dir.isEmpty()) {
            runPg(m_bin + u"/pg_ctl -D "_s + m_dir + u"/data -m immediate stop"_s);
            runPg(m_bin + u"/pg_ctl -D "_s + m_dir + u"/standby -m immediate stop"_s);
            runPg(u"rm -rf "_s + m_dir);
        }
    }

    void restartUnderRunningServer()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        const QJsonObject setup{{u"company"_s, u"甲乙商贸"_s}, {u"username"_s, u"owner"_s}, {u"password"_s, u"correct-horse"_s}};
        const HttpAnswer made = b.post(u"/v1/setup"_s, setup);
        QCOMPARE(made.errCode(), QString());
        const QString company = made.json.value(u"data"_s).toObject().value(u"companyId"_s).toString();
        const QString token = b.login(u"owner"_s, u"correct-horse"_s);
        QVERIFY(!token.isEmpty());
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {}, company, token).errCode(), QString());
        QCOMPARE(b.get(u"/healthz"_s).status, 200);

        QVERIFY(stopCluster());
        const HttpAnswer down = b.call(u"mine/getMyCompany"_s, {}, company, token);
        QCOMPARE(down.status, 503);
        QCOMPARE(down.errCode(), u"internal-error"_s);
        QVERIFY(!down.json.value(u"errMsg"_s).toString().isEmpty());
        QCOMPARE(b.post(u"/v1/objects/uni-id-co/login"_s,
                        QJsonObject{{u"username"_s, u"owner"_s}, {u"password"_s, u"correct-horse"_s}, {u"captcha"_s, u""_s}})
                     .status,
                 503);
        QCOMPARE(b.get(u"/healthz"_s).status, 503);

        QVERIFY(startCluster());
        // Every pooled connection died with the old server: the first call
        // meets a dead one, and succeeds on a fresh one.
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {}, company, token).errCode(), QString());
        QCOMPARE(b.get(u"/healthz"_s).status, 200);
        QVERIFY(!b.login(u"owner"_s, u"correct-horse"_s).isEmpty());
    }

    void failoverToPromotedStandby()
    {
        // A streaming standby of the cluster, on its own port.
        const int standbyPort = freePort();
        const QString standby = m_dir + u"/standby"_s;
        QString out;
        QVERIFY2(runPg(m_bin + u"/pg_basebackup -h 127.0.0.1 -p "_s + QString::number(m_port) + u" -U postgres -D "_s
                           + standby + u" -R -X stream"_s,
                       &out),
                 qPrintable(out));
        QVERIFY2(runPg(m_bin + u"/pg_ctl -D "_s + standby + u" -l "_s + m_dir + u"/standby.log -w -o \"-p "_s
                           + QString::number(standbyPort) + u" -k "_s + m_dir
                           + u" -c listen_addresses=127.0.0.1 -c fsync=off\" start"_s,
                       &out),
                 qPrintable(out));
        qputenv("MERCAVO_TEST_PG", QStringLiteral("postgresql://postgres@127.0.0.1:%1,127.0.0.1:%2/postgres")
                                       .arg(m_port)
                                       .arg(standbyPort)
                                       .toUtf8());
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        const QJsonObject setup{{u"company"_s, u"丙丁商贸"_s}, {u"username"_s, u"owner"_s}, {u"password"_s, u"correct-horse"_s}};
        const HttpAnswer made = b.post(u"/v1/setup"_s, setup);
        QCOMPARE(made.errCode(), QString());
        const QString company = made.json.value(u"data"_s).toObject().value(u"companyId"_s).toString();
        QVERIFY(!b.login(u"owner"_s, u"correct-horse"_s).isEmpty());
        // Wait until the standby has the company, as a failover tool would
        // before promoting.
        bool replayed = false;
        for (int i = 0; i < 100 && !replayed; ++i) {
            runPg(u"psql -h 127.0.0.1 -p "_s + QString::number(standbyPort) + u" -U postgres -At -d "_s
                      + b.dbUrl().section(u'/', -1) + u" -c \"SELECT COUNT(*) FROM tokens\""_s,
                  &out);
            replayed = out.trimmed() == u"1"_s;
            if (!replayed)
                QTest::qWait(100);
        }
        QVERIFY(replayed);

        QVERIFY(stopCluster());
        // Until it is promoted the standby, though reachable, takes no
        // connection of the server: it cannot write.
        QTest::qWait(1100); // the last news about the database is now stale
        QCOMPARE(b.get(u"/healthz"_s).status, 503);
        QCOMPARE(b.post(u"/v1/objects/uni-id-co/login"_s,
                        QJsonObject{{u"username"_s, u"owner"_s}, {u"password"_s, u"correct-horse"_s}, {u"captcha"_s, u""_s}})
                     .status,
                 503);
        QVERIFY(runPg(m_bin + u"/pg_ctl -D "_s + standby + u" -w promote"_s));
        // The next sign-in (a write) meets a dead connection, is tried again
        // and lands on the promoted standby.
        const QString token = b.login(u"owner"_s, u"correct-horse"_s);
        QVERIFY(!token.isEmpty());
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {}, company, token).errCode(), QString());
        QCOMPARE(b.get(u"/healthz"_s).status, 200);
    }
};

QTEST_GUILESS_MAIN(TstPgRestart)
#include "tst_pgrestart.moc"
