#pragma once
// `permission` module: the routes the user may see (the fixed routes followed
// by the routes added for the user), read by the menu, header search and tabs.
#include "routerecord.h"

#include <QList>
#include <QObject>

namespace mercavo {

class PermissionStore : public QObject
{
    Q_OBJECT
public:
    explicit PermissionStore(QList<RouteRecord> constantRoutes = {}, QObject *parent = nullptr);

    const QList<RouteRecord> &routes() const { return m_routes; }       // empty until setRoutes
    const QList<RouteRecord> &addRoutes() const { return m_addRoutes; } // the user's routes
    const QList<RouteRecord> &constantRoutes() const { return m_constantRoutes; }

    // The fixed routes that setRoutes puts first; the route table lives above
    // the store, so it is handed in once at start.
    void setConstantRoutes(const QList<RouteRecord> &routes);
    void setRoutes(const QList<RouteRecord> &routes); // SET_ROUTES

Q_SIGNALS:
    void changed();

private:
    QList<RouteRecord> m_constantRoutes;
    QList<RouteRecord> m_routes;
    QList<RouteRecord> m_addRoutes;
};

} // namespace mercavo
