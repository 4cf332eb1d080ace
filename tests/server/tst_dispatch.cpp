// Every registered action: tenancy and access are checked before any handler.
#include "server/actions/registry.h"
#include "tests/server/fixture.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

class TstDispatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void actionIndexIsComplete()
    {
        const auto &table = server::actionTable();
        QSet<QString> names;
        int durudor = 0;
        for (const auto &a : table) {
            QVERIFY2(!names.contains(a.name), qPrintable(a.name));
            names.insert(a.name);
            if (a.function == u"durudor"_s)
                ++durudor;
            if (a.access == server::Access::Codes)
                QVERIFY2(!a.codes.isEmpty(), qPrintable(a.name));
        }
        QCOMPARE(names.size(), 121);
        QCOMPARE(durudor, 3);
    }

    void tenantIsolation()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        auto mine = server::setup::createCompany(b.db(), u"甲公司"_s, u"lena"_s, u"correct-horse"_s, &error);
        auto foreign = server::setup::createCompany(b.db(), u"乙公司"_s, u"mike"_s, u"correct-horse"_s, &error);
        auto plain = server::setup::createUser(b.db(), u"nina"_s, u"correct-horse"_s, {}, &error);
        QVERIFY(mine && foreign && plain);
        // nina is a member of lena's company with no role and no codes.
        server::setup::addMember(b.db(), mine->companyId, *plain, u"Nina"_s);
        const QString admin = b.login(u"lena"_s, u"correct-horse"_s);
        const QString member = b.login(u"nina"_s, u"correct-horse"_s);
        const QJsonObject probe{{u"_id"_s, foreign->companyId}, {u"ordersId"_s, u"0123456789abcdef01234567"_s}};

        for (const auto &a : server::actionTable()) {
            if (a.access == server::Access::Public || a.access == server::Access::Signed)
                continue;
            const HttpAnswer other = b.call(a.name, probe, foreign->companyId, admin, a.function);
            QVERIFY2(other.errCode() == u"not-member"_s, qPrintable(a.name + u": "_s + other.errCode()));
            const HttpAnswer none = b.call(a.name, probe, {}, admin, a.function);
            QVERIFY2(none.errCode() == u"no-company"_s, qPrintable(a.name + u": "_s + none.errCode()));
            const HttpAnswer anon = b.call(a.name, probe, mine->companyId, {}, a.function);
            QVERIFY2(anon.errCode() == u"token-required"_s, qPrintable(a.name));
            if (a.access != server::Access::Member) {
                const HttpAnswer denied = b.call(a.name, probe, mine->companyId, member, a.function);
                QVERIFY2(denied.errCode() == u"forbidden"_s, qPrintable(a.name + u": "_s + denied.errCode()));
                QCOMPARE(denied.json.value(u"errMsg"_s).toString(), u"无权限执行该操作"_s);
            }
            // The administrator passes the gate: a handler answers, or the
            // action says it is not open yet.
            const HttpAnswer own = b.call(a.name, {}, mine->companyId, admin, a.function);
            QCOMPARE(own.status, 200);
            const QSet<QString> refusals{u"not-member"_s, u"forbidden"_s, u"internal-error"_s};
            QVERIFY2(!refusals.contains(own.errCode()), qPrintable(a.name + u": "_s + own.errCode()));
            if (!a.handler)
                QCOMPARE(own.json.value(u"errMsg"_s).toString(), u"功能暂未开放"_s);
        }
        // mine/getMyCompany names its company in the payload: same rule.
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {{u"companyId"_s, foreign->companyId}}, {}, admin).errCode(), u"not-member"_s);
        // The foreign company's data did not move.
        const QJsonObject theirs = b.call(u"company/getCompany"_s, {}, foreign->companyId,
                                          b.login(u"mike"_s, u"correct-horse"_s))
                                       .json.value(u"data"_s)
                                       .toObject();
        QCOMPARE(theirs.value(u"name"_s).toString(), u"乙公司"_s);
    }

    void wrongFunctionOrName()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QCOMPARE(b.call(u"orders/noSuchThing"_s, {}, {}, {}).errCode(), u"action-not-found"_s);
        // Registered on the other function.
        QCOMPARE(b.call(u"report/sales/getReportData"_s, {}, {}, {}, u"dorvi"_s).errCode(), u"action-not-found"_s);
        QCOMPARE(b.post(u"/v1/functions/unknown"_s, {{u"action"_s, u"mine/getMyCompany"_s}}).status, 404);
    }
    // Tokens and memberships are answered from memory for a moment. A change
    // the server itself makes is seen by the very next call; one made by
    // another process on the same database (here: the fixture's own
    // connection) within the cache's time to live.
    void remembersTokensAndMembershipsOnlyWhileFresh()
    {
        server::AuthSettings auth;
        auth.freshCacheMs = 300;
        TestBackend b(auth);
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        auto made = server::setup::createCompany(b.db(), u"甲公司"_s, u"lena"_s, u"correct-horse"_s, &error);
        auto plain = server::setup::createUser(b.db(), u"nina"_s, u"correct-horse"_s, {}, &error);
        QVERIFY(made && plain);
        const QString memberId = server::setup::addMember(b.db(), made->companyId, *plain, u"Nina"_s);
        QString token = b.login(u"nina"_s, u"correct-horse"_s);
        auto list = [&] { return b.call(u"area/listAreaAll"_s, {}, made->companyId, token).errCode(); };
        // The companies she may switch to are kept the same way.
        auto companies
            = [&] { return b.call(u"mine/listMyCompanys"_s, {}, {}, token).json.value(u"data"_s).toArray().size(); };

        const QString setState = u"UPDATE members SET state = ? WHERE uid = ?"_s;
        for (int state : {2, 1}) {
            QCOMPARE(list(), state == 2 ? QString() : u"not-member"_s);
            QCOMPARE(companies(), state == 2 ? 1 : 0);
            b.db().exec(setState, {state, *plain});
            QTest::qWait(350);
            QCOMPARE(list(), state == 2 ? u"not-member"_s : QString());
            QCOMPARE(companies(), state == 2 ? 0 : 1);
        }
        b.db().exec(u"DELETE FROM tokens WHERE uid = ?"_s, {*plain});
        QTest::qWait(350);
        QCOMPARE(list(), u"uni-id-check-token-failed"_s);

        // Signed out through this server: refused at once.
        token = b.login(u"nina"_s, u"correct-horse"_s);
        QCOMPARE(list(), QString());
        QCOMPARE(b.post(u"/v1/objects/uni-id-co/logout"_s, {}, token).errCode(), QString());
        QCOMPARE(list(), u"uni-id-check-token-failed"_s);

        // Removed from the company through this server: her list, read a
        // moment ago, no longer offers it on the very next call.
        token = b.login(u"nina"_s, u"correct-horse"_s);
        QCOMPARE(companies(), 1);
        const QString lena = b.login(u"lena"_s, u"correct-horse"_s);
        QCOMPARE(
            b.call(u"member/deleteMember"_s, {{u"memberId"_s, memberId}}, made->companyId, lena).errCode(), QString());
        QCOMPARE(companies(), 0);
        QCOMPARE(list(), u"not-member"_s);
    }
};

QTEST_GUILESS_MAIN(TstDispatch)
#include "tst_dispatch.moc"
