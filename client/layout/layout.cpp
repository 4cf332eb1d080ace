/*
 * Assembles the frame: a main column of the header (top bar over tabs) above the page area, plus a
 * sidebar, a backdrop that closes the sidebar when pressed and, when the settings allow it, a
 * settings panel on the right. All of these are children of the layout that relayout places by
 * hand rather than through a layout manager. Store signals drive it: sidebar and device changes
 * re-place the pieces, settings changes toggle logo, tabs and header position, and permission
 * changes rebuild the menu. Route changes inside the frame update sidebar, top bar, tabs and page.
 * Construction ends by applying the current route and geometry once.
 */
#include "client/layout/layout.h"

#include "client/kit/palette.h"
#include "client/layout/appmain.h"
#include "client/layout/menuentries.h"
#include "client/layout/navbar.h"
#include "client/layout/rightpanel.h"
#include "client/layout/settings.h"
#include "client/layout/sidebar.h"
#include "client/layout/tagsview.h"
#include "client/state/store.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

Layout::Layout(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"layout"_s);
    setAttribute(Qt::WA_StyledBackground);
    setThemedStyleSheet(this, u"#layout{background:@backgroundPage;}"_s);
    auto *store = m_ctx.store;

    // The column of header and page area. relayout sets its geometry next to the sidebar.
    m_main = new QWidget(this);
    m_main->setObjectName(u"mainContainer"_s);
    m_mainLayout = new QVBoxLayout(m_main);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);

    m_header = new QWidget(m_main);
    m_header->setObjectName(u"layoutHeader"_s);
    auto *headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    m_navbar = new Navbar(m_ctx, m_header);
    m_tagsView = new TagsView(m_ctx, m_header);
    headerLayout->addWidget(m_navbar);
    headerLayout->addWidget(m_tagsView);
    m_mainLayout->addWidget(m_header);

    m_appMain = new AppMain(m_ctx, m_main);
    m_mainLayout->addWidget(m_appMain, 1);

    // On mobile the backdrop covers the frame under the open sidebar. The event filter turns a
    // press on it into closing the sidebar.
    m_backdrop = new QWidget(this);
    m_backdrop->setObjectName(u"sidebarBackdrop"_s);
    m_backdrop->setAttribute(Qt::WA_StyledBackground);
    setThemedStyleSheet(m_backdrop, u"#sidebarBackdrop{background:@mask;}"_s);
    m_backdrop->installEventFilter(this);
    m_backdrop->hide();

    // The sidebar is a direct child of the layout and stays outside m_mainLayout; relayout
    // positions it.
    m_sidebar = new Sidebar(this);
    m_sidebar->setTitle(store->siteSettings().title);
    connect(m_sidebar, &Sidebar::linkActivated, this, &Layout::openLink);

    // The panel is created only if the settings allow it at construction time. Otherwise
    // m_rightPanel stays null, which relayout checks.
    if (store->settings().showSettings()) {
        m_rightPanel = new RightPanel(this);
        m_settings = new Settings(m_ctx, m_rightPanel);
        m_rightPanel->setContent(m_settings);
    }

    connect(&store->app(), &AppStore::sidebarChanged, this, &Layout::relayout);
    connect(&store->app(), &AppStore::deviceChanged, this, &Layout::relayout);
    connect(&store->settings(), &SettingsStore::changed, this, &Layout::applySettings);
    connect(&store->permission(), &PermissionStore::changed, this, &Layout::rebuildMenu);
    // Only the destination route is used; the route being left is ignored.
    connect(m_ctx.router, &Router::routeChanged, this,
        [this](const RouteMatch &to, const RouteMatch &) { onRouteChanged(to); });

    // No signal has fired yet, so the initial state is applied by hand: menu first, then settings,
    // then the current route to sidebar, breadcrumb and page, and the geometry last.
    rebuildMenu();
    applySettings();
    const RouteMatch &current = m_ctx.router->currentRoute();
    m_sidebar->setActivePath(current.path);
    m_navbar->routeChanged(current);
    m_appMain->showRoute(current);
    relayout();
}

void Layout::rebuildMenu()
{
    // The sidebar gets the menu tree built from the permission routes, and the top bar's search
    // gets the same routes unchanged.
    const auto &routes = m_ctx.store->permissionRoutes();
    m_sidebar->setMenu(buildMenu(routes));
    m_navbar->setRoutes(routes);
}

void Layout::applySettings()
{
    const auto &s = m_ctx.store->settings();
    m_sidebar->setLogoVisible(s.sidebarLogo());
    m_tagsView->setVisible(s.tagsView());
    // A header that is not fixed scrolls away with the page.
    if (s.fixedHeader() != m_headerFixed) {
        // m_headerFixed starts true, matching where the constructor put the header (the top of the
        // main column), so only a differing setting moves it.
        m_headerFixed = s.fixedHeader();
        if (m_headerFixed)
            m_mainLayout->insertWidget(0, m_header);
        else
            m_appMain->setScrollingHeader(m_header);
        m_header->show();
    }
}

void Layout::onRouteChanged(const RouteMatch &route)
{
    // Sign-in and the error pages live outside the layout.
    if (!route.isValid() || route.matched.first().component != u"Layout")
        return;
    // At phone width every navigation closes an open sidebar, so the new page is not covered.
    if (m_ctx.store->device() == u"mobile" && m_ctx.store->sidebar().opened)
        m_ctx.store->app().closeSidebar(false);
    // Order of updates: sidebar highlight, breadcrumb, tabs, then the page itself.
    m_sidebar->setActivePath(route.path);
    m_navbar->routeChanged(route);
    m_tagsView->routeChanged(route);
    m_appMain->showRoute(route);
}

void Layout::openLink(const QString &target)
{
    // Outside addresses go to the desktop's handler; anything else is a route pushed to the
    // router.
    if (isExternalLink(target))
        QDesktopServices::openUrl(QUrl(target));
    else
        m_ctx.router->push(target);
}

void Layout::updateDevice()
{
    // width() - 1 < 992 makes a width of 992 mobile (991 < 992), while 993 is desktop.
    const bool mobile = width() - 1 < mobileBreakpoint;
    m_ctx.store->app().toggleDevice(mobile ? u"mobile"_s : u"desktop"_s);
    // Entering mobile closes the sidebar; going back to desktop does not reopen it.
    if (mobile)
        m_ctx.store->app().closeSidebar(true);
}

void Layout::relayout()
{
    const bool mobile = m_ctx.store->device() == u"mobile";
    const bool opened = m_ctx.store->sidebar().opened;
    const int h = height();
    if (mobile) {
        // On mobile the sidebar is never collapsed. It is either shown at full open width over the
        // page or hidden, and the main area keeps the whole width.
        m_sidebar->setCollapsed(false);
        m_sidebar->setVisible(opened);
        m_sidebar->setGeometry(0, 0, Sidebar::openWidth, h);
        m_main->setGeometry(0, 0, width(), h);
        m_backdrop->setGeometry(rect());
        m_backdrop->setVisible(opened);
    } else {
        m_sidebar->setCollapsed(!opened);
        m_sidebar->show();
        // The width is read after setCollapsed, so the main area starts where the sidebar in its
        // current state ends.
        const int w = m_sidebar->width();
        m_sidebar->setGeometry(0, 0, w, h);
        m_main->setGeometry(w, 0, width() - w, h);
        m_backdrop->hide();
    }
    // These are siblings, so the one raised last is on top: the backdrop over the main area, the
    // sidebar over the backdrop, and the panel over everything.
    m_backdrop->raise();
    m_sidebar->raise();
    if (m_rightPanel)
        m_rightPanel->raise();
}

void Layout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The device is recomputed from the new width before the pieces are placed.
    updateDevice();
    relayout();
}

bool Layout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_backdrop && event->type() == QEvent::MouseButtonPress)
        m_ctx.store->app().closeSidebar(false);
    // The press is not consumed; the backdrop still receives it.
    return QWidget::eventFilter(watched, event);
}

} // namespace mercavo
