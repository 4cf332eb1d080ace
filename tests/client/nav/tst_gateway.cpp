// The gateway against a loopback HTTP fixture that answers canned result
// records and records what it was sent.
#include "client/nav/gateway.h"
#include "client/state/keyvaluestore.h"
#include "client/kit/toast.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {
struct Seen {
    QString path;
    QJsonObject body;
    QString authorization;
    QString deviceId;
};
} // namespace

// Drives one Gateway against a local httplib server. The server logs every request into m_seen and
// replies with whatever body answer() last set. Each test gets a fresh store and gateway in
// init(), built from the same temporary directory and the fixture's port.
class TestGateway : public QObject {
    Q_OBJECT

    httplib::Server m_http;
    // Runs httplib's blocking accept loop so requests are answered while the test thread waits
    // inside Qt's event loop.
    std::thread m_thread;
    int m_port = 0;
    // Guards m_seen, m_answer and m_delayMs, which the server thread and the test thread both
    // touch.
    QMutex m_mutex;
    QList<Seen> m_seen;
    QByteArray m_answer = "{}";
    int m_delayMs = 0;

    // The same directory path is given to every test's KeyValueStore in init().
    QTemporaryDir m_dir;
    std::unique_ptr<KeyValueStore> m_kv;
    std::unique_ptr<Gateway> m_gateway;

    // Sets the reply and delay for all following requests until called again. Callers that omit
    // delayMs also reset any earlier delay to zero.
    void answer(const QByteArray &json, int delayMs = 0)
    {
        QMutexLocker lock(&m_mutex);
        m_answer = json;
        m_delayMs = delayMs;
    }
    // Returns a default Seen, with empty fields, when nothing has arrived, so a missing request
    // shows up as a failed comparison.
    Seen lastSeen()
    {
        QMutexLocker lock(&m_mutex);
        return m_seen.isEmpty() ? Seen{} : m_seen.last();
    }
    // Runs one call and waits for its outcome.
    CallResult call(const QString &action, const QJsonObject &data, const CallOptions &options)
    {
        // Filled only by the callback. The lambda captures it by reference, so the wait below must
        // end before this frame returns.
        std::optional<CallResult> out;
        m_gateway->callCloud(action, data, options, this, [&](const CallResult &r) { out = r; });
        // QTRY_VERIFY returns from the enclosing function on timeout. Wrapping it in an
        // immediately invoked lambda lets call() still return a default CallResult after recording
        // the failure.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 10000); }();
        return out.value_or(CallResult{});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The pattern ".*" catches every POST path. State is copied under the lock and the sleep
        // happens after unlocking, so answer() and lastSeen() are not blocked during a delayed
        // reply.
        m_http.Post(".*", [this](const httplib::Request &req, httplib::Response &res) {
            QByteArray answer;
            int delay = 0;
            {
                QMutexLocker lock(&m_mutex);
                m_seen.append({QString::fromStdString(req.path),
                               QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object(),
                               QString::fromStdString(req.get_header_value("Authorization")),
                               QString::fromStdString(req.get_header_value("X-Device-Id"))});
                answer = m_answer;
                delay = m_delayMs;
            }
            if (delay)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            res.set_content(answer.toStdString(), "application/json");
        });
        // Lets the OS pick a free loopback port. A non-positive result means binding failed.
        m_port = m_http.bind_to_any_port("127.0.0.1");
        QVERIFY(m_port > 0);
        // listen_after_bind blocks until stop(), so it runs on its own thread.
        m_thread = std::thread([this] { m_http.listen_after_bind(); });
    }

    void cleanupTestCase()
    {
        // stop() must come first: join() waits for listen_after_bind to return, which only happens
        // after the server is stopped.
        m_http.stop();
        m_thread.join();
    }

    void init()
    {
        m_kv = std::make_unique<KeyValueStore>(m_dir.path());
        m_gateway = std::make_unique<Gateway>(QUrl(u"http://127.0.0.1:%1"_s.arg(m_port)), m_kv.get());
    }

    void cleanup()
    {
        // The gateway holds a raw pointer to the store, so it is destroyed first.
        m_gateway.reset();
        m_kv.reset();
        // Deletes toasts left by this test so the next test's Toast::active() starts empty.
        for (Toast *t : Toast::active())
            delete t;
    }

    // Success rows have errCode 0, no errCode, or an empty errCode. Failure text comes from errMsg
    // first, then message, then the literal "Error". For example,
    // {"errCode":"x","message":"second"} yields "second".
    void unwrapsResults_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("toast");
        QTest::newRow("errCode 0") << QByteArray(R"({"errCode":0,"data":{"a":1}})") << true << QString();
        QTest::newRow("no errCode") << QByteArray(R"({"data":[1,2]})") << true << QString();
        QTest::newRow("empty record") << QByteArray("{}") << true << QString();
        QTest::newRow("empty errCode") << QByteArray(R"({"errCode":""})") << true << QString();
        QTest::newRow("text code shows errMsg")
            << QByteArray(R"({"errCode":"uni-id-token-expired","errMsg":"登录已过期","message":"m"})") << false
            << u"登录已过期"_s;
        QTest::newRow("number code") << QByteArray(R"({"errCode":7,"errMsg":"seven"})") << false << u"seven"_s;
        QTest::newRow("message when no errMsg") << QByteArray(R"({"errCode":"x","message":"second"})") << false
                                               << u"second"_s;
        QTest::newRow("neither: Error") << QByteArray(R"({"errCode":"x"})") << false << u"Error"_s;
    }

    void unwrapsResults()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(QString, toast);
        this->answer(answer);
        QSignalSpy toasts(m_gateway.get(), &Gateway::errorToast);
        const CallResult r = call(u"goods/list"_s, {}, CallOptions::function(u"dorvi"_s));
        QCOMPARE(r.ok, ok);
        // The whole reply record is handed back unchanged whether the call succeeded or not.
        QCOMPARE(r.record, QJsonDocument::fromJson(answer).object());
        if (ok) {
            QCOMPARE(toasts.count(), 0);
            QVERIFY(Toast::active().isEmpty());
        } else {
            QCOMPARE(toasts.count(), 1);
            QCOMPARE(toasts.first().first().toString(), toast);
            // The widget kit's toast is what the user sees.
            const auto shown = Toast::active();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first()->text(), toast);
            QCOMPARE(shown.first()->kind(), Toast::Kind::Error);
        }
    }

    void noToastWhenShowModalIsOff()
    {
        answer(R"({"errCode":"x","errMsg":"quiet"})");
        QSignalSpy toasts(m_gateway.get(), &Gateway::errorToast);
        CallOptions options = CallOptions::function(u"dorvi"_s);
        // With showModal off, a failing record still gives ok false but emits no errorToast.
        options.showModal = false;
        QVERIFY(!call(u"goods/list"_s, {}, options).ok);
        QCOMPARE(toasts.count(), 0);
    }

    void functionCallCarriesActionDataAndCompany()
    {
        answer(R"({"errCode":0})");
        call(u"goods/listGoodsUnit"_s, {}, CallOptions::function(u"dorvi"_s));
        Seen s = lastSeen();
        // Function calls go to /v1/functions/<name>, and the action rides in the body rather than
        // the path.
        QCOMPARE(s.path, u"/v1/functions/dorvi"_s);
        // No company chosen yet: the key is there, empty. An empty payload is {}.
        QCOMPARE(s.body, (QJsonObject{{u"action"_s, u"goods/listGoodsUnit"_s},
                                      {u"data"_s, QJsonObject{}},
                                      {u"companyId"_s, QString()}}));
        // No token is stored yet, so the Authorization header is absent and reads as empty.
        QVERIFY(s.authorization.isEmpty());

        call(u"report/sales/getReportData"_s, {{u"pageNo"_s, 1}}, CallOptions::function(u"durudor"_s));
        s = lastSeen();
        QCOMPARE(s.path, u"/v1/functions/durudor"_s);
        QCOMPARE(s.body.value(u"data"_s).toObject(), (QJsonObject{{u"pageNo"_s, 1}}));
    }

    void companyIdIsReadWhenTheCallStarts()
    {
        QString company = u"company-a"_s;
        // The source lambda reads the local by reference, so reassigning company changes what
        // later calls see.
        m_gateway->setCompanyIdSource([&company] { return company; });
        // The 300 ms delay keeps the first call in flight while company is switched below.
        answer(R"({"errCode":0})", 300);
        bool done = false;
        m_gateway->dorvi(u"orders/listOrders"_s, {}, this, [&](const CallResult &) { done = true; });
        company = u"company-b"_s; // switched while the call is on its way
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(lastSeen().body.value(u"companyId"_s).toString(), u"company-a"_s);
        answer(R"({"errCode":0})");
        call(u"orders/listOrders"_s, {}, CallOptions::function(u"dorvi"_s));
        QCOMPARE(lastSeen().body.value(u"companyId"_s).toString(), u"company-b"_s);
    }

    void objectCallSendsTheArgumentRecord()
    {
        answer(R"({"errCode":0})");
        const QJsonObject args{{u"username"_s, u"u"_s}, {u"password"_s, u"p"_s}};
        // A default CallOptions targets the uni-id-co object. The argument record is sent as the
        // whole body, with no action/data/companyId wrapper.
        call(u"login"_s, args, CallOptions{});
        const Seen s = lastSeen();
        QCOMPARE(s.path, u"/v1/objects/uni-id-co/login"_s);
        QCOMPARE(s.body, args);
        call(u"getImageCaptcha"_s, {}, CallOptions::object(u"uni-captcha-co"_s));
        QCOMPARE(lastSeen().path, u"/v1/objects/uni-captcha-co/getImageCaptcha"_s);
    }

    void sendsTokenAndKeepsRenewedToken()
    {
        m_kv->setValue(u"uni_id_token"_s, u"old-token"_s);
        // A reply carrying newToken makes the gateway store both the token and tokenExpired, the
        // latter as a string, replacing the old token.
        answer(R"({"errCode":0,"newToken":{"token":"new-token","tokenExpired":1700000000000}})");
        call(u"mine/getMyCompany"_s, {}, CallOptions::function(u"dorvi"_s));
        const Seen first = lastSeen();
        QCOMPARE(first.authorization, u"Bearer old-token"_s);
        // A device id is sent even on the first call, before any is checked below.
        QVERIFY(!first.deviceId.isEmpty());
        QCOMPARE(m_kv->value(u"uni_id_token"_s), u"new-token"_s);
        QCOMPARE(m_kv->value(u"uni_id_token_expired"_s), u"1700000000000"_s);

        answer(R"({"errCode":0})");
        call(u"mine/getMyCompany"_s, {}, CallOptions::function(u"dorvi"_s));
        QCOMPARE(lastSeen().authorization, u"Bearer new-token"_s);
        // The device id is kept: the captcha is bound to it.
        QCOMPARE(lastSeen().deviceId, first.deviceId);
        // The device id is persisted under this key, which is how it survives between calls.
        QCOMPARE(m_kv->value(u"mercavo-device-id"_s), first.deviceId);
    }

    void droppedContextGetsNoCallback()
    {
        // A failing reply is used so a toast would be raised if the callback path ran. The 200 ms
        // delay lets the page be deleted first.
        answer(R"({"errCode":"x","errMsg":"late"})", 200);
        auto *page = new QObject;
        bool called = false;
        QSignalSpy finished(m_gateway.get(), &Gateway::callFinished);
        m_gateway->dorvi(u"goods/list"_s, {}, page, [&](const CallResult &) { called = true; });
        delete page; // the page closed before the answer
        // callFinished fires even though the context is gone. The callback is skipped and the
        // pending count drops back to zero.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QVERIFY(!called);
        QCOMPARE(m_gateway->pendingCalls(), 0);
    }

    void unreachableServerFailsWithItsMessage()
    {
        // A port nobody listens on.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        // Closing the probe frees the port, leaving nothing listening on it, so the connection is
        // refused.
        probe.close();
        Gateway gateway(QUrl(u"http://127.0.0.1:%1"_s.arg(port)), m_kv.get());
        QSignalSpy toasts(&gateway, &Gateway::errorToast);
        std::optional<CallResult> out;
        gateway.dorvi(u"goods/list"_s, {}, this, [&](const CallResult &r) { out = r; });
        QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 10000);
        QVERIFY(!out->ok);
        // A refused connection is flagged as a transport error. Its text comes from the network
        // layer rather than the "Error" fallback, and it still raises one toast.
        QVERIFY(out->transportError);
        QVERIFY(!out->errorText().isEmpty());
        QVERIFY(out->errorText() != u"Error");
        QCOMPARE(toasts.count(), 1);
    }
};

QTEST_MAIN(TestGateway)
#include "tst_gateway.moc"
