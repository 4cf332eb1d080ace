/*
 * Registers the five inventory pages with the page registry, each under its component name with a
 * factory lambda that builds the page from the application context and parent widget.
 */
#include "client/pages/inventory/inventorypages.h"

#include "client/nav/pageregistry.h"
#include "client/pages/inventory/stockgoods.h"
#include "client/pages/inventory/stockgoodsdetail.h"
#include "client/pages/inventory/stockordersdetail.h"
#include "client/pages/inventory/stockstream.h"
#include "client/pages/inventory/warehouselist.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

void registerInventoryPages(PageRegistry &registry)
{
    registry.add(u"WarehouseList"_s,
                 [](AppContext &c, const RouteMatch &, QWidget *p) { return new WarehouseList(c, p); });
    registry.add(u"StockGoods"_s, [](AppContext &c, const RouteMatch &, QWidget *p) { return new StockGoods(c, p); });
    registry.add(u"StockGoodsDetail"_s,
                 [](AppContext &c, const RouteMatch &, QWidget *p) { return new StockGoodsDetail(c, p); });
    registry.add(u"StockStream"_s, [](AppContext &c, const RouteMatch &, QWidget *p) { return new StockStream(c, p); });
    // Only StockOrdersDetail gets the route match, because it reads its ordersId parameter from
    // it; the other four factories ignore the route.
    registry.add(u"StockOrdersDetail"_s,
                 [](AppContext &c, const RouteMatch &r, QWidget *p) { return new StockOrdersDetail(c, r, p); });
}

} // namespace mercavo
