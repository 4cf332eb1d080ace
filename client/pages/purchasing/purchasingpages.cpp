/*
 * Registers the list, create and detail pages with the page registry under their component names,
 * each factory passing on the context, route match and parent widget.
 */
#include "client/pages/purchasing/purchasingpages.h"

#include "client/nav/pageregistry.h"
#include "client/pages/purchasing/purchaseorderscreate.h"
#include "client/pages/purchasing/purchaseordersdetail.h"
#include "client/pages/purchasing/purchaseorderslist.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

void registerPurchasingPages(PageRegistry &registry)
{
    // The list page takes no route parameters, so its route match is ignored.
    registry.add(u"PurchaseOrdersList"_s,
        [](AppContext &c, const RouteMatch &, QWidget *p) { return new PurchaseOrdersList(c, p); });
    registry.add(u"PurchaseOrdersCreate"_s,
        [](AppContext &c, const RouteMatch &r, QWidget *p) { return new PurchaseOrdersCreate(c, r, p); });
    registry.add(u"PurchaseOrdersDetail"_s,
        [](AppContext &c, const RouteMatch &r, QWidget *p) { return new PurchaseOrdersDetail(c, r, p); });
}

} // namespace mercavo
