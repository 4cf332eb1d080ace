/*
 * Turns route records into menu entries, breadcrumb items and tab views, and resolves the relative
 * paths those records carry. buildMenu walks visible routes recursively through entryFor, carrying
 * each group's resolved path down as the base for its children; affixViews walks all routes the
 * same way. breadcrumbFor works on an already matched route instead, filling parameters into
 * pattern paths with fillParams.
 */
#include "client/layout/menuentries.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

bool isExternalLink(const QString &target)
{
    static const QRegularExpression re(u"^(https?:|mailto:|tel:)"_s);
    return re.match(target).hasMatch();
}

QString resolveRoutePath(const QString &basePath, const QString &routePath)
{
    // The order matters. An external route path wins over everything, and an external base makes
    // every child resolve to the base itself.
    if (isExternalLink(routePath))
        return routePath;
    if (isExternalLink(basePath))
        return basePath;
    // An absolute route path ignores the base.
    if (routePath.startsWith(u'/'))
        return routePath;
    // An empty route path stands for the base itself, or "/" when the base is empty too.
    if (routePath.isEmpty())
        return basePath.isEmpty() ? u"/"_s : basePath;
    // Base "/sales" with "orders" gives "/sales/orders", and base "/" with "dashboard" gives
    // "/dashboard". No "." or ".." segments are resolved.
    QString base = basePath.isEmpty() ? u"/"_s : basePath;
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + routePath;
}

namespace {

QList<RouteRecord> visibleChildren(const RouteRecord &route)
{
    QList<RouteRecord> out;
    // Only the direct children are filtered; a hidden child's own children are never looked at.
    for (const auto &c : route.children)
        if (!c.hidden)
            out.append(c);
    return out;
}

MenuEntry item(const QString &title, const QString &icon, const QString &path, const std::optional<RouteLink> &link)
{
    MenuEntry e;
    e.kind = MenuEntry::Item;
    e.title = title;
    e.icon = icon;
    e.path = path;
    e.extLink = link;
    return e;
}

MenuEntry entryFor(const RouteRecord &route, const QString &basePath)
{
    const QString own = resolveRoutePath(basePath, route.path);
    const auto shown = visibleChildren(route);
    if (shown.isEmpty())
        return item(route.meta.title, route.meta.icon, own, route.extLink);
    // Collapsing needs the single visible child to have no visible children. The item then takes
    // the child's title and link, and the group's icon when the child has none. Example: group "/"
    // with only "dashboard" visible becomes one item at "/dashboard".
    if (shown.size() == 1 && visibleChildren(shown.first()).isEmpty()) {
        const auto &only = shown.first();
        return item(only.meta.title, only.meta.icon.isEmpty() ? route.meta.icon : only.meta.icon,
                    resolveRoutePath(own, only.path), only.extLink);
    }
    MenuEntry sub;
    sub.kind = MenuEntry::Submenu;
    sub.title = route.meta.title;
    sub.icon = route.meta.icon;
    sub.path = own;
    // Each child resolves against the group's own resolved path, recursively.
    for (const auto &c : shown)
        sub.children.append(entryFor(c, own));
    return sub;
}

} // namespace

QList<MenuEntry> buildMenu(const QList<RouteRecord> &routes, const QString &basePath)
{
    QList<MenuEntry> out;
    for (const auto &r : routes)
        if (!r.hidden)
            out.append(entryFor(r, basePath));
    return out;
}

QString fillParams(const QString &pattern, const QMap<QString, QString> &params)
{
    // Matches ":name", optionally followed by a parenthesised pattern such as ":id(regex)"; the
    // pattern is replaced together with the name.
    static const QRegularExpression param(uR"(:(\w+)(\([^)]*\))?)"_s);
    QString out;
    int pos = 0;
    auto it = param.globalMatch(pattern);
    while (it.hasNext()) {
        const auto m = it.next();
        // Text between matches is copied as it is. Each parameter is replaced by params' value
        // under the bare name (no colon), or by nothing when it is absent. "/orders/:id" with
        // id=abc gives "/orders/abc".
        out += pattern.mid(pos, m.capturedStart() - pos);
        out += params.value(m.captured(1));
        pos = m.capturedEnd();
    }
    return out + pattern.mid(pos);
}

QList<BreadcrumbItem> breadcrumbFor(const RouteMatch &route)
{
    QList<const MatchedRoute *> titled;
    for (const auto &m : route.matched)
        if (!m.meta.title.isEmpty())
            titled.append(&m);

    QList<BreadcrumbItem> out;
    // The first titled route's name is trimmed and compared case-insensitively, so " dashboard"
    // also counts.
    const bool startsAtDashboard =
        !titled.isEmpty() && titled.first()->name.trimmed().compare(u"Dashboard"_s, Qt::CaseInsensitive) == 0;
    if (!startsAtDashboard)
        out.append({u"工作台"_s, u"/dashboard"_s});
    for (const auto *m : titled) {
        QString link;
        // "noRedirect" makes the item plain text. Any other redirect is the link, and without one
        // the link is the route's path with its parameters filled in.
        if (m->redirect == u"noRedirect")
            link.clear();
        else if (!m->redirect.isEmpty())
            link = m->redirect;
        else
            link = fillParams(m->path, route.params);
        out.append({m->meta.title, link});
    }
    // The last item is always plain text, including the leading item when it is the only one.
    if (!out.isEmpty())
        out.last().link.clear();
    return out;
}

QList<View> affixViews(const QList<RouteRecord> &routes, const QString &basePath)
{
    QList<View> out;
    for (const auto &r : routes) {
        const QString path = resolveRoutePath(basePath, r.path);
        // A route adds a tab only when it is marked affix and has a name. Its children are
        // searched either way, with its resolved path as their base.
        if (r.meta.affix && !r.name.isEmpty()) {
            View v;
            v.path = path;
            v.fullPath = path;
            v.name = r.name;
            v.meta = r.meta;
            // Untitled views get the "no-name" title, as in viewFor.
            v.title = r.meta.title.isEmpty() ? u"no-name"_s : r.meta.title;
            out.append(v);
        }
        if (!r.children.isEmpty())
            out += affixViews(r.children, path);
    }
    return out;
}

View viewFor(const RouteMatch &route)
{
    View v;
    v.path = route.path;
    v.fullPath = route.fullPath;
    v.name = route.name();
    v.query = route.query;
    v.meta = route.meta();
    v.title = v.meta.title.isEmpty() ? u"no-name"_s : v.meta.title;
    return v;
}

} // namespace mercavo
