#include "client/pages/catalogue/cataloguepages.h"

#include "client/nav/pageregistry.h"
#include "client/pages/catalogue/dictionarypage.h"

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
}

} // namespace mercavo
