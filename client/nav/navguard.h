#pragma once
// The navigation guard: visitors without a sign-in token go to "/login";
// the first navigation with a token loads the user's data, adds the routes
// the user may see and re-enters the navigation.
#include "client/nav/router.h"

#include <QStringList>
#include <functional>

namespace mercavo {

class Session;
class Store;
class KeyValueStore;

struct NavGuardDeps {
    Router *router = nullptr;
    Session *session = nullptr;
    Store *store = nullptr;
    KeyValueStore *kv = nullptr;
    // Builds the user's routes from the async route table (access filtering).
    std::function<QList<RouteRecord>()> generateRoutes;
    // Shows an error toast (the guard's own failure message).
    std::function<void(const QString &)> errorToast;
};

// Addresses reachable without a token.
QStringList navWhitelist();

// Installs the guard on deps.router.
void installNavigationGuard(const NavGuardDeps &deps);

} // namespace mercavo
