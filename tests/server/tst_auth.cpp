// Sign-in, captcha, tokens and QR sign-in against the real server.
#include "tests/server/fixture.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <future>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

namespace {
const QString kLogin = u"/v1/objects/uni-id-co/login"_s;
const QString kCaptcha = u"/v1/objects/uni-captcha-co/getImageCaptcha"_s;

QJsonObject creds(const QString &user, const QString &pw, const QString &captcha = {})
{
    return {{u"username"_s, user}, {u"password"_s, pw}, {u"captcha"_s, captcha}};
}
} // namespace

class TstAuth : public QObject {
    Q_OBJECT

private:
    QMutex m_mutex;
    QHash<QString, QString> m_captchas; // device -> latest answer
    std::unique_ptr<TestBackend> m_shared; // for tables whose rows need no server of their own

    server::AuthSettings observedAuth()
    {
        server::AuthSettings s;
        s.onCaptchaIssued = [this](const QString &device, const QString &answer) {
            QMutexLocker lock(&m_mutex);
            m_captchas.insert(device, answer);
        };
        return s;
    }
    QString captchaFor(const QString &device)
    {
        QMutexLocker lock(&m_mutex);
        return m_captchas.value(device);
    }
    // The errCodes of `n` sign-ins, sent one after another or all at once
    // (each attempt i from device "dev-i" when parallel).
    static QStringList attempts(TestBackend &b, int n, bool parallel, const std::function<QJsonObject(int)> &body)
    {
        QStringList codes;
        if (!parallel) {
            for (int i = 0; i < n; ++i)
                codes << b.post(kLogin, body(i), {}, u"dev-"_s + QString::number(i)).errCode();
            return codes;
        }
        std::vector<std::future<QString>> running;
        for (int i = 0; i < n; ++i) {
            running.push_back(std::async(std::launch::async, [&b, &body, i] {
                httplib::Client c("127.0.0.1", b.port());
                c.set_read_timeout(30, 0);
                const httplib::Headers device{{"X-Device-Id", "dev-" + std::to_string(i)}};
                const auto r = c.Post(kLogin.toStdString(), device,
                                      QJsonDocument(body(i)).toJson(QJsonDocument::Compact).toStdString(),
                                      "application/json");
                if (!r) // a lost answer shows as what the transport said
                    return QString(u"no-answer:"_s + QString::fromStdString(httplib::to_string(r.error())));
                return HttpAnswer{r->status, QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object()}
                    .errCode();
            }));
        }
        for (auto &f : running)
            codes << f.get();
        return codes;
    }

private Q_SLOTS:
    void cleanupTestCase() { m_shared.reset(); }

    void signInAndOut()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        auto made = server::setup::createCompany(b.db(), u"甲公司"_s, u"alice"_s, u"correct-horse"_s, &error);
        QVERIFY2(made, qPrintable(error));

        // Unknown user and wrong password read the same.
        const HttpAnswer wrongPw = b.post(kLogin, creds(u"alice"_s, u"nope-nope"_s));
        const HttpAnswer noUser = b.post(kLogin, creds(u"mallory"_s, u"correct-horse"_s));
        QCOMPARE(wrongPw.status, 200);
        QVERIFY(!wrongPw.errCode().isEmpty());
        QCOMPARE(wrongPw.errCode(), noUser.errCode());
        QCOMPARE(wrongPw.json.value(u"errMsg"_s), noUser.json.value(u"errMsg"_s));
        QVERIFY(!wrongPw.json.contains(u"newToken"_s));

        // User names are trimmed like the sign-in form does.
        const HttpAnswer ok = b.post(kLogin, creds(u"  alice "_s, u"correct-horse"_s));
        QCOMPARE(ok.errCode(), QString());
        QCOMPARE(ok.json.value(u"uid"_s).toString(), made->uid);
        const QString token = ok.json.value(u"newToken"_s).toObject().value(u"token"_s).toString();
        QVERIFY(token.size() >= 40);
        QVERIFY(ok.json.value(u"newToken"_s).toObject().value(u"tokenExpired"_s).toDouble() > 0);

        // The token is stored only as a hash.
        const auto stored = b.db().select(u"SELECT token_hash FROM tokens"_s);
        for (const auto &row : stored)
            QVERIFY(row.value(u"token_hash"_s).toString() != token);

        const HttpAnswer me = b.get(u"/v1/users/me"_s, token);
        const QJsonObject row = me.json.value(u"data"_s).toArray().first().toObject();
        QCOMPARE(row.value(u"_id"_s).toString(), made->uid);
        QCOMPARE(row.value(u"username"_s).toString(), u"alice"_s);
        QVERIFY(!row.contains(u"password_hash"_s));

        // Sign-out needs a valid token and says so otherwise.
        const QString logout = u"/v1/objects/uni-id-co/logout"_s;
        QCOMPARE(b.post(logout, {}).errCode(), u"token-required"_s);
        QCOMPARE(b.post(logout, {}, u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"_s).errCode(),
                 u"uni-id-check-token-failed"_s);
        QCOMPARE(b.post(logout, {}, token).errCode(), QString());
        QCOMPARE(b.post(logout, {}, token).errCode(), u"uni-id-check-token-failed"_s);
        QCOMPARE(b.get(u"/v1/users/me"_s, token).errCode(), u"uni-id-check-token-failed"_s);
        QCOMPARE(b.call(u"mine/listMyCompanys"_s, {}, {}, token).errCode(), u"uni-id-check-token-failed"_s);
    }

    void captchaAfterThreeFailures()
    {
        TestBackend b(observedAuth());
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        QVERIFY(server::setup::createCompany(b.db(), u"甲公司"_s, u"bob"_s, u"correct-horse"_s, &error));

        QCOMPARE(b.post(kCaptcha, {}).json.value(u"errMsg"_s).toString(), u"scene不能为空"_s);

        for (int i = 0; i < 3; ++i)
            QCOMPARE(b.post(kLogin, creds(u"bob"_s, u"wrong-one"_s)).errCode(), u"uni-id-password-error"_s);
        // Even the right password now needs a captcha.
        HttpAnswer a = b.post(kLogin, creds(u"bob"_s, u"correct-horse"_s));
        QCOMPARE(a.errCode(), u"uni-id-captcha-required"_s);
        QCOMPARE(a.json.value(u"code"_s).toString(), u"uni-id-captcha-required"_s);

        const HttpAnswer img = b.post(kCaptcha, {{u"scene"_s, u"login-by-pwd"_s}});
        QVERIFY(img.json.value(u"captchaBase64"_s).toString().startsWith(u"data:image/png;base64,"_s));
        const QString answer = captchaFor(u"test-device"_s);
        QCOMPARE(answer.size(), 4);

        // A captcha is bound to the device that fetched it.
        QCOMPARE(b.post(kLogin, creds(u"bob"_s, u"correct-horse"_s, answer), {}, u"other-device"_s).errCode(),
                 u"uni-id-captcha-required"_s);
        // Wrong answer uses it up.
        QCOMPARE(b.post(kLogin, creds(u"bob"_s, u"correct-horse"_s, u"ZZZZ"_s)).errCode(), u"uni-id-captcha-required"_s);
        b.post(kCaptcha, {{u"scene"_s, u"login-by-pwd"_s}});
        const QString second = captchaFor(u"test-device"_s);
        a = b.post(kLogin, creds(u"bob"_s, u"correct-horse"_s, second.toLower()));
        QCOMPARE(a.errCode(), QString());
        // Single use: the same answer again is refused... but a success clears
        // the failures, so no captcha is asked any more.
        QCOMPARE(b.post(kLogin, creds(u"bob"_s, u"correct-horse"_s)).errCode(), QString());
    }

    // Attempts that arrive at once get no more password checks than a
    // sequence: three, then the captcha.
    void burstMeetsCaptcha_data()
    {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("sequence") << false;
        QTest::newRow("40 at once") << true;
    }
    void burstMeetsCaptcha()
    {
        QFETCH(bool, parallel);
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        QVERIFY(server::setup::createCompany(b.db(), u"甲公司"_s, u"erin"_s, u"correct-horse"_s, &error));
        const QStringList answers = attempts(b, 40, parallel, [](int) { return creds(u"erin"_s, u"wrong-one"_s); });
        QVERIFY2(answers.count(u"uni-id-password-error"_s) == 3, qPrintable(answers.join(u' ')));
        QVERIFY2(answers.count(u"uni-id-captcha-required"_s) == 37, qPrintable(answers.join(u' ')));
        QCOMPARE(b.post(kLogin, creds(u"erin"_s, u"correct-horse"_s)).errCode(), u"uni-id-captcha-required"_s);
    }

    // Ten failures lock the user name, captcha or not, until the window has
    // passed; attempts with a captcha each that arrive at once stop at ten too.
    void lockoutAtTen_data() { burstMeetsCaptcha_data(); }
    void lockoutAtTen()
    {
        QFETCH(bool, parallel);
        TestBackend b(observedAuth());
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        QVERIFY(server::setup::createCompany(b.db(), u"甲公司"_s, u"fred"_s, u"correct-horse"_s, &error));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(b.post(kLogin, creds(u"fred"_s, u"wrong-one"_s)).errCode(), u"uni-id-password-error"_s);
        // Each attempt from its own device with its own captcha.
        const int n = 20;
        for (int i = 0; i < n; ++i)
            b.post(kCaptcha, {{u"scene"_s, u"login-by-pwd"_s}}, {}, u"dev-"_s + QString::number(i));
        const QStringList answers = attempts(b, n, parallel, [&](int i) {
            return creds(u"fred"_s, u"wrong-one"_s, captchaFor(u"dev-"_s + QString::number(i)));
        });
        QCOMPARE(answers.count(u"uni-id-password-error"_s), 7);
        QCOMPARE(answers.count(u"uni-id-account-locked"_s), n - 7);

        // Locked even for the right password with a right captcha.
        b.post(kCaptcha, {{u"scene"_s, u"login-by-pwd"_s}});
        QCOMPARE(b.post(kLogin, creds(u"fred"_s, u"correct-horse"_s, captchaFor(u"test-device"_s))).errCode(),
                 u"uni-id-account-locked"_s);
        // Once the window has passed with no failure, the count starts again.
        b.db().exec(u"UPDATE login_counters SET last_at = last_at - ?"_s, {server::AuthSettings().failureWindowMs + 1});
        QCOMPARE(b.post(kLogin, creds(u"fred"_s, u"correct-horse"_s)).errCode(), QString());
    }

    // Many user names tried from one place meet the captcha too.
    void manyNamesFromOnePlace()
    {
        TestBackend b(observedAuth());
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        QVERIFY(server::setup::createCompany(b.db(), u"甲公司"_s, u"gina"_s, u"correct-horse"_s, &error));
        // Signing in well does not add up.
        for (int i = 0; i < 12; ++i)
            QVERIFY(!b.login(u"gina"_s, u"correct-horse"_s).isEmpty());
        const QStringList answers = attempts(b, 30, false, [](int i) {
            return creds(u"user"_s + QString::number(i), u"wrong-one"_s);
        });
        QCOMPARE(answers.count(u"uni-id-password-error"_s), 10);
        QCOMPARE(answers.count(u"uni-id-captcha-required"_s), 20);
        // Another device id from the same address changes nothing.
        QCOMPARE(b.post(kLogin, creds(u"gina"_s, u"correct-horse"_s), {}, u"fresh-device"_s).errCode(),
                 u"uni-id-captcha-required"_s);
        b.post(kCaptcha, {{u"scene"_s, u"login-by-pwd"_s}}, {}, u"fresh-device"_s);
        QCOMPARE(b.post(kLogin, creds(u"gina"_s, u"correct-horse"_s, captchaFor(u"fresh-device"_s)), {},
                        u"fresh-device"_s)
                     .errCode(),
                 QString());
    }

    // Failures count per device and per address, whichever stays the same.
    void perDeviceAndAddress_data()
    {
        QTest::addColumn<bool>("sameDevice");
        QTest::newRow("one device, many addresses") << true;
        QTest::newRow("one address, many devices") << false;
    }
    void perDeviceAndAddress()
    {
        QFETCH(bool, sameDevice);
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        server::Auth auth(b.db(), {});
        QStringList answers;
        for (int i = 0; i < 12; ++i) {
            const QString n = QString::number(i);
            answers << auth.login(u"name"_s + n, u"wrong-one"_s, {}, sameDevice ? u"dev"_s : u"dev"_s + n,
                                  sameDevice ? u"10.0.0."_s + n : u"10.0.0.1"_s)
                           .errCode();
        }
        QCOMPARE(answers.count(u"uni-id-password-error"_s), 10);
        QCOMPARE(answers.mid(10), QStringList(2, u"uni-id-captcha-required"_s));
    }

    void tokenExpiryAndRenewal()
    {
        server::AuthSettings s;
        s.tokenLifetimeMs = 6000;
        s.tokenRenewMs = 4000; // renew in the last 4 s of life
        s.tokenGraceMs = 1500; // a renewed token works 1.5 s more
        TestBackend b(s);
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        auto made = server::setup::createCompany(b.db(), u"甲公司"_s, u"carol"_s, u"correct-horse"_s, &error);
        QVERIFY(made);
        // The token is issued between these two starts: waits count from the
        // later one (the token is at least that old), the check that it is
        // still fresh from the earlier one (it is at most that old).
        QElapsedTimer beforeLogin;
        beforeLogin.start();
        const QString token = b.login(u"carol"_s, u"correct-horse"_s);
        QElapsedTimer sinceLogin;
        sinceLogin.start();
        QVERIFY(!token.isEmpty());
        auto waitUntil = [&](qint64 ms) {
            if (sinceLogin.elapsed() < ms)
                QThread::msleep(ulong(ms - sinceLogin.elapsed()));
        };

        HttpAnswer fresh = b.call(u"mine/getMyCompany"_s, {}, made->companyId, token);
        QCOMPARE(fresh.errCode(), QString());
        if (beforeLogin.elapsed() < 1900) // a very slow machine may already be in the renewal window
            QVERIFY(!fresh.json.contains(u"newToken"_s));

        // Calls at once in the renewal window get one new token between them.
        waitUntil(2500);
        std::vector<std::future<HttpAnswer>> calls;
        for (int i = 0; i < 4; ++i)
            calls.push_back(std::async(std::launch::async, [&] {
                return b.call(u"mine/getMyCompany"_s, {}, made->companyId, token);
            }));
        QStringList renewals;
        for (auto &c : calls) {
            const HttpAnswer due = c.get();
            QCOMPARE(due.errCode(), QString());
            if (due.json.contains(u"newToken"_s))
                renewals << due.json.value(u"newToken"_s).toObject().value(u"token"_s).toString();
        }
        QCOMPARE(renewals.size(), 1);
        const QString renewed = renewals.first();
        QVERIFY(!renewed.isEmpty() && renewed != token);
        // The old token still works for calls in flight, without renewing again.
        const HttpAnswer late = b.call(u"mine/getMyCompany"_s, {}, made->companyId, token);
        QCOMPARE(late.errCode(), QString());
        QVERIFY(!late.json.contains(u"newToken"_s));
        QCOMPARE(b.db().selectOne(u"SELECT COUNT(*) AS n FROM tokens WHERE uid = ?"_s, {made->uid})->value(u"n"_s).toInt(), 2);

        // After the grace, long before its own end, the old token is retired.
        waitUntil(4700);
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {}, made->companyId, token).errCode(), u"uni-id-token-expired"_s);
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {}, made->companyId, renewed).errCode(), QString());
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {}, made->companyId, {}).errCode(), u"token-required"_s);
    }

    void qrSignIn()
    {
        server::AuthSettings s;
        s.qrLifetimeMs = 3000;
        TestBackend b(s);
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        QVERIFY(server::setup::createCompany(b.db(), u"甲公司"_s, u"dave"_s, u"correct-horse"_s, &error));
        const QString approver = b.login(u"dave"_s, u"correct-horse"_s);

        auto poll = [&](const QString &scene) {
            return b.call(u"login/checkScanWxAppQrCode"_s, {{u"scene"_s, u"pclogin"_s}, {u"sceneId"_s, scene}}, {}, {},
                          u"durudor"_s)
                .json.value(u"data"_s)
                .toObject();
        };
        auto create = [&] {
            const HttpAnswer a = b.call(u"login/createWxAppLoginQrCode"_s, {}, {}, {}, u"durudor"_s);
            return a.json.value(u"data"_s).toObject();
        };

        const QJsonObject scene = create();
        const QString id = scene.value(u"sceneId"_s).toString();
        QCOMPARE(id.size(), 32);
        QVERIFY(scene.value(u"qrcode"_s).toString().startsWith(u"data:image/png;base64,"_s));
        QCOMPARE(poll(id).value(u"state"_s).toInt(), 0);
        // Scanning needs a signed-in approver.
        QCOMPARE(b.post(u"/v1/qr/"_s + id + u"/scan"_s, {}).errCode(), u"token-required"_s);
        QCOMPARE(b.post(u"/v1/qr/"_s + id + u"/scan"_s, {}, approver).errCode(), QString());
        QCOMPARE(poll(id).value(u"state"_s).toInt(), 1);
        QCOMPARE(b.post(u"/v1/qr/"_s + id + u"/confirm"_s, {}, approver).errCode(), QString());
        const QJsonObject done = poll(id);
        QCOMPARE(done.value(u"state"_s).toInt(), 9);
        const QString token = done.value(u"token"_s).toString();
        QVERIFY(!token.isEmpty());
        QCOMPARE(b.call(u"mine/listMyCompanys"_s, {}, {}, token).errCode(), QString());
        // Handed out once.
        const QJsonObject again = poll(id);
        QCOMPARE(again.value(u"state"_s).toInt(), -1);
        QVERIFY(!again.contains(u"token"_s));

        // Refusal ends the scene.
        const QString refused = create().value(u"sceneId"_s).toString();
        b.post(u"/v1/qr/"_s + refused + u"/scan"_s, {}, approver);
        b.post(u"/v1/qr/"_s + refused + u"/confirm"_s, {{u"approve"_s, false}}, approver);
        QCOMPARE(poll(refused).value(u"state"_s).toInt(), -1);

        // Time runs out; an unknown scene reads as ended.
        const QString stale = create().value(u"sceneId"_s).toString();
        QThread::msleep(3200);
        QCOMPARE(poll(stale).value(u"state"_s).toInt(), -1);
        QVERIFY(!b.post(u"/v1/qr/"_s + stale + u"/scan"_s, {}, approver).errCode().isEmpty());
        QCOMPARE(poll(u"00ff"_s).value(u"state"_s).toInt(), -1);
    }

    // Only a JSON true (or no "approve" at all) approves a QR sign-in;
    // anything else that is not false is a bad parameter and leaves the
    // scene waiting for a real answer.
    void qrConfirmValue_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("errCode");
        QTest::addColumn<int>("state");
        QTest::newRow("absent") << QByteArray("{}") << QString() << 9;
        QTest::newRow("empty body") << QByteArray() << QString() << 9;
        QTest::newRow("true") << QByteArray(R"({"approve":true})") << QString() << 9;
        QTest::newRow("false") << QByteArray(R"({"approve":false})") << QString() << -1;
        QTest::newRow("text false") << QByteArray(R"({"approve":"false"})") << u"invalid-param"_s << 1;
        QTest::newRow("text true") << QByteArray(R"({"approve":"true"})") << u"invalid-param"_s << 1;
        QTest::newRow("zero") << QByteArray(R"({"approve":0})") << u"invalid-param"_s << 1;
        QTest::newRow("one") << QByteArray(R"({"approve":1})") << u"invalid-param"_s << 1;
        QTest::newRow("null") << QByteArray(R"({"approve":null})") << u"invalid-param"_s << 1;
        QTest::newRow("object") << QByteArray(R"({"approve":{}})") << u"invalid-param"_s << 1;
    }
    void qrConfirmValue()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, errCode);
        QFETCH(int, state);
        if (!m_shared) {
            m_shared = std::make_unique<TestBackend>();
            QString error;
            QVERIFY(server::setup::createCompany(m_shared->db(), u"甲公司"_s, u"quinn"_s, u"correct-horse"_s, &error));
        }
        TestBackend &b = *m_shared;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        const QString approver = b.login(u"quinn"_s, u"correct-horse"_s);
        const QString scene = b.call(u"login/createWxAppLoginQrCode"_s, {}, {}, {}, u"durudor"_s)
                                  .json.value(u"data"_s)
                                  .toObject()
                                  .value(u"sceneId"_s)
                                  .toString();
        QCOMPARE(b.post(u"/v1/qr/"_s + scene + u"/scan"_s, {}, approver).errCode(), QString());
        QCOMPARE(b.postRaw(u"/v1/qr/"_s + scene + u"/confirm"_s, body.toStdString(), approver).errCode(), errCode);
        const QJsonObject poll{{u"scene"_s, u"pclogin"_s}, {u"sceneId"_s, scene}};
        const QJsonObject now =
            b.call(u"login/checkScanWxAppQrCode"_s, poll, {}, {}, u"durudor"_s).json.value(u"data"_s).toObject();
        QCOMPARE(now.value(u"state"_s).toInt(), state);
        QCOMPARE(now.contains(u"token"_s), state == 9);
    }

    // Several server processes may share one database: nothing about a
    // session lives in one server's memory.
    void serversShareOneDatabase()
    {
        TestBackend b(observedAuth());
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        auto made = server::setup::createCompany(b.db(), u"甲公司"_s, u"olga"_s, u"correct-horse"_s, &error);
        QVERIFY(made);
        server::ServerConfig config;
        config.dbUrl = b.dbUrl();
        config.quiet = true;
        config.auth = observedAuth();
        server::HttpServer second(config);
        QVERIFY2(second.start(&error), qPrintable(error));
        httplib::Client other("127.0.0.1", second.port());
        auto post = [&](const char *path, const QJsonObject &body, const QString &token = {}) {
            httplib::Headers h{{"X-Device-Id", "test-device"}};
            if (!token.isEmpty())
                h.emplace("Authorization", "Bearer " + token.toStdString());
            auto r = other.Post(path, h, QJsonDocument(body).toJson().toStdString(), "application/json");
            return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object() : QJsonObject();
        };

        // A token from one server works on the other, and sign-out on one
        // ends it on both.
        const QString token = b.login(u"olga"_s, u"correct-horse"_s);
        const QJsonObject call{{u"action"_s, u"mine/getMyCompany"_s}, {u"data"_s, QJsonObject()}, {u"companyId"_s, made->companyId}};
        QCOMPARE(post("/v1/functions/dorvi", call, token).value(u"errCode"_s).toInt(-1), 0);
        post("/v1/objects/uni-id-co/logout", {}, token);
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {}, made->companyId, token).errCode(), u"uni-id-check-token-failed"_s);

        // Failures counted on one server ask for a captcha on the other; the
        // captcha fetched from one is checked by the other.
        for (int i = 0; i < 3; ++i)
            b.post(kLogin, creds(u"olga"_s, u"wrong-one"_s));
        QCOMPARE(post("/v1/objects/uni-id-co/login", creds(u"olga"_s, u"correct-horse"_s)).value(u"errCode"_s).toString(),
                 u"uni-id-captcha-required"_s);
        b.post(kCaptcha, {{u"scene"_s, u"login-by-pwd"_s}});
        const QJsonObject ok = post("/v1/objects/uni-id-co/login", creds(u"olga"_s, u"correct-horse"_s, captchaFor(u"test-device"_s)));
        QCOMPARE(ok.value(u"errCode"_s).toInt(-1), 0);

        // A QR scene made on one server is approved and collected on the other.
        const QString approver = ok.value(u"newToken"_s).toObject().value(u"token"_s).toString();
        const QString scene = b.call(u"login/createWxAppLoginQrCode"_s, {}, {}, {}, u"durudor"_s)
                                  .json.value(u"data"_s).toObject().value(u"sceneId"_s).toString();
        post(("/v1/qr/" + scene.toStdString() + "/scan").c_str(), {}, approver);
        post(("/v1/qr/" + scene.toStdString() + "/confirm").c_str(), {}, approver);
        const QJsonObject poll{{u"action"_s, u"login/checkScanWxAppQrCode"_s},
                               {u"data"_s, QJsonObject{{u"scene"_s, u"pclogin"_s}, {u"sceneId"_s, scene}}}};
        QCOMPARE(b.post(u"/v1/functions/durudor"_s, poll).json.value(u"data"_s).toObject().value(u"state"_s).toInt(), 9);
        QCOMPARE(post("/v1/functions/durudor", poll).value(u"data"_s).toObject().value(u"state"_s).toInt(), -1);
        second.stop();
    }
};

QTEST_GUILESS_MAIN(TstAuth)
#include "tst_auth.moc"
