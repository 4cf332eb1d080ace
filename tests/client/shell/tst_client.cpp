// The whole client on the offscreen platform: the shell starts its embedded
// back end on a temporary SQLite file, and the tests drive the real pages.
#include "client/kit/form.h"
#include "client/kit/toast.h"
#include "client/layout/appmain.h"
#include "client/layout/layout.h"
#include "client/layout/sidebar.h"
#include "client/nav/gateway.h"
#include "client/nav/router.h"
#include "client/nav/session.h"
#include "client/pages/frame/loginpage.h"
#include "client/pages/frame/rootoutlet.h"
#include "client/pages/frame/setuppage.h"
#include "client/shell/application.h"
#include "client/shell/clientapp.h"
#include "client/state/keyvaluestore.h"
#include "client/state/store.h"
#include "server/domain/setup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {
// Shared by every seeded account and by Phone::signIn; it is long enough to pass the sign-in
// form's local length check, unlike the five-character password tried in the first-run test.
const QString Password = u"secret-123"_s;

// Identifiers returned by seed() that tests compare with the store after sign-in and after company
// switches.
struct Seeded {
    QString companyA, companyB, bossUid;
};

// One client per test, destroyed at the end of the test together with its temporary directory. The
// directory holds the SQLite file and is the data directory handed to the shell. seed() writes
// straight to that file, so it has to run before start() for the accounts to exist when the client
// comes up.
class Run {
public:
    QTemporaryDir dir;
    std::unique_ptr<ClientApp> app;

    QString dbFile() const { return dir.filePath(u"mercavo.sqlite"_s); }

    // Two companies: "甲公司" owned by boss; "乙公司" owned by other, where
    // boss is a plain member allowed only to query sales orders. clerk is a
    // member of 甲公司 with the sales order codes.
    Seeded seed()
    {
        Seeded s;
        // Opens the database through the server layer, bypassing the client; qFatal stops the
        // whole test binary, because no test here can run without its seed.
        server::Database db(*server::DbUrl::parse(u"sqlite:"_s + dbFile(), nullptr));
        QString error;
        if (!db.open(&error))
            qFatal("seed: %s", qPrintable(error));
        auto a = server::setup::createCompany(db, u"甲公司"_s, u"boss"_s, Password, &error);
        auto b = server::setup::createCompany(db, u"乙公司"_s, u"other"_s, Password, &error);
        auto clerk = server::setup::createUser(db, u"clerk"_s, Password, u"小王"_s, &error);
        if (!a || !b || !clerk)
            qFatal("seed: %s", qPrintable(error));
        // boss joins 乙公司 with only the sales-orders-query code; after switching there, the menu
        // shrinks to 主页, 销售 and 报表.
        server::setup::addMember(db, b->companyId, a->uid, u"老板"_s, {}, {u"sales-orders-query"_s});
        // With only these two codes, clerk's menu is reduced to four top-level entries in
        // menuFollowsPermissions.
        server::setup::addMember(db, a->companyId, *clerk, u"小王"_s, {}, {u"sales-orders-query"_s, u"goods-query"_s});
        s.companyA = a->companyId;
        s.companyB = b->companyId;
        s.bossUid = a->uid;
        return s;
    }

    // Starts the shell on the temporary directory with update checks off, then polls for up to 15
    // s until the outlet shows the LoginPage, since the back end and the first route come up
    // asynchronously.
    void start()
    {
        ShellOptions options;
        options.dataDir = dir.path();
        options.noUpdate = true;
        app = std::make_unique<ClientApp>(options);
        QString error;
        QVERIFY2(app->start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(login() != nullptr, 15000);
    }

    AppContext &ctx() { return app->context(); }
    Router &router() { return *ctx().router; }
    RootOutlet *outlet() { return app->interface()->outlet(); }
    // Null whenever the outlet shows something other than the sign-in page, so tests also use it
    // to ask whether that page is up.
    LoginPage *login() { return qobject_cast<LoginPage *>(outlet()->currentWidget()); }
    // fullPath includes the query, for example "/login?redirect=/dashboard".
    QString path() { return router().currentRoute().fullPath; }

    // Switches to the password tab first because the page opens on the QR tab, as
    // qrSignInApprovedFromThePhone checks; the fields and the button are looked up by object name
    // on every call.
    void typeAndSubmit(const QString &user, const QString &password)
    {
        LoginPage *page = login();
        QVERIFY(page);
        page->setCurrentTab(LoginPage::PasswordTab);
        page->findChild<QLineEdit *>(u"loginUsername"_s)->setText(user);
        page->findChild<QLineEdit *>(u"loginPassword"_s)->setText(password);
        QTest::mouseClick(page->findChild<QPushButton *>(u"loginSubmit"_s), Qt::LeftButton);
    }
    // Idle means no gateway call pending and no navigation in progress; tests wait here before
    // asserting on state that asynchronous replies build.
    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(app->gateway()->pendingCalls() == 0 && !router().isNavigating(), 15000);
    }
    // Sign-in counts as done once the outlet holds a layout widget instead of the sign-in page.
    void signIn(const QString &user)
    {
        typeAndSubmit(user, Password);
        QTRY_VERIFY_WITH_TIMEOUT(outlet()->layoutWidget() != nullptr, 15000);
        waitIdle();
    }
    // Only rows at depth 0 are collected, so a group shows its own title and not its pages; with
    // no layout shown the list is empty.
    QStringList menu()
    {
        auto *layout = qobject_cast<Layout *>(outlet()->layoutWidget());
        QStringList titles;
        if (layout)
            for (MenuRow *row : layout->sidebar()->rows())
                if (row->depth() == 0)
                    titles.append(row->title());
        return titles;
    }
    // Depth-first search of the permission route tree for the named route's external link; it is a
    // std::function because a lambda cannot call itself by name. It returns the first non-empty
    // URL found, or an empty string when the route is absent or has no link.
    QString quickActionUrl(const QString &routeName)
    {
        std::function<QString(const QList<RouteRecord> &)> find = [&](const QList<RouteRecord> &rs) -> QString {
            for (const auto &r : rs) {
                if (r.name == routeName && r.extLink)
                    return r.extLink->url;
                if (QString u = find(r.children); !u.isEmpty())
                    return u;
            }
            return {};
        };
        return find(ctx().store->permissionRoutes());
    }
};

// Texts of toasts still alive; cleanup() deletes them after each test, so messages from one test
// cannot satisfy a check in the next.
QStringList toastTexts()
{
    QStringList out;
    for (Toast *t : Toast::active())
        out.append(t->text());
    return out;
}

// A second device: signs in on its own and approves QR codes as the phone would.
struct Phone {
    QTemporaryDir dir;
    // Members are built in declaration order, so dir already exists when its path is given to the
    // key-value store.
    KeyValueStore kv{dir.path()};
    // Built in the constructor's initializer list with the phone's own store, so it keeps its
    // token apart from the client's.
    Gateway gateway;
    explicit Phone(const QString &url)
        : gateway(QUrl(url), &kv)
    { }
    // The QTRY macro sits in an immediately invoked lambda because QtTest check macros return from
    // the enclosing function on failure and need a void one; on timeout ok stays empty and call()
    // returns false.
    bool call(const QString &path, const QJsonObject &body = {})
    {
        std::optional<bool> ok;
        gateway.post(path, body, nullptr, [&](const CallResult &r) { ok = r.ok; });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ok.has_value(), 15000); }();
        return ok.value_or(false);
    }
    bool signIn(const QString &user)
    {
        return call(u"/v1/objects/uni-id-co/login"_s, {{u"username"_s, user}, {u"password"_s, Password}});
    }
};
} // namespace

class TestClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this after every test function.
    void cleanup()
    {
        for (Toast *t : Toast::active())
            delete t;
    }

    void firstRunCreatesTheCompanyThenSignsIn()
    {
        Run run;
        run.start();
        QCOMPARE(run.app->window()->windowTitle(), u"DaduredAD端 V1.5.5"_s);
        QCOMPARE(run.app->window()->minimumSize(), QSize(1000, 600));
        // With no session, the router sends the starting /dashboard route to the sign-in page and
        // keeps it as the redirect target.
        QCOMPARE(run.path(), u"/login?redirect=/dashboard"_s);
        // With nothing seeded, the outlet brings up the setup page on top of the sign-in page.
        QTRY_VERIFY_WITH_TIMEOUT(run.outlet()->setupPage() != nullptr, 15000);

        SetupPage *setup = run.outlet()->setupPage();
        setup->findChild<QLineEdit *>(u"setupCompany"_s)->setText(u"星河商贸"_s);
        setup->findChild<QLineEdit *>(u"setupUsername"_s)->setText(u"owner"_s);
        setup->findChild<QLineEdit *>(u"setupPassword"_s)->setText(u"short"_s);
        setup->findChild<QLineEdit *>(u"setupConfirm"_s)->setText(u"short"_s);
        // A refused form sends nothing. (Other calls, such as the QR code of the
        // sign-in page behind, may be in flight: watch this request alone.)
        QSignalSpy setupCalls(run.app->gateway(), &Gateway::callFinished);
        QTest::mouseClick(setup->findChild<QPushButton *>(u"setupSubmit"_s), Qt::LeftButton);
        // The error is set as soon as the click is handled, so no waiting is needed before this
        // check.
        QVERIFY(!setup->findChild<Form *>(u"setupForm"_s)->errorText(u"password"_s).isEmpty());
        // Gives a request time to go out, so its absence below means something.
        QTest::qWait(200);
        for (const auto &call : setupCalls)
            QVERIFY(call.first().toString() != u"/v1/setup"_s);

        setup->findChild<QLineEdit *>(u"setupPassword"_s)->setText(Password);
        setup->findChild<QLineEdit *>(u"setupConfirm"_s)->setText(Password);
        QTest::mouseClick(setup->findChild<QPushButton *>(u"setupSubmit"_s), Qt::LeftButton);
        // A successful setup closes the setup page and leaves the sign-in page on the password tab
        // with the new username filled in.
        QTRY_VERIFY_WITH_TIMEOUT(run.outlet()->setupPage() == nullptr, 15000);
        QCOMPARE(run.login()->currentTab(), int(LoginPage::PasswordTab));
        QCOMPARE(run.login()->findChild<QLineEdit *>(u"loginUsername"_s)->text(), u"owner"_s);

        // A 5-character password never leaves the form.
        QSignalSpy calls(run.app->gateway(), &Gateway::callFinished);
        run.typeAndSubmit(u"owner"_s, u"12345"_s);
        // The five-character password is refused on the page itself, with this message under the
        // password field.
        QCOMPARE(run.login()->findChild<Form *>(u"loginForm"_s)->errorText(u"password"_s), u"请输入正确的用户密码！"_s);
        QTest::qWait(50);
        for (const auto &call : calls)
            QVERIFY(call.first().toString() != u"login");

        // A wrong password does reach the back end: the failure comes back as a toast and the
        // sign-in page stays.
        run.typeAndSubmit(u"owner"_s, u"wrong-password"_s);
        QTRY_VERIFY_WITH_TIMEOUT(toastTexts().contains(u"用户名或密码错误"_s), 15000);
        QVERIFY(run.login());

        // The padded name still signs in, so surrounding spaces are not part of the username.
        run.signIn(u" owner "_s);
        QCOMPARE(run.path(), u"/dashboard"_s);
        QCOMPARE(run.router().documentTitle(), u"主页 - Mercavo进销存"_s);
        QCOMPARE(run.ctx().store->companyInfo().value(u"name"_s).toString(), u"星河商贸"_s);
        // An owner holds every permission, so all nine top-level entries show.
        QCOMPARE(run.menu(),
            (QStringList{
                u"主页"_s, u"销售"_s, u"商品"_s, u"进货"_s, u"库存"_s, u"客户"_s, u"财务"_s, u"报表"_s, u"设置"_s}));
    }

    void signInKeepsRedirectAndQuery()
    {
        Run run;
        run.seed();
        run.start();
        // tab=2 is a query parameter of the login route itself, yet after sign-in it ends up on
        // the redirect target, as the final comparison shows.
        run.router().push(u"/login?redirect=/goods/goods-list&tab=2"_s);
        QTRY_COMPARE(run.path(), u"/login?redirect=/goods/goods-list&tab=2"_s);
        QTRY_VERIFY(run.login() && run.login()->isVisible());
        run.signIn(u"boss"_s);
        QCOMPARE(run.path(), u"/goods/goods-list?tab=2"_s);
    }

    void captchaAfterRepeatedFailures()
    {
        Run run;
        run.seed();
        run.start();
        LoginPage *page = run.login();
        // waitIdle lets each refusal arrive before checking that no captcha has appeared yet; the
        // fourth failure is the first to bring one up.
        for (int i = 0; i < 3; ++i) {
            run.typeAndSubmit(u"clerk"_s, u"not-the-password"_s);
            run.waitIdle();
            QVERIFY(!page->captchaVisible());
        }
        run.typeAndSubmit(u"clerk"_s, u"not-the-password"_s);
        QTRY_VERIFY_WITH_TIMEOUT(page->captchaVisible(), 15000);
        auto *image = page->findChild<QLabel *>(u"loginCaptchaImage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!image->pixmap().isNull(), 15000);
        // Waits out the calls that loaded the first image, so the spy below sees only what the
        // click starts.
        run.waitIdle();
        // A click on the image asks for a fresh one.
        QSignalSpy calls(run.app->gateway(), &Gateway::callFinished);
        QTest::mouseClick(image, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!calls.isEmpty(), 15000);
        QCOMPARE(calls.first().first().toString(), u"getImageCaptcha"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!image->pixmap().isNull(), 15000);
        // The captcha stays for every further attempt on this page.
        run.typeAndSubmit(u"clerk"_s, Password);
        run.waitIdle();
        QVERIFY(page->captchaVisible());
        QVERIFY(page->findChild<QLineEdit *>(u"loginCaptcha"_s)->text().isEmpty());
        QCOMPARE(run.login(), page);
    }

    void menuFollowsPermissions()
    {
        Run run;
        run.seed();
        run.start();
        run.signIn(u"clerk"_s);
        // A group with one page left shows as that page alone.
        QCOMPARE(run.menu(), (QStringList{u"主页"_s, u"销售"_s, u"商品列表"_s, u"报表"_s}));
        // Allowed to query sales orders but not to create them: no quick action.
        QVERIFY(run.quickActionUrl(u"SalesOrdersList"_s).isEmpty());
        // A route outside clerk's permissions resolves to /404.
        run.router().push(u"/basic/member/member-list"_s);
        QTRY_COMPARE(run.path(), u"/404"_s);
    }

    void companySwitchKeepsTokenAndRebuilds()
    {
        Run run;
        const Seeded s = run.seed();
        run.start();
        run.signIn(u"boss"_s);
        QCOMPARE(run.ctx().store->companyId(), s.companyA);
        // The token lives in the app's storage under this key; the switch below must keep it
        // unchanged.
        const QString token = run.app->storage().value(u"uni_id_token"_s);
        const QString quick = run.quickActionUrl(u"SalesOrdersList"_s);
        // The quick action's URL carries a t= parameter, which the end of this test expects to be
        // the same after two rebuilds.
        QVERIFY(quick.startsWith(u"/sales/orders/orders-create?t="_s));
        run.router().push(u"/goods/goods-list"_s);
        QTRY_COMPARE(run.path(), u"/goods/goods-list"_s);

        // interfaceBuilt fires once per rebuild; the spy is made before the switch, so its count
        // equals the number of switches.
        QSignalSpy rebuilt(run.app.get(), &ClientApp::interfaceBuilt);
        run.ctx().session->switchCompanyAndReload(s.companyB);
        QTRY_COMPARE_WITH_TIMEOUT(rebuilt.count(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(run.outlet()->layoutWidget() != nullptr, 15000);
        run.waitIdle();
        // A switch lands on the dashboard whatever page was open before it.
        QCOMPARE(run.path(), u"/dashboard"_s);
        QCOMPARE(run.app->storage().value(u"uni_id_token"_s), token);
        QCOMPARE(run.ctx().store->companyId(), s.companyB);
        // The chosen company is also saved in storage under its own key.
        QCOMPARE(run.app->storage().value(u"app-x-companyId"_s), s.companyB);
        QCOMPARE(run.menu(), (QStringList{u"主页"_s, u"销售"_s, u"报表"_s}));
        // Only the fixed tab survives the switch.
        QCOMPARE(run.ctx().store->visitedViews().size(), 1);

        // Back to the first company: the quick action keeps this run's time stamp.
        run.ctx().session->switchCompanyAndReload(s.companyA);
        // The second switch is the second rebuild counted by the same spy.
        QTRY_COMPARE_WITH_TIMEOUT(rebuilt.count(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(run.outlet()->layoutWidget() != nullptr, 15000);
        run.waitIdle();
        // The URL is the same string, so its time stamp is not made again when the interface is
        // rebuilt within one run.
        QCOMPARE(run.quickActionUrl(u"SalesOrdersList"_s), quick);
    }

    void pageErrorsGoToTheLogUntilReload()
    {
        Run run;
        run.seed();
        run.start();
        run.signIn(u"boss"_s);
        // ignoreMessage keeps the expected critical message from counting as a test failure, and
        // fails the test if it is never emitted.
        QTest::ignoreMessage(QtCriticalMsg, "stock figures failed to load");
        qCritical("stock figures failed to load");
        // QTRY because the log entry may be added after qCritical returns.
        QTRY_COMPARE(run.ctx().store->errorLogs().size(), 1);
        const ErrorLogEntry e = run.ctx().store->errorLogs().first();
        QCOMPARE(e.message, u"stock figures failed to load"_s);
        // The entry records the route that was current when the message was raised.
        QCOMPARE(e.url, u"/dashboard"_s);
        // Where it was raised, by name.
        QVERIFY2(e.stack.contains(u"pageErrorsGoToTheLogUntilReload"_s), qPrintable(e.stack));
        // The embedded back end's threads are no page: their messages stay out of the log.
        QTest::ignoreMessage(QtCriticalMsg, "worker thread failure");
        // The same kind of message from another thread must not add a second entry.
        std::unique_ptr<QThread> worker(QThread::create([] { qCritical("worker thread failure"); }));
        worker->start();
        QVERIFY(worker->wait(5000));
        // A short wait so that any entry queued from the worker would already be there when the
        // log is counted.
        QTest::qWait(20);
        QCOMPARE(run.ctx().store->errorLogs().size(), 1);

        QSignalSpy rebuilt(run.app.get(), &ClientApp::interfaceBuilt);
        // A window reload rebuilds the interface, stays on the same route and starts with an empty
        // error log.
        run.router().reloadWindow();
        QTRY_COMPARE_WITH_TIMEOUT(rebuilt.count(), 1, 15000);
        run.waitIdle();
        QCOMPARE(run.path(), u"/dashboard"_s);
        QVERIFY(run.ctx().store->errorLogs().isEmpty());
    }

    // A page's handler throws: the error log has it with its page and the
    // user sees it as a toast; the program runs on.
    void exceptionInAHandlerIsLoggedAndTheProgramRunsOn()
    {
        Run run;
        run.seed();
        run.start();
        run.signIn(u"boss"_s);
        auto *layout = qobject_cast<Layout *>(run.outlet()->layoutWidget());
        QVERIFY(layout);
        // The handler's context object is the current page, which is how the entry below gets
        // Dashboard as its component.
        QWidget *page = layout->appMain()->currentPage();
        // Parented to the page, so it goes away with the page.
        auto *button = new QPushButton(u"统计"_s, page);
        button->show();
        connect(button, &QPushButton::clicked, page, [] { throw std::runtime_error("库存数据格式错误"); });
        // The regular expression matches only the start of the warning, whatever text follows.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^exception in an event handler"_s));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(run.ctx().store->errorLogs().size(), 1);
        const ErrorLogEntry e = run.ctx().store->errorLogs().first();
        QCOMPARE(e.message, u"库存数据格式错误"_s);
        QCOMPARE(e.component, u"Dashboard"_s);
        QCOMPARE(e.url, u"/dashboard"_s);
        // The stack of the throw, not of the catch.
        QVERIFY2(e.stack.contains(u"exceptionInAHandlerIsLoggedAndTheProgramRunsOn"_s), qPrintable(e.stack));
        bool toast = false;
        for (Toast *t : Toast::active())
            toast |= t->text() == u"库存数据格式错误"_s;
        QVERIFY(toast);
        // Navigation still works after the throw, which shows the program went on running.
        run.router().push(u"/goods/goods-list"_s);
        run.waitIdle();
        // Compares path, not fullPath, so the query does not matter here.
        QCOMPARE(run.router().currentRoute().path, u"/goods/goods-list"_s);
    }

    void signOutForgetsTheUser()
    {
        Run run;
        run.seed();
        run.start();
        run.signIn(u"boss"_s);
        run.router().push(u"/goods/goods-list?tab=1"_s);
        QTRY_COMPARE(run.path(), u"/goods/goods-list?tab=1"_s);
        const QString token = run.app->storage().value(u"uni_id_token"_s);

        QSignalSpy rebuilt(run.app.get(), &ClientApp::interfaceBuilt);
        // The current path becomes the redirect; the expected route below keeps "?tab=1" inside
        // the redirect value.
        run.ctx().session->logout(run.path());
        QTRY_COMPARE_WITH_TIMEOUT(rebuilt.count(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(run.login() != nullptr, 15000);
        QCOMPARE(run.path(), u"/login?redirect=/goods/goods-list?tab=1"_s);
        // All three session keys must be removed from storage, not just emptied.
        for (const char *key : {"uni_id_token", "app-x-companyId", "app-x-companyInfo"})
            QVERIFY2(!run.app->storage().contains(QString::fromLatin1(key)), key);

        // The back end has revoked the old token.
        run.waitIdle();
        // A fresh gateway with its own storage, given the old token by hand, asks for the current
        // user; the call has to fail.
        Phone other(run.app->serverUrl());
        other.kv.setValue(u"uni_id_token"_s, token);
        std::optional<bool> ok;
        other.gateway.get(
            u"/v1/users/me"_s, nullptr, [&](const CallResult &r) { ok = r.ok; }, false);
        QTRY_VERIFY_WITH_TIMEOUT(ok.has_value(), 15000);
        QVERIFY(!*ok);
    }

    void qrSignInApprovedFromThePhone()
    {
        Run run;
        run.seed();
        run.start();
        LoginPage *page = run.login();
        // The page opens on the QR tab and fetches a code and starts polling without any input.
        QCOMPARE(page->currentTab(), int(LoginPage::WechatTab));
        QTRY_VERIFY_WITH_TIMEOUT(!page->qrSceneId().isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(page->isPolling(), 15000);

        // Leaving the tab stops polling; coming back asks for a fresh code.
        const QString firstScene = page->qrSceneId();
        page->setCurrentTab(LoginPage::PasswordTab);
        // Polling stops at once when the tab changes, and stays stopped after pending calls
        // finish, so no late reply starts it again.
        QVERIFY(!page->isPolling());
        run.waitIdle();
        QVERIFY(!page->isPolling());
        page->setCurrentTab(LoginPage::WechatTab);
        // Coming back fetches a new code: the scene id changes.
        QTRY_VERIFY_WITH_TIMEOUT(!page->qrSceneId().isEmpty() && page->qrSceneId() != firstScene, 15000);

        Phone phone(run.app->serverUrl());
        // The phone signs in as boss on its own storage, apart from the client.
        QVERIFY(phone.signIn(u"boss"_s));
        QVERIFY(phone.call(u"/v1/qr/"_s + page->qrSceneId() + u"/scan"_s));
        // After the scan the page's state becomes 1 and it shows the prompt checked below.
        QTRY_COMPARE_WITH_TIMEOUT(page->qrState(), 1, 15000);
        QCOMPARE(page->findChild<QLabel *>(u"qrStateText"_s)->text(), u"已扫描二维码，请点击授权登录"_s);
        // Confirming signs the client in as boss, landing on the dashboard in boss's own company.
        QVERIFY(phone.call(u"/v1/qr/"_s + page->qrSceneId() + u"/confirm"_s));
        QTRY_VERIFY_WITH_TIMEOUT(run.outlet()->layoutWidget() != nullptr, 15000);
        run.waitIdle();
        QCOMPARE(run.path(), u"/dashboard"_s);
        QCOMPARE(run.ctx().store->companyInfo().value(u"name"_s).toString(), u"甲公司"_s);
    }
};

// Under the client's own application class, as the program runs.
int main(int argc, char **argv)
{
    // The client's own application class serves as the application object; AA_Use96Dpi fixes the
    // DPI so that pixel sizes such as the window's minimum size do not depend on the screen.
    mercavo::Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestClient test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_client.moc"
