/*
 * Answers what one AccessSubject may see and do: administrator status, role and permission checks,
 * ownership of a record, which routes to offer and which widgets to remove. Every role and
 * permission query goes through the local check overloads. These fail without a token and a
 * company and let administrators pass. Otherwise they search either the company record's role_ids
 * or the granted codes. generateRoutes and applyPermission are built on hasRole and hasPermission.
 */
#include "client/base/access.h"

#include <QJsonArray>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

bool hasContext(const AccessSubject &s)
{
    // A subject lacking either the token or the company fails every check built on this,
    // administrators included.
    return !s.token.isEmpty() && !s.companyId.isEmpty();
}

QStringList textList(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out.append(e.toString());
    return out;
}

// `granted` is the company record's role ids or the granted codes.
bool check(const AccessSubject &s, const QStringList &granted, const QString &one)
{
    // The empty requirement is tested before the context, so hasRole with an empty text passes
    // even when signed out.
    if (one.isEmpty())
        return true;
    if (!hasContext(s))
        return false;
    return hasAdmin(s) || granted.contains(one);
}

bool check(const AccessSubject &s, const QStringList &granted, const QStringList &any)
{
    if (!hasContext(s))
        return false;
    // An administrator passes here even with an empty list, which fails for everyone else.
    if (hasAdmin(s))
        return true;
    for (const QString &wanted : any)
        if (granted.contains(wanted))
            return true;
    return false; // also for an empty list
}

QStringList roleIds(const AccessSubject &s)
{
    // Roles are read from the company record, not from s.roles.
    return textList(s.companyInfo.value(u"role_ids"_s));
}

// Whether a route may be opened: roles first, then codes; a route asking for
// neither is open.
bool routeAllowed(const RouteRecord &route, const AccessSubject &s)
{
    // A non-empty roles list decides alone: when the role check fails, the route is refused
    // without looking at its codes.
    if (route.meta.roles && !route.meta.roles->isEmpty())
        return hasRole(s, *route.meta.roles);
    if (route.meta.permissions && !route.meta.permissions->isEmpty())
        return hasPermission(s, *route.meta.permissions);
    return true;
}

} // namespace

bool hasAdmin(const AccessSubject &s)
{
    if (!hasContext(s))
        return false;
    const QJsonObject &company = s.companyInfo;
    const QJsonValue creator = company.value(u"create_uid"_s);
    // A numeric create_uid never matches here, since only text is compared.
    if (!s.uid.isEmpty() && creator.isString() && creator.toString() == s.uid)
        return true;
    // The back end spells the creator's role this way.
    if (company.value(u"role"_s).toString() == u"creater"_s)
        return true;
    return roleIds(s).contains(u"manager-admin"_s);
}

bool hasRole(const AccessSubject &s, const QString &role)
{
    return check(s, roleIds(s), role);
}

bool hasRole(const AccessSubject &s, const QStringList &roles)
{
    return check(s, roleIds(s), roles);
}

bool hasPermission(const AccessSubject &s, const QString &code)
{
    return check(s, s.permissions, code);
}

bool hasPermission(const AccessSubject &s, const QStringList &codes)
{
    return check(s, s.permissions, codes);
}

bool hasDataPermission(const AccessSubject &s, const QJsonValue &creatorUid)
{
    if (hasAdmin(s))
        return true;
    // Text ids take the string overload. A number matches when the trimmed uid parses to the same
    // value, e.g. uid " 42" against 42. Null, bool, array and object ids fail for
    // non-administrators.
    if (creatorUid.isString())
        return hasDataPermission(s, creatorUid.toString());
    if (creatorUid.isDouble()) {
        // A numeric id equals its text form.
        bool ok = false;
        const double own = s.uid.trimmed().toDouble(&ok);
        return ok && !s.uid.trimmed().isEmpty() && own == creatorUid.toDouble();
    }
    return false;
}

bool hasDataPermission(const AccessSubject &s, const QString &creatorUid)
{
    if (hasAdmin(s))
        return true;
    // An empty uid never matches, not even an empty creator id.
    return !s.uid.isEmpty() && s.uid == creatorUid;
}

QList<RouteRecord> generateRoutes(const QList<RouteRecord> &table, const AccessSubject &s)
{
    QList<RouteRecord> out;
    for (const RouteRecord &route : table) {
        if (!routeAllowed(route, s))
            continue;
        RouteRecord copy = route;
        // Children are filtered only under a parent that passed; a refused parent drops its whole
        // subtree unchecked.
        copy.children = generateRoutes(route.children, s);
        // Only the quick action is dropped; the route itself stays in the result.
        if (copy.extLink && copy.extLink->permissions && !copy.extLink->permissions->isEmpty()
            && !hasPermission(s, *copy.extLink->permissions))
            copy.extLink.reset();
        out.append(copy);
    }
    return out;
}

bool applyPermission(QWidget *widget, const QStringList &codes, const AccessSubject &subject)
{
    if (!widget)
        return false;
    if (hasPermission(subject, codes))
        return true;
    // Hidden now so it disappears at once; deleteLater frees it only when control returns to the
    // event loop, so the caller may still use the pointer until then.
    widget->hide();
    widget->deleteLater();
    return false;
}

bool applyPermission(QWidget *widget, const QString &code, const AccessSubject &subject)
{
    if (!widget)
        return false;
    if (hasPermission(subject, code))
        return true;
    widget->hide();
    widget->deleteLater();
    return false;
}

} // namespace mercavo
