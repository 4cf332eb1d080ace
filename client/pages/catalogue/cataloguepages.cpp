/*
 * Maps route component names to page factories. The category, brand and unit pages share the
 * DictionaryPage class and differ only in the configuration passed in. Only the goods editor's
 * factory passes the route match on; the others ignore it.
 */
#include "client/pages/catalogue/cataloguepages.h"

#include "client/nav/pageregistry.h"
#include "client/pages/catalogue/dictionarypage.h"
#include "client/pages/catalogue/goodscreate.h"
#include "client/pages/catalogue/goodslist.h"
#include "client/pages/catalogue/goodsprops.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

void registerCataloguePages(PageRegistry &registry)
{
    registry.add(u"GoodsCategory"_s, [](AppContext &c, const RouteMatch &, QWidget *p) {
        return new DictionaryPage(c, DictionaryPageConfig::categories(), p);
    });
    registry.add(u"GoodsBrand"_s, [](AppContext &c, const RouteMatch &, QWidget *p) {
        return new DictionaryPage(c, DictionaryPageConfig::brands(), p);
    });
    registry.add(u"GoodsUnits"_s, [](AppContext &c, const RouteMatch &, QWidget *p) {
        return new DictionaryPage(c, DictionaryPageConfig::units(), p);
    });
    registry.add(u"GoodsList"_s, [](AppContext &c, const RouteMatch &, QWidget *p) { return new GoodsList(c, p); });
    registry.add(u"GoodsProps"_s, [](AppContext &c, const RouteMatch &, QWidget *p) { return new GoodsProps(c, p); });
    // The only factory here that forwards the route match to its page.
    registry.add(
        u"GoodsCreate"_s, [](AppContext &c, const RouteMatch &r, QWidget *p) { return new GoodsCreate(c, r, p); });
}

} // namespace mercavo
