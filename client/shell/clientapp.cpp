#include "client/shell/clientapp.h"

#include "client/base/routes.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/layout/theming.h"
#include "client/nav/accesscontext.h"
#include "client/nav/dictionaryactions.h"
#include "client/nav/gateway.h"
#include "client/nav/navguard.h"
#include "client/nav/pageregistry.h"
#include "client/nav/router.h"
#include "client/nav/session.h"
#include "client/pages/catalogue/cataloguepages.h"
#include "client/pages/frame/corepages.h"
#include "client/pages/frame/rootoutlet.h"
#include "client/pages/inventory/inventorypages.h"
#include "client/pages/admin/adminpages.h"
#include "client/pages/partners/partnerspages.h"
#include "client/pages/purchasing/purchasingpages.h"
#include "client/pages/sales/salespages.h"
#include "client/pages/accounting/accountingpages.h"
#include "client/shell/application.h"
#include "client/shell/stacktrace.h"
#include "client/shell/update/updatedialog.h"
#include "client/state/keyvaluestore.h"
#include "client/state/store.h"
#include "server/http/httpserver.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Page errors reported as critical messages go to the error log of the
// interface on screen, with the address shown at that moment.
QPointer<Interface> g_current;
QtMessageHandler g_previousHandler = nullptr;

void collectErrors(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only the interface thread's messages are page errors; the embedded back
    // end logs from its own worker threads, which must not touch the interface.
    if (type == QtCriticalMsg && QThread::currentThread() == qApp->thread() && g_current) {
        AppContext &ctx = g_current->context();
        if (ctx.store && ctx.store->siteSettings().collectsErrors()) {
            ErrorLogEntry e;
            e.message = message;
            // Where it was raised: this handler's frame is left out.
            e.stack = currentStack(1);
            e.component = QString::fromUtf8(context.category ? context.category : "");
            e.info = context.function ? QString::fromUtf8(context.function) : QString();
            e.url = ctx.router ? ctx.router->currentRoute().fullPath : QString();
            QPointer<Store> store(ctx.store);
            // Recorded on the next turn of the event loop, never inside the failing code.
            QTimer::singleShot(0, store, [store, e] {
                if (store)
                    store->errorLog().addErrorLog(e);
            });
        }
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// An exception that escaped an event handler: into the error log with the
// page on screen, and shown to the user as any failed operation is.
void reportException(QObject *receiver, const QString &message, const QString &stack)
{
    qWarning("exception in an event handler of %s: %s", receiver ? receiver->metaObject()->className() : "?",
        qPrintable(message));
    if (!g_current)
        return;
    AppContext &ctx = g_current->context();
    if (ctx.store && ctx.store->siteSettings().collectsErrors()) {
        ErrorLogEntry e;
        e.message = message;
        e.stack = stack;
        e.component = ctx.router ? ctx.router->currentRoute().component() : QString();
        e.info = u"event handler"_s;
        e.url = ctx.router ? ctx.router->currentRoute().fullPath : QString();
        QPointer<Store> store(ctx.store);
        QTimer::singleShot(0, store, [store, e] {
            if (store)
                store->errorLog().addErrorLog(e);
        });
    }
    Toast::error(ctx.window, message, Gateway::ToastMs);
}
} // namespace

void setApplicationIdentity()
{
    QApplication::setApplicationName(u"mercavo"_s);
    QApplication::setOrganizationName(u"Mercavo"_s);
    QApplication::setApplicationVersion(QStringLiteral(MERCAVO_VERSION));
    // The product's name reaches the desktop through the entry, not as the
    // display name, which Qt would append to every window title.
    QGuiApplication::setDesktopFileName(u"mercavo"_s);
    QApplication::setWindowIcon(applicationIcon());
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int px : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/mercavo/app/%1.png"_s.arg(px), QSize(px, px));
    return icon;
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(u"main"_s);
    setWindowTitle(productTitle());
    setWindowIcon(applicationIcon());
    resize(1400, 800);
    setMinimumSize(1000, 600);
    setAcceptDrops(true);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QString MainWindow::productTitle()
{
    return u"DaduredAD端 V1.5.5"_s;
}

Interface::Interface(KeyValueStore &kv, Gateway *gateway, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_pages(std::make_unique<PageRegistry>())
{
    // Start-up order: the store from persisted state, the error collection,
    // the router with the fixed routes and the guard, the widget kit's look,
    // then the root of the interface.
    auto *store = new Store(kv, constantRoutes(), SiteSettings{}, dictionaryDefaults(), this);
    auto *router = new Router(constantRoutes(), store->siteSettings().title, this);
    auto *session = new Session(store, gateway, router, this);
    m_ctx.store = store;
    m_ctx.gateway = gateway;
    m_ctx.router = router;
    m_ctx.session = session;
    m_ctx.pages = m_pages.get();
    m_ctx.window = window;
    m_ctx.serverUrl = gateway->baseUrl().toString();

    const QPointer<Store> storeRef(store);
    gateway->setCompanyIdSource([storeRef] { return storeRef ? storeRef->companyId() : QString(); });
    gateway->setToastParent(window);

    NavGuardDeps deps;
    deps.router = router;
    deps.session = session;
    deps.store = store;
    deps.kv = &kv;
    const qint64 builtAt = Router::startTimeMs();
    deps.generateRoutes = [store, builtAt] { return generateRoutes(asyncRoutes(builtAt), accessSubject(*store)); };
    const QPointer<QWidget> win(window);
    deps.errorToast = [win](const QString &text) { Toast::error(win.data(), text, Gateway::ToastMs); };
    installNavigationGuard(deps);

    connect(session, &Session::notice, this, [win](const QString &text) { Toast::info(win.data(), text); });

    applyKitStyle(store->settings().theme(), store->size());
    registerCorePages(*m_pages);
    registerCataloguePages(*m_pages);
    registerInventoryPages(*m_pages);
    registerPartnersPages(*m_pages);
    registerSalesPages(*m_pages);
    registerPurchasingPages(*m_pages);
    registerAccountingPages(*m_pages);
    registerAdminPages(*m_pages);
    m_outlet = new RootOutlet(m_ctx);
}

Interface::~Interface()
{
    delete m_outlet.data();
}

void Interface::start(const QString &location)
{
    m_ctx.router->push(location.isEmpty() ? u"/"_s : location);
}

ClientApp::ClientApp(ShellOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{ }

ClientApp::~ClientApp()
{
    delete m_interface.data();
    m_window.reset();
    // The gateway's keep-alive connections close before the back end stops,
    // so the back end has no open connection to wait for.
    delete m_gateway.data();
    if (m_server)
        m_server->stop();
}

QString ClientApp::serverSettingKey()
{
    return u"mercavo-server-url"_s;
}

bool ClientApp::start(QString *error)
{
    m_dataDir = m_options.dataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                            : m_options.dataDir;
    if (!QDir().mkpath(m_dataDir)) {
        *error = u"cannot create the data directory %1"_s.arg(m_dataDir);
        return false;
    }
    m_kv = std::make_unique<KeyValueStore>(m_dataDir);

    m_serverUrl = m_options.serverUrl;
    if (m_serverUrl.isEmpty())
        m_serverUrl = m_kv->value(serverSettingKey());
    if (m_serverUrl.isEmpty()) {
        server::ServerConfig config;
        config.dbUrl = u"sqlite:"_s + QDir(m_dataDir).filePath(u"mercavo.sqlite"_s);
        config.dataDir = m_dataDir;
        config.allowSetup = true;
        config.quiet = true;
        // One user's window opens at most six connections at a time.
        config.threads = 8;
        m_server = std::make_unique<server::HttpServer>(config);
        QString why;
        if (!m_server->start(&why)) {
            *error = u"cannot start the embedded back end: %1"_s.arg(why);
            return false;
        }
        m_serverUrl = m_server->baseUrl();
    }

    m_gateway = new Gateway(QUrl(m_serverUrl), m_kv.get(), this);
    m_window = std::make_unique<MainWindow>();
    static const bool collecting = [] {
        g_previousHandler = qInstallMessageHandler(collectErrors);
        Application::setExceptionHandler(reportException);
        return true;
    }();
    Q_UNUSED(collecting);
    buildInterface(u"/"_s);
    m_window->show();
    checkFirstRun();

    if (!m_options.noUpdate && m_options.screenshotDir.isEmpty() && !m_options.timeStartup) {
        // Failures of the update check are silent: the program runs on.
        UpdateSettings settings;
        settings.manifestUrl = UpdateSettings::manifestUrlFor(QUrl(m_serverUrl));
        settings.publicKey = UpdateSettings::builtInPublicKey();
        if (settings.isUsable())
            startUpdateCheck(m_window.get(), settings, QCoreApplication::applicationVersion());
    }
    return true;
}

void ClientApp::buildInterface(const QString &location)
{
    auto *iface = new Interface(*m_kv, m_gateway, m_window.get(), this);
    m_interface = iface;
    g_current = iface;
    connect(iface->context().router, &Router::reloadRequested, this, [this](const QString &loc) {
        // Never inside the router's own call stack: the router goes with the rebuild.
        QTimer::singleShot(0, this, [this, loc] { reload(loc); });
    });
    m_window->setCentralWidget(iface->outlet());
    iface->start(location);
    Q_EMIT interfaceBuilt();
}

void ClientApp::reload(const QString &location)
{
    Interface *old = m_interface;
    if (old) {
        if (QWidget *w = m_window->takeCentralWidget())
            w->deleteLater();
        old->deleteLater();
    }
    buildInterface(location);
}

void ClientApp::checkFirstRun()
{
    m_gateway->get(
        u"/v1/setup"_s, this,
        [this](const CallResult &r) {
            if (r.ok && r.dataObject().value(u"needed"_s).toBool() && m_interface)
                m_interface->outlet()->showSetup();
        },
        false);
}

} // namespace mercavo
