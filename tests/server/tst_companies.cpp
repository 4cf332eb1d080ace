// Company context: the current company record, switching, settings edits.
#include "tests/server/fixture.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

// Tests of the company context driven through the server's own actions; every slot builds its own
// TestBackend, so no user, company or remembered choice carries over from one slot to the next.
class TstCompanies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The steps depend on their order: the switch made with an explicit companyId is what the
    // later no-argument read remembers, and disabling that membership afterwards makes the same
    // read fall back to erin's own company.
    void recordAndSwitching()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        // The result is tested for truth and then read through ->; erin becomes the creator of
        // this company, and her uid from here is reused to add her to the second one.
        auto first = server::setup::createCompany(b.db(), u"甲公司"_s, u"erin"_s, u"correct-horse"_s, &error);
        QVERIFY(first);
        // Another company, created by someone else, where erin is a plain member.
        auto second = server::setup::createCompany(b.db(), u"乙公司"_s, u"frank"_s, u"correct-horse"_s, &error);
        QVERIFY(second);
        const QString role = server::setup::createRole(b.db(), second->companyId, u"销售"_s,
                                                       {u"sales-orders-query"_s, u"sales-orders-create"_s});
        // erin joins the second company with the role's two codes plus her own code "price"; the
        // switch below expects all three merged into one permission list.
        server::setup::addMember(b.db(), second->companyId, first->uid, u"小李"_s, {role}, {u"price"_s});

        const QString token = b.login(u"erin"_s, u"correct-horse"_s);
        // erin's own company is expected at index 0 and the one she joined at index 1.
        const QJsonArray list = b.call(u"mine/listMyCompanys"_s, {}, {}, token).json.value(u"data"_s).toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).toObject().value(u"_id"_s).toString(), first->companyId);
        QCOMPARE(list.at(1).toObject().value(u"name"_s).toString(), u"乙公司"_s);

        // Without a company the earliest joined one is chosen.
        QJsonObject rec = b.call(u"mine/getMyCompany"_s, {{u"companyId"_s, u""_s}}, {}, token).json.value(u"data"_s).toObject();
        QCOMPARE(rec.value(u"_id"_s).toString(), first->companyId);
        QCOMPARE(rec.value(u"role"_s).toString(), u"creater"_s);
        QCOMPARE(rec.value(u"create_uid"_s).toString(), first->uid);
        QVERIFY(rec.value(u"role_ids"_s).toArray().contains(u"creator"_s));

        // Switch: the member record of the other company, with merged codes.
        rec = b.call(u"mine/getMyCompany"_s, {{u"companyId"_s, second->companyId}}, first->companyId, token)
                  .json.value(u"data"_s)
                  .toObject();
        QCOMPARE(rec.value(u"_id"_s).toString(), second->companyId);
        QCOMPARE(rec.value(u"role"_s).toString(), u"member"_s);
        QCOMPARE(rec.value(u"member_name"_s).toString(), u"小李"_s);
        const QJsonArray codes = rec.value(u"permission"_s).toArray();
        // Only the first three codes were granted; the two sales-prepare codes must come from the
        // sales-orders codes, and goods-edit staying absent shows nothing broader is added.
        for (const QString &c : {u"sales-orders-query"_s, u"sales-orders-create"_s, u"price"_s,
                                 u"sales-prepare-query"_s, u"sales-prepare-create"_s})
            QVERIFY2(codes.contains(c), qPrintable(c));
        QVERIFY(!codes.contains(u"goods-edit"_s));

        // The company last worked in is remembered.
        rec = b.call(u"mine/getMyCompany"_s, {}, {}, token).json.value(u"data"_s).toObject();
        QCOMPARE(rec.value(u"_id"_s).toString(), second->companyId);

        // A company the user does not belong to is refused.
        auto third = server::setup::createCompany(b.db(), u"丙公司"_s, u"grace"_s, u"correct-horse"_s, &error);
        QVERIFY(third);
        // grace's company exists but erin holds no membership there, so the switch is refused with
        // not-member instead of falling back to a company she does belong to.
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {{u"companyId"_s, third->companyId}}, {}, token).errCode(), u"not-member"_s);

        // A disabled membership disappears from both.
        b.db().exec(u"UPDATE members SET state = 2 WHERE company_id = ? AND uid = ?"_s, {second->companyId, first->uid});
        QCOMPARE(b.call(u"mine/listMyCompanys"_s, {}, {}, token).json.value(u"data"_s).toArray().size(), 1);
        rec = b.call(u"mine/getMyCompany"_s, {}, {}, token).json.value(u"data"_s).toObject();
        QCOMPARE(rec.value(u"_id"_s).toString(), first->companyId);

        // A user in no company at all.
        QVERIFY(server::setup::createUser(b.db(), u"henry"_s, u"correct-horse"_s, {}, &error));
        // henry has an account but no membership anywhere, which is answered with no-company
        // rather than not-member.
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {}, {}, b.login(u"henry"_s, u"correct-horse"_s)).errCode(), u"no-company"_s);
    }

    // A member whose only role id is "manage-admin" is reported with role "admin" and the role id
    // "manager-admin", and is let through company/getCompany, which a member without an
    // administrator role is refused.
    void adminFlagSpellings()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        auto co = server::setup::createCompany(b.db(), u"甲公司"_s, u"ivan"_s, u"correct-horse"_s, &error);
        auto uid = server::setup::createUser(b.db(), u"judy"_s, u"correct-horse"_s, {}, &error);
        QVERIFY(co && uid);
        // The member editor stores the administrator flag as "manage-admin".
        server::setup::addMember(b.db(), co->companyId, *uid, u"Judy"_s, {u"manage-admin"_s});
        const QString token = b.login(u"judy"_s, u"correct-horse"_s);
        const QJsonObject rec = b.call(u"mine/getMyCompany"_s, {}, co->companyId, token).json.value(u"data"_s).toObject();
        QCOMPARE(rec.value(u"role"_s).toString(), u"admin"_s);
        QVERIFY(rec.value(u"role_ids"_s).toArray().contains(u"manager-admin"_s));
        QCOMPARE(b.call(u"company/getCompany"_s, {}, co->companyId, token).errCode(), QString());
    }

    // Each row's changes overwrite keys of the valid base payload in saveCompany; an empty errCode
    // means the save must succeed. A 1-character name and a 65-character name are refused while
    // 3-character names pass, an address of 301 characters is refused, trade 12 passes and 55 does
    // not, and the _id of a different company is refused as invalid-param.
    void saveCompany_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("errCode");
        QTest::newRow("valid") << QJsonObject{{u"name"_s, u"新名称"_s}} << QString();
        QTest::newRow("trade kept valid") << QJsonObject{{u"trade"_s, 12}} << QString();
        QTest::newRow("name too short") << QJsonObject{{u"name"_s, u"甲"_s}} << u"invalid-param"_s;
        QTest::newRow("name too long") << QJsonObject{{u"name"_s, QString(65, u'名')}} << u"invalid-param"_s;
        QTest::newRow("name wrong type") << QJsonObject{{u"name"_s, 42}} << u"invalid-param"_s;
        QTest::newRow("admin missing") << QJsonObject{{u"admin_name"_s, u" "_s}} << u"invalid-param"_s;
        QTest::newRow("address too long") << QJsonObject{{u"address"_s, QString(301, u'路')}} << u"invalid-param"_s;
        QTest::newRow("bad trade") << QJsonObject{{u"trade"_s, 55}} << u"invalid-param"_s;
        QTest::newRow("other company id") << QJsonObject{{u"_id"_s, u"0123456789abcdef01234567"_s}} << u"invalid-param"_s;
    }

    // The record is read before and after the save; on a refusal the two reads must be identical,
    // so a rejected field may not leave any other field changed either.
    void saveCompany()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(QString, errCode);
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QString error;
        auto co = server::setup::createCompany(b.db(), u"甲公司"_s, u"kate"_s, u"correct-horse"_s, &error);
        QVERIFY(co);
        const QString token = b.login(u"kate"_s, u"correct-horse"_s);
        const QJsonObject before = b.call(u"company/getCompany"_s, {}, co->companyId, token).json.value(u"data"_s).toObject();
        QJsonObject payload{{u"_id"_s, co->companyId}, {u"name"_s, u"甲公司"_s},   {u"contact"_s, u"张三"_s},
                            {u"telephone"_s, u"010-1234"_s}, {u"address"_s, u"北京"_s}, {u"admin_name"_s, u"张三"_s}};
        // insert replaces the base value for the same key, so for example "name too long" sends 65
        // copies of 名 in place of 甲公司.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            payload.insert(it.key(), it.value());
        const HttpAnswer a = b.call(u"company/saveCompany"_s, payload, co->companyId, token);
        QCOMPARE(a.errCode(), errCode);
        const QJsonObject after = b.call(u"company/getCompany"_s, {}, co->companyId, token).json.value(u"data"_s).toObject();
        if (errCode.isEmpty()) {
            // This compares JSON values, so the stored name must come back exactly as sent; on the
            // trade row the name is still 甲公司 from the base payload.
            QCOMPARE(after.value(u"name"_s), payload.value(u"name"_s));
            QCOMPARE(after.value(u"contact"_s).toString(), u"张三"_s);
            if (changes.contains(u"trade"_s))
                QCOMPARE(after.value(u"trade"_s).toInt(), 12);
        } else {
            QVERIFY(!a.json.value(u"errMsg"_s).toString().isEmpty());
            QCOMPARE(after, before); // nothing changed
        }
    }
};

// Runs the slots under a QCoreApplication; because the Q_OBJECT class is declared in this .cpp,
// the generated moc file has to be included after it.
QTEST_GUILESS_MAIN(TstCompanies)
#include "tst_companies.moc"
