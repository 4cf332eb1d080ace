/*
 * Holds the small standalone pages: a painted Illustration, the 404 and 401 error pages, two pages
 * that only forward to another address, and the placeholder for components with no registered
 * page. The error pages pair styled labels with link buttons wired to the Router. The forwarding
 * pages defer their Router call with a zero-delay timer whose context is the router, so the call
 * runs after the page is built and is dropped if the router is destroyed first.
 */
#include "client/pages/frame/simplepages.h"

#include "client/kit/palette.h"
#include "client/kit/widgetkit.h"
#include "client/state/keyvaluestore.h"
#include "client/state/store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
QLabel *label(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    setThemedStyleSheet(l, style);
    // Word wrap lets long messages break within the narrow column instead of widening it.
    l->setWordWrap(true);
    return l;
}

// Rounded, filled buttons used for the back and home links on the error pages.
QPushButton *linkButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    setThemedStyleSheet(b,
        u"QPushButton { background:@primary; color:@textOnColor; border:none; border-radius:16px;"
        " padding:8px 24px; font-size:14px; } QPushButton:hover { background:@primaryHover; }"_s);
    return b;
}
} // namespace

Illustration::Illustration(const QString &kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    // The minimum size keeps the figure from collapsing in the stretch-heavy layouts that hold it.
    setMinimumSize(240, 180);
}

void Illustration::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The kind "login" draws a screen with a bar chart in see-through surface colour; any other
    // kind draws tinted circles with the kind itself as large bold text, such as "404".
    const QRectF r = rect().adjusted(10, 10, -10, -10);
    const QColor theme = Palette::current().theme();
    // On the sign-in page's coloured ground the figure is drawn in see-through white.
    auto veil = [](int alpha) {
        QColor c = Palette::current().color(ColorRole::Surface);
        c.setAlpha(alpha);
        return c;
    };
    // A cloud of soft circles behind a big figure.
    p.setPen(Qt::NoPen);
    // For other kinds this transparent brush is replaced at once by a theme tint; for "login" the
    // large disc gets an alpha of 40 out of 255.
    p.setBrush(veil(m_kind == u"login" ? 40 : 0));
    if (m_kind != u"login")
        p.setBrush(WidgetKit::tint(theme, 0.85));
    // The large disc spans 42% of the inset rect each way; the two small dots near the top-left
    // and bottom-right share the next brush.
    p.drawEllipse(r.center(), r.width() * 0.42, r.height() * 0.42);
    p.setBrush(m_kind == u"login" ? veil(70) : WidgetKit::tint(theme, 0.7));
    p.drawEllipse(
        QPointF(r.left() + r.width() * 0.22, r.top() + r.height() * 0.25), r.width() * 0.08, r.width() * 0.08);
    p.drawEllipse(
        QPointF(r.right() - r.width() * 0.18, r.bottom() - r.height() * 0.22), r.width() * 0.06, r.width() * 0.06);
    QFont f = font();
    f.setBold(true);
    if (m_kind == u"login") {
        // A stylised screen with a bar chart.
        const QRectF screen(
            r.center().x() - r.width() * 0.25, r.center().y() - r.height() * 0.2, r.width() * 0.5, r.height() * 0.36);
        p.setBrush(veil(220));
        p.drawRoundedRect(screen, 8, 8);
        p.setBrush(theme);
        // The screen width is cut into nine slots and bars fill slots 1, 3, 5 and 7. A 180px
        // screen gives 20px bars starting at 20, 60, 100 and 140, each rising from 8px above the
        // screen's bottom to 75% of its height times its factor.
        const double bw = screen.width() / 9;
        const double heights[] = {0.35, 0.6, 0.45, 0.8};
        for (int i = 0; i < 4; ++i) {
            const double h = screen.height() * 0.75 * heights[i];
            p.drawRect(QRectF(screen.left() + bw * (1 + 2 * i), screen.bottom() - 8 - h, bw, h));
        }
        p.setBrush(veil(200));
        // A short stand and a wider base under the screen.
        p.drawRect(QRectF(screen.center().x() - 6, screen.bottom(), 12, r.height() * 0.08));
        p.drawRoundedRect(QRectF(screen.center().x() - 50, screen.bottom() + r.height() * 0.08, 100, 8), 4, 4);
        return;
    }
    // The text is 32% of the inset height: a 180px-high widget gives a 160px rect and 51px text.
    f.setPixelSize(int(r.height() * 0.32));
    p.setFont(f);
    p.setPen(theme);
    p.drawText(r, Qt::AlignCenter, m_kind);
}

Page404::Page404(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"Page404"_s);
    auto *row = new QHBoxLayout(this);
    row->addStretch();
    row->addWidget(new Illustration(u"404"_s, this));
    auto *col = new QVBoxLayout;
    col->addStretch();
    col->addWidget(label(u"404错误"_s, u"font-size:32px; font-weight:bold; color:@primary;"_s, this));
    col->addWidget(
        label(u" 抱歉哦，未找到这个页面。。。"_s, u"font-size:20px; font-weight:bold; color:@textPrimary;"_s, this));
    col->addWidget(label(u"请检查您输入的URL是否正确，或者单击下面的按钮返回主页。"_s,
        u"font-size:13px; color:@textSecondary;"_s, this));
    auto *links = new QHBoxLayout;
    auto *back = linkButton(u"返回"_s, u"back"_s, this);
    auto *home = linkButton(u"回到主页"_s, u"home"_s, this);
    links->addWidget(back);
    links->addWidget(home);
    links->addStretch();
    col->addLayout(links);
    col->addStretch();
    row->addLayout(col);
    row->addStretch();
    Router *router = ctx.router;
    connect(back, &QPushButton::clicked, this, [router] { router->back(); });
    // "Home" starts the application over at its start address.
    connect(home, &QPushButton::clicked, this, [router] { router->reloadWindow(u"/"_s); });
}

Page401::Page401(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"Page401"_s);
    auto *row = new QHBoxLayout(this);
    row->addStretch();
    auto *col = new QVBoxLayout;
    col->addStretch();
    col->addWidget(label(u"Oops!"_s, u"font-size:60px; font-weight:bold; color:@textPrimary;"_s, this));
    col->addWidget(label(u"你没有权限去该页面"_s, u"font-size:20px; color:@textPrimary;"_s, this));
    col->addWidget(label(u"如有不满请联系你领导"_s, u"font-size:13px; color:@textPrimary;"_s, this));
    auto *links = new QHBoxLayout;
    auto *back = linkButton(u"返回"_s, u"back"_s, this);
    auto *home = linkButton(u"回首页"_s, u"home"_s, this);
    links->addWidget(back);
    links->addWidget(home);
    links->addStretch();
    col->addLayout(links);
    col->addStretch();
    row->addLayout(col);
    row->addWidget(new Illustration(u"401"_s, this));
    row->addStretch();
    Router *router = ctx.router;
    // If noGoBack is in the query, whatever its value, Back behaves like Home and goes to
    // /dashboard.
    const bool noGoBack = route.query.contains(u"noGoBack"_s);
    connect(back, &QPushButton::clicked, this, [router, noGoBack] {
        if (noGoBack)
            router->push(u"/dashboard"_s);
        else
            router->back();
    });
    connect(home, &QPushButton::clicked, this, [router] { router->push(u"/dashboard"_s); });
}

RedirectPage::RedirectPage(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"RedirectPage"_s);
    // The address is rebuilt from the "path" parameter plus the original query: path "orders/list"
    // with query "id=3" gives "/orders/list?id=3", and an empty query adds no '?'.
    const QString target = u"/"_s + route.params.value(u"path"_s)
        + (route.queryString.isEmpty() ? QString() : u"?"_s + route.queryString);
    // Leaving from inside the constructor would tear this page down while it
    // is being built: the address is replaced once control returns.
    QPointer<Router> router(ctx.router);
    QTimer::singleShot(0, ctx.router, [router, target] {
        if (router)
            router->replace(target);
    });
}

AuthRedirect::AuthRedirect(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"AuthRedirect"_s);
    // The callback's query string is stored whole, unparsed, under the OAuth code key.
    ctx.store->storage().setValue(QString(storagekeys::oauthCode), route.queryString);
    // A web page would close its pop-up here; the desktop client has one
    // window, so it returns to the sign-in page instead.
    QPointer<Router> router(ctx.router);
    QTimer::singleShot(0, ctx.router, [router] {
        if (router)
            router->replace(u"/login"_s);
    });
}

PlaceholderPage::PlaceholderPage(const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"PlaceholderPage"_s);
    auto *col = new QVBoxLayout(this);
    col->addStretch();
    auto *title = label(u"页面建设中"_s, u"font-size:24px; font-weight:bold; color:@textPrimary;"_s, this);
    title->setObjectName(u"placeholderTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    // The route's title becomes the subtitle, naming the page that is not built yet.
    auto *sub = label(route.title(), u"font-size:14px; color:@textSecondary;"_s, this);
    sub->setAlignment(Qt::AlignCenter);
    col->addWidget(sub);
    col->addStretch();
}

} // namespace mercavo
