#include "client/pages/inventory/inventorypages.h"

#include "client/nav/pageregistry.h"
#include "client/pages/inventory/warehouselist.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

void registerInventoryPages(PageRegistry &registry)
{
    registry.add(u"WarehouseList"_s,
                 [](AppContext &c, const RouteMatch &, QWidget *p) { return new WarehouseList(c, p); });
}

} // namespace mercavo
