// The main layout on the offscreen platform, with a real store over a
// temporary key-value file, the real router and route table, and no back end.
#include "client/base/access.h"
#include "client/base/routes.h"
#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/layout/appmain.h"
#include "client/layout/dashboard.h"
#include "client/layout/layout.h"
#include "client/layout/menuentries.h"
#include "client/layout/navbar.h"
#include "client/layout/rightpanel.h"
#include "client/layout/settings.h"
#include "client/layout/sidebar.h"
#include "client/layout/tagsview.h"
#include "client/layout/theming.h"
#include "client/nav/pageregistry.h"
#include "client/pages/frame/simplepages.h"
#include "client/state/keyvaluestore.h"
#include "client/state/store.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {

// Builds a route whose name and meta title are both the title; children are moved in, and an empty
// icon means none.
RouteRecord route(const QString &path, const QString &title, const QString &icon = {}, bool hidden = false,
    QList<RouteRecord> children = {})
{
    RouteRecord r;
    r.path = path;
    r.name = title;
    r.meta.title = title;
    r.meta.icon = icon;
    r.hidden = hidden;
    r.children = std::move(children);
    return r;
}

// "title>path[icon]" per item; submenus as "title{...}".
QString describe(const QList<MenuEntry> &entries)
{
    // Flattens a menu into one line so each case compares as a single string; submenus recurse
    // inside braces.
    QStringList out;
    for (const auto &e : entries) {
        if (e.kind == MenuEntry::Submenu)
            out << e.title + u'{' + describe(e.children) + u'}';
        else
            out << e.title + u'>' + e.path + (e.icon.isEmpty() ? QString() : u'[' + e.icon + u']')
                    + (e.extLink ? u"+"_s + e.extLink->title : QString());
    }
    return out.join(u", "_s);
}

// Every page is a plain labelled widget except the real dashboard and the
// real refresh redirect.
struct Fixture {
    // Declared first, so destroyed last: the key-value file outlives every store built on it, and
    // the directory stays the same across boot calls, which is what lets settings survive a
    // restart.
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> kv;
    std::unique_ptr<Store> store;
    std::unique_ptr<Router> router;
    PageRegistry pages;
    AppContext ctx;
    // Declared last, so destroyed first, before the context, router and store it was built from.
    std::unique_ptr<Layout> layout;

    Fixture() { boot(); }

    // Builds store and router from what the key-value file holds, like a
    // start of the client.
    void boot()
    {
        // Teardown goes layout, router, store, so nothing is left holding a pointer to an object
        // already gone, and the store is gone before its key-value store is replaced.
        layout.reset();
        router.reset();
        store.reset();
        // Reopened on the same directory, so values written during the previous boot, such as
        // sidebarStatus or size, are read back.
        kv = std::make_unique<KeyValueStore>(dir.path());
        store = std::make_unique<Store>(*kv, constantRoutes());
        router = std::make_unique<Router>(constantRoutes(), store->siteSettings().title);
        // The admin subject's user id u1 matches the company's create_uid, and its role list holds
        // creater.
        AccessSubject admin{u"tok"_s, u"u1"_s, u"c1"_s,
            QJsonObject{{u"create_uid"_s, u"u1"_s}, {u"name"_s, u"星河商贸"_s}}, {u"creater"_s}, {}};
        // generateRoutes turns the async route table into this subject's routes; the result feeds
        // both the sidebar, through the permission store, and the router, so pushes to those paths
        // resolve.
        const auto mine = generateRoutes(asyncRoutes(Router::startTimeMs()), admin);
        store->permission().setRoutes(mine);
        store->user().setName(u"王小明"_s);
        store->user().setCompanyInfo(admin.companyInfo);
        router->addRoutes(mine);
        // A fresh registry, so factories added during an earlier boot or by a test do not linger.
        pages = PageRegistry();
        // Any component with no factory becomes a label named after the component, which lets
        // tests identify the current page by objectName.
        pages.setFallback([](AppContext &, const RouteMatch &r, QWidget *parent) -> QWidget * {
            auto *page = new QLabel(r.component(), parent);
            page->setObjectName(r.component());
            return page;
        });
        // The Redirect component gets the real RedirectPage rather than a label.
        pages.add(u"Redirect"_s, [](AppContext &c, const RouteMatch &r, QWidget *parent) -> QWidget * {
            return new RedirectPage(c, r, parent);
        });
        registerLayoutPages(pages);
        // The context stores raw pointers into this fixture, so it is rebuilt on every boot
        // together with what it points to.
        ctx = AppContext{store.get(), nullptr, router.get(), nullptr, &pages, nullptr, {}};
        // Starts at the root path before any layout exists, so a mounted layout opens on the home
        // page.
        router->push(u"/"_s);
    }

    // Each call replaces the previous layout; the default 1280 by 800 keeps the sidebar open at
    // full width, as collapseSurvivesRestart expects.
    Layout &mount(QSize size = {1280, 800})
    {
        layout = std::make_unique<Layout>(ctx);
        layout->resize(size);
        layout->show();
        return *layout;
    }

    void go(const QString &location)
    {
        router->push(location);
        // Processing events lets queued reactions to the route change, such as tab and page
        // updates, land before the caller checks them.
        QCoreApplication::processEvents();
    }

    QStringList tabTitles() const
    {
        QStringList out;
        // Titles come back in strip order.
        for (auto *t : layout->tagsView()->tabs())
            out << t->title();
        return out;
    }

    // Opens a tab's menu with a right click and clicks the entry.
    void tabMenu(const QString &path, const QString &entry)
    {
        auto *tab = layout->tagsView()->tabFor(path);
        QVERIFY2(tab, qPrintable(path));
        // A right press opens the tab's context menu.
        QTest::mousePress(tab, Qt::RightButton);
        QMenu *menu = layout->tagsView()->menu();
        QVERIFY(menu && menu->isVisible());
        QAction *chosen = nullptr;
        for (auto *a : menu->actions())
            if (a->text() == entry)
                chosen = a;
        QVERIFY2(chosen, qPrintable(entry));
        // The click lands on the centre of the action's rectangle, as a user's would.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        // The short wait lets the menu close and any navigation it starts run.
        QTest::qWait(20);
    }
};

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void menuEntries_data();
    void menuEntries();
    void breadcrumb_data();
    void breadcrumb();
    void menuFromUserRoutes();
    void collapseSurvivesRestart();
    void collapsedMenuOffersQuickActions_data();
    void collapsedMenuOffersQuickActions();
    void tabsFollowRoutes();
    void tabMenuClosesButKeepsFixedTab();
    void closingCurrentTabMovesToLast();
    void currentTabScrolledIntoView();
    void keptAlivePages();
    void navigationStartsAtTop();
    void headerSearch_data();
    void headerSearch();
    void headerSearchClosesOnPressElsewhere();
    void themeChangeRecoloursStyleSheet();
    void sizeChoicePersistsAndRebuildsPage();
    void narrowWindowIsMobile();
    void errorLogButtonFollowsLog();
    void settingsSwitches();
    void renderPng();
};

void TestLayout::menuEntries_data()
{
    QTest::addColumn<QList<RouteRecord>>("routes");
    QTest::addColumn<QString>("expected");

    // A group is a route with component Layout and the goods icon, which its single visible child
    // takes when it has none of its own.
    auto group = [](const QString &path, const QString &title, QList<RouteRecord> children) {
        RouteRecord g = route(path, title, u"el-icon-goods"_s);
        g.component = u"Layout"_s;
        g.children = std::move(children);
        return g;
    };
    // The hidden login route gives no entry; X, the lone visible child of A, stands in for it with
    // the joined path /a/x.
    QTest::newRow("hidden routes give nothing")
        << QList<RouteRecord>{route(u"/login"_s, u"登录"_s, {}, true), group(u"/a"_s, u"A"_s, {route(u"x"_s, u"X"_s)})}
        << u"X>/a/x[el-icon-goods]"_s;
    QTest::newRow("one visible child stands for its group, own icon first") << QList<RouteRecord>{group(
        u"/a"_s, u"A"_s, {route(u"x"_s, u"X"_s, u"el-icon-user"_s), route(u"y"_s, u"Y"_s, {}, true)})}
                                                                            << u"X>/a/x[el-icon-user]"_s;
    QTest::newRow("no visible child: the group itself")
        << QList<RouteRecord>{group(u"/a"_s, u"A"_s, {route(u"x"_s, u"X"_s, {}, true)})} << u"A>/a[el-icon-goods]"_s;
    // A child path that starts with a slash is kept as written; a relative one is joined to the
    // group path.
    QTest::newRow("two visible children make a submenu")
        << QList<RouteRecord>{group(u"/a"_s, u"A"_s, {route(u"x"_s, u"X"_s), route(u"/b/y"_s, u"Y"_s)})}
        << u"A{X>/a/x, Y>/b/y}"_s;
    // N has two children, so A keeps a submenu even though N is its only child.
    QTest::newRow("a lone child with children of its own stays a submenu") << QList<RouteRecord>{group(
        u"/a"_s, u"A"_s, {group(u"n"_s, u"N"_s, {route(u"p"_s, u"P"_s), route(u"q"_s, u"Q"_s)})})}
                                                                           << u"A{N{P>/a/n/p, Q>/a/n/q}}"_s;
    // extLink is the quick action, shown in the description after the plus sign.
    RouteRecord withLink = route(u"list"_s, u"L"_s);
    withLink.extLink = RouteLink{u"新增"_s, u"el-icon-plus"_s, u"/a/create"_s, {}};
    QTest::newRow("quick action travels with the single item")
        << QList<RouteRecord>{group(u"/a"_s, u"A"_s, {withLink})} << u"L>/a/list[el-icon-goods]+新增"_s;
}

void TestLayout::menuEntries()
{
    QFETCH(QList<RouteRecord>, routes);
    QFETCH(QString, expected);
    // buildMenu works on plain route records, so no fixture is needed.
    QCOMPARE(describe(buildMenu(routes)), expected);
}

void TestLayout::breadcrumb_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");
    // Every trail starts with a link to /dashboard.
    QTest::newRow("home") << u"/"_s << u"工作台>/dashboard | 主页"_s;
    // The query string is not part of the trail; the group links to its redirect target and the
    // last item has no link.
    QTest::newRow("group links to its redirect, page is plain")
        << u"/sales/orders/orders-list?x=1"_s << u"工作台>/dashboard | 销售>/sales/orders/orders-list | 销售订单"_s;
    QTest::newRow("detail page") << u"/sales/orders/orders-detail/abc"_s
                                 << u"工作台>/dashboard | 销售>/sales/orders/orders-list | 销售单详情"_s;
    QTest::newRow("group without redirect links to its path")
        << u"/report/sales/report-index"_s << u"工作台>/dashboard | 报表>/report | 报表"_s;
}

void TestLayout::breadcrumb()
{
    QFETCH(QString, location);
    QFETCH(QString, expected);
    Fixture f;
    QStringList got;
    for (const auto &item : breadcrumbFor(f.router->resolve(location)))
        got << item.title + (item.link.isEmpty() ? QString() : u'>' + item.link);
    QCOMPARE(got.join(u" | "_s), expected);
    // fillParams puts values in for :id and for :path(.*), dropping the pattern, and the slash
    // inside x/y stays as it is.
    QCOMPARE(fillParams(u"/a/:id/b/:path(.*)"_s, {{u"id"_s, u"7"_s}, {u"path"_s, u"x/y"_s}}), u"/a/7/b/x/y"_s);
}

void TestLayout::menuFromUserRoutes()
{
    Fixture f;
    // A clerk who may query sales orders but not create them.
    AccessSubject clerk{u"tok"_s, u"u2"_s, u"c1"_s, QJsonObject{{u"create_uid"_s, u"u1"_s}}, {u"member"_s},
        {u"sales-orders-query"_s, u"goods-query"_s, u"goods-edit"_s}};
    // Replaces the admin's routes before mount, so the sidebar is built from the clerk's.
    f.store->permission().setRoutes(generateRoutes(asyncRoutes(1), clerk));
    auto &layout = f.mount();
    auto *sidebar = layout.sidebar();
    QStringList top;
    for (auto *r : sidebar->rows())
        if (r->depth() == 0)
            top << r->title();
    // Groups with one visible page show as that page at depth 0, so the clerk's sales menu is just
    // its order list.
    QCOMPARE(top, (QStringList{u"主页"_s, u"销售订单"_s, u"商品列表"_s, u"报表"_s}));
    // The query right alone gives the order row no quick action, while goods-edit gives the goods
    // row one.
    QVERIFY(!sidebar->rowFor(u"销售订单"_s)->quickAction());
    QCOMPARE(sidebar->rowFor(u"商品列表"_s)->quickAction()->toolTip(), u"新增商品"_s);
    // Home is active because boot pushed the root path.
    QVERIFY(sidebar->rowFor(u"主页"_s)->isActive());

    // Items navigate, quick actions go to their own address.
    QTest::mouseClick(sidebar->rowFor(u"销售订单"_s), Qt::LeftButton);
    QCOMPARE(f.router->currentRoute().path, u"/sales/orders/orders-list"_s);
    QVERIFY(sidebar->rowFor(u"销售订单"_s)->isActive());
    QTest::mouseClick(sidebar->rowFor(u"商品列表"_s)->quickAction(), Qt::LeftButton);
    QCOMPARE(f.router->currentRoute().path, u"/goods/goods-create"_s);
}

void TestLayout::collapseSurvivesRestart()
{
    Fixture f;
    auto &layout = f.mount();
    QCOMPARE(layout.sidebar()->width(), Sidebar::openWidth);
    QTest::mouseClick(layout.navbar()->findChild<QToolButton *>(u"hamburger"_s), Qt::LeftButton);
    QVERIFY(layout.sidebar()->isCollapsed());
    // Collapsed is stored as "0" under sidebarStatus in the key-value file, and opened as "1".
    QCOMPARE(f.kv->value(u"sidebarStatus"_s), u"0"_s);
    // Collapsed groups show only their icons.
    QVERIFY(!layout.sidebar()->rowFor(u"销售"_s)->findChild<QLabel *>(u"menuText"_s)->isVisible());

    // A second boot over the same file restores the collapsed state before the new layout mounts.
    f.boot();
    auto &again = f.mount();
    QVERIFY(again.sidebar()->isCollapsed());
    // Collapsed, the sidebar is exactly one row's collapsed width.
    QCOMPARE(again.sidebar()->width(), MenuRow::collapsedWidth);
    QTest::mouseClick(again.navbar()->findChild<QToolButton *>(u"hamburger"_s), Qt::LeftButton);
    QCOMPARE(f.kv->value(u"sidebarStatus"_s), u"1"_s);
    QVERIFY(!again.sidebar()->isCollapsed());
}

// clerk selects the clerk's routes; row is the collapsed row to click, action the pop-up entry to
// pick, and path where that should lead.
void TestLayout::collapsedMenuOffersQuickActions_data()
{
    QTest::addColumn<bool>("clerk");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("path");
    QTest::newRow("submenu pop-up") << false << u"销售"_s << u"销售开单"_s << u"/sales/orders/orders-create"_s;
    // A clerk's goods menu is a single item: its pop-up holds the item and the action.
    QTest::newRow("single item") << true << u"商品列表"_s << u"新增商品"_s << u"/goods/goods-create"_s;
    QTest::newRow("single item itself") << true << u"商品列表"_s << u"商品列表"_s << u"/goods/goods-list"_s;
}

void TestLayout::collapsedMenuOffersQuickActions()
{
    QFETCH(bool, clerk);
    QFETCH(QString, row);
    QFETCH(QString, action);
    QFETCH(QString, path);
    Fixture f;
    if (clerk) {
        AccessSubject subject{u"tok"_s, u"u2"_s, u"c1"_s, QJsonObject{{u"create_uid"_s, u"u1"_s}}, {u"member"_s},
            {u"sales-orders-query"_s, u"goods-query"_s, u"goods-edit"_s}};
        f.store->permission().setRoutes(generateRoutes(asyncRoutes(1), subject));
    }
    auto &layout = f.mount();
    // Collapsing through the store, not the hamburger, is enough for the sidebar to follow.
    f.store->app().toggleSidebar();
    QVERIFY(layout.sidebar()->isCollapsed());
    // A click on a collapsed row opens the sidebarPopup menu.
    QTest::mouseClick(layout.sidebar()->rowFor(row), Qt::LeftButton);
    auto *popup = layout.sidebar()->findChild<QMenu *>(u"sidebarPopup"_s);
    QVERIFY(popup && popup->isVisible());
    QAction *chosen = nullptr;
    for (auto *a : popup->actions())
        if (a->text() == action)
            chosen = a;
    QVERIFY2(chosen, qPrintable(action));
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(chosen).center());
    // QTRY because the navigation may follow only after the pop-up has closed.
    QTRY_COMPARE(f.router->currentRoute().path, path);
}

void TestLayout::tabsFollowRoutes()
{
    Fixture f;
    f.mount();
    QCOMPARE(f.tabTitles(), (QStringList{u"主页"_s}));
    // The home tab is fixed and has no close button.
    QVERIFY(!f.layout->tagsView()->tabFor(u"/dashboard"_s)->closeButton());

    f.go(u"/sales/orders/orders-detail/a1"_s);
    f.go(u"/sales/orders/orders-detail/b2"_s);
    f.go(u"/sales/orders/orders-list?state=1"_s);
    // Detail pages with different ids get their own tabs, while the list with a new query reuses
    // its tab, so four tabs result.
    f.go(u"/sales/orders/orders-list?state=2"_s);
    QCOMPARE(f.tabTitles(), (QStringList{u"主页"_s, u"销售单详情"_s, u"销售单详情"_s, u"销售订单"_s}));
    // The list's visited entry holds the latest full path, with state=2.
    QCOMPARE(f.store->tagsView().findVisited(u"/sales/orders/orders-list"_s)->fullPath,
        u"/sales/orders/orders-list?state=2"_s);
    QVERIFY(f.layout->tagsView()->tabFor(u"/sales/orders/orders-list"_s)->isActive());

    // A click on a tab goes to its stored address.
    QTest::mouseClick(f.layout->tagsView()->tabFor(u"/sales/orders/orders-detail/a1"_s), Qt::LeftButton);
    // Clicking the tab restores the full path it stored.
    QCOMPARE(f.router->currentRoute().fullPath, u"/sales/orders/orders-detail/a1"_s);
}

void TestLayout::tabMenuClosesButKeepsFixedTab()
{
    Fixture f;
    f.mount();
    f.go(u"/sales/orders/orders-list"_s);
    f.go(u"/goods/goods-list"_s);
    f.go(u"/store/store-list"_s);

    // The fixed tab's menu has no "关闭当前".
    QTest::mousePress(f.layout->tagsView()->tabFor(u"/dashboard"_s), Qt::RightButton);
    QStringList entries;
    for (auto *a : f.layout->tagsView()->menu()->actions())
        entries << a->text();
    QCOMPARE(entries, (QStringList{u"刷新"_s, u"关闭其他"_s, u"关闭全部"_s}));
    // The menu is closed by hand before tabMenu opens another.
    f.layout->tagsView()->menu()->close();

    f.tabMenu(u"/goods/goods-list"_s, u"关闭其他"_s);
    // Close others keeps the fixed tab and the chosen one and moves to the chosen one.
    QTRY_COMPARE(f.tabTitles(), (QStringList{u"主页"_s, u"商品列表"_s}));
    QCOMPARE(f.router->currentRoute().path, u"/goods/goods-list"_s);
    // Afterwards only GoodsList is cached.
    QCOMPARE(f.store->cachedViews(), (QStringList{u"GoodsList"_s}));

    f.go(u"/store/store-list"_s);
    f.tabMenu(u"/store/store-list"_s, u"关闭全部"_s);
    QTRY_COMPARE(f.tabTitles(), (QStringList{u"主页"_s}));
    // Close all lands on the dashboard.
    QCOMPARE(f.router->currentRoute().path, u"/dashboard"_s);
    // Only the page landed on is remembered again.
    QCOMPARE(f.store->cachedViews(), (QStringList{u"主页"_s}));

    f.tabMenu(u"/dashboard"_s, u"关闭其他"_s);
    // Close others from the fixed tab leaves it alone in the strip.
    QTRY_COMPARE(f.tabTitles(), (QStringList{u"主页"_s}));
}

void TestLayout::closingCurrentTabMovesToLast()
{
    Fixture f;
    f.mount();
    f.go(u"/sales/orders/orders-list"_s);
    f.go(u"/goods/goods-list?page=3"_s);
    f.go(u"/store/store-list"_s);

    // Closing a tab that is not current stays where we are.
    QTest::mouseClick(f.layout->tagsView()->tabFor(u"/sales/orders/orders-list"_s)->closeButton(), Qt::LeftButton);
    QTRY_COMPARE(f.tabTitles(), (QStringList{u"主页"_s, u"商品列表"_s, u"客户列表"_s}));
    QCOMPARE(f.router->currentRoute().path, u"/store/store-list"_s);

    // The current, last tab: on to the new last one, with its query.
    QTest::mouseClick(f.layout->tagsView()->tabFor(u"/store/store-list"_s)->closeButton(), Qt::LeftButton);
    QTRY_COMPARE(f.router->currentRoute().fullPath, u"/goods/goods-list?page=3"_s);

    // The only closable tab, by middle click: to the fixed tab that remains.
    QTest::mouseClick(f.layout->tagsView()->tabFor(u"/goods/goods-list"_s), Qt::MiddleButton);
    QTRY_COMPARE(f.tabTitles(), (QStringList{u"主页"_s}));
    QTRY_COMPARE(f.router->currentRoute().path, u"/dashboard"_s);
}

// With the strip full, every newly opened tab is scrolled into view, and so
// is an early tab chosen again.
void TestLayout::currentTabScrolledIntoView()
{
    Fixture f;
    f.mount({1280, 720});
    auto *scroll = f.layout->tagsView()->findChild<QScrollArea *>(u"tagsScroll"_s);
    QVERIFY(scroll);
    // A tab counts as visible when its left edge, shifted by the scroll offset, sits inside the
    // viewport and its right edge does too.
    auto visible = [&](const QString &path) {
        auto *tab = f.layout->tagsView()->tabFor(path);
        const int left = tab->geometry().left() - f.layout->tagsView()->scrollOffset();
        return tab && left >= 0 && left + tab->width() <= scroll->viewport()->width();
    };
    // Twenty-four detail tabs overflow the strip at this width.
    for (int i = 0; i < 24; ++i) {
        const QString path = u"/sales/orders/orders-detail/order-%1"_s.arg(i);
        f.go(path);
        QTRY_VERIFY2(visible(path), qPrintable(path));
    }
    // A positive offset shows the strip has scrolled.
    QVERIFY(f.layout->tagsView()->scrollOffset() > 0);
    QTest::mouseClick(f.layout->tagsView()->tabFor(u"/sales/orders/orders-detail/order-3"_s), Qt::LeftButton);
    // Going back to order-3 scrolls the strip back far enough to show it.
    QTRY_VERIFY(visible(u"/sales/orders/orders-detail/order-3"_s));
}

void TestLayout::keptAlivePages()
{
    Fixture f;
    f.mount();
    auto *main = f.layout->appMain();
    // The dashboard's page carries objectName Dashboard; fallback pages use their component name.
    QCOMPARE(main->currentPage()->objectName(), u"Dashboard"_s);

    f.go(u"/sales/orders/orders-list"_s);
    // QPointer turns null once the widget is deleted, which is how these checks see a page
    // destroyed.
    QPointer<QWidget> list = main->currentPage();
    QCOMPARE(list->objectName(), u"SalesOrdersList"_s);
    f.go(u"/sales/orders/orders-detail/a1"_s);
    QPointer<QWidget> detail = main->currentPage();
    f.go(u"/sales/orders/orders-list"_s);
    // The same list widget comes back: it was kept alive.
    QCOMPARE(main->currentPage(), list.data());
    QTRY_VERIFY(!detail); // never kept: dropped on leaving
    f.go(u"/sales/orders/orders-detail/a1"_s);
    // Returning to a detail page builds a new widget.
    QVERIFY(main->currentPage() != detail.data());

    // A new `t` builds a new entry page; the old one is kept under its own key.
    f.go(u"/sales/orders/orders-create?t=1"_s);
    QPointer<QWidget> first = main->currentPage();
    f.go(u"/sales/orders/orders-create?t=2"_s);
    QVERIFY(main->currentPage() != first.data());
    // The page for t=1 is still alive.
    QVERIFY(first);

    // "刷新" keeps tab and address and builds the page anew.
    f.go(u"/sales/orders/orders-list"_s);
    QCOMPARE(main->currentPage(), list.data());
    f.tabMenu(u"/sales/orders/orders-list"_s, u"刷新"_s);
    QTRY_COMPARE(f.router->currentRoute().fullPath, u"/sales/orders/orders-list"_s);
    // Refresh keeps the address but deletes the old list widget and builds a new one, which is
    // cached again.
    QTRY_VERIFY(!list);
    QCOMPARE(main->currentPage()->objectName(), u"SalesOrdersList"_s);
    QVERIFY(f.store->cachedViews().contains(u"SalesOrdersList"_s));
    // The breadcrumb still ends at the list title after the rebuild.
    QCOMPARE(f.layout->navbar()->breadcrumb()->items().last().title, u"销售订单"_s);

    // Closing its tab lets the kept page go.
    QPointer<QWidget> again = main->currentPage();
    f.go(u"/dashboard"_s);
    // Leaving for the dashboard keeps the page.
    QVERIFY(again);
    QTest::mouseClick(f.layout->tagsView()->tabFor(u"/sales/orders/orders-list"_s)->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!again);
}

void TestLayout::navigationStartsAtTop()
{
    Fixture f;
    // Pages 3000 pixels tall give the scroll area a range to scroll.
    auto tall = [](AppContext &, const RouteMatch &r, QWidget *parent) -> QWidget * {
        auto *page = new QLabel(r.component(), parent);
        page->setMinimumHeight(3000);
        return page;
    };
    // Added after boot and before mount, these give the two components their own factory instead
    // of the fallback label.
    f.pages.add(u"GoodsList"_s, tall);
    f.pages.add(u"StoreList"_s, tall);
    f.mount({1280, 720});
    auto *scroll = f.layout->appMain()->findChild<QScrollArea *>(u"appMainScroll"_s);
    QVERIFY(scroll);
    auto *bar = scroll->verticalScrollBar();
    f.go(u"/goods/goods-list"_s);
    // QTRY waits for the new page to be laid out and the range to grow.
    QTRY_VERIFY(bar->maximum() > 1000);
    bar->setValue(bar->maximum());
    f.go(u"/store/store-list"_s);
    // A newly built page starts at the top.
    QCOMPARE(bar->value(), 0);
    bar->setValue(bar->maximum());
    // Back to a kept page: at its top as well.
    f.go(u"/goods/goods-list"_s);
    QCOMPARE(bar->value(), 0);
}

// A match on the title and one on the path both give "group > title" labels; a query near nothing
// gives no result.
void TestLayout::headerSearch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("first");
    QTest::newRow("title") << u"商品品牌"_s << u"商品 > 商品品牌"_s;
    QTest::newRow("path") << u"settle-supplier"_s << u"财务 > 供应商欠款"_s;
    QTest::newRow("nothing near") << u"zqxj"_s << QString();
}

void TestLayout::headerSearch()
{
    QFETCH(QString, query);
    QFETCH(QString, first);
    Fixture f;
    f.mount();
    auto *search = f.layout->navbar()->headerSearch();
    QTest::mouseClick(search->findChild<QToolButton *>(u"headerSearchButton"_s), Qt::LeftButton);
    QVERIFY(search->isOpen());
    QCOMPARE(search->field()->placeholderText(), u"Search"_s);
    // Typed the way an input method delivers Chinese text.
    QInputMethodEvent typed;
    typed.setCommitString(query);
    QCoreApplication::sendEvent(search->field(), &typed);
    const auto results = search->results();
    // The first result's label is compared, or an empty string when there are none.
    QCOMPARE(results.isEmpty() ? QString() : results.first().label(), first);
    // Hidden pages are never offered.
    for (const auto &r : results)
        QVERIFY2(!r.path.contains(u"create"_s) || r.path == u"/store/store-create"_s, qPrintable(r.path));
    if (results.isEmpty())
        return;
    const QString path = results.first().path;
    // Choosing navigates to the result's path, then empties the field and the results.
    search->choose(0);
    QCOMPARE(f.router->currentRoute().path, path);
    QVERIFY(search->field()->text().isEmpty());
    QVERIFY(search->results().isEmpty());
}

void TestLayout::headerSearchClosesOnPressElsewhere()
{
    Fixture f;
    f.mount();
    auto *search = f.layout->navbar()->headerSearch();
    auto *icon = search->findChild<QToolButton *>(u"headerSearchButton"_s);
    QTest::mouseClick(icon, Qt::LeftButton);
    QVERIFY(search->isOpen());
    QInputMethodEvent typed;
    typed.setCommitString(u"商品"_s);
    QCoreApplication::sendEvent(search->field(), &typed);
    // Results appear, so the list pop-up is open before the press.
    QVERIFY(!search->results().isEmpty());
    QWidget *results = search->resultsList();
    QVERIFY(results->isVisible());
    // A label never takes the focus; one press on it closes the field even
    // while the results list, a pop-up, receives every press.
    auto *crumb = f.layout->navbar()->breadcrumb()->findChild<QLabel *>(u"breadcrumbItem"_s);
    QVERIFY(crumb);
    // Qt hands a press to the open pop-up, wherever it lands.
    const QPoint onCrumb = results->mapFromGlobal(crumb->mapToGlobal(crumb->rect().center()));
    // The point lies outside the list, so this press counts as one elsewhere.
    QVERIFY(!results->rect().contains(onCrumb));
    // Sent to the results list as Qt would deliver it, the outside press closes the list and the
    // search and clears text and results.
    QTest::mousePress(results, Qt::LeftButton, {}, onCrumb);
    QVERIFY(!results->isVisible());
    QVERIFY(!search->isOpen());
    QVERIFY(search->results().isEmpty());
    QVERIFY(search->field()->text().isEmpty());
    // The icon itself still toggles it.
    QTest::mouseClick(icon, Qt::LeftButton);
    QVERIFY(search->isOpen());
    QTest::mouseClick(icon, Qt::LeftButton);
    // A second click on the icon closes it again.
    QVERIFY(!search->isOpen());
}

void TestLayout::themeChangeRecoloursStyleSheet()
{
    Fixture f;
    // The kit style starts from a known theme and size before mounting, so the sheet holds the old
    // colour to test against.
    applyKitStyle(u"#1890ff"_s, u"medium"_s);
    f.mount();
    auto *settings = f.layout->settings();
    QVERIFY(settings);
    // changeTheme stores the new theme in the settings store and rewrites the application sheet;
    // the old colour must leave it completely.
    settings->changeTheme(u"#f5222d"_s);
    QCOMPARE(f.store->settings().theme(), u"#f5222d"_s);
    QVERIFY(qApp->styleSheet().contains(u"#f5222d"_s, Qt::CaseInsensitive));
    QVERIFY(!qApp->styleSheet().contains(u"#1890ff"_s, Qt::CaseInsensitive));
    settings->changeTheme(u"#11a983"_s);
    QVERIFY(qApp->styleSheet().contains(u"#11a983"_s, Qt::CaseInsensitive));
    QVERIFY(!qApp->styleSheet().contains(u"#f5222d"_s, Qt::CaseInsensitive));
    // The global palette follows the last valid theme.
    QCOMPARE(Palette::current().theme(), QColor(u"#11a983"_s));

    // What the user sees follows: the active tab is filled with the new colour
    // and a switch that is on is painted in it.
    QWidget *tab = f.layout->tagsView()->tabFor(u"/dashboard"_s);
    QVERIFY(tab);
    // Sampled at x 3 halfway down, the active tab's fill must match the theme.
    QCOMPARE(tab->grab().toImage().pixelColor(3, tab->height() / 2).name(), u"#11a983"_s);
    auto *on = settings->tagsViewSwitch();
    QVERIFY(on->isChecked());
    // The switch is sampled a quarter in from the left, three pixels down.
    QCOMPARE(on->grab().toImage().pixelColor(on->width() / 4, 3).name(), u"#11a983"_s);

    // Text that is no colour changes nothing.
    const QString before = qApp->styleSheet();
    settings->changeTheme(u"red-ish"_s);
    // Invalid text leaves both the sheet and the stored theme untouched.
    QCOMPARE(qApp->styleSheet(), before);
    QCOMPARE(f.store->settings().theme(), u"#11a983"_s);
    // The palette and the application sheet are process-wide, so they are reset for the slots that
    // follow.
    Palette::setCurrentTheme(Palette::defaultTheme());
    qApp->setStyleSheet({});
}

void TestLayout::sizeChoicePersistsAndRebuildsPage()
{
    Fixture f;
    f.mount();
    f.go(u"/goods/goods-list?page=2"_s);
    QPointer<QWidget> page = f.layout->appMain()->currentPage();
    QMenu *menu = f.layout->navbar()->sizeMenu();
    // Size actions are named size- plus the size; the one in use, medium at first, is disabled.
    QAction *small = menu->findChild<QAction *>(u"size-small"_s);
    QVERIFY(small && small->isEnabled());
    QVERIFY(!menu->findChild<QAction *>(u"size-medium"_s)->isEnabled());
    // Choosing small stores it under size in the key-value file.
    small->trigger();
    QCOMPARE(f.kv->value(u"size"_s), u"small"_s);
    // The address, query included, survives while the page under it is rebuilt.
    QTRY_COMPARE(f.router->currentRoute().fullPath, u"/goods/goods-list?page=2"_s);
    QTRY_VERIFY(!page);
    // Asked again, the size menu now has small as its disabled entry.
    QVERIFY(!f.layout->navbar()->sizeMenu()->findChild<QAction *>(u"size-small"_s)->isEnabled());
    bool toast = false;
    // A toast with the success text must be among the active ones.
    for (auto *t : Toast::active())
        toast |= t->text() == u"Switch Size Success"_s;
    QVERIFY(toast);
    // The application sheet is process-wide and is reset before the reboot.
    qApp->setStyleSheet({});

    f.boot();
    // The choice comes back on the next boot.
    QCOMPARE(f.store->size(), u"small"_s);
}

void TestLayout::narrowWindowIsMobile()
{
    Fixture f;
    auto &layout = f.mount({900, 700});
    // At 900 wide the store switches to mobile: the sidebar is closed and hidden, the full-screen
    // button hidden, the avatar kept.
    QCOMPARE(f.store->device(), u"mobile"_s);
    QVERIFY(!f.store->sidebar().opened);
    QVERIFY(!layout.sidebar()->isVisible());
    QVERIFY(!layout.navbar()->findChild<QToolButton *>(u"screenfull"_s)->isVisible());
    QVERIFY(layout.navbar()->findChild<QToolButton *>(u"avatarButton"_s)->isVisible());

    QTest::mouseClick(layout.navbar()->findChild<QToolButton *>(u"hamburger"_s), Qt::LeftButton);
    // The hamburger shows the sidebar together with a backdrop.
    QVERIFY(layout.sidebar()->isVisible());
    QVERIFY(layout.backdrop()->isVisible());
    // A click on the backdrop closes the sidebar and hides the backdrop.
    QTest::mouseClick(layout.backdrop(), Qt::LeftButton, {}, QPoint(600, 300));
    QVERIFY(!f.store->sidebar().opened);
    QVERIFY(!layout.backdrop()->isVisible());

    // The menu closes on the next navigation too.
    f.store->app().toggleSidebar();
    f.go(u"/goods/goods-list"_s);
    QVERIFY(!f.store->sidebar().opened);

    layout.resize(1300, 700);
    // Widening to 1300 returns the store to desktop and shows the full-screen button.
    QCOMPARE(f.store->device(), u"desktop"_s);
    QVERIFY(layout.navbar()->findChild<QToolButton *>(u"screenfull"_s)->isVisible());
}

void TestLayout::errorLogButtonFollowsLog()
{
    Fixture f;
    f.mount();
    auto *button = f.layout->navbar()->errorLogButton();
    // The error-log button shows only while the log holds entries.
    QVERIFY(!button->isVisible());
    f.store->errorLog().addErrorLog({u"boom"_s, u"at x"_s, u"GoodsList"_s, u"callback"_s, u"/goods/goods-list"_s});
    QVERIFY(button->isVisible());
    auto *dialog = f.layout->navbar()->openErrorLog();
    QCOMPARE(dialog->windowTitle(), u"Error Log"_s);
    // The first cell combines the message, the third and fourth fields as "GoodsList error in
    // callback", and the fifth as Url; the second field, "at x", is not in it.
    QCOMPARE(
        dialog->table()->item(0, 0)->text(), u"Msg: boom\nInfo: GoodsList error in callback\nUrl: /goods/goods-list"_s);
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"clearAll"_s), Qt::LeftButton);
    // Clear all empties the store's log and hides the button again.
    QVERIFY(f.store->errorLogs().isEmpty());
    QVERIFY(!button->isVisible());
}

void TestLayout::settingsSwitches()
{
    Fixture f;
    f.mount();
    auto *panel = f.layout->rightPanel();
    QTest::mouseClick(panel->handle(), Qt::LeftButton);
    QVERIFY(panel->isOpen());
    // Opening the panel also sets the layout's showRightPanel property.
    QVERIFY(f.layout->property("showRightPanel").toBool());
    auto *settings = f.layout->settings();

    QTest::mouseClick(settings->tagsViewSwitch(), Qt::LeftButton);
    QVERIFY(!f.store->settings().tagsView());
    // Turning the tag strip off updates the settings and hides the strip.
    QVERIFY(!f.layout->tagsView()->isVisible());
    QTest::mouseClick(settings->sidebarLogoSwitch(), Qt::LeftButton);
    // The logo switch hides the sidebar's logo frame.
    QVERIFY(!f.layout->sidebar()->findChild<QFrame *>(u"sidebarLogo"_s)->isVisible());
    QTest::mouseClick(settings->fixedHeaderSwitch(), Qt::LeftButton);
    QVERIFY(!f.store->settings().fixedHeader());
    // With the header not fixed, the navbar sits inside the app main area; turning it back on
    // moves it out.
    QVERIFY(f.layout->appMain()->isAncestorOf(f.layout->navbar()));
    QTest::mouseClick(settings->fixedHeaderSwitch(), Qt::LeftButton);
    QVERIFY(!f.layout->appMain()->isAncestorOf(f.layout->navbar()));

    // A press elsewhere in the layout closes the panel.
    QTest::mousePress(f.layout->appMain()->currentPage(), Qt::LeftButton);
    QVERIFY(!panel->isOpen());
}

void TestLayout::renderPng()
{
    Fixture f;
    f.mount({1280, 720});
    f.go(u"/sales/orders/orders-list"_s);
    f.go(u"/goods/goods-list"_s);
    f.go(u"/stock/stock-goods"_s);
    QTest::qWait(30);
    const QImage image = f.layout->grab().toImage();
    QVERIFY(!image.isNull());
    // The image is written only when MERCAVO_GRAB_DIR is set; otherwise the grab is only checked.
    if (const QByteArray dir = qgetenv("MERCAVO_GRAB_DIR"); !dir.isEmpty())
        QVERIFY(image.save(QString::fromLocal8Bit(dir) + u"/layout.png"_s));
    // The menu's ground is the menu colour.
    QCOMPARE(image.pixelColor(5, 60).name(), u"#232c37"_s);

    // Collapsed menu with the settings panel open.
    f.store->app().toggleSidebar();
    // An error-log entry makes the error button show in the picture.
    f.store->errorLog().addErrorLog({u"boom"_s, {}, {}, {}, {}});
    f.layout->rightPanel()->setOpen(true);
    QTest::qWait(30);
    const QImage collapsed = f.layout->grab().toImage();
    // Point 5, 60 must show the menu colour in both grabs, open and collapsed.
    QCOMPARE(collapsed.pixelColor(5, 60).name(), u"#232c37"_s);
    if (const QByteArray dir = qgetenv("MERCAVO_GRAB_DIR"); !dir.isEmpty())
        QVERIFY(collapsed.save(QString::fromLocal8Bit(dir) + u"/layout-collapsed.png"_s));
}

// QTEST_MAIN builds the application and runs every private slot declared above in order.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
