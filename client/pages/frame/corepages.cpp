/*
 * Fills a PageRegistry with factories for the top-level pages, keyed by component name, after
 * making the core resource bundle available; layout pages are added by registerLayoutPages, and a
 * fallback factory builds a PlaceholderPage for any other name.
 */
#include "client/pages/frame/corepages.h"

#include "client/layout/dashboard.h"
#include "client/nav/pageregistry.h"
#include "client/pages/frame/loginpage.h"
#include "client/pages/frame/simplepages.h"

using namespace Qt::Literals::StringLiterals;

static void initCoreResources()
{
    // Q_INIT_RESOURCE has to be used outside any namespace, which is why it sits in a free static
    // function ahead of the mercavo namespace.
    Q_INIT_RESOURCE(core);
}

namespace mercavo {

void registerCorePages(PageRegistry &registry)
{
    initCoreResources();
    registry.add(u"Login"_s, [](AppContext &c, const RouteMatch &r, QWidget *p) { return new LoginPage(c, r, p); });
    // Page404 takes no route, so this lambda leaves its RouteMatch unnamed.
    registry.add(u"Page404"_s, [](AppContext &c, const RouteMatch &, QWidget *p) { return new Page404(c, p); });
    registry.add(u"Page401"_s, [](AppContext &c, const RouteMatch &r, QWidget *p) { return new Page401(c, r, p); });
    registry.add(u"AuthRedirect"_s,
                 [](AppContext &c, const RouteMatch &r, QWidget *p) { return new AuthRedirect(c, r, p); });
    registry.add(u"Redirect"_s,
                 [](AppContext &c, const RouteMatch &r, QWidget *p) { return new RedirectPage(c, r, p); });
    registerLayoutPages(registry);
    registry.setFallback([](AppContext &, const RouteMatch &r, QWidget *p) { return new PlaceholderPage(r, p); });
}

} // namespace mercavo
