// Members and roles through the real server: what a member's roles let them
// see and do, accounts made for new members, role deletion, and the
// protections of the creator and of oneself.
#include "tests/server/catalogue_fixture.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

namespace {

// The shared password of the accounts these tests create; "short" in accounts is the case of one
// that is refused.
const QString kPassword = u"correct-horse"_s;

// Builds an enabled member record; the keys in extra overwrite the defaults, so member(n, m,
// {{"state", 2}}) yields a disabled member.
QJsonObject member(const QString &name, const QString &mobile, const QJsonObject &extra = {})
{
    QJsonObject m{{u"member_name"_s, name}, {u"member_mobile"_s, mobile}, {u"state"_s, 1}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Two calls in this order: saveRole returns the new role's id, and saveRolePermission needs that
// id to attach the codes.
QString makeRole(Company &co, const QString &name, const QStringList &codes)
{
    const QString id = co.ok(u"member/saveRole"_s, {{u"role_name"_s, name}, {u"remark"_s, u""_s}}).toString();
    co.ok(u"member/saveRolePermission"_s, {{u"roleId"_s, id}, {u"permission"_s, QJsonArray::fromStringList(codes)}});
    return id;
}

// Reads the record's permission array into a set, so comparisons ignore order and duplicates.
QSet<QString> codesOf(const QJsonObject &companyRecord)
{
    QSet<QString> out;
    for (const QJsonValue &v : companyRecord.value(u"permission"_s).toArray())
        out.insert(v.toString());
    return out;
}

} // namespace

// Member and role tests; each slot builds its own backend with a company whose creator is "boss",
// and most of them sign in new members by mobile with kPassword.
class TstMembers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A member signs in with the initial password the administrator gave,
    // holds exactly the codes of their role, and is refused what it lacks.
    void roleDecidesAccess_data()
    {
        // Each row names an action, its payload, and whether a member holding only the warehouse
        // role's codes may run it.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("goods list") << u"goods/list"_s << QJsonObject{} << true;
        QTest::newRow("warehouse save") << u"stock/saveWarehouse"_s << QJsonObject{{u"name"_s, u"二号仓"_s}} << true;
        // The same action is allowed here with simple set and refused in "member list page"
        // without it, because the compact picker is open to any member.
        QTest::newRow("member picker") << u"member/listMember"_s << QJsonObject{{u"simple"_s, true}} << true;
        QTest::newRow("goods save") << u"goods/saveGoods"_s << QJsonObject{} << false;
        QTest::newRow("goods delete") << u"goods/deleteGoods"_s << QJsonObject{} << false;
        QTest::newRow("brand save") << u"goods/saveGoodsBrand"_s << QJsonObject{{u"brand_name"_s, u"牌子"_s}} << false;
        QTest::newRow("supplier save") << u"supplier/saveSupplier"_s << QJsonObject{{u"name"_s, u"供应商"_s}} << false;
        QTest::newRow("member list page") << u"member/listMember"_s << QJsonObject{} << false;
        QTest::newRow("member save") << u"member/saveMember"_s << member(u"新人"_s, u"13900000009"_s) << false;
        QTest::newRow("role save") << u"member/saveRole"_s << QJsonObject{{u"role_name"_s, u"新角色"_s}} << false;
        QTest::newRow("company read") << u"company/getCompany"_s << QJsonObject{} << false;
    }

    // The member gets the role and an initial password, then signs in by mobile and runs the row's
    // action in the company.
    void roleDecidesAccess()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, data);
        QFETCH(bool, allowed);
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"boss"_s);
        const QStringList codes{
            u"goods-query"_s, u"stock-warehouse"_s, u"stock-warehouse-create"_s, u"sales-orders-query"_s};
        const QString role = makeRole(co, u"仓管"_s, codes);
        QVERIFY(
            !co.ok(u"member/saveMember"_s,
                   member(u"小王"_s, u"13900000001"_s, {{u"role_ids"_s, QJsonArray{role}}, {u"password"_s, kPassword}}))
                 .toString()
                 .isEmpty());

        // The account made from the initial password is signed into with the member's mobile as
        // its username.
        const QString token = b.login(u"13900000001"_s, kPassword);
        QVERIFY(!token.isEmpty());
        const QJsonObject rec = b.call(u"mine/getMyCompany"_s, {}, {}, token).json.value(u"data"_s).toObject();
        QCOMPARE(rec.value(u"_id"_s).toString(), co.id);
        QCOMPARE(rec.value(u"role"_s).toString(), u"member"_s);
        QCOMPARE(rec.value(u"member_name"_s).toString(), u"小王"_s);
        // The role's codes and what they imply, nothing more.
        QSet<QString> expected(codes.cbegin(), codes.cend());
        expected.insert(u"sales-prepare-query"_s);
        QCOMPARE(codesOf(rec), expected);

        // For an allowed row only forbidden is ruled out; the handler may still refuse an empty or
        // partial payload for other reasons.
        const QString got = b.call(action, data, co.id, token).errCode();
        if (allowed)
            QVERIFY2(got != u"forbidden"_s, qPrintable(got));
        else
            QCOMPARE(got, u"forbidden"_s);
    }

    // Accounts behind members: an initial password makes one; a mobile that
    // already has an account binds to it; a member waiting for an account
    // is bound when one of that name is made; a reset password replaces the
    // old one and ends the member's sessions.
    void accounts()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"boss"_s);

        // Too short an initial password: nothing is made.
        HttpAnswer a
            = co.call(u"member/saveMember"_s, member(u"小李"_s, u"13900000002"_s, {{u"password"_s, u"short"_s}}));
        QCOMPARE(a.errCode(), u"invalid-param"_s);
        QVERIFY(!b.db().selectOne(u"SELECT _id FROM users WHERE username = '13900000002'"_s));
        QCOMPARE(co.list(u"member/listMember"_s).size(), 1);

        // An account made elsewhere keeps its own password.
        QString error;
        // carol's account already has its own password, so a member save that also sends a
        // password is a conflict; the same save without one binds the member to the existing
        // account.
        QVERIFY(server::setup::createUser(b.db(), u"carol"_s, kPassword, {}, &error));
        a = co.call(u"member/saveMember"_s, member(u"Carol"_s, u"carol"_s, {{u"password"_s, u"another-pass"_s}}));
        QCOMPARE(a.errCode(), u"conflict"_s);
        QVERIFY(!co.ok(u"member/saveMember"_s, member(u"Carol"_s, u"carol"_s)).toString().isEmpty());
        QCOMPARE(b.call(u"mine/getMyCompany"_s, {}, {}, b.login(u"carol"_s, kPassword))
                     .json.value(u"data"_s)
                     .toObject()
                     .value(u"_id"_s)
                     .toString(),
            co.id);
        // The same account cannot join twice under another mobile.
        QCOMPARE(co.call(u"member/saveMember"_s, member(u"Carol2"_s, u"carol"_s)).errCode(), u"conflict"_s);

        // Waiting for an account: bound when the account is made.
        const QString waiting = co.ok(u"member/saveMember"_s, member(u"小赵"_s, u"13900000003"_s)).toString();
        QVERIFY(!waiting.isEmpty());
        QJsonObject rec = co.ok(u"member/getMember"_s, {{u"memberId"_s, waiting}}).toObject();
        QCOMPARE(rec.value(u"has_account"_s).toBool(), false);
        QVERIFY(!rec.contains(u"password"_s));
        // Creating an account whose username equals the waiting member's mobile binds the two; the
        // same read then shows has_account true.
        QVERIFY(server::setup::createUser(b.db(), u"13900000003"_s, kPassword, {}, &error));
        rec = co.ok(u"member/getMember"_s, {{u"memberId"_s, waiting}}).toObject();
        QCOMPARE(rec.value(u"has_account"_s).toBool(), true);

        // Reset: the old password and the old session stop working.
        const QString memberToken = b.login(u"13900000003"_s, kPassword);
        QVERIFY(!memberToken.isEmpty());
        // rec is the record just read; adding a password to it resets the account, after which the
        // old password and the token issued before the reset both fail.
        rec.insert(u"password"_s, u"fresh-password"_s);
        QVERIFY(co.call(u"member/saveMember"_s, rec).errCode().isEmpty());
        QVERIFY(b.login(u"13900000003"_s, kPassword).isEmpty());
        QVERIFY(!b.login(u"13900000003"_s, u"fresh-password"_s).isEmpty());
        QVERIFY(!b.call(u"mine/getMyCompany"_s, {}, {}, memberToken).errCode().isEmpty());

        // An account that also belongs to another company is not this
        // company's to reset.
        Company other = makeCompany(b, u"乙公司"_s, u"other"_s);
        QVERIFY(!other.ok(u"member/saveMember"_s, member(u"小赵"_s, u"13900000003"_s)).toString().isEmpty());
        QJsonObject takeover = rec;
        takeover.insert(u"password"_s, u"takeover-pass"_s);
        a = co.call(u"member/saveMember"_s, takeover);
        QCOMPARE(a.errCode(), u"forbidden"_s);
        QVERIFY(!b.login(u"13900000003"_s, u"fresh-password"_s).isEmpty());
    }

    // Deleting a role takes it from its holders, whose role names and codes
    // follow; renaming a role renames it on its holders.
    void roleDeletionRecomputesMembers()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"boss"_s);
        const QString sales = makeRole(co, u"销售"_s, {u"sales-orders-create"_s});
        const QString stock = makeRole(co, u"仓管"_s, {u"stock-query"_s});
        // The roles are sent as stock then sales; sales was created first, so the names read
        // 销售,仓管.
        const QString id = co.ok(u"member/saveMember"_s,
                                 member(u"小王"_s, u"13900000001"_s,
                                     {{u"role_ids"_s, QJsonArray{stock, sales}}, {u"password"_s, kPassword}}))
                               .toString();
        // Names follow the role list's order, not the order sent.
        QCOMPARE(co.ok(u"member/getMember"_s, {{u"memberId"_s, id}}).toObject().value(u"role_name"_s).toString(),
            u"销售,仓管"_s);
        // A save that carries the role's _id renames it, and the new name shows up on its holder
        // in the member list.
        co.ok(u"member/saveRole"_s, {{u"_id"_s, sales}, {u"role_name"_s, u"销售员"_s}});
        // Index 0 of the member list is the creator, so index 1 is 小王.
        QCOMPARE(co.list(u"member/listMember"_s).at(1).toObject().value(u"role_name"_s).toString(), u"销售员,仓管"_s);

        const QString token = b.login(u"13900000001"_s, kPassword);
        QVERIFY(codesOf(b.call(u"mine/getMyCompany"_s, {}, co.id, token).json.value(u"data"_s).toObject())
                    .contains(u"sales-orders-create"_s));
        // Deleting the sales role removes its id from the holder, shortens role_name to 仓管, and
        // leaves only stock-query as the member's codes.
        QVERIFY(co.call(u"member/deleteRole"_s, {{u"roleId"_s, sales}}).errCode().isEmpty());
        const QJsonObject rec = co.ok(u"member/getMember"_s, {{u"memberId"_s, id}}).toObject();
        QCOMPARE(rec.value(u"role_ids"_s).toArray(), QJsonArray{stock});
        QCOMPARE(rec.value(u"role_name"_s).toString(), u"仓管"_s);
        const QSet<QString> codes
            = codesOf(b.call(u"mine/getMyCompany"_s, {}, co.id, token).json.value(u"data"_s).toObject());
        QCOMPARE(codes, QSet<QString>{u"stock-query"_s});
        QCOMPARE(co.call(u"member/getRole"_s, {{u"roleId"_s, sales}}).errCode(), u"not-found"_s);
    }

    // The creator stays an enabled administrator; nobody deletes or disables
    // themselves. Each refusal changes nothing.
    void protections_data()
    {
        // Each row says who acts, whose record is targeted, which action runs, the fields changed,
        // and the expected errCode, where empty means success.
        QTest::addColumn<QString>("who"); // boss (creator) or admin (another administrator)
        QTest::addColumn<QString>("target"); // boss or admin
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QString>("errCode");
        QTest::newRow("delete creator") << u"admin"_s << u"boss"_s << u"member/deleteMember"_s << QJsonObject{}
                                        << u"invalid-state"_s;
        QTest::newRow("delete self") << u"admin"_s << u"admin"_s << u"member/deleteMember"_s << QJsonObject{}
                                     << u"invalid-state"_s;
        QTest::newRow("creator deletes self")
            << u"boss"_s << u"boss"_s << u"member/deleteMember"_s << QJsonObject{} << u"invalid-state"_s;
        QTest::newRow("disable creator") << u"admin"_s << u"boss"_s << u"member/saveMember"_s
                                         << QJsonObject{{u"state"_s, 2}} << u"invalid-state"_s;
        QTest::newRow("demote creator") << u"admin"_s << u"boss"_s << u"member/saveMember"_s
                                        << QJsonObject{{u"role_ids"_s, QJsonArray{}}} << u"invalid-state"_s;
        QTest::newRow("disable self") << u"admin"_s << u"admin"_s << u"member/saveMember"_s
                                      << QJsonObject{{u"state"_s, 2}} << u"invalid-state"_s;
        QTest::newRow("demote self") << u"admin"_s << u"admin"_s << u"member/saveMember"_s
                                     << QJsonObject{{u"role_ids"_s, QJsonArray{}}} << u"invalid-state"_s;
        // A password reset for the creator is refused as forbidden, not invalid-state like the
        // other creator protections.
        QTest::newRow("reset creator password") << u"admin"_s << u"boss"_s << u"member/saveMember"_s
                                                << QJsonObject{{u"password"_s, u"takeover-pass"_s}} << u"forbidden"_s;
        // The last two rows succeed: the creator may edit or delete another administrator.
        QTest::newRow("creator edits admin")
            << u"boss"_s << u"admin"_s << u"member/saveMember"_s << QJsonObject{{u"remark"_s, u"备注"_s}} << QString();
        QTest::newRow("creator deletes admin")
            << u"boss"_s << u"admin"_s << u"member/deleteMember"_s << QJsonObject{} << QString();
    }

    void protections()
    {
        QFETCH(QString, who);
        QFETCH(QString, target);
        QFETCH(QString, action);
        QFETCH(QJsonObject, change);
        QFETCH(QString, errCode);
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"boss"_s);
        // The second administrator has username "admin" and role id "manage-admin"; the creator's
        // member id is read from the first row of the list.
        const QString adminId = co.ok(u"member/saveMember"_s,
                                      member(u"管理员二"_s, u"admin"_s,
                                          {{u"role_ids"_s, QJsonArray{u"manage-admin"_s}}, {u"password"_s, kPassword}}))
                                    .toString();
        const QString bossId = co.list(u"member/listMember"_s).at(0).toObject().value(u"_id"_s).toString();
        const QString token = who == u"boss"_s ? co.token : b.login(u"admin"_s, kPassword);
        const QString targetId = target == u"boss"_s ? bossId : adminId;

        // The target is always read with the creator's session, so the comparison after a refusal
        // does not depend on who acted.
        const QJsonObject before = co.ok(u"member/getMember"_s, {{u"memberId"_s, targetId}}).toObject();
        QCOMPARE(before.value(u"is_creator"_s).toBool(), target == u"boss"_s);
        QVERIFY(before.value(u"role_ids"_s).toArray().contains(u"manage-admin"_s));
        QJsonObject data{{u"memberId"_s, targetId}};
        // A save sends the target's whole current record with only the row's change applied; a
        // delete sends nothing but memberId.
        if (action == u"member/saveMember"_s) {
            data = before;
            for (auto it = change.begin(); it != change.end(); ++it)
                data.insert(it.key(), it.value());
        }
        const HttpAnswer a = b.call(action, data, co.id, token);
        QCOMPARE(a.errCode(), errCode);
        if (!errCode.isEmpty()) {
            QVERIFY(!a.json.value(u"errMsg"_s).toString().isEmpty());
            QCOMPARE(co.ok(u"member/getMember"_s, {{u"memberId"_s, targetId}}).toObject(), before);
            // The target can still sign in, so the refused action has not altered its password.
            QVERIFY(!b.login(target, kPassword).isEmpty());
        }
    }

    // Bad member records are refused whole and change nothing.
    void memberChecks_data()
    {
        // Each change is applied to a valid new member 小李. "areas unpaired" sends area_ids without
        // area_names, and goods-delete is refused as an own code while price and query-orders-all
        // are accepted.
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QString>("errCode");
        QTest::newRow("name too short") << QJsonObject{{u"member_name"_s, u"王"_s}} << u"invalid-param"_s;
        QTest::newRow("mobile missing") << QJsonObject{{u"member_mobile"_s, u" "_s}} << u"invalid-param"_s;
        QTest::newRow("unknown role") << QJsonObject{{u"role_ids"_s, QJsonArray{u"0123456789abcdef01234567"_s}}}
                                      << u"invalid-param"_s;
        QTest::newRow("creator role") << QJsonObject{{u"role_ids"_s, QJsonArray{u"creator"_s}}} << u"invalid-param"_s;
        QTest::newRow("unknown own code")
            << QJsonObject{{u"permissions"_s, QJsonArray{u"goods-delete"_s}}} << u"invalid-param"_s;
        QTest::newRow("unknown warehouse")
            << QJsonObject{{u"warehouse_ids"_s, QJsonArray{u"0123456789abcdef01234567"_s}}} << u"invalid-param"_s;
        QTest::newRow("areas unpaired") << QJsonObject{{u"area_ids"_s, QJsonArray{u"110000"_s}}} << u"invalid-param"_s;
        QTest::newRow("unknown area") << QJsonObject{{u"area_ids"_s, QJsonArray{u"999999"_s}},
            {u"area_names"_s, QJsonArray{u"无"_s}}}
                                      << u"invalid-param"_s;
        // 13900000001 is the mobile of 小王, who memberChecks saves before each row.
        QTest::newRow("mobile taken") << QJsonObject{{u"member_mobile"_s, u"13900000001"_s}} << u"conflict"_s;
        QTest::newRow("unknown member") << QJsonObject{{u"_id"_s, u"0123456789abcdef01234567"_s}} << u"not-found"_s;
        QTest::newRow("valid") << QJsonObject{{u"permissions"_s, QJsonArray{u"price"_s, u"query-orders-all"_s}},
            {u"area_ids"_s, QJsonArray{u"110000"_s}}, {u"area_names"_s, QJsonArray{u"北京市"_s}}}
                               << QString();
    }

    // The list holds the creator and 小王; a saved 小李 makes 3, and any refusal must leave it at 2.
    void memberChecks()
    {
        QFETCH(QJsonObject, change);
        QFETCH(QString, errCode);
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"boss"_s);
        co.ok(u"member/saveMember"_s, member(u"小王"_s, u"13900000001"_s));
        QJsonObject data = member(u"小李"_s, u"13900000002"_s);
        for (auto it = change.begin(); it != change.end(); ++it)
            data.insert(it.key(), it.value());
        const HttpAnswer a = co.call(u"member/saveMember"_s, data);
        QCOMPARE(a.errCode(), errCode);
        QCOMPARE(co.list(u"member/listMember"_s).size(), errCode.isEmpty() ? 3 : 2);
    }

    // The picker's compact rows: enabled members only, any member may read.
    void memberPicker()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"boss"_s);
        co.ok(u"member/saveMember"_s, member(u"小王"_s, u"13900000001"_s, {{u"password"_s, kPassword}}));
        co.ok(u"member/saveMember"_s, member(u"小停"_s, u"13900000002"_s, {{u"state"_s, 2}}));
        const QString token = b.login(u"13900000001"_s, kPassword);
        // 小王 is a plain member; the picker returns the creator and him, leaves out the disabled
        // 小停, and each row has only _id and member_name.
        const HttpAnswer a = b.call(u"member/listMember"_s, {{u"simple"_s, true}, {u"pageSize"_s, 100}}, co.id, token);
        QCOMPARE(a.errCode(), QString());
        const QJsonArray rows = a.json.value(u"data"_s).toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).toObject(),
            (QJsonObject{{u"_id"_s, rows.at(1).toObject().value(u"_id"_s)}, {u"member_name"_s, u"小王"_s}}));
        // The list page's filters.
        QCOMPARE(co.list(u"member/listMember"_s, {{u"state"_s, 2}}).size(), 1);
        QCOMPARE(co.list(u"member/listMember"_s, {{u"keyword"_s, u"0002"_s}})
                     .at(0)
                     .toObject()
                     .value(u"member_name"_s)
                     .toString(),
            u"小停"_s);
        // A member the administrator disables cannot work in the company,
        // from the very next call.
        co.ok(u"member/saveMember"_s, member(u"小王"_s, u"13900000001"_s,
                                             {{u"_id"_s, rows.at(1).toObject().value(u"_id"_s)}, {u"state"_s, 2}}));
        QCOMPARE(b.call(u"member/listMember"_s, {{u"simple"_s, true}}, co.id, token).errCode(), u"not-member"_s);
    }

    // Purchase prices reach only members allowed to see them, in every goods
    // read; saving goods one may not see the prices of keeps them.
    void priceVisibility_data()
    {
        // Each row gives codes for the member's role, codes held by the member directly, and
        // whether the purchase price (bid_price) should be visible.
        QTest::addColumn<QStringList>("roleCodes");
        QTest::addColumn<QStringList>("ownCodes");
        QTest::addColumn<bool>("seesBidPrice");
        // Holding "price" alone does not reveal the purchase price.
        QTest::newRow("no price codes") << QStringList{} << QStringList{u"price"_s} << false;
        QTest::newRow("own bid-price") << QStringList{} << QStringList{u"bid-price"_s} << true;
        QTest::newRow("role grants bid-price") << QStringList{u"bid-price"_s} << QStringList{} << true;
        // manage-admin is handed over as a role id, not as a code.
        QTest::newRow("administrator") << QStringList{u"manage-admin"_s} << QStringList{} << true;
    }

    void priceVisibility()
    {
        QFETCH(QStringList, roleCodes);
        QFETCH(QStringList, ownCodes);
        QFETCH(bool, seesBidPrice);
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"boss"_s);
        const QString category = co.ok(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"饮料"_s}}).toString();
        const QJsonObject sku{{u"unit"_s, u"瓶"_s}, {u"price"_s, 300}, {u"bid_price"_s, 180}, {u"code"_s, u"A-1"_s}};
        const QJsonObject goods{{u"name"_s, u"矿泉水"_s}, {u"code"_s, u"A-1"_s}, {u"cids"_s, QJsonArray{category}},
            {u"unit"_s, u"瓶"_s}, {u"sku_datas"_s, QJsonArray{sku}}};
        const QString goodsId = co.ok(u"goods/saveGoods"_s, goods).toString();
        QVERIFY(!goodsId.isEmpty());

        // manage-admin joins as a second role id; any other role codes are added to the 录入员 role
        // beside goods-query and goods-edit.
        QJsonArray roleIds;
        QStringList codes{u"goods-query"_s, u"goods-edit"_s};
        if (roleCodes.contains(u"manage-admin"_s))
            roleIds.append(u"manage-admin"_s);
        else
            codes += roleCodes;
        roleIds.append(makeRole(co, u"录入员"_s, codes));
        co.ok(u"member/saveMember"_s,
            member(u"小王"_s, u"13900000001"_s,
                {{u"role_ids"_s, roleIds}, {u"permissions"_s, QJsonArray::fromStringList(ownCodes)},
                    {u"password"_s, kPassword}}));
        const QString token = b.login(u"13900000001"_s, kPassword);

        const QList<QPair<QString, QJsonObject>> reads{
            {u"goods/list"_s, {}},
            {u"goods/list"_s, {{u"simple"_s, true}, {u"showStock"_s, true}}},
            {u"goods/getInfo"_s, {{u"goodsId"_s, goodsId}}},
            {u"goods/getGoodsByCode"_s, {{u"code"_s, u"A-1"_s}}},
        };
        QJsonObject seen;
        for (const auto &[action, data] : reads) {
            const HttpAnswer a = b.call(action, data, co.id, token);
            QCOMPARE(a.errCode(), QString());
            const QJsonValue d = a.json.value(u"data"_s);
            // List actions return arrays and are checked on their first row; after the loop, seen
            // holds the getGoodsByCode record that the edit below reuses.
            seen = d.isArray() ? d.toArray().at(0).toObject() : d.toObject();
            const QJsonValue top = seen.value(u"bid_price"_s);
            const QJsonValue inSku = seen.value(u"sku_datas"_s).toArray().at(0).toObject().value(u"bid_price"_s);
            // QJsonObject::value gives Undefined for a missing key, and isNull is false for
            // Undefined, so a hidden price has to be sent as an explicit null at both levels.
            QVERIFY2(seesBidPrice ? top.toDouble() == 180 : top.isNull(), qPrintable(action));
            QVERIFY2(seesBidPrice ? inSku.toDouble() == 180 : inSku.isNull(), qPrintable(action));
            QCOMPARE(seen.value(u"price"_s).toDouble(), 300.0); // the selling price stays
        }

        // Saving the goods as the editor showed it: the purchase price is kept
        // unless the member could see (and so send) it.
        QJsonObject edit = goods;
        edit.insert(u"goods_id"_s, goodsId);
        edit.insert(u"sku_datas"_s, seen.value(u"sku_datas"_s));
        QCOMPARE(b.call(u"goods/saveGoods"_s, edit, co.id, token).errCode(), QString());
        const QJsonObject stored = co.ok(u"goods/getInfo"_s, {{u"goodsId"_s, goodsId}}).toObject();
        QCOMPARE(stored.value(u"bid_price"_s).toDouble(), 180.0);
        QCOMPARE(stored.value(u"sku_datas"_s).toArray().at(0).toObject().value(u"bid_price"_s).toDouble(), 180.0);
    }
};

// Runs the slots under a QCoreApplication; the moc include below is required because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(TstMembers)
#include "tst_members.moc"
