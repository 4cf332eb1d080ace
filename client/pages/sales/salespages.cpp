/*
 * Adds two factories to the page registry, under the names SalesOrdersCreate and
 * SalesOrdersDetail; each one builds its page from the app context, the route match and the parent
 * widget it is given.
 */
#include "client/pages/sales/salespages.h"

#include "client/nav/pageregistry.h"
#include "client/pages/sales/salesorderscreate.h"
#include "client/pages/sales/salesordersdetail.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

void registerSalesPages(PageRegistry &registry)
{
    registry.add(u"SalesOrdersCreate"_s,
        [](AppContext &c, const RouteMatch &r, QWidget *p) { return new SalesOrdersCreate(c, r, p); });
    registry.add(u"SalesOrdersDetail"_s,
        [](AppContext &c, const RouteMatch &r, QWidget *p) { return new SalesOrdersDetail(c, r, p); });
}

} // namespace mercavo
