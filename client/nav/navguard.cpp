#include "client/nav/navguard.h"

#include "client/nav/session.h"
#include "client/state/keyvaluestore.h"
#include "client/state/store.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

QStringList navWhitelist()
{
    return {u"/login"_s, u"/auth-redirect"_s};
}

void installNavigationGuard(const NavGuardDeps &deps)
{
    Router *router = deps.router;
    router->setGuard([deps, router](const RouteMatch &to, const RouteMatch &, NavNext next) {
        router->setDocumentTitle(router->titleFor(to));
        const QString token = deps.kv->value(QString(storagekeys::token));
        // Only the path of a refused address is carried to the sign-in page.
        const QString toLogin = u"/login?redirect="_s + to.path;

        if (token.isEmpty()) {
            if (navWhitelist().contains(to.path))
                next(NavDecision::proceed());
            else
                next(NavDecision::redirect(toLogin));
            return;
        }
        if (to.path == u"/login") {
            next(NavDecision::redirect(u"/"_s));
            return;
        }
        if (!deps.store->roles().isEmpty()) {
            next(NavDecision::proceed());
            return;
        }
        // First navigation after start or sign-in: load the user, add the
        // routes the user may see, then resolve the same address again.
        deps.session->getInfo(router, [deps, to, toLogin, next](bool ok, const UserInfo &, const QString &error) {
            if (ok) {
                const QList<RouteRecord> routes = deps.generateRoutes ? deps.generateRoutes() : QList<RouteRecord>{};
                deps.store->permission().setRoutes(routes);
                deps.router->addRoutes(routes);
                next(NavDecision::redirect(to.fullPath, true));
                return;
            }
            deps.session->resetToken();
            if (deps.errorToast)
                deps.errorToast(error.isEmpty() ? u"Has Error"_s : error);
            next(NavDecision::redirect(toLogin));
        });
    });
}

} // namespace mercavo
