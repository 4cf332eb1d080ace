#pragma once
// A route of the client's route table: where a page lives, how it shows in the
// menu, the tabs and the breadcrumb, and which codes or roles open it.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mercavo {

// Quick action shown beside a menu entry.
struct RouteLink {
    QString title;
    QString icon;
    QString url;
    std::optional<QStringList> permissions; // absent: no code needed
};

struct RouteMeta {
    QString title;
    QString icon;
    std::optional<QStringList> permissions; // any one of them opens the route
    std::optional<QStringList> roles;       // when present, checked instead of permissions
    bool noCache = false;                   // never kept alive
    bool affix = false;                     // its working tab cannot be closed
};

struct RouteRecord {
    QString path;      // absolute for top-level routes, relative for children
    QString name;
    QString component; // page component name, or "Layout" for a menu group
    QString redirect;
    bool hidden = false;
    RouteMeta meta;
    std::optional<RouteLink> extLink;
    QList<RouteRecord> children;
};

} // namespace mercavo
