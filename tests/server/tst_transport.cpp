// Malformed requests get their error record and the server keeps serving.
#include "tests/server/fixture.h"

#include <QTest>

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
