#pragma once
// The client's route table: the fixed routes known before sign-in and the
// routes offered after it, filtered per user by generateRoutes (access.h).
// Top-level paths are absolute, children's paths relative to their parent.
#include "client/state/routerecord.h"

#include <QList>
#include <QtGlobal>

namespace mercavo {

// /redirect, /login, /auth-redirect, /404, /401 and the home route "/".
QList<RouteRecord> constantRoutes();

// The menu groups 销售 商品 进货 库存 客户 财务 报表 设置 and the catch-all "*"
// (redirecting to "/404"). `builtAtMs` stamps the sales order quick action's
// address ("/sales/orders/orders-create?t=<builtAtMs>") so that each build of
// the table opens a fresh entry page.
QList<RouteRecord> asyncRoutes(qint64 builtAtMs);

// Joins a child's path onto its parent's ("/sales" + "orders/orders-list");
// an absolute child path stands alone.
QString joinRoutePath(const QString &parent, const QString &child);

} // namespace mercavo
