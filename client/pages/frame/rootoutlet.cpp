/*
 * Hosts the current route's widget in a stacked layout. Routes whose first matched component is
 * "Layout" share one layout widget, which is built on first use. Any other route gets a fresh page
 * from the page registry, and the previous page is deleted once it is replaced. A ProgressBar
 * child follows the router's progress signals, and an optional SetupPage overlay sits above both;
 * show() raises them after each switch so that the new page does not cover them.
 */
#include "client/pages/frame/rootoutlet.h"

#include "client/kit/palette.h"
#include "client/layout/layout.h"
#include "client/nav/pageregistry.h"
#include "client/pages/frame/loginpage.h"
#include "client/pages/frame/setuppage.h"

#include <QPainter>
#include <QStackedLayout>
#include <QTimerEvent>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
bool inLayout(const RouteMatch &route)
{
    // An invalid route is never in the layout; only the outermost matched component is checked.
    return route.isValid() && route.matched.first().component == u"Layout";
}
} // namespace

ProgressBar::ProgressBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"navProgress"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(2);
    hide();
}

void ProgressBar::start()
{
    m_running = true;
    // The bar starts at 8% so it is visible at once; the 60 ms timer is created once and reused if
    // start is called again during a run.
    m_value = 0.08;
    if (!m_timer)
        m_timer = startTimer(60);
    show();
    raise();
    update();
}

void ProgressBar::finish()
{
    m_running = false;
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    m_value = 0;
    hide();
}

void ProgressBar::timerEvent(QTimerEvent *)
{
    // Creeps towards the end without reaching it until the navigation ends.
    m_value += (0.95 - m_value) * 0.08;
    update();
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRectF(0, 0, width() * m_value, height()), Palette::current().color(ColorRole::Primary));
}

RootOutlet::RootOutlet(AppContext &ctx, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_stack(new QStackedLayout(this)), m_progress(new ProgressBar(this))
{
    setObjectName(u"RootOutlet"_s);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_layoutFactory = [](AppContext &c, QWidget *p) { return new Layout(c, p); };
    connect(ctx.router, &Router::routeChanged, this, [this](const RouteMatch &to) { onRouteChanged(to); });
    connect(ctx.router, &Router::progressStarted, m_progress, &ProgressBar::start);
    connect(ctx.router, &Router::progressFinished, m_progress, &ProgressBar::finish);
}

void RootOutlet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Neither the progress bar nor the setup overlay is in the stacked layout, so both are placed
    // by hand on every resize.
    m_progress->setGeometry(0, 0, width(), 2);
    if (m_setup)
        m_setup->setGeometry(rect());
}

void RootOutlet::show(QWidget *w)
{
    if (m_current == w)
        return;
    QWidget *old = m_current;
    m_stack->addWidget(w);
    m_stack->setCurrentWidget(w);
    m_current = w;
    // The layout is kept because it survives while routes stay inside it. deleteLater waits for
    // the event loop, so a page whose own signal started this navigation is not destroyed during
    // that call.
    if (old && old != m_layout)
        old->deleteLater();
    m_progress->raise();
    if (m_setup)
        m_setup->raise();
}

void RootOutlet::onRouteChanged(const RouteMatch &to)
{
    if (inLayout(to)) {
        if (!m_layout) {
            // The layout listens to the router itself from now on; it is
            // handed the route that brought it up through currentRoute().
            m_layout = m_layoutFactory(m_ctx, this);
        }
        show(m_layout);
        return;
    }
    // Leaving the layout destroys it; m_current is cleared first so that show() does not schedule
    // its deletion a second time.
    if (m_layout) {
        QWidget *layout = m_layout;
        m_layout = nullptr;
        if (m_current == layout)
            m_current = nullptr;
        layout->deleteLater();
    }
    QWidget *page = nullptr;
    if (to.isValid())
        page = m_ctx.pages->create(to.component(), m_ctx, to, this);
    // An invalid route, or a name the registry cannot build, still gets an empty widget, so the
    // previous page is replaced.
    if (!page)
        page = new QWidget(this);
    show(page);
}

void RootOutlet::showSetup()
{
    if (m_setup)
        return;
    m_setup = new SetupPage(m_ctx, this);
    m_setup->setGeometry(rect());
    m_setup->show();
    m_setup->raise();
    // Once the account exists the overlay is removed, and if the sign-in page is showing it
    // switches to the password tab with the new username filled in.
    connect(m_setup, &SetupPage::created, this, [this](const QString &username) {
        m_setup->deleteLater();
        m_setup = nullptr;
        if (auto *login = qobject_cast<LoginPage *>(m_current.data())) {
            login->setCurrentTab(LoginPage::PasswordTab);
            login->setUsername(username);
        }
    });
}

} // namespace mercavo
