#pragma once
// The small pages of the application core: the error pages, the refresh
// redirect, the external sign-in return and the "page under construction".
#include "client/nav/appcontext.h"
#include "client/nav/router.h"

#include <QWidget>

namespace mercavo {

// "/404": the address matches no page.
class Page404 : public QWidget {
    Q_OBJECT
public:
    Page404(AppContext &ctx, QWidget *parent = nullptr);
};

// "/401": no permission for the page.
class Page401 : public QWidget {
    Q_OBJECT
public:
    Page401(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);
};

// "/redirect/<path>": replaces the address by "/<path>" with the same query,
// so the page there is built anew.
class RedirectPage : public QWidget {
    Q_OBJECT
public:
    RedirectPage(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);
};

// "/auth-redirect": keeps the query text of an external sign-in's return
// under "x-admin-oauth-code" and leaves for the sign-in page.
class AuthRedirect : public QWidget {
    Q_OBJECT
public:
    AuthRedirect(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);
};

// Stands in for a page whose screen is still to be built.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const RouteMatch &route, QWidget *parent = nullptr);
};

// Picture used by the error pages and the sign-in page: a simple drawing in
// the theme colour, `kind` "404", "401" or "login".
class Illustration : public QWidget {
    Q_OBJECT
public:
    Illustration(const QString &kind, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {360, 260}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_kind;
};

} // namespace mercavo
