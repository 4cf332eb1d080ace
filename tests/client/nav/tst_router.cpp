// Route matching, the navigation guard and the refresh redirect, with the real
// route table and, where the user's data is loaded, the real back end.
#include "client/base/access.h"
#include "client/nav/accesscontext.h"
#include "client/nav/gateway.h"
#include "client/nav/navguard.h"
#include "client/nav/pageregistry.h"
#include "client/nav/pageutils.h"
#include "client/nav/router.h"
#include "client/nav/session.h"
#include "client/pages/frame/corepages.h"
#include "client/pages/frame/rootoutlet.h"
#include "client/base/routes.h"
#include "client/state/keyvaluestore.h"
#include "client/state/store.h"
#include "server/http/httpserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {
// One client as the shell wires it, over a key-value store in a temp dir.
struct Client {
    // Members are built in declaration order, and each later member uses an earlier one: the store
    // path comes from dir, the gateway constructor takes &kv, and session holds pointers to store,
    // gateway and router. Reordering these fields would hand a member an object that is not yet
    // constructed.
    QTemporaryDir dir;
    KeyValueStore kv{dir.path()};
    Gateway gateway;
    Store store{kv, constantRoutes()};
    Router router{constantRoutes(), u"Mercavo进销存"_s};
    Session session{&store, &gateway, &router};
    PageRegistry pages;
    AppContext ctx;
    // Every text the navigation guard reports lands here. Only staleTokenIsClearedAndSentToSignIn
    // reads it, and it expects exactly one entry.
    QStringList guardToasts;

    // With the default address, a test can run the router and guard without a back end. Tests that
    // need server data pass the embedded server's baseUrl instead.
    explicit Client(const QString &serverUrl = u"http://127.0.0.1:1"_s) : gateway(QUrl(serverUrl), &kv)
    {
        // The lambda reads store.companyId() on each call rather than once here. A company set
        // later, by loadedAdmin or by a sign-in, is therefore seen by every later request.
        gateway.setCompanyIdSource([this] { return store.companyId(); });
        // Gateway toasts are swallowed so nothing pops up during the run. Guard toasts go to
        // guardToasts through the deps below.
        gateway.setToastHandler([](const QString &, int) {});
        // The route generator is a lambda, so it builds the access-filtered async routes only when
        // the guard asks. By then the user's roles are whatever the store holds.
        NavGuardDeps deps{&router, &session, &store, &kv,
                          [this] { return generateRoutes(asyncRoutes(Router::startTimeMs()), accessSubject(store)); },
                          [this](const QString &t) { guardToasts.append(t); }};
        installNavigationGuard(deps);
        // The fields past pages are filled with nullptr and serverUrl here. closePage and toPage
        // are the calls in these tests that take ctx.
        ctx = AppContext{&store, &gateway, &router, &session, &pages, nullptr, serverUrl};
    }
    // Signed in with the user's data already loaded: the guard lets everything through.
    void loadedAdmin()
    {
        // Token, ids, company info and roles are all set before addRoutes. accessSubject(store)
        // filters the async routes by these values, so the order matters.
        store.user().setToken(u"token"_s);
        store.user().setUid(u"u1"_s);
        store.user().setCompanyId(u"c1"_s);
        store.user().setCompanyInfo({{u"_id"_s, u"c1"_s}, {u"create_uid"_s, u"u1"_s}, {u"role"_s, u"creater"_s}});
        store.user().setRoles({u"creater"_s});
        // The async routes are added here, directly, so resolve() can match protected pages
        // without the guard having loaded anything. resolvesAddresses relies on this.
        router.addRoutes(generateRoutes(asyncRoutes(Router::startTimeMs()), accessSubject(store)));
    }
    // Pushes a location, waits up to 15 s for the guard and any redirects to settle, then returns
    // fullPath including the query. The result is the address actually landed on, not the one
    // asked for.
    QString go(const QString &location)
    {
        router.push(location);
        // QTRY_VERIFY_WITH_TIMEOUT returns from the enclosing function on failure, which only
        // compiles in a void function. The immediately called lambda gives it one inside this
        // QString-returning method.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!router.isNavigating(), 15000); }();
        return router.currentRoute().fullPath;
    }
};

// An embedded server on a fresh SQLite file per test. allowSetup lets /v1/setup create the first
// company and user, and quiet silences its output.
struct Backend {
    QTemporaryDir dir;
    std::unique_ptr<server::HttpServer> server;
    Backend()
    {
        server::ServerConfig config;
        config.dbUrl = u"sqlite:"_s + dir.filePath(u"db.sqlite"_s);
        config.allowSetup = true;
        config.quiet = true;
        server = std::make_unique<server::HttpServer>(config);
        QString error;
        // A server that fails to start aborts the whole run through qFatal, rather than failing
        // one test.
        if (!server->start(&error))
            qFatal("server: %s", qPrintable(error));
    }
};
} // namespace

class TestRouter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resolvesAddresses_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("fullPath");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("param"); // "key=value" or empty

        QTest::newRow("detail with id") << u"/sales/orders/orders-detail/5f1a"_s
                                        << u"/sales/orders/orders-detail/5f1a"_s << u"SalesOrdersDetail"_s
                                        << u"ordersId=5f1a"_s;
        // "/" resolves through its redirect, so both fullPath and the component are those of the
        // dashboard.
        QTest::newRow("home redirects") << u"/"_s << u"/dashboard"_s << u"Dashboard"_s << QString();
        // The group redirect keeps the query string: "/sales?x=1" lands on
        // "/sales/orders/orders-list?x=1".
        QTest::newRow("group redirect keeps query") << u"/sales?x=1"_s << u"/sales/orders/orders-list?x=1"_s
                                                    << u"SalesOrdersList"_s << QString();
        QTest::newRow("trailing slash") << u"/goods/goods-list/"_s << u"/goods/goods-list/"_s << u"GoodsList"_s
                                        << QString();
        QTest::newRow("unknown goes to 404") << u"/no/such/page"_s << u"/404"_s << u"Page404"_s << QString();
        // The redirect route takes everything after "/redirect/" as one path param, without the
        // leading slash and without the query.
        QTest::newRow("redirect page takes the rest") << u"/redirect/sales/orders/orders-list?x=1"_s
                                                      << u"/redirect/sales/orders/orders-list?x=1"_s
                                                      << u"Redirect"_s << u"path=sales/orders/orders-list"_s;
        // An empty component column means the component is not compared; only the id param is
        // checked.
        QTest::newRow("receipt detail by id") << u"/accounting/receipt/orders-detail/r9"_s
                                              << u"/accounting/receipt/orders-detail/r9"_s
                                              << QString() /* any */ << u"id=r9"_s;
    }

    void resolvesAddresses()
    {
        QFETCH(QString, location);
        QFETCH(QString, fullPath);
        QFETCH(QString, component);
        QFETCH(QString, param);
        Client c;
        c.loadedAdmin();
        // resolve() only matches against the route table. It neither runs the guard nor moves
        // currentRoute.
        const RouteMatch m = c.router.resolve(location);
        QVERIFY(m.isValid());
        QCOMPARE(m.fullPath, fullPath);
        if (!component.isEmpty())
            QCOMPARE(m.component(), component);
        if (!param.isEmpty())
            QCOMPARE(m.params.value(param.section(u'=', 0, 0)), param.section(u'=', 1));
    }

    // Routes added after construction are dropped by resetRouter, while the constant routes such
    // as /login stay resolvable.
    void addedRoutesGoWithReset()
    {
        Client c;
        QVERIFY(!c.router.resolve(u"/goods/goods-list"_s).isValid());
        c.loadedAdmin();
        const RouteMatch m = c.router.resolve(u"/goods/goods-list"_s);
        QVERIFY(m.isValid());
        // The protected page resolves under the Layout record, which is the first entry of
        // matched.
        QCOMPARE(m.matched.first().component, u"Layout"_s);
        c.router.resetRouter();
        QVERIFY(!c.router.resolve(u"/goods/goods-list"_s).isValid());
        QVERIFY(c.router.resolve(u"/login"_s).isValid());
    }

    void guardWithoutToken_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("landed");
        // Without a token the redirect keeps only the path: "?tab=2" is dropped from the redirect
        // value.
        QTest::newRow("deep page, query dropped")
            << u"/goods/goods-list?tab=2"_s << u"/login?redirect=/goods/goods-list"_s;
        QTest::newRow("home") << u"/"_s << u"/login?redirect=/dashboard"_s;
        // The sign-in page and the external return page pass without a token, with their queries
        // untouched.
        QTest::newRow("sign-in page") << u"/login?redirect=/x"_s << u"/login?redirect=/x"_s;
        QTest::newRow("external sign-in return") << u"/auth-redirect?code=1"_s << u"/auth-redirect?code=1"_s;
        // Without a token, an unknown address is sent to sign-in rather than to /404.
        QTest::newRow("unknown address") << u"/nowhere"_s << u"/login?redirect=/nowhere"_s;
    }

    void guardWithoutToken()
    {
        QFETCH(QString, location);
        QFETCH(QString, landed);
        Client c;
        QCOMPARE(c.go(location), landed);
        // Pages reached without a token leave the title as the bare app name.
        QCOMPARE(c.router.documentTitle(), u"Mercavo进销存"_s);
    }

    void guardWithLoadedUser_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("landed");
        QTest::addColumn<QString>("title");
        // A signed-in user asking for /login is sent to /dashboard.
        QTest::newRow("sign-in page sends home") << u"/login"_s << u"/dashboard"_s << u"主页 - Mercavo进销存"_s;
        QTest::newRow("titled page") << u"/sales/orders/orders-list"_s << u"/sales/orders/orders-list"_s
                                     << u"销售订单 - Mercavo进销存"_s;
        // With routes loaded, an unknown address reaches the 404 page, and its title is prefixed
        // the same way as other pages.
        QTest::newRow("unknown address") << u"/nowhere"_s << u"/404"_s << u"404 - Mercavo进销存"_s;
    }

    void guardWithLoadedUser()
    {
        QFETCH(QString, location);
        QFETCH(QString, landed);
        QFETCH(QString, title);
        Client c;
        c.loadedAdmin();
        // The spy is attached before navigating, so any title change caused by go() is recorded.
        QSignalSpy titles(&c.router, &Router::documentTitleChanged);
        QCOMPARE(c.go(location), landed);
        QCOMPARE(c.router.documentTitle(), title);
        QVERIFY(!titles.isEmpty());
    }

    void historyGoesBack()
    {
        Client c;
        c.loadedAdmin();
        c.go(u"/goods/goods-list"_s);
        c.go(u"/stock/stock-goods"_s);
        QVERIFY(c.router.canGoBack());
        // back() is asynchronous, so the current route is polled rather than read at once.
        c.router.back();
        QTRY_COMPARE(c.router.currentRoute().path, u"/goods/goods-list"_s);
        c.go(u"/store/store-list"_s);
        // Pushing after going back replaces the forward entry: "/stock/stock-goods" is gone from
        // history.
        QCOMPARE(c.router.history(), (QStringList{u"/goods/goods-list"_s, u"/store/store-list"_s}));
    }

    void closePageKeepsTheCachedCopy()
    {
        Client c;
        c.loadedAdmin();
        c.go(u"/goods/goods-list"_s);
        c.go(u"/sales/orders/orders-create?t=5"_s);
        View tab;
        tab.path = u"/sales/orders/orders-create"_s;
        tab.fullPath = u"/sales/orders/orders-create?t=5"_s;
        tab.name = u"SalesOrdersCreate"_s;
        tab.title = u"销售开单"_s;
        // The tab is added by hand, with the path, fullPath, name and title closePage is expected
        // to act on.
        c.store.tagsView().addView(tab);
        // closePage drops the visited tab and returns to the previous page, but leaves the view
        // name in cachedViews.
        closePage(c.ctx);
        QTRY_COMPARE(c.router.currentRoute().path, u"/goods/goods-list"_s);
        QVERIFY(!c.store.tagsView().findVisited(tab.path));
        QVERIFY(c.store.tagsView().cachedViews().contains(u"SalesOrdersCreate"_s));

        // Extra query keys merge with the ones in the path; a repeated key takes the new value.
        toPage(c.ctx, u"/sales/orders/orders-list?a=1&t=1"_s, {{u"t"_s, 9}});
        // The extra query keys merge with the ones in the path: with "a=1&t=1" plus t=9, the
        // result is "a=1&t=9", keeping the key order of the path.
        QTRY_COMPARE(c.router.currentRoute().fullPath, u"/sales/orders/orders-list?a=1&t=9"_s);
    }

    void staleTokenIsClearedAndSentToSignIn()
    {
        Backend backend;
        Client c(backend.server->baseUrl());
        // The token and company id are written straight into the key-value store, so the guard
        // meets a token the back end will not accept.
        c.kv.setValue(u"uni_id_token"_s, u"not-a-token"_s);
        c.kv.setValue(u"app-x-companyId"_s, u"c-old"_s);
        // The redirect keeps only the path: "?a=1" is dropped.
        QCOMPARE(c.go(u"/sales/orders/orders-list?a=1"_s), u"/login?redirect=/sales/orders/orders-list"_s);
        QCOMPARE(c.guardToasts.size(), 1);
        QVERIFY(!c.guardToasts.first().isEmpty());
        // All three keys must be gone after the rejection, including companyInfo, which the test
        // never wrote.
        for (const char *key : {"uni_id_token", "app-x-companyId", "app-x-companyInfo"})
            QVERIFY2(!c.kv.contains(QString::fromLatin1(key)), key);
        QVERIFY(c.store.roles().isEmpty());
    }

    void firstNavigationLoadsUserOnceAndKeepsAddress()
    {
        Backend backend;
        Client c(backend.server->baseUrl());
        bool done = false;
        // Setup creates the company and its first user on the empty database. Each call is awaited
        // before the next, so sign-in only runs once the company exists.
        c.gateway.post(u"/v1/setup"_s,
                       {{u"company"_s, u"一号商行"_s}, {u"username"_s, u"boss"_s}, {u"password"_s, u"secret-123"_s}},
                       nullptr, [&](const CallResult &r) { done = r.ok; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        done = false;
        // The username is passed with surrounding spaces, and the test still requires the sign-in
        // to succeed.
        c.session.login(u"  boss "_s, u"secret-123"_s, {}, nullptr, [&](const CallResult &r) { done = r.ok; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);

        QStringList actions;
        // This spy is connected only after sign-in, so it sees only calls made by the guard during
        // the navigations below.
        connect(&c.gateway, &Gateway::callFinished, this,
                [&](const QString &action, bool) { actions.append(action); });
        const QString deep = u"/sales/orders/orders-detail/abc?from=list"_s;
        // The deep address, query included, survives the first navigation, which loads the user.
        QCOMPARE(c.go(deep), deep);
        QCOMPARE(c.router.currentRoute().component(), u"SalesOrdersDetail"_s);
        // The first navigation makes exactly these two calls, in this order: the user, then the
        // company.
        QCOMPARE(actions, (QStringList{u"/v1/users/me"_s, u"mine/getMyCompany"_s}));
        QCOMPARE(c.store.companyInfo().value(u"name"_s).toString(), u"一号商行"_s);
        QVERIFY(!c.kv.value(u"app-x-companyId"_s).isEmpty());
        QVERIFY(!c.store.permissionRoutes().isEmpty());

        // Loaded: later navigations make no further calls.
        QCOMPARE(c.go(u"/goods/goods-list"_s), u"/goods/goods-list"_s);
        // The count is still two, so the second navigation fetched nothing.
        QCOMPARE(actions.size(), 2);
    }

    void redirectPageRebuildsTheTarget()
    {
        Client c;
        c.loadedAdmin();
        // The core pages are registered and rendered through RootOutlet, so the Redirect page
        // component exists and runs when /redirect/… is reached.
        registerCorePages(c.pages);
        RootOutlet outlet(c.ctx);
        outlet.resize(1200, 800);
        c.go(u"/sales/orders/orders-list?x=1"_s);
        // push is used instead of go, and the final route is polled below, so the wait covers the
        // Redirect page's own navigation to its target.
        c.router.push(u"/redirect/sales/orders/orders-list?x=1"_s);
        QTRY_COMPARE(c.router.currentRoute().fullPath, u"/sales/orders/orders-list?x=1"_s);
        // The redirect entry was replaced, not added.
        QCOMPARE(c.router.history().last(), u"/sales/orders/orders-list?x=1"_s);
        QVERIFY(!c.router.history().contains(u"/redirect/sales/orders/orders-list?x=1"_s));
    }
};

QTEST_MAIN(TestRouter)
#include "tst_router.moc"
