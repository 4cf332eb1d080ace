/*
 * Registers four route component names with factories that build the supplier and store list pages
 * and the store and supplier edit pages on the given parent. The edit pages receive the route
 * match, which tells them what record to load; the list pages ignore it.
 */
#include "client/pages/partners/partnerspages.h"

#include "client/nav/pageregistry.h"
#include "client/pages/partners/storecreate.h"
#include "client/pages/partners/storelist.h"
#include "client/pages/partners/suppliercreate.h"
#include "client/pages/partners/supplierlist.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

void registerPartnersPages(PageRegistry &registry)
{
    registry.add(u"SupplierList"_s,
                 [](AppContext &c, const RouteMatch &, QWidget *p) { return new SupplierList(c, p); });
    registry.add(u"StoreList"_s,
                 [](AppContext &c, const RouteMatch &, QWidget *p) { return new StoreList(c, p); });
    registry.add(u"StoreCreate"_s,
                 [](AppContext &c, const RouteMatch &r, QWidget *p) { return new StoreCreate(c, r, p); });
    registry.add(u"SupplierCreate"_s,
                 [](AppContext &c, const RouteMatch &r, QWidget *p) { return new SupplierCreate(c, r, p); });
}

} // namespace mercavo
