#pragma once
// What the layout derives from the user's routes: the menu tree, the
// breadcrumb of an address and the fixed tabs.
// Plain data in, plain data out, so the widgets stay thin.
#include "client/nav/router.h"
#include "client/state/routerecord.h"
#include "client/state/tagsview.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mercavo {

// Joins a child route's path to its group's ("/" + "dashboard" -> "/dashboard").
// Absolute and outside addresses stand as they are.
QString resolveRoutePath(const QString &basePath, const QString &routePath);

// Addresses that leave the application ("http:", "https:", "mailto:", "tel:").
bool isExternalLink(const QString &target);

struct MenuEntry {
    enum Kind { Item, Submenu };
    Kind kind = Item;
    QString title;
    QString icon;
    QString path;                     // Item: where it leads; Submenu: the group's path
    std::optional<RouteLink> extLink; // Item only: the quick action at its right end
    QList<MenuEntry> children;        // Submenu only
};

// One entry per visible route. A group with exactly one visible child that
// has no visible children of its own collapses into a single item for that
// child; a group with no visible child is an item for itself.
QList<MenuEntry> buildMenu(const QList<RouteRecord> &routes, const QString &basePath = QStringLiteral("/"));

struct BreadcrumbItem {
    QString title;
    QString link; // empty: plain text
};

// The titled routes of the matched chain, led by "工作台" unless the chain
// starts at the dashboard itself. The last item and "noRedirect" groups are
// plain text.
QList<BreadcrumbItem> breadcrumbFor(const RouteMatch &route);

// The tabs that cannot be closed: every named route marked affix, children
// included, with their paths resolved.
QList<View> affixViews(const QList<RouteRecord> &routes, const QString &basePath = QStringLiteral("/"));

// The tab snapshot of a resolved address.
View viewFor(const RouteMatch &route);

// "/sales/orders/orders-detail/:ordersId" with {":ordersId": "abc"} filled in.
QString fillParams(const QString &pattern, const QMap<QString, QString> &params);

} // namespace mercavo
