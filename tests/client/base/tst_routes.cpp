/*
 * Cross-checks the route tables, the permission catalogue and the header search index with Qt
 * Test. collectCodes walks a route tree to gather every permission code that its routes and
 * external links check. routeCodesAreKnown requires each such code to appear in a catalogue menu
 * or in a short allow-list. tableShape pins the order, redirects and guards of the constant and
 * async routes. catalogueIsConsistent fixes the exact sets of dangling menu ids, unlabelled codes
 * and codes outside any menu, and searchEntries checks which routes headerSearchEntries turns into
 * destinations and how it joins their paths and titles.
 */
#include "client/base/fuzzysearch.h"
#include "client/base/permissioncatalogue.h"
#include "client/base/routes.h"

#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {

// Depth-first walk that adds the codes of each route's meta and, when an external link is present,
// of that link, then recurses into the children. Codes only accumulate, and the QSet collapses
// duplicates.
void collectCodes(const QList<RouteRecord> &routes, QSet<QString> &codes)
{
    for (const RouteRecord &r : routes) {
        // An unset permissions optional contributes nothing, just like an empty list.
        for (const QString &c : r.meta.permissions.value_or(QStringList()))
            codes.insert(c);
        if (r.extLink)
            for (const QString &c : r.extLink->permissions.value_or(QStringList()))
                codes.insert(c);
        // The recursion means codes on nested pages are checked too, not only those on top-level
        // groups.
        collectCodes(r.children, codes);
    }
}

} // namespace

class TestRoutes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableShape();
    void routeCodesAreKnown();
    void catalogueIsConsistent();
    void searchEntries();
};

void TestRoutes::tableShape()
{
    QStringList constant;
    for (const RouteRecord &r : constantRoutes())
        constant.append(r.path);
    // The exact order matters: "/" must come last, because the next line takes the home route from
    // the end.
    QCOMPARE(constant, (QStringList{u"/redirect"_s, u"/login"_s, u"/auth-redirect"_s, u"/404"_s, u"/401"_s, u"/"_s}));
    const RouteRecord home = constantRoutes().last();
    QCOMPARE(home.redirect, u"/dashboard"_s);
    // The root has exactly one child, and that child is marked affix.
    QCOMPARE(home.children.size(), 1);
    QVERIFY(home.children.first().meta.affix);

    // A fixed value is passed in so the quick-action URL checked below is predictable.
    const QList<RouteRecord> routes = asyncRoutes(1700000000123);
    QStringList menu;
    for (const RouteRecord &r : routes)
        menu.append(r.meta.title.isEmpty() ? r.path : r.meta.title);
    QCOMPARE(menu, (QStringList{u"销售"_s, u"商品"_s, u"进货"_s, u"库存"_s, u"客户"_s, u"财务"_s, u"报表"_s,
                                u"设置"_s, u"*"_s}));
    // The catch-all route is last, redirects to /404 and is hidden.
    QCOMPARE(routes.last().redirect, u"/404"_s);
    QVERIFY(routes.last().hidden);

    // The sales order quick action carries the time the table was built.
    const RouteRecord &salesList = routes.first().children.first();
    QVERIFY(salesList.extLink);
    // The value given to asyncRoutes appears verbatim as the t= query parameter.
    QCOMPARE(salesList.extLink->url, u"/sales/orders/orders-create?t=1700000000123"_s);
    QCOMPARE(salesList.extLink->title, u"销售开单"_s);

    // Groups are guarded by codes, except the settings group (by role) and
    // the report group (an empty list: open).
    for (const RouteRecord &g : routes.mid(0, routes.size() - 1)) {
        // mid(0, size - 1) drops the trailing catch-all route, which has no Layout component or
        // guard. Every other group uses Layout.
        QCOMPARE(g.component, u"Layout"_s);
        if (g.meta.title == u"设置"_s) {
            // The settings group is guarded by a role list, and each of its children must carry
            // the same list.
            QCOMPARE(g.meta.roles, std::optional<QStringList>(QStringList{u"creator"_s}));
            for (const RouteRecord &c : g.children)
                QCOMPARE(c.meta.roles, g.meta.roles);
        } else {
            // Every other group must have the permissions optional set. On failure the message
            // names the group's path.
            QVERIFY2(g.meta.permissions, qPrintable(g.path));
            // The code list is empty exactly for the report group, so any other group with an
            // empty list fails here.
            QCOMPARE(g.meta.permissions->isEmpty(), g.meta.title == u"报表"_s);
        }
    }
}

// Builds the known set from the allow-list plus every menu's codes, then gathers every code the
// async routes use. The failure message names the first code that is not known.
void TestRoutes::routeCodesAreKnown()
{
    // Every code a route checks is one the role editor offers, or one of the
    // few codes the back end grants without the catalogue offering them.
    QSet<QString> known{u"goods-props-query"_s, u"sales-prepare-query"_s, u"sales-prepare-create"_s,
                        u"purchase-orders-refund-query"_s, u"purchase-orders-refund-create"_s};
    for (const catalogue::PermissionMenu &m : catalogue::menus())
        for (const QString &c : m.permission)
            known.insert(c);
    QSet<QString> used;
    collectCodes(asyncRoutes(0), used);
    for (const QString &c : used)
        QVERIFY2(known.contains(c), qPrintable(c));
}

// A single pass over the menus rejects repeated menu ids and any code that appears in two menus,
// and it records codes that have no function entry. A second pass over the modules checks how
// modules reference menus.
void TestRoutes::catalogueIsConsistent()
{
    using namespace catalogue;
    QSet<QString> skipped, unlabelled, menuCodes, menuIds;
    for (const PermissionMenu &m : menus()) {
        QVERIFY2(!menuIds.contains(m.menuId), qPrintable(m.menuId));
        menuIds.insert(m.menuId);
        for (const QString &c : m.permission) {
            QVERIFY2(!menuCodes.contains(c), qPrintable(c));
            menuCodes.insert(c);
            // Codes that have a menu but no function entry (and so no label) are collected and
            // compared below.
            if (!findFunction(c))
                unlabelled.insert(c);
        }
    }
    // Sums menusOf over all modules. Equality with menus().size() is the count check behind the
    // "every menu sits in a module" comment.
    int reachable = 0;
    for (const PermissionModule &mod : modules()) {
        for (const QString &id : mod.children)
            if (!findMenu(id))
                skipped.insert(id);
        reachable += int(menusOf(mod).size());
    }
    QCOMPARE(reachable, int(menus().size())); // every menu sits in a module
    // Exact set comparisons: adding a menu for one of these ids, or removing one, changes the
    // expected set here.
    QCOMPARE(skipped, (QSet<QString>{u"m-sales-orders-list"_s, u"m-goods-edit"_s, u"m-purchase-orders-list"_s,
                                     u"m-stock-goods"_s, u"m-store-list"_s}));
    QCOMPARE(unlabelled,
             (QSet<QString>{u"sales-refund-query-all"_s, u"purchase-refund-query-all"_s, u"store-query-all"_s}));
    QSet<QString> outside;
    // Functions whose code belongs to no menu.
    for (const PermissionFunction &f : functions())
        if (!menuCodes.contains(f.code))
            outside.insert(f.code);
    QCOMPARE(outside, (QSet<QString>{u"purchase-orders-export"_s, u"stock-into-query"_s,
                                     u"stock-invetak-approve"_s, u"stock-transfer-approve"_s}));
    // Spot checks dereference the lookup results directly, so they rely on these ids existing.
    QCOMPARE(findMenu(u"m-supplier-list"_s)->name, u"供 应 商"_s);
    QCOMPARE(findFunction(u"goods-edit"_s)->name, u"新增/编辑"_s);
}

void TestRoutes::searchEntries()
{
    // The index is built from the constant and async routes together, so the home child comes
    // first.
    const QList<HeaderSearchEntry> entries = headerSearchEntries(constantRoutes() + asyncRoutes(0));
    QVERIFY(entries.size() > 10);
    QCOMPARE(entries[0].path, u"/dashboard"_s);
    QCOMPARE(entries[0].titles, QStringList{u"主页"_s});
    QCOMPARE(entries[1].path, u"/sales"_s);
    QCOMPARE(entries[2].path, u"/sales/orders/orders-list"_s);
    // label() joins the route's titles from group to page with " > ".
    QCOMPARE(entries[2].label(), u"销售 > 销售订单"_s);
    for (const HeaderSearchEntry &e : entries) {
        // Hidden routes (entry pages, detail pages, sign-in, 404) are not offered.
        QVERIFY2(!e.path.contains(u"create"_s) || e.path == u"/store/store-create"_s, qPrintable(e.path));
        // Paths with a ":" parameter never appear as destinations.
        QVERIFY2(!e.path.contains(u":"_s), qPrintable(e.path));
        QVERIFY(!e.path.startsWith(u"/login"_s) && e.path != u"/404"_s);
    }

    // A hand-built group with redirect noRedirect and one relative child shows how paths are
    // joined with "/" and how titles accumulate, parent first.
    RouteRecord group;
    group.path = u"/g"_s;
    group.redirect = u"noRedirect"_s;
    group.meta.title = u"组"_s;
    RouteRecord child;
    child.path = u"page"_s;
    child.meta.title = u"页"_s;
    group.children = {child};
    const QList<HeaderSearchEntry> own = headerSearchEntries({group});
    QCOMPARE(own.size(), 1); // the group itself is not a destination
    QCOMPARE(own[0].path, u"/g/page"_s);
    QCOMPARE(own[0].titles, (QStringList{u"组"_s, u"页"_s}));
}

QTEST_GUILESS_MAIN(TestRoutes)
#include "tst_routes.moc"
