#pragma once
// The client's address bar: a path plus query, matched against the fixed
// routes and the routes added for the signed-in user. Navigation runs through
// an optional guard (see navguard.h) that may let it pass, redirect it or stop
// it; a guard may answer asynchronously.
#include "client/state/routerecord.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace mercavo {

// One route of the matched chain, with its path made absolute.
struct MatchedRoute {
    QString path; // absolute pattern, e.g. "/sales/orders/orders-detail/:ordersId"
    QString name;
    QString component;
    QString redirect;
    bool hidden = false;
    RouteMeta meta;
    std::optional<RouteLink> extLink;
};

// A resolved address.
struct RouteMatch {
    QString path;                   // "/sales/orders/orders-detail/abc" (no query)
    QString fullPath;               // path plus "?query" as given
    QString queryString;            // query text without "?", keys in the given order
    QVariantMap query;              // decoded query values (text)
    QMap<QString, QString> params;  // ":ordersId" -> "abc"
    QList<MatchedRoute> matched;    // top-level route first, the page last; empty: no match
    QString redirectedFrom;         // set when a route's redirect led here

    bool isValid() const { return !matched.isEmpty(); }
    const MatchedRoute &leaf() const { return matched.last(); }
    QString name() const { return isValid() ? leaf().name : QString(); }
    QString component() const { return isValid() ? leaf().component : QString(); }
    RouteMeta meta() const { return isValid() ? leaf().meta : RouteMeta{}; }
    QString title() const { return meta().title; }
    QString queryValue(const QString &key) const { return query.value(key).toString(); }
};

// What a guard decides for one navigation.
struct NavDecision {
    enum Kind { Proceed, Redirect, Abort };
    Kind kind = Proceed;
    QString location;     // Redirect: where to go instead
    bool replace = false; // Redirect: replace the history entry
    static NavDecision proceed() { return {}; }
    static NavDecision redirect(const QString &to, bool replace = false) { return {Redirect, to, replace}; }
    static NavDecision abort() { return {Abort, {}, false}; }
};

using NavNext = std::function<void(const NavDecision &)>;
using NavGuard = std::function<void(const RouteMatch &to, const RouteMatch &from, NavNext next)>;

class Router : public QObject {
    Q_OBJECT
public:
    // siteTitle: suffix of every document title. The router starts with
    // `constantRoutes` only.
    explicit Router(QList<RouteRecord> constantRoutes, const QString &siteTitle, QObject *parent = nullptr);
    ~Router() override;

    // Route table.
    void addRoutes(const QList<RouteRecord> &routes);
    // Drops every added route (the fixed ones stay).
    void resetRouter();
    const QList<RouteRecord> &constantRoutes() const { return m_constant; }
    const QList<RouteRecord> &addedRoutes() const { return m_added; }
    QList<RouteRecord> routes() const { return m_constant + m_added; }

    // Resolves a location ("/path?query") against the current table,
    // following route redirects. An unmatched location gives an invalid match
    // carrying only path and query.
    RouteMatch resolve(const QString &location) const;

    // Navigation. Each starts a new navigation; an older one still waiting for
    // its guard is dropped.
    void push(const QString &location);
    void replace(const QString &location);
    void back();
    bool canGoBack() const { return m_index > 0; }
    QStringList history() const { return m_history; }

    void setGuard(NavGuard guard) { m_guard = std::move(guard); }

    const RouteMatch &currentRoute() const { return m_current; }
    QString documentTitle() const { return m_title; }
    QString siteTitle() const { return m_siteTitle; }
    // Title of a route: its title + " - " + the site title, or the site title.
    QString titleFor(const RouteMatch &route) const;
    void setDocumentTitle(const QString &title);

    bool isNavigating() const { return m_navigating; }
    // Finishes the progress indicator (the guard calls it when it redirects).
    void finishProgress();

    // Milliseconds since the epoch when this run of the client built its route
    // table: the `t` of quick-action links, the same for the whole run.
    static qint64 startTimeMs();

    // Asks the shell to tear down and rebuild the whole interface from
    // persisted state, starting at `location` (empty: the current address).
    void reloadWindow(const QString &location = {});

Q_SIGNALS:
    // After every completed navigation.
    void routeChanged(const mercavo::RouteMatch &to, const mercavo::RouteMatch &from);
    void documentTitleChanged(const QString &title);
    void progressStarted();
    void progressFinished();
    void routesChanged();
    void reloadRequested(const QString &location);

private:
    enum class Mode { Push, Replace, Back };
    void navigate(const QString &location, Mode mode, int depth, const QString &redirectedFrom);
    void commit(const RouteMatch &to, Mode mode);

    QList<RouteRecord> m_constant;
    QList<RouteRecord> m_added;
    QString m_siteTitle;
    QString m_title;
    NavGuard m_guard;
    RouteMatch m_current;
    QStringList m_history;
    int m_index = -1;
    quint64 m_navId = 0;
    bool m_navigating = false;
};

} // namespace mercavo

Q_DECLARE_METATYPE(mercavo::RouteMatch)
