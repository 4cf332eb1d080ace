/*
 * setConstantRoutes emits nothing and leaves routes() unchanged; new fixed routes only show after
 * the next setRoutes, which rebuilds the fixed routes followed by the user's.
 */
#include "permission.h"

namespace mercavo {

PermissionStore::PermissionStore(QList<RouteRecord> constantRoutes, QObject *parent)
    : QObject(parent)
    , m_constantRoutes(std::move(constantRoutes))
{
}

void PermissionStore::setConstantRoutes(const QList<RouteRecord> &routes)
{
    m_constantRoutes = routes;
}

void PermissionStore::setRoutes(const QList<RouteRecord> &routes)
{
    m_addRoutes = routes;
    m_routes = m_constantRoutes + routes;
    Q_EMIT changed();
}

} // namespace mercavo
