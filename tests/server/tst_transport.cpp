// Malformed and hostile requests get their error record (or lose their
// connection) and the server keeps serving everyone else. The hostile cases
// speak HTTP over raw loopback sockets, as an attacker would.
#include "tests/server/fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

namespace {

// Opens a TCP connection to the loopback port and returns its descriptor, or -1. When not
// blocking, connect answers EINPROGRESS and the descriptor is still returned. The caller must then
// wait for POLLOUT before writing, as burstOfConnections does.
int connectTo(int port, bool blocking = true)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    if (rc != 0 && !(errno == EINPROGRESS && !blocking)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes writing to a closed peer
// fail instead of raising SIGPIPE. The false result is how slowClientsTimeOut learns that the
// server dropped a connection.
bool sendAll(int fd, const char *data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// Reads until the peer closes, the answer's headers and declared body are
// in, or `ms` pass.
QByteArray readAnswer(int fd, int ms)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    char buf[65536];
    // Polls in 50 ms steps so the deadline is checked often. An empty return means the server sent
    // nothing in time.
    while (t.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0)
            break;
        got.append(buf, r);
        // Once the blank line ending the headers is in, the loop looks for Content-Length in a
        // lowercased copy, since the header's case may vary. at < end keeps body text from
        // matching. 15 is the length of "content-length:". For example, with headers ending at
        // offset 100 and a length of 20, reading stops once 124 bytes are in. Without the header,
        // reading goes on until the peer closes or the time is up.
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end >= 0) {
            const qsizetype at = got.toLower().indexOf("content-length:");
            if (at >= 0 && at < end) {
                const qsizetype eol = got.indexOf("\r\n", at);
                const int length = got.mid(at + 15, eol - at - 15).trimmed().toInt();
                if (got.size() >= end + 4 + length)
                    break;
            }
        }
    }
    return got;
}

int statusOf(const QByteArray &answer)
{
    // The three digits after "HTTP/1.1 " are the status. Anything else, including an empty answer,
    // gives 0, which askOn treats as refused.
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// The process's peak resident memory so far (the server runs in it), in MiB.
double peakMiB()
{
    // VmHWM is given in kB, hence the division by 1024. An unreadable file or a missing line
    // yields 0.
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

// badRequests, authorizationHeader and oversizedBodies share one lazily built backend. The other
// tests each build their own backend with the settings they need.
class TstTransport : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> m_shared; // one server takes every bad request in turn

private Q_SLOTS:
    // Destroys the shared backend once, after every test has run.
    void cleanupTestCase() { m_shared.reset(); }

    // Each row has a path, a raw body, the expected HTTP status and the expected errCode. Bodies
    // that fail to parse get 400. Well-formed JSON with wrong or missing fields gets its error
    // record in a 200 answer.
    void badRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errCode");
        const QString fn = u"/v1/functions/dorvi"_s;
        QTest::newRow("not json") << fn << QByteArray("{action: nope") << 400 << u"bad-request"_s;
        QTest::newRow("json array") << fn << QByteArray("[1,2]") << 400 << u"bad-request"_s;
        QTest::newRow("missing action") << fn << QByteArray("{\"data\":{}}") << 200 << u"bad-request"_s;
        QTest::newRow("action wrong type") << fn << QByteArray("{\"action\":5}") << 200 << u"bad-request"_s;
        QTest::newRow("data wrong type") << fn << QByteArray("{\"action\":\"mine/getMyCompany\",\"data\":[]}") << 200
                                         << u"invalid-param"_s;
        QTest::newRow("company wrong type")
            << fn << QByteArray("{\"action\":\"mine/getMyCompany\",\"data\":{},\"companyId\":7}") << 200 << u"invalid-param"_s;
        // Two hundred nested arrays: valid JSON that must be refused for its depth.
        QTest::newRow("too deep") << fn << (QByteArray(200, '[') + QByteArray(200, ']')) << 400 << u"bad-request"_s;
        // Escaped quotes and backslashes inside text neither end it early nor hide what follows.
        QTest::newRow("too deep after escapes")
            << fn << ("{\"s\":\"a\\\"b\\\\\",\"d\":" + QByteArray(100, '[') + QByteArray(100, ']') + '}') << 400
            << u"bad-request"_s;
        // The brackets sit inside a string that starts with an escaped quote and ends with an
        // escaped backslash, so they must not count toward depth. The body parses and fails only
        // for lacking an action.
        QTest::newRow("brackets inside text")
            << fn << ("{\"data\":{\"t\":\"\\\"" + QByteArray(100, '[') + "\\\\\"}}") << 200 << u"bad-request"_s;
        // Five MiB of spaces, over the 4 MiB limit that oversizedBodies checks.
        QTest::newRow("huge body") << fn << QByteArray(5 * 1024 * 1024, ' ') << 413 << u"payload-too-large"_s;
        // These two bytes are not valid UTF-8, so the body cannot be JSON.
        QTest::newRow("login not json") << u"/v1/objects/uni-id-co/login"_s << QByteArray("\xff\xfe") << 400 << u"bad-request"_s;
        QTest::newRow("unknown object method") << u"/v1/objects/uni-id-co/deleteEverything"_s << QByteArray("{}") << 200
                                               << u"action-not-found"_s;
        QTest::newRow("unknown path") << u"/v1/nothing"_s << QByteArray("{}") << 404 << u"not-found"_s;
    }

    void badRequests()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, errCode);
        // The shared backend is created by whichever shared-backend test runs first.
        if (!m_shared)
            m_shared = std::make_unique<TestBackend>();
        TestBackend &b = *m_shared;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        const HttpAnswer a = b.postRaw(path, body.toStdString());
        QCOMPARE(a.status, status);
        QCOMPARE(a.errCode(), errCode);
        // Every refusal must carry a non-empty errMsg. A health check afterwards shows that the
        // server still answers.
        QVERIFY(!a.json.value(u"errMsg"_s).toString().isEmpty());
        QCOMPARE(b.get(u"/healthz"_s).json.value(u"ok"_s).toBool(), true);
    }

    // Only application/json bodies are taken, so a web page cannot post a
    // form to a loopback server; routes without parameters take an empty body.
    void contentType_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errCode");
        // Sign-in, a function call and first-run setup are refused with 415 unless typed as JSON.
        // Sign-out takes any type or none while its body is empty, but not a non-empty body typed
        // as text.
        const QString login = u"/v1/objects/uni-id-co/login"_s, logout = u"/v1/objects/uni-id-co/logout"_s;
        const QByteArray creds = R"({"username":"owner","password":"correct-horse","captcha":""})";
        const QByteArray call = R"({"action":"mine/listMyCompanys","data":{}})";
        QTest::newRow("sign-in as text") << login << creds << QByteArray("text/plain") << false << 415 << u"bad-request"_s;
        QTest::newRow("sign-in as form") << login << creds << QByteArray("application/x-www-form-urlencoded") << false
                                         << 415 << u"bad-request"_s;
        QTest::newRow("sign-in untyped") << login << creds << QByteArray() << false << 415 << u"bad-request"_s;
        // Parameters after the media type are accepted.
        QTest::newRow("sign-in json, charset") << login << creds << QByteArray("application/json; charset=utf-8") << false
                                               << 200 << QString();
        QTest::newRow("call as text") << u"/v1/functions/dorvi"_s << call << QByteArray("text/plain") << true << 415
                                      << u"bad-request"_s;
        QTest::newRow("first run as text") << u"/v1/setup"_s << QByteArray(R"({"company":"乙公司","username":"x2","password":"correct-horse"})")
                                           << QByteArray("text/plain") << false << 415 << u"bad-request"_s;
        QTest::newRow("sign-out, empty, untyped") << logout << QByteArray() << QByteArray() << true << 200 << QString();
        QTest::newRow("sign-out, empty, text") << logout << QByteArray() << QByteArray("text/plain") << true << 200 << QString();
        QTest::newRow("sign-out, body as text") << logout << QByteArray("{}") << QByteArray("text/plain") << true << 415
                                                << u"bad-request"_s;
    }
    void contentType()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, errCode);
        // A fresh backend per row keeps the token and company counts predictable.
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        QVERIFY(server::setup::createCompany(b.db(), u"甲公司"_s, u"owner"_s, u"correct-horse"_s, &error));
        // Signed-in rows log in first, so the tokens table holds exactly one row before the
        // request.
        const QString token = signedIn ? b.login(u"owner"_s, u"correct-horse"_s) : QString();
        const HttpAnswer a = b.postRaw(path, body.toStdString(), token, contentType.toStdString());
        QCOMPARE(a.status, status);
        QCOMPARE(a.errCode(), errCode);
        // A 415 leaves the counts as they were: no token was added or removed, and first-run setup
        // as text created no second company.
        if (status == 415) {
            // Refused before anything ran: no sign-in, sign-out or company.
            QCOMPARE(b.db().selectOne(u"SELECT COUNT(*) AS n FROM tokens"_s)->value(u"n"_s).toInt(), signedIn ? 1 : 0);
            QCOMPARE(b.db().selectOne(u"SELECT COUNT(*) AS n FROM companies"_s)->value(u"n"_s).toInt(), 1);
        }
    }

    // The scheme is matched without case; a header that is present but holds
    // no well-formed token is a bad token, not a missing one.
    void authorizationHeader_data()
    {
        QTest::addColumn<QByteArray>("header"); // "TOKEN" stands for a valid token
        QTest::addColumn<QString>("errCode");
        QTest::newRow("Bearer") << QByteArray("Bearer TOKEN") << QString();
        QTest::newRow("bearer") << QByteArray("bearer TOKEN") << QString();
        QTest::newRow("BEARER, extra spaces") << QByteArray("BEARER   TOKEN ") << QString();
        QTest::newRow("no header") << QByteArray() << u"token-required"_s;
        QTest::newRow("scheme only") << QByteArray("Bearer ") << u"token-required"_s;
        QTest::newRow("other scheme") << QByteArray("Basic TOKEN") << u"uni-id-check-token-failed"_s;
        QTest::newRow("token without scheme") << QByteArray("TOKEN") << u"uni-id-check-token-failed"_s;
        QTest::newRow("unknown token") << QByteArray("Bearer AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")
                                       << u"uni-id-check-token-failed"_s;
        QTest::newRow("600 characters") << (QByteArray("Bearer ") + QByteArray(600, 'a')) << u"uni-id-check-token-failed"_s;
        QTest::newRow("token and more") << QByteArray("Bearer TOKEN TOKEN") << u"uni-id-check-token-failed"_s;
        QTest::newRow("not a token's characters") << QByteArray("Bearer a'b;--") << u"uni-id-check-token-failed"_s;
    }
    // The token is static so that the company and the sign-in are made only once, on the first
    // row, against the shared backend.
    void authorizationHeader()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, errCode);
        if (!m_shared)
            m_shared = std::make_unique<TestBackend>();
        TestBackend &b = *m_shared;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        static QString token;
        if (token.isEmpty()) {
            QString error;
            QVERIFY(server::setup::createCompany(b.db(), u"甲公司"_s, u"hdr"_s, u"correct-horse"_s, &error));
            token = b.login(u"hdr"_s, u"correct-horse"_s);
            QVERIFY(!token.isEmpty());
        }
        httplib::Client c("127.0.0.1", b.port());
        httplib::Headers h;
        if (!header.isEmpty())
            h.emplace("Authorization", header.replace("TOKEN", token.toUtf8()).toStdString());
        // A request that gets no reply maps to "no answer", which matches no expected code.
        auto errCodeOf = [](const httplib::Result &r) {
            HttpAnswer a;
            if (r)
                a.json = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
            return r ? a.errCode() : u"no answer"_s;
        };
        // The GET and POST routes must judge the same header the same way.
        QCOMPARE(errCodeOf(c.Get("/v1/users/me", h)), errCode);
        QCOMPARE(errCodeOf(c.Post("/v1/functions/dorvi", h, R"({"action":"mine/listMyCompanys","data":{}})",
                                  "application/json")),
                 errCode);
    }

    // What a caller puts in `action` or `companyId` cannot start a line of
    // its own in the server log.
    void logCannotBeForged()
    {
        // Server output goes to stderr, so descriptor 2 is pointed at the temporary file. The
        // database is created beside it under a .db name.
        QTemporaryFile capture;
        QVERIFY(capture.open());
        server::ServerConfig config;
        config.dbUrl = u"sqlite:"_s + capture.fileName() + u".db"_s;
        // The original stderr is saved, and it is restored before QVERIFY, because a failing
        // QVERIFY returns at once and would leave stderr captured.
        const int saved = ::dup(2);
        ::dup2(capture.handle(), 2);
        {
            // The inner scope destroys the server before the log is read.
            server::HttpServer srv(config);
            QString error;
            const bool started = srv.start(&error);
            if (started) {
                httplib::Client c("127.0.0.1", srv.port());
                // action holds a newline followed by text shaped like a whole log line. companyId
                // holds CR LF and U+2028.
                c.Post("/v1/functions/dorvi",
                       R"({"action":"x\n2026-01-01T00:00:00.000Z dorvi mine/deleteAll company=- ms=0.1 err=-","data":{},)"
                       R"("companyId":"c\r\nforged company line\u2028x"})",
                       "application/json");
            }
            srv.stop();
            ::dup2(saved, 2);
            ::close(saved);
            QVERIFY2(started, qPrintable(error));
        }
        QFile::remove(capture.fileName() + u".db"_s);
        QFile log(capture.fileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Exactly one line carries " dorvi ". A second one would be the injected line.
        const QStringList calls = lines.filter(u" dorvi "_s);
        QCOMPARE(calls.size(), 1);
        QVERIFY2(calls.first().contains(u"x\\x0a2026-01-01T00:00:00.000Z\\x20dorvi"_s), qPrintable(calls.first()));
        QVERIFY2(calls.first().contains(u"company=c\\x0d\\x0aforged\\x20company\\x20line\\u{2028}x"_s),
                 qPrintable(calls.first()));
        // No captured line may begin with the injected text.
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith(u"forged"_s) && !line.startsWith(u"x"_s), qPrintable(line));
    }

    // Bodies over 4 MiB are refused with 413 however they are framed, and
    // none of them is kept: the process's peak memory barely moves while 64
    // MiB arrive in each framing.
    void oversizedBodies_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("content-length") << false;
        QTest::newRow("chunked") << true;
    }

    void oversizedBodies()
    {
        QFETCH(bool, chunked);
        if (!m_shared)
            m_shared = std::make_unique<TestBackend>();
        TestBackend &b = *m_shared;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        // 64 MiB is sent in 64 KiB pieces, 1024 writes in all.
        const size_t total = 64u << 20;
        const QByteArray piece(64 * 1024, 'x');
        const double before = peakMiB();
        const int fd = connectTo(b.port());
        QVERIFY(fd >= 0);
        QByteArray head = "POST /v1/objects/uni-id-co/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: application/json\r\n";
        // Content-Length declares the whole size up front. Chunked framing declares none, so the
        // limit can only be applied while counting.
        head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n\r\n")
                        : "Content-Length: " + QByteArray::number(qulonglong(total)) + "\r\n\r\n";
        QVERIFY(sendAll(fd, head.constData(), size_t(head.size())));
        // The chunk size is written in hex: 65536 becomes "10000".
        const QByteArray frame = chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece;
        bool sent = true;
        // Sending stops early once a write fails, after the server has closed. The final zero
        // chunk goes out only if the whole body was sent.
        for (size_t n = 0; n < total && sent; n += size_t(piece.size()))
            sent = sendAll(fd, frame.constData(), size_t(frame.size()));
        if (sent && chunked)
            sendAll(fd, "0\r\n\r\n", 5);
        const QByteArray answer = readAnswer(fd, 10000);
        ::close(fd);
        QCOMPARE(statusOf(answer), 413);
        QVERIFY(answer.contains("payload-too-large"));
        // The peak grows by less than 24 MiB even though 64 MiB arrived, so the body was not held
        // in memory.
        QVERIFY2(peakMiB() - before < 24, qPrintable(QString::number(peakMiB() - before)));
        QCOMPARE(b.get(u"/healthz"_s).status, 200);
    }

    // Slow clients, one dribbling its headers and one its body, lose their
    // connections at the request deadline; meanwhile everyone else is served
    // at once.
    void slowClientsTimeOut()
    {
        // Request and idle deadlines are 2 s. maxPerAddress is raised so that 70 loopback
        // connections are not refused by the per-address cap that connectionsPerAddress tests.
        TestBackend b({}, true, [](server::ServerConfig &c) {
            c.requestTimeout = 2;
            c.idleTimeout = 2;
            c.maxPerAddress = 200;
        });
        QVERIFY2(b.ok(), qPrintable(b.error()));
        std::vector<int> slow;
        for (int i = 0; i < 70; ++i) {
            const int fd = connectTo(b.port());
            QVERIFY(fd >= 0);
            // Odd connections send part of a request line. Even ones send full headers declaring
            // 1000 body bytes but only one body byte.
            const QByteArray start = i % 2 ? QByteArray("GET /heal")
                                           : QByteArray("POST /v1/functions/dorvi HTTP/1.1\r\nHost: x\r\n"
                                                        "Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n{");
            QVERIFY(sendAll(fd, start.constData(), size_t(start.size())));
            slow.push_back(fd);
        }
        QElapsedTimer t;
        t.start();
        int closed = 0;
        // Each round sends one more byte on every open connection. A failed send, or a readable
        // socket whose recv returns 0 or less, counts the connection as closed. The 6000 ms limit
        // is three deadlines.
        while (t.elapsed() < 6000 && closed < int(slow.size())) {
            for (int &fd : slow) {
                if (fd < 0)
                    continue;
                if (!sendAll(fd, "a", 1)) { // one byte at a time, never finishing
                    ::close(fd);
                    fd = -1;
                    ++closed;
                    continue;
                }
                pollfd p{fd, POLLIN, 0};
                char c;
                // A readable socket that yields data is not counted. Its next send will fail once
                // the server closes it.
                if (::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0) {
                    ::close(fd);
                    fd = -1;
                    ++closed;
                }
            }
            QElapsedTimer h;
            h.start();
            // In each round the health check must be answered within 3 s while the slow
            // connections stay open.
            QCOMPARE(b.get(u"/healthz"_s).status, 200);
            // Behind 70 slow clients a worker-per-connection server made this
            // wait for its read timeout; margin for a loaded machine.
            QVERIFY2(h.elapsed() < 3000, "the health check waited behind slow clients");
            // The 300 ms pause makes each connection dribble about three bytes a second.
            QTest::qWait(300);
        }
        for (int fd : slow) {
            if (fd >= 0)
                ::close(fd);
        }
        QCOMPARE(closed, 70); // within three times the deadline
    }

    // A request that waits - here a sign-out whose token row another process
    // holds locked - holds up no other connection, even one on the same (here
    // the only) polling thread: the health check, a signed-in read and a
    // read of the database are answered meanwhile, and the sign-out goes
    // through once the lock is gone.
    void waitingRequestHoldsUpNoOne()
    {
        // With one polling thread, the locked sign-out and every later call share it. Four workers
        // are available to run them.
        TestBackend b({}, true, [](server::ServerConfig &c) {
            c.pollers = 1;
            c.threads = 4;
        });
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        auto made = server::setup::createCompany(b.db(), u"甲公司"_s, u"olga"_s, u"correct-horse"_s, &error);
        QVERIFY(made);
        // Two tokens for one user: leaving is signed out, while staying checks that service goes
        // on.
        const QString leaving = b.login(u"olga"_s, u"correct-horse"_s);
        const QString staying = b.login(u"olga"_s, u"correct-horse"_s);
        QVERIFY(!leaving.isEmpty() && !staying.isEmpty());
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {}, made->companyId, staying).errCode(), QString());

        // The test's own transaction updates this user's token rows without changing them, taking
        // their lock. The server's sign-out then has to wait until hold is reset.
        auto hold = std::make_unique<server::Transaction>(b.db());
        b.db().exec(u"UPDATE tokens SET create_time = create_time WHERE uid = ?"_s, {made->uid});
        const int fd = connectTo(b.port());
        QVERIFY(fd >= 0);
        const QByteArray signOut = "POST /v1/objects/uni-id-co/logout HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Authorization: Bearer "
            + leaving.toUtf8() + "\r\nContent-Length: 0\r\n\r\n";
        QVERIFY(sendAll(fd, signOut.constData(), size_t(signOut.size())));
        // No answer within 500 ms shows the sign-out is blocked.
        QVERIFY2(readAnswer(fd, 500).isEmpty(), "the sign-out did not wait for the lock");

        // Each of three rounds makes a health check, a signed-in company read, a company list and
        // an area list, and must finish in under 2 s.
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer t;
            t.start();
            QCOMPARE(b.get(u"/healthz"_s).status, 200);
            QCOMPARE(b.call(u"mine/getMyCompany"_s, {}, made->companyId, staying).errCode(), QString());
            QCOMPARE(b.call(u"mine/listMyCompanys"_s, {}, {}, staying).errCode(), QString());
            QCOMPARE(b.call(u"area/listAreaAll"_s, {}, made->companyId, staying).errCode(), QString());
            // Answered on the waiting request's polling thread, they used to
            // wait as long as the lock was held; margin for a loaded machine.
            QVERIFY2(t.elapsed() < 2000, "a call waited behind the locked sign-out");
        }
        hold.reset(); // rolled back: the lock is gone
        const QByteArray answer = readAnswer(fd, 10000);
        ::close(fd);
        // Once the lock is released, the sign-out finishes with errCode 0 and leaving's token is
        // refused afterwards.
        QCOMPARE(statusOf(answer), 200);
        QVERIFY2(answer.contains("\"errCode\":0"), answer.constData());
        QCOMPARE(b.call(u"mine/listMyCompanys"_s, {}, {}, leaving).errCode(), u"uni-id-check-token-failed"_s);
    }

    // 500 clients connecting at once are all answered: nothing is reset.
    void burstOfConnections()
    {
        TestBackend b({}, true, [](server::ServerConfig &c) { c.maxPerAddress = 600; });
        QVERIFY2(b.ok(), qPrintable(b.error()));
        const int n = 500;
        std::vector<int> fds;
        for (int i = 0; i < n; ++i) {
            // Non-blocking connects keep all 500 in flight at once.
            const int fd = connectTo(b.port(), false);
            QVERIFY(fd >= 0);
            fds.push_back(fd);
        }
        const QByteArray ask = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        int answered = 0;
        // Each connection moves from connecting (0) to asked (1) to answered (2). Its poll events
        // follow the state: POLLOUT, then POLLIN, then none, so only errors are reported.
        std::vector<int> state(n, 0); // 0 connecting, 1 asked, 2 answered
        QElapsedTimer t;
        t.start();
        while (answered < n && t.elapsed() < 20000) {
            std::vector<pollfd> ps;
            for (int i = 0; i < n; ++i)
                ps.push_back({fds[size_t(i)], short(state[size_t(i)] == 0 ? POLLOUT : state[size_t(i)] == 1 ? POLLIN : 0), 0});
            ::poll(ps.data(), ps.size(), 100);
            for (int i = 0; i < n; ++i) {
                const pollfd &p = ps[size_t(i)];
                // Any error or hangup fails the test, since every connection must get its answer.
                if (p.revents & (POLLERR | POLLHUP)) {
                    QFAIL(qPrintable(u"connection %1 was reset"_s.arg(i)));
                } else if (state[size_t(i)] == 0 && (p.revents & POLLOUT)) {
                    QVERIFY(sendAll(p.fd, ask.constData(), size_t(ask.size())));
                    state[size_t(i)] = 1;
                } else if (state[size_t(i)] == 1 && (p.revents & POLLIN)) {
                    char buf[512];
                    const ssize_t r = ::recv(p.fd, buf, sizeof buf, 0);
                    QVERIFY2(r > 0, "connection closed without an answer");
                    // Only the first recv is checked, and it must begin with a 200 status line.
                    QVERIFY(QByteArray(buf, int(r)).startsWith("HTTP/1.1 200"));
                    state[size_t(i)] = 2;
                    ++answered;
                }
            }
        }
        for (int fd : fds)
            ::close(fd);
        QCOMPARE(answered, n);
    }

    // One address may hold only so many connections: the next is closed at
    // once, and a place freed is taken again.
    void connectionsPerAddress()
    {
        // With a cap of 4, the fifth connection from loopback must get no answer.
        TestBackend b({}, true, [](server::ServerConfig &c) { c.maxPerAddress = 4; });
        QVERIFY2(b.ok(), qPrintable(b.error()));
        const QByteArray ask = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // askOn gives the answer's status, or 0 if the descriptor is invalid, the send fails, or
        // no HTTP answer arrives within 3 s.
        auto askOn = [&](int fd) {
            return fd >= 0 && sendAll(fd, ask.constData(), size_t(ask.size())) ? statusOf(readAnswer(fd, 3000)) : 0;
        };
        std::vector<int> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(connectTo(b.port()));
            QCOMPARE(askOn(held.back()), 200);
        }
        const int extra = connectTo(b.port());
        QCOMPARE(askOn(extra), 0);
        ::close(extra);
        ::close(held.back());
        held.pop_back();
        // The 200 ms pause lets the server notice the closed connection and free its place before
        // the next connect.
        QTest::qWait(200);
        const int again = connectTo(b.port());
        QCOMPARE(askOn(again), 200);
        ::close(again);
        for (int fd : held)
            ::close(fd);
    }

    void setupOnlyOnce()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        // needed stays true until a setup succeeds.
        QCOMPARE(b.get(u"/v1/setup"_s).json.value(u"data"_s).toObject().value(u"needed"_s).toBool(), true);
        // The refused bodies each differ from the good one in a single field: the company name, a
        // short password, or a username holding U+202E. needed must still be true afterwards.
        const QJsonObject bad{{u"company"_s, u"甲"_s}, {u"username"_s, u"owner"_s}, {u"password"_s, u"correct-horse"_s}};
        QCOMPARE(b.post(u"/v1/setup"_s, bad).errCode(), u"invalid-param"_s);
        QCOMPARE(b.get(u"/v1/setup"_s).json.value(u"data"_s).toObject().value(u"needed"_s).toBool(), true);
        const QJsonObject short_{{u"company"_s, u"甲公司"_s}, {u"username"_s, u"owner"_s}, {u"password"_s, u"short"_s}};
        QCOMPARE(b.post(u"/v1/setup"_s, short_).errCode(), u"invalid-param"_s);
        const QJsonObject hidden{{u"company"_s, u"甲公司"_s}, {u"username"_s, u"owner\u202egpj.exe"_s},
                                 {u"password"_s, u"correct-horse"_s}};
        QCOMPARE(b.post(u"/v1/setup"_s, hidden).errCode(), u"invalid-param"_s);
        QCOMPARE(b.get(u"/v1/setup"_s).json.value(u"data"_s).toObject().value(u"needed"_s).toBool(), true);
        const QJsonObject good{{u"company"_s, u"甲公司"_s}, {u"username"_s, u"owner"_s}, {u"password"_s, u"correct-horse"_s}};
        QCOMPARE(b.post(u"/v1/setup"_s, good).errCode(), QString());
        QCOMPARE(b.get(u"/v1/setup"_s).json.value(u"data"_s).toObject().value(u"needed"_s).toBool(), false);
        // A second setup with the good body gets "conflict", and the first owner can still sign
        // in.
        QCOMPARE(b.post(u"/v1/setup"_s, good).errCode(), u"conflict"_s);
        QVERIFY(!b.login(u"owner"_s, u"correct-horse"_s).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstTransport)
#include "tst_transport.moc"
