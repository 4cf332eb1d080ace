/*
 * Checks the access rules against hand-built subjects. hasAdmin, hasPermission, hasRole and
 * hasDataPermission are compared with expected booleans. generateRoutes is checked by flattening
 * the route tree it returns into path strings, and applyPermission is checked on live buttons
 * inside a widget. The helpers member() and owner() build one company member; the owner differs
 * only in a uid equal to the company record's create_uid. Each test row edits its own copy of one
 * of them, so rows share no state. The route tests compare against the table from asyncRoutes and
 * also confirm that filtering leaves that input table unchanged.
 */
#include "client/base/access.h"
#include "client/base/routes.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

// Registers AccessSubject with the meta-type system so that QTest::addColumn<AccessSubject> and
// QFETCH can carry it in data-driven rows.
Q_DECLARE_METATYPE(mercavo::AccessSubject)

namespace {

// Builds a signed-in member of company c1 who is not its creator: uid u-member differs from
// create_uid u-owner, and the company role is plain member. permissions fills the granted codes.
// roleIds goes into the company record's role_ids array, which the role checks read, and this is
// separate from the roles list.
AccessSubject member(const QStringList &permissions = {}, const QStringList &roleIds = {})
{
    AccessSubject s;
    s.token = u"token"_s;
    s.uid = u"u-member"_s;
    s.companyId = u"c1"_s;
    // create_uid, role and role_ids are the company fields that the admin rows vary one at a time.
    s.companyInfo = QJsonObject{{u"create_uid"_s, u"u-owner"_s},
                                {u"role"_s, u"member"_s},
                                {u"role_ids"_s, QJsonArray::fromStringList(roleIds)}};
    s.roles = {u"member"_s};
    s.permissions = permissions;
    return s;
}

// This is the same member, except that the uid equals create_uid. admin_data expects hasAdmin to
// accept this subject even though it holds no codes.
AccessSubject owner()
{
    AccessSubject s = member();
    s.uid = u"u-owner"_s;
    return s;
}

// Full paths of the routes, depth first; "+" marks a kept quick action.
QStringList describe(const QList<RouteRecord> &routes, const QString &base = u"/"_s)
{
    QStringList out;
    for (const RouteRecord &r : routes) {
        // The joined path becomes the base for the children, so nested rows read as full paths
        // such as /sales/orders/orders-list.
        const QString path = joinRoutePath(base, r.path);
        out.append(path + (r.extLink ? u"+"_s : QString()));
        // Each subtree is appended right after its parent, which gives depth-first preorder; the
        // expected lists in routeFiltering_data follow this order.
        out += describe(r.children, path);
    }
    return out;
}

} // namespace

// QTest runs each slot that has a matching _data slot once per row of that slot.
class TestAccess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void admin_data();
    void admin();
    void permissionChecks_data();
    void permissionChecks();
    void roleChecks();
    void dataPermission();
    void administratorSeesEveryRoute();
    void routeFiltering_data();
    void routeFiltering();
    void permissionRemovesControl();
};

// These rows isolate each way of becoming administrator: being the creator (uid equals
// create_uid), having company role exactly creater, or having manager-admin among role_ids. The
// near misses fail: role creator, and creator as a role id. A missing token or company id fails
// even for the owner. The last row checks that an empty uid does not match an absent create_uid.
void TestAccess::admin_data()
{
    QTest::addColumn<AccessSubject>("subject");
    QTest::addColumn<bool>("admin");
    QTest::newRow("plain member") << member() << false;
    QTest::newRow("company creator") << owner() << true;
    AccessSubject creater = member();
    creater.companyInfo[u"role"_s] = u"creater"_s;
    QTest::newRow("role creater") << creater << true;
    AccessSubject creatorRole = member();
    creatorRole.companyInfo[u"role"_s] = u"creator"_s;
    QTest::newRow("role spelled creator is no admin") << creatorRole << false;
    QTest::newRow("manager-admin role id") << member({}, {u"sales"_s, u"manager-admin"_s}) << true;
    QTest::newRow("creator role id is no admin") << member({}, {u"creator"_s}) << false;
    AccessSubject signedOut = owner();
    signedOut.token.clear();
    QTest::newRow("no token") << signedOut << false;
    AccessSubject noCompany = owner();
    noCompany.companyId.clear();
    QTest::newRow("no company") << noCompany << false;
    AccessSubject noIds = member();
    noIds.uid.clear();
    noIds.companyInfo.remove(u"create_uid"_s);
    QTest::newRow("missing ids are not equal") << noIds << false;
}

// Both checks use the same expected flag, so each non-admin row also proves that the ungranted
// code is refused.
void TestAccess::admin()
{
    QFETCH(AccessSubject, subject);
    QFETCH(bool, admin);
    QCOMPARE(hasAdmin(subject), admin);
    // An administrator passes any code, including one nobody granted.
    QCOMPARE(hasPermission(subject, u"approve-orders-all"_s), admin);
}

// codes is a QVariant so that one column can feed either overload. For a member, empty text passes
// but an empty list fails; an empty list passes only for an admin. Without a company id, a real
// code fails while empty text still passes.
void TestAccess::permissionChecks_data()
{
    QTest::addColumn<AccessSubject>("subject");
    QTest::addColumn<QVariant>("codes"); // QString or QStringList
    QTest::addColumn<bool>("granted");
    const AccessSubject m = member({u"sales-orders-query"_s, u"goods-query"_s});
    AccessSubject noCompany = m;
    noCompany.companyId.clear();
    QTest::newRow("granted code") << m << QVariant(u"goods-query"_s) << true;
    QTest::newRow("missing code") << m << QVariant(u"goods-edit"_s) << false;
    QTest::newRow("any of a list") << m << QVariant(QStringList{u"goods-edit"_s, u"goods-query"_s}) << true;
    QTest::newRow("none of a list") << m << QVariant(QStringList{u"goods-edit"_s}) << false;
    QTest::newRow("empty text passes") << m << QVariant(QString()) << true;
    QTest::newRow("empty list fails") << m << QVariant(QStringList{}) << false;
    QTest::newRow("empty list passes an admin") << owner() << QVariant(QStringList{}) << true;
    QTest::newRow("no company: code fails") << noCompany << QVariant(u"goods-query"_s) << false;
    QTest::newRow("no company: empty text passes") << noCompany << QVariant(QString()) << true;
}

void TestAccess::permissionChecks()
{
    QFETCH(AccessSubject, subject);
    QFETCH(QVariant, codes);
    QFETCH(bool, granted);
    // The overload is chosen by the stored type. A QString variant also converts through
    // toStringList, so testing convertibility would send text rows to the list overload.
    const bool got = codes.metaType() == QMetaType::fromType<QStringList>()
        ? hasPermission(subject, codes.toStringList())
        : hasPermission(subject, codes.toString());
    QCOMPARE(got, granted);
}

void TestAccess::roleChecks()
{
    // Roles are read from the company record, not from the permission codes.
    const AccessSubject m = member({u"creator"_s}, {u"sales"_s});
    // sales is present in role_ids, while creator is only a permission code here, so hasRole must
    // reject creator.
    QVERIFY(hasRole(m, u"sales"_s));
    QVERIFY(!hasRole(m, u"creator"_s));
    // A list passes if any entry matches. An empty list fails while an empty string passes, which
    // is the same split as for permission codes.
    QVERIFY(hasRole(m, QStringList{u"creator"_s, u"sales"_s}));
    QVERIFY(!hasRole(m, QStringList{}));
    QVERIFY(hasRole(m, QString()));
    // The owner passes a role name that appears nowhere in the subject.
    QVERIFY(hasRole(owner(), u"anything"_s));
}

// Compares the id of a record's owner with the subject's uid; the owner also passes for other
// users' ids.
void TestAccess::dataPermission()
{
    AccessSubject m = member();
    QVERIFY(hasDataPermission(m, u"u-member"_s));
    QVERIFY(!hasDataPermission(m, u"u-other"_s));
    QVERIFY(hasDataPermission(owner(), u"u-other"_s));
    // With uid 42, the JSON number 42 matches, so the comparison bridges number and text. A null
    // JSON value matches nothing.
    m.uid = u"42"_s;
    QVERIFY(hasDataPermission(m, QJsonValue(42)));
    QVERIFY(!hasDataPermission(m, QJsonValue(43)));
    QVERIFY(!hasDataPermission(m, QJsonValue()));
    // An empty uid against an empty id is refused, so two missing values never count as the same
    // user.
    m.uid.clear();
    QVERIFY(!hasDataPermission(m, QString()));
}

void TestAccess::administratorSeesEveryRoute()
{
    const QList<RouteRecord> table = asyncRoutes(1);
    // Comparing flattened paths, including the + markers, shows that nothing is pruned or unmarked
    // for the owner.
    QCOMPARE(describe(generateRoutes(table, owner())), describe(table));
}

// Each expected list is the depth-first output of describe for the filtered asyncRoutes(123)
// table. The rows show that pages follow their own codes, that other groups appear only together
// with a surviving page, and that a + entry stays only when its code is granted or it needs none.
void TestAccess::routeFiltering_data()
{
    QTest::addColumn<AccessSubject>("subject");
    QTest::addColumn<QStringList>("expected");
    // The report group asks for an empty list of codes: everyone gets it,
    // without its page unless a report code is granted. The catch-all stays.
    QTest::newRow("nothing granted") << member() << QStringList{u"/report"_s, u"/*"_s};

    // With only the orders query code, orders-list appears with no + entry. The refund and prepare
    // detail pages still appear.
    QTest::newRow("query without create drops the quick action")
        << member({u"sales-orders-query"_s})
        << QStringList{u"/sales"_s,
                       u"/sales/orders/orders-list"_s,
                       u"/sales/orders/orders-detail/:ordersId"_s,
                       u"/sales/orders/refund-detail/:ordersId"_s,
                       u"/sales/orders/prepare-detail/:ordersId"_s,
                       u"/report"_s,
                       u"/*"_s};

    // The refund codes bring back refund-list marked + together with refund-create. orders-list is
    // absent because its code is not granted, while the detail pages stay.
    QTest::newRow("create keeps it")
        << member({u"sales-refund-query"_s, u"sales-refund-create"_s})
        << QStringList{u"/sales"_s,
                       u"/sales/orders/orders-detail/:ordersId"_s,
                       u"/sales/orders/refund-list+"_s,
                       u"/sales/orders/refund-create"_s,
                       u"/sales/orders/refund-detail/:ordersId"_s,
                       u"/sales/orders/prepare-detail/:ordersId"_s,
                       u"/report"_s,
                       u"/*"_s};

    QTest::newRow("quick action needing no code")
        << member({u"store-query"_s})
        << QStringList{u"/store"_s, u"/store/store-list+"_s, u"/report"_s, u"/*"_s};

    // stock-warehouse opens the stock group with warehouse-list and one detail page.
    QTest::newRow("open page inside a granted group")
        << member({u"stock-warehouse"_s})
        << QStringList{u"/stock"_s, u"/stock/warehouse-list"_s, u"/stock/stock-orders-detail/:ordersId"_s,
                       u"/report"_s, u"/*"_s};

    // The creator role id opens the basic settings pages without any of their codes being granted,
    // and sales-report adds the report page. creator as a role id is still not admin (see
    // admin_data), so the other groups stay hidden.
    QTest::newRow("creator role id opens the settings group")
        << member({u"sales-report"_s}, {u"creator"_s})
        << QStringList{u"/report"_s,
                       u"/report/sales/report-index"_s,
                       u"/basic"_s,
                       u"/basic/member/member-list"_s,
                       u"/basic/member/member-create"_s,
                       u"/basic/member/role-list"_s,
                       u"/basic/member/role-detail/:roleId"_s,
                       u"/basic/company/companyInfo"_s,
                       u"/basic/printer/printer-list"_s,
                       u"/*"_s};

    // Without a company id, neither the granted code nor the role id opens anything beyond the
    // report group and the catch-all.
    AccessSubject noCompany = member({u"sales-orders-query"_s}, {u"creator"_s});
    noCompany.companyId.clear();
    QTest::newRow("no company") << noCompany << QStringList{u"/report"_s, u"/*"_s};
}

void TestAccess::routeFiltering()
{
    QFETCH(AccessSubject, subject);
    QFETCH(QStringList, expected);
    const QList<RouteRecord> table = asyncRoutes(123);
    // Snapshotting before filtering catches a generateRoutes that prunes children in place on its
    // input.
    const QStringList before = describe(table);
    QCOMPARE(describe(generateRoutes(table, subject)), expected);
    QCOMPARE(describe(table), before); // the table itself is left alone
}

// applyPermission returns whether the check passed. A refused control is hidden immediately and
// removed later through deferred deletion.
void TestAccess::permissionRemovesControl()
{
    QWidget page;
    auto *create = new QPushButton(u"新增"_s, &page);
    create->setObjectName(u"create"_s);
    auto *query = new QPushButton(u"查询"_s, &page);
    query->setObjectName(u"query"_s);
    // The page is shown because isVisible is true only when the widget and all its ancestors are
    // visible; on a hidden page, the query check would fail.
    page.show();
    const AccessSubject m = member({u"goods-query"_s});

    QVERIFY(!applyPermission(create, u"goods-edit"_s, m));
    QVERIFY(applyPermission(query, QStringList{u"goods-edit"_s, u"goods-query"_s}, m));
    QVERIFY(!create->isVisible());
    // Runs pending deleteLater calls so that findChild can confirm the refused button left the
    // page and was not merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!page.findChild<QPushButton *>(u"create"_s));
    QVERIFY(page.findChild<QPushButton *>(u"query"_s));
    QVERIFY(query->isVisible());
    // A null widget yields false even though the code is granted.
    QVERIFY(!applyPermission(nullptr, u"goods-query"_s, m));
}


// QTEST_MAIN is used because the last test builds widgets, which need a QApplication; the other
// test files use the GUI-less main.
QTEST_MAIN(TestAccess)
#include "tst_access.moc"
