// Malformed requests get their error record and the server keeps serving.
#include "tests/server/fixture.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

class TstTransport : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> m_shared; // one server takes every bad request in turn

private Q_SLOTS:
    void cleanupTestCase() { m_shared.reset(); }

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
        QTest::newRow("too deep") << fn << (QByteArray(200, '[') + QByteArray(200, ']')) << 400 << u"bad-request"_s;
        QTest::newRow("huge body") << fn << QByteArray(5 * 1024 * 1024, ' ') << 413 << u"payload-too-large"_s;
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
        if (!m_shared)
            m_shared = std::make_unique<TestBackend>();
        TestBackend &b = *m_shared;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        const HttpAnswer a = b.postRaw(path, body.toStdString());
        QCOMPARE(a.status, status);
        QCOMPARE(a.errCode(), errCode);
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
        const QString login = u"/v1/objects/uni-id-co/login"_s, logout = u"/v1/objects/uni-id-co/logout"_s;
        const QByteArray creds = R"({"username":"owner","password":"correct-horse","captcha":""})";
        const QByteArray call = R"({"action":"mine/listMyCompanys","data":{}})";
        QTest::newRow("sign-in as text") << login << creds << QByteArray("text/plain") << false << 415 << u"bad-request"_s;
        QTest::newRow("sign-in as form") << login << creds << QByteArray("application/x-www-form-urlencoded") << false
                                         << 415 << u"bad-request"_s;
        QTest::newRow("sign-in untyped") << login << creds << QByteArray() << false << 415 << u"bad-request"_s;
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
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        QVERIFY(server::setup::createCompany(b.db(), u"甲公司"_s, u"owner"_s, u"correct-horse"_s, &error));
        const QString token = signedIn ? b.login(u"owner"_s, u"correct-horse"_s) : QString();
        const HttpAnswer a = b.postRaw(path, body.toStdString(), token, contentType.toStdString());
        QCOMPARE(a.status, status);
        QCOMPARE(a.errCode(), errCode);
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
        auto errCodeOf = [](const httplib::Result &r) {
            HttpAnswer a;
            if (r)
                a.json = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
            return r ? a.errCode() : u"no answer"_s;
        };
        QCOMPARE(errCodeOf(c.Get("/v1/users/me", h)), errCode);
        QCOMPARE(errCodeOf(c.Post("/v1/functions/dorvi", h, R"({"action":"mine/listMyCompanys","data":{}})",
                                  "application/json")),
                 errCode);
    }

    // What a caller puts in `action` or `companyId` cannot start a line of
    // its own in the server log.
    void logCannotBeForged()
    {
        QTemporaryFile capture;
        QVERIFY(capture.open());
        server::ServerConfig config;
        config.dbUrl = u"sqlite:"_s + capture.fileName() + u".db"_s;
        const int saved = ::dup(2);
        ::dup2(capture.handle(), 2);
        {
            server::HttpServer srv(config);
            QString error;
            const bool started = srv.start(&error);
            if (started) {
                httplib::Client c("127.0.0.1", srv.port());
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
        const QStringList calls = lines.filter(u" dorvi "_s);
        QCOMPARE(calls.size(), 1);
        QVERIFY2(calls.first().contains(u"x\\x0a2026-01-01T00:00:00.000Z\\x20dorvi"_s), qPrintable(calls.first()));
        QVERIFY2(calls.first().contains(u"company=c\\x0d\\x0aforged\\x20company\\x20line\\u{2028}x"_s),
                 qPrintable(calls.first()));
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith(u"forged"_s) && !line.startsWith(u"x"_s), qPrintable(line));
    }

    void setupOnlyOnce()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QCOMPARE(b.get(u"/v1/setup"_s).json.value(u"data"_s).toObject().value(u"needed"_s).toBool(), true);
        const QJsonObject bad{{u"company"_s, u"甲"_s}, {u"username"_s, u"owner"_s}, {u"password"_s, u"correct-horse"_s}};
        QCOMPARE(b.post(u"/v1/setup"_s, bad).errCode(), u"invalid-param"_s);
        QCOMPARE(b.get(u"/v1/setup"_s).json.value(u"data"_s).toObject().value(u"needed"_s).toBool(), true);
        const QJsonObject short_{{u"company"_s, u"甲公司"_s}, {u"username"_s, u"owner"_s}, {u"password"_s, u"short"_s}};
        QCOMPARE(b.post(u"/v1/setup"_s, short_).errCode(), u"invalid-param"_s);
        const QJsonObject good{{u"company"_s, u"甲公司"_s}, {u"username"_s, u"owner"_s}, {u"password"_s, u"correct-horse"_s}};
        QCOMPARE(b.post(u"/v1/setup"_s, good).errCode(), QString());
        QCOMPARE(b.get(u"/v1/setup"_s).json.value(u"data"_s).toObject().value(u"needed"_s).toBool(), false);
        QCOMPARE(b.post(u"/v1/setup"_s, good).errCode(), u"conflict"_s);
        QVERIFY(!b.login(u"owner"_s, u"correct-horse"_s).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstTransport)
#include "tst_transport.moc"
